#include "window_controller.h"

#include <QCoreApplication>

namespace {

// Before the main window exists: nothing to drive, but the program can still end.
class NoWindowController : public WindowController {
public:
    void minimize() override {}
    void maximize() override {}
    void restore() override {}
    bool isMaximized() const override { return false; }
    void startDrag() override {}
    void setFullScreen(bool) override {}
    bool isFullScreen() const override { return false; }
    void setSize(QSize) override {}
    void center() override {}
    void showAndFocus() override {}
    // Without a handler a close does nothing, since there is no window to close.
    void close() override {
        if (handler_) handler_();
    }
    void setCloseHandler(std::function<void()> handler) override { handler_ = std::move(handler); }
    QCoro::Task<> destroy() override { co_return; }
    void exitProcess(int code) override { QCoreApplication::exit(code); }

private:
    std::function<void()> handler_;
};

std::shared_ptr<WindowController>& current() {
    static std::shared_ptr<WindowController> s;
    return s;
}

}  // namespace

WindowController& WindowController::instance() {
    auto& s = current();
    if (!s) s = std::make_shared<NoWindowController>();
    return *s;
}

void WindowController::setInstance(std::shared_ptr<WindowController> controller) { current() = std::move(controller); }
