#pragma once
#include <optional>

#include "models/cashier.h"

// Who may change what in the back office; worked out anew at every drawing.
namespace BackOfficeRights {

// Catalogue pages offer their editing controls to an administrator, or to a manager whose
// permission list holds the page's id; a regular cashier only reads, whatever the list holds.
inline bool canManage(const std::optional<Cashier>& cashier, const QString& pageId) {
    if (!cashier) return false;
    if (cashier->role == CashierRole::admin) return true;
    return cashier->role == CashierRole::manager && cashier->hasPermission(pageId);
}

// Stock movements are recorded only by administrators and managers.
inline bool canRecordStock(const std::optional<Cashier>& cashier) {
    return cashier && (cashier->role == CashierRole::admin || cashier->role == CashierRole::manager);
}

}  // namespace BackOfficeRights
