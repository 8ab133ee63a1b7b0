/*
 * Carries out window commands on one top-level widget held through a QPointer, so each command
 * does nothing once that widget is gone. Maximise and full screen also set the geometry by hand
 * when no X11 window manager answers. A close event filter sends the user's closes to the handler
 * until destroy() is called.
 */
#include "widget_window_controller.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

namespace {

// A bare X server (Xvfb, a kiosk session) has nobody to carry out full screen or maximise;
// a window manager announces itself on the root window.
bool hasWindowManager() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // Off X11, or without a connection, a window manager is assumed, and Qt's show calls are left
    // to do the work alone.
    if (!x11 || !x11->connection()) return true;
    xcb_connection_t* c = x11->connection();
    const char name[] = "_NET_SUPPORTING_WM_CHECK";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr);
    if (!atom) return true;
    const xcb_atom_t check = atom->atom;
    free(atom);
    // The atom is only looked up, not created, so NONE means no window manager ever set it.
    if (check == XCB_ATOM_NONE) return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen) return true;
    xcb_get_property_reply_t* prop = xcb_get_property_reply(
        c, xcb_get_property(c, 0, screen->root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
    if (!prop) return false;
    // True only when the root window carries a value for the property.
    const bool present = xcb_get_property_value_length(prop) > 0;
    free(prop);
    return present;
}

QScreen* screenOf(QWidget* window) {
    return window->screen() ? window->screen() : QGuiApplication::primaryScreen();
}

}  // namespace

WidgetWindowController::WidgetWindowController(QWidget* window) : window_(window) {
    window->installEventFilter(this);
}

void WidgetWindowController::minimize() {
    if (window_) window_->showMinimized();
}

void WidgetWindowController::maximize() {
    if (!window_) return;
    window_->showMaximized();
    // With no window manager, showMaximized changes nothing on screen, so the window is set to the
    // available area, which excludes docks and panels; full screen below takes the whole screen
    // geometry.
    if (!hasWindowManager() && screenOf(window_)) window_->setGeometry(screenOf(window_)->availableGeometry());
}

void WidgetWindowController::restore() {
    if (window_) window_->showNormal();
}

bool WidgetWindowController::isMaximized() const { return window_ && window_->isMaximized(); }

void WidgetWindowController::startDrag() {
    if (window_ && window_->windowHandle()) window_->windowHandle()->startSystemMove();
}

void WidgetWindowController::setFullScreen(bool fullScreen) {
    if (!window_) return;
    if (fullScreen) {
        window_->showFullScreen();
        if (!hasWindowManager() && screenOf(window_)) window_->setGeometry(screenOf(window_)->geometry());
    } else {
        window_->showNormal();
    }
}

bool WidgetWindowController::isFullScreen() const { return window_ && window_->isFullScreen(); }

void WidgetWindowController::setSize(QSize logicalSize) {
    if (window_) window_->resize(logicalSize);
}

void WidgetWindowController::center() {
    if (!window_) return;
    QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    // Uses the frame so decorations count: an 800x600 frame on an available area of 1920x1040 at
    // the origin lands at 560,220.
    QRect frame = window_->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window_->move(frame.topLeft());
}

void WidgetWindowController::showAndFocus() {
    if (!window_) return;
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void WidgetWindowController::close() {
    if (window_) window_->close();
}

void WidgetWindowController::setCloseHandler(std::function<void()> handler) { closeHandler_ = std::move(handler); }

QCoro::Task<> WidgetWindowController::destroy() {
    // Set before closing so the event filter lets this close through instead of handing it to the
    // close handler.
    destroying_ = true;
    if (window_) window_->close();
    co_return;
}

void WidgetWindowController::exitProcess(int code) { QCoreApplication::exit(code); }

bool WidgetWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Close && closeHandler_ && !destroying_) {
        // The close is swallowed and the window stays open; the handler decides what follows, for
        // example calling destroy().
        event->ignore();
        closeHandler_();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
