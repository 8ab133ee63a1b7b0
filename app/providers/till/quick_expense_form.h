#pragma once
#include <QList>
#include <QString>
#include <optional>

#include "models/expense.h"
#include "models/payment_method.h"
#include "support/date_time.h"

// The quick expense dialog's rules: what it starts with and the expense it saves.
namespace quick_expense {

// The first active payment method's name, or "Cash" when none is active.
QString initialPaymentMode(const QList<PaymentMethod>& activeMethods);

// The message under the amount field, or none when it reads. The one amount of the till that
// may be below zero (money coming back in).
std::optional<QString> amountError(const QString& amountText);

// The expense for "Save Expense", or none while the description is empty (the dialog then
// stays open without a message) or the amount has an error. The description is kept as typed.
std::optional<Expense> build(const QString& description, const QString& amountText, const QString& paymentMode,
                             std::optional<qint64> cashierId, const DateTime& now);

}  // namespace quick_expense
