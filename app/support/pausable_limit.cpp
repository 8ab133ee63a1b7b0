/*
 * Counts a limit down only while it is unpaused. pause banks the elapsed time into leftMs_ and
 * stops the timer; resume restarts both. The timeout marks the limit over and emits ended.
 */
#include "support/pausable_limit.h"

PausableLimit::PausableLimit(std::chrono::milliseconds limit, QObject* parent)
    : QObject(parent), limit_(limit), leftMs_(limit.count()) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        over_ = true;
        emit ended();
    });
    running_.start();
    timer_.start(std::max<qint64>(leftMs_, 0));
}

void PausableLimit::pause() {
    // Only the first of nested pauses stops the clock.
    if (over_ || pauses_++ > 0) return;
    leftMs_ -= running_.elapsed();
    timer_.stop();
}

void PausableLimit::resume() {
    if (pauses_ == 0 || --pauses_ > 0 || over_) return;
    running_.restart();
    timer_.start(std::max<qint64>(leftMs_, 0));
}
