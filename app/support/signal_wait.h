#pragma once
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <optional>

#include "support/task_limit.h"

// How a wait for a signal ended.
enum class SignalWait { signalled, timedOut, senderGone };

// Waits for `signal` of `sender`, at most `limit` (no limit when negative), and resumes its
// caller exactly once. QCoro's own timed waits queue the signal's call and run a timer beside
// it: when both come due in one turn of the event loop the timer resumes the caller, and the
// queued call then resumes a coroutine that has already ended. Here the signal, the limit and
// the sender's end each tell one notifier that lives in this frame and speaks only once, and
// whatever of theirs is still pending ends with it.
template <typename T, typename Signal>
QCoro::Task<SignalWait> waitForSignal(T* sender, Signal signal,
                                      std::chrono::milliseconds limit = std::chrono::milliseconds(-1)) {
    if (!sender) co_return SignalWait::senderGone;
    std::optional<SignalWait> outcome;
    TaskDone wake;
    const auto end = [&wake, &outcome](SignalWait why) {
        if (outcome) return;
        outcome = why;
        emit wake.done();
    };
    QObject::connect(sender, signal, &wake, [end] { end(SignalWait::signalled); });
    QObject::connect(sender, &QObject::destroyed, &wake, [end] { end(SignalWait::senderGone); });
    QTimer deadline;
    if (limit.count() >= 0) {
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &wake, [end] { end(SignalWait::timedOut); });
        deadline.start(limit);
    }
    auto woken = qCoro(&wake, &TaskDone::done);
    co_await std::move(woken);
    co_return *outcome;
}
