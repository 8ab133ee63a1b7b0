#pragma once
#include <QString>
#include <optional>

#include "support/json.h"

// An item category (a row of "categories"); category 1, "General", always exists.
class Category {
public:
    std::optional<qint64> id;
    QString name;

    static Category fromMap(const Json& row);
    Json toMap() const;

    bool operator==(const Category&) const = default;
};
