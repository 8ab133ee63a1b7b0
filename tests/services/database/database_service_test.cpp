/*
 * Tests the database service singleton against a real SQLite store file created inside a per-test
 * environment. Each test reaches the store through the DbTest fixture, whose db() asks the service
 * for its connection; that first request does the opening work these tests check: making the store
 * folder or falling back, moving a store from an older location, building the schema and seed
 * rows, and checking the first Admin PIN. The expected schema is kept here as maps of strings and
 * compared with what the dbtest helpers read back, so any schema change in the service must be
 * copied into these maps. Failures are checked both as thrown errors and as "DATABASE" entries in
 * the logger's queue, which the fixture clears before and after every test so entry counts start
 * at zero.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "services/database/db_test_support.h"
#include "platform/app_paths.h"
#include "platform/install_settings.h"
#include "services/database/database_service.h"
#include "services/logger_service.h"
#include "services/database/value_addition_db_helper.h"
#include "testlib/console_capture.h"
#include "testlib/test_env.h"

using dbtest::columns;
using dbtest::foreignKeys;
using Strings = std::vector<std::string>;

namespace {

// Fixture shared by every test. It pins the clock to a fixed local time and clears the logger on
// both construction and destruction, so logged() only ever sees entries made by the current test.
struct DbTest : ::testing::Test {
    TestEnv env;
    DbTest() {
        env.clock().set(DateTime::local(2024, 3, 5, 10, 0, 0));
        LoggerService::resetForTests();
    }
    ~DbTest() override { LoggerService::resetForTests(); }

    // The service is a process-wide singleton. database() opens the store lazily, so calling db()
    // is what triggers the opening and its failures in the tests below.
    DatabaseService& service() { return DatabaseService::instance(); }
    SqliteDb& db() { return service().database(); }
    // The file name must match the one the service uses. The fallback test builds the same name
    // under the fallback folder.
    QString storePath() const { return AppPaths::storeDir() + "/kalvoro_pos_v4.db"; }
    // The application-log entries flagged for the cloud, as "message|details".
    std::vector<std::string> logged() const {
        // Each queued entry must carry the "DATABASE" level. It is turned into
        // "message|stackTrace", e.g. "QUERY|Error: Table: nope | ... \nStack: ...", so tests can
        // compare one string per entry.
        std::vector<std::string> out;
        for (const auto& e : LoggerService::instance().queue()) {
            EXPECT_EQ(e["logLevel"], "DATABASE");
            out.push_back(e["message"].get<std::string>() + "|" + e["stackTrace"].get<std::string>());
        }
        return out;
    }
};

// Details of a "DATABASE" entry up to the stack line.
std::string errorPart(const std::string& entry) {
    // The first '|' is the one logged() inserted, because the messages compared here ("QUERY",
    // "INSERT", "GET_DATABASE"…) contain no bar. Bars inside the details are therefore kept.
    const auto bar = entry.find('|');
    const auto stack = entry.find("\nStack: ");
    EXPECT_NE(stack, std::string::npos) << entry;
    // Worked example: for "INSERT|Error: X\nStack: s", bar is 6 and stack is 15. The result is
    // "INSERT" + "|" + substr(7, 8), which is "INSERT|Error: X". The trace after "Stack:" is
    // dropped because it is not stable between runs.
    return entry.substr(0, bar) + "|" + entry.substr(bar + 1, stack - bar - 1);
}

// Built once on first call. Holds the 31 tables a new store gets. std::map keeps the names sorted,
// so keysOf() yields them alphabetically and dbtest::tables must list them in the same order for
// the equality at 202 to hold. Each column string must match, in order, the text dbtest::columns
// produces for that table.
const std::map<std::string, Strings>& expectedColumns() {
    static const std::map<std::string, Strings> m = {
        {"categories", {"id:INTEGER*", "name:TEXT!", "isSynced:INTEGER=0"}},
        {"items",
         {"id:INTEGER*", "code:TEXT!", "barcode:TEXT", "name:TEXT!", "price:REAL!", "costPrice:REAL!=0", "offerPrice:REAL",
          "categoryId:INTEGER!", "imagePath:TEXT", "remoteImagePath:TEXT", "isWeighted:INTEGER!=0", "isService:INTEGER!=0",
          "stockQuantity:REAL!=0", "reservedQuantity:REAL!=0", "allowUnderstock:INTEGER!=0", "autoBuildEnabled:INTEGER!=0",
          "isPosItem:INTEGER!=1", "grantPoints:INTEGER!=0", "pointsPerUnit:REAL!=0", "selectionCount:INTEGER!=0",
          "isSynced:INTEGER=0", "lastSyncedAt:TEXT"}},
        {"stock_batches",
         {"id:INTEGER*", "itemId:INTEGER!", "initialQuantity:REAL!=0", "quantity:REAL!", "costPrice:REAL!", "dateTime:TEXT!",
          "saleValue:REAL!=0", "conversionId:INTEGER", "valueAdditionId:INTEGER"}},
        {"sales",
         {"id:INTEGER*", "dateTime:TEXT!", "total:REAL!", "paymentMode:TEXT!", "memberPhone:TEXT", "isVoided:INTEGER!=0",
          "voidReason:TEXT", "cashierId:INTEGER", "mpesaReceipt:TEXT", "paymentPhone:TEXT", "cashReceived:REAL",
          "deviceId:TEXT", "isSynced:INTEGER=0", "isDiscounted:INTEGER=0"}},
        {"sale_items",
         {"id:INTEGER*", "saleId:INTEGER!", "itemId:INTEGER", "itemName:TEXT!", "price:REAL!", "costPrice:REAL!=0",
          "qty:REAL!", "total:REAL!", "margin:REAL!=0", "isDiscounted:INTEGER=0", "originalPrice:REAL=0",
          "isWeighted:INTEGER=0", "uom:TEXT='pcs'"}},
        {"sale_item_batch_links",
         {"id:INTEGER*", "saleItemId:INTEGER!", "batchId:INTEGER!", "quantityTaken:REAL!", "costPriceAtTime:REAL!"}},
        {"sale_payments", {"id:INTEGER*", "saleId:INTEGER!", "method:TEXT!", "amount:REAL!", "reference:TEXT"}},
        {"suppliers", {"id:INTEGER*", "name:TEXT!", "phone:TEXT", "email:TEXT", "isSynced:INTEGER=0"}},
        {"stock_adjustments",
         {"id:INTEGER*", "itemId:INTEGER!", "itemName:TEXT!", "quantity:REAL!", "balanceBefore:REAL!=0",
          "costPrice:REAL!=0", "reason:TEXT!", "dateTime:TEXT!", "supplierId:INTEGER", "cashierId:INTEGER",
          "isSynced:INTEGER=0"}},
        {"cashiers",
         {"id:INTEGER*", "name:TEXT!", "pin:TEXT!", "role:INTEGER!=2", "imagePath:TEXT", "permissions:TEXT",
          "isSynced:INTEGER=0"}},
        {"members",
         {"id:INTEGER*", "name:TEXT!", "phone:TEXT!", "email:TEXT", "induction_channel:TEXT", "points:REAL!=0",
          "credit:REAL!=0", "creditLimit:REAL!=0", "location_name:TEXT", "google_pin:TEXT", "isSynced:INTEGER=0"}},
        {"pre_orders",
         {"id:INTEGER*", "order_barcode:TEXT!", "memberPhone:TEXT", "dateTime:TEXT!", "totalAmount:REAL!",
          "paidAmount:REAL=0", "status:TEXT='Pending'", "notes:TEXT", "cashierId:INTEGER", "cashierName:TEXT",
          "terminalId:TEXT", "depositMethod:TEXT='Cash'", "depositReference:TEXT"}},
        {"pre_order_items",
         {"id:INTEGER*", "preOrderId:INTEGER!", "itemId:INTEGER!", "itemName:TEXT!", "price:REAL!", "qty:REAL!",
          "isWeighted:INTEGER=0", "uom:TEXT='pcs'"}},
        {"expenses",
         {"id:INTEGER*", "description:TEXT!", "amount:REAL!", "paymentMode:TEXT!", "dateTime:TEXT!", "cashierId:INTEGER",
          "isVoided:INTEGER=0", "voidReason:TEXT", "deviceId:TEXT", "isSynced:INTEGER=0"}},
        {"payment_methods",
         {"id:INTEGER*", "name:TEXT!", "isActive:INTEGER!=1", "isSystem:INTEGER!=0", "orderIndex:INTEGER=0",
          "isSynced:INTEGER=0"}},
        {"stock_requests",
         {"id:INTEGER*", "supplierId:INTEGER", "dateTime:TEXT!", "status:TEXT!='Pending'", "cashierId:INTEGER",
          "cashierName:TEXT", "requestType:TEXT='External'", "sourceBranchId:INTEGER", "transferId:INTEGER",
          "deviceId:TEXT", "isSynced:INTEGER=0"}},
        {"stock_request_items",
         {"id:INTEGER*", "requestId:INTEGER!", "itemId:INTEGER!", "itemName:TEXT!", "orderedQty:REAL!",
          "dispatchedQty:REAL!=0", "dispatchedCost:REAL!=0", "receivedQty:REAL!=0", "returnedQty:REAL!=0",
          "returnReason:TEXT"}},
        {"audit_logs",
         {"id:INTEGER*", "dateTime:TEXT!", "action:TEXT!", "details:TEXT!", "cashierId:INTEGER", "deviceId:TEXT",
          "isSynced:INTEGER=0"}},
        {"hardware_configs", {"key:TEXT*", "value:TEXT"}},
        {"system_config", {"key:TEXT*", "value:TEXT"}},
        {"label_templates", {"id:INTEGER*", "name:TEXT!", "design:TEXT!", "isSynced:INTEGER=0"}},
        {"hardware_logs", {"id:INTEGER*", "dateTime:TEXT!", "deviceType:TEXT!", "event:TEXT!", "details:TEXT!"}},
        {"pending_carts",
         {"id:INTEGER*", "dateTime:TEXT!", "cashierId:INTEGER", "memberPhone:TEXT", "note:TEXT", "cartData:TEXT!"}},
        {"conversions",
         {"id:INTEGER*", "dateTime:TEXT!", "cashierId:INTEGER!", "inputItemId:INTEGER!", "inputQuantity:REAL!",
          "inputCost:REAL!", "spoilageQuantity:REAL!=0", "notes:TEXT", "isSynced:INTEGER=0"}},
        {"conversion_outputs",
         {"id:INTEGER*", "conversionId:INTEGER!", "itemId:INTEGER!", "quantity:REAL!", "costPrice:REAL!"}},
        {"member_transactions",
         {"id:INTEGER*", "memberPhone:TEXT!", "type:INTEGER!", "amount:REAL!", "dateTime:TEXT!", "paymentMethod:TEXT",
          "reference:TEXT", "cashierName:TEXT", "deviceId:TEXT", "isSynced:INTEGER=0"}},
        {"induction_channels", {"id:INTEGER*", "name:TEXT!"}},
        {"item_components",
         {"id:INTEGER*", "childItemId:INTEGER!", "componentItemId:INTEGER!", "ratio:REAL!", "isSynced:INTEGER=0"}},
        {"item_selections", {"itemId:INTEGER*", "count:INTEGER!=0"}},
        {"mpesa_prompts",
         {"id:INTEGER*", "cartId:TEXT!", "amount:REAL!", "phone:TEXT!", "reference:TEXT!", "checkoutRequestId:TEXT",
          "status:TEXT!", "mpesaReceipt:TEXT", "paidPhone:TEXT", "dateTime:TEXT!"}},
        {"hub_served_requests", {"signature:TEXT!*", "validUntil:INTEGER!"}},
    };
    // Returned by reference to the static, so callers may keep iterators and references across
    // calls.
    return m;
}

// The six tables added later by ValueAdditionDbHelper::ensureTablesCreated, not by the opening
// itself. Together with the 31 above they make the 37 checked at 264 and 286.
const std::map<std::string, Strings>& expectedProductionColumns() {
    static const std::map<std::string, Strings> m = {
        {"recipes",
         {"id:INTEGER*", "name:TEXT!", "outputItemId:INTEGER!", "defaultOutputQuantity:REAL!", "notes:TEXT",
          "isSynced:INTEGER=0"}},
        {"recipe_inputs", {"id:INTEGER*", "recipeId:INTEGER!", "itemId:INTEGER!", "quantity:REAL!"}},
        {"value_additions",
         {"id:INTEGER*", "dateTime:TEXT!", "cashierId:INTEGER!", "outputItemId:INTEGER!", "expectedOutputQuantity:REAL!",
          "actualOutputQuantity:REAL", "status:TEXT!", "totalCost:REAL!", "notes:TEXT", "isSynced:INTEGER=0"}},
        {"value_addition_inputs",
         {"id:INTEGER*", "valueAdditionId:INTEGER!", "itemId:INTEGER!", "quantity:REAL!", "costPrice:REAL!"}},
        {"conversion_templates", {"id:INTEGER*", "parentItemId:INTEGER!", "name:TEXT", "isSynced:INTEGER=0"}},
        {"conversion_template_outputs",
         {"id:INTEGER*", "templateId:INTEGER!", "itemId:INTEGER!", "defaultQty:REAL!", "defaultCost:REAL!"}},
    };
    return m;
}

// Foreign keys for both the base and the production tables. A table missing here is expected to
// have no keys at all (see 206). Entries within one table are listed alphabetically by column, so
// dbtest::foreignKeys must return them in that order. The CASCADE entries are the chain that test
// KeysBehaveAsTheStoreRelies relies on when deleting a category.
const std::map<std::string, Strings>& expectedForeignKeys() {
    static const std::map<std::string, Strings> m = {
        {"items", {"categoryId>categories.id:CASCADE"}},
        {"stock_batches", {"itemId>items.id:CASCADE"}},
        {"sales", {"cashierId>cashiers.id:NO ACTION"}},
        {"sale_items", {"saleId>sales.id:CASCADE"}},
        {"sale_item_batch_links", {"batchId>stock_batches.id:CASCADE", "saleItemId>sale_items.id:CASCADE"}},
        {"sale_payments", {"saleId>sales.id:CASCADE"}},
        {"stock_adjustments", {"cashierId>cashiers.id:NO ACTION", "itemId>items.id:CASCADE"}},
        {"pre_orders", {"memberPhone>members.phone:NO ACTION"}},
        {"pre_order_items", {"preOrderId>pre_orders.id:CASCADE"}},
        {"expenses", {"cashierId>cashiers.id:NO ACTION"}},
        {"stock_requests", {"cashierId>cashiers.id:NO ACTION", "supplierId>suppliers.id:NO ACTION"}},
        {"stock_request_items", {"requestId>stock_requests.id:CASCADE"}},
        {"audit_logs", {"cashierId>cashiers.id:NO ACTION"}},
        {"pending_carts", {"cashierId>cashiers.id:NO ACTION"}},
        {"conversions", {"cashierId>cashiers.id:NO ACTION", "inputItemId>items.id:NO ACTION"}},
        {"conversion_outputs", {"conversionId>conversions.id:CASCADE", "itemId>items.id:NO ACTION"}},
        {"member_transactions", {"memberPhone>members.phone:NO ACTION"}},
        {"item_components", {"childItemId>items.id:CASCADE", "componentItemId>items.id:CASCADE"}},
        {"recipes", {"outputItemId>items.id:NO ACTION"}},
        {"recipe_inputs", {"itemId>items.id:NO ACTION", "recipeId>recipes.id:CASCADE"}},
        {"value_additions", {"cashierId>cashiers.id:NO ACTION", "outputItemId>items.id:NO ACTION"}},
        {"value_addition_inputs", {"itemId>items.id:NO ACTION", "valueAdditionId>value_additions.id:CASCADE"}},
        {"conversion_templates", {"parentItemId>items.id:NO ACTION"}},
        {"conversion_template_outputs", {"itemId>items.id:NO ACTION", "templateId>conversion_templates.id:CASCADE"}},
    };
    return m;
}

// Collects the map's keys in its ascending order, for comparison with the sorted table list.
Strings keysOf(const std::map<std::string, Strings>& m) {
    Strings out;
    for (const auto& [k, v] : m) out.push_back(k);
    return out;
}

}  // namespace

// ---- A new store ----

TEST_F(DbTest, NewStoreHasTheFullSchemaSeedsAndSettings) {
    // The first db() call creates the file, so the existence check at 200 must come after it.
    SqliteDb& d = db();
    EXPECT_TRUE(QFileInfo::exists(storePath()));
    // The file's user_version records the schema version reached. Later openings compare against
    // it, as the newer-file test shows.
    EXPECT_EQ(d.userVersion(), DatabaseService::kSchemaVersion);
    EXPECT_EQ(dbtest::tables(d), keysOf(expectedColumns()));
    for (const auto& [table, cols] : expectedColumns()) EXPECT_EQ(columns(d, table), cols) << table;
    // The loop runs over expectedColumns rather than expectedForeignKeys, so each of the 31 tables
    // is checked, including those that must have no key.
    for (const auto& [table, keys] : expectedColumns()) {
        const auto it = expectedForeignKeys().find(table);
        EXPECT_EQ(foreignKeys(d, table), it == expectedForeignKeys().end() ? Strings{} : it->second) << table;
    }
    // Index names and their column lists in the order dbtest::indexes returns them. Adding or
    // removing an index in the service means editing this list.
    EXPECT_EQ(dbtest::indexes(d), (Strings{
                                      "idx_audit_logs_datetime audit_logs(dateTime)",
                                      "idx_audit_logs_unsynced audit_logs(isSynced)",
                                      "idx_cashiers_unsynced cashiers(isSynced)",
                                      "idx_categories_unsynced categories(isSynced)",
                                      "idx_conversion_outputs_conversionId conversion_outputs(conversionId)",
                                      "idx_conversions_unsynced conversions(isSynced)",
                                      "idx_expenses_unsynced expenses(isSynced)",
                                      "idx_item_components_childItemId item_components(childItemId)",
                                      "idx_items_barcode items(barcode)",
                                      "idx_items_name items(name)",
                                      "idx_items_selection items(selectionCount,name,code,barcode,categoryId)",
                                      "idx_items_unsynced items(isSynced)",
                                      "idx_member_transactions_phone member_transactions(memberPhone)",
                                      "idx_member_transactions_unsynced member_transactions(isSynced)",
                                      "idx_members_unsynced members(isSynced)",
                                      "idx_payment_methods_unsynced payment_methods(isSynced)",
                                      "idx_sale_item_batch_links_batchId sale_item_batch_links(batchId,saleItemId,quantityTaken)",
                                      "idx_sale_item_batch_links_saleItemId sale_item_batch_links(saleItemId)",
                                      "idx_sale_items_saleId sale_items(saleId)",
                                      "idx_sale_payments_saleId sale_payments(saleId)",
                                      "idx_sales_datetime sales(dateTime)",
                                      "idx_sales_unsynced sales(isSynced)",
                                      "idx_stock_adjustments_itemId stock_adjustments(itemId)",
                                      "idx_stock_adjustments_unsynced stock_adjustments(isSynced)",
                                      "idx_stock_batches_datetime stock_batches(dateTime)",
                                      "idx_stock_batches_itemId stock_batches(itemId)",
                                      "idx_stock_request_items_requestId stock_request_items(requestId)",
                                      "idx_stock_requests_datetime stock_requests(dateTime)",
                                      "idx_stock_requests_unsynced stock_requests(isSynced)",
                                      "idx_suppliers_unsynced suppliers(isSynced)",
                                  }));

    // A new store is seeded with one category (id 1). Tests below count from it: one "Fruit" makes
    // 2 at 414, one "Dairy" gets id 2 at 474.
    EXPECT_EQ(dumpJson(Json(d.query("SELECT * FROM categories"))), R"([{"id":1,"name":"General","isSynced":0}])");
    // The seeded Admin cashier is id 1 and holds the PIN supplied through InstallSettings. The
    // opening refuses to seed without one (see the next section).
    EXPECT_EQ(dumpJson(Json(d.query("SELECT * FROM cashiers"))),
              R"([{"id":1,"name":"Admin","pin":"1234","role":0,"imagePath":null,"permissions":"","isSynced":0}])");
    // Six system payment methods with orderIndex 0 to 5. The guarded-delete test removes id 5 from
    // this set.
    EXPECT_EQ(dumpJson(Json(d.query("SELECT * FROM payment_methods ORDER BY id"))),
              R"([{"id":1,"name":"Mpesa","isActive":1,"isSystem":1,"orderIndex":0,"isSynced":0},)"
              R"({"id":2,"name":"Cash","isActive":1,"isSystem":1,"orderIndex":1,"isSynced":0},)"
              R"({"id":3,"name":"MPESA STK","isActive":1,"isSystem":1,"orderIndex":2,"isSynced":0},)"
              R"({"id":4,"name":"Card","isActive":1,"isSystem":1,"orderIndex":3,"isSynced":0},)"
              R"({"id":5,"name":"Member","isActive":1,"isSystem":1,"orderIndex":4,"isSynced":0},)"
              R"({"id":6,"name":"Points","isActive":1,"isSystem":1,"orderIndex":5,"isSynced":0}])");

    // SQLite leaves foreign keys off per connection unless switched on. The service switches them
    // on, and the CASCADE and fk checks in these tests depend on it.
    EXPECT_EQ(d.queryValue("PRAGMA foreign_keys"), 1);
    EXPECT_EQ(d.queryValue("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(d.queryValue("PRAGMA synchronous"), 2);  // FULL: a returned commit survives a power cut
    // The preferences copy runs during the opening and leaves this marker in system_config.
    EXPECT_EQ(service().getSystemConfig("prefs_migrated_to_db"), "true");
    // The same connection for every caller.
    EXPECT_EQ(&service().database(), &d);
}

// Opening the store first means the helper works on a fully created store, as it would after
// start-up.
TEST_F(DbTest, ProductionTablesAreAddedOnceAndKept) {
    db();
    ValueAdditionDbHelper::ensureTablesCreated();
    SqliteDb& d = db();
    // 31 base tables plus 6 production tables gives 37.
    EXPECT_EQ(dbtest::tables(d).size(), 37u);
    for (const auto& [table, cols] : expectedProductionColumns()) {
        EXPECT_EQ(columns(d, table), cols) << table;
        EXPECT_EQ(foreignKeys(d, table), expectedForeignKeys().at(table)) << table;
    }
    // The item supplies id 1, so the recipe's outputItemId satisfies its key to items.
    d.execute("INSERT INTO items (code, name, price, categoryId) VALUES ('B1', 'Beef', 600.0, 1)");
    d.execute("INSERT INTO recipes (name, outputItemId, defaultOutputQuantity) VALUES ('Mince', 1, 5.0)");
    // The second run must keep existing rows: a correct layout is left in place rather than
    // rebuilt.
    ValueAdditionDbHelper::ensureTablesCreated();
    EXPECT_EQ(d.queryValue("SELECT COUNT(*) FROM recipes"), 1);
}

TEST_F(DbTest, OldRecipesLayoutIsReplacedWithItsInputs) {
    SqliteDb& d = db();
    // An older layout: recipes without outputItemId and recipe_inputs with a stray column, each
    // holding one row.
    d.exec("CREATE TABLE recipes (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, outputItem TEXT);"
           "CREATE TABLE recipe_inputs (id INTEGER PRIMARY KEY, recipeId INTEGER, note TEXT);"
           "INSERT INTO recipes (name) VALUES ('old');"
           "INSERT INTO recipe_inputs (recipeId) VALUES (1);");
    ValueAdditionDbHelper::ensureTablesCreated();
    EXPECT_EQ(columns(d, "recipes"), expectedProductionColumns().at("recipes"));
    EXPECT_EQ(columns(d, "recipe_inputs"), expectedProductionColumns().at("recipe_inputs"));
    // Replacing the layout drops the old tables, so their rows are gone rather than carried over.
    EXPECT_EQ(d.queryValue("SELECT COUNT(*) FROM recipes"), 0);
    EXPECT_EQ(d.queryValue("SELECT COUNT(*) FROM recipe_inputs"), 0);
    EXPECT_EQ(dbtest::tables(d).size(), 37u);
}

TEST_F(DbTest, ProductionTablesStepPrintsItsFailuresAndGoesOn) {
    SqliteDb& d = db();
    // A view named "recipes" without outputItemId cannot be dropped as a table.
    d.exec("CREATE VIEW recipes AS SELECT 1 AS id");
    // Captures console output. The helper reports errors by printing, not by logging or throwing.
    ConsoleCapture console;
    EXPECT_NO_THROW(ValueAdditionDbHelper::ensureTablesCreated());
    EXPECT_TRUE(console.has("Error creating value addition tables: use DROP VIEW to delete view recipes"));
    // The error stopped the helper before it created the tables that follow, yet it still returned
    // normally.
    EXPECT_FALSE(d.tableExists("recipe_inputs"));
    EXPECT_FALSE(d.tableExists("value_additions"));
}

TEST_F(DbTest, KeysBehaveAsTheStoreRelies) {
    SqliteDb& d = db();
    d.exec(R"(INSERT INTO categories (name) VALUES ('Meat');
        INSERT INTO items (code, name, price, categoryId) VALUES ('B1', 'Beef', 600.0, 2);
        INSERT INTO items (code, name, price, categoryId) VALUES ('G1', 'Goat', 700.0, 1);
        INSERT INTO stock_batches (itemId, initialQuantity, quantity, costPrice, dateTime) VALUES (1, 5, 5, 400, 't');
        INSERT INTO sales (id, dateTime, total, paymentMode) VALUES (10, 't', 600.0, 'Cash');
        INSERT INTO sale_items (saleId, itemId, itemName, price, qty, total) VALUES (10, 1, 'Beef', 600, 1, 600);
        INSERT INTO sale_item_batch_links (saleItemId, batchId, quantityTaken, costPriceAtTime) VALUES (1, 1, 1, 400);
        INSERT INTO sale_payments (saleId, method, amount) VALUES (10, 'Cash', 600);
        INSERT INTO conversions (dateTime, cashierId, inputItemId, inputQuantity, inputCost) VALUES ('t', 1, 2, 1, 1);)");
    // Runs one statement and reduces the outcome to "ok", "fk", "unique" or "other", so each
    // expectation states which rule fired.
    const auto fails = [&d](const char* sql) {
        try {
            d.execute(sql);
            return std::string("ok");
        } catch (const SqliteError& e) {
            return std::string(e.isForeignKey() ? "fk" : e.isUnique() ? "unique" : "other");
        }
    };
    EXPECT_EQ(fails("DELETE FROM items WHERE id = 2"), "fk");  // named by a conversion
    // Same code 'B1' as item 1: item codes are unique.
    EXPECT_EQ(fails("INSERT INTO items (code, name, price, categoryId) VALUES ('B1', 'x', 1, 1)"), "unique");
    // The first member with phone '0700' succeeds, so the second one fails only on the unique
    // phone.
    EXPECT_EQ(fails("INSERT INTO members (name, phone) VALUES ('A', '0700')"), "ok");
    EXPECT_EQ(fails("INSERT INTO members (name, phone) VALUES ('B', '0700')"), "unique");
    // memberPhone points at members.phone, and no member has '0799'.
    EXPECT_EQ(fails("INSERT INTO pre_orders (order_barcode, memberPhone, dateTime, totalAmount) VALUES ('A001', '0799', 't', 1)"), "fk");
    // A NULL memberPhone is not checked against members. The following duplicate order_barcode
    // then fails as unique.
    EXPECT_EQ(fails("INSERT INTO pre_orders (order_barcode, dateTime, totalAmount) VALUES ('A001', 't', 1)"), "ok");
    EXPECT_EQ(fails("INSERT INTO pre_orders (order_barcode, dateTime, totalAmount) VALUES ('A001', 't', 1)"), "unique");
    EXPECT_EQ(fails("INSERT INTO member_transactions (memberPhone, type, amount, dateTime) VALUES ('0799', 0, 1, 't')"), "fk");
    // Cashier 9 does not exist. The next insert leaves cashierId NULL and passes.
    EXPECT_EQ(fails("INSERT INTO expenses (description, amount, paymentMode, dateTime, cashierId) VALUES ('x', 1, 'Cash', 't', 9)"), "fk");
    EXPECT_EQ(fails("INSERT INTO expenses (description, amount, paymentMode, dateTime) VALUES ('x', 1, 'Cash', 't')"), "ok");

    // Deleting the category takes its item, the item's batch and that batch's link.
    EXPECT_EQ(fails("DELETE FROM categories WHERE id = 2"), "ok");
    // Only item 2 ("Goat", category 1) remains.
    EXPECT_EQ(d.queryValue("SELECT COUNT(*) FROM items"), 1);
    EXPECT_EQ(d.queryValue("SELECT COUNT(*) FROM stock_batches"), 0);
    EXPECT_EQ(d.queryValue("SELECT COUNT(*) FROM sale_item_batch_links"), 0);
    EXPECT_EQ(d.queryValue("SELECT COUNT(*) FROM sale_items"), 1);  // sale lines name items without a key
    // sale_items and sale_payments both cascade from sales, so deleting sale 10 empties both.
    EXPECT_EQ(fails("DELETE FROM sales WHERE id = 10"), "ok");
    EXPECT_EQ(d.queryValue("SELECT COUNT(*) FROM sale_items"), 0);
    EXPECT_EQ(d.queryValue("SELECT COUNT(*) FROM sale_payments"), 0);
}

// ---- Opening ----

// How long a new store takes to open is measured by bench_store_open.

TEST_F(DbTest, MissingAdminPinFailsTheOpeningOnceLoggedAndTheNextCallOpens) {
    // An empty PIN stands for "no PIN", whatever the environment provided.
    InstallSettings::setInitialAdminPin(QString());  // none, whatever the environment holds
    try {
        db();
        FAIL() << "opened without a PIN";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(),
                  "A new store needs the first PIN of the \"Admin\" cashier: start with --initial-admin-pin PIN or set "
                  "KALVORO_INITIAL_ADMIN_PIN.");
    }
    // A failed opening leaves the service closed, so the next db() call tries again from the
    // start.
    EXPECT_FALSE(service().isOpen());
    ASSERT_EQ(logged().size(), 1u);
    EXPECT_EQ(errorPart(logged()[0]),
              "GET_DATABASE|Error: A new store needs the first PIN of the \"Admin\" cashier: start with "
              "--initial-admin-pin PIN or set KALVORO_INITIAL_ADMIN_PIN.");
    {
        // The create step was rolled back: no tables, version 0.
        SqliteDb raw(storePath());
        EXPECT_EQ(raw.userVersion(), 0);
        EXPECT_TRUE(dbtest::tables(raw).empty());
    }
    // Each of these values is refused. Every refusal is a fresh attempt that logs again, so the
    // count goes from 1 to 5 at 370.
    for (const char* bad : {"123", "12345", "12a4", " 1234"}) {
        InstallSettings::setInitialAdminPin(QString(bad));
        EXPECT_THROW(db(), AppError) << bad;
    }
    EXPECT_EQ(logged().size(), 5u);

    // "0420" is accepted, and its leading zero survives because the PIN is stored as text.
    InstallSettings::setInitialAdminPin(QStringLiteral("0420"));
    EXPECT_EQ(db().queryValue("SELECT pin FROM cashiers WHERE id = 1"), "0420");
    EXPECT_EQ(db().userVersion(), DatabaseService::kSchemaVersion);
    // A successful opening adds no log entry.
    EXPECT_EQ(logged().size(), 5u);
}

TEST_F(DbTest, UnreadableFileFailsEachOpeningUntilItIsGone) {
    QDir().mkpath(AppPaths::storeDir());
    {
        // 4096 bytes of 'x' do not form an SQLite file header, so opening or reading it fails.
        QFile f(storePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    // No failure is remembered between calls: both attempts hit the file again, and each logs one
    // entry.
    EXPECT_THROW(db(), SqliteError);
    EXPECT_THROW(db(), SqliteError);
    ASSERT_EQ(logged().size(), 2u);
    EXPECT_EQ(errorPart(logged()[0]), "GET_DATABASE|Error: file is not a database");
    // With the bad file gone, the next request creates a new store.
    QFile::remove(storePath());
    EXPECT_EQ(db().userVersion(), DatabaseService::kSchemaVersion);
}

TEST_F(DbTest, NewerFileOpensWithoutASchemaStepAndTakesTheCurrentVersion) {
    QDir().mkpath(AppPaths::storeDir());
    {
        SqliteDb raw(storePath());
        // A user_version one above the current schema stands for a file written by a later build.
        // Its table and row must survive the opening.
        raw.exec("CREATE TABLE future (a TEXT); INSERT INTO future VALUES ('kept'); PRAGMA user_version = " +
                 std::to_string(DatabaseService::kSchemaVersion + 1));
    }
    ConsoleCapture console;
    SqliteDb& d = db();
    // No schema step runs on such a file, but its user_version is set back to the current value.
    EXPECT_EQ(d.userVersion(), DatabaseService::kSchemaVersion);
    EXPECT_EQ(dbtest::tables(d), Strings{"future"});
    EXPECT_EQ(d.queryValue("SELECT a FROM future"), "kept");
    // Nothing starting with "Migration" is printed, so no schema step ran.
    EXPECT_TRUE(console.startingWith("Migration").empty());
    // The settings copy has no table to write to: printed, and the opening goes on.
    EXPECT_EQ(console.startingWith("Preferences migration failed: ").size(), 1u);
}

TEST_F(DbTest, ClosedConnectionIsOpenedAgainByTheNextRequest) {
    // The insert goes through the open connection. The count of 2 at 414 (seed plus "Fruit") shows
    // the reopened connection sees committed data.
    db().execute("INSERT INTO categories (name) VALUES ('Fruit')");
    db().close();
    EXPECT_FALSE(service().isOpen());
    EXPECT_EQ(db().queryValue("SELECT COUNT(*) FROM categories"), 2);
}

TEST_F(DbTest, StoreFolderFallsBackWhenItCannotBeMade) {
    // A plain file where the store folder should be.
    QDir().mkpath(env.dataDir());
    {
        // An empty file at the folder's path makes creating the folder fail.
        QFile f(AppPaths::storeDir());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ConsoleCapture console;
    EXPECT_EQ(db().path(), AppPaths::storeFallbackDir() + "/kalvoro_pos_v4.db");
    EXPECT_EQ(AppPaths::storeFallbackDir(), env.dataDir() + "/config/KalvoroPOS");
    // The printed line starts with the failed folder and ends with the fallback folder. The text
    // between the parentheses varies, so it is not compared.
    const auto lines = console.startingWith(AppPaths::storeDir() + " directory creation failed (");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].endsWith("), falling back to " + AppPaths::storeFallbackDir() + "...")) << str(lines[0]);
}

TEST_F(DbTest, FileAtAnOlderLocationIsMovedOnce) {
    // An older store whose last changes still sit in its write-ahead log.
    const QString docsOld = AppPaths::documentsDir() + "/.pos/kalvoro_pos_v4.db";
    const QString supportOld = AppPaths::appSupportDir() + "/.pos/kalvoro_pos_v4.db";
    QDir().mkpath(AppPaths::appSupportDir() + "/.pos");
    QDir().mkpath(AppPaths::documentsDir() + "/.pos");
    {
        SqliteDb& d = db();
        d.execute("INSERT INTO categories (name) VALUES ('From support')");
        // The copies take the -wal file as well, because committed changes may still sit only in
        // the log. Copying just the main file could lose the insert.
        ASSERT_TRUE(QFile::exists(storePath() + "-wal"));
        ASSERT_TRUE(QFile::copy(storePath(), supportOld));
        ASSERT_TRUE(QFile::copy(storePath() + "-wal", supportOld + "-wal"));
        d.execute("UPDATE categories SET name = 'From documents' WHERE id = 2");
        ASSERT_TRUE(QFile::copy(storePath(), docsOld));
        ASSERT_TRUE(QFile::copy(storePath() + "-wal", docsOld + "-wal"));
    }
    // Drops the singleton's connection so the next db() opens afresh. The current files are then
    // deleted so no store exists at the current path.
    DatabaseService::resetForTests();
    QFile::remove(storePath());
    QFile::remove(storePath() + "-wal");
    QFile::remove(storePath() + "-shm");

    {
        ConsoleCapture console;
        // "From support" shows the application-support copy was chosen when both older copies
        // exist. The renamed original at 459 shows it was moved rather than copied.
        EXPECT_EQ(db().queryValue("SELECT name FROM categories WHERE id = 2"), "From support");
        EXPECT_TRUE(console.has("Database successfully auto-migrated from " + supportOld + " to " + storePath()));
    }
    EXPECT_FALSE(QFile::exists(supportOld));
    EXPECT_TRUE(QFile::exists(supportOld + ".bak"));
    EXPECT_TRUE(QFile::exists(docsOld));  // a file now exists at the current path

    // A store now exists at the current path, so this opening finds no reason to move anything and
    // leaves the documents copy untouched.
    DatabaseService::resetForTests();
    ConsoleCapture console;
    EXPECT_EQ(db().queryValue("SELECT name FROM categories WHERE id = 2"), "From support");
    EXPECT_TRUE(console.startingWith("Database successfully auto-migrated").empty());
    EXPECT_TRUE(QFile::exists(docsOld));
    EXPECT_FALSE(QFile::exists(docsOld + ".bak"));
}

TEST_F(DbTest, TransactionHelperCommitsOrRollsBack) {
    // The callback's return value is passed back. The new category gets id 2 because the seeded
    // "General" is 1.
    const qint64 id = service().transaction([](SqliteDb& d) {
        return d.insert("categories", Json{{"name", "Dairy"}});
    });
    EXPECT_EQ(id, 2);
    // The second insert breaks the key to categories (id 99 does not exist). The error propagates,
    // and the "Bakery" row from the same callback is rolled back with it.
    EXPECT_THROW(service().transaction([](SqliteDb& d) {
        d.insert("categories", Json{{"name", "Bakery"}});
        d.insert("items", Json{{"code", "X"}, {"name", "x"}, {"price", 1.0}, {"categoryId", 99}});
    }),
                 SqliteError);
    EXPECT_EQ(db().queryValue("SELECT COUNT(*) FROM categories"), 2);
    // After the rollback no transaction stays open on the shared connection.
    EXPECT_FALSE(db().inTransaction());
}

// ---- Guarded operations ----

TEST_F(DbTest, GuardedOperationsReturnTheirResults) {
    SqliteDb& d = db();
    // safeInsert returns the new row's id: 1, since the items table starts empty.
    EXPECT_EQ(service().safeInsert("items", Json{{"code", "B1"}, {"barcode", "123"}, {"name", "Beef"}, {"price", 600.0}, {"categoryId", 1}}), 1);
    EXPECT_EQ(service().safeQuery("categories").size(), 1u);
    // Placeholders in the condition take their values from the array in order: code = "B1", price
    // = 600.0.
    const auto rows = service().safeQuery("items", QStringLiteral("code = ? AND price = ?"), Json::array({"B1", 600.0}));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["barcode"], "123");
    // A column given no value becomes NULL.
    EXPECT_EQ(service().safeUpdate("items", Json{{"barcode", nullptr}, {"price", 650.0}}, QStringLiteral("id = ?"), Json::array({1})), 1);
    EXPECT_TRUE(d.queryValue("SELECT barcode FROM items WHERE id = 1").is_null());
    // safeDelete takes an array of ids. Deleting an id already gone returns 0, not an error.
    EXPECT_EQ(service().safeDelete("payment_methods", Json::array({5})), 1);
    EXPECT_EQ(d.queryValue("SELECT group_concat(id) FROM payment_methods"), "1,2,3,4,6");
    EXPECT_EQ(service().safeDelete("payment_methods", Json::array({5})), 0);
    // Successful guarded calls add no log entry.
    EXPECT_TRUE(logged().empty());
}

TEST_F(DbTest, GuardedOperationsLogTheirExactTextsAndRethrow) {
    SqliteDb& d = db();
    d.execute("INSERT INTO items (code, name, price, categoryId) VALUES ('B1', 'Beef', 600.0, 1)");
    // Sale 1 names cashier 1, so deleting that cashier at 513 must fail on the key.
    d.execute("INSERT INTO sales (id, dateTime, total, paymentMode, cashierId) VALUES (1, 't', 1, 'Cash', 1)");

    EXPECT_THROW(service().safeQuery("nope", QStringLiteral("id = ? AND name = ?"), Json::array({5, "Beef"})), SqliteError);
    EXPECT_THROW(service().safeQuery("nope"), SqliteError);
    // No code is given, and items.code is NOT NULL.
    EXPECT_THROW(service().safeInsert("items", Json{{"name", "No code"}, {"price", 1.0}, {"categoryId", 1}}), SqliteError);
    EXPECT_THROW(service().safeUpdate("items", Json{{"categoryId", 99}}, QStringLiteral("id = ?"), Json::array({1})), SqliteError);
    // std::nullopt for both condition and arguments means no WHERE clause.
    EXPECT_EQ(service().safeUpdate("items", Json{{"price", 2.5}}, std::nullopt, std::nullopt), 1);
    try {
        service().safeDelete("cashiers", Json::array({1}));
        FAIL() << "deleted a cashier a sale names";
    } catch (const SqliteError& e) {
        EXPECT_TRUE(e.isForeignKey());  // the caller still sees the store's own error
    }

    const auto entries = logged();
    ASSERT_EQ(entries.size(), 5u);
    // A failed query logs the table, condition, arguments and the store's message. When no
    // condition or arguments were given, each appears as "null" (see 523).
    EXPECT_EQ(errorPart(entries[0]),
              "QUERY|Error: Table: nope | Where: id = ? AND name = ? | Args: [5, Beef] | Error: no such table: nope");
    EXPECT_EQ(errorPart(entries[1]), "QUERY|Error: Table: nope | Where: null | Args: null | Error: no such table: nope");
    // An insert's entry names only the table and the error; the inserted values are not logged.
    EXPECT_EQ(errorPart(entries[2]), "INSERT|Error: Table: items | Error: NOT NULL constraint failed: items.code");
    EXPECT_EQ(errorPart(entries[3]),
              "UPDATE|Error: Table: items | Where: id = ? | Args: [1] | Error: FOREIGN KEY constraint failed");
    EXPECT_EQ(errorPart(entries[4]),
              "DELETE|Error: Table: cashiers | Where: id = ? | Args: [1] | Error: FOREIGN KEY constraint failed");
    // The update without a condition changed every row and logged nothing.
    EXPECT_EQ(d.queryValue("SELECT price FROM items"), 2.5);
}

// The log goes to a file beside the backups and up to the cloud: a member's phone in a failed
// query's arguments is written masked, in both.
TEST_F(DbTest, AGuardedOperationLogsAMembersPhoneMasked) {
    SqliteDb& d = db();
    // Two members with distinct phones. The update below gives the first one the second one's
    // phone.
    d.execute("INSERT INTO members (name, phone) VALUES ('Amina', '0712345678'), ('Baraka', '0722000333')");
    // Taking another member's phone breaks the unique phone.
    EXPECT_THROW(service().safeUpdate("members", Json{{"phone", "0722000333"}}, QStringLiteral("phone = ?"),
                                      Json::array({"0712345678"})),
                 SqliteError);
    const auto entries = logged();
    ASSERT_EQ(entries.size(), 1u);
    // The argument phone "0712345678" is logged with its first four and last three digits kept and
    // the middle replaced: "0712***678". The new value in the update's data is not logged at all,
    // as with inserts.
    EXPECT_EQ(errorPart(entries[0]),
              "UPDATE|Error: Table: members | Where: phone = ? | Args: [0712***678] | Error: UNIQUE constraint failed: "
              "members.phone");
    QFile file(LoggerService::instance().logFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("Args: [0712***678]")) << text.toStdString();
    // The log file holds the full text. Checking that "345678" is absent proves the unmasked tail
    // never reached the file.
    EXPECT_FALSE(text.contains("345678")) << text.toStdString();
}

TEST_F(DbTest, GuardedOperationAfterAFailedOpeningLogsBoth) {
    // No PIN, so the opening triggered inside safeQuery fails.
    InstallSettings::setInitialAdminPin(QString());
    // The opening's AppError reaches the caller unchanged in type. It is logged twice: once by the
    // opening and once by the guarded query that wrapped it.
    EXPECT_THROW(service().safeQuery("items", QStringLiteral("id = ?"), Json::array({1})), AppError);
    const auto entries = logged();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].substr(0, 13), "GET_DATABASE|");
    EXPECT_EQ(errorPart(entries[1]),
              "QUERY|Error: Table: items | Where: id = ? | Args: [1] | Error: A new store needs the first PIN of the "
              "\"Admin\" cashier: start with --initial-admin-pin PIN or set KALVORO_INITIAL_ADMIN_PIN.");
}

// ---- Key-value settings ----

TEST_F(DbTest, SystemConfigReadsWritesAndRemoves) {
    auto& s = service();
    EXPECT_FALSE(s.getSystemConfig("branch_name").has_value());
    // Saving an existing key replaces its value. The count at 573 shows one row, not two.
    s.saveSystemConfig("branch_name", "Kilimani");
    s.saveSystemConfig("branch_name", "Westlands");
    EXPECT_EQ(s.getSystemConfig("branch_name"), "Westlands");
    EXPECT_EQ(db().queryValue("SELECT COUNT(*) FROM system_config WHERE key = 'branch_name'"), 1);
    // A key full of SQL syntax is stored and read back literally, and items still exists at 579,
    // so keys reach the store as bound values rather than spliced into the SQL.
    s.saveSystemConfig("quote'; DROP TABLE items; --", "x");
    EXPECT_EQ(s.getSystemConfig("quote'; DROP TABLE items; --"), "x");
    s.removeSystemConfig("branch_name");
    // Removing a key that is already gone is not an error.
    s.removeSystemConfig("branch_name");
    EXPECT_FALSE(s.getSystemConfig("branch_name").has_value());
    EXPECT_TRUE(db().tableExists("items"));
}

// Commits that never pause for a whole second (a busy till, an import) still let the log start
// over from its beginning once a forced checkpoint has copied it. Before, the log only ever grew
// while they kept coming (to 650 MB over a thousand sales), and with it every commit's cost.
// A log that starts over writes over the file's first frames: the file stops growing.
TEST_F(DbTest, TheLogStartsOverWhileCommitsNeverPause) {
    // Lowers the service's two checkpoint page thresholds so a checkpoint comes within a few
    // commits.
    DatabaseService::setCheckpointPagesForTests(16, 64);
    // The destructor runs when the test ends, putting back 1000 and 10000 so later tests in the
    // same process see those values.
    struct Restore {
        ~Restore() { DatabaseService::setCheckpointPagesForTests(1000, 10000); }
    } restore;
    // A table used only for bulk writes, so the log grows quickly.
    db().exec("CREATE TABLE filler (data BLOB)");
    const QString wal = storePath() + "-wal";
    qint64 size = 0;
    int commitsWithoutGrowth = 0;
    QElapsedTimer t;
    t.start();
    // Stops after 50 commits in a row without the log file growing, or after 10 seconds.
    while (commitsWithoutGrowth < 50 && t.elapsed() < 10000) {
        // Each 8000-byte random blob fills several pages, so every commit appends frames to the
        // log.
        db().exec("INSERT INTO filler (data) VALUES (randomblob(8000))");  // three pages or more
        // Runs any queued Qt events between commits, as a live event loop would.
        QCoreApplication::processEvents();
        const qint64 now = QFileInfo(wal).size();
        // The counter resets each time the file grows past its largest size so far. For sizes 100,
        // 200, 200, 150 it goes 0, 0, 1, 2.
        commitsWithoutGrowth = now > size ? 0 : commitsWithoutGrowth + 1;
        size = std::max(size, now);
    }
    // Reaching 50 means the log was being overwritten from its start rather than extended. On
    // failure the message reports the largest size seen and the time spent.
    EXPECT_EQ(commitsWithoutGrowth, 50) << "the log grew to " << size << " bytes in " << t.elapsed() << " ms";
}
