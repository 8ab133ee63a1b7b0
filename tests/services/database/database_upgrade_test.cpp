/*
 * Tests how the database service upgrades store files left by older schema versions. writeOldStore
 * builds such a file from the oldTables and kOldIndexes lists, keeping only the tables, columns
 * and indexes whose since value is at or below the chosen version, then adds a few rows and sets
 * the user_version. UpgradeTest opens that file through the singleton and collects the console
 * lines that report failed migration steps or indexes. The tests then compare column order,
 * indexes, foreign keys and row values with what each version's steps should leave, and one
 * compares a fully upgraded file with a new store. The last tests cover the one-time copy of
 * preferences into system_config.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <set>

#include "services/database/db_test_support.h"
#include "platform/app_paths.h"
#include "services/database/database_service.h"
#include "testlib/console_capture.h"
#include "testlib/test_env.h"

using Strings = std::vector<std::string>;

namespace {

// ---- Old store files, built by the test ----
// Each table and column carries the version from which it exists; a fixture at version V
// holds what existed then (columns added by upgrades carry no foreign key, as in real files).

struct Col {
    // def is the column's SQL exactly as written into CREATE TABLE. since is the first version
    // whose file has the column, and 0 means every version.
    const char* def;
    int since = 0;
};
// since gates the whole table. keys are table constraints appended after the columns whatever the
// version. They must therefore name only columns present whenever the table exists, or the CREATE
// TABLE fails.
struct Table {
    const char* name;
    int since;
    std::vector<Col> cols;
    std::vector<const char*> keys = {};
};

// A function-local static, built on first use and shared by every test. Kept columns are written
// in the order listed here whatever their since value. The tail() checks compare against that
// order plus whatever the upgrade appends.
const std::vector<Table>& oldTables() {
    static const std::vector<Table> t = {
        {"categories", 0, {{"id INTEGER PRIMARY KEY AUTOINCREMENT"}, {"name TEXT NOT NULL"}, {"isSynced INTEGER DEFAULT 0"}}},
        {"items", 0,
         {{"id INTEGER PRIMARY KEY AUTOINCREMENT"}, {"code TEXT NOT NULL UNIQUE"}, {"barcode TEXT"}, {"name TEXT NOT NULL"},
          {"price REAL NOT NULL"}, {"costPrice REAL NOT NULL DEFAULT 0"}, {"offerPrice REAL"},
          {"categoryId INTEGER NOT NULL"}, {"imagePath TEXT"}, {"remoteImagePath TEXT", 35},
          {"isWeighted INTEGER NOT NULL DEFAULT 0"}, {"isService INTEGER DEFAULT 0", 43},
          {"stockQuantity REAL NOT NULL DEFAULT 0"}, {"reservedQuantity REAL NOT NULL DEFAULT 0", 62},
          {"allowUnderstock INTEGER NOT NULL DEFAULT 0"}, {"autoBuildEnabled INTEGER NOT NULL DEFAULT 0", 65},
          {"isPosItem INTEGER NOT NULL DEFAULT 1", 67}, {"grantPoints INTEGER NOT NULL DEFAULT 0"},
          {"pointsPerUnit REAL NOT NULL DEFAULT 0"}, {"selectionCount INTEGER NOT NULL DEFAULT 0", 49},
          {"isSynced INTEGER DEFAULT 0"}, {"lastSyncedAt TEXT", 42}},
         {"FOREIGN KEY (categoryId) REFERENCES categories (id) ON DELETE CASCADE"}},
        {"stock_batches", 0,
         {{"id INTEGER PRIMARY KEY AUTOINCREMENT"}, {"itemId INTEGER NOT NULL"}, {"initialQuantity REAL NOT NULL DEFAULT 0"},
          {"quantity REAL NOT NULL"}, {"costPrice REAL NOT NULL"}, {"dateTime TEXT NOT NULL"},
          {"saleValue REAL NOT NULL DEFAULT 0", 72}},
         {"FOREIGN KEY (itemId) REFERENCES items (id) ON DELETE CASCADE"}},
        {"sales", 0,
         {{"id INTEGER PRIMARY KEY AUTOINCREMENT"}, {"dateTime TEXT NOT NULL"}, {"total REAL NOT NULL"},
          {"paymentMode TEXT NOT NULL"}, {"memberPhone TEXT"}, {"isVoided INTEGER NOT NULL DEFAULT 0"}, {"voidReason TEXT"},
          {"cashierId INTEGER"}, {"mpesaReceipt TEXT"}, {"paymentPhone TEXT"}, {"cashReceived REAL", 32},
          {"deviceId TEXT", 32}, {"isSynced INTEGER DEFAULT 0"}, {"isDiscounted INTEGER DEFAULT 0", 44}},
         {"FOREIGN KEY (cashierId) REFERENCES cashiers (id)"}},
        {"sale_items", 0,
         {{"id INTEGER PRIMARY KEY AUTOINCREMENT"}, {"saleId INTEGER NOT NULL"}, {"itemId INTEGER", 33},
          {"itemName TEXT NOT NULL"}, {"price REAL NOT NULL"}, {"costPrice REAL NOT NULL DEFAULT 0"}, {"qty REAL NOT NULL"},
          {"total REAL NOT NULL"}, {"margin REAL NOT NULL DEFAULT 0"}, {"isDiscounted INTEGER DEFAULT 0", 44},
          {"originalPrice REAL DEFAULT 0", 44}, {"isWeighted INTEGER DEFAULT 0", 52}, {"uom TEXT DEFAULT 'pcs'", 52}},
         {"FOREIGN KEY (saleId) REFERENCES sales (id) ON DELETE CASCADE"}},
        {"sale_item_batch_links", 0,
         {{"id INTEGER PRIMARY KEY AUTOINCREMENT"}, {"saleItemId INTEGER NOT NULL"}, {"batchId INTEGER NOT NULL"},
          {"quantityTaken REAL NOT NULL"}, {"costPriceAtTime REAL NOT NULL"}},
         {"FOREIGN KEY (saleItemId) REFERENCES sale_items (id) ON DELETE CASCADE",
          "FOREIGN KEY (batchId) REFERENCES stock_batches (id) ON DELETE CASCADE"}},
        {"sale_payments", 0,
         {{"id INTEGER PRIMARY KEY AUTOINCREMENT"}, {"saleId INTEGER NOT NULL"}, {"method TEXT NOT NULL"},
          {"amount REAL NOT NULL"}, {"reference TEXT"}},
         {"FOREIGN KEY (saleId) REFERENCES sales (id) ON DELETE CASCADE"}},
        {"suppliers", 0,
         {{"id INTEGER PRIMARY KEY AUTOINCREMENT"}, {"name TEXT NOT NULL"}, {"phone TEXT"}, {"email TEXT"},
          {"isSynced INTEGER DEFAULT 0"}}},
        {"stock_adjustments", 0,
         {{"id INTEGER PRIMARY KEY AUTOINCREMENT"}, {"itemId INTEGER NOT NULL"}, {"itemName TEXT NOT NULL"},
          {"quantity REAL NOT NULL"}, {"balanceBefore REAL NOT NULL DEFAULT 0"}, {"costPrice REAL NOT NULL DEFAULT 0"},
          {"reason TEXT NOT NULL"}, {"dateTime TEXT NOT NULL"}, {"supplierId INTEGER"}, {"cashierId INTEGER", 34},
          {"isSynced INTEGER DEFAULT 0"}},
         {"FOREIGN KEY (itemId) REFERENCES items (id) ON DELETE CASCADE"}},
        {"cashiers", 0,
         {{"id INTEGER PRIMARY KEY AUTOINCREMENT"}, {"name TEXT NOT NULL"}, {"pin TEXT NOT NULL"},
          {"role INTEGER NOT NULL DEFAULT 2"}, {"imagePath TEXT"}, {"permissions TEXT"}, {"isSynced INTEGER DEFAULT 0"}}},
        {"members", 0,
         {{"id INTEGER PRIMARY KEY AUTOINCREMENT"}, {"name TEXT NOT NULL"}, {"phone TEXT NOT NULL UNIQUE"},
          {"email TEXT", 50}, {"induction_channel TEXT", 50}, {"points REAL NOT NULL DEFAULT 0"},
          {"credit REAL NOT NULL DEFAULT 0"}, {"creditLimit REAL NOT NULL DEFAULT 0"}, {"location_name TEXT", 45},
          {"google_pin TEXT", 45}, {"isSynced INTEGER DEFAULT 0"}}},
        {"expenses", 0,
         {{"id INTEGER PRIMARY KEY AUTOINCREMENT"}, {"description TEXT NOT NULL"}, {"amount REAL NOT NULL"},
          {"paymentMode TEXT NOT NULL"}, {"dateTime TEXT NOT NULL"}, {"cashierId INTEGER"},
          {"isVoided INTEGER DEFAULT 0", 36}, {"voidReason TEXT", 36}, {"deviceId TEXT", 69},
          {"isSynced INTEGER DEFAULT 0"}},
         {"FOREIGN KEY (cashierId) REFERENCES cashiers (id)"}},
        {"payment_methods", 0,
         {{"id INTEGER PRIMARY KEY AUTOINCREMENT"}, {"name TEXT NOT NULL"}, {"isActive INTEGER NOT NULL DEFAULT 1"},
          {"isSystem INTEGER NOT NULL DEFAULT 0"}, {"orderIndex INTEGER DEFAULT 0", 54}, {"isSynced INTEGER DEFAULT 0"}}},
        {"stock_requests", 0,
         {{"id INTEGER PRIMARY KEY AUTOINCREMENT"}, {"supplierId INTEGER"}, {"dateTime TEXT NOT NULL"},
          {"status TEXT NOT NULL DEFAULT 'Pending'"}, {"cashierId INTEGER", 34}, {"cashierName TEXT", 68},
          {"requestType TEXT DEFAULT 'External'", 53}, {"sourceBranchId INTEGER", 53}, {"transferId INTEGER", 53},
          {"deviceId TEXT", 69}, {"isSynced INTEGER DEFAULT 0"}},
         {"FOREIGN KEY (supplierId) REFERENCES suppliers (id)"}},
        {"stock_request_items", 0,
         {{"id INTEGER PRIMARY KEY AUTOINCREMENT"}, {"requestId INTEGER NOT NULL"}, {"itemId INTEGER NOT NULL"},
          {"itemName TEXT NOT NULL"}, {"orderedQty REAL NOT NULL"}, {"dispatchedQty REAL NOT NULL DEFAULT 0"},
          {"dispatchedCost REAL NOT NULL DEFAULT 0"}, {"receivedQty REAL NOT NULL DEFAULT 0"},
          {"returnedQty REAL DEFAULT 0", 37}, {"returnReason TEXT", 38}},
         {"FOREIGN KEY (requestId) REFERENCES stock_requests (id) ON DELETE CASCADE"}},
        {"audit_logs", 33,
         {{"id INTEGER PRIMARY KEY AUTOINCREMENT"}, {"dateTime TEXT NOT NULL"}, {"action TEXT NOT NULL"},
          {"details TEXT NOT NULL"}, {"cashierId INTEGER"}, {"isSynced INTEGER DEFAULT 0"}, {"deviceId TEXT", 69}},
         {"FOREIGN KEY (cashierId) REFERENCES cashiers (id)"}},
        {"hardware_configs", 31, {{"key TEXT PRIMARY KEY"}, {"value TEXT"}}},
        {"hardware_logs", 31,
         {{"id INTEGER PRIMARY KEY AUTOINCREMENT"}, {"dateTime TEXT NOT NULL"}, {"deviceType TEXT NOT NULL"},
          {"event TEXT NOT NULL"}, {"details TEXT NOT NULL"}}},
        {"pending_carts", 39,
         {{"id INTEGER PRIMARY KEY AUTOINCREMENT"}, {"dateTime TEXT NOT NULL"}, {"cashierId INTEGER"}, {"memberPhone TEXT"},
          {"note TEXT"}, {"cartData TEXT NOT NULL"}},
         {"FOREIGN KEY (cashierId) REFERENCES cashiers (id)"}},
        {"conversions", 40,
         {{"id INTEGER PRIMARY KEY AUTOINCREMENT"}, {"dateTime TEXT NOT NULL"}, {"cashierId INTEGER NOT NULL"},
          {"inputItemId INTEGER NOT NULL"}, {"inputQuantity REAL NOT NULL"}, {"inputCost REAL NOT NULL"},
          {"spoilageQuantity REAL NOT NULL DEFAULT 0"}, {"notes TEXT"}, {"isSynced INTEGER DEFAULT 0"}},
         {"FOREIGN KEY (cashierId) REFERENCES cashiers (id)", "FOREIGN KEY (inputItemId) REFERENCES items (id)"}},
        {"conversion_outputs", 40,
         {{"id INTEGER PRIMARY KEY AUTOINCREMENT"}, {"conversionId INTEGER NOT NULL"}, {"itemId INTEGER NOT NULL"},
          {"quantity REAL NOT NULL"}, {"costPrice REAL NOT NULL"}},
         {"FOREIGN KEY (conversionId) REFERENCES conversions (id) ON DELETE CASCADE",
          "FOREIGN KEY (itemId) REFERENCES items (id)"}},
        {"member_transactions", 41,
         {{"id INTEGER PRIMARY KEY AUTOINCREMENT"}, {"memberPhone TEXT NOT NULL"}, {"type INTEGER NOT NULL"},
          {"amount REAL NOT NULL"}, {"dateTime TEXT NOT NULL"}, {"paymentMethod TEXT"}, {"reference TEXT"},
          {"cashierName TEXT"}, {"isSynced INTEGER DEFAULT 0"}, {"deviceId TEXT", 69}},
         {"FOREIGN KEY (memberPhone) REFERENCES members (phone)"}},
        {"system_config", 46, {{"key TEXT PRIMARY KEY"}, {"value TEXT"}}},
        {"label_templates", 47,
         {{"id INTEGER PRIMARY KEY AUTOINCREMENT"}, {"name TEXT NOT NULL"}, {"design TEXT NOT NULL"},
          {"isSynced INTEGER DEFAULT 0"}}},
        {"induction_channels", 51, {{"id INTEGER PRIMARY KEY AUTOINCREMENT"}, {"name TEXT NOT NULL"}}},
        {"pre_orders", 60,
         {{"id INTEGER PRIMARY KEY AUTOINCREMENT"}, {"order_barcode TEXT NOT NULL UNIQUE"}, {"memberPhone TEXT"},
          {"dateTime TEXT NOT NULL"}, {"totalAmount REAL NOT NULL"}, {"paidAmount REAL DEFAULT 0"},
          {"status TEXT DEFAULT 'Pending'"}, {"notes TEXT"}, {"cashierId INTEGER"},
          {"depositMethod TEXT DEFAULT 'Cash'", 61}, {"depositReference TEXT", 61}, {"cashierName TEXT", 63},
          {"terminalId TEXT", 63}},
         {"FOREIGN KEY (memberPhone) REFERENCES members (phone)"}},
        {"pre_order_items", 60,
         {{"id INTEGER PRIMARY KEY AUTOINCREMENT"}, {"preOrderId INTEGER NOT NULL"}, {"itemId INTEGER NOT NULL"},
          {"itemName TEXT NOT NULL"}, {"price REAL NOT NULL"}, {"qty REAL NOT NULL"}, {"isWeighted INTEGER DEFAULT 0"},
          {"uom TEXT DEFAULT 'pcs'"}},
         {"FOREIGN KEY (preOrderId) REFERENCES pre_orders (id) ON DELETE CASCADE"}},
        {"item_components", 64,
         {{"id INTEGER PRIMARY KEY AUTOINCREMENT"}, {"childItemId INTEGER NOT NULL"}, {"componentItemId INTEGER NOT NULL"},
          {"ratio REAL NOT NULL"}, {"isSynced INTEGER DEFAULT 0", 66}},
         {"FOREIGN KEY (childItemId) REFERENCES items (id) ON DELETE CASCADE",
          "FOREIGN KEY (componentItemId) REFERENCES items (id) ON DELETE CASCADE"}},
        {"mpesa_prompts", 74,
         {{"id INTEGER PRIMARY KEY AUTOINCREMENT"}, {"cartId TEXT NOT NULL"}, {"amount REAL NOT NULL"},
          {"phone TEXT NOT NULL"}, {"reference TEXT NOT NULL"}, {"checkoutRequestId TEXT"}, {"status TEXT NOT NULL"},
          {"mpesaReceipt TEXT"}, {"paidPhone TEXT"}, {"dateTime TEXT NOT NULL"}}},
        {"hub_served_requests", 75, {{"signature TEXT PRIMARY KEY"}, {"validUntil INTEGER NOT NULL"}}},
    };
    return t;
}

// An index statement and the first version whose file holds it. Each fixture is a new file, so the
// statements need no IF NOT EXISTS.
struct OldIndex {
    const char* sql;
    int since;
};
// Only the indexes named here are in a fixture. Any other index found after opening was made by
// the service.
const std::vector<OldIndex> kOldIndexes = {
    {"CREATE INDEX idx_items_name ON items(name)", 48},
    {"CREATE INDEX idx_items_barcode ON items(barcode)", 48},
    {"CREATE INDEX idx_sales_datetime ON sales(dateTime)", 48},
    {"CREATE INDEX idx_member_transactions_phone ON member_transactions(memberPhone)", 48},
    {"CREATE INDEX idx_audit_logs_datetime ON audit_logs(dateTime)", 48},
    {"CREATE INDEX idx_items_selection ON items(selectionCount)", 49},
    {"CREATE INDEX idx_sale_items_saleId ON sale_items(saleId)", 55},
    {"CREATE INDEX idx_sale_payments_saleId ON sale_payments(saleId)", 55},
    {"CREATE INDEX idx_stock_adjustments_itemId ON stock_adjustments(itemId)", 55},
    {"CREATE INDEX idx_stock_batches_itemId ON stock_batches(itemId)", 55},
    {"CREATE INDEX idx_stock_request_items_requestId ON stock_request_items(requestId)", 55},
    {"CREATE INDEX idx_conversion_outputs_conversionId ON conversion_outputs(conversionId)", 55},
    {"CREATE INDEX idx_sale_item_batch_links_saleItemId ON sale_item_batch_links(saleItemId)", 55},
    {"CREATE INDEX idx_sale_item_batch_links_batchId ON sale_item_batch_links(batchId)", 55},
};

// Creates the store folder first, because SqliteDb is given a path inside it. Tables, indexes,
// rows and the version are then all written in one transaction that commits at the end.
void writeOldStore(const QString& path, int version) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    SqliteDb db(path);
    SqliteTransaction tx(db);
    for (const Table& t : oldTables()) {
        // A table newer than the version is left out entirely, together with its keys and indexes.
        if (t.since > version) continue;
        std::string sql = std::string("CREATE TABLE ") + t.name + " (";
        bool first = true;
        for (const Col& c : t.cols) {
            if (c.since > version) continue;
            // first tracks whether a column has been written yet, not the loop index, so the comma
            // logic still holds if the leading column were skipped.
            sql += (first ? "" : ", ") + std::string(c.def);
            first = false;
        }
        for (const char* k : t.keys) sql += std::string(", ") + k;
        db.exec(sql + ")");
    }
    for (const OldIndex& i : kOldIndexes) {
        // An index is written only when its version is reached. Every table these indexes name
        // exists from a version at or below the index's own, so the statement finds its table.
        if (i.since <= version) db.exec(i.sql);
    }
    // Some rows: payment methods inserted out of id order.
    db.exec(R"(INSERT INTO categories (name) VALUES ('General');
        INSERT INTO cashiers (name, pin, role) VALUES ('Admin', '1111', 0);
        INSERT INTO items (code, name, price, categoryId) VALUES ('B1', 'Beef', 600.0, 1);
        INSERT INTO payment_methods (id, name, isActive, isSystem) VALUES (7, 'Cash', 1, 1);
        INSERT INTO payment_methods (id, name, isActive, isSystem) VALUES (3, 'Mpesa', 1, 1);
        INSERT INTO payment_methods (id, name, isActive, isSystem) VALUES (5, 'Card', 1, 0);)");
    // The payment methods above are numbered 7, 3, 5. A step that orders them by id must give 3→0,
    // 5→1, 7→2, which the full upgrade test checks. The version goes into the same transaction as
    // the tables it describes.
    db.setUserVersion(version);
    tx.commit();
}

// Returns the last n entries, or all of v when it has fewer than n. For example, tail({a,b,c}, 2)
// is {b,c} and tail({a}, 3) is {a}. The cast keeps the iterator arithmetic in signed
// difference_type.
Strings tail(const Strings& v, size_t n) { return Strings(v.end() - static_cast<std::ptrdiff_t>(std::min(n, v.size())), v.end()); }

struct UpgradeTest : ::testing::Test {
    TestEnv env;
    // The file is placed where the service looks for its store in this TestEnv, so the next
    // database() call opens and upgrades it.
    QString storePath() const { return AppPaths::storeDir() + "/kalvoro_pos_v4.db"; }

    // Opens a store written at the old version; returns the upgrade messages printed.
    QStringList upgradeFrom(int version) {
        // The file must exist before the singleton opens the store. The capture starts after
        // writing, so only output from the opening is seen. Only lines with the three failure
        // prefixes are kept, so a clean upgrade returns an empty list.
        writeOldStore(storePath(), version);
        ConsoleCapture console;
        DatabaseService::instance().database();
        QStringList out;
        for (const QString& l : console.lines()) {
            if (l.startsWith("Migration to ") || l.startsWith("Index creation failed") || l.startsWith("Repair/Upgrade"))
                out << l;
        }
        return out;
    }
    SqliteDb& db() { return DatabaseService::instance().database(); }
    // Column names come back in table order, which the tail() checks depend on to show where an
    // upgrade appended a column.
    Strings names(const char* table) { return db().columnNames(table); }
};

// Printed by each upgrade here that starts below 64. A step before 66 already creates
// item_components with isSynced, so the v66 step's ADD COLUMN hits a duplicate. That error is
// printed and the upgrade still reaches kSchemaVersion.
const QString kV66 = "Migration to v66 (isSynced): duplicate column name: isSynced";

}  // namespace

// Nothing is printed from 68. The four tables below lack deviceId at 68 (its since is 69), so the
// upgrade appends it as their last column.
TEST_F(UpgradeTest, Version68GetsOnlyTheDeviceIds) {
    EXPECT_EQ(upgradeFrom(68), QStringList{});
    EXPECT_EQ(db().userVersion(), DatabaseService::kSchemaVersion);
    for (const char* t : {"stock_requests", "expenses", "audit_logs", "member_transactions"})
        EXPECT_EQ(tail(names(t), 1), Strings{"deviceId"}) << t;
    // In the fixture list, stock_requests has deviceId before isSynced. Here it ends up after
    // isSynced, which shows the column was appended rather than placed.
    EXPECT_EQ(tail(names("audit_logs"), 3), (Strings{"cashierId", "isSynced", "deviceId"}));
    EXPECT_EQ(tail(names("stock_requests"), 3), (Strings{"transferId", "isSynced", "deviceId"}));
    // Nothing else moved: the items keep their fixture layout and row.
    EXPECT_EQ(tail(names("items"), 3), (Strings{"selectionCount", "isSynced", "lastSyncedAt"}));
    EXPECT_EQ(db().queryValue("SELECT name FROM items WHERE code = 'B1'"), "Beef");
}

// From 61, reservedQuantity (62), autoBuildEnabled (65) and isPosItem (67) are appended in step
// order. item_components, absent at 61, is created whole. stock_requests at 61 ends with isSynced
// and gains cashierName (68) and then deviceId (69).
TEST_F(UpgradeTest, Version61GetsStepsOneAnd29To35) {
    EXPECT_EQ(upgradeFrom(61), QStringList{kV66});
    EXPECT_EQ(tail(names("items"), 3), (Strings{"reservedQuantity", "autoBuildEnabled", "isPosItem"}));
    EXPECT_EQ(tail(names("pre_orders"), 4), (Strings{"depositMethod", "depositReference", "cashierName", "terminalId"}));
    EXPECT_EQ(dbtest::columns(db(), "item_components"),
              (Strings{"id:INTEGER*", "childItemId:INTEGER!", "componentItemId:INTEGER!", "ratio:REAL!", "isSynced:INTEGER=0"}));
    EXPECT_EQ(tail(names("stock_requests"), 3), (Strings{"isSynced", "cashierName", "deviceId"}));
    // The existing item takes the new columns' defaults.
    EXPECT_EQ(dumpJson(*db().queryOne("SELECT reservedQuantity, autoBuildEnabled, isPosItem FROM items")),
              R"({"reservedQuantity":0.0,"autoBuildEnabled":0,"isPosItem":1})");
}

TEST_F(UpgradeTest, Versions55To59GetStepsOneAnd27To35) {
    // Each version needs its own file. resetForTests drops the singleton's connection, and the
    // store and its -wal and -shm files are removed so writeOldStore starts from nothing. Without
    // that, the second pass would find an already upgraded file.
    for (int v : {55, 57, 59}) {
        SCOPED_TRACE(v);
        DatabaseService::resetForTests();
        QFile::remove(storePath());
        QFile::remove(storePath() + "-wal");
        QFile::remove(storePath() + "-shm");
        EXPECT_EQ(upgradeFrom(v), QStringList{kV66});
        // pre_orders appears only at 60, so for 55–59 it is created by the upgrade with every
        // column in one CREATE. The column order is therefore a single list rather than appended
        // tails.
        EXPECT_EQ(names("pre_orders"), (Strings{"id", "order_barcode", "memberPhone", "dateTime", "totalAmount", "paidAmount",
                                                "status", "notes", "cashierId", "depositMethod", "depositReference",
                                                "cashierName", "terminalId"}));
        EXPECT_TRUE(db().tableExists("pre_order_items"));
        EXPECT_EQ(tail(names("items"), 3), (Strings{"reservedQuantity", "autoBuildEnabled", "isPosItem"}));
        // Step 8 did not run: the order indexes stay as they were.
        EXPECT_EQ(db().queryValue("SELECT group_concat(orderIndex) FROM payment_methods ORDER BY id"), "0,0,0");
    }
}

TEST_F(UpgradeTest, Version54AddsTheJoinIndexesAndPreOrders) {
    // 54 lacks the version-55 join indexes. After the upgrade the file holds 30 indexes.
    // orderIndex already exists at 54 (since 54), so step 8 leaves its 0 defaults in place.
    EXPECT_EQ(upgradeFrom(54), QStringList{kV66});
    EXPECT_EQ(dbtest::indexes(db()).size(), 30u);
    EXPECT_EQ(tail(names("pre_orders"), 4), (Strings{"depositMethod", "depositReference", "cashierName", "terminalId"}));
    EXPECT_EQ(db().queryValue("SELECT group_concat(orderIndex) FROM payment_methods ORDER BY id"), "0,0,0");
}

TEST_F(UpgradeTest, Version30GetsEveryStepAndEndsWithTheNewColumns) {
    // At 30 the file lacks audit_logs (33), conversions and conversion_outputs (40) and
    // member_transactions (41). The printed lines are the steps that index or touch those tables
    // before they exist at their turn. Each failure is printed and the upgrade carries on.
    const QStringList printed = upgradeFrom(30);
    EXPECT_EQ(printed,
              (QStringList{
                  "Index creation failed (CREATE INDEX IF NOT EXISTS idx_member_transactions_phone ON "
                  "member_transactions(memberPhone)): no such table: main.member_transactions",
                  "Index creation failed (CREATE INDEX IF NOT EXISTS idx_audit_logs_datetime ON audit_logs(dateTime)): "
                  "no such table: main.audit_logs",
                  "Migration to v55 failed: no such table: main.conversion_outputs",
                  kV66,
              }));
    SqliteDb& d = db();
    EXPECT_EQ(d.userVersion(), DatabaseService::kSchemaVersion);

    // The differences an upgraded file keeps.
    EXPECT_EQ(tail(names("audit_logs"), 1), Strings{"deviceId"});
    EXPECT_EQ(tail(names("member_transactions"), 1), Strings{"deviceId"});
    // isService (43) comes in with default 0, and returnedQty (37) on stock_request_items as REAL
    // with default 0.
    const Strings items = dbtest::columns(d, "items");
    EXPECT_NE(std::find(items.begin(), items.end(), "isService:INTEGER=0"), items.end());
    const Strings sri = dbtest::columns(d, "stock_request_items");
    EXPECT_NE(std::find(sri.begin(), sri.end(), "returnedQty:REAL=0"), sri.end());
    // Upgrades add columns without foreign keys. stock_adjustments keeps only the fixture's
    // cascade on itemId, and stock_requests only its supplierId key, shown as NO ACTION because
    // the fixture gave none.
    EXPECT_EQ(dbtest::foreignKeys(d, "stock_adjustments"), Strings{"itemId>items.id:CASCADE"});
    EXPECT_EQ(dbtest::foreignKeys(d, "stock_requests"), Strings{"supplierId>suppliers.id:NO ACTION"});
    // Step 8 numbers the payment methods by ascending id.
    EXPECT_EQ(dumpJson(Json(d.query("SELECT id, orderIndex FROM payment_methods ORDER BY id"))),
              R"([{"id":3,"orderIndex":0},{"id":5,"orderIndex":1},{"id":7,"orderIndex":2}])");
    // The old rows are kept; no seed rows are added.
    EXPECT_EQ(d.queryValue("SELECT COUNT(*) FROM cashiers"), 1);
    // The PIN is checked as well as the count, so the one cashier is the fixture's own row and not
    // a seeded replacement.
    EXPECT_EQ(d.queryValue("SELECT pin FROM cashiers"), "1111");

    // These are snapshots taken before a new store is opened, because afterwards database()
    // returns the new store. Columns are compared as sets, since upgrades append columns at the
    // end while a new store declares them in its own order.
    const Strings upgradedTables = dbtest::tables(d);
    const Strings upgradedIndexes = dbtest::indexes(d);
    std::map<std::string, std::set<std::string>> upgradedColumns;
    for (const auto& t : upgradedTables) {
        const Strings c = d.columnNames(t);
        upgradedColumns[t] = std::set<std::string>(c.begin(), c.end());
    }
    // Against a new store (in a folder of its own; nothing touches the upgraded one after this).
    TestEnv freshEnv;
    // The test relies on database() now returning the store in freshEnv's folder, created new
    // there.
    SqliteDb& fresh = DatabaseService::instance().database();
    EXPECT_EQ(upgradedTables, dbtest::tables(fresh));
    for (const auto& t : dbtest::tables(fresh)) {
        const Strings c = fresh.columnNames(t);
        EXPECT_EQ(upgradedColumns[t], std::set<std::string>(c.begin(), c.end())) << t;
    }
    // Indexes the steps could not make at their turn are made at the end.
    EXPECT_EQ(upgradedIndexes, dbtest::indexes(fresh));
}

TEST_F(UpgradeTest, CurrentVersionRunsNoStep) {
    // A file written at kSchemaVersion holds every table and column listed above. Opening it must
    // print no Migration or Index line. str() converts the QString for the failure message.
    writeOldStore(storePath(), DatabaseService::kSchemaVersion);
    ConsoleCapture console;
    db();
    for (const QString& l : console.lines()) EXPECT_FALSE(l.startsWith("Migration") || l.startsWith("Index")) << str(l);
}

// A store already at this version that lacks a later index gets it when opened, and the
// sale's component look-up uses it instead of reading the whole table.
TEST_F(UpgradeTest, ACurrentStoreWithoutTheComponentIndexGetsIt) {
    // The fixture list has no idx_item_components_childItemId. Finding it after opening shows the
    // service adds it even when no version step runs. dbtest::indexes lists each index as its name
    // and table(columns).
    writeOldStore(storePath(), DatabaseService::kSchemaVersion);
    SqliteDb& d = db();
    EXPECT_EQ(d.userVersion(), DatabaseService::kSchemaVersion);
    const Strings indexes = dbtest::indexes(d);
    EXPECT_NE(std::find(indexes.begin(), indexes.end(), "idx_item_components_childItemId item_components(childItemId)"),
              indexes.end());
    std::string plan;
    for (const auto& r : d.query("EXPLAIN QUERY PLAN SELECT ic.componentItemId FROM item_components ic "
                                 "WHERE ic.childItemId = ? ORDER BY ic.id",
                                 {1}))
        plan += r["detail"].get<std::string>() + "\n";
    EXPECT_NE(plan.find("idx_item_components_childItemId"), std::string::npos) << plan;
    // A restored copy with the index is still a store of ours.
    EXPECT_TRUE(DatabaseService::hasStoreLayout(d));
}

// The batch links' index was widened to hold what a batch's sale value is summed from: a store
// of this version with the narrow one gets the wide one when opened, the period's links are
// read from it alone, and a restored copy with it is still a store of ours.
TEST_F(UpgradeTest, ACurrentStoreWithTheNarrowBatchLinkIndexGetsItWidened) {
    // The fixture writes the one-column batchId index from 55. Opening must leave it holding
    // batchId, saleItemId and quantityTaken, and must add the dateTime index on stock_batches.
    // COVERING INDEX in the plan means the BETWEEN query reads all three columns from the index
    // without reading the table.
    writeOldStore(storePath(), DatabaseService::kSchemaVersion);
    SqliteDb& d = db();
    const Strings indexes = dbtest::indexes(d);
    EXPECT_NE(std::find(indexes.begin(), indexes.end(),
                        "idx_sale_item_batch_links_batchId sale_item_batch_links(batchId,saleItemId,quantityTaken)"),
              indexes.end());
    EXPECT_NE(std::find(indexes.begin(), indexes.end(), "idx_stock_batches_datetime stock_batches(dateTime)"),
              indexes.end());
    std::string plan;
    for (const auto& r : d.query("EXPLAIN QUERY PLAN SELECT batchId, saleItemId, quantityTaken "
                                 "FROM sale_item_batch_links WHERE batchId BETWEEN ? AND ?",
                                 {1, 9}))
        plan += r["detail"].get<std::string>() + "\n";
    EXPECT_NE(plan.find("COVERING INDEX idx_sale_item_batch_links_batchId"), std::string::npos) << plan;
    EXPECT_TRUE(DatabaseService::hasStoreLayout(d));
}

// The count of rows waiting for upload reads them through partial indexes; a store from
// before them gets them on opening, and a restored copy holding them is still a store of ours.
TEST_F(UpgradeTest, Version69GetsAnIndexOfWaitingRowsPerCountedTable) {
    // 69 predates the partial indexes, and adding them prints nothing. Each index's stored SQL
    // must match exactly, WHERE clause included. The fixture's waiting rows are 1 category + 1
    // cashier + 1 item + 3 payment methods = 6.
    EXPECT_EQ(upgradeFrom(69), QStringList{});
    SqliteDb& d = db();
    EXPECT_EQ(d.userVersion(), DatabaseService::kSchemaVersion);
    for (const auto& table : DatabaseService::countedTables()) {
        const std::string name = "idx_" + table + "_unsynced";
        const Json sql = d.queryValue("SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ?", {name});
        ASSERT_TRUE(sql.is_string()) << name;
        EXPECT_EQ(sql.get<std::string>(), "CREATE INDEX " + name + " ON " + table + "(isSynced) WHERE isSynced = 0");
    }
    // The old rows are counted as before.
    EXPECT_EQ(DatabaseService::instance().getUnsyncedCount(), 6);
    EXPECT_TRUE(DatabaseService::hasStoreLayout(d));
    // One that differs from ours is foreign.
    d.exec("DROP INDEX idx_items_unsynced; CREATE INDEX idx_items_unsynced ON items(isSynced) WHERE isSynced = 1");
    // hasStoreLayout gives its reason through the optional out-parameter. An index with our name
    // but a different WHERE clause is reported as foreign under that name.
    QString why;
    EXPECT_FALSE(DatabaseService::hasStoreLayout(d, &why));
    EXPECT_EQ(why, "foreign index idx_items_unsynced");
}

// Each batch's sale value is kept on its row from this version on. An older store gets the column
// counted from its links and lines (a line since deleted, or one of a voided sale, counts
// nothing); one that already has it, opened meanwhile by an older program whose sales left it
// behind, or kept by a program whose voids left the voided sale's value in, is counted again.
TEST_F(UpgradeTest, AnOlderStoreGetsEachBatchsSaleValueCountedFromItsLinks) {
    // Each case pairs the tables a file holds with the user_version it claims.
    struct Case {
        const char* name;
        int layout;  // the version whose tables the file holds
        // The user_version written into the file. It can be below layout, for a file whose
        // saleValue column exists but was last opened at an older version.
        int version;
    } cases[] = {{"without the column", 71, 70},
                 {"with a column left behind", 72, 70},
                 {"with voided sales counted in", 72, 72}};
    // The links trace to batch 1 = 2 × 150 + 0.5 × 160 = 380 and batch 2 = 1.5 × 160 = 240. The
    // link to sale item 9 has no line, and sale item 3 belongs to voided sale 2. Batch 3 has no
    // links, so it gets 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DatabaseService::resetForTests();
        for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(storePath() + suffix);
        writeOldStore(storePath(), c.layout);
        {
            // A separate connection writes the rows and version and closes at the end of the
            // block, before the service opens the file. Foreign keys are off so that the link to
            // the missing sale item 9 can be stored.
            SqliteDb old(storePath());
            old.exec(R"(PRAGMA foreign_keys = OFF;
                INSERT INTO stock_batches (id, itemId, initialQuantity, quantity, costPrice, dateTime) VALUES
                  (1, 1, 5, 1, 100, '2024-05-01T08:00:00.000'), (2, 1, 5, 3.5, 100, '2024-05-02T08:00:00.000'),
                  (3, 1, 5, 5, 100, '2024-05-03T08:00:00.000');
                INSERT INTO sales (id, dateTime, total, paymentMode) VALUES (1, '2024-05-04T08:00:00.000', 620, 'Cash');
                INSERT INTO sales (id, dateTime, total, paymentMode, isVoided) VALUES
                  (2, '2024-05-04T09:00:00.000', 170, 'Cash', 1);
                INSERT INTO sale_items (id, saleId, itemName, price, qty, total) VALUES
                  (1, 1, 'Beef', 150, 2, 300), (2, 1, 'Beef', 160, 2, 320), (3, 2, 'Beef', 170, 1, 170);
                INSERT INTO sale_item_batch_links (saleItemId, batchId, quantityTaken, costPriceAtTime) VALUES
                  (1, 1, 2, 100), (2, 1, 0.5, 100), (2, 2, 1.5, 100), (9, 2, 4, 100), (3, 2, 1, 100);)");
            // A file that took its version as a store of 72 also got the table of 71.
            if (c.version > 70) old.exec("CREATE TABLE item_selections (itemId INTEGER PRIMARY KEY, count INTEGER NOT NULL DEFAULT 0)");
            old.setUserVersion(c.version);
            // Setting 999 on every batch makes any row that was not recounted show 999 in the
            // result, in both cases that already have the column.
            if (c.layout > 71) old.exec("UPDATE stock_batches SET saleValue = 999");
        }
        ConsoleCapture console;
        SqliteDb& d = db();
        // Recounting is done without printing any Migration line in all three cases.
        for (const QString& l : console.lines()) EXPECT_FALSE(l.startsWith("Migration")) << str(l);
        EXPECT_EQ(d.userVersion(), DatabaseService::kSchemaVersion);
        // 2 x 150 + 0.5 x 160; 1.5 x 160 (the deleted line's 4 and the voided sale's 1 count
        // nothing); never sold from.
        EXPECT_EQ(dumpJson(Json(d.query("SELECT id, saleValue FROM stock_batches ORDER BY id"))),
                  R"([{"id":1,"saleValue":380.0},{"id":2,"saleValue":240.0},{"id":3,"saleValue":0.0}])");
        QString why;
        EXPECT_TRUE(DatabaseService::hasStoreLayout(d, &why)) << str(why);
    }
}

// ---- Settings copy ----

TEST_F(UpgradeTest, PreferencesAreCopiedOncePerStoreFile) {
    // Values are copied into system_config as text: the bool as false, the double 1.0 with its
    // decimal point, the string list as a JSON array with the quote escaped. The marker is set to
    // no in the preferences themselves, and the copy writes true into the store while leaving the
    // preference alone.
    auto& p = env.prefs();
    p.setBool("auto_sync_enabled", false);
    p.setInt("auto_sync_interval", 5);
    p.setDouble("voice_announcement_speed", 1.0);
    p.setDouble("tax_rate", 0.16);
    p.setString("cloud_branch_id", "B-7");
    p.setStringList("recent", {"a", "b\"c"});
    p.setString("prefs_migrated_to_db", "no");

    {
        ConsoleCapture console;
        db();
        EXPECT_EQ(console.startingWith("Migrating preferences").size(), 1u);
    }
    auto& s = DatabaseService::instance();
    EXPECT_EQ(s.getSystemConfig("auto_sync_enabled"), "false");
    EXPECT_EQ(s.getSystemConfig("auto_sync_interval"), "5");
    EXPECT_EQ(s.getSystemConfig("voice_announcement_speed"), "1.0");
    EXPECT_EQ(s.getSystemConfig("tax_rate"), "0.16");
    EXPECT_EQ(s.getSystemConfig("cloud_branch_id"), "B-7");
    EXPECT_EQ(s.getSystemConfig("recent"), R"(["a","b\"c"])");
    EXPECT_EQ(s.getSystemConfig("prefs_migrated_to_db"), "true");
    // The preferences store itself is left as it was.
    EXPECT_EQ(p.getString("prefs_migrated_to_db"), "no");

    // After the first copy, later preference changes never reach the store. Reopening after
    // resetForTests prints no copy line, cloud_branch_id stays B-7, and the new key later is
    // absent.
    p.setString("cloud_branch_id", "B-8");
    p.setBool("later", true);
    DatabaseService::resetForTests();
    ConsoleCapture console;
    db();
    EXPECT_TRUE(console.startingWith("Migrating preferences").empty());
    EXPECT_EQ(s.getSystemConfig("cloud_branch_id"), "B-7");
    EXPECT_FALSE(DatabaseService::instance().getSystemConfig("later").has_value());
}

// Removing the marker from the store makes the next opening copy the preferences again. That copy
// replaces the stale value with the preference's B-7.
TEST_F(UpgradeTest, StoreWithoutTheMarkerReceivesThePreferencesAgain) {
    env.prefs().setString("cloud_branch_id", "B-7");
    db();
    DatabaseService::instance().removeSystemConfig("prefs_migrated_to_db");
    DatabaseService::instance().saveSystemConfig("cloud_branch_id", "stale");
    DatabaseService::resetForTests();
    // getSystemConfig on the reset singleton reopens the store, and that opening is what runs the
    // copy.
    EXPECT_EQ(DatabaseService::instance().getSystemConfig("cloud_branch_id"), "B-7");
}
