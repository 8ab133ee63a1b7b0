/*
 * Builds a custom window caption above a single child widget and wires it to the process-wide
 * WindowController. The drag area and the three caption buttons forward presses to the controller,
 * and the constructor installs a close handler that runs onWindowClose. Whether the caption shows
 * is state shared by every instance: setHideTitleBar keeps a static set of reasons and pushes
 * whether it is non-empty into one static HideTitleBarNotifier, whose changed signal each title
 * bar follows. Theme changes repaint through applyTheme. The maximise icon follows window state
 * changes once showEvent has hooked an event filter onto the top-level window.
 */
#include "windows_title_bar.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/assets.h"
#include "platform/window_controller.h"
#include "services/display/customer_display_service.h"
#include "services/windows_watchdog_service.h"
#include "support/async.h"
#include "widgets/app_icons.h"
#include "widgets/look.h"

namespace {

// One set for the whole process, created on first use and written only by setHideTitleBar. Adding
// the same reason twice counts once, and removing a reason that is absent does nothing.
QSet<QString>& hideReasons() {
    static QSet<QString> reasons;
    return reasons;
}

// The drag area: moves the window, a double click maximises or restores it.
class DragArea : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Only a left press starts a drag, and the move itself is left to WindowController. Other
    // buttons are ignored.
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) WindowController::instance().startDrag();
    }
    // Toggles between maximised and restored, the same choice the maximise button makes.
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        auto& window = WindowController::instance();
        if (window.isMaximized()) window.restore();
        else window.maximize();
    }
};

// Makes a flat caption button that never takes keyboard focus. Its height is two pixels below
// kCaptionHeight, which matches the bottom margin the caption row leaves. The object name is what
// applyTheme checks to single out the close button.
QToolButton* captionButton(QWidget* parent, const QString& name) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedSize(46, WindowsTitleBar::kCaptionHeight - 2);
    b->setIconSize(QSize(16, 16));
    b->setAutoRaise(true);
    return b;
}

}  // namespace

