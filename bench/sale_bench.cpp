// recordSale and voidSale of a 30-line sale (20 counted, 8 weighed, 2 auto-build items) on the
// default benchmark store. Each iteration sells other items, so that their batches are drawn and
// the auto-build items are short and built. Reported per call: median, 90th and 99th
// percentiles, maximum. The baseline is the same sale's rows written by hand with raw SQLite
// statements in one transaction; recordSale reports its median over the baseline's as "ratio".
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_store.h"
#include "models/sale.h"
#include "services/database/database_service.h"
#include "support/clock.h"

namespace {

// Indexes passed to benchCountedItemId; each round moves on by 20, so the counted lines repeat
// only after 450 rounds.
constexpr int kCountedPool = 9000;  // counted items 1001, 1011, ... of the default layout
// Weighed lines move on by 8 a round, so 1,000 iterations (8,000 indexes) stay inside this pool
// and never repeat.
constexpr int kWeighedPool = 9000;
// Auto-build lines move on by 2 a round, so the same two items come back every 495 rounds.
constexpr int kAutoBuildPool = 990;

// A line at full price: originalPrice equals price and total is qty * price, e.g. 0.85 kg at 650
// gives 552.5.
SaleItem line(int itemId, double qty, double price, bool weighed) {
    SaleItem l;
    l.itemId = itemId;
    l.itemName = QStringLiteral("Item %1").arg(itemId);
    l.qty = qty;
    l.price = price;
    l.originalPrice = price;
    l.total = qty * price;
    l.isWeighted = weighed;
    l.uom = weighed ? QStringLiteral("kg") : QStringLiteral("pcs");
    return l;
}

// Counted quantities cycle 1, 2, 3 and weighed ones run 0.75 to 1.45 kg, so every round totals
// about 39*120 + 8.8*650 + 4*300 = 11,600, paid exactly in cash with no change.
Sale thirtyLineSale(int round) {
    Sale s;
    s.dateTime = Clock::instance().now();
    for (int i = 0; i < 20; ++i) s.items.push_back(line(benchCountedItemId((round * 20 + i) % kCountedPool), 1 + i % 3, 120, false));
    for (int i = 0; i < 8; ++i) s.items.push_back(line(benchWeighedItemId((round * 8 + i) % kWeighedPool), 0.75 + 0.1 * i, 650, true));
    for (int i = 0; i < 2; ++i) s.items.push_back(line(benchAutoBuildItemId((round * 2 + i) % kAutoBuildPool), 2, 300, false));
    for (const auto& l : s.items) s.total += l.total;
    s.paymentMode = QStringLiteral("Cash");
    SalePayment cash;
    cash.method = QStringLiteral("Cash");
    cash.amount = s.total;
    s.payments = {cash};
    s.cashReceived = s.total;
    s.memberPhone = QStringLiteral("254700000042");
    s.cashierId = 2;
    s.cashierName = QStringLiteral("Cashier 2");
    s.deviceId = QStringLiteral("bench");
    return s;
}

// Owns the benchmark store for one benchmark function: the constructor calls ensureBenchStore and
// the destructor removes that folder, so the next function's BenchStore calls ensureBenchStore
// again.
class BenchStore {
public:
    BenchStore() : dir_(ensureBenchStore()) {
        // Enough of every component that no build runs short over a long run.
        DatabaseService::instance().database().execute(
            "UPDATE items SET stockQuantity = 1e6 WHERE id IN (SELECT componentItemId FROM item_components)");
    }
    ~BenchStore() { removeBenchStore(dir_); }

private:
    QString dir_;
};

// Nearest-rank percentiles on the sorted times: with 1,000 samples the median is ms[500], p90
// ms[900] and p99 ms[990]. With no samples it sets no counters.
void report(benchmark::State& state, std::vector<double>& ms) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p90_ms"] = ms[ms.size() * 9 / 10];
    state.counters["p99_ms"] = ms[ms.size() * 99 / 100];
    state.counters["max_ms"] = ms.back();
}

// Stays 0 when the baseline is filtered out of the run, and then recordSale reports no ratio.
double baselineMedianMs = 0;  // set by the baseline, which runs first

// ---- The hand-written baseline ----

