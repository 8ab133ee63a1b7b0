#pragma once
#include <QString>
#include <functional>
#include <optional>

#include "support/date_time.h"

// Guards a PIN pad against guessing: after kMaxAttempts wrong PINs in a row it refuses
// input for a pause of kPauseSecs, doubled with each further lockout in a row (30 s, 1 min,
// 2 min ... at most kMaxPauseSecs). The end of a pause starts the count of wrong PINs again;
// a success also forgets the lockouts. Time comes from Clock.
class PinAttemptLimiter {
public:
    static constexpr int kMaxAttempts = 5;
    static constexpr int kPauseSecs = 30;
    static constexpr int kMaxPauseSecs = 15 * 60;

    // Where the count and the pause are kept between runs: read gives the text write was last
    // given (none at first). A limiter without one keeps them in memory only.
    struct Keeping {
        std::function<std::optional<QString>()> read;
        std::function<void(const QString&)> write;
    };

    PinAttemptLimiter() = default;
    explicit PinAttemptLimiter(Keeping keeping);

    // The process-wide limiter of the PIN gates (login, the settings' admin PIN): wrong
    // PINs at either count together, so switching gates wins no extra guesses. It keeps its
    // state in the store, so a restart wins none either.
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
    // Lockouts in a row since the last success.
    int lockouts() const;

    // The pause after the given number of lockouts in a row (1: the first).
    static int pauseSecsFor(int lockouts);

private:
    void load() const;
    void save() const;
    void expirePause() const;

    Keeping keeping_;
    mutable int failures_ = 0;
    mutable int lockouts_ = 0;
    mutable std::optional<DateTime> lockedUntil_;
};
