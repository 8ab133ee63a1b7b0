#include "widgets/screen_app_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "providers/shell/theme_provider.h"
#include "widgets/page_navigator.h"
#include "widgets/shell_icons.h"

ScreenAppBar::ScreenAppBar(const QString& title, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("screenAppBar"));
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 0, 12, 0);
    row->setSpacing(8);
    back_ = new QToolButton(this);
    back_->setObjectName(QStringLiteral("backButton"));
    back_->setToolTip(QStringLiteral("Back"));
    back_->setAutoRaise(true);
    back_->setIconSize(QSize(22, 22));
    back_->setFixedSize(40, 40);
    row->addWidget(back_);
    title_ = new QLabel(title, this);
    row->addWidget(title_, 1);
    connect(back_, &QToolButton::clicked, this, [this] {
        emit backRequested();
        if (PageNavigator* nav = navigatorKey.currentState()) nav->pop();
    });
    connect(&ThemeProvider::instance(), &ThemeProvider::changed, this, &ScreenAppBar::applyTheme);
    applyTheme();
}

QString ScreenAppBar::title() const { return title_->text(); }

void ScreenAppBar::applyTheme() {
    const ThemeData theme = ThemeProvider::instance().themeData();
    setStyleSheet(QStringLiteral("QWidget#screenAppBar { background: %1; }").arg(theme.primary.name()));
    title_->setStyleSheet(QStringLiteral("color: %1; font-size: 16px; font-weight: bold;").arg(theme.onPrimary.name()));
    back_->setIcon(ShellIcons::icon(ShellIcon::arrowBack, theme.onPrimary, 22));
}

QWidget* framedScreen(const QString& title, QWidget* content, QWidget* parent) {
    auto* frame = new QWidget(parent);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new ScreenAppBar(title, frame));
    column->addWidget(content, 1);
    return frame;
}
