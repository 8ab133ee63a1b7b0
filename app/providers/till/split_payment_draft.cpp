/*
 * Checks and edits the split dialog's parts against the target, comparing sums as the money format
 * shows them rather than as raw doubles. addPart goes through partError, which checks the amount
 * alone first and then, for any method but cash, whether the non-cash parts would pass the target.
 * canConfirm needs the shown sum of all parts to reach the target and confirmError to find
 * nothing.
 */
#include "providers/till/split_payment_draft.h"

#include <algorithm>
#include <cmath>

#include "providers/till/checkout_rules.h"
#include "support/number_text.h"
#include "support/typed_number.h"

double SplitPaymentDraft::remaining() const {
    double paid = 0;
    for (const auto& part : parts_) paid += part.amount;
    return target_ - paid;
}

bool SplitPaymentDraft::canConfirm() const {
    double paid = 0;
    for (const auto& part : parts_) paid += part.amount;
    return money_.shown(paid) >= money_.shown(target_) && !confirmError();
}

std::optional<QString> SplitPaymentDraft::confirmError() const { return splitOverpaidError(parts_, target_, money_); }

std::optional<QString> SplitPaymentDraft::partError(const QString& method, const QString& amountText) const {
    if (auto error = amountError(amountText)) return error;
    if (method == payment_methods::cash) return std::nullopt;
    // amountError has already passed here, so the text reads.
    const double amount = *TypedNumber::read(amountText, TypedNumber::money);
    const double other = nonCashSum(parts_);
    // Example: with a target of 1000 and 700 in non-cash parts, a 400 M-Pesa part makes 1100,
    // above 1000, so the message offers at most 300. room never goes below 0, even when the
    // non-cash parts already pass the target.
    if (money_.shown(other + amount) <= money_.shown(target_)) return std::nullopt;
    const double room = std::max(0.0, target_ - other);
    return QStringLiteral("Only cash can pay more than is due: KSh %1 at most by %2")
        .arg(money_.formatMoney(room), paymentMethodLabel(method));
}

std::optional<QString> SplitPaymentDraft::amountError(const QString& amountText) {
    const auto amount = TypedNumber::read(amountText, TypedNumber::money);
    if (amount && *amount > 0) return std::nullopt;
    return QStringLiteral("Enter an amount above 0");
}

bool SplitPaymentDraft::addPart(const QString& method, const QString& amountText) {
    if (partError(method, amountText)) return false;
    SalePayment part;
    part.method = method;
    part.amount = *TypedNumber::read(amountText, TypedNumber::money);
    parts_.append(part);
    return true;
}

void SplitPaymentDraft::removePart(qsizetype index) {
    // An index outside the list is ignored.
    if (index >= 0 && index < parts_.size()) parts_.removeAt(index);
}

QString SplitPaymentDraft::firstMethod(const QList<PaymentMethod>& activeMethods) {
    return activeMethods.isEmpty() ? QStringLiteral("Cash") : activeMethods.front().name;
}

// Follows remaining(), so an overpaid draft prefills a negative amount such as -50.00.
QString SplitPaymentDraft::amountPrefill() const { return toFixed(remaining(), 2); }

QString SplitPaymentDraft::partAmountText(double amount) { return numberText(amount); }
