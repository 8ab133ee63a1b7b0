#pragma once
#include <QString>
#include <optional>

#include "support/json.h"

// One component of an auto-build item (a row of "item_components").
class ItemComponent {
public:
    std::optional<qint64> id;
    qint64 childItemId = 0;
    qint64 componentItemId = 0;
    double ratio = 1.0;
    std::optional<QString> componentName;  // only from a query that joins the component item
    bool isSynced = false;

    static ItemComponent fromMap(const Json& row);
    // The component's name is not a column and is not written.
    Json toMap() const;

    bool operator==(const ItemComponent&) const = default;
};
