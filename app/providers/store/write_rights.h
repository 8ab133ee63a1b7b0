#pragma once
#include <QString>
#include <optional>

#include "models/cashier.h"
#include "support/app_error.h"

// The store state's own check of a write: a screen hides what the cashier may not do, but a
// write reached some other way is refused here all the same.
namespace WriteRights {

inline const QString kDeniedText = QStringLiteral("Permission denied");

// Throws AppError("Permission denied") unless allowed.
inline void require(bool allowed) {
    if (!allowed) throw AppError(kDeniedText);
}

// The settings screen, and every write made from it, belong to cashiers holding "settings"
// (an administrator holds every right).
inline bool canChangeSettings(const std::optional<Cashier>& cashier) {
    return cashier && cashier->hasPermission(QStringLiteral("settings"));
}

}  // namespace WriteRights
