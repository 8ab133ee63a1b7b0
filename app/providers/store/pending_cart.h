#pragma once
#include <QString>
#include <optional>

#include "support/date_time.h"
#include "support/json.h"

// A cart put on hold at the till. Kept in the preferences store of the terminal only.
class PendingCart {
public:
    QString id;  // epoch milliseconds of holding, as decimal text
    std::optional<QString> name;
    DateTime createdAt;
    Json items = Json::array();  // the till's lines, kept exactly as given
    std::optional<QString> memberPhone;

    // {"id", "name", "createdAt", "items", "memberPhone"}, in that order.
    Json toMap() const;
    QString toJson() const;
    // Throw TypeError / FormatError for a map that is not a held cart.
    static PendingCart fromMap(const Json& map);
    static PendingCart fromJson(const QString& text);
};
