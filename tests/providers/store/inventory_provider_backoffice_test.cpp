/*
 * Exercises the inventory provider's back-office work: stock adjustments under each governance
 * mode, bulk purchases, conversions and their reversal, value-addition runs, recipes and breakdown
 * templates, and the paging of conversions, audit entries and adjustments. Each test starts the
 * provider through startIn, so the governance mode preference is set before the first load. The
 * TransferCloud fake records uplinks and counts full syncs, and the tests compare those records
 * against what the mode should cause. ProductionTest adds three items (Beef 50, Steak 0, Mince 0)
 * and the first cashier's id, then builds conversions and runs over them. The paging tests hold
 * storeFileMutex while a detached page load starts, so the worker waits while the store is changed
 * under it.
 */
#include "providers/store/backoffice_fixture.h"
#include "services/database/store_reader.h"
#include "services/database/value_addition_db_helper.h"
#include "support/async.h"
#include "support/app_error.h"

namespace {

// Builds a stock movement stamped with the fake clock's current time. supplierName stays empty
// unless it is given; the bulk-purchase test relies on that difference to pick the supplier shown
// in the audit text.
StockAdjustment movement(qint64 itemId, const QString& name, double qty, const QString& reason,
                         std::optional<QString> supplierName = {}) {
    StockAdjustment a;
    a.itemId = itemId;
    a.itemName = name;
    a.quantity = qty;
    a.reason = reason;
    a.dateTime = Clock::instance().now();
    a.supplierName = supplierName;
    return a;
}

// The item ids and the admin id stay zero until startProduction fills them, so every
// ProductionTest must call it first.
struct ProductionTest : BackOfficeTest {
    qint64 beef = 0, steak = 0, mince = 0;
    qint64 admin = 0;

