#pragma once
#include <QString>
#include <optional>

#include "models/enums.h"
#include "support/date_time.h"
#include "support/json.h"

// Rows from the cloud may carry the terminal's key as "local_id" instead of "id"; readers take
// "id" and fall back to "local_id" when it is missing or null.

// A loyalty and credit customer (a row of "members"); the phone is its business key.
class Member {
public:
    std::optional<qint64> id;
    QString name;
    QString phone;
    std::optional<QString> email;
    std::optional<QString> inductionChannel;  // column "induction_channel"
    double points = 0;
    double credit = 0;       // what the member owes
    double creditLimit = 0;  // 0 means no limit
    std::optional<QString> locationName;  // column "location_name"
    std::optional<QString> googlePin;     // column "google_pin"

    static Member fromMap(const Json& row);
    Json toMap() const;

    bool operator==(const Member&) const = default;
};

// One entry of a member's credit ledger (a row of "member_transactions"): a credit sale adds its
// amount to the balance, a repayment subtracts it.
class MemberTransaction {
public:
    std::optional<qint64> id;
    QString memberPhone;
    MemberTransactionType type = MemberTransactionType::creditSale;
    double amount = 0;
    DateTime dateTime;
    std::optional<QString> paymentMethod;
    std::optional<QString> reference;
    std::optional<QString> cashierName;
    std::optional<QString> deviceId;

    static MemberTransaction fromMap(const Json& row);
    Json toMap() const;

    bool operator==(const MemberTransaction&) const = default;
};

// A recruitment channel (a row of "induction_channels"); the store writes the rows itself.
class InductionChannel {
public:
    std::optional<qint64> id;
    QString name;

    static InductionChannel fromMap(const Json& row);

    bool operator==(const InductionChannel&) const = default;
};
