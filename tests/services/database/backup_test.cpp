#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <sqlite3.h>

#include "platform/app_paths.h"
#include "services/logger_service.h"
#include "services/database/store_reader.h"
#include "services/database/store_snapshot.h"
#include "services/database/production_fixture.h"

namespace {

struct BackupTest : ProductionTest {
    QString backupDir() const { return env.path("backups/daily"); }
    QString storePath() const { return AppPaths::storeDir() + "/kalvoro_pos_v4.db"; }

    qint64 itemCount() { return count("items"); }
    // Items in a file other than the store.
    static qint64 itemsIn(const QString& file) {
        SqliteDb other(file, SqliteDb::OpenMode::ReadOnly);
        return other.queryValue("SELECT COUNT(*) FROM items").get<qint64>();
    }
    // A copy of the store's current state to spoil, in the data folder.
    QString snapshot(const QString& name) {
        const QString path = runTask(service().backupDatabase(env.path("work")));
        const QString target = env.path(name);
        EXPECT_TRUE(QFile::rename(path, target));
        return target;
    }
    static void writeFile(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    void expectRefused(const QString& file) {
        SCOPED_TRACE(file.toStdString());
        const qint64 before = itemCount();
        try {
            runTask(service().restoreDatabase(file));
            ADD_FAILURE() << "restore accepted";
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), "Invalid database file.");
        }
        EXPECT_EQ(itemCount(), before);
        // Still the same working store, open for writing.
        addItem(QStringLiteral("after-%1").arg(before));
        EXPECT_EQ(itemCount(), before + 1);
        EXPECT_EQ(QDir(AppPaths::storeDir()).entryList({"*.restore*"}, QDir::Files).size(), 0);
    }
};

