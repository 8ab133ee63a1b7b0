#include <gtest/gtest.h>

#include <QSemaphore>
#include <QThreadPool>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "support/worker.h"

// A caller that takes the result at once waits for it, though the pool has not yet begun the
// work: a long read waits so for its other half, queued behind whatever the lane was doing.
TEST(Worker, AResultTakenBeforeThePoolBeginsIsWaitedFor) {
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    QSemaphore busy;
    pool.start([&busy] { busy.acquire(); });
    QFuture<int> answer = startOnPool(pool, [] { return 42; });
    QFuture<int> failure = startOnPool(pool, []() -> int { throw std::runtime_error("no store"); });
    std::thread freeLater([&busy] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        busy.release();
    });
    EXPECT_EQ(answer.result(), 42);
    EXPECT_THROW(failure.result(), std::runtime_error);
    freeLater.join();
    pool.waitForDone();
}
