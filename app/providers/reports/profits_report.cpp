#include "providers/reports/profits_report.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <unordered_map>

#include "services/database/database_service.h"
#include "services/database/store_reader.h"
#include "support/number_text.h"

namespace {

const char* const kLossWords[] = {"spoilage", "discrepancy", "damage", "expired", "lost", "spillage", "stocktake"};

double realField(const Json& row, const char* key) {
    const auto it = row.find(key);
    return it != row.end() && it->is_number() ? it->get<double>() : 0.0;
}

// Item names as stored (UTF-8) looked up without making a string of each: a period's lines
// are hundreds of thousands, their names up to the whole catalogue.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// The figures of the rows as they are met: an item's place is where it first shows.
struct Tally {
    struct Entry {
        std::string utf8;
        ProfitsReport::ItemFigures figures;
    };
    ProfitsReport r;
    std::vector<Entry> entries;
    std::unordered_map<std::string, size_t, NameHash, std::equal_to<>> at;
    // A line's entry by its item id first (entry + 1, 0 for none): a look-up in the names costs
    // several cache misses a line once the catalogue is large; the id's slot is one.
    std::vector<qint32> byItemId;
    static constexpr qint64 kMaxSlotId = 1 << 20;

    ProfitsReport::ItemFigures& figures(std::string_view utf8) { return entries[entryOf(utf8)].figures; }
    ProfitsReport::ItemFigures& figures(const QString& name) {
        const QByteArray utf8 = name.toUtf8();
        return figures(std::string_view(utf8.constData(), size_t(utf8.size())));
    }
    size_t entryOf(std::string_view utf8) {
        auto it = at.find(utf8);
        if (it == at.end()) {
            it = at.emplace(std::string(utf8), entries.size()).first;
            entries.push_back({std::string(utf8), {QString::fromUtf8(utf8.data(), qsizetype(utf8.size()))}});
        }
        return it->second;
    }
    // The same entry as by the name; a line whose name is not the one first met under its id
    // goes by the name.
    ProfitsReport::ItemFigures& figures(qint64 itemId, std::string_view utf8) {
        if (itemId <= 0 || itemId > kMaxSlotId) return figures(utf8);
        if (size_t(itemId) >= byItemId.size()) byItemId.resize(size_t(itemId) + 1 + byItemId.size() / 2, 0);
        const qint32 slot = byItemId[size_t(itemId)];
        if (slot > 0 && entries[size_t(slot - 1)].utf8 == utf8) return entries[size_t(slot - 1)].figures;
        const size_t e = entryOf(utf8);
        if (slot == 0) byItemId[size_t(itemId)] = qint32(e + 1);
        return entries[e].figures;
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
    ProfitsReport finish() {
        r.items.reserve(entries.size());
        for (Entry& e : entries) r.items.push_back(std::move(e.figures));
        return std::move(r);
    }
};

// Whether ids spread over [low, high] lie close enough together that one pass over the range
// costs less than looking each up.
bool dense(qint64 low, qint64 high, size_t count) { return high - low < qint64(count) * 8 + 1024; }

// The sale value of each batch (in the order of ids): every line ever served from it at the
// line's price; lines since deleted count nothing. Looked up link by link and line by line,
// a few months of batches cost seconds; instead the links come from one range of their
// covering index, and the prices from one pass over the lines they point into, where the ids
// lie close together (batches are numbered as they arrive, lines as they are sold).
std::vector<double> batchRevenues(SqliteDb& db, const std::vector<qint64>& ids) {
    std::vector<double> revenue(ids.size(), 0.0);
    if (ids.empty()) return revenue;
    const auto [lowBatch, highBatch] = std::minmax_element(ids.begin(), ids.end());
    const bool denseBatches = dense(*lowBatch, *highBatch, ids.size());
    // Each batch id's place in ids: by its offset from the lowest where they lie close.
    std::vector<qsizetype> place;
    QHash<qint64, qsizetype> at;
    if (denseBatches) {
        place.assign(size_t(*highBatch - *lowBatch + 1), -1);
        for (size_t i = 0; i < ids.size(); ++i) place[size_t(ids[i] - *lowBatch)] = qsizetype(i);
    } else {
        at.reserve(qsizetype(ids.size()));
        for (size_t i = 0; i < ids.size(); ++i) at.insert(ids[i], qsizetype(i));
    }
    const auto placeOf = [&](qint64 id) -> qsizetype {
        if (denseBatches) return id >= *lowBatch && id <= *highBatch ? place[size_t(id - *lowBatch)] : -1;
        return at.value(id, -1);
    };

    struct Link {
        qint64 line;
        qsizetype batch;
        double qty;
    };
    std::vector<Link> links;
    const auto take = [&](SqliteStatement& st) {
        while (st.step()) {
            const qsizetype batch = placeOf(st.columnInt(0));
            if (batch >= 0) links.push_back({st.columnInt(1), batch, st.columnDouble(2)});
        }
    };
    if (denseBatches) {
        SqliteStatement st = db.prepare(
            "SELECT batchId, saleItemId, quantityTaken FROM sale_item_batch_links WHERE batchId BETWEEN ? AND ?");
        st.bind(1, *lowBatch).bind(2, *highBatch);
        take(st);
    } else {
        SqliteStatement st =
            db.prepare("SELECT batchId, saleItemId, quantityTaken FROM sale_item_batch_links WHERE batchId = ?");
        for (const qint64 id : ids) {
            st.bind(1, id);
            take(st);
            st.reset();
        }
    }
    if (links.empty()) return revenue;

    qint64 lowLine = links.front().line, highLine = lowLine;
    for (const Link& l : links) {
        lowLine = std::min(lowLine, l.line);
        highLine = std::max(highLine, l.line);
    }
    if (dense(lowLine, highLine, links.size())) {
        std::vector<double> price(size_t(highLine - lowLine + 1), std::nan(""));
        SqliteStatement st = db.prepare("SELECT id, price FROM sale_items WHERE id BETWEEN ? AND ?");
        st.bind(1, lowLine).bind(2, highLine);
        while (st.step()) price[size_t(st.columnInt(0) - lowLine)] = st.columnDouble(1);
        for (const Link& l : links) {
            const double p = price[size_t(l.line - lowLine)];
            if (!std::isnan(p)) revenue[size_t(l.batch)] += l.qty * p;
        }
    } else {
        SqliteStatement st = db.prepare("SELECT price FROM sale_items WHERE id = ?");
        for (const Link& l : links) {
            st.bind(1, l.line);
            if (st.step()) revenue[size_t(l.batch)] += l.qty * st.columnDouble(0);
            st.reset();
        }
    }
    return revenue;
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

// The batches received in the period, newest first, with their yields.
std::vector<ProfitsReport::Batch> readBatches(SqliteDb& db, const DateTime& start, const DateTime& end) {
    SqliteStatement st = db.prepare(
        "SELECT b.id, i.name, b.dateTime, b.initialQuantity, b.quantity, b.costPrice "
        "FROM stock_batches b INNER JOIN items i ON b.itemId = i.id "
        "WHERE b.dateTime BETWEEN ? AND ? ORDER BY b.dateTime DESC, b.id DESC");
    st.bind(1, start.toIso()).bind(2, end.toIso());
    std::vector<ProfitsReport::Batch> batches;
    std::vector<qint64> ids;
    std::vector<double> costs;
    while (st.step()) {
        ids.push_back(st.columnInt(0));
        ProfitsReport::Batch b;
        b.itemName = st.columnText(1);
        b.dateText = st.columnText(2);
        b.used = st.columnDouble(3) - st.columnDouble(4);
        costs.push_back(st.columnDouble(5));
        batches.push_back(std::move(b));
    }
    const std::vector<double> revenue = batchRevenues(db, ids);
    for (size_t i = 0; i < batches.size(); ++i) batches[i].netYield = revenue[i] - batches[i].used * costs[i];
    return batches;
}

}  // namespace

ProfitsReport ProfitsReport::read(SqliteDb& db, const DateTime& start, const DateTime& end) {
    ProfitsReport r = readFigures(db, start, end);
    r.batches = readBatches(db, start, end);
    return r;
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
