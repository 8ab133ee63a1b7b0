#pragma once
#include <QString>
#include <optional>

#include "support/json.h"

// A payment method offered at the till (a row of "payment_methods").
class PaymentMethod {
public:
    std::optional<qint64> id;
    QString name;
    bool isActive = false;
    bool isSystem = false;
    qint64 orderIndex = 0;

    static PaymentMethod fromMap(const Json& row);
    Json toMap() const;

    // "Members(credit)" for the method named exactly "Member", else the name.
    QString displayName() const;

    bool operator==(const PaymentMethod&) const = default;
};
