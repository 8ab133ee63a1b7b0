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

// Whether a cashier is logged in and holds the right.
inline bool holds(const std::optional<Cashier>& cashier, const QString& permission) {
    return cashier && cashier->hasPermission(permission);
}

// The settings screen, and every write made from it, belong to cashiers holding "settings"
// (an administrator holds every right).
inline bool canChangeSettings(const std::optional<Cashier>& cashier) {
    return holds(cashier, QStringLiteral("settings"));
}

}  // namespace WriteRights
