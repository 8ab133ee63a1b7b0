/*
 * Races a coroutine task against a timer so the caller waits at most a set time. withTimeout
 * shares one Race, a promise and a settled flag, between a single-shot timer and runRace.
 * Whichever side runs first sets the flag and finishes the promise, and the later side returns
 * without touching it. The caller awaits only the promise's future, so a timed-out task keeps
 * running and its result or exception is dropped.
 */
#pragma once
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QTimer>
#include <exception>
#include <memory>

#include "services/devices/escpos_builder.h"

namespace printerdetail {
template <typename T>
struct Race {
    QPromise<T> promise;
    bool settled = false;
};

template <typename T>
QCoro::Task<> runRace(QCoro::Task<T> task, std::shared_ptr<Race<T>> race) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            // A void task adds no result; finish() alone completes the future.
            if (race->settled) co_return;
            race->settled = true;
        } else {
            T value = co_await std::move(task);
            if (race->settled) co_return;
            race->settled = true;
            race->promise.addResult(std::move(value));
        }
    } catch (...) {
        if (race->settled) co_return;
        race->settled = true;
        race->promise.setException(std::current_exception());
    }
    race->promise.finish();
}
}  // namespace printerdetail

// Waits at most `ms` for the task; after that fails with "Exception: Timeout after <n> s"
// and lets the task run out on its own.
template <typename T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, int ms) {
    auto race = std::make_shared<printerdetail::Race<T>>();
    race->promise.start();
    QFuture<T> future = race->promise.future();
    QTimer::singleShot(ms, [race, ms] {
        if (race->settled) return;
        race->settled = true;
        race->promise.setException(std::make_exception_ptr(
            PrintError(QStringLiteral("Timeout after %1 s").arg(QString::number(ms / 1000.0)))));
        race->promise.finish();
    });
    printerdetail::runRace<T>(std::move(task), race);
    co_return co_await future;
}
