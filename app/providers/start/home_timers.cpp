/*
 * Wires the two QTimers to their hooks and runs the unsynced count as an asynchronous job watched
 * on the event loop. Each tick checks the login first and stops its own timer when nobody is
 * logged in; the count's result is stored and announced through unsyncedCountChanged.
 */
#include "providers/start/home_timers.h"

#include <QDebug>
#include <QFutureWatcher>
#include <exception>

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
    if (counting_) return;
    counting_ = true;
    auto* watcher = new QFutureWatcher<int>(this);
    // Connected before setFuture so that a future which has already finished still delivers
    // finished.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        // Cleared before the result is checked, so a failed or cancelled count does not block the
        // next tick's count.
        counting_ = false;
        QFuture<int> done = watcher->future();
        try {
            done.waitForFinished();  // finished already; rethrows the count's failure
        } catch (const std::exception& e) {
            qWarning().noquote() << "Unsynced count failed:" << e.what();
            return;
        }
        if (done.resultCount() < 1) return;  // cancelled
        unsyncedCount_ = done.resultAt(0);
        emit unsyncedCountChanged(unsyncedCount_);
    });
    watcher->setFuture(hooks_.countUnsynced());
}
