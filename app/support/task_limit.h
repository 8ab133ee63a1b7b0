#pragma once
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

#include "support/app_error.h"

// Tells a waiter that a task it stopped waiting for directly has ended.
class TaskDone : public QObject {
    Q_OBJECT
signals:
    void done();
};

// A time limit as the messages word it: "45 s" for whole seconds, else "450 ms".
inline QString limitText(std::chrono::milliseconds limit) {
    const auto ms = limit.count();
    if (ms % 1000 == 0) return QStringLiteral("%1 s").arg(ms / 1000);
    return QStringLiteral("%1 ms").arg(ms);
}

// "Timed out after 45 s".
inline QString timedOutText(std::chrono::milliseconds limit) { return QStringLiteral("Timed out after ") + limitText(limit); }

namespace taskdetail {

template <typename T>
struct Outcome {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
    bool finished = false;
    TaskDone notifier;
};

template <typename T>
QCoro::Task<> runInto(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            out->value.emplace(true);
        } else {
            out->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        out->error = std::current_exception();
    }
    out->finished = true;
    emit out->notifier.done();
}
}  // namespace taskdetail

// Waits for a task at most `limit`. On time-out it throws AppError("Timed out after <n> s")
// while the task itself runs on to its end; its result is then dropped.
template <typename T>
QCoro::Task<T> awaitWithin(QCoro::Task<T> task, std::chrono::milliseconds limit) {
    auto out = std::make_shared<taskdetail::Outcome<T>>();
    taskdetail::runInto<T>(std::move(task), out);
    if (!out->finished) {
        auto wait = qCoro(&out->notifier, &TaskDone::done, limit);
        co_await std::move(wait);
    }
    if (!out->finished) throw AppError(timedOutText(limit));
    if (out->error) std::rethrow_exception(out->error);
    if constexpr (!std::is_void_v<T>) co_return std::move(*out->value);
}
