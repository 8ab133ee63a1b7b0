#pragma once
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <exception>
#include <memory>
#include <type_traits>

// The threads kept for long reads, one a lane, at a lower priority than the screen's: the
// screen's thread takes a core from them at once when a frame is due, on a machine of two
// cores too. Kept for the program's life, each also keeps its heap, which a long read would
// otherwise fault in afresh page by page. Lane 0 runs whole reads, one after the other; lane 1
// a part of one of them, beside it.
QThreadPool& backgroundLane(int lane);
void lowerThisThreadsPriority();

// Runs fn on a thread of the pool; the future carries its result or its exception. fn must
// not touch objects of the caller's thread.
template <typename F>
QFuture<std::invoke_result_t<F>> startOnPool(QThreadPool& pool, F fn, bool lowered = false) {
    using R = std::invoke_result_t<F>;
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> future = promise->future();
    // Started before it is queued: a future not yet started is not waited for by result().
    promise->start();
    pool.start([promise, fn = std::move(fn), lowered]() mutable {
        if (lowered) lowerThisThreadsPriority();
        try {
            if constexpr (std::is_void_v<R>) {
                fn();
            } else {
                promise->addResult(fn());
            }
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

// Runs fn on a pool thread; the future carries its result or its exception. fn must not
// touch objects of the caller's thread.
template <typename F>
QFuture<std::invoke_result_t<F>> startOnWorker(F fn) {
    return startOnPool(*QThreadPool::globalInstance(), std::move(fn));
}

// Runs fn on a background lane (see backgroundLane).
template <typename F>
QFuture<std::invoke_result_t<F>> startInBackground(F fn, int lane = 0) {
    return startOnPool(backgroundLane(lane), std::move(fn), true);
}

// Runs fn on a pool thread and resumes the caller on its own thread with the result; an
// exception of fn reaches the caller. fn must not touch objects of the caller's thread.
template <typename F>
QCoro::Task<std::invoke_result_t<F>> runOnWorker(F fn) {
    QFuture<std::invoke_result_t<F>> future = startOnWorker(std::move(fn));
    co_return co_await future;
}
