/*
 * Generates a large, deterministic store for benchmarks and hands out throwaway copies of it.
 * generateBenchStore points the app at a data folder, lets DatabaseService create the schema, then
 * fills every table inside one transaction from a seeded generator. ensureBenchStore names a cache
 * folder by a hash of the parameters and builds the store there only when its file is missing. It
 * then copies the store into a fresh temporary folder and makes that folder the active data
 * folder, with in-memory preferences and a manual clock. removeBenchStore resets the database
 * service and deletes such a folder.
 */
#include "bench_store.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <random>

#include "platform/app_paths.h"
#include "platform/install_settings.h"
#include "platform/preferences.h"
#include "services/database/database_service.h"
#include "services/database/value_addition_db_helper.h"
#include "support/clock.h"
#include "support/date_time.h"

namespace {

// Item layout by id: every 10th item is weighed, every 100th (offset 5) is an auto-build
// item drawn from the item before it, every 200th (offset 7) is a service.
bool isWeighed(int id) { return id % 10 == 3; }
// An auto-build item has an id ending in 05, a hundreds index below autoBuildItems, and an id
// below items, since its component is the item before it. With the defaults, 5, 105, …, 99905
// qualify (1000 items), and 100005 does not.
bool isAutoBuild(int id, int autoBuildItems, int items) {
    return id % 100 == 5 && (id / 100) < autoBuildItems && id < items;
}
bool isService(int id) { return id % 200 == 7; }

// Word pool for item names. kWordCount is derived from the array, so adding words needs no other
// change.
const char* const kWords[] = {
    "Beef",    "Steak",   "Mince",   "Chicken", "Breast",  "Wings",   "Goat",    "Lamb",    "Pork",    "Sausage",
    "Bacon",   "Fillet",  "Rump",    "Liver",   "Tripe",   "Milk",    "Bread",   "Sugar",   "Rice",    "Flour",
    "Maize",   "Beans",   "Tea",     "Coffee",  "Salt",    "Oil",     "Butter",  "Cheese",  "Yoghurt", "Eggs",
    "Tomato",  "Onion",   "Potato",  "Carrot",  "Cabbage", "Spinach", "Kale",    "Mango",   "Banana",  "Orange",
    "Apple",   "Lemon",   "Garlic",  "Ginger",  "Pepper",  "Honey",   "Juice",   "Water",   "Soda",    "Soap",
    "Premium", "Fresh",   "Frozen",  "Organic", "Local",   "Family",  "Value",   "Select",  "Choice",  "Smoked",
};
constexpr int kWordCount = sizeof(kWords) / sizeof(kWords[0]);

// Three words drawn with repetition, plus the id, so names stay distinct even when the words
// repeat. Each call takes three draws from rng, which shifts every later draw.
QString itemName(int id, std::mt19937& rng) {
    std::uniform_int_distribution<int> w(0, kWordCount - 1);
    return QStringLiteral("%1 %2 %3 %4").arg(QLatin1String(kWords[w(rng)]), QLatin1String(kWords[w(rng)]),
                                             QLatin1String(kWords[w(rng)]), QString::number(id));
}

// Wraps one prepared statement that is reused for every row. Each call binds its arguments to
// placeholders 1, 2, … in order, runs the statement and resets it for the next row. The number of
// arguments must match the statement's placeholders.
class Inserter {
public:
    Inserter(SqliteDb& db, const char* sql) : stmt_(db.prepare(sql)) {}
    template <typename... Args>
    void operator()(const Args&... args) {
        int i = 1;
        (stmt_.bind(i++, SqlValue(args)), ...);
        stmt_.run();
        stmt_.reset();
    }

private:
    SqliteStatement stmt_;
};

}  // namespace

