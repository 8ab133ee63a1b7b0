/*
 * Puts the platform's window commands onto one top-level Qt widget, and intercepts its close
 * events to hand them to a close handler.
 */
#pragma once
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "platform/window_controller.h"

// The main window as a top-level Qt widget.
class WidgetWindowController : public QObject, public WindowController {
    Q_OBJECT
public:
    explicit WidgetWindowController(QWidget* window);

    void minimize() override;
    void maximize() override;
    void restore() override;
    bool isMaximized() const override;
    void startDrag() override;
    void setFullScreen(bool fullScreen) override;
    bool isFullScreen() const override;
    void setSize(QSize logicalSize) override;
    void center() override;
    void showAndFocus() override;
    void close() override;
    void setCloseHandler(std::function<void()> handler) override;
    QCoro::Task<> destroy() override;
    void exitProcess(int code) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Null once the widget is deleted; every command checks it.
    QPointer<QWidget> window_;
    std::function<void()> closeHandler_;
    // Set by destroy(), so later closes bypass the handler.
    bool destroying_ = false;
};
