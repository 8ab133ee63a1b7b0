#include "screens/display/customer_display_app.h"

#include <QLocale>
#include <QVBoxLayout>

#include "providers/shell/theme_provider.h"
#include "screens/display/customer_display_screen.h"
#include "services/display/customer_display_service.h"

CustomerDisplayApp::CustomerDisplayApp(QWidget* parent)
    : CustomerDisplayApp(CustomerDisplayService::kDefaultPort, parent) {}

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
