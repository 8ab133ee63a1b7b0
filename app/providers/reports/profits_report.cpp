#include "providers/reports/profits_report.h"

#include <QHash>
#include <cmath>

#include "services/database/database_service.h"
#include "services/database/store_reader.h"
#include "support/number_text.h"

namespace {

const char* const kLossWords[] = {"spoilage", "discrepancy", "damage", "expired", "lost", "spillage", "stocktake"};

double realField(const Json& row, const char* key) {
    const auto it = row.find(key);
    return it != row.end() && it->is_number() ? it->get<double>() : 0.0;
}

// The figures of the rows as they are met: an item's place is where it first shows.
struct Tally {
    ProfitsReport r;
    QHash<QString, size_t> at;

    ProfitsReport::ItemFigures& figures(const QString& name) {
        auto it = at.find(name);
        if (it == at.end()) {
            it = at.insert(name, r.items.size());
            r.items.push_back({name});
        }
        return r.items[*it];
    }
    void line(const QString& name, double qty, double total, double margin) {
        ProfitsReport::ItemFigures& f = figures(name);
        f.qty += qty;
        f.revenue += total;
        f.margin += margin;
        r.margin += margin;
    }
    void movement(const StockAdjustment& a) {
        if (ProfitsReport::isItemLoss(a)) figures(a.itemName).shrinkage += std::abs(a.quantity) * a.costPrice;
    }
};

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
    Tally t;
    for (const auto& sale : sales) {
        if (sale.isVoided) continue;
        t.r.revenue += sale.total;
        for (const auto& line : sale.items) t.line(line.itemName, line.qty, line.total, line.margin);
    }
    for (const auto& a : adjustments) t.movement(a);
    for (const auto& e : expenses)
        if (!e.isVoided) t.r.expenses += e.amount;
    t.r.shrinkage = shrinkageTotal;
    for (const auto& row : batchRows) {
        Batch b;
        b.itemName = row.contains("itemName") && row["itemName"].is_string() ? qstr(row["itemName"].get<std::string>())
                                                                             : QString();
        if (row.contains("dateTime") && row["dateTime"].is_string()) b.dateText = qstr(row["dateTime"].get<std::string>());
        b.used = realField(row, "initialQuantity") - realField(row, "quantity");
        b.netYield = realField(row, "batchRevenue") - b.used * realField(row, "costPrice");
        t.r.batches.push_back(b);
    }
    return std::move(t.r);
}

ProfitsReport ProfitsReport::read(InventoryProvider&, const DateTime& start, const DateTime& end) {
    return read(DatabaseService::instance().database(), start, end);
}

// The same figures as of() over the store's lists, read column by column: a busy month holds
// about a hundred thousand sale lines, and rows made into maps first cost seconds. The rows
// come in the lists' order (sales newest first, each sale's lines as stored).
ProfitsReport ProfitsReport::read(SqliteDb& db, const DateTime& start, const DateTime& end) {
    const QString from = start.toIso();
    const QString to = end.toIso();
    Tally t;
    {
        SqliteStatement st = db.prepare(
            "SELECT total FROM sales WHERE dateTime BETWEEN ? AND ? AND isVoided IS NOT 1 ORDER BY dateTime DESC, id DESC");
        st.bind(1, from).bind(2, to);
        while (st.step()) t.r.revenue += st.columnDouble(0);
    }
    {
        SqliteStatement st = db.prepare(
            "SELECT si.itemName, si.qty, si.total, si.margin FROM sales s JOIN sale_items si ON si.saleId = s.id "
            "WHERE s.dateTime BETWEEN ? AND ? AND s.isVoided IS NOT 1 ORDER BY s.dateTime DESC, s.id DESC, si.id");
        st.bind(1, from).bind(2, to);
        while (st.step()) t.line(st.columnText(0), st.columnDouble(1), st.columnDouble(2), st.columnDouble(3));
    }
    {
        // A movement stored without a cost counts at the item's cost today.
        SqliteStatement st = db.prepare(
            "SELECT a.itemName, a.quantity, a.reason, a.costPrice, i.costPrice FROM stock_adjustments a "
            "LEFT JOIN items i ON a.itemId = i.id WHERE a.dateTime BETWEEN ? AND ? AND a.quantity < 0 "
            "ORDER BY a.dateTime DESC");
        st.bind(1, from).bind(2, to);
        while (st.step()) {
            StockAdjustment a;
            a.itemName = st.columnText(0);
            a.quantity = st.columnDouble(1);
            a.reason = st.columnText(2);
            a.costPrice = st.columnDouble(3);
            if (a.costPrice == 0) a.costPrice = st.columnDouble(4);
            t.movement(a);
        }
    }
    {
        SqliteStatement st =
            db.prepare("SELECT amount FROM expenses WHERE dateTime BETWEEN ? AND ? AND isVoided = 0 ORDER BY dateTime DESC");
        st.bind(1, from).bind(2, to);
        while (st.step()) t.r.expenses += st.columnDouble(0);
    }
    t.r.shrinkage = StoreReads::totalShrinkageCost(db, start, end);
    {
        SqliteStatement st = db.prepare(
            "SELECT i.name, b.dateTime, b.initialQuantity, b.quantity, b.costPrice, "
            "(SELECT SUM(l.quantityTaken * si.price) FROM sale_item_batch_links l "
            "JOIN sale_items si ON si.id = l.saleItemId WHERE l.batchId = b.id) "
            "FROM stock_batches b INNER JOIN items i ON b.itemId = i.id "
            "WHERE b.dateTime BETWEEN ? AND ? ORDER BY b.dateTime DESC");
        st.bind(1, from).bind(2, to);
        while (st.step()) {
            Batch b;
            b.itemName = st.columnText(0);
            b.dateText = st.columnText(1);
            b.used = st.columnDouble(2) - st.columnDouble(3);
            b.netYield = st.columnDouble(5) - b.used * st.columnDouble(4);
            t.r.batches.push_back(b);
        }
    }
    return std::move(t.r);
}

QFuture<ProfitsReport> ProfitsReport::readOnWorker(const DateTime& start, const DateTime& end) {
    return readStoreOnWorker([start, end](SqliteDb& db) { return read(db, start, end); });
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
