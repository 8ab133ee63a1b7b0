#include "providers/reports/profits_report.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "services/database/database_service.h"
#include "services/database/store_reader.h"
#include "support/number_text.h"
#include "support/worker.h"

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
    size_t entryOf(qint64 itemId, std::string_view utf8) {
        if (itemId <= 0 || itemId > kMaxSlotId) return entryOf(utf8);
        if (size_t(itemId) >= byItemId.size()) byItemId.resize(size_t(itemId) + 1 + byItemId.size() / 2, 0);
        const qint32 slot = byItemId[size_t(itemId)];
        if (slot > 0 && nameOf(size_t(slot - 1)) == utf8) return size_t(slot - 1);
        const size_t e = entryOf(utf8);
        if (slot == 0) byItemId[size_t(itemId)] = qint32(e + 1);
        return e;
    }
    // Adds the lines up in the given order and numbers the entries anew as that order first
    // meets them: the same figures, to the last bit, as lines read in that order. The entries
    // are moved into place where they stand: a second list of a long period's items is a
    // block of its own, faulted in afresh at each read.
    template <typename Lines>
    void replay(const Lines& lines, const std::vector<quint32>& order) {
        std::vector<qint32> renumbered(r.items.size(), -1);
        qint32 met = 0;
        for (const quint32 i : order) {
            const auto& l = lines[i];
            if (renumbered[l.entry] < 0) renumbered[l.entry] = met++;
            add(r.items[l.entry], l.qty, l.total, l.margin);
        }
        // Every entry so far came from a line.
        for (qint32& slot : byItemId)
            if (slot > 0) slot = renumbered[size_t(slot - 1)] + 1;
        // Each cycle of the renumbering is walked once.
        for (size_t k = 0; k < renumbered.size(); ++k) {
            while (renumbered[k] != qint32(k)) {
                const size_t to = size_t(renumbered[k]);
                std::swap(r.items[k], r.items[to]);
                std::swap(spans[k], spans[to]);
                std::swap(hashes[k], hashes[to]);
                std::swap(renumbered[k], renumbered[to]);
            }
        }
        std::fill(table.begin(), table.end(), 0);
        for (size_t k = 0; k < r.items.size(); ++k) place(k);
    }
    void add(ProfitsReport::ItemFigures& f, double qty, double total, double margin) {
        f.qty += qty;
        f.revenue += total;
        f.margin += margin;
        r.margin += margin;
    }
    void line(const QString& name, double qty, double total, double margin) { add(figures(name), qty, total, margin); }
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

// One line as read, kept until the lines stand in the sales' order.
struct LineFigures {
    quint32 sale;   // the sale's place in the period's order, newest first
    quint32 entry;  // the tally's entry, numbered as the lines were read
    double qty, total, margin;
};

// The lines in parts of half a megabyte: a long period's lines in one block (over ten
// megabytes) were mapped afresh for each read and faulted in page by page; parts this size
// come from the heap, which keeps them for the next read.
class LineStore {
public:
    void push(const LineFigures& line) {
        if (size_ % kPart == 0) parts_.push_back(std::make_unique_for_overwrite<LineFigures[]>(kPart));
        parts_.back()[size_ % kPart] = line;
        ++size_;
    }
    size_t size() const { return size_; }
    const LineFigures& operator[](size_t i) const { return parts_[i / kPart][i % kPart]; }

private:
    static constexpr size_t kPart = 16384;
    std::vector<std::unique_ptr<LineFigures[]>> parts_;
    size_t size_ = 0;
};

// One snapshot for a read of several statements: a sale, expense or movement committed
// meanwhile shows in all of the figures or in none, as in one statement.
class ReadSnapshot {
public:
    explicit ReadSnapshot(SqliteDb& db) : db_(db), own_(!db.inTransaction()) {
        if (own_) db_.exec("BEGIN");
    }
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;
    ~ReadSnapshot() {
        if (!own_) return;
        try {
            db_.exec("COMMIT");
        } catch (...) {
            try {
                db_.exec("ROLLBACK");
            } catch (...) {
            }
        }
    }

private:
    SqliteDb& db_;
    bool own_;
};