    // The items are added before the provider starts so that its first load lists them. admin is
    // the lowest cashier id, which the conversions and runs built below record as their cashier.
    InventoryProvider& startProduction(const char* mode = "unified") {
        beef = addItem("Beef", 50);
        steak = addItem("Steak", 0);
        mince = addItem("Mince", 0);
        admin = value("SELECT id FROM cashiers ORDER BY id LIMIT 1").get<qint64>();
        return startIn(mode);
    }
    // Turns `input` units of beef into 4 steak and 6 mince. The outputs do not scale with the
    // input: conversion(0.5) still yields 4 and 6. With the default of 10, the conversion test
    // expects beef to go from 50 to 40 and steak from 0 to 4.
    Conversion conversion(double input = 10) {
        Conversion c;
        c.dateTime = Clock::instance().now();
        c.cashierId = admin;
        c.inputItemId = beef;
        c.inputQuantity = input;
        c.inputCost = 400;
        ConversionOutput s;
        s.itemId = steak;
        s.quantity = 4;
        s.costPrice = 600;
        ConversionOutput m;
        m.itemId = mince;
        m.quantity = 6;
        m.costPrice = 300;
        c.outputs = {s, m};
        return c;
    }
    // A pending run that turns inputQty of beef into the same expected quantity of mince.
    // totalCost is inputQty times the 400 cost price, so run(5) costs 2000, and starting it takes
    // beef from 50 to 45.
    ValueAddition run(double inputQty = 5) {
        ValueAddition v;
        v.dateTime = Clock::instance().now();
        v.cashierId = admin;
        v.outputItemId = mince;
        v.expectedOutputQuantity = inputQty;
        v.status = "PENDING";
        v.totalCost = inputQty * 400;
        ValueAdditionInput in;
        in.itemId = beef;
        in.quantity = inputQty;
        in.costPrice = 400;
        v.inputs = {in};
        return v;
    }
};

// ---- Adjustments and the governance mode ----

TEST_F(BackOfficeTest, AnAdjustmentIsAuditedReloadedAndTakesTheStockStepOfTheMode) {
    // Each case pairs a mode text with whether the adjustment goes up at once. "Unified" with a
    // capital letter is expected to behave like isolated, so the mode text must match exactly.
    struct Case {
        const char* mode;
        bool uploadsAtOnce;
    };
    // Each case adds its own item, named after its mode, and removes its rows at the end, so every
    // case starts from the same store.
    for (const Case c : {Case{"unified", true}, Case{"isolated", false}, Case{"Unified", false}}) {
        SCOPED_TRACE(c.mode);
        const qint64 milk = addItem(QStringLiteral("Milk %1").arg(c.mode), 20);
        auto& p = startIn(c.mode);
        loginAdmin();
        // A full synchronisation brings a level from the cloud; only a reload after it shows it.
        remote->duringFullSync = [&] { db().execute("UPDATE items SET stockQuantity = 99 WHERE id = ?", {milk}); };
        // The uplinks are cleared and the sync count is taken after the start, so only the
        // adjustment's own cloud steps are compared.
        remote->uplinks.clear();
        const int syncs = remote->fullSyncs;

        runTask(p.addAdjustment(movement(milk, "Milk", -2.5, "Spoilage")));
        EXPECT_EQ(lastAudit(), "Adjusted Milk: -2.5 (Spoilage)");
        EXPECT_EQ(auditRows().back()["action"], "stockAdjusted");
        // In unified mode the movement is uploaded as stock_adjustments and no full sync runs, so
        // the store holds 20 − 2.5 = 17.5. In the other modes nothing is uploaded; instead one
        // full sync runs, and its fake download writes 99.
        if (c.uploadsAtOnce) {
            EXPECT_EQ(remote->uplinks, QStringList{"stock_adjustments"});
            EXPECT_EQ(remote->fullSyncs, syncs);
            EXPECT_EQ(stock(milk), 17.5);
        } else {
            EXPECT_TRUE(remote->uplinks.isEmpty());
            EXPECT_EQ(remote->fullSyncs, syncs + 1);
        }
        // The reload after the adjustment finishes later. The page must show 17.5 or 99, which
        // proves that in the sync case the reload came after the download.
        ASSERT_TRUE(waitFor([&] { return !p.isLoading(); }));
        const auto page = p.items();
        const auto shown = std::find_if(page.begin(), page.end(), [&](const Item& i) { return i.id == milk; });
        ASSERT_NE(shown, page.end());
        EXPECT_EQ(shown->stockQuantity, c.uploadsAtOnce ? 17.5 : 99);
        remote->duringFullSync = nullptr;
        // The provider is dropped before the rows are deleted, so it does not outlive the data it
        // listed.
        provider.reset();
        db().execute("DELETE FROM stock_adjustments");
        db().execute("DELETE FROM stock_batches");
        db().execute("DELETE FROM items WHERE id = ?", {milk});
    }
}

// Stock goes 8 + 10 = 18, then 18 − 15 = 3, and that level raises the low-stock notice. Whole
// quantities appear with one decimal in the audit text ("10.0", "-15.0").
TEST_F(BackOfficeTest, AdjustmentAuditTextsAndTheLowStockNotice) {
    const qint64 milk = addItem("Milk", 8);
    auto& p = startIn("unified");
    loginAdmin();
    runTask(p.addAdjustment(movement(milk, "Milk", 10, "Purchase")));
    EXPECT_EQ(lastAudit(), "Adjusted Milk: 10.0 (Purchase)");
    // The notices are cleared so the check sees only what the second adjustment raised.
    notices->shown.clear();
    runTask(p.addAdjustment(movement(milk, "Milk", -15, "Damage")));
    EXPECT_EQ(lastAudit(), "Adjusted Milk: -15.0 (Damage)");
    EXPECT_EQ(stock(milk), 3);
    EXPECT_TRUE(notices->shown.contains("1 items are running low on stock."));
}

TEST_F(BackOfficeTest, BulkPurchases) {
    const qint64 milk = addItem("Milk", 1);
    const qint64 bread = addItem("Bread", 2);
    const qint64 eggs = addItem("Eggs", 3);
    auto& p = startIn("unified");

    // An empty list does nothing at all.
    const auto audits = auditRows().size();
    // The audit and notification counts taken here show that an empty list writes nothing,
    // notifies nobody and uploads nothing.
    const int before = notifications;
    runTask(p.addBulkAdjustments({}));
    EXPECT_EQ(auditRows().size(), audits);
    EXPECT_EQ(notifications, before);
    EXPECT_TRUE(remote->uplinks.isEmpty());

    // The suppliers differ (none, then Fresh Farms twice), so the audit names "Multiple". Stock
    // becomes 1 + 10 = 11 and 3 + 30 = 33, and the three movements go up in a single
    // stock_adjustments upload.
    runTask(p.addBulkAdjustments({movement(milk, "Milk", 10, "Purchase"),
                                  movement(bread, "Bread", 5, "Purchase", QString("Fresh Farms")),
                                  movement(eggs, "Eggs", 30, "Purchase", QString("Fresh Farms"))}));
    EXPECT_EQ(lastAudit(), "Bulk purchase recorded from Multiple: 3 items");
    EXPECT_EQ(stock(milk), 11);
    EXPECT_EQ(stock(eggs), 33);
    EXPECT_EQ(remote->uplinks, QStringList{"stock_adjustments"});

    // One movement names Fresh Farms and the other names no supplier, yet the audit names Fresh
    // Farms. A missing supplier therefore does not count as a second one.
    runTask(p.addBulkAdjustments({movement(bread, "Bread", 5, "Purchase", QString("Fresh Farms")),
                                  movement(eggs, "Eggs", 1, "Purchase")}));
    EXPECT_EQ(lastAudit(), "Bulk purchase recorded from Fresh Farms: 2 items");
}

// ---- Conversions ----

TEST_F(ProductionTest, AConversionMovesAPastRangeEndToNowAndIsListed) {
    auto& p = startProduction();
    // The end of 8:00 on 4 March is widened to the last millisecond of that day.
    p.setConversionFilter(DateTime::local(2024, 3, 1), DateTime::local(2024, 3, 4, 8));
    EXPECT_EQ(p.conversionEndDate()->toIso(), "2024-03-04T23:59:59.999");
    EXPECT_FALSE(p.isLoading());

    // The clock stands at 10:00 on 5 March, after the chosen end, so adding a conversion moves the
    // end to now and the new record falls inside the range.
    runTask(p.addConversion(conversion()));
    EXPECT_EQ(p.conversionEndDate()->toIso(), "2024-03-05T10:00:00.000");
    ASSERT_EQ(p.conversions().size(), 1);
    EXPECT_EQ(lastAudit(), QStringLiteral("Conversion recorded for input item ID: %1").arg(beef).toStdString());
    EXPECT_EQ(auditRows().back()["action"], "conversionPerformed");
    // The conversion's movements are uploaded first and the conversion itself second.
    EXPECT_EQ(remote->uplinks, (QStringList{"stock_adjustments", "conversions"}));
    EXPECT_EQ(stock(beef), 40);
    EXPECT_EQ(stock(steak), 4);

    // A copy is taken because the reversal empties the list it came from.
    const Conversion listed = p.conversions().first();
    remote->uplinks.clear();
    runTask(p.unbuildConversion(listed));
    EXPECT_TRUE(p.conversions().isEmpty());
    EXPECT_EQ(lastAudit(), QStringLiteral("Conversion reversed for input item ID: %1, Conv ID: %2")
                               .arg(beef)
                               .arg(*listed.id)
                               .toStdString());
    EXPECT_EQ(remote->uplinks, (QStringList{"stock_adjustments", "conversions"}));
    // The reversal restores beef to 50 and mince to 0, and it uploads the same two tables.
    EXPECT_EQ(stock(beef), 50);
    EXPECT_EQ(stock(mince), 0);
}

// Input item 9999 does not exist, so the store throws AppError. Nothing is audited, uploaded or
// stored.
TEST_F(ProductionTest, AStoreFailureEndsTheOperationBeforeTheAudit) {
    auto& p = startProduction();
    const auto audits = auditRows().size();
    Conversion c = conversion();
    c.inputItemId = 9999;
    EXPECT_THROW(runTask(p.addConversion(c)), AppError);
    EXPECT_EQ(auditRows().size(), audits);
    EXPECT_TRUE(remote->uplinks.isEmpty());
    EXPECT_EQ(count("conversions"), 0);
}

TEST_F(ProductionTest, AReversalLeavesTheListEvenWhenTheReloadIsSkipped) {
    auto& p = startProduction();
    runTask(p.addConversion(conversion()));
    runTask(p.startValueAddition(run()));
    ASSERT_EQ(p.conversions().size(), 1);
    ASSERT_EQ(p.valueAdditions().size(), 1);

    // A transfer waiting for the cloud holds isLoading, so full loads return at once.
    remote->holdTransfers = true;
    // The transfer task is started but not awaited. holdTransfers keeps it polling, so isLoading
    // stays true through both reversals. It is released and awaited at the end so the test does
    // not leave it running.
    auto transfer = p.initiateTransfer(Json::array(), 3);
    ASSERT_TRUE(p.isLoading());
    runTask(p.unbuildConversion(p.conversions().first()));
    runTask(p.unbuildValueAddition(p.valueAdditions().first()));
    // Both lists are empty even though the reload returned at once, so each reversal takes its
    // entry off the list itself.
    EXPECT_TRUE(p.conversions().isEmpty());
    EXPECT_TRUE(p.valueAdditions().isEmpty());
    EXPECT_EQ(count("conversions"), 0);
    remote->holdTransfers = false;
    runTask(std::move(transfer));
}

// Two conversions are stored, one at 23:59 on 5 May and one at midnight on 6 May. The range ending
// at 10:00 on the 5th is widened to the end of that day: it takes the first and not the second.
TEST_F(ProductionTest, TheConversionRangeEndCoversItsWholeDay) {
    auto& p = startProduction();
    for (const auto& at : {DateTime::local(2024, 5, 5, 23, 59), DateTime::local(2024, 5, 6)}) {
        Conversion c = conversion(1);
        c.dateTime = at;
        DatabaseService::instance().insertConversion(c);
    }
    p.setConversionFilter(DateTime::local(2024, 5, 1), DateTime::local(2024, 5, 5, 10));
    EXPECT_EQ(p.conversions().size(), 1);
    // With both bounds cleared, the end date is empty and both conversions are listed.
    p.setConversionFilter(std::nullopt, std::nullopt);  // no date condition
    EXPECT_FALSE(p.conversionEndDate());
    EXPECT_EQ(p.conversions().size(), 2);
}

// Until a range is picked the trail runs from the Monday of the starting week to the end of the
// day it is read on, so what is done after the start shows, through a full reload, a new entry
// or an entry of a sale read when next asked for.
TEST_F(ProductionTest, TheDefaultAuditRangeShowsWhatIsLoggedAfterTheStart) {
    // On Tuesday 5 March 2024, the week's Monday is 4 March, which every case expects as the
    // start.
    env.clock().set(DateTime::local(2024, 3, 5, 10, 0));  // a Tuesday
    auto& p = startProduction();
    // Writes straight to the store, past the provider, so only a reload can show the entry.
    const auto inStore = [](const QString& details) {
        AuditLog entry;
        entry.dateTime = Clock::instance().now();
        entry.action = "stockAdjusted";
        entry.details = details;
        DatabaseService::instance().insertAuditLog(entry);
    };
    enum class Read { reload, newEntry, afterSale };
    struct Case {
        const char* name;
        DateTime at;
        Read read;
        const char* end;
    };
    // The end follows the day that each case reads on, down to the microsecond. The start stays on
    // Monday 4 March, even in the case of the following week on 12 March.
    for (const Case& c : {Case{"later that day, reloaded", DateTime::local(2024, 3, 5, 22, 15), Read::reload,
                               "2024-03-05T23:59:59.999999"},
                          Case{"the next day, a new entry", DateTime::local(2024, 3, 6, 8, 30), Read::newEntry,
                               "2024-03-06T23:59:59.999999"},
                          Case{"the Sunday, from a sale", DateTime::local(2024, 3, 10, 23, 59), Read::afterSale,
                               "2024-03-10T23:59:59.999999"},
                          Case{"the next week, reloaded", DateTime::local(2024, 3, 12, 9, 0), Read::reload,
                               "2024-03-12T23:59:59.999999"}}) {
        SCOPED_TRACE(c.name);
        env.clock().set(c.at);
        const QString details = QString::fromLatin1(c.name);
        // The reload case writes behind the provider and reloads. The other two log through the
        // provider; the sale entry passes true as its third argument.
        switch (c.read) {
            case Read::reload:
                inStore(details);
                reload();
                break;
            case Read::newEntry: p.logAudit(AuditAction::stockAdjusted, details); break;
            case Read::afterSale: p.logAudit(AuditAction::saleCreated, details, true); break;
        }
        ASSERT_FALSE(p.auditLogs().isEmpty());
        // The newest entry comes first, so the one just written must head the list.
        EXPECT_EQ(p.auditLogs().first().details, details);
        EXPECT_EQ(p.auditStartDate()->toIso(), "2024-03-04T00:00:00.000");
        EXPECT_EQ(p.auditEndDate()->toIso(), c.end);
    }

    // A picked range keeps its end: what comes later is left out, also after a reload.
    p.setAuditFilter(DateTime::local(2024, 3, 4), DateTime::local(2024, 3, 12, 23, 59, 59, 999, 999));
    const auto shown = p.auditLogs().size();
    // At 9:00 on 13 March, both the entry logged through the provider and the one written to the
    // store fall after the picked end.
    env.clock().set(DateTime::local(2024, 3, 13, 9, 0));
    p.logAudit(AuditAction::stockAdjusted, QStringLiteral("after the picked range"));
    inStore(QStringLiteral("also after it"));
    reload();
    EXPECT_EQ(p.auditEndDate()->toIso(), "2024-03-12T23:59:59.999999");
    EXPECT_EQ(p.auditLogs().size(), shown);
    EXPECT_NE(p.auditLogs().first().details, QStringLiteral("also after it"));
}

TEST_F(ProductionTest, FurtherPagesOfConversionsAuditEntriesAndAdjustments) {
    auto& p = startProduction();
    auto& store = DatabaseService::instance();
    // Writes 53 conversions and 53 audit entries, one second apart, against pages of 50.
    for (int i = 0; i < 53; ++i) {
        Conversion c = conversion(0.5);
        c.dateTime = DateTime::local(2024, 3, 1).addSecs(i);
        store.insertConversion(c);  // two movements each
        AuditLog entry;
        entry.dateTime = DateTime::local(2024, 3, 1).addSecs(i);
        entry.action = "stockAdjusted";
        entry.details = "entry";
        store.insertAuditLog(entry);
    }
    reload();
    ASSERT_EQ(p.conversions().size(), 50);
    // The second page brings the last 3 and clears hasMoreConversions. Another load finds nothing,
    // and it raises no notification.
    runTask(p.loadMoreConversions());
    EXPECT_EQ(p.conversions().size(), 53);
    EXPECT_FALSE(p.hasMoreConversions());
    const int before = notifications;
    runTask(p.loadMoreConversions());
    EXPECT_EQ(notifications, before);  // nothing came back

    // The audit filter is cleared so every stored entry is in range. The count is compared with
    // the table because the provider's own start may log entries too.
    p.setAuditFilter(std::nullopt, std::nullopt);
    ASSERT_EQ(p.auditLogs().size(), 50);
    p.loadMoreAuditLogs();
    EXPECT_EQ(p.auditLogs().size(), static_cast<qsizetype>(count("audit_logs")));

    // The movements come in pages of 50. A range of 5 to 6 March, the clock's day, adds a third
    // page. A range of 1 to 2 March adds nothing, since the movements carry the time they were
    // written, not the conversion's time.
    ASSERT_EQ(p.adjustments().size(), 50);
    p.loadMoreAdjustments();
    EXPECT_EQ(p.adjustments().size(), 100);
    // Each conversion wrote three movements, all dated now.
    p.loadMoreAdjustments(DateTime::local(2024, 3, 5), DateTime::local(2024, 3, 6));
    EXPECT_EQ(p.adjustments().size(), 150);
    p.loadMoreAdjustments(DateTime::local(2024, 3, 1), DateTime::local(2024, 3, 2));
    EXPECT_EQ(p.adjustments().size(), 150);

    // Each stored conversion left one batch of steak, 53 in all.
    EXPECT_EQ(p.getItemBatches(steak).size(), 53u);
}

// A page is read on a worker while the store changes: the list then holds every record once,
// in order, as if the change had come before or after the whole read.
TEST_F(ProductionTest, AChangeWhileAPageOfConversionsIsReadNeitherRepeatsNorLosesARecord) {
    struct Case {
        const char* name;
        std::function<void(const std::vector<qint64>&)> change;  // given the stored ids, newest first
        std::function<std::vector<qint64>(std::vector<qint64>)> listed;  // from those ids
    };
    auto& store = DatabaseService::instance();
    const auto remove = [&](qint64 id) { db().execute("DELETE FROM conversions WHERE id = ?", {id}); };
    const auto without = [](std::vector<qint64> ids, qint64 id) {
        std::erase(ids, id);
        return ids;
    };
    // The ids are listed newest first. Page one holds ids[0..49], so ids[49] is the last one shown
    // and ids[51] is on the next page.
    const Case cases[] = {
        // A download writes a newer one: it shows with the next reload.
        {"a newer record written", [&](const auto&) { store.insertConversion(conversion(0.5)); },
         [](auto ids) { return ids; }},
        // The last one listed removed elsewhere: its copy stays until the next reload.
        {"the last listed removed", [&](const auto& ids) { remove(ids[49]); }, [](auto ids) { return ids; }},
        {"one of the next page removed", [&](const auto& ids) { remove(ids[51]); },
         [&](auto ids) { return without(ids, ids[51]); }},
    };
    auto& p = startProduction();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case empties the table and writes 53 records two to a second. Records that share a
        // time must then be ordered by id, as in the query below.
        db().execute("DELETE FROM conversions");
        for (int i = 0; i < 53; ++i) {
            Conversion record = conversion(0.5);
            record.dateTime = DateTime::local(2024, 3, 1).addSecs(i / 2);  // two at each time
            store.insertConversion(record);
        }
        std::vector<qint64> ids;
        for (const Json& row : rows("SELECT id FROM conversions ORDER BY dateTime DESC, id DESC"))
            ids.push_back(row["id"].get<qint64>());
        reload();
        // The range listed anew from its first page (a reload keeps the pages the last case loaded).
        p.setConversionFilter(p.conversionStartDate(), p.conversionEndDate());
        ASSERT_EQ(p.conversions().size(), 50);
        {
            // The worker waits for the file while the store changes.
            std::unique_lock file(storeFileMutex());
            // The load starts detached and blocks on the held mutex. processEvents(5) gives it
            // time to begin, so the change lands between the first page and the second.
            startDetached(p.loadMoreConversions());
            processEvents(5);
            ASSERT_TRUE(p.isLoadingMoreConversions());
            // The change is made while the lock is held. The worker reads only after the scope
            // ends and the lock is released.
            c.change(ids);
        }
        ASSERT_TRUE(waitFor([&] { return !p.isLoadingMoreConversions(); }));
        std::vector<qint64> listed;
        for (const auto& record : p.conversions()) listed.push_back(*record.id);
        // Every record must be listed once and in store order: no newer record, a removed page-one
        // entry kept, and a removed next-page entry gone.
        EXPECT_EQ(listed, c.listed(ids));
    }
}

