#pragma once
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <exception>
#include <memory>
#include <type_traits>

// For a thread of its own that does a part of a long read beside a worker: the screen's
// thread then takes a core from it at once when a frame is due, on a machine of two cores too.
void lowerThisThreadsPriority();

// Runs fn on a pool thread; the future carries its result or its exception. fn must not
// touch objects of the caller's thread.
template <typename F>
QFuture<std::invoke_result_t<F>> startOnWorker(F fn) {
    using R = std::invoke_result_t<F>;
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> future = promise->future();
    QThreadPool::globalInstance()->start([promise, fn = std::move(fn)]() mutable {
        promise->start();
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

// Runs fn on a pool thread and resumes the caller on its own thread with the result; an
// exception of fn reaches the caller. fn must not touch objects of the caller's thread.
template <typename F>
QCoro::Task<std::invoke_result_t<F>> runOnWorker(F fn) {
    QFuture<std::invoke_result_t<F>> future = startOnWorker(std::move(fn));
    co_return co_await future;
}
