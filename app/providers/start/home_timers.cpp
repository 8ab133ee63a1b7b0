#include "providers/start/home_timers.h"

HomeTimers::HomeTimers(Hooks hooks, Timing timing, QObject* parent)
    : QObject(parent), hooks_(std::move(hooks)), timing_(timing) {
    connect(&syncCheck_, &QTimer::timeout, this, [this] {
        if (!hooks_.isLoggedIn()) {
            syncCheck_.stop();
            return;
        }
        count();
    });
    connect(&heartbeat_, &QTimer::timeout, this, [this] {
        if (!hooks_.isLoggedIn()) {
            heartbeat_.stop();
            return;
        }
        hooks_.sendHeartbeat();
    });
}

void HomeTimers::start() {
    _startHeartbeat();
    _startSyncCheck();
}

void HomeTimers::stop() {
    syncCheck_.stop();
    heartbeat_.stop();
}

void HomeTimers::_startHeartbeat() { heartbeat_.start(timing_.heartbeatMs); }

void HomeTimers::_startSyncCheck() {
    syncCheck_.start(timing_.syncCheckMs);
    count();
}

void HomeTimers::count() {
    const int n = hooks_.countUnsynced();
    unsyncedCount_ = n;
    emit unsyncedCountChanged(n);
}
