#pragma once
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <memory>

#include "support/signal_wait.h"
#include "support/task_limit.h"

// A time limit that stands still while paused: the time a cashier takes to answer a question
// is not the payment's. Pauses nest.
class PausableLimit : public QObject {
    Q_OBJECT
public:
    explicit PausableLimit(std::chrono::milliseconds limit, QObject* parent = nullptr);

    std::chrono::milliseconds limit() const { return limit_; }
    bool isOver() const { return over_; }
    void pause();
    void resume();

signals:
    void ended();

private:
    std::chrono::milliseconds limit_;
    qint64 leftMs_;
    QElapsedTimer running_;
    QTimer timer_;
    int pauses_ = 0;
    bool over_ = false;
};

// Holds a limit paused for as long as it lives; a limit gone meanwhile is left alone.
class LimitPause {
public:
    explicit LimitPause(PausableLimit* limit) : limit_(limit) {
        if (limit_) limit_->pause();
    }
    ~LimitPause() {
        if (limit_) limit_->resume();
    }
    LimitPause(const LimitPause&) = delete;
    LimitPause& operator=(const LimitPause&) = delete;

private:
    QPointer<PausableLimit> limit_;
};

// Waits for a task until the limit ends. Then it throws AppError("Timed out after <n> s")
// while the task runs on to its end; its result is then dropped.
template <typename T>
QCoro::Task<T> awaitWithin(QCoro::Task<T> task, PausableLimit& limit) {
    auto out = std::make_shared<taskdetail::Outcome<T>>();
    taskdetail::runInto<T>(std::move(task), out);
    if (!out->finished && !limit.isOver()) {
        TaskDone* notifier = &out->notifier;
        QObject::connect(&limit, &PausableLimit::ended, notifier, [notifier] { emit notifier->done(); });
        auto wait = waitForSignal(notifier, &TaskDone::done);
        co_await std::move(wait);
    }
    if (!out->finished) throw AppError(timedOutText(limit.limit()));
    if (out->error) std::rethrow_exception(out->error);
    if constexpr (!std::is_void_v<T>) co_return std::move(*out->value);
}
