/*
 * Keeps the administrator password as a salted hash in the system config store. check compares a
 * typed text with the hash, verify adds a limiter whose count is kept in the store, and change
 * writes a new hash once the current password, the length and the confirmation pass.
 */
#include "providers/settings/admin_password.h"

#include <QDebug>
#include <exception>

#include "providers/start/pin_attempt_limiter.h"
#include "services/database/database_service.h"
#include "support/app_error.h"
#include "support/password_hash.h"

namespace AdminPassword {

namespace {
const QString kKey = QStringLiteral("admin_password_hash");
const QString kLimiterKey = QStringLiteral("admin_password_limiter");

// Its own count, kept in the store so a restart wins no extra guesses; a store that cannot
// be read or written leaves it counting in memory.
PinAttemptLimiter& limiter() {
    // Made once, on the first call. Its read and write go through the store under kLimiterKey, and
    // each catches store exceptions with a warning, so a failing store never stops a check.
    static PinAttemptLimiter instance(PinAttemptLimiter::Keeping{
        [] {
            try {
                return DatabaseService::instance().getSystemConfig(kLimiterKey);
            } catch (const std::exception& e) {
                qWarning().noquote() << "Password limiter: state not read:" << e.what();
                return std::optional<QString>();
            }
        },
        [](const QString& text) {
            try {
                DatabaseService::instance().saveSystemConfig(kLimiterKey, text);
            } catch (const std::exception& e) {
                qWarning().noquote() << "Password limiter: state not kept:" << e.what();
            }
        }});
    return instance;
}

std::optional<QString> storedHash() {
    auto v = DatabaseService::instance().getSystemConfig(kKey);
    // An empty stored value is treated like a missing one, so isSet, check and change all see no
    // password.
    if (v && v->isEmpty()) return std::nullopt;
    return v;
}
}  // namespace

bool isSet() { return storedHash().has_value(); }

Check check(const QString& typed) {
    const auto hash = storedHash();
    if (!hash) return Check::notSet;
    return PasswordHash::verify(typed, *hash) ? Check::ok : Check::wrong;
}

bool matches(const QString& typed) { return check(typed) == Check::ok; }

std::optional<QString> verify(const QString& typed) {
    auto& guard = limiter();
    // A locked limiter refuses before the password is looked at, so the right password gets the
    // pause text too and no failure is counted.
    if (guard.isLocked()) return guard.lockoutText();
    switch (check(typed)) {
    case Check::ok: guard.recordSuccess(); return std::nullopt;
    // With no password set the limiter records nothing, neither a success nor a failure.
    case Check::notSet: return kNotSetText;
    case Check::wrong: break;
    }
    guard.recordFailure();
    // The failure that reaches the limit already returns the pause text, not "Verification
    // failed".
    return guard.isLocked() ? guard.lockoutText() : kWrongText;
}

void change(const std::optional<QString>& current, const QString& next, const QString& confirmation) {
    // With no stored hash, `current` is not asked for, so the first password needs only `next` and
    // its confirmation.
    if (const auto hash = storedHash()) {
        if (!current || !PasswordHash::verify(*current, *hash)) throw AppError(QStringLiteral("Current password is incorrect."));
    }
    if (next.size() < kMinLength)
        throw AppError(QStringLiteral("The new password needs at least %1 characters.").arg(kMinLength));
    if (next != confirmation) throw AppError(QStringLiteral("The new passwords do not match."));
    DatabaseService::instance().saveSystemConfig(kKey, PasswordHash::make(next));
}

}  // namespace AdminPassword