// Stacks the caption over child with no margins or spacing. The child gets all the spare height
// through stretch 1.
WindowsTitleBar::WindowsTitleBar(QWidget* child, const QString& title, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    caption_ = new QWidget(this);
    caption_->setObjectName(QStringLiteral("windowCaption"));
    // Lets style sheet backgrounds be drawn on this plain widget.
    caption_->setAttribute(Qt::WA_StyledBackground);
    caption_->setFixedHeight(kCaptionHeight);
    auto* row = new QHBoxLayout(caption_);
    row->setContentsMargins(0, 0, 0, 2);  // room for the orange line
    row->setSpacing(0);

    // Everything left of the buttons lives inside the drag area, so presses on the icon or the
    // title also start a drag. Stretch 1 gives it all the width the buttons leave.
    auto* drag = new DragArea(caption_);
    auto* dragRow = new QHBoxLayout(drag);
    dragRow->setContentsMargins(10, 0, 0, 0);
    dragRow->setSpacing(10);
    icon_ = new QLabel(drag);
    icon_->setObjectName(QStringLiteral("captionIcon"));
    icon_->setFixedSize(24, 24);
    icon_->setAlignment(Qt::AlignCenter);
    // If the bundled picture fails to load and is null, a 16-pixel store icon in the theme's
    // warning colour is used instead. Otherwise the picture is scaled to 16×16, keeping its aspect
    // ratio.
    const QPixmap picture(Assets::path(QStringLiteral("assets/icon_android.png")));
    icon_->setPixmap(picture.isNull()
                         ? AppIcons::pixmap(AppIcon::store, Look::roles().warning, 16, devicePixelRatioF())
                         : picture.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    dragRow->addWidget(icon_);
    // The title is shown upper-cased, in an 11-pixel black-weight font with 1.5 pixels of extra
    // letter spacing.
    title_ = new QLabel(title.toUpper(), drag);
    QFont font = title_->font();
    font.setPixelSize(11);
    font.setWeight(QFont::Black);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    title_->setFont(font);
    dragRow->addWidget(title_);
    dragRow->addStretch(1);
    row->addWidget(drag, 1);

    auto* minimize = captionButton(caption_, QStringLiteral("minimizeButton"));
    maximize_ = captionButton(caption_, QStringLiteral("maximizeButton"));
    auto* close = captionButton(caption_, QStringLiteral("closeButton"));
    // The order minimise, maximise, close matters, because applyTheme reaches buttons_[0] and
    // buttons_[2] by index.
    buttons_ = {minimize, maximize_, close};
    connect(minimize, &QToolButton::clicked, this, [] { WindowController::instance().minimize(); });
    // Its icon is not changed here; it follows the window state change seen in eventFilter.
    connect(maximize_, &QToolButton::clicked, this, [] {
        auto& window = WindowController::instance();
        if (window.isMaximized()) window.restore();
        else window.maximize();
    });
    connect(close, &QToolButton::clicked, this, [] { WindowController::instance().close(); });
    for (auto* b : buttons_) row->addWidget(b);

    column->addWidget(caption_);
    // Reparenting puts child under this widget, so it is destroyed along with it.
    child->setParent(this);
    column->addWidget(child, 1);

    // The caption starts in the current shared hidden state and then follows every change. A title
    // bar created while a reason is set therefore begins hidden.
    caption_->setVisible(!hideTitleBarNotifier().value());
    connect(&hideTitleBarNotifier(), &HideTitleBarNotifier::changed, this,
            [this](bool hidden) { caption_->setVisible(!hidden); });
    // applyTheme runs once now for the initial look and again on every Look change.
    connect(&Look::instance(), &Look::changed, this, &WindowsTitleBar::applyTheme);
    applyTheme();

    // The handler captures nothing from this widget and starts the close sequence detached,
    // logging any failure with the given prefix. The destructor clears it.
    WindowController::instance().setCloseHandler([] { startDetached(onWindowClose(), QStringLiteral("Close failed:")); });
}

WindowsTitleBar::~WindowsTitleBar() { WindowController::instance().setCloseHandler({}); }

// Example: hiding for reasons A and B and then releasing A leaves B in the set, so the notifier
// stays true. Only releasing B as well makes it false. The notifier emits only when its value
// flips.
void WindowsTitleBar::setHideTitleBar(bool hide, const QString& reason) {
    if (hide) hideReasons().insert(reason);
    else hideReasons().remove(reason);
    hideTitleBarNotifier().setValue(!hideReasons().isEmpty());
}

// A function-local static, so every title bar and every caller of setHideTitleBar shares this one
// notifier.
HideTitleBarNotifier& WindowsTitleBar::hideTitleBarNotifier() {
    static HideTitleBarNotifier notifier;
    return notifier;
}

// The steps run strictly one after another. Only destroy is wrapped in try: its exception is
// logged, and exitProcess(0) still follows.
QCoro::Task<> WindowsTitleBar::onWindowClose() {
    co_await CustomerDisplayService::closeAllDisplayInstances();
    co_await WindowsWatchdogService::shutdown();
    try {
        co_await WindowController::instance().destroy();
    } catch (const std::exception& e) {
        qWarning().noquote() << "Window destroy failed:" << e.what();
    }
    WindowController::instance().exitProcess(0);
}

// Resets the theme kind of each part and recolours the minimise and close icons in the current
// text colour. The close button gets its own kind, found by object name. The maximise icon goes
// through updateMaximizeButton because it depends on window state.
void WindowsTitleBar::applyTheme() {
    const QColor text = Look::roles().text;
    Look::setKind(caption_, QStringLiteral("window-caption"));
    Look::setKind(icon_, QStringLiteral("caption-icon"));
    Look::setKind(title_, QStringLiteral("body"));
    for (QToolButton* b : buttons_)
        Look::setKind(b, b->objectName() == u"closeButton" ? QStringLiteral("caption-close") : QStringLiteral("caption-button"));
    buttons_[0]->setIcon(AppIcons::icon(AppIcon::minimize, text, 16));
    buttons_[2]->setIcon(AppIcons::icon(AppIcon::close, text, 16));
    updateMaximizeButton();
}

// Shows the restore icon while the window is maximised and the maximise icon otherwise, in the
// current text colour.
void WindowsTitleBar::updateMaximizeButton() {
    const QColor text = Look::roles().text;
    maximize_->setIcon(
        AppIcons::icon(WindowController::instance().isMaximized() ? AppIcon::restore : AppIcon::maximize, text, 16));
}

// Reacts only to state changes of the window captured in showEvent. The event is always passed on
// to the base filter.
bool WindowsTitleBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedWindow_ && event->type() == QEvent::WindowStateChange) updateMaximizeButton();
    return QWidget::eventFilter(watched, event);
}

// The top-level window is known only once the widget is shown in it, so the filter is installed on
// the first show and never again. The icon is refreshed at that point because the window may
// already be maximised.
void WindowsTitleBar::showEvent(QShowEvent* event) {
    if (!watchedWindow_) {
        watchedWindow_ = window();
        watchedWindow_->installEventFilter(this);
        updateMaximizeButton();
    }
    QWidget::showEvent(event);
}
