#include "screens/display/customer_display_app.h"

#include <QLabel>
#include <QVBoxLayout>

#include "providers/shell/theme_provider.h"

CustomerDisplayApp::CustomerDisplayApp(QWidget* parent) : QWidget(parent), theme_(new ThemeProvider(this)) {
    setObjectName(QStringLiteral("customerDisplayApp"));
    setWindowTitle(QStringLiteral("Kalvoro POS Customer Display"));
    setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(this);
    title_ = new QLabel(QStringLiteral("Kalvoro POS"), this);
    title_->setAlignment(Qt::AlignCenter);
    column->addWidget(title_);
    connect(theme_, &ThemeProvider::changed, this, &CustomerDisplayApp::applyTheme);
    applyTheme();
}

void CustomerDisplayApp::applyTheme() {
    const ThemeData theme = theme_->themeData();
    const QColor page = theme.scaffoldBackground.alpha() ? theme.scaffoldBackground : theme.surface;
    setStyleSheet(QStringLiteral("QWidget#customerDisplayApp { background: %1; }").arg(page.name()));
    title_->setStyleSheet(QStringLiteral("color: %1; font-size: 40px; font-weight: bold;").arg(theme.primary.name()));
}
