/*
 * Implements the SECURED tab's rules as stateless functions: the admin PIN check runs through the
 * login's shared attempt limiter and then the database login, the grid stepper moves between AUTO
 * (0) and 1 to kMaxGridCount, and the storage helpers read and format figures.
 */
#include "providers/settings/secured_settings_rules.h"

#include "models/cashier.h"
#include "providers/start/pin_attempt_limiter.h"
#include "services/database/database_service.h"

namespace SecuredSettings {

PinResult verifyAdminPin(const QString& pin) {
    PinResult r;
    auto& limiter = PinAttemptLimiter::instance();
    // A locked limiter returns before any lookup, so an attempt made while paused is not counted.
    if (limiter.isLocked()) {
        r.error = limiter.lockoutText();
        return r;
    }
    // Under 4 characters returns unchecked, with no error and no attempt recorded.
    if (pin.size() < 4) return r;
    r.checked = true;
    const auto cashier = DatabaseService::instance().login(pin);
    if (cashier && cashier->role == CashierRole::admin) {
        limiter.recordSuccess();
        r.unlocked = true;
        return r;
    }
    limiter.recordFailure();
    r.error = limiter.isLocked() ? limiter.lockoutText() : kUnauthorizedText;
    return r;
}

int gridPlus(int value, bool wide) {
    // From AUTO the step lands next to the automatic count: wide (6) gives 7 or 5, narrow (3)
    // gives 4 or 2.
    if (value == 0) return wide ? 7 : 4;
    return value < kMaxGridCount ? value + 1 : value;
}

int gridMinus(int value, bool wide) {
    if (value == 0) return wide ? 5 : 2;
    return value > 1 ? value - 1 : value;
}

QString gridValueText(int value) { return value == 0 ? QStringLiteral("AUTO") : QString::number(value); }

QString gridAutoHint(bool wide) { return wide ? QStringLiteral("(6)") : QStringLiteral("(3)"); }

QString megabytesText(double mb) { return QString::number(mb, 'f', 1) + QStringLiteral(" MB"); }

double storageFigure(const Json& stats, const char* key) {
    // A non-object, a missing key or a non-number all count as 0.
    if (!stats.is_object() || !stats.contains(key) || !stats.at(key).is_number()) return 0;
    return stats.at(key).get<double>();
}

bool isFailedDownload(const QString& result) {
    return result.contains(QStringLiteral("error"), Qt::CaseInsensitive) ||
           result.contains(QStringLiteral("not linked"), Qt::CaseInsensitive);
}

}  // namespace SecuredSettings