// One prepared statement of the raw connection, reset after each use.
class Raw {
public:
    // Prepared as persistent because each statement is reused for every line of every sale; a
    // prepare error throws with SQLite's message.
    Raw(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st_, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
    }
    ~Raw() { sqlite3_finalize(st_); }
    // Binders return *this so a statement's parameters chain in one expression; positions are
    // 1-based as in SQLite.
    Raw& i(int at, qint64 v) { sqlite3_bind_int64(st_, at, v); return *this; }
    Raw& d(int at, double v) { sqlite3_bind_double(st_, at, v); return *this; }
    // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary string may end before the
    // statement steps.
    Raw& t(int at, const std::string& v) { sqlite3_bind_text(st_, at, v.data(), int(v.size()), SQLITE_TRANSIENT); return *this; }
    Raw& null(int at) { sqlite3_bind_null(st_, at); return *this; }
    // True only while a row is available; the caller resets the statement once done reading.
    bool step() { return sqlite3_step(st_) == SQLITE_ROW; }
    // For statements that return no rows: anything other than SQLITE_DONE throws, and on success
    // the statement is reset ready for the next bindings.
    void run() {
        if (sqlite3_step(st_) != SQLITE_DONE) throw std::runtime_error("statement failed");
        sqlite3_reset(st_);
    }
    void reset() { sqlite3_reset(st_); }
    qint64 colInt(int c) const { return sqlite3_column_int64(st_, c); }
    double colDouble(int c) const { return sqlite3_column_double(st_, c); }
    // A NULL column gives an empty string.
    std::string colText(int c) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, c));
        return p ? std::string(p) : std::string();
    }

private:
    sqlite3_stmt* st_ = nullptr;
};

// The rows recordSale writes for a sale, without the model layer: the sale, each line with its
// FIFO batch draws and links, stock updates, automatic builds with their movements, batch,
// conversion and audit rows, and the payments.
struct RawSaleWriter {
    // Must stay the first member: the Raw members below are built in declaration order and each
    // prepares on db.
    sqlite3* db;
    Raw begin{db, "BEGIN IMMEDIATE"};
    Raw commit{db, "COMMIT"};
    // The highest sale id, which sets the id prefix in write.
    Raw lastSale{db, "SELECT id FROM sales ORDER BY id DESC LIMIT 1"};
    Raw saleTaken{db, "SELECT 1 FROM sales WHERE id = ?"};
    Raw insertSale{db,
                   "INSERT INTO sales (id, dateTime, total, paymentMode, memberPhone, isVoided, cashierId, mpesaReceipt, "
                   "paymentPhone, cashReceived, deviceId, isSynced, isDiscounted) VALUES (?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, 0, ?)"};
    Raw readItem{db,
                 "SELECT name, stockQuantity, costPrice, isService, isWeighted, autoBuildEnabled, allowUnderstock "
                 "FROM items WHERE id = ?"};
    Raw components{db,
                   "SELECT ic.componentItemId, i.name, ic.ratio FROM item_components ic INNER JOIN items i "
                   "ON ic.componentItemId = i.id WHERE ic.childItemId = ? ORDER BY ic.id"};
    // FIFO order: oldest batch first, and the lower id first within the same time.
    Raw batches{db, "SELECT id, quantity, costPrice FROM stock_batches WHERE itemId = ? AND quantity > 0 "
                    "ORDER BY dateTime ASC, id ASC"};
    Raw drawBatch{db, "UPDATE stock_batches SET quantity = ?, saleValue = saleValue + ? WHERE id = ?"};
    Raw addStock{db, "UPDATE items SET stockQuantity = stockQuantity + ?, isSynced = 0 WHERE id = ?"};
    Raw movement{db,
                 "INSERT INTO stock_adjustments (itemId, itemName, quantity, balanceBefore, costPrice, reason, dateTime, "
                 "isSynced) VALUES (?, ?, ?, ?, 0, ?, ?, 0)"};
    Raw newBatch{db, "INSERT INTO stock_batches (itemId, initialQuantity, quantity, costPrice, dateTime) VALUES (?, ?, ?, ?, ?)"};
    Raw conversion{db,
                   "INSERT INTO conversions (dateTime, cashierId, inputItemId, inputQuantity, inputCost, notes, isSynced) "
                   "VALUES (?, ?, ?, ?, ?, 'Auto-Build', 0)"};
    Raw conversionOutput{db, "INSERT INTO conversion_outputs (conversionId, itemId, quantity, costPrice) VALUES (?, ?, ?, ?)"};
    Raw audit{db, "INSERT INTO audit_logs (dateTime, action, details, isSynced) VALUES (?, ?, ?, 0)"};
    Raw insertLine{db,
                   "INSERT INTO sale_items (saleId, itemId, itemName, price, costPrice, qty, total, margin, isDiscounted, "
                   "originalPrice, isWeighted, uom) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"};
    Raw link{db, "INSERT INTO sale_item_batch_links (saleItemId, batchId, quantityTaken, costPriceAtTime) VALUES (?, ?, ?, ?)"};
    Raw payment{db, "INSERT INTO sale_payments (id, saleId, method, amount, reference) VALUES (?, ?, ?, ?, ?)"};

