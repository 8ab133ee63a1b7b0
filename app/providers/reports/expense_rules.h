#pragma once
#include <QString>
#include <optional>

#include "models/expense.h"
#include "support/clock.h"
#include "support/number_text.h"
#include "support/typed_number.h"

// The expense page's record and void dialogs.
namespace ExpenseRules {

// The expense to record, or none while the description is empty or the amount does not read
// (zero and amounts below zero are taken: money can come back in).
inline std::optional<Expense> build(const QString& description, const QString& amountText, const QString& mode) {
    const auto amount = TypedNumber::read(amountText, TypedNumber::signedMoney);
    if (description.isEmpty() || !amount) return std::nullopt;
    Expense e;
    e.description = description;
    e.amount = *amount;
    e.paymentMode = mode;
    e.dateTime = Clock::instance().now();
    return e;
}

inline QString voidQuestion(const Expense& e) {
    return QStringLiteral("Are you sure you want to void the expense: \"") + e.description + QStringLiteral("\" of KSh ") +
           numberText(e.amount) + QStringLiteral("?");
}

}  // namespace ExpenseRules
