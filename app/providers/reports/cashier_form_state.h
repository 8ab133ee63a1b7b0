#pragma once
#include <QString>
#include <QStringList>
#include <optional>

#include "models/cashier.h"

// The cashier form: the fields, the role and the ticked modules, and who may choose what.
// Only an administrator may give the admin role, edit an administrator's row or tick a module
// they lack themselves; for others those choices are disabled.
class CashierFormState {
public:
    CashierFormState(const std::optional<Cashier>& editor, const std::optional<Cashier>& edited);

    bool isNew() const { return !edited_; }
    QString title() const;

    QString name;
    QString pin;
    std::optional<QString> imagePath;
    CashierRole role() const { return role_; }
    const QStringList& permissions() const { return permissions_; }

    // The admin role ticks every module; the other roles keep the ticks as they are.
    void setRole(CashierRole role);
    // Ticks append the module, unticks remove it.
    void setTicked(const QString& id, bool on);
    bool isTicked(const QString& id) const { return permissions_.contains(id); }

    bool canEditRow() const;
    bool canChooseRole(CashierRole role) const;
    bool canTick(const QString& id) const;

    // The cashier to save, or none while the name is empty or the PIN is not 4 characters.
    std::optional<Cashier> build() const;

    // The store's own check of a save by that editor (throws "Permission denied").
    static void checkSave(const std::optional<Cashier>& editor, const std::optional<Cashier>& stored,
                          const Cashier& saved);

private:
    bool editorIsAdmin() const;

    std::optional<Cashier> editor_;
    std::optional<Cashier> edited_;
    CashierRole role_ = CashierRole::regular;
    QStringList permissions_;
};