// The key is the first 12 hex digits of a SHA-1 over every size field, the seed and a layout tag.
// Changing any of them names a different cache folder and forces a rebuild.
QString BenchStoreParams::key() const {
    // v2: the batch links' index widened, the batches indexed by time; v3: the batches' sale values.
    const QString text = QStringLiteral("%1-%2-%3-%4-%5-%6-%7-%8-%9-%10-%11-v3")
                             .arg(items)
                             .arg(categories)
                             .arg(autoBuildItems)
                             .arg(batches)
                             .arg(sales)
                             .arg(saleLines)
                             .arg(members)
                             .arg(ledgerEntries)
                             .arg(auditRows)
                             .arg(cashiers)
                             .arg(seed);
    // Stores without production records keep the key they had.
    const QString production =
        conversions || valueAdditions ? QStringLiteral("-p%1-%2").arg(conversions).arg(valueAdditions) : QString();
    // The text holds only digits, dashes and ASCII letters, so the Latin-1 conversion loses
    // nothing before hashing.
    return QString::fromLatin1(QCryptographicHash::hash((text + production).toLatin1(), QCryptographicHash::Sha1).toHex().left(12));
}

// Fixed reference time, so the generated rows do not depend on when the benchmark runs.
DateTime benchStoreNow() { return DateTime::local(2024, 3, 5, 18, 0, 0); }

// ITM- plus the id padded to six digits; for example, 42 gives ITM-000042. Ids above 999999 just
// grow longer.
QString benchItemCode(int itemId) { return QStringLiteral("ITM-%1").arg(itemId, 6, 10, QLatin1Char('0')); }
// 59 plus the id padded to ten digits; for example, 42 gives 590000000042.
QString benchItemBarcode(int itemId) { return QStringLiteral("59%1").arg(itemId, 10, 10, QLatin1Char('0')); }
// The nth counted item is 1001, 1011, … These ids end in 1, so the layout rules never make them
// weighed, auto-build or service items.
int benchCountedItemId(int n) { return 1001 + n * 10; }
// The nth weighed item: ids ending in 3, which isWeighed marks, starting at 1003.
int benchWeighedItemId(int n) { return 1003 + n * 10; }
// The nth auto-build item is 105 + 100n. Under the defaults, n from 0 to 998 stays in range; n =
// 999 gives 100005, which is not auto-build.
int benchAutoBuildItemId(int n) { return 105 + n * 100; }

