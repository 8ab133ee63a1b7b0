/*
 * Checks that a sale is recorded all at once or not at all when the writing process is killed. A
 * child process (SALE_CRASH_WRITER) records sales in a loop on the same data folder, and the test
 * kills it five times after random delays. Afterwards, SQLite's integrity and foreign-key checks
 * must pass. Every stored sale must then have all its rows, and stock, batches, credit and points
 * must match the stored sales alone. The random seed is traced so a failed run can be repeated.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include "services/database/store_fixture.h"

namespace {

// A writer killed at random moments leaves a sound store in which every sale is whole or absent.
TEST_F(StoreTest, KilledSaleWriterLeavesOnlyWholeSales) {
    // Items 1 to 3 are the ids the writer sells. Each has forty batches of 5 with costs from 10 up
    // to 49, so sales draw across many batch rows.
    for (int i = 1; i <= 3; ++i) {
        const qint64 item = addItem(QStringLiteral("Item %1").arg(i), {.stock = 1e6, .cost = 7});
        for (int b = 0; b < 40; ++b)
            addBatch(item, 5, 10 + b, QStringLiteral("2024-01-01T08:%1:00.000").arg(b, 2, 10, QLatin1Char('0')));
    }
    addMember("0700");
    DatabaseService::resetForTests();

    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    QRandomGenerator rng(seed);
    for (int round = 0; round < 5; ++round) {
        QProcess writer;
        writer.start(QStringLiteral(SALE_CRASH_WRITER), {QStringLiteral("--data-dir"), env.dataDir()});
        ASSERT_TRUE(writer.waitForStarted(5000));
        // This waits for the writer's "recording" line, which it prints after opening the store,
        // so each kill lands inside the loop of sales. On a timeout the writer's stderr is shown.
        ASSERT_TRUE(writer.waitForReadyRead(10000)) << writer.readAllStandardError().toStdString();
        // bounded() excludes its upper end, so each delay is 30 to 299 ms.
        QThread::msleep(rng.bounded(30, 300));
        writer.kill();  // SIGKILL: no chance to finish a transaction
        ASSERT_TRUE(writer.waitForFinished(5000));
    }

    EXPECT_EQ(value("PRAGMA integrity_check"), "ok");
    EXPECT_TRUE(rows("PRAGMA foreign_key_check").empty());
    const qint64 sales = count("sales");
    // At least one sale must have survived, or the checks below would hold for an empty store.
    EXPECT_GT(sales, 0);
    // Every sale has its three lines, two payments and one credit entry.
    EXPECT_EQ(value("SELECT COUNT(*) FROM sales s WHERE "
                    "(SELECT COUNT(*) FROM sale_items WHERE saleId = s.id) != 3 OR "
                    "(SELECT COUNT(*) FROM sale_payments WHERE saleId = s.id) != 2 OR "
                    "(SELECT COUNT(*) FROM member_transactions WHERE reference = CAST(s.id AS TEXT)) != 1"),
              0);
    // One ledger entry per sale, with none left over from a sale that was cut off.
    EXPECT_EQ(count("member_transactions"), sales);
    // Stock, batches, credit and points agree with the stored sales.
    EXPECT_EQ(value("SELECT COUNT(*) FROM items i WHERE i.stockQuantity != "
                    "1e6 - (SELECT COALESCE(SUM(qty), 0) FROM sale_items WHERE itemId = i.id)"),
              0);
    // Each batch's quantity must equal its starting quantity minus what the stored links took from
    // it.
    EXPECT_EQ(value("SELECT COUNT(*) FROM stock_batches b WHERE b.quantity != "
                    "b.initialQuantity - (SELECT COALESCE(SUM(quantityTaken), 0) FROM sale_item_batch_links "
                    "WHERE batchId = b.id)"),
              0);
    EXPECT_EQ(value("SELECT COUNT(*) FROM sale_items si WHERE si.qty < "
                    "(SELECT COALESCE(SUM(quantityTaken), 0) FROM sale_item_batch_links WHERE saleItemId = si.id)"),
              0);
    // Each writer sale charges 10 to the member and earns 1 point, so both figures scale with the
    // number of stored sales.
    EXPECT_EQ(real("SELECT credit FROM members WHERE phone = '0700'"), 10.0 * sales);
    EXPECT_EQ(real("SELECT points FROM members WHERE phone = '0700'"), 1.0 * sales);
}

}  // namespace
