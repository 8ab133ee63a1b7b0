/*
 * Tests the upload side of the database service: reading rows whose isSynced is 0 in pages,
 * marking single rows as synced, counting waiting rows per module and in total, and counting on
 * another thread. Each test builds a fresh TestEnv and reaches the store through the
 * DatabaseService singleton, whose database() call opens it. The expected numbers depend on the
 * rows a new store is seeded with. Table names outside the service's synced list are rejected with
 * AppError, and a store that fails to open surfaces AppError to the caller as well.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include "platform/install_settings.h"
#include "services/database/database_service.h"
#include "services/database/value_addition_db_helper.h"
#include "testlib/test_env.h"

namespace {

// env is declared before service, so the test environment exists before the singleton is fetched.
// db() goes through the service, so the first call in a test opens the store in that environment.
struct SyncTest : ::testing::Test {
    TestEnv env;
    DatabaseService& service = DatabaseService::instance();
    SqliteDb& db() { return service.database(); }
};

// Waits for the count without running the caller's event loop: it finishes only when it is
// made on another thread.
qint64 countedElsewhere(QFuture<qint64> future) {
    // Spins by yielding for at most 10000 ms. A future that never finishes fails the expectation
    // and returns -1, so the test reports a failure instead of hanging.
    QElapsedTimer t;
    t.start();
    while (!future.isFinished() && t.elapsed() < 10000) QThread::yieldCurrentThread();
    EXPECT_TRUE(future.isFinished());
    return future.isFinished() ? future.result() : -1;
}

// Takes the id column of each row in row order. Batches are marked and compared through this list.
std::vector<qint64> ids(const std::vector<Json>& rows) {
    std::vector<qint64> out;
    for (const auto& r : rows) out.push_back(r["id"].get<qint64>());
    return out;
}

}  // namespace

// 120 unsynced members plus one already synced. Pages hold at most 50 rows, so 120 waiting rows
// come back as 50, 50, 20 and then an empty page. The synced row is never returned, and the final
// count is 120 marked + 1 = 121.
TEST_F(SyncTest, UnsyncedRowsComeInBatchesOfFiftyUntilMarked) {
    SqliteDb& d = db();
    {
        // All 121 inserts commit together, so no page is read while the table is half filled.
        SqliteTransaction tx(d);
        for (int i = 0; i < 120; ++i)
            d.execute("INSERT INTO members (name, phone) VALUES (?, ?)", {"M" + std::to_string(i), "+2547" + std::to_string(10000 + i)});
        d.execute("INSERT INTO members (name, phone, isSynced) VALUES ('Synced', '0799', 1)");
        tx.commit();
    }
    std::vector<size_t> sizes;
    for (;;) {
        const auto batch = service.getUnsyncedRecords("members");
        sizes.push_back(batch.size());
        if (batch.empty()) break;
        // Every column, in table order.
        EXPECT_EQ(batch[0].begin().key(), "id");
        // The members row carries all 11 of its columns, so the page is built from whole rows
        // rather than a chosen subset.
        EXPECT_EQ(batch[0].size(), 11u);
        // Marking is what moves the loop forward: each page holds rows still at isSynced = 0.
        // Without the marks, the loop would get the same rows again and never reach the empty
        // page.
        for (qint64 id : ids(batch)) service.markAsSynced("members", id);
    }
    EXPECT_EQ(sizes, (std::vector<size_t>{50, 50, 20, 0}));
    EXPECT_EQ(d.queryValue("SELECT COUNT(*) FROM members WHERE isSynced = 1"), 121);
}

// The new store's seeded category is id 1, so Meat becomes id 2. Marking 2 leaves only 1 waiting,
// and marking the absent id 999 throws nothing and changes nothing.
TEST_F(SyncTest, MarkingTouchesOnlyThatRowAndAMissingIdIsNoFailure) {
    db().execute("INSERT INTO categories (name) VALUES ('Meat')");
    service.markAsSynced("categories", 2);
    service.markAsSynced("categories", 999);
    EXPECT_EQ(ids(service.getUnsyncedRecords("categories")), std::vector<qint64>{1});
}

// value_additions and recipes exist only after ValueAdditionDbHelper::ensureTablesCreated().
// Before that, asking for their rows gives an empty list instead of an error. The item is inserted
// first so that the recipe's outputItemId 1 refers to a real row.
TEST_F(SyncTest, ProductionTablesBeforeTheirCreationGiveNoRows) {
    EXPECT_TRUE(service.getUnsyncedRecords("value_additions").empty());
    EXPECT_TRUE(service.getUnsyncedRecords("recipes").empty());
    ValueAdditionDbHelper::ensureTablesCreated();
    db().execute("INSERT INTO items (code, name, price, categoryId) VALUES ('B1', 'Beef', 600.0, 1)");
    db().execute("INSERT INTO recipes (name, outputItemId, defaultOutputQuantity) VALUES ('Mince', 1, 5.0)");
    EXPECT_EQ(service.getUnsyncedRecords("recipes").size(), 1u);
}

// db() opens the store first, so the throws below come from the name check and not from opening.
// The refused names are an unsynced table, SQLite's own table, a name carrying extra SQL, a
// wrong-case name and the empty string.
TEST_F(SyncTest, NamesOutsideTheModuleListAreRefused) {
    db();
    for (const char* bad : {"sale_items", "sqlite_master", "items WHERE 1=1; --", "Items", ""}) {
        EXPECT_THROW(service.getUnsyncedRecords(bad), AppError) << bad;
        EXPECT_THROW(service.markAsSynced(bad, 1), AppError) << bad;
    }
    // The synced list holds 18 names. It is longer than the 13 counted modules below.
    EXPECT_EQ(DatabaseService::syncedTables().size(), 18u);
}

TEST_F(SyncTest, CountsPerModuleInTheFixedOrderAndTheirSum) {
    // The new store's seeds: category 1, cashier 1 and six payment methods are unsynced.
    db().execute("INSERT INTO suppliers (name) VALUES ('Farm')");
    db().execute("INSERT INTO suppliers (name, isSynced) VALUES ('Done', 1)");
    // The keys come in the service's fixed module order, not sorted. The waiting rows add up to
    // categories 1 + suppliers 1 (Farm; Done is synced) + cashiers 1 + payment_methods 6 = 9.
    EXPECT_EQ(dumpJson(service.getUnsyncedCountsByModule()),
              R"({"categories":1,"items":0,"sales":0,"suppliers":1,"stock_adjustments":0,"cashiers":1,"members":0,)"
              R"("expenses":0,"stock_requests":0,"audit_logs":0,"payment_methods":6,"conversions":0,)"
              R"("member_transactions":0})");
    EXPECT_EQ(service.getUnsyncedCount(), 9);
    EXPECT_EQ(countedElsewhere(service.getUnsyncedCountInBackground()), 9);

    // A table that cannot be counted reports 0 and adds nothing.
    db().exec("PRAGMA foreign_keys = OFF; DROP TABLE payment_methods; PRAGMA foreign_keys = ON;");
    // Foreign keys are switched off so that the drop is not blocked by rows that refer to the
    // table. The dropped module keeps its key with 0, all 13 keys remain, and the total falls from
    // 9 to 9 - 6 = 3 in both the direct and the background count.
    const Json counts = service.getUnsyncedCountsByModule();
    EXPECT_EQ(counts.size(), 13u);
    EXPECT_EQ(counts["payment_methods"], 0);
    EXPECT_EQ(service.getUnsyncedCount(), 3);
    EXPECT_EQ(countedElsewhere(service.getUnsyncedCountInBackground()), 3);
}

// The count every 30 s read every row of each table; each now reads only its waiting rows.
TEST_F(SyncTest, EachCountedTableIsCountedThroughItsIndexOfWaitingRows) {
    // For each counted table, the query plan must name that table's partial index
    // idx_<table>_unsynced. A plan that scans the table instead fails and prints the plan.
    for (const auto& table : DatabaseService::countedTables()) {
        std::string plan;
        for (const auto& r : db().query("EXPLAIN QUERY PLAN SELECT COUNT(*) FROM " + table + " WHERE isSynced = 0"))
            plan += r["detail"].get<std::string>() + "\n";
        EXPECT_NE(plan.find("idx_" + table + "_unsynced"), std::string::npos) << table << ": " << plan;
    }
}

// Rows written while a count runs elsewhere are taken by the next one; the caller's own
// connection is never held up by it.
TEST_F(SyncTest, TheBackgroundCountFollowsTheRowsOfTheCallersConnection) {
    // The first background count starts before the 65 inserts and may finish before or after they
    // commit. Because the 40 unsynced rows commit in one transaction, it sees none or all of them.
    // The 25 rows inserted with isSynced 1 never count, so the later counts are 8 + 40 = 48.
    SqliteDb& d = db();
    QFuture<qint64> first = service.getUnsyncedCountInBackground();
    {
        SqliteTransaction tx(d);
        for (int i = 0; i < 40; ++i) d.execute("INSERT INTO categories (name) VALUES (?)", {"C" + std::to_string(i)});
        for (int i = 0; i < 25; ++i) d.execute("INSERT INTO categories (name, isSynced) VALUES (?, 1)", {"S" + std::to_string(i)});
        tx.commit();
    }
    // The new store's 8 seeds, with or without the 40 new rows: never a part of them.
    const qint64 early = countedElsewhere(first);
    EXPECT_TRUE(early == 8 || early == 48) << early;
    EXPECT_EQ(countedElsewhere(service.getUnsyncedCountInBackground()), 48);
    EXPECT_EQ(service.getUnsyncedCount(), 48);
}

TEST_F(SyncTest, AFailedOpeningReachesTheCaller) {
    // With an empty initial admin PIN the store fails to open. Both the count and the record read
    // pass that failure on as AppError, not as 0 or an empty list.
    InstallSettings::setInitialAdminPin(QString());
    EXPECT_THROW(service.getUnsyncedCount(), AppError);
    EXPECT_THROW(service.getUnsyncedRecords("items"), AppError);
}
