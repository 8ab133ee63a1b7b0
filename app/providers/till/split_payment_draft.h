#pragma once
#include <QList>
#include <QString>
#include <optional>

#include "models/payment_method.h"
#include "models/sale.h"
#include "providers/store/money_format.h"

// The working list of the split dialog: a copy of the confirmed parts, changed freely until the
// cashier confirms it. target is what the parts must cover.
class SplitPaymentDraft {
public:
    // money: how the till shows amounts; the parts are checked against the target as shown.
    SplitPaymentDraft(double target, QList<SalePayment> parts, MoneyFormat money = MoneyFormat{3})
        : target_(target), parts_(std::move(parts)), money_(money) {}

    double target() const { return target_; }
    const QList<SalePayment>& parts() const { return parts_; }
    // Not rounded; below 0 when the parts pay more than the target.
    double remaining() const;
    // "Confirm Split" is enabled once the parts, as shown, reach the target, and only cash goes past it.
    bool canConfirm() const;
    // Why parts that reach the target cannot be confirmed: more than the target in other methods than cash.
    std::optional<QString> confirmError() const;
    // "Add Payment Method" is offered while something remains.
    bool canAddPart() const { return !canConfirm(); }

    // The add-part dialog's "Add": appends (method, amount) when the amount reads and is above 0,
    // and a method other than cash stays within what is due; otherwise nothing happens and false
    // comes back (partError says why).
    bool addPart(const QString& method, const QString& amountText);
    // The message under the amount field, or none when addPart would take it.
    std::optional<QString> partError(const QString& method, const QString& amountText) const;
    // The amount alone: it reads and is above 0.
    static std::optional<QString> amountError(const QString& amountText);
    void removePart(qsizetype index);

    // The add-part dialog's first method: the first active one, else "Cash".
    static QString firstMethod(const QList<PaymentMethod>& activeMethods);
    // The add-part dialog's amount field: the remaining amount with 2 decimals.
    QString amountPrefill() const;
    // A part's amount as the rows show it: plain decimal form (150 shows as 150.0).
    static QString partAmountText(double amount);

private:
    double target_;
    QList<SalePayment> parts_;
    MoneyFormat money_;
};