// A write through the store state lists the pages it holds again from the first: a page read
// for the list before is dropped, and the next one follows the new list.
TEST_F(ProductionTest, APageReadForAListReadAgainMeanwhileIsDropped) {
    auto& p = startProduction();
    auto& store = DatabaseService::instance();
    // 120 records make three pages: after the reload and one more load, 100 are listed and 20
    // remain.
    for (int i = 0; i < 120; ++i) {
        Conversion record = conversion(0.1);
        record.dateTime = DateTime::local(2024, 3, 1).addSecs(i);
        store.insertConversion(record);
    }
    reload();
    runTask(p.loadMoreConversions());
    ASSERT_EQ(p.conversions().size(), 100);
    {
        std::unique_lock file(storeFileMutex());
        startDetached(p.loadMoreConversions());
        processEvents(5);
        ASSERT_TRUE(p.isLoadingMoreConversions());
        Conversion record = conversion(0.1);
        record.dateTime = Clock::instance().now();
        // The provider writes while the third-page read is still waiting, so that page was read
        // for a list that is already replaced.
        runTask(p.addConversion(record));
    }
    ASSERT_TRUE(waitFor([&] { return !p.isLoadingMoreConversions(); }));
    ASSERT_EQ(p.conversions().size(), 100);  // the two pages it held, the new record on top
    EXPECT_EQ(p.conversions().first().dateTime, Clock::instance().now());
    EXPECT_TRUE(p.hasMoreConversions());
    while (p.hasMoreConversions()) runTask(p.loadMoreConversions());
    std::vector<qint64> listed, stored;
    for (const auto& record : p.conversions()) listed.push_back(*record.id);
    for (const Json& row : rows("SELECT id FROM conversions ORDER BY dateTime DESC, id DESC"))
        stored.push_back(row["id"].get<qint64>());
    EXPECT_EQ(listed, stored);
}

