/*
 * Generates a small store of the benchmark's shape into the test environment's data folder, then
 * checks it through the database service's connection. The row counts match the parameters, with
 * one batch link for each sale line. SQLite's integrity and foreign-key checks pass, and no link
 * points at a batch of another item. The id and barcode helpers land on items of the expected
 * kind. The service is reset at the end so that later tests open their own store.
 */
#include <gtest/gtest.h>

#include "bench_store.h"
#include "services/database/database_service.h"
#include "testlib/test_env.h"

// A small store of the same shape as the benchmark store: every row consistent with the schema.
TEST(BenchStore, SmallStoreIsCompleteAndConsistent) {
    TestEnv env;
    BenchStoreParams p;
    p.items = 2000;
    p.autoBuildItems = 10;
    p.batches = 4000;
    p.sales = 300;
    p.saleLines = 1000;
    p.members = 50;
    p.ledgerEntries = 200;
    p.auditRows = 100;
    generateBenchStore(env.dataDir(), p);
    auto& db = DatabaseService::instance().database();
    EXPECT_EQ(db.queryValue("SELECT COUNT(*) FROM items"), 2000);
    EXPECT_EQ(db.queryValue("SELECT COUNT(*) FROM sales"), 300);
    EXPECT_EQ(db.queryValue("SELECT COUNT(*) FROM sale_items"), 1000);
    // One link per sale line: 1,000 lines give 1,000 links.
    EXPECT_EQ(db.queryValue("SELECT COUNT(*) FROM sale_item_batch_links"), 1000);
    EXPECT_EQ(db.queryValue("SELECT COUNT(*) FROM item_components"), 10);
    EXPECT_EQ(db.queryValue("PRAGMA integrity_check"), "ok");
    EXPECT_TRUE(db.query("PRAGMA foreign_key_check").empty());
    // Links point at a batch of the line's own item.
    EXPECT_EQ(db.queryValue("SELECT COUNT(*) FROM sale_item_batch_links l JOIN sale_items si ON si.id = l.saleItemId "
                            "JOIN stock_batches b ON b.id = l.batchId WHERE b.itemId != si.itemId"),
              0);
    EXPECT_EQ(db.queryValue("SELECT isWeighted FROM items WHERE id = ?", {benchWeighedItemId(0)}), 1);
    // A counted item has all three flags at 0, so their sum must be 0.
    EXPECT_EQ(db.queryValue("SELECT isWeighted + isService + autoBuildEnabled FROM items WHERE id = ?",
                            {benchCountedItemId(3)}),
              0);
    EXPECT_EQ(db.queryValue("SELECT autoBuildEnabled FROM items WHERE id = ?", {benchAutoBuildItemId(2)}), 1);
    // Looking the item up by its generated barcode must give the code the helper gives for the
    // same index.
    EXPECT_EQ(db.queryValue("SELECT code FROM items WHERE barcode = ?", {benchItemBarcode(42)}), str(benchItemCode(42)));
    DatabaseService::resetForTests();
}
