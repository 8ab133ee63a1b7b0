#pragma once
#include <QString>
#include <optional>

#include "support/json.h"

// A catalogue item (a row of "items").
class Item {
public:
    std::optional<qint64> id;
    QString code;
    std::optional<QString> barcode;
    QString name;
    double price = 0;
    double costPrice = 0;
    std::optional<double> offerPrice;
    qint64 categoryId = 0;
    std::optional<QString> imagePath;
    std::optional<QString> remoteImagePath;
    bool isWeighted = false;
    bool isService = false;
    double stockQuantity = 0;
    double reservedQuantity = 0;
    bool allowUnderstock = false;
    bool autoBuildEnabled = false;
    bool isPosItem = true;
    bool grantPoints = false;
    double pointsPerUnit = 0;
    qint64 selectionCount = 0;
    bool isSynced = false;
    std::optional<QString> lastSyncedAt;

    static Item fromMap(const Json& row);
    // All 22 columns in table order; absent values as null, flags as 1 or 0.
    Json toMap() const;

    // The unit that sale and pre-order lines store for this item.
    QString unit() const { return isWeighted ? QStringLiteral("kg") : QStringLiteral("pcs"); }
    // Stock that is not held for open pre-orders.
    double availableQuantity() const { return stockQuantity - reservedQuantity; }

    bool operator==(const Item&) const = default;
};
// Strings, optionals and numbers only: a list of items can grow by realloc instead of moving
// each one into fresh memory, which took 90 ms once the loaded catalogue passed 29,000 items.
Q_DECLARE_TYPEINFO(Item, Q_RELOCATABLE_TYPE);