// ---- Value additions ----

TEST_F(ProductionTest, AValueAdditionRunsFromStartToCompletionAndBack) {
    auto& p = startProduction();
    // Logs in so that a cashier is current while the run is started and changed.
    ASSERT_TRUE(p.login("1234"));
    runTask(p.startValueAddition(run(5)));
    ASSERT_EQ(p.valueAdditions().size(), 1);
    const ValueAddition started = p.valueAdditions().first();
    EXPECT_EQ(lastAudit(), QStringLiteral("Value Addition Started: OutputItem#%1").arg(mince).toStdString());
    EXPECT_EQ(remote->uplinks, (QStringList{"stock_adjustments", "value_additions"}));
    EXPECT_EQ(stock(beef), 45);

    // Completing with 4 of the 5 expected units sets mince to 4 and marks the run COMPLETED.
    runTask(p.completeValueAddition(*started.id, 4));
    EXPECT_EQ(lastAudit(), QStringLiteral("Value Addition Completed: VA#%1").arg(*started.id).toStdString());
    EXPECT_EQ(stock(mince), 4);
    EXPECT_EQ(p.valueAdditions().first().status, "COMPLETED");

    // The reversal removes the run from the list and returns beef to 50 and mince to 0.
    runTask(p.unbuildValueAddition(p.valueAdditions().first()));
    EXPECT_EQ(lastAudit(), QStringLiteral("Value Addition reversed for output item ID: %1, VA ID: %2")
                               .arg(mince)
                               .arg(*started.id)
                               .toStdString());
    EXPECT_TRUE(p.valueAdditions().isEmpty());
    EXPECT_EQ(stock(mince), 0);
    EXPECT_EQ(stock(beef), 50);
}