// Rows of a table by their ids, ascending (`idAt(k)` for k below n): one walk along the table,
// seeking anew past more than a few rows not asked for. Rows of a period mostly lie together,
// and there a walk costs a fraction of a look-up for each; rows far apart cost a look-up each.
// The statement selects the id first, "WHERE id BETWEEN ? AND ?".
template <typename IdAt, typename OnRow>
void readRowsByIds(SqliteStatement& st, size_t n, IdAt idAt, OnRow onRow) {
    constexpr int kMostPassedOver = 32;
    size_t k = 0;
    while (k < n) {
        st.reset();
        st.bind(1, idAt(k)).bind(2, idAt(n - 1));
        int passedOver = 0;
        bool seekAgain = false;
        while (st.step()) {
            const qint64 id = st.columnInt(0);
            while (k < n && idAt(k) < id) ++k;  // no longer there (only outside a snapshot)
            if (k == n) break;
            if (idAt(k) == id) {
                onRow(k, st);
                passedOver = 0;
                if (++k == n) break;
            } else if (++passedOver > kMostPassedOver) {
                seekAgain = true;
                break;
            }
        }
        if (!seekAgain) break;
    }
    st.reset();
}

// Sorted by the first of each pair, which is unique; mostly already so.
template <typename Pairs>
void sortByFirst(Pairs& pairs) {
    const auto byFirst = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (!std::is_sorted(pairs.begin(), pairs.end(), byFirst)) std::sort(pairs.begin(), pairs.end(), byFirst);
}

// The lines of the given sales (id, place; sorted by id) through the sale id index: a look-up
// in the table for each line.
using SaleSpan = std::span<const std::pair<qint64, quint32>>;

void readLinesBySale(SqliteDb& db, SaleSpan sales, Tally& t, LineStore& lines) {
    // In the index's order: by sale id, each sale's lines as stored.
    SqliteStatement st = db.prepare(
        "SELECT saleId, itemName, qty, total, margin, itemId FROM sale_items WHERE saleId BETWEEN ? AND ? "
        "ORDER BY saleId, id");
    st.bind(1, sales.front().first).bind(2, sales.back().first);
    auto next = sales.begin();
    while (st.step()) {
        const qint64 saleId = st.columnInt(0);
        while (next != sales.end() && next->first < saleId) ++next;
        if (next == sales.end()) break;
        if (next->first != saleId) continue;  // voided, or made outside the period
        lines.push({next->second, quint32(t.entryOf(st.columnInt(5), st.columnUtf8(1))), st.columnDouble(2),
                    st.columnDouble(3), st.columnDouble(4)});
    }
}

// The lines of a part of the sales, read beside the rest on another connection.
struct LinesPart {
    Tally t;
    LineStore lines;
};
// Reads the lines of the given sales elsewhere; the future's part is added to the rest.
using PartReader = std::function<QFuture<std::shared_ptr<LinesPart>>(std::vector<std::pair<qint64, quint32>>)>;

// The part's lines join the rest under the rest's entries, found by name.
void addPart(Tally& t, LineStore& lines, const LinesPart& part) {
    std::vector<quint32> entryOf(part.t.r.items.size());
    for (size_t e = 0; e < entryOf.size(); ++e) entryOf[e] = quint32(t.entryOf(part.t.nameOf(e)));
    for (size_t i = 0; i < part.lines.size(); ++i) {
        LineFigures line = part.lines[i];
        line.entry = entryOf[line.entry];
        lines.push(line);
    }
}

