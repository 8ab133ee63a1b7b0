/*
 * Holds the current clock in a static shared slot that starts as the system clock; setInstance
 * swaps it, and a null argument puts in a fresh SystemClock, so instance() always finds a clock.
 */
#include "clock.h"

#include <chrono>

namespace {
std::shared_ptr<Clock>& current() {
    static std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    return clock;
}
}  // namespace

Clock& Clock::instance() { return *current(); }

void Clock::setInstance(std::shared_ptr<Clock> clock) {
    current() = clock ? std::move(clock) : std::make_shared<SystemClock>();
}

DateTime SystemClock::now() const {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    return DateTime::fromMicrosSinceEpoch(us);
}