    struct Draw {
        qint64 batch;
        double qty, cost;
    };
    // Reads every open batch into a list and resets the read before any update, then takes
    // min(remaining, batch quantity) from each until remaining falls to stopAt. E.g. 3 units
    // against batches of 2 and 5 take 2 and 1, leaving 4 in the second; saleValue grows by take *
    // salePrice. A quantity at or below stopAt draws nothing, and a shortfall stays undrawn.
    std::vector<Draw> draw(qint64 itemId, double quantity, double stopAt = 0, double salePrice = 0) {
        std::vector<Draw> open, out;
        if (quantity <= stopAt) return out;
        batches.i(1, itemId);
        while (batches.step()) open.push_back({batches.colInt(0), batches.colDouble(1), batches.colDouble(2)});
        batches.reset();
        double remaining = quantity;
        for (const auto& b : open) {
            if (remaining <= stopAt) break;
            const double take = std::min(remaining, b.qty);
            drawBatch.d(1, b.qty - take).d(2, take * salePrice).i(3, b.batch).run();
            remaining -= take;
            out.push_back({b.batch, take, b.cost});
        }
        return out;
    }
    // One stock_adjustments row, cost price fixed at 0.
    void move(qint64 itemId, const std::string& name, double qty, double before, const std::string& reason,
              const std::string& now) {
        movement.i(1, itemId).t(2, name).d(3, qty).d(4, before).t(5, reason).t(6, now).run();
    }
    // name, stock, cost, autoBuild
    struct ItemRow {
        std::string name;
        double stock = 0, cost = 0;
        bool service = false, autoBuild = false;
    };
    // An unknown id gives a default row: empty name, zero stock and cost, no auto-build.
    ItemRow item(qint64 id) {
        ItemRow r;
        readItem.i(1, id);
        if (readItem.step()) {
            r.name = readItem.colText(0);
            r.stock = readItem.colDouble(1);
            r.cost = readItem.colDouble(2);
            r.service = readItem.colInt(3) == 1;
            r.autoBuild = readItem.colInt(5) == 1;
        }
        readItem.reset();
        return r;
    }
    // Builds only an auto-build item short by more than 0.0001. E.g. stock 0.5 and needed 2 give a
    // shortfall of 1.5; each component gives ratio * 1.5, drawn from its batches and taken off its
    // stock with a movement. The item then gains the shortfall in stock and as a new batch whose
    // unit cost is the sum of component cost * ratio.
    void build(qint64 id, const ItemRow& it, double needed, const std::string& now) {
        if (!it.autoBuild || it.stock >= needed - 0.0001) return;
        struct C {
            qint64 id;
            std::string name;
            double ratio;
        };
        std::vector<C> cs;
        components.i(1, id);
        while (components.step()) cs.push_back({components.colInt(0), components.colText(1), components.colDouble(2)});
        components.reset();
        const double shortfall = needed - it.stock;
        for (const auto& c : cs) item(c.id);  // the sufficiency check's read
        double unitCost = 0, firstCost = 0;
        for (size_t k = 0; k < cs.size(); ++k) {
            const double need = cs[k].ratio * shortfall;
            draw(cs[k].id, need, 0.00001);
            const ItemRow comp = item(cs[k].id);
            addStock.d(1, -need).i(2, cs[k].id).run();
            move(cs[k].id, cs[k].name, -need, comp.stock, "Auto-Build Usage for " + it.name, now);
            unitCost += comp.cost * cs[k].ratio;
            if (k == 0) firstCost = comp.cost;
        }
        addStock.d(1, shortfall).i(2, id).run();
        move(id, it.name, shortfall, it.stock, "Auto-Build Addition", now);
        newBatch.i(1, id).d(2, shortfall).d(3, shortfall).d(4, unitCost).t(5, now).run();
        // The conversion row names only the first component as input, with cashier 2.
        conversion.t(1, now).i(2, 2).i(3, cs.front().id).d(4, cs.front().ratio * shortfall).d(5, firstCost).run();
        // last_insert_rowid here is the conversion just inserted, so this must follow it directly.
        conversionOutput.i(1, sqlite3_last_insert_rowid(db)).i(2, id).d(3, shortfall).d(4, unitCost).run();
        audit.t(1, now).t(2, "AUTO_BUILD").t(3, "Auto-built units of " + it.name).run();
    }

