/*
 * Helpers for the quick expense dialog: the default payment mode, the check on the amount field,
 * and the Expense built on save.
 */
#include "providers/till/quick_expense_form.h"

#include "support/typed_number.h"

namespace quick_expense {

QString initialPaymentMode(const QList<PaymentMethod>& activeMethods) {
    return activeMethods.isEmpty() ? QStringLiteral("Cash") : activeMethods.first().name;
}

std::optional<QString> amountError(const QString& amountText) {
    // Reads with the signed money rule, so a negative amount such as -50 passes.
    if (TypedNumber::read(amountText, TypedNumber::signedMoney)) return std::nullopt;
    return QStringLiteral("Enter a valid amount");
}

std::optional<Expense> build(const QString& description, const QString& amountText, const QString& paymentMode,
                             std::optional<qint64> cashierId, const DateTime& now) {
    // Only an empty string is refused; a description made of spaces is kept.
    if (description.isEmpty()) return std::nullopt;
    const auto amount = TypedNumber::read(amountText, TypedNumber::signedMoney);
    if (!amount) return std::nullopt;
    Expense e;
    e.description = description;
    e.amount = *amount;
    e.paymentMode = paymentMode;
    e.dateTime = now;
    e.cashierId = cashierId;
    return e;
}

}  // namespace quick_expense
