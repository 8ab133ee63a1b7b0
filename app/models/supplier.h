/*
 * Declares the supplier record with its row conversion and memberwise equality.
 */
#pragma once
#include <QString>
#include <optional>

#include "support/json.h"

// A supplier (a row of "suppliers").
class Supplier {
public:
    std::optional<qint64> id;
    QString name;
    std::optional<QString> phone;
    std::optional<QString> email;

    static Supplier fromMap(const Json& row);
    Json toMap() const;

    bool operator==(const Supplier&) const = default;
};
