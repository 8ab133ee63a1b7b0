/*
 * Counts wrong PINs and timed pauses, and keeps them as one text line through the Keeping hooks.
 * Every query and record first reloads from the store through expirePause, which also ends a pause
 * that is over, so the in-memory fields are only a cache of the stored line. The process-wide
 * instance keeps that line in the system config store under one key.
 */
#include "providers/start/pin_attempt_limiter.h"

#include <QDebug>
#include <QStringList>
#include <algorithm>
#include <exception>

#include "services/database/database_service.h"
#include "support/clock.h"

namespace {

const QString kKeepingKey = QStringLiteral("pin_attempt_limiter");

}  // namespace

PinAttemptLimiter::PinAttemptLimiter(Keeping keeping) : keeping_(std::move(keeping)) {}

PinAttemptLimiter& PinAttemptLimiter::instance() {
    // A store that cannot be read or written leaves the limiter working from memory.
    static PinAttemptLimiter limiter(Keeping{
        [] {
            try {
                return DatabaseService::instance().getSystemConfig(kKeepingKey);
            } catch (const std::exception& e) {
                qWarning().noquote() << "PIN limiter: state not read:" << e.what();
                return std::optional<QString>();
            }
        },
        [](const QString& text) {
            try {
                DatabaseService::instance().saveSystemConfig(kKeepingKey, text);
            } catch (const std::exception& e) {
                qWarning().noquote() << "PIN limiter: state not kept:" << e.what();
            }
        }});
    return limiter;
}

int PinAttemptLimiter::pauseSecsFor(int lockouts) {
    int secs = kPauseSecs;
    // Doubles from 30 up to the cap: 1 gives 30, 2 gives 60, 3 gives 120, and 6 would give 960, so
    // it is cut to 900; 0 or below gives 30.
    for (int i = 1; i < lockouts && secs < kMaxPauseSecs; ++i) secs *= 2;
    return std::min(secs, kMaxPauseSecs);
}

// "failures;lockouts;locked-until in ms since the epoch or empty"
void PinAttemptLimiter::load() const {
    if (!keeping_.read) return;
    const auto text = keeping_.read();
    // Fields are reset before parsing, so missing or malformed text means no failures and no
    // pause; without a read hook the memory state is kept instead.
    failures_ = 0;
    lockouts_ = 0;
    lockedUntil_.reset();
    if (!text) return;
    const QStringList parts = text->split(QLatin1Char(';'));
    if (parts.size() != 3) return;
    failures_ = std::clamp(parts[0].toInt(), 0, kMaxAttempts);
    lockouts_ = std::clamp(parts[1].toInt(), 0, 1000);
    bool ok = false;
    const qint64 until = parts[2].toLongLong(&ok);
    // An empty third field fails to parse, which leaves the limiter unpaused.
    if (!ok) return;
    // A clock set back must not stretch a pause past its longest.
    const DateTime latest = Clock::instance().now().addSecs(kMaxPauseSecs);
    DateTime at = DateTime::fromMSecsSinceEpoch(until);
    if (at.microsSinceEpoch() > latest.microsSinceEpoch()) at = latest;
    lockedUntil_ = at;
}

void PinAttemptLimiter::save() const {
    if (!keeping_.write) return;
    const QString until =
        lockedUntil_ ? QString::number(lockedUntil_->microsSinceEpoch() / 1000) : QString();
    keeping_.write(QStringLiteral("%1;%2;%3").arg(failures_).arg(lockouts_).arg(until));
}

void PinAttemptLimiter::expirePause() const {
    load();
    if (lockedUntil_ && Clock::instance().now() >= *lockedUntil_) {
        lockedUntil_.reset();
        // Lockouts survive the end of a pause, so the next lockout in a row gets a doubled pause.
        failures_ = 0;
        save();
    }
}

bool PinAttemptLimiter::isLocked() const {
    expirePause();
    return lockedUntil_.has_value();
}

int PinAttemptLimiter::remainingSecs() const {
    if (!isLocked()) return 0;
    const qint64 us = lockedUntil_->microsSinceEpoch() - Clock::instance().now().microsSinceEpoch();
    // Rounds up, so 1 microsecond left shows as 1 s and exactly 30 s shows as 30.
    return int((us + 999999) / 1000000);
}

QString PinAttemptLimiter::lockoutText() const {
    if (!isLocked()) return {};
    return QStringLiteral("Too many attempts. Try again in %1 s.").arg(remainingSecs());
}

void PinAttemptLimiter::recordFailure() {
    // A wrong PIN during a pause neither counts nor lengthens it; isLocked also reloads the stored
    // count before it is incremented.
    if (isLocked()) return;
    if (++failures_ >= kMaxAttempts) {
        ++lockouts_;
        lockedUntil_ = Clock::instance().now().addSecs(pauseSecsFor(lockouts_));
    }
    save();
}

void PinAttemptLimiter::recordSuccess() {
    failures_ = 0;
    lockouts_ = 0;
    lockedUntil_.reset();
    save();
}

int PinAttemptLimiter::failures() const {
    expirePause();
    return failures_;
}

int PinAttemptLimiter::lockouts() const {
    expirePause();
    return lockouts_;
}
