/*
 * Waits on the event loop until a readiness check passes or a time limit runs out, whichever comes
 * first, then emits finished.
 */
#include "providers/start/startup_wait.h"

#include <QDebug>

StartupWait::StartupWait(std::function<bool()> isReady, QObject* parent) : StartupWait(std::move(isReady), Timing{}, parent) {}

StartupWait::StartupWait(std::function<bool()> isReady, Timing timing, QObject* parent)
    : QObject(parent), isReady_(std::move(isReady)), timing_(timing) {
    pause_.setSingleShot(true);
    limit_.setSingleShot(true);
    limit_.setTimerType(Qt::PreciseTimer);
    connect(&pause_, &QTimer::timeout, this, &StartupWait::poll);
    connect(&limit_, &QTimer::timeout, this, [this] {
        timedOut_ = true;
        qInfo().noquote() << "Windows Startup: Initialization timeout reached, forcing navigation.";
    });
}

void StartupWait::start() {
    timedOut_ = false;
    waiting_ = true;
    limit_.start(timing_.limitMs);
    // A check that is already true finishes synchronously, inside start.
    poll();
}

// A loop of short pauses, never a blocking wait: the limit's timer and the loop share timedOut.
void StartupWait::poll() {
    if (!isReady_() && !timedOut_) {
        pause_.start(timing_.pollMs);
        return;
    }
    // Also reached after the limit fires, at the next poll, so finished can follow the limit by up
    // to one poll interval.
    limit_.stop();
    waiting_ = false;
    emit finished();
}
