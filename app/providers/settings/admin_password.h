#pragma once
#include <QString>
#include <optional>

// The administrator password that guards the purge and the restore of the store. It has
// no built-in value: it is given when the store is created (see InstallSettings) or set by
// an admin on the SECURED tab, and only its salted hash is kept ("system_config").
namespace AdminPassword {

inline const QString kNotSetText = QStringLiteral("Administrator password is not set.");
inline constexpr int kMinLength = 6;

bool isSet();
// False while none is set: no entry matches then.
bool matches(const QString& typed);

enum class Check { notSet, wrong, ok };
Check check(const QString& typed);

inline const QString kWrongText = QStringLiteral("Verification failed");

// The check of the purge and the restore, counted like PINs: a wrong password counts towards
// a pause of its own limiter (kept in the store, like the PIN's), during which every entry,
// the right one too, is refused. None when the password matched, else the refusal's text:
// the pause ("Too many attempts. Try again in 30 s."), kNotSetText or "Verification failed".
std::optional<QString> verify(const QString& typed);

// Sets or changes it; a set password must be given as `current`. Throws AppError with the
// user's text ("Current password is incorrect.", …) and changes nothing on refusal.
void change(const std::optional<QString>& current, const QString& next, const QString& confirmation);

}  // namespace AdminPassword
