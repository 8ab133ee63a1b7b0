#include "providers/reports/profits_report.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "services/database/database_service.h"
#include "services/database/store_reader.h"
#include "support/number_text.h"

namespace {

const char* const kLossWords[] = {"spoilage", "discrepancy", "damage", "expired", "lost", "spillage", "stocktake"};

double realField(const Json& row, const char* key) {
    const auto it = row.find(key);
    return it != row.end() && it->is_number() ? it->get<double>() : 0.0;
}

// The figures of the rows as they are met: an item's place is where it first shows. A busy
// month names most of the catalogue (some hundred thousand items): the names are kept as
// stored (UTF-8) in one buffer and found through an open table of entry numbers, since a node
// and a string per item cost more than the lines' own pass.
struct Tally {
    ProfitsReport r;
    std::string names;                  // every entry's name, one after the other
    std::vector<std::pair<size_t, size_t>> spans;  // an entry's name in names: start, size
    std::vector<size_t> hashes;         // of an entry's name
    std::vector<qint32> table;          // entry + 1 by the name's hash, 0 for none; a power of two
    // A line's entry by its item id first (entry + 1, 0 for none): a look-up in the names costs
    // several cache misses a line once the catalogue is large; the id's slot is one.
    std::vector<qint32> byItemId;
    static constexpr qint64 kMaxSlotId = 1 << 20;