// Everything but the batches, read column by column in the lists' order (sales newest first,
// each sale's lines as stored): a busy period holds hundreds of thousands of sale lines, and
// rows made into maps first cost seconds. A join of the sales with their lines sought each
// sale's lines in the index on its own: the lines are read in one walk along the index over
// the sales' ids instead, then put in the sales' order, so the sums and the items' order come
// out as the join's, to the last bit.
ProfitsReport readFigures(SqliteDb& db, const DateTime& start, const DateTime& end, const PartReader& elsewhere = {}) {
    ReadSnapshot snapshot(db);
    const QString from = start.toIso();
    const QString to = end.toIso();
    Tally t;
    std::vector<std::pair<qint64, quint32>> sales;  // id, place
    {
        // Which sales, from the index alone, oldest first (a walk back along an index is the
        // slower); placed newest first.
        SqliteStatement st =
            db.prepare("SELECT id FROM sales WHERE dateTime BETWEEN ? AND ? ORDER BY dateTime, id");
        st.bind(1, from).bind(2, to);
        while (st.step()) sales.emplace_back(st.columnInt(0), quint32(sales.size()));
        for (auto& sale : sales) sale.second = quint32(sales.size() - 1 - sale.second);
    }
    const size_t places = sales.size();
    if (!sales.empty()) {
        // Their totals in one walk along the table: sale ids are far apart, and a look-up for
        // each from the index started from the top of the table's tree every time.
        sortByFirst(sales);
        std::vector<double> totals(places, 0.0);
        std::vector<char> kept(places, 0);
        SqliteStatement st = db.prepare("SELECT id, total, isVoided IS NOT 1 FROM sales WHERE id BETWEEN ? AND ?");
        readRowsByIds(st, sales.size(), [&](size_t k) { return sales[k].first; },
                      [&](size_t k, const SqliteStatement& row) {
                          totals[sales[k].second] = row.columnDouble(1);
                          kept[sales[k].second] = row.columnInt(2) != 0;
                      });
        for (size_t place = 0; place < places; ++place)
            if (kept[place]) t.r.revenue += totals[place];
        std::erase_if(sales, [&](const auto& sale) { return !kept[sale.second]; });
    }
    if (!sales.empty()) {
        LineStore lines;
        SaleSpan here(sales);
        QFuture<std::shared_ptr<LinesPart>> beside;
        if (elsewhere && sales.size() >= 2) {
            // The other connection starts on its part once it is done with the batches: the
            // larger part stays here.
            const size_t kept = sales.size() * 9 / 16;
            beside = elsewhere({sales.begin() + kept, sales.end()});
            here = here.first(kept);
        }
        try {
            readLinesBySale(db, here, t, lines);
            if (beside.isValid()) addPart(t, lines, *beside.result());
        } catch (...) {
            // The other connection is let go of only once its read is over.
            try {
                if (beside.isValid()) beside.waitForFinished();
            } catch (...) {
            }
            throw;
        }
        // A stable count sort by the sale's place keeps each sale's lines in their order.
        std::vector<quint32> firstOf(places + 1, 0);
        for (size_t i = 0; i < lines.size(); ++i) ++firstOf[lines[i].sale + 1];
        for (size_t i = 1; i < firstOf.size(); ++i) firstOf[i] += firstOf[i - 1];
        std::vector<quint32> order(lines.size());
        for (size_t i = 0; i < lines.size(); ++i) order[firstOf[lines[i].sale]++] = quint32(i);
        t.replay(lines, order);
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
    // Oldest first, then turned round: see the sales above.
    SqliteStatement st = db.prepare(
        "SELECT i.name, b.dateTime, b.initialQuantity, b.quantity, b.costPrice, b.saleValue "
        "FROM stock_batches b INNER JOIN items i ON b.itemId = i.id "
        "WHERE b.dateTime BETWEEN ? AND ? ORDER BY b.dateTime, b.id");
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
    std::reverse(batches.begin(), batches.end());
    return batches;
}

}  // namespace

ProfitsReport ProfitsReport::read(SqliteDb& db, const DateTime& start, const DateTime& end) {
    ProfitsReport r = readFigures(db, start, end);
    r.batches = readBatches(db, start, end);
    return r;
}

QFuture<std::shared_ptr<ProfitsReport>> ProfitsReport::readOnWorker(const DateTime& start, const DateTime& end) {
    return readStoreOnWorker([start, end](SqliteDb& db) {
        // The batches (a long period receives tens of thousands, a quarter of the read) come
        // from a second connection meanwhile, on the second lane. The read's file lock covers
        // both connections.
        QFuture<std::vector<Batch>> batches =
            startInBackground([path = db.path(), start, end] { return readBatches(storeReader(path, 1), start, end); }, 1);
        // The lines of the later sales come from there too, after the batches. A sale's lines
        // are written once, with the sale: the other connection's view, a moment later, holds
        // the same lines of the sales read here.
        const PartReader elsewhere = [path = db.path()](std::vector<std::pair<qint64, quint32>> sales) {
            return startInBackground(
                [path, sales = std::move(sales)] {
                    auto part = std::make_shared<LinesPart>();
                    readLinesBySale(storeReader(path, 1), sales, part->t, part->lines);
                    return part;
                },
                1);
        };
        std::shared_ptr<ProfitsReport> r;
        try {
            r = std::make_shared<ProfitsReport>(readFigures(db, start, end, elsewhere));
        } catch (...) {
            // The second connection is let go of only once its read is over.
            try {
                batches.waitForFinished();
            } catch (...) {
            }
            throw;
        }
        r->batches = batches.result();
        return r;
    });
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
