#pragma once
#include <QString>
#include <optional>

#include "support/date_time.h"
#include "support/json.h"

// A cart put on hold at the till. Kept in the preferences store of the terminal only.
class PendingCart {
public:
    QString id;  // epoch milliseconds, as decimal text: the till's cart id (InventoryProvider::newCartId)
    std::optional<QString> name;
    DateTime createdAt;
    Json items = Json::array();  // the till's lines, kept exactly as given
    std::optional<QString> memberPhone;
    // The M-Pesa phone typed for it: it goes and comes back with the cart.
    std::optional<QString> paymentPhone;

    // {"id", "name", "createdAt", "items", "memberPhone"}, in that order, then "paymentPhone"
    // when there is one.
    Json toMap() const;
    QString toJson() const;
    // Throw TypeError / FormatError for a map that is not a held cart.
    static PendingCart fromMap(const Json& map);
    static PendingCart fromJson(const QString& text);
};
