#pragma once
#include <QWidget>

class QTimer;
class StartupWait;

// The first screen: a spinner on near-black while the store state finishes its first
// load (8 s at most), then the landing screen on a first launch, else the PIN login.
class WindowsStartupScreen : public QWidget {
    Q_OBJECT
public:
    explicit WindowsStartupScreen(QWidget* parent = nullptr);
    // Tests shorten the wait.
    WindowsStartupScreen(int pollMs, int limitMs, QWidget* parent = nullptr);

    StartupWait* wait() const { return wait_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void _init();
    void leadOn();

    StartupWait* wait_ = nullptr;
    QTimer* spin_ = nullptr;
    int angle_ = 0;
};
