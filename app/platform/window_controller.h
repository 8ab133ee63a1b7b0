#pragma once
#include <QCoro/QCoroTask>
#include <QSize>
#include <functional>
#include <memory>

// The window manager as the application drives its main window: the caption's controls,
// the close event, full screen, size and centring.
class WindowController {
public:
    virtual ~WindowController() = default;

    virtual void minimize() = 0;
    virtual void maximize() = 0;
    virtual void restore() = 0;  // leaves the maximised state
    virtual bool isMaximized() const = 0;
    virtual void startDrag() = 0;  // moves the window with the pointer until release
    virtual void setFullScreen(bool fullScreen) = 0;
    virtual bool isFullScreen() const = 0;
    virtual void setSize(QSize logicalSize) = 0;
    virtual void center() = 0;
    virtual void showAndFocus() = 0;

    // Asks to close the window; with a close handler set, the handler runs instead.
    virtual void close() = 0;
    // While a handler is set, every request to close the window (caption, Alt+F4, the
    // desktop) calls it and leaves the window open; an empty handler lets closes through.
    virtual void setCloseHandler(std::function<void()> handler) = 0;
    // Closes the window for good, without the close handler.
    virtual QCoro::Task<> destroy() = 0;
    // Ends the program with this exit code once control is back in the event loop.
    virtual void exitProcess(int code) = 0;

    static WindowController& instance();  // set by the entry point; a no-op one until then
    static void setInstance(std::shared_ptr<WindowController> controller);
};
