#pragma once
#include <QList>
#include <QString>
#include <optional>
#include <vector>

#include "models/item.h"
#include "models/stock_adjustment.h"
#include "models/supplier.h"
#include "providers/backoffice/back_office_printing.h"
#include "support/date_time.h"

// One supplier's delivery of several items: the lines as typed, their total and the check
// that turns them into purchase records and goods receipt note lines.
class BulkPurchaseForm {
public:
    struct Line {
        Item item;
        QString qty = QStringLiteral("1");
        QString cost;  // starts as the item's cost price
    };

    std::optional<Supplier> supplier;
    QList<Line> lines;

    // False (and nothing added) when a line already holds the item.
    bool addItem(const Item& item);
    void removeLine(int index);
    // Quantity times unit cost over the lines; texts that do not read count 0 (check refuses them).
    double total() const;
    // "Current Stock: 12.0 kg"
    static QString stockText(const Item& item);

    enum class Severity { warning, error };
    struct Outcome {
        bool ok = false;
        QString message;
        Severity severity = Severity::warning;
        QList<StockAdjustment> records;
        std::vector<GoodsReceiptLine> noteLines;
        QString supplierName;  // "Unknown" when the supplier has no name
        double total = 0;
    };
    // Refuses a line whose quantity is not above 0 or whose unit cost does not read.
    Outcome check(const DateTime& now) const;
    // The messages under a line's fields, or none when they read.
    static std::optional<QString> qtyError(const QString& text);
    static std::optional<QString> costError(const QString& text);
    static QString successText(const QString& supplierName);
};
