#include "providers/reports/profits_report.h"

#include <QHash>
#include <cmath>

#include "providers/store/inventory_provider.h"
#include "services/database/database_service.h"
#include "support/number_text.h"

namespace {

const char* const kLossWords[] = {"spoilage", "discrepancy", "damage", "expired", "lost", "spillage", "stocktake"};

double realField(const Json& row, const char* key) {
    const auto it = row.find(key);
    return it != row.end() && it->is_number() ? it->get<double>() : 0.0;
}

}  // namespace

bool ProfitsReport::isItemLoss(const StockAdjustment& a) {
    if (a.quantity >= 0) return false;
    const QString reason = a.reason.toLower();
    for (const char* word : kLossWords)
        if (reason.contains(QLatin1String(word))) return true;
    return false;
}

ProfitsReport ProfitsReport::of(const QList<Sale>& sales, const QList<Expense>& expenses, double shrinkageTotal,
                                const std::vector<Json>& batchRows, const QList<StockAdjustment>& adjustments) {
    ProfitsReport r;
    QHash<QString, size_t> at;
    auto figures = [&](const QString& name) -> ItemFigures& {
        auto it = at.find(name);
        if (it == at.end()) {
            it = at.insert(name, r.items.size());
            r.items.push_back({name});
        }
        return r.items[*it];
    };
    for (const auto& sale : sales) {
        if (sale.isVoided) continue;
        r.revenue += sale.total;
        for (const auto& line : sale.items) {
            ItemFigures& f = figures(line.itemName);
            f.qty += line.qty;
            f.revenue += line.total;
            f.margin += line.margin;
            r.margin += line.margin;
        }
    }
    for (const auto& a : adjustments) {
        if (!isItemLoss(a)) continue;
        figures(a.itemName).shrinkage += std::abs(a.quantity) * a.costPrice;
    }
    for (const auto& e : expenses)
        if (!e.isVoided) r.expenses += e.amount;
    r.shrinkage = shrinkageTotal;
    for (const auto& row : batchRows) {
        Batch b;
        b.itemName = row.contains("itemName") && row["itemName"].is_string() ? qstr(row["itemName"].get<std::string>())
                                                                             : QString();
        if (row.contains("dateTime") && row["dateTime"].is_string())
            b.dateTime = DateTime::parse(qstr(row["dateTime"].get<std::string>())).value_or(DateTime());
        b.used = realField(row, "initialQuantity") - realField(row, "quantity");
        b.netYield = realField(row, "batchRevenue") - b.used * realField(row, "costPrice");
        r.batches.push_back(b);
    }
    return r;
}

ProfitsReport ProfitsReport::read(InventoryProvider& store, const DateTime& start, const DateTime& end) {
    SalesFilter filter;
    filter.start = start;
    filter.end = end;
    const QList<Sale> sales = store.getFilteredSales(true, filter);
    const QList<Expense> expenses = store.getFilteredExpenses(start, end);
    auto& db = DatabaseService::instance();
    const double shrinkage = db.getTotalShrinkageCost(start, end);
    const std::vector<Json> batches = db.getBatchReport(start, end);
    const QList<StockAdjustment> adjustments = db.getAdjustments({.start = start, .end = end});
    return of(sales, expenses, shrinkage, batches, adjustments);
}

ProfitsReport::Table ProfitsReport::itemTable(const std::function<QString(double)>& formatMoney) const {
    Table t;
    for (const auto& f : items) t.rows.push_back({f.name, toFixed(f.qty, 1), formatMoney(f.netYield())});
    t.headers = {QStringLiteral("ITEM"), QStringLiteral("QTY"), QStringLiteral("YIELD")};
    t.title = QStringLiteral("NET PROFIT BY ITEM");
    return t;
}

ProfitsReport::Table ProfitsReport::batchTable(const std::function<double(double)>& formatAmount,
                                               int decimalPlaces) const {
    Table t;
    for (const auto& b : batches)
        t.rows.push_back({b.itemName, toFixed(b.used, 1), toFixed(formatAmount(b.netYield), decimalPlaces)});
    t.headers = {QStringLiteral("ITEM"), QStringLiteral("USED"), QStringLiteral("YIELD")};
    t.title = QStringLiteral("NET PROFIT BY BATCH");
    return t;
}
