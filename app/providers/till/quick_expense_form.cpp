#include "providers/till/quick_expense_form.h"

#include <cmath>

#include "support/number_text.h"

namespace quick_expense {

QString initialPaymentMode(const QList<PaymentMethod>& activeMethods) {
    return activeMethods.isEmpty() ? QStringLiteral("Cash") : activeMethods.first().name;
}

std::optional<Expense> build(const QString& description, const QString& amountText, const QString& paymentMode,
                             std::optional<qint64> cashierId, const DateTime& now) {
    if (description.isEmpty()) return std::nullopt;
    bool ok = false;
    const double amount = parseNumber(amountText.trimmed(), &ok);
    if (!ok || !std::isfinite(amount)) return std::nullopt;
    Expense e;
    e.description = description;
    e.amount = amount;
    e.paymentMode = paymentMode;
    e.dateTime = now;
    e.cashierId = cashierId;
    return e;
}

}  // namespace quick_expense