TEST_F(ProductionTest, CancellingARunPassesTheCashierOrZero) {
    // In isolated mode, a cancel made while logged in records the admin's id on its returning
    // movement and puts beef back to 50.
    auto& p = startProduction("isolated");
    ASSERT_TRUE(p.login("1234"));
    runTask(p.startValueAddition(run(5)));
    const qint64 first = *p.valueAdditions().first().id;
    runTask(p.cancelValueAddition(first));
    EXPECT_EQ(lastAudit(), QStringLiteral("Value Addition Cancelled: VA#%1").arg(first).toStdString());
    EXPECT_EQ(value("SELECT cashierId FROM stock_adjustments ORDER BY id DESC LIMIT 1"), admin);
    EXPECT_EQ(stock(beef), 50);

    p.logout();
    // After the logout the clock moves on 60 seconds, and the second run gets an id of its own.
    env.clock().advanceSecs(60);
    runTask(p.startValueAddition(run(5)));
    const qint64 second = *p.valueAdditions().first().id;
    ASSERT_NE(second, first);
    // Cashier id 0 names no cashier: the store refuses the movement and keeps the run pending.
    const auto audits = auditRows().size();
    // The sync count is reset so the test can show that a failed cancel triggers no full sync.
    remote->fullSyncs = 0;
    EXPECT_ANY_THROW(runTask(p.cancelValueAddition(second)));
    EXPECT_EQ(value("SELECT status FROM value_additions WHERE id = ?", {second}), "PENDING");
    EXPECT_EQ(stock(beef), 45);
    EXPECT_EQ(auditRows().size(), audits);
    EXPECT_EQ(remote->fullSyncs, 0);
}

