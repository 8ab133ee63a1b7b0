/*
 * Holds the cashier form's entries and decides, from the editor's role and ticked modules, which
 * roles and modules the form may change. The constructor starts the form from the edited cashier,
 * if any. setRole and setTicked ask canChooseRole and canTick first and silently ignore a refused
 * change. build gives the cashier only once name and PIN pass. checkSave repeats the same limits
 * when the store saves.
 */
#include "providers/reports/cashier_form_state.h"

#include "providers/store/write_rights.h"

CashierFormState::CashierFormState(const std::optional<Cashier>& editor, const std::optional<Cashier>& edited)
    : editor_(editor), edited_(edited) {
    if (edited_) {
        name = edited_->name;
        pin = edited_->pin;
        imagePath = edited_->imagePath;
        role_ = edited_->role;
        permissions_ = edited_->permissions;
    }
}

QString CashierFormState::title() const {
    return isNew() ? QStringLiteral("REGISTER NEW STAFF") : QStringLiteral("UPDATE STAFF PROFILE");
}

bool CashierFormState::editorIsAdmin() const { return editor_ && editor_->role == CashierRole::admin; }

bool CashierFormState::canEditRow() const {
    // A non-admin editor, or no editor at all, may edit a new row or any non-admin's row, but
    // never an admin's.
    return editorIsAdmin() || !edited_ || edited_->role != CashierRole::admin;
}

bool CashierFormState::canChooseRole(CashierRole role) const {
    if (!canEditRow()) return false;
    return role != CashierRole::admin || editorIsAdmin();
}

bool CashierFormState::canTick(const QString& id) const {
    if (!canEditRow()) return false;
    // With no editor, nothing may be ticked: editorIsAdmin is false and there are no permissions
    // to check.
    return editorIsAdmin() || (editor_ && editor_->hasPermission(id));
}

void CashierFormState::setRole(CashierRole role) {
    if (!canChooseRole(role)) return;
    role_ = role;
    if (role == CashierRole::admin) {
        permissions_.clear();
        // Ticks before the switch are replaced by every option id. Switching back to another role
        // keeps that full list.
        for (const auto& [id, label] : cashierPermissionOptions()) permissions_ << id;
    }
}

void CashierFormState::setTicked(const QString& id, bool on) {
    // Ticking a ticked module or unticking an absent one does nothing, so the list never holds
    // duplicates.
    if (!canTick(id) || on == permissions_.contains(id)) return;
    if (on) permissions_ << id;
    else permissions_.removeAll(id);
}

std::optional<Cashier> CashierFormState::build() const {
    if (name.isEmpty() || pin.size() != 4) return std::nullopt;
    Cashier c;
    if (edited_) c.id = edited_->id;
    c.name = name;
    c.pin = pin;
    c.role = role_;
    c.imagePath = imagePath;
    // An admin is saved with no permissions, whatever the form's list holds.
    if (role_ != CashierRole::admin) c.permissions = permissions_;
    return c;
}

void CashierFormState::checkSave(const std::optional<Cashier>& editor, const std::optional<Cashier>& stored,
                                 const Cashier& saved) {
    // Without a login (the first set-up) there is no editor to limit.
    if (!editor || editor->role == CashierRole::admin) return;
    WriteRights::require(saved.role != CashierRole::admin);
    WriteRights::require(!stored || stored->role != CashierRole::admin);
    // Only modules the stored row lacked need the editor to hold them. A module the row already
    // had passes even if the editor lacks it.
    for (const auto& id : saved.permissions) {
        if (stored && stored->permissions.contains(id)) continue;
        WriteRights::require(editor->hasPermission(id));
    }
}
