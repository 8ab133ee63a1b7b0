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

// The expense for "Save Expense", or none while the description is empty or the amount is
// no number (the dialog then stays open without a message). The description is kept as typed.
std::optional<Expense> build(const QString& description, const QString& amountText, const QString& paymentMode,
                             std::optional<qint64> cashierId, const DateTime& now);

}  // namespace quick_expense