TEST_F(BackupTest, OneFilePerDayHoldingTheLastBackupOfTheDay) {
    addItem("A");
    const QString first = runTask(service().backupDatabase(backupDir()));
    EXPECT_EQ(first, backupDir() + "/Kalvoro_Backup_20240305.db");
    addItem("B");
    env.clock().advanceSecs(3600);
    EXPECT_EQ(runTask(service().backupDatabase(backupDir())), first);
    EXPECT_EQ(QDir(backupDir()).entryList(QDir::Files), QStringList{"Kalvoro_Backup_20240305.db"});
    EXPECT_EQ(itemsIn(first), 2);

    env.clock().advanceSecs(24 * 3600);
    addItem("C");
    const QString next = runTask(service().backupDatabase(backupDir()));
    EXPECT_EQ(QFileInfo(next).fileName(), "Kalvoro_Backup_20240306.db");
    EXPECT_EQ(QDir(backupDir()).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(itemsIn(first), 2);
    EXPECT_EQ(itemsIn(next), 3);
}

// The fallback of the snapshot must carry what is committed but only in the write-ahead log.
TEST_F(BackupTest, FallbackCopyIncludesTheWriteAheadLog) {
    for (int i = 0; i < 20; ++i) addItem(QStringLiteral("item%1").arg(i));
    ASSERT_GT(QFileInfo(storePath() + "-wal").size(), 0);
    const QString path = env.path("copy.db");
    {
        SqliteDb source(storePath(), SqliteDb::OpenMode::ReadOnly);
        StoreSnapshot::copyWithBackupApi(source, path);
    }
    EXPECT_EQ(itemsIn(path), 20);
    EXPECT_TRUE(DatabaseService::isValidDatabase(path));
}

// The snapshot reads the committed store through a connection of its own.
TEST_F(BackupTest, BackupLeavesOutWhatIsNotCommitted) {
    addItem("A");
    SqliteTransaction open(db());
    addItem("uncommitted");
    const QString path = runTask(service().backupDatabase(backupDir()));
    EXPECT_EQ(itemsIn(path), 1);
}

TEST_F(BackupTest, FailedBackupKeepsTheEarlierFileOfTheDay) {
    addItem("A");
    const QString first = runTask(service().backupDatabase(backupDir()));
    addItem("B");
    // A folder in the way of the temporary file makes both ways of writing fail.
    ASSERT_TRUE(QDir().mkpath(first + ".tmp/blocker"));
    EXPECT_ANY_THROW(runTask(service().backupDatabase(backupDir())));
    EXPECT_EQ(itemsIn(first), 1);
}

TEST_F(BackupTest, RestoreBringsBackTheBackupAndReopensTheStore) {
    addItem("A");
    addItem("B");
    const QString backup = runTask(service().backupDatabase(backupDir()));
    addItem("C");
    db().execute("UPDATE items SET stockQuantity = 9");

    runTask(service().restoreDatabase(backup));
    EXPECT_EQ(itemCount(), 2);
    EXPECT_EQ(db().queryValue("SELECT SUM(stockQuantity) FROM items").get<double>(), 0.0);
    EXPECT_EQ(db().queryValue("PRAGMA journal_mode").get<std::string>(), "wal");
    EXPECT_EQ(db().queryValue("PRAGMA foreign_keys").get<qint64>(), 1);
    addItem("D");
    EXPECT_EQ(itemCount(), 3);
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(QDir(AppPaths::storeDir()).entryList({"*.restore*"}, QDir::Files).size(), 0);
    // The chosen file is only read.
    EXPECT_EQ(itemsIn(backup), 2);
}

// A restored file is older than the live store: the hub's served requests of the live store
// stay, so a request served after the backup is still refused after the restore.
TEST_F(BackupTest, TheHubsServedRequestsOutliveARestore) {
    const qint64 now = env.clock().now().msecsSinceEpoch();
    const qint64 until = now + 120000;
    ASSERT_TRUE(service().keepServedHubRequest("before", until, now));
    const QString backup = runTask(service().backupDatabase(backupDir()));
    ASSERT_TRUE(service().keepServedHubRequest("after", until, now));

    runTask(service().restoreDatabase(backup));
    for (const char* signature : {"before", "after"})
        EXPECT_FALSE(service().keepServedHubRequest(signature, until, now)) << signature;
    EXPECT_TRUE(service().keepServedHubRequest("new", until, now));
}

// The M-Pesa prompts the till kept are newer than any backup and tell what waits on customers'
// phones: a restore keeps the live rows, ids and all, in place of the file's, since the till
// holds those ids and goes on writing to them. A file from before the table existed too.
TEST_F(BackupTest, TheKeptMpesaPromptsOfTheLiveStoreOutliveARestore) {
    const auto prompt = [](const char* reference, const char* status, Json checkout, Json receipt = nullptr) {
        return Json{{"cartId", std::string("cart-") + reference},
                    {"amount", 150.0},
                    {"phone", "0712345678"},
                    {"reference", reference},
                    {"checkoutRequestId", checkout},
                    {"status", status},
                    {"mpesaReceipt", receipt},
                    {"paidPhone", receipt.is_null() ? Json(nullptr) : Json("0712345678")},
                    {"dateTime", "2024-03-05T10:00:00.000"}};
    };
    const struct {
        const char* name;
        int version;  // the restored file's; below 74 it has no table of prompts
    } cases[] = {{"a file of this version", DatabaseService::kSchemaVersion}, {"a file from before the prompts", 73}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db().execute("DELETE FROM mpesa_prompts");
        const qint64 itemsBefore = itemCount();
        const qint64 first = service().keepMpesaPrompt(0, prompt("A", "waiting", "ws_CO_1"));
        const qint64 second = service().keepMpesaPrompt(0, prompt("B", "unknown", "ws_CO_2"));
        const QString file = snapshot(QStringLiteral("v%1.db").arg(c.version));
        if (c.version < 74) {
            SqliteDb f(file);
            f.exec("DROP TABLE mpesa_prompts; DROP TABLE hub_served_requests");
            f.setUserVersion(c.version);
        }
        addItem(QStringLiteral("after the backup %1").arg(c.version));
        // Since the backup: the first was paid, the second refused and dropped, a third not sent,
        // a fourth refused at once.
        service().keepMpesaPrompt(first, prompt("A", "paid", "ws_CO_1", "QK1"));
        service().dropMpesaPrompt(second);
        const qint64 third = service().keepMpesaPrompt(0, prompt("C", "unsent", nullptr));
        const qint64 fourth = service().keepMpesaPrompt(0, prompt("D", "waiting", "ws_CO_4"));
        service().dropMpesaPrompt(fourth);
        const std::vector<Json> live = service().keptMpesaPrompts();
        ASSERT_EQ(live.size(), 2u);

        runTask(service().restoreDatabase(file));
        EXPECT_EQ(db().userVersion(), DatabaseService::kSchemaVersion);
        EXPECT_EQ(itemCount(), itemsBefore);  // the file's data
        EXPECT_EQ(service().keptMpesaPrompts(), live);
        // The till writes to the ids it holds; a new prompt takes none it was ever given.
        service().keepMpesaPrompt(third, prompt("C", "waiting", "ws_CO_3"));
        EXPECT_EQ(db().queryValue("SELECT status FROM mpesa_prompts WHERE id = ?", {third}), "waiting");
        EXPECT_GT(service().keepMpesaPrompt(0, prompt("E", "unsent", nullptr)), fourth);
    }
}

// The workers' reads keep their connection open between reads: each must still see the
// store's last commit, hold back no checkpoint while idle, and read the restored store, not
// the file it replaced.
TEST_F(BackupTest, AWorkersKeptConnectionFollowsCommitsAndARestore) {
    const auto itemsOnWorker = [] {
        QFuture<qint64> reading = readStoreOnWorker(
            [](SqliteDb& reader) { return reader.queryValue("SELECT COUNT(*) FROM items").get<qint64>(); });
        reading.waitForFinished();
        return reading.result();
    };
    addItem("A");
    addItem("B");
    EXPECT_EQ(itemsOnWorker(), 2);
    const QString backup = runTask(service().backupDatabase(backupDir()));
    addItem("C");
    EXPECT_EQ(itemsOnWorker(), 3);

    const auto checkpoint = db().queryOne("PRAGMA wal_checkpoint(TRUNCATE)");
    ASSERT_TRUE(checkpoint.has_value());
    EXPECT_EQ(checkpoint->begin()->get<qint64>(), 0) << "a reader held the log";
    EXPECT_EQ(QFileInfo(storePath() + "-wal").size(), 0);

    runTask(service().restoreDatabase(backup));
    EXPECT_EQ(itemsOnWorker(), 2);
    addItem("D");
    EXPECT_EQ(itemsOnWorker(), 3);
}

TEST_F(BackupTest, RestoredOlderFileIsUpgraded) {
    addItem("A");
    const QString old = snapshot("old.db");
    {
        SqliteDb f(old);
        f.setUserVersion(68);
    }
    runTask(service().restoreDatabase(old));
    EXPECT_EQ(db().userVersion(), DatabaseService::kSchemaVersion);
    EXPECT_EQ(itemCount(), 1);
}

TEST_F(BackupTest, RefusedFilesLeaveTheStoreWorking) {
    for (int i = 0; i < 300; ++i) addItem(QStringLiteral("item%1").arg(i));

    writeFile(env.path("notes.txt"), "just some text, not a database\n");
    expectRefused(env.path("notes.txt"));
    expectRefused(env.path("missing.db"));
    expectRefused(env.dataDir());

    {
        SqliteDb other(env.path("other.db"));
        other.exec("CREATE TABLE products (id INTEGER PRIMARY KEY)");
    }
    expectRefused(env.path("other.db"));

    const QString trigger = snapshot("trigger.db");
    {
        SqliteDb f(trigger);
        f.exec("CREATE TRIGGER wipe AFTER INSERT ON sales BEGIN DELETE FROM items; END");
    }
    expectRefused(trigger);

    const QString view = snapshot("view.db");
    {
        SqliteDb f(view);
        f.exec("CREATE VIEW cheap AS SELECT * FROM items WHERE price < 10");
    }
    expectRefused(view);

    const QString whole = snapshot("whole.db");
    QFile in(whole);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    ASSERT_GT(bytes.size(), 16 * 4096);
    writeFile(env.path("half.db"), bytes.left(bytes.size() / 2));
    expectRefused(env.path("half.db"));
    writeFile(env.path("cut.db"), bytes.left(bytes.size() - 1000));
    expectRefused(env.path("cut.db"));
    EXPECT_TRUE(DatabaseService::isValidDatabase(whole));
}

// A backup cut short inside its last page reads well page by page (the quick check passes), but
// the index on that page has lost its rows: every later read through it misses them. Such a
// copy is refused whole and the store in use stays.
TEST_F(BackupTest, ABackupCutInsideItsLastPageIsRefused) {
    addItem("A");
    addMember("0700");
    db().execute("INSERT INTO member_transactions (memberPhone, type, amount, dateTime, isSynced) "
                 "VALUES ('0700', 0, 250, '2024-03-05T09:00:00.000', 0)");
    const QString whole = snapshot("whole.db");
    QFile in(whole);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    for (const int cut : {1, 100, 2000}) {
        const QString name = env.path(QStringLiteral("cut-%1.db").arg(cut));
        writeFile(name, bytes.left(bytes.size() - cut));
        {
            SqliteDb check(name, SqliteDb::OpenMode::ReadOnly);
            ASSERT_EQ(check.queryValue("PRAGMA quick_check"), "ok") << cut;
        }
        expectRefused(name);
    }
    EXPECT_EQ(db().queryValue("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(db().queryValue("SELECT COUNT(*) FROM member_transactions WHERE isSynced = 0"), 1);
}

// A file that could not be opened as a store (no schema version, so the create step would clash
// with its tables) is refused before anything is swapped and must not cost the old store.
TEST_F(BackupTest, RestoreThatCannotOpenPutsTheOldStoreBack) {
    addItem("A");
    const QString odd = snapshot("odd.db");
    {
        SqliteDb f(odd);
        f.setUserVersion(0);
    }
    addItem("B");
    LoggerService::resetForTests();
    try {
        runTask(service().restoreDatabase(odd));
        ADD_FAILURE() << "restore accepted";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "Invalid database file.");
    }
    EXPECT_EQ(itemCount(), 2);
    addItem("C");
    EXPECT_EQ(itemCount(), 3);
    EXPECT_EQ(QDir(AppPaths::storeDir()).entryList({"*.restore*"}, QDir::Files).size(), 0);
    LoggerService::resetForTests();
}

// A reader holding the old store's log stops its checkpoint; the restore then touches no file,
// so the commits still in the "-wal" file are never lost.
TEST_F(BackupTest, RestoreWhoseCheckpointFailsStopsBeforeTouchingAnyFile) {
    addItem("A");
    const QString backup = runTask(service().backupDatabase(backupDir()));
    addItem("B");
    addItem("C");
    ASSERT_TRUE(QFile::exists(storePath() + "-wal"));
    SqliteDb reader(storePath(), SqliteDb::OpenMode::ReadOnly);
    reader.exec("BEGIN");
    ASSERT_EQ(reader.queryValue("SELECT COUNT(*) FROM items").get<qint64>(), 3);
    sqlite3_busy_timeout(db().handle(), 0);  // fail at once instead of waiting for the reader
    const QStringList before = QDir(AppPaths::storeDir()).entryList(QDir::Files);

    try {
        runTask(service().restoreDatabase(backup));
        ADD_FAILURE() << "restore went ahead";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.message().startsWith("Restore stopped: the current data could not be saved first"))
            << qPrintable(e.message());
    }
    EXPECT_EQ(QDir(AppPaths::storeDir()).entryList(QDir::Files), before);  // no copy left, the log kept
    reader.exec("COMMIT");
    reader.close();
    EXPECT_TRUE(service().isOpen());
    EXPECT_EQ(itemCount(), 3);
    addItem("D");
    EXPECT_EQ(itemCount(), 4);
}

// Files that pass the first look (an "items" table, no foreign triggers or views) but are not a
// store of ours once upgraded: before, they replaced the store and every sale after failed.
TEST_F(BackupTest, RestoreRefusesFilesWithoutTheStoreLayoutAndSalesGoOn) {
    const qint64 beef = addItem("Beef", {.stock = 100, .cost = 40});
    const auto spoiled = [&](const QString& name, const std::string& sql) {
        const QString file = snapshot(name);
        SqliteDb f(file);
        f.exec(sql);
        return file;
    };
    const auto foreign = [&](const QString& name, int version) {
        SqliteDb f(env.path(name));
        f.exec("CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT, code TEXT, barcode TEXT)");
        f.setUserVersion(version);
        return env.path(name);
    };
    struct Case {
        const char* name;
        QString file;
    };
    const Case cases[] = {
        {"another program's file at version 7", foreign("v7.db", 7)},
        {"another program's file at version 69", foreign("v69.db", 69)},
        {"a newer version number", foreign("newer.db", DatabaseService::kSchemaVersion + 1)},
        {"a partial expression index", spoiled("partial.db", "CREATE INDEX cheap ON sales (total * 2) WHERE isVoided = 0")},
        {"an index of ours with other text",
         spoiled("redone.db", "DROP INDEX idx_sales_datetime; CREATE INDEX idx_sales_datetime ON sales (dateTime DESC)")},
        {"a unique index", spoiled("unique.db", "CREATE UNIQUE INDEX one_sale_a_day ON sales (substr(dateTime, 1, 10))")},
        {"a foreign virtual table", spoiled("virtual.db", "CREATE VIRTUAL TABLE notes USING fts5(text)")},
        {"a table missing", spoiled("missing.db", "DROP TABLE sale_payments")},
        {"a column missing", spoiled("column.db", "ALTER TABLE sales DROP COLUMN deviceId")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectRefused(c.file);
        env.clock().advanceSecs(1);
        EXPECT_NO_THROW(service().recordSale(makeSale({saleLine(beef, "Beef", 1, 100)}), 0));
    }
    EXPECT_EQ(count("sales"), static_cast<qint64>(std::size(cases)));
    EXPECT_EQ(stock(beef), 100 - static_cast<double>(std::size(cases)));
}

// The upgrade runs on the copy before the check: an older backup lacking a table that a later
// version adds is restored with it.
TEST_F(BackupTest, AnOlderBackupIsUpgradedBeforeItIsChecked) {
    const qint64 beef = addItem("Beef", {.stock = 5});
    const QString old = snapshot("v63.db");
    {
        SqliteDb f(old);
        f.exec("DROP TABLE item_components; ALTER TABLE items DROP COLUMN autoBuildEnabled");
        f.setUserVersion(63);
    }
    runTask(service().restoreDatabase(old));
    EXPECT_EQ(db().userVersion(), DatabaseService::kSchemaVersion);
    EXPECT_TRUE(db().tableExists("item_components"));
    QString why;
    EXPECT_TRUE(DatabaseService::hasStoreLayout(db(), &why)) << why.toStdString();
    EXPECT_NO_THROW(service().recordSale(makeSale({saleLine(beef, "Beef", 1, 100)}), 0));
    EXPECT_EQ(stock(beef), 4);
}

TEST_F(BackupTest, ClearTransactionsEmptiesHistoryAndRestartsItsIds) {
    const qint64 beef = addItem("Beef", {.stock = 12, .cost = 400});
    const qint64 cashier = addCashier("Ann");
    addMember("0711", 250, 0, 40);
    db().execute("INSERT INTO member_transactions (memberPhone, type, amount, dateTime) VALUES ('0711', 0, 250, 'x')");
    db().execute("UPDATE items SET reservedQuantity = 2");
    db().execute("INSERT INTO pre_orders (order_barcode, dateTime, totalAmount) VALUES ('ORD-1', 'x', 10)");
    for (int round = 0; round < 2; ++round) {
        const qint64 sale = db().insert("sales", Json{{"dateTime", "x"}, {"total", 10.0}, {"paymentMode", "Cash"}});
        const qint64 line = db().insert("sale_items", Json{{"saleId", sale}, {"itemId", beef}, {"itemName", "Beef"},
                                                           {"price", 10.0}, {"qty", 1.0}, {"total", 10.0}});
        db().insert("sale_payments", Json{{"saleId", sale}, {"method", "Cash"}, {"amount", 10.0}});
        const qint64 batch = db().insert("stock_batches", Json{{"itemId", beef}, {"initialQuantity", 1.0},
                                                               {"quantity", 1.0}, {"costPrice", 4.0}, {"dateTime", "x"}});
        db().insert("sale_item_batch_links",
                    Json{{"saleItemId", line}, {"batchId", batch}, {"quantityTaken", 1.0}, {"costPriceAtTime", 4.0}});
        db().insert("stock_adjustments", Json{{"itemId", beef}, {"itemName", "Beef"}, {"quantity", 1.0},
                                              {"reason", "Purchase"}, {"dateTime", "x"}});
        const qint64 request = db().insert("stock_requests", Json{{"dateTime", "x"}});
        db().insert("stock_request_items",
                    Json{{"requestId", request}, {"itemId", beef}, {"itemName", "Beef"}, {"orderedQty", 1.0}});
        db().insert("expenses", Json{{"description", "tea"}, {"amount", 1.0}, {"paymentMode", "Cash"}, {"dateTime", "x"}});
        db().insert("audit_logs", Json{{"dateTime", "x"}, {"action", "a"}, {"details", "d"}});
        db().insert("hardware_logs", Json{{"dateTime", "x"}, {"deviceType", "s"}, {"event", "e"}, {"details", "d"}});
        const qint64 conv = db().insert("conversions", Json{{"dateTime", "x"}, {"cashierId", cashier}, {"inputItemId", beef},
                                                            {"inputQuantity", 1.0}, {"inputCost", 1.0}});
        db().insert("conversion_outputs",
                    Json{{"conversionId", conv}, {"itemId", beef}, {"quantity", 1.0}, {"costPrice", 1.0}});
    }

    runTask(service().clearTransactions());

    for (const char* t : {"sales", "sale_items", "sale_payments", "sale_item_batch_links", "stock_batches",
                          "stock_adjustments", "stock_requests", "stock_request_items", "expenses", "audit_logs",
                          "hardware_logs", "conversions", "conversion_outputs"}) {
        EXPECT_EQ(count(t), 0) << t;
    }
    // Emptied as whole families of rows: no key is left dangling.
    EXPECT_TRUE(rows("PRAGMA foreign_key_check").empty());
    EXPECT_EQ(db().queryValue("PRAGMA foreign_keys").get<qint64>(), 1);
    EXPECT_EQ(stock(beef), 0.0);
    EXPECT_EQ(item(beef)["isSynced"], 0);
    EXPECT_EQ(reserved(beef), 2.0);
    EXPECT_EQ(item(beef)["costPrice"], 400.0);
    const Json member = *db().queryOne("SELECT credit, points FROM members WHERE phone = '0711'");
    EXPECT_EQ(member["credit"], 250.0);
    EXPECT_EQ(member["points"], 40.0);
    EXPECT_EQ(count("member_transactions"), 1);
    EXPECT_EQ(count("pre_orders"), 1);
    EXPECT_EQ(count("cashiers"), 2);

    const qint64 sale = db().insert("sales", Json{{"dateTime", "y"}, {"total", 1.0}, {"paymentMode", "Cash"}});
    EXPECT_EQ(sale, 1);
    EXPECT_EQ(db().insert("sale_items", Json{{"saleId", sale}, {"itemId", beef}, {"itemName", "Beef"}, {"price", 1.0},
                                             {"qty", 1.0}, {"total", 1.0}}),
              1);
    EXPECT_EQ(db().insert("stock_batches", Json{{"itemId", beef}, {"quantity", 1.0}, {"costPrice", 1.0}, {"dateTime", "y"}}),
              1);
    EXPECT_EQ(db().insert("stock_adjustments", Json{{"itemId", beef}, {"itemName", "Beef"}, {"quantity", 1.0},
                                                    {"reason", "Purchase"}, {"dateTime", "y"}}),
              1);
}

TEST_F(BackupTest, ClearHardwareLogsKeepsItsCounter) {
    for (int i = 0; i < 3; ++i)
        db().insert("hardware_logs", Json{{"dateTime", "x"}, {"deviceType", "s"}, {"event", "e"}, {"details", "d"}});
    service().clearHardwareLogs();
    EXPECT_EQ(count("hardware_logs"), 0);
    EXPECT_EQ(db().insert("hardware_logs", Json{{"dateTime", "x"}, {"deviceType", "s"}, {"event", "e"}, {"details", "d"}}),
              4);
}

TEST_F(BackupTest, ClearLocalCatalogKeepsHistoryThatNamesItems) {
    db().execute("INSERT INTO categories (name, isSynced) VALUES ('Meat', 1)");
    const qint64 beef = addItem("Beef", {.stock = 5, .cost = 400});
    const qint64 goat = addItem("Goat", {.stock = 5, .cost = 400});
    db().insert("stock_batches", Json{{"itemId", beef}, {"quantity", 1.0}, {"costPrice", 1.0}, {"dateTime", "x"}});
    db().insert("stock_adjustments",
                Json{{"itemId", goat}, {"itemName", "Goat"}, {"quantity", 1.0}, {"reason", "Purchase"}, {"dateTime", "x"}});
    const qint64 sale = db().insert("sales", Json{{"dateTime", "x"}, {"total", 10.0}, {"paymentMode", "Cash"}});
    db().insert("sale_items", Json{{"saleId", sale}, {"itemId", beef}, {"itemName", "Beef"}, {"price", 10.0},
                                   {"qty", 1.0}, {"total", 10.0}});

    runTask(service().clearLocalCatalog());

    EXPECT_EQ(count("items"), 0);
    const auto categories = db().query("SELECT * FROM categories");
    ASSERT_EQ(categories.size(), 1u);
    EXPECT_EQ(categories[0], (Json{{"id", 1}, {"name", "General"}, {"isSynced", 1}}));
    EXPECT_EQ(count("stock_batches") + count("stock_adjustments") + count("sales") + count("sale_items"), 4);
    EXPECT_EQ(db().queryValue("PRAGMA foreign_keys").get<qint64>(), 1);
    // The item counter is not reset.
    EXPECT_GT(addItem("Lamb"), goat);
}

}  // namespace
