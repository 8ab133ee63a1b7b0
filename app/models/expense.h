#pragma once
#include <QString>
#include <optional>

#include "support/date_time.h"
#include "support/json.h"

// Money paid out of the till or by M-Pesa (a row of "expenses").
class Expense {
public:
    std::optional<qint64> id;
    QString description;
    double amount = 0;
    QString paymentMode = QStringLiteral("Cash");
    DateTime dateTime;
    std::optional<qint64> cashierId;
    bool isVoided = false;
    std::optional<QString> voidReason;
    std::optional<QString> deviceId;

    static Expense fromMap(const Json& row);
    Json toMap() const;

    bool operator==(const Expense&) const = default;
};
