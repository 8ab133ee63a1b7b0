#pragma once
#include <QString>
#include <optional>

#include "support/json.h"

// The SECURED tab's rules: the admin PIN gate, the grid count stepper, the storage rows.
namespace SecuredSettings {

inline const QString kUnauthorizedText = QStringLiteral("Unauthorized Access: Admin PIN required");
inline constexpr int kWideWindow = 950;  // logical pixels; wider windows count as wide
inline constexpr int kMaxGridCount = 12;

struct PinResult {
    bool checked = false;   // a lookup ran (4 characters or more, not paused)
    bool unlocked = false;
    std::optional<QString> error;
};
// Shares the login's attempt limiter: while it pauses, nothing is looked up and its text is
// the error. The PIN is never logged.
PinResult verifyAdminPin(const QString& pin);

// The product grid count: 0 is automatic, otherwise 1 to 12.
int gridPlus(int value, bool wide);
int gridMinus(int value, bool wide);
QString gridValueText(int value);
// "(6)" or "(3)" under AUTO.
QString gridAutoHint(bool wide);

// "12.3 MB".
QString megabytesText(double mb);
double storageFigure(const Json& stats, const char* key);

// A catalogue download result that means the resync did not happen (the download reports
// failure in its result text, not by throwing).
bool isFailedDownload(const QString& result);

}  // namespace SecuredSettings
