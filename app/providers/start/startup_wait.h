#pragma once
#include <QObject>
#include <QTimer>
#include <functional>

// The wait of the start-up screen: tests whether the store state has finished its first
// load, and again after each pause, until it has or the time limit is reached.
class StartupWait : public QObject {
    Q_OBJECT
public:
    struct Timing {
        int pollMs = 200;
        int limitMs = 8000;
    };

    explicit StartupWait(std::function<bool()> isReady, QObject* parent = nullptr);
    StartupWait(std::function<bool()> isReady, Timing timing, QObject* parent = nullptr);

    // A store that is ready already finishes the wait at once, within this call.
    void start();
    bool timedOut() const { return timedOut_; }
    bool isWaiting() const { return waiting_; }

signals:
    void finished();

private:
    void poll();

    std::function<bool()> isReady_;
    Timing timing_;
    QTimer pause_;
    QTimer limit_;
    bool timedOut_ = false;
    bool waiting_ = false;
};