// ---- Recipes and breakdown templates ----

TEST_F(ProductionTest, RecipesAndTemplatesAreStoredAuditedAndReloadedWithoutACloudStep) {
    // Recipes and templates are audited under itemUpdated. Their deletes add no audit rows, and
    // none of these steps uploads anything or triggers a full sync.
    auto& p = startProduction();
    Recipe r;
    r.name = "Mince Mix";
    r.outputItemId = mince;
    r.defaultOutputQuantity = 5;
    RecipeInput in;
    in.itemId = beef;
    in.quantity = 5;
    r.inputs = {in};
    runTask(p.addRecipe(r));
    ASSERT_EQ(p.recipes().size(), 1);
    EXPECT_EQ(lastAudit(), "Recipe Created: Mince Mix");
    EXPECT_EQ(auditRows().back()["action"], "itemUpdated");
    // The stored copy is taken because it carries the id that the update needs.
    r = p.recipes().first();
    r.name = "Mince Mix 2";
    runTask(p.updateRecipe(r));
    EXPECT_EQ(lastAudit(), "Recipe Updated: Mince Mix 2");
    EXPECT_EQ(p.recipes().first().name, "Mince Mix 2");

    BreakdownTemplate t;
    t.name = "Quarter";
    t.inputItemId = beef;
    runTask(p.addBreakdownTemplate(t));
    EXPECT_EQ(lastAudit(), "Breakdown Template Created: Quarter");
    t = p.breakdownTemplates().first();
    t.name = "Half";
    runTask(p.updateBreakdownTemplate(t));
    EXPECT_EQ(lastAudit(), "Breakdown Template Updated: Half");

    const auto audits = auditRows().size();
    runTask(p.deleteRecipe(*r.id));
    runTask(p.deleteBreakdownTemplate(*t.id));
    EXPECT_EQ(auditRows().size(), audits);
    EXPECT_TRUE(p.recipes().isEmpty());
    EXPECT_TRUE(p.breakdownTemplates().isEmpty());
    EXPECT_TRUE(remote->uplinks.isEmpty());
    EXPECT_EQ(remote->fullSyncs, 0);
}

