#pragma once
#include <QString>
#include <optional>

#include "models/item.h"
#include "models/stock_adjustment.h"
#include "models/supplier.h"
#include "support/date_time.h"

// The one-item stock movement dialog: its texts by kind and the check that turns what was
// typed into one signed movement.
class StockAdjustmentForm {
public:
    // The kinds of the stock row menu, compared as these exact texts.
    static inline const QString purchase = QStringLiteral("Purchase");
    static inline const QString ret = QStringLiteral("Return");
    static inline const QString spoilage = QStringLiteral("Spoilage");
    static inline const QString stocktake = QStringLiteral("Stocktake");

    StockAdjustmentForm(Item item, QString kind);

    const Item& item() const { return item_; }
    const QString& kind() const { return kind_; }

    QString title() const;
    QString quantityLabel() const;
    QString confirmLabel() const;  // "UPDATE STOCK" or "SAVE AUDIT"
    static QString stockLabel(const QString& governanceMode);  // "Branch Stock:" or "Book Stock:"
    bool showsSupplier() const { return kind_ == purchase || kind_ == ret; }
    bool showsUnitCost(bool costingEnabled) const { return kind_ == purchase && costingEnabled; }
    bool showsReturnReason() const { return kind_ == ret; }
    bool showsSpoilageReason() const { return kind_ == spoilage; }

    // The fields as typed; the unit cost starts as the item's cost price.
    QString quantityText;
    QString unitCostText;
    QString reasonText;
    std::optional<Supplier> supplier;

    struct Outcome {
        enum Kind { refused, noDiscrepancy, record } kind = refused;
        QString message;  // the message bar text of a refusal or of "no discrepancy"
        StockAdjustment adjustment;
    };
    // The confirmation's checks in their order; `now` is the time of the record.
    Outcome confirm(const DateTime& now) const;

private:
    Item item_;
    QString kind_;
};
