#include "providers/start/pin_attempt_limiter.h"

#include "support/clock.h"

PinAttemptLimiter& PinAttemptLimiter::instance() {
    static PinAttemptLimiter limiter;
    return limiter;
}

void PinAttemptLimiter::expirePause() const {
    if (lockedUntil_ && Clock::instance().now() >= *lockedUntil_) {
        lockedUntil_.reset();
        failures_ = 0;
    }
}

bool PinAttemptLimiter::isLocked() const {
    expirePause();
    return lockedUntil_.has_value();
}

int PinAttemptLimiter::remainingSecs() const {
    if (!isLocked()) return 0;
    const qint64 us = lockedUntil_->microsSinceEpoch() - Clock::instance().now().microsSinceEpoch();
    return int((us + 999999) / 1000000);
}

QString PinAttemptLimiter::lockoutText() const {
    if (!isLocked()) return {};
    return QStringLiteral("Too many attempts. Try again in %1 s.").arg(remainingSecs());
}

void PinAttemptLimiter::recordFailure() {
    if (isLocked()) return;
    if (++failures_ >= kMaxAttempts) lockedUntil_ = Clock::instance().now().addSecs(kPauseSecs);
}

void PinAttemptLimiter::recordSuccess() {
    failures_ = 0;
    lockedUntil_.reset();
}

int PinAttemptLimiter::failures() const {
    expirePause();
    return failures_;
}
