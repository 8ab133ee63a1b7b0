#pragma once
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "models/expense.h"
#include "models/sale.h"
#include "models/stock_adjustment.h"
#include "support/date_time.h"
#include "support/json.h"

class InventoryProvider;
class SqliteDb;

// One period's profit statement: revenue, gross margin, expenses, shrinkage and net profit,
// with the yield of each item and of each cost batch received in the period.
struct ProfitsReport {
    struct ItemFigures {
        QString name;
        double qty = 0;
        double revenue = 0;
        double margin = 0;
        double shrinkage = 0;  // losses of the item by the wider rule (any spoilage, stocktake, ...)
        double netYield() const { return margin - shrinkage; }
    };
    struct Batch {
        QString itemName;
        QString dateText;  // as stored; parsed only for the rows shown (a period holds thousands)
        DateTime dateTime() const { return DateTime::parse(dateText).value_or(DateTime()); }
        double used = 0;       // initial less what is left
        double netYield = 0;  // revenue of its sales less the used quantity at its cost
    };

    double revenue = 0;
    double margin = 0;
    double expenses = 0;
    double shrinkage = 0;  // the store's shrinkage rule (reasons it names), not the items' sum
    std::vector<ItemFigures> items;  // in the order met: sales newest first, then losses
    std::vector<Batch> batches;      // newest batch first

    double netProfit() const { return margin - expenses - shrinkage; }

    static ProfitsReport of(const QList<Sale>& sales, const QList<Expense>& expenses, double shrinkageTotal,
                            const std::vector<Json>& batchRows, const QList<StockAdjustment>& adjustments);
    // Reads the period from the store (sales with their lines, active expenses, shrinkage,
    // batches and adjustments) and works it out.
    static ProfitsReport read(InventoryProvider& store, const DateTime& start, const DateTime& end);
    static ProfitsReport read(SqliteDb& db, const DateTime& start, const DateTime& end);
    // The same on a worker with a connection of its own: a busy month holds a hundred thousand
    // sales, far more than a frame's work. Handed over shared: a copy of a long period's
    // report touches each of its hundreds of thousands of names.
    static QFuture<std::shared_ptr<ProfitsReport>> readOnWorker(const DateTime& start, const DateTime& end);

    // A loss counted in an item's yield: a negative movement whose reason names one of the loss words.
    static bool isItemLoss(const StockAdjustment& adjustment);

    struct Table {
        std::vector<QStringList> rows;
        QStringList headers;
        QString title;
    };
    // The printed audit list: by item (yield by the money format) or by batch (yield rounded to
    // the store's decimals).
    Table itemTable(const std::function<QString(double)>& formatMoney) const;
    Table batchTable(const std::function<double(double)>& formatAmount, int decimalPlaces) const;
};