TEST_F(ProductionTest, AConversionIsSavedAsATemplateOfItsInputItem) {
    auto& p = startProduction();
    // The template is named "Template for " plus the input item's name. Each conversion output's
    // quantity and cost become defaultQty and defaultCost, in the same order.
    runTask(p.saveConversionTemplate(beef, conversion().outputs));
    ASSERT_EQ(p.breakdownTemplates().size(), 1);
    const BreakdownTemplate& t = p.breakdownTemplates().first();
    EXPECT_EQ(t.name, "Template for Beef");
    EXPECT_EQ(t.parentItemId(), beef);
    ASSERT_EQ(t.outputs.size(), 2);
    EXPECT_EQ(t.outputs[0].itemId, steak);
    EXPECT_EQ(t.outputs[0].defaultQty, 4);
    EXPECT_EQ(t.outputs[1].defaultCost, 300);
    EXPECT_EQ(lastAudit(), "Breakdown Template Created: Template for Beef");
}

// Any item of the store can be the input, however many come before it; an item that is not
// there cannot.
TEST_F(ProductionTest, AnInputItemPastTheFirstTwoThousandMakesATemplate) {
    auto& p = startProduction();
    // "zzz" sorts after every "Bulk" name, so in a listing ordered by name this item comes after
    // the 2000 items inserted next.
    const qint64 rare = addItem("zzz Rare Cut", 1);
    // The 2000 inserts run in one transaction.
    DatabaseService::instance().transaction([](SqliteDb& d) {
        for (int i = 0; i < 2000; ++i)
            d.insert("items", Json{{"code", "B" + std::to_string(i)}, {"name", "Bulk " + std::to_string(i)},
                                   {"price", 1.0}, {"categoryId", 1}, {"isSynced", 1}});
    });
    runTask(p.saveConversionTemplate(rare, conversion().outputs));
    ASSERT_EQ(count("conversion_templates"), 1);
    EXPECT_EQ(p.breakdownTemplates().first().name, "Template for zzz Rare Cut");
    // An unknown item id throws AppError and stores no second template.
    EXPECT_THROW(runTask(p.saveConversionTemplate(999999, conversion().outputs)), AppError);
    EXPECT_EQ(count("conversion_templates"), 1);
}

}  // namespace
