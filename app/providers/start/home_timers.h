#pragma once
#include <QFuture>
#include <QObject>
#include <QTimer>
#include <functional>

// The home shell's two periodic tasks while a cashier works: the count of rows waiting for
// upload (at once, then every 30 s) and the cloud heartbeat (every 300 s, none at the start).
// A tick that finds nobody logged in stops its timer for good; the next login makes a new shell.
// The count runs elsewhere (a worker): its result arrives through unsyncedCountChanged, and a
// tick while one is still running starts no second one.
class HomeTimers : public QObject {
    Q_OBJECT
public:
    struct Timing {
        int syncCheckMs = 30 * 1000;
        int heartbeatMs = 300 * 1000;
    };
    struct Hooks {
        std::function<bool()> isLoggedIn;
        // Starts a count; a failed one leaves the last count shown.
        std::function<QFuture<int>()> countUnsynced;
        std::function<void()> sendHeartbeat;   // started, not waited for
    };

    HomeTimers(Hooks hooks, Timing timing, QObject* parent = nullptr);
    explicit HomeTimers(Hooks hooks, QObject* parent = nullptr) : HomeTimers(std::move(hooks), Timing{}, parent) {}

    // _startHeartbeat, then _startSyncCheck (which counts at once).
    void start();
    void stop();

    int unsyncedCount() const { return unsyncedCount_; }
    bool isSyncCheckActive() const { return syncCheck_.isActive(); }
    bool isHeartbeatActive() const { return heartbeat_.isActive(); }
    bool isCounting() const { return counting_; }

signals:
    void unsyncedCountChanged(int count);

private:
    void _startHeartbeat();
    void _startSyncCheck();
    void count();

    Hooks hooks_;
    Timing timing_;
    QTimer syncCheck_;
    QTimer heartbeat_;
    int unsyncedCount_ = 0;
    bool counting_ = false;
};