    // Everything in one BEGIN IMMEDIATE transaction. The id is prefix * 10^10 + seconds since the
    // epoch: with no id at or above 10^10 the prefix is 1, e.g. 11,700,000,000 at 1.7e9 s; the
    // next write reads that id, gets prefix 2, and the loop below moves on past any id already
    // taken.
    void write(const Sale& sale) {
        const std::string now = Clock::instance().now().toIso().toStdString();
        begin.run();
        qint64 prefix = 1;
        if (lastSale.step() && lastSale.colInt(0) >= 10'000'000'000LL) prefix = lastSale.colInt(0) / 10'000'000'000LL + 1;
        lastSale.reset();
        qint64 saleId = prefix * 10'000'000'000LL + Clock::instance().now().msecsSinceEpoch() / 1000;
        for (;;) {
            saleTaken.i(1, saleId);
            const bool taken = saleTaken.step();
            saleTaken.reset();
            if (!taken) break;
            ++saleId;
        }
        // Payment mode, cashier 2 and device are fixed; memberPhone and cashReceived are
        // dereferenced, and thirtyLineSale always sets both.
        insertSale.i(1, saleId).t(2, now).d(3, sale.total).t(4, "Cash").t(5, sale.memberPhone->toStdString()).i(6, 2)
            .null(7).null(8).d(9, *sale.cashReceived).t(10, "bench").i(11, 0).run();
        // Each line builds first so its stock covers the line, then draws FIFO. Cost is the draws
        // plus any undrawn rest at the item's cost price: 3 units with 2 drawn at 80 and cost 90
        // give 250, so costPrice 250/3 and margin 360 - 250 = 110.
        for (const SaleItem& line : sale.items) {
            const qint64 id = *line.itemId;
            const ItemRow it = item(id);
            build(id, it, line.qty, now);
            const auto draws = draw(id, line.qty, 0, line.price);
            double remaining = line.qty, cost = 0;
            for (const auto& d : draws) remaining -= d.qty, cost += d.cost * d.qty;
            if (remaining > 0) cost += remaining * it.cost;
            insertLine.i(1, saleId).i(2, id).t(3, line.itemName.toStdString()).d(4, line.price).d(5, cost / line.qty)
                .d(6, line.qty).d(7, line.total).d(8, line.total - cost).i(9, 0).d(10, line.originalPrice)
                .i(11, line.isWeighted).t(12, line.uom.toStdString()).run();
            // Read straight after insertLine, before any link is inserted, so it is this line's
            // id.
            const qint64 lineId = sqlite3_last_insert_rowid(db);
            for (const auto& d : draws) link.i(1, lineId).i(2, d.batch).d(3, d.qty).d(4, d.cost).run();
            // Stock drops by the full quantity even when the batches covered less.
            addStock.d(1, -line.qty).i(2, id).run();
        }
        for (const SalePayment& p : sale.payments)
            payment.null(1).i(2, saleId).t(3, p.method.toStdString()).d(4, p.amount).null(5).run();
        commit.run();
    }
};

// Writes on the connection DatabaseService already holds. Only write is timed, not building the
// sale; SetIterationTime wants seconds, hence took / 1000.
void BM_rawSqliteBaseline30Lines(benchmark::State& state) {
    BenchStore store;
    RawSaleWriter writer{DatabaseService::instance().database().handle()};
    std::vector<double> ms;
    int round = 0;
    for (auto _ : state) {
        const Sale sale = thirtyLineSale(round++);
        const auto t0 = std::chrono::steady_clock::now();
        writer.write(sale);
        const double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(took / 1000);
        ms.push_back(took);
    }
    report(state, ms);
    // Safe to index: the fixed 1,000 iterations always leave samples.
    baselineMedianMs = ms[ms.size() / 2];
}
// Registered first so it runs before recordSale and sets baselineMedianMs.
BENCHMARK(BM_rawSqliteBaseline30Lines)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1000);

double elapsedMs(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

void BM_recordSale30Lines(benchmark::State& state) {
    BenchStore store;
    DatabaseService& db = DatabaseService::instance();
    std::vector<double> ms;
    int round = 0;
    for (auto _ : state) {
        const Sale sale = thirtyLineSale(round++);
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(db.recordSale(sale, 12));
        const double took = elapsedMs(t0);
        state.SetIterationTime(took / 1000);
        ms.push_back(took);
    }
    report(state, ms);
    // E.g. a recordSale median of 6 ms over a baseline of 4 ms gives 1.5.
    if (baselineMedianMs > 0) state.counters["ratio"] = ms[ms.size() / 2] / baselineMedianMs;
}
BENCHMARK(BM_recordSale30Lines)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1000);

// Each iteration records a fresh sale outside the timed part, then times only voidSale on it.
void BM_voidSale30Lines(benchmark::State& state) {
    BenchStore store;
    DatabaseService& db = DatabaseService::instance();
    std::vector<double> ms;
    int round = 0;
    for (auto _ : state) {
        const qint64 id = db.recordSale(thirtyLineSale(round++), 12);
        const auto t0 = std::chrono::steady_clock::now();
        db.voidSale(id, QStringLiteral("Benchmark"));
        const double took = elapsedMs(t0);
        state.SetIterationTime(took / 1000);
        ms.push_back(took);
    }
    report(state, ms);
}
BENCHMARK(BM_voidSale30Lines)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1000);

}  // namespace

// The Qt application object exists for the whole run; unknown command-line flags end the program
// with 1 before any benchmark runs.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
