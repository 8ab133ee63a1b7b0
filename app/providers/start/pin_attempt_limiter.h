#pragma once
#include <QString>
#include <optional>

#include "support/date_time.h"

// Guards a PIN pad against guessing: after kMaxAttempts wrong PINs in a row it refuses
// input for kPauseSecs. A success, or the end of the pause, starts the count again.
// One instance guards one pad (the login, the settings' admin gate); time comes from Clock.
class PinAttemptLimiter {
public:
    static constexpr int kMaxAttempts = 5;
    static constexpr int kPauseSecs = 30;

    // The process-wide limiter of the PIN gates (login, the settings' admin PIN): wrong
    // PINs at either count together, so switching gates wins no extra guesses.
    static PinAttemptLimiter& instance();

    // True while input is refused.
    bool isLocked() const;
    // Whole seconds until input is taken again (rounded up); 0 when not locked.
    int remainingSecs() const;
    // "Too many attempts. Try again in 30 s." while locked (the seconds that remain), else empty.
    QString lockoutText() const;

    // A wrong PIN; the fifth in a row starts the pause.
    void recordFailure();
    void recordSuccess();
    int failures() const;

private:
    void expirePause() const;

    mutable int failures_ = 0;
    mutable std::optional<DateTime> lockedUntil_;
};
