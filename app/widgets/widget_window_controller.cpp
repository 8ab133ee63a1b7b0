#include "widget_window_controller.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>
#include <QWindow>

WidgetWindowController::WidgetWindowController(QWidget* window) : window_(window) {
    window->installEventFilter(this);
}

void WidgetWindowController::minimize() {
    if (window_) window_->showMinimized();
}

void WidgetWindowController::maximize() {
    if (window_) window_->showMaximized();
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
    if (fullScreen) window_->showFullScreen();
    else window_->showNormal();
}

bool WidgetWindowController::isFullScreen() const { return window_ && window_->isFullScreen(); }

void WidgetWindowController::setSize(QSize logicalSize) {
    if (window_) window_->resize(logicalSize);
}

void WidgetWindowController::center() {
    if (!window_) return;
    QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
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
    destroying_ = true;
    if (window_) window_->close();
    co_return;
}

void WidgetWindowController::exitProcess(int code) { QCoreApplication::exit(code); }

bool WidgetWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Close && closeHandler_ && !destroying_) {
        event->ignore();
        closeHandler_();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
