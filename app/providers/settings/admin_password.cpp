#include "providers/settings/admin_password.h"

#include "services/database/database_service.h"
#include "support/app_error.h"
#include "support/password_hash.h"

namespace AdminPassword {

namespace {
const QString kKey = QStringLiteral("admin_password_hash");

std::optional<QString> storedHash() {
    auto v = DatabaseService::instance().getSystemConfig(kKey);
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

void change(const std::optional<QString>& current, const QString& next, const QString& confirmation) {
    if (const auto hash = storedHash()) {
        if (!current || !PasswordHash::verify(*current, *hash)) throw AppError(QStringLiteral("Current password is incorrect."));
    }
    if (next.size() < kMinLength)
        throw AppError(QStringLiteral("The new password needs at least %1 characters.").arg(kMinLength));
    if (next != confirmation) throw AppError(QStringLiteral("The new passwords do not match."));
    DatabaseService::instance().saveSystemConfig(kKey, PasswordHash::make(next));
}

}  // namespace AdminPassword
