#include "screens/display/customer_display_app.h"

#include <QLocale>
#include <QVBoxLayout>

#include "providers/shell/theme_provider.h"
#include "screens/display/customer_display_screen.h"
#include "services/display/customer_display_service.h"

namespace {
// The till listens on the fixed port; a test's till on a free port names it to the display
// program it starts, so tests never meet a till or display running on the same machine.
quint16 linkPort() {
    bool ok = false;
    const uint port = qEnvironmentVariable("KALVORO_DISPLAY_PORT").toUInt(&ok);
    return ok && port > 0 && port <= 65535 ? quint16(port) : CustomerDisplayService::kDefaultPort;
}
}  // namespace

CustomerDisplayApp::CustomerDisplayApp(QWidget* parent) : CustomerDisplayApp(linkPort(), parent) {}

CustomerDisplayApp::CustomerDisplayApp(quint16 port, QWidget* parent)
    : QWidget(parent), screen_(new CustomerDisplayScreen(port, this)) {
    setObjectName(QStringLiteral("customerDisplayApp"));
    setWindowTitle(QStringLiteral("Customer Display"));
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(screen_);
}

ThemeProvider& CustomerDisplayApp::themeProvider() {
    if (!theme_) theme_ = new ThemeProvider(this);
    return *theme_;
}