// Each singleton that schema creation touches is pointed at dataDir first: the data folder, the
// preferences and the initial admin PIN. DatabaseService is then reset, so database() opens a new
// store there.
void generateBenchStore(const QString& dataDir, const BenchStoreParams& p) {
    QElapsedTimer timer;
    timer.start();
    AppPaths::setDataDir(dataDir);
    Preferences::setInstance(std::make_shared<MemoryPreferences>());
    InstallSettings::setInitialAdminPin(QStringLiteral("1234"));
    DatabaseService::resetForTests();
    SqliteDb& db = DatabaseService::instance().database();
    ValueAdditionDbHelper::ensureTablesCreated();

    // Every random value comes from this one generator, so adding or removing a draw changes every
    // row after it.
    std::mt19937 rng(p.seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const DateTime now = benchStoreNow();
    const DateTime start = now.addDays(-365);
    const qint64 spanSecs = now.secsSinceEpoch() - start.secsSinceEpoch();

    // Foreign keys and syncing are off for the bulk load, so tables can be filled in any order
    // without waiting on disk. Both are restored after the commit.
    db.exec("PRAGMA foreign_keys = OFF; PRAGMA synchronous = OFF;");
    {
        SqliteTransaction tx(db);
        Inserter cat(db, "INSERT INTO categories (name, isSynced) VALUES (?, 1)");
        // Names run from Category 2 upward. Items below point at categoryId 1 + id % categories,
        // which spans 1 to categories.
        for (int c = 2; c <= p.categories; ++c) cat(QStringLiteral("Category %1").arg(c));

        Inserter cashier(db, "INSERT INTO cashiers (name, pin, role, permissions, isSynced) VALUES (?, ?, 2, ?, 1)");
        // Inserts cashiers rows numbered 2 to cashiers + 1, each with PIN 5000 plus its number.
        // Sales use cashierId 1 + s % (cashiers + 1), which also covers 1.
        for (int c = 2; c <= p.cashiers + 1; ++c)
            cashier(QStringLiteral("Cashier %1").arg(c), QStringLiteral("%1").arg(5000 + c),
                    QStringLiteral("pos,items,members"));

        Inserter item(db,
                      "INSERT INTO items (code, barcode, name, price, costPrice, offerPrice, categoryId, isWeighted, "
                      "isService, stockQuantity, reservedQuantity, allowUnderstock, autoBuildEnabled, isPosItem, "
                      "grantPoints, pointsPerUnit, selectionCount, isSynced) "
                      "VALUES (?, ?, ?, ?, ?, NULL, ?, ?, ?, ?, 0, ?, ?, 1, ?, ?, ?, 1)");
        // Per item: a whole-unit price in 10–2000 and a cost of 70% of price to two decimals.
        // Auto-build items start with no stock and the others with 0–500. Every 50th item allows
        // understock, every 4th grants one point per unit, and selectionCount lies in 0–999.
        for (int id = 1; id <= p.items; ++id) {
            const double price = std::round(10 + unit(rng) * 1990);
            const bool autoBuild = isAutoBuild(id, p.autoBuildItems, p.items);
            item(benchItemCode(id), benchItemBarcode(id), itemName(id, rng), price, std::round(price * 0.7 * 100) / 100,
                 1 + (id % p.categories), isWeighed(id) ? 1 : 0, isService(id) ? 1 : 0,
                 autoBuild ? 0.0 : std::round(unit(rng) * 500), id % 50 == 0 ? 1 : 0, autoBuild ? 1 : 0,
                 id % 4 == 0 ? 1 : 0, id % 4 == 0 ? 1.0 : 0.0, static_cast<qint64>(unit(rng) * 1000));
        }

        Inserter comp(db, "INSERT INTO item_components (childItemId, componentItemId, ratio, isSynced) VALUES (?, ?, ?, 1)");
        // Each auto-build item gets one component, the item before it, with ratio 1.25.
        for (int id = 1; id <= p.items; ++id)
            if (isAutoBuild(id, p.autoBuildItems, p.items)) comp(id, id - 1, 1.25);

        // Batches: oldest first in id order, spread over the year, two to each item.
        Inserter batch(db,
                       "INSERT INTO stock_batches (itemId, initialQuantity, quantity, costPrice, dateTime) "
                       "VALUES (?, ?, ?, ?, ?)");
        // Batch b belongs to item 1 + b % items. With the defaults, batches 1 to 100000 are each
        // item's first and the second round follows, for example batch 100001 for item 1.
        // Remaining quantity is a random fraction of the initial quantity.
        for (int b = 0; b < p.batches; ++b) {
            const int itemId = 1 + (b % p.items);
            const double initial = std::round(20 + unit(rng) * 200);
            // Multiplying before dividing, in 64 bits, spreads rows evenly over the span. With 200
            // 000 batches over a year, each step is about 158 seconds, so batch ids rise with
            // time.
            const DateTime at = start.addSecs(static_cast<qint64>(b) * spanSecs / std::max(1, p.batches));
            batch(itemId, initial, std::round(initial * unit(rng)), std::round((5 + unit(rng) * 1000) * 100) / 100,
                  at.toIso());
        }

        Inserter member(db,
                        "INSERT INTO members (name, phone, email, induction_channel, points, credit, creditLimit, isSynced) "
                        "VALUES (?, ?, NULL, 'Walk-in', ?, ?, ?, 1)");
        // The phone is 2547 plus the member number padded to eight digits. Ledger entries and
        // sales rebuild the same string to refer to a member.
        for (int m = 1; m <= p.members; ++m)
            member(QStringLiteral("Member %1").arg(m), QStringLiteral("2547%1").arg(m, 8, 10, QLatin1Char('0')),
                   std::round(unit(rng) * 500), std::round(unit(rng) * 2000), 5000.0);

        Inserter ledger(db,
                        "INSERT INTO member_transactions (memberPhone, type, amount, dateTime, paymentMethod, reference, "
                        "cashierName, deviceId, isSynced) VALUES (?, ?, ?, ?, ?, ?, 'Admin', 'bench', 1)");
        // Entries cycle over the members. Every third entry (t % 3 == 2) is a cash repayment of
        // type 1; the rest are type 0 with an empty payment method.
        for (int t = 0; t < p.ledgerEntries; ++t) {
            const int m = 1 + (t % std::max(1, p.members));
            const DateTime at = start.addSecs(static_cast<qint64>(t) * spanSecs / std::max(1, p.ledgerEntries));
            const bool repayment = t % 3 == 2;
            ledger(QStringLiteral("2547%1").arg(m, 8, 10, QLatin1Char('0')), repayment ? 1 : 0,
                   std::round(50 + unit(rng) * 950), at.toIso(), repayment ? QStringLiteral("Cash") : QString(),
                   QStringLiteral("B%1").arg(t));
        }

        // Sales in time order; lines spread evenly, each drawing from the item's first batch.
        Inserter sale(db,
                      "INSERT INTO sales (id, dateTime, total, paymentMode, memberPhone, isVoided, cashierId, "
                      "cashReceived, deviceId, isSynced, isDiscounted) VALUES (?, ?, ?, ?, ?, 0, ?, ?, 'bench', 1, 0)");
        Inserter line(db,
                      "INSERT INTO sale_items (saleId, itemId, itemName, price, costPrice, qty, total, margin, "
                      "isDiscounted, originalPrice, isWeighted, uom) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?)");
        Inserter link(db,
                      "INSERT INTO sale_item_batch_links (saleItemId, batchId, quantityTaken, costPriceAtTime) "
                      "VALUES (?, ?, ?, ?)");
        Inserter payment(db, "INSERT INTO sale_payments (saleId, method, amount, reference) VALUES (?, ?, ?, NULL)");
        qint64 lineId = 0;
        for (int s = 0; s < p.sales; ++s) {
            const DateTime at = start.addSecs(static_cast<qint64>(s) * spanSecs / std::max(1, p.sales));
            // Sale ids are distinct without a counter: block s / 10000 + 1 times 10^10, plus the
            // sale's epoch seconds, plus s % 10000. Example: s = 12345 gives 2 × 10^10 + seconds +
            // 2345.
            const qint64 saleId = static_cast<qint64>(s / 10000 + 1) * 10000000000LL + at.secsSinceEpoch() + s % 10000;
            // Integer division splits the lines so that counts differ by at most one and add up to
            // saleLines. With 1 000 000 lines over 300 000 sales, each sale gets 3 or 4 lines.
            const qint64 firstLine = static_cast<qint64>(s) * p.saleLines / std::max(1, p.sales);
            const qint64 endLine = static_cast<qint64>(s + 1) * p.saleLines / std::max(1, p.sales);
            double total = 0;
            struct L {
                int itemId;
                double qty, price, cost;
            };
            std::vector<L> lines;
            for (qint64 l = firstLine; l < endLine; ++l) {
                // Stepping 7919 per line modulo items scatters lines across the catalogue without
                // random draws.
                const int itemId = 1 + static_cast<int>((l * 7919) % p.items);
                // Weighed items sell 0.2–2.2 kg to three decimals; other items sell 1, 2 or 3
                // pieces by line number.
                const double qty = isWeighed(itemId) ? std::round((0.2 + unit(rng) * 2) * 1000) / 1000 : 1 + (l % 3);
                const double price = std::round(10 + unit(rng) * 1990);
                lines.push_back({itemId, qty, price, std::round(price * 0.7 * 100) / 100});
                total += qty * price;
            }
            // Every 7th sale has a member and every 5th uses the non-cash mode. cashReceived
            // equals the total only for cash sales.
            const bool member = s % 7 == 0;
            const QString mode = s % 5 == 0 ? QStringLiteral("Mpesa") : QStringLiteral("Cash");
            sale(saleId, at.toIso(), total, mode,
                 member ? QStringLiteral("2547%1").arg(1 + s % std::max(1, p.members), 8, 10, QLatin1Char('0')) : QString(),
                 1 + s % (p.cashiers + 1), mode == QLatin1String("Cash") ? total : 0.0);
            for (const auto& l : lines) {
                const bool weighed = isWeighed(l.itemId);
                line(saleId, l.itemId, QStringLiteral("Item %1").arg(l.itemId), l.price, l.cost, l.qty, l.qty * l.price,
                     l.qty * (l.price - l.cost), l.price, weighed ? 1 : 0, weighed ? QStringLiteral("kg") : QStringLiteral("pcs"));
                // lineId assumes sale_items ids start at 1 and rise by one per row, because each
                // link refers to its line by this count.
                ++lineId;
                if (p.batches > 0) {
                    // Each line links to one batch chosen by item. With the defaults, 1 + (itemId
                    // − 1) % min(items, batches) is the item's own first batch.
                    const qint64 batchId = 1 + (l.itemId - 1) % std::min(p.items, p.batches);
                    link(lineId, batchId, l.qty, l.cost);
                }
            }
            payment(saleId, mode, total);
        }
        // Runs once, after every sale, line and link is written.
        DatabaseService::recountBatchSaleValues(db);

        Inserter audit(db,
                       "INSERT INTO audit_logs (dateTime, action, details, cashierId, deviceId, isSynced) "
                       "VALUES (?, ?, ?, 1, 'bench', 1)");
        // Audit rows alternate between LOGIN and SALE, spread evenly over the year.
        for (int a = 0; a < p.auditRows; ++a) {
            const DateTime at = start.addSecs(static_cast<qint64>(a) * spanSecs / std::max(1, p.auditRows));
            audit(at.toIso(), a % 2 ? QStringLiteral("SALE") : QStringLiteral("LOGIN"),
                  QStringLiteral("Bench entry %1").arg(a));
        }

        // Production: breakdowns (every tenth an automatic one) and runs in all three states.
        const DateTime recent = now.addDays(-30);
        // Production records are spread over the last 30 days rather than the whole year.
        const qint64 recentSecs = now.secsSinceEpoch() - recent.secsSinceEpoch();
        Inserter conversion(db,
                            "INSERT INTO conversions (dateTime, cashierId, inputItemId, inputQuantity, inputCost, "
                            "spoilageQuantity, notes, isSynced) VALUES (?, 1, ?, ?, ?, ?, ?, 1)");
        Inserter output(db, "INSERT INTO conversion_outputs (conversionId, itemId, quantity, costPrice) VALUES (?, ?, ?, ?)");
        // Each breakdown takes 10–29 units of one input and spoils one unit on every third. It
        // splits the rest evenly between the next two item ids, wrapping past items. Every tenth
        // breakdown gets the Auto-Build note.
        for (int c = 0; c < p.conversions; ++c) {
            const DateTime at = recent.addSecs(static_cast<qint64>(c) * recentSecs / std::max(1, p.conversions));
            const int input = 1 + (c * 37) % p.items;
            const double qty = 10 + c % 20;
            const double spoiled = c % 3 == 0 ? 1 : 0;
            conversion(at.toIso(), input, qty, 300.0, spoiled,
                       c % 10 == 0 ? QStringLiteral("Auto-Build") : QStringLiteral("Bench cut %1").arg(c));
            // Read right after the conversion insert, before the output inserts change it.
            const qint64 id = db.lastInsertId();
            output(id, 1 + (input + 1) % p.items, (qty - spoiled) / 2, 320.0);
            output(id, 1 + (input + 2) % p.items, (qty - spoiled) / 2, 320.0);
        }
        Inserter run(db,
                     "INSERT INTO value_additions (dateTime, cashierId, outputItemId, expectedOutputQuantity, "
                     "actualOutputQuantity, status, totalCost, notes, isSynced) VALUES (?, 1, ?, ?, ?, ?, ?, '', 1)");
        Inserter runInput(db,
                          "INSERT INTO value_addition_inputs (valueAdditionId, itemId, quantity, costPrice) VALUES (?, ?, ?, ?)");
        // Runs cycle through PENDING, COMPLETED and CANCELLED. Only completed runs record an
        // actual output, 9.5 of the expected 10; the others store NULL.
        for (int v = 0; v < p.valueAdditions; ++v) {
            const DateTime at = recent.addSecs(static_cast<qint64>(v) * recentSecs / std::max(1, p.valueAdditions));
            const int outputItem = 1 + (v * 53) % p.items;
            const QString status = v % 3 == 0 ? QStringLiteral("PENDING") : v % 3 == 1 ? QStringLiteral("COMPLETED")
                                                                                        : QStringLiteral("CANCELLED");
            run(at.toIso(), outputItem, 10.0, status == QLatin1String("COMPLETED") ? std::optional<double>(9.5) : std::nullopt,
                status, 550.0);
            const qint64 id = db.lastInsertId();
            runInput(id, 1 + (outputItem + 3) % p.items, 2.0, 200.0);
            runInput(id, 1 + (outputItem + 4) % p.items, 3.0, 50.0);
        }
        tx.commit();
    }
    // The WAL is checkpointed and truncated here, so the single store file holds all rows before
    // it is copied.
    db.exec("PRAGMA foreign_keys = ON; PRAGMA synchronous = NORMAL; PRAGMA wal_checkpoint(TRUNCATE);");
    // Reset so the next user opens the finished store afresh.
    DatabaseService::resetForTests();
    qInfo().noquote() << "Benchmark store generated in" << timer.elapsed() << "ms:" << dataDir;
}

namespace {
// The cache folder comes from the environment variable when it is set and non-empty. Otherwise it
// is bench-store beside the program, or under the working directory when no application object
// exists.
QString cacheRoot() {
    const QString env = qEnvironmentVariable("KALVORO_BENCH_CACHE");
    if (!env.isEmpty()) return env;
    const QString appDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return appDir + QStringLiteral("/bench-store");
}
}  // namespace

QString ensureBenchStore(const BenchStoreParams& params) {
    const QString cached = cacheRoot() + QLatin1Char('/') + params.key();
    const QString cachedFile = cached + QStringLiteral("/store/") + QLatin1String(DatabaseService::kFileName);
    // The store file marks a complete cache, so a folder without it is wiped and rebuilt. The
    // build happens in a side folder that is renamed into place only after generation, so an
    // interrupted build does not leave the file at the cached path.
    if (!QFile::exists(cachedFile)) {
        QDir(cached).removeRecursively();
        const QString building = cached + QStringLiteral(".building");
        QDir(building).removeRecursively();
        generateBenchStore(building, params);
        QDir().rename(building, cached);
    }
    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/kalvoro-bench-XXXXXX"));
    // Auto-remove is off because the caller owns the folder; removeBenchStore deletes it.
    tmp.setAutoRemove(false);
    const QString dataDir = tmp.path();
    QDir().mkpath(dataDir + QStringLiteral("/store"));
    // Only the copy is used afterwards, so purges and restores never touch the cached store.
    QFile::copy(cachedFile, dataDir + QStringLiteral("/store/") + QLatin1String(DatabaseService::kFileName));
    AppPaths::setDataDir(dataDir);
    Preferences::setInstance(std::make_shared<MemoryPreferences>());
    // A manual clock fixed half an hour after benchStoreNow keeps time-based queries repeatable.
    Clock::setInstance(std::make_shared<ManualClock>(DateTime::local(2024, 3, 5, 18, 30, 0)));
    InstallSettings::setInitialAdminPin(QStringLiteral("1234"));
    DatabaseService::resetForTests();
    return dataDir;
}

void removeBenchStore(const QString& dataDir) {
    DatabaseService::resetForTests();
    // Only folders whose path carries the temporary-folder prefix are deleted, so passing the
    // cache folder or any other path removes nothing.
    if (dataDir.contains(QLatin1String("kalvoro-bench-"))) QDir(dataDir).removeRecursively();
}