    std::string_view nameOf(size_t e) const { return std::string_view(names).substr(spans[e].first, spans[e].second); }
    ProfitsReport::ItemFigures& figures(std::string_view utf8) { return r.items[entryOf(utf8)]; }
    ProfitsReport::ItemFigures& figures(const QString& name) {
        const QByteArray utf8 = name.toUtf8();
        return figures(std::string_view(utf8.constData(), size_t(utf8.size())));
    }
    void place(size_t e) {
        const size_t mask = table.size() - 1;
        size_t i = hashes[e] & mask;
        while (table[i] != 0) i = (i + 1) & mask;
        table[i] = qint32(e + 1);
    }
    size_t entryOf(std::string_view utf8) {
        const size_t hash = std::hash<std::string_view>{}(utf8);
        if (!table.empty()) {
            const size_t mask = table.size() - 1;
            for (size_t i = hash & mask; table[i] != 0; i = (i + 1) & mask) {
                const size_t e = size_t(table[i] - 1);
                if (hashes[e] == hash && nameOf(e) == utf8) return e;
            }
        }
        const size_t e = r.items.size();
        spans.emplace_back(names.size(), utf8.size());
        names.append(utf8);
        hashes.push_back(hash);
        r.items.push_back({QString::fromUtf8(utf8.data(), qsizetype(utf8.size()))});
        if ((e + 1) * 2 > table.size()) {
            table.assign(std::max<size_t>(1024, table.size() * 2), 0);
            for (size_t k = 0; k <= e; ++k) place(k);
        } else {
            place(e);
        }
        return e;
    }
    // The same entry as by the name; a line whose name is not the one first met under its id
    // goes by the name.
    ProfitsReport::ItemFigures& figures(qint64 itemId, std::string_view utf8) {
        if (itemId <= 0 || itemId > kMaxSlotId) return figures(utf8);
        if (size_t(itemId) >= byItemId.size()) byItemId.resize(size_t(itemId) + 1 + byItemId.size() / 2, 0);
        const qint32 slot = byItemId[size_t(itemId)];
        if (slot > 0 && nameOf(size_t(slot - 1)) == utf8) return r.items[size_t(slot - 1)];
        const size_t e = entryOf(utf8);
        if (slot == 0) byItemId[size_t(itemId)] = qint32(e + 1);
        return r.items[e];
    }
    void add(ProfitsReport::ItemFigures& f, double qty, double total, double margin) {
        f.qty += qty;
        f.revenue += total;
        f.margin += margin;
        r.margin += margin;
    }
    void line(const QString& name, double qty, double total, double margin) { add(figures(name), qty, total, margin); }
    void line(qint64 itemId, std::string_view utf8, double qty, double total, double margin) {
        add(figures(itemId, utf8), qty, total, margin);
    }
    void movement(const StockAdjustment& a) {
        if (ProfitsReport::isItemLoss(a)) figures(a.itemName).shrinkage += std::abs(a.quantity) * a.costPrice;
    }
    ProfitsReport finish() { return std::move(r); }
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
    ProfitsReport r = t.finish();
    for (const auto& row : batchRows) {
        Batch b;
        b.itemName = row.contains("itemName") && row["itemName"].is_string() ? qstr(row["itemName"].get<std::string>())
                                                                             : QString();
        if (row.contains("dateTime") && row["dateTime"].is_string()) b.dateText = qstr(row["dateTime"].get<std::string>());
        b.used = realField(row, "initialQuantity") - realField(row, "quantity");
        b.netYield = realField(row, "batchRevenue") - b.used * realField(row, "costPrice");
        r.batches.push_back(b);
    }
    return r;
}

ProfitsReport ProfitsReport::read(InventoryProvider&, const DateTime& start, const DateTime& end) {
    return read(DatabaseService::instance().database(), start, end);
}

namespace {

// Everything but the batches, read column by column in the lists' order (sales newest first,
// each sale's lines as stored): a busy month holds about a hundred thousand sale lines, and
// rows made into maps first cost seconds. The sales and their lines come in one pass, each
// sale's total taken at its first row.
ProfitsReport readFigures(SqliteDb& db, const DateTime& start, const DateTime& end) {
    const QString from = start.toIso();
    const QString to = end.toIso();
    Tally t;
    {
        SqliteStatement st = db.prepare(
            "SELECT s.id, s.total, si.itemName, si.qty, si.total, si.margin, si.itemId FROM sales s "
            "LEFT JOIN sale_items si ON si.saleId = s.id WHERE s.dateTime BETWEEN ? AND ? AND s.isVoided IS NOT 1 "
            "ORDER BY s.dateTime DESC, s.id DESC, si.id");
        st.bind(1, from).bind(2, to);
        std::optional<qint64> sale;
        while (st.step()) {
            const qint64 id = st.columnInt(0);
            if (id != sale) {
                sale = id;
                t.r.revenue += st.columnDouble(1);
            }
            if (!st.isNull(2))
                t.line(st.columnInt(6), st.columnUtf8(2), st.columnDouble(3), st.columnDouble(4), st.columnDouble(5));
        }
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
    return t.finish();
}

// The batches received in the period, newest first, with their yields. Each batch's sale value
// (every line ever served from it, at the line's price) is kept on its row by the sale.
std::vector<ProfitsReport::Batch> readBatches(SqliteDb& db, const DateTime& start, const DateTime& end) {
    SqliteStatement st = db.prepare(
        "SELECT i.name, b.dateTime, b.initialQuantity, b.quantity, b.costPrice, b.saleValue "
        "FROM stock_batches b INNER JOIN items i ON b.itemId = i.id "
        "WHERE b.dateTime BETWEEN ? AND ? ORDER BY b.dateTime DESC, b.id DESC");
    st.bind(1, start.toIso()).bind(2, end.toIso());
    std::vector<ProfitsReport::Batch> batches;
    while (st.step()) {
        ProfitsReport::Batch b;
        b.itemName = st.columnText(0);
        b.dateText = st.columnText(1);
        b.used = st.columnDouble(2) - st.columnDouble(3);
        b.netYield = st.columnDouble(5) - b.used * st.columnDouble(4);
        batches.push_back(std::move(b));
    }
    return batches;
}

}  // namespace

ProfitsReport ProfitsReport::read(SqliteDb& db, const DateTime& start, const DateTime& end) {
    ProfitsReport r = readFigures(db, start, end);
    r.batches = readBatches(db, start, end);
    return r;
}

QFuture<std::shared_ptr<ProfitsReport>> ProfitsReport::readOnWorker(const DateTime& start, const DateTime& end) {
    return readStoreOnWorker([start, end](SqliteDb& db) { return std::make_shared<ProfitsReport>(read(db, start, end)); });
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
