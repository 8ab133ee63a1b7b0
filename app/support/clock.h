#pragma once
#include <memory>

#include "date_time.h"

// The only way the system reads the time, so tests can set it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual DateTime now() const = 0;

    static Clock& instance();
    static void setInstance(std::shared_ptr<Clock> clock);  // null restores the system clock
};

class SystemClock : public Clock {
public:
    DateTime now() const override;
};

class ManualClock : public Clock {
public:
    explicit ManualClock(DateTime start = DateTime::local(2024, 3, 5, 10, 0, 0)) : now_(start) {}
    DateTime now() const override { return now_; }
    void set(DateTime t) { now_ = t; }
    void advanceMSecs(qint64 ms) { now_ = now_.addMSecs(ms); }
    void advanceSecs(qint64 s) { now_ = now_.addSecs(s); }

private:
    DateTime now_;
};
