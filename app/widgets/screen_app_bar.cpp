/*
 * Builds a fixed-height bar with a back button and a stretching title, styled through Look kinds
 * and with an icon that follows the theme. framedScreen stacks such a bar above the given content
 * in a new frame. A back click emits backRequested first and then pops the navigator behind
 * navigatorKey, when that key has a current state.
 */
#include "widgets/screen_app_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "widgets/look.h"
#include "widgets/page_navigator.h"
#include "widgets/shell_icons.h"
#include "widgets/ui_kit.h"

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
    // The style's raised box of a focused button would cover the arrow.
    Look::setKind(back_, QStringLiteral("app-bar-icon"));
    row->addWidget(back_);
    title_ = new QLabel(title, this);
    // Stretch 1 gives the title all the width the back button leaves.
    row->addWidget(title_, 1);
    connect(back_, &QToolButton::clicked, this, [this] {
        emit backRequested();
        // Listeners to backRequested run before the pop. Without a navigator state, the signal is
        // the only effect of the click.
        if (PageNavigator* nav = navigatorKey.currentState()) nav->pop();
    });
    Look::setKind(this, QStringLiteral("primary-bar"));
    Look::setFont(title_, 16, true);
    Look::setKind(title_, QStringLiteral("on-primary"));
    UiKit::setIcon(back_, [](const ColourRoles& r) { return ShellIcons::icon(ShellIcon::arrowBack, r.onPrimary, 22); });
}

QString ScreenAppBar::title() const { return title_->text(); }

QWidget* framedScreen(const QString& title, QWidget* content, QWidget* parent) {
    auto* frame = new QWidget(parent);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new ScreenAppBar(title, frame));
    // Stretch 1 gives the content all the height below the bar.
    column->addWidget(content, 1);
    return frame;
}
