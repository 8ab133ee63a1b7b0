/*
 * Tests for transfers between branches and for stock requests, on the back office test base.
 * startIn() starts the provider in a stock governance mode, and remote records each call made to
 * the cloud and answers with the reply set on it. Transfers are checked for the request body, the
 * local stock_adjustments rows written only after a confirmed reply, stock levels taken from the
 * cloud's reply, the audit row and the follow-up fetches and uplinks. Stock request tests check
 * local storage, stock changes, audits and how each governance mode syncs.
 */
#include <QFile>

#include "providers/store/backoffice_fixture.h"

namespace {

// milk, bread and jane hold the row ids created by startTransfers.
struct TransferTest : BackOfficeTest {
    qint64 milk = 0, bread = 0, jane = 0;

    // startTransfers seeds two items and a cashier, starts in the given mode, logs in if asked,
    // and narrows the loaded page to Bread, so that Milk is found only through the store.
    InventoryProvider& startTransfers(const char* mode, bool loggedIn) {
        milk = addItem("Milk", 20);
        bread = addItem("Bread", 8);
        jane = addCashier("Jane", "4321");
        auto& p = startIn(mode);
        if (loggedIn) { EXPECT_TRUE(p.login("4321")); }
        // Milk is left off the loaded page: the rows must still find it.
        narrowPage(p, "Bread");
        EXPECT_EQ(p.items().size(), 1);
        return p;
    }
    // transferRows lists the columns a transfer row writes, in insertion order.
    std::vector<Json> transferRows() {
        return rows("SELECT itemId, itemName, quantity, balanceBefore, costPrice, reason, dateTime, supplierId, "
                    "cashierId, isSynced FROM stock_adjustments ORDER BY id");
    }
    // logText returns the logger's file content, or empty text if the file cannot be opened.
    QString logText() {
        QFile file(LoggerService::instance().logFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

TEST_F(TransferTest, ASentTransferIsRecordedRowByRowAfterTheCloudConfirms) {
    struct Case {
        const char* mode;
        bool loggedIn;
    };
    // The unified round is logged in and the isolated round is not, so the cashier name, cashier
    // id, request id and synced flag all change between rounds.
    for (const Case c : {Case{"unified", true}, Case{"isolated", false}}) {
        SCOPED_TRACE(c.mode);
        auto& p = startTransfers(c.mode, c.loggedIn);
        db().insert("stock_batches", Json{{"itemId", milk}, {"initialQuantity", 20.0}, {"quantity", 20.0},
                                          {"costPrice", 40.0}, {"dateTime", "2024-03-01T08:00:00.000"}});
        remote->transferReply = Json{{"success", true},
                                     {"message", "Transfer sent"},
                                     {"data", {{"branch_stock_updates", Json::array({Json{{"id", milk}, {"qty", 17}},
                                                                                     Json{{"id", bread}, {"qty", 5.5}}})}}}};
        const Json lines = Json::array({Json{{"itemId", milk}, {"qty", 3}},
                                        Json{{"itemId", std::to_string(bread)}, {"qty", 2.5}, {"note", "crate"}}});
        const auto requestId = c.loggedIn ? std::optional<qint64>(12) : std::nullopt;

        const Json reply = runTask(p.initiateTransfer(lines, 7, requestId));
        EXPECT_EQ(reply, remote->transferReply);
        ASSERT_EQ(remote->initiated.size(), 1u);
        // The request body carries empty notes, the cashier's name or System when nobody is logged
        // in, and the request id or null.
        EXPECT_EQ(remote->initiated[0], (Json{{"to_branch_id", 7},
                                               {"items", lines},
                                               {"notes", ""},
                                               {"cashier_name", c.loggedIn ? "Jane" : "System"},
                                               {"request_local_id", c.loggedIn ? Json(12) : Json(nullptr)}}));

        const auto written = transferRows();
        ASSERT_EQ(written.size(), 2u);
        const Json cashier = c.loggedIn ? Json(jane) : Json(nullptr);
        const int synced = c.loggedIn ? 1 : 0;  // unified writes them synced
        // A sent line is written as a negative quantity, with the local level before the transfer
        // as balanceBefore, a cost price of 0 and a reason naming the target branch.
        EXPECT_EQ(written[0], (Json{{"itemId", milk}, {"itemName", "Milk"}, {"quantity", -3.0}, {"balanceBefore", 20.0},
                                    {"costPrice", 0.0}, {"reason", "Transfer to Branch #7"},
                                    {"dateTime", "2024-03-05T10:00:00.000"}, {"supplierId", nullptr},
                                    {"cashierId", cashier}, {"isSynced", synced}}));
        EXPECT_EQ(written[1]["itemName"], "Bread");
        EXPECT_EQ(written[1]["quantity"], -2.5);
        EXPECT_EQ(written[1]["balanceBefore"], 8.0);

        // The levels are the cloud's; the rows moved no stock and drew no batch.
        EXPECT_EQ(stock(milk), 17);
        EXPECT_EQ(stock(bread), 5.5);
        EXPECT_EQ(value("SELECT quantity FROM stock_batches WHERE itemId = ?", {milk}), 20.0);

        EXPECT_EQ(lastAudit(), "Initiated transfer to Branch #7");
        EXPECT_EQ(auditRows().back()["action"], "stockAdjusted");
        // A confirmed transfer is followed by one history fetch and one update fetch, uplinks only
        // the audit trail, and runs no full sync.
        EXPECT_EQ(remote->historyCalls.size(), 1u);
        EXPECT_EQ(remote->updateFetches, 1);
        EXPECT_EQ(remote->uplinks, QStringList{"audit_logs"});  // whatever the mode
        EXPECT_EQ(remote->fullSyncs, 0);
        EXPECT_FALSE(p.isLoading());

        // Between rounds the provider is dropped, a fresh remote is installed as the cloud, and
        // the rows and the stored cashier id are removed, so the next round starts clean.
        provider.reset();
        remote = std::make_shared<TransferCloud>();
        cloud = remote;
        CloudService::setInstance(remote);
        db().execute("DELETE FROM stock_adjustments");
        db().execute("DELETE FROM audit_logs");
        db().execute("DELETE FROM stock_batches");
        db().execute("DELETE FROM items");
        db().execute("DELETE FROM cashiers WHERE id = ?", {jane});
        env.prefs().remove("current_cashier_id");
    }
}

TEST_F(TransferTest, AReplyWithoutSuccessTrueChangesNothingLocally) {
    auto& p = startTransfers("unified", true);
    const auto audits = auditRows().size();
    // Only the boolean true counts as success, so false, a missing flag, the text "true" and 1 are
    // all refused.
    for (const Json& refused : {Json{{"success", false}, {"message", "Insufficient stock at source"}},
                                Json{{"message", "no flag"}}, Json{{"success", "true"}}, Json{{"success", 1}}}) {
        SCOPED_TRACE(refused.dump());
        remote->transferReply = refused;
        // A refused reply is handed back unchanged from both calls, and the busy flag is cleared.
        EXPECT_EQ(runTask(p.initiateTransfer(Json::array({Json{{"itemId", milk}, {"qty", 1}}}), 2)), refused);
        EXPECT_EQ(runTask(p.receiveTransfer(Json{{"C-Milk", 1.0}}, 5)), refused);
        EXPECT_FALSE(p.isLoading());
    }
    // Refusals write no rows, no audit entries, no fetches, no stock updates and no uplinks.
    EXPECT_EQ(count("stock_adjustments"), 0);
    EXPECT_EQ(auditRows().size(), audits);
    EXPECT_TRUE(remote->historyCalls.empty());
    EXPECT_TRUE(remote->stockUpdates.empty());
    EXPECT_TRUE(remote->uplinks.isEmpty());
}

TEST_F(TransferTest, AReceivedTransferFindsItsItemsByCodeInTheStore) {
    auto& p = startTransfers("unified", true);
    remote->transferReply = Json{{"success", true},
                                 {"data", {{"branch_stock_updates", Json::array({Json{{"id", milk}, {"qty", 24}}})}}}};
    // Received lines are keyed by item code, not by id.
    const Json received{{"C-Milk", 4.0}, {"C-Bread", 1.5}};
    const Json reply = runTask(p.receiveTransfer(received, 31));
    EXPECT_EQ(reply["success"], true);
    ASSERT_EQ(remote->received.size(), 1u);
    // The receive body marks the transfer final and names the logged-in cashier by name and id.
    EXPECT_EQ(remote->received[0], (Json{{"transfer_id", 31},
                                         {"items", received},
                                         {"is_final", true},
                                         {"cashier_name", "Jane"},
                                         {"cashier_id", jane}}));
    const auto written = transferRows();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0]["itemId"], milk);  // not on the loaded page
    EXPECT_EQ(written[0]["quantity"], 4.0);
    // balanceBefore is the local level before the cloud's level of 24 is applied.
    EXPECT_EQ(written[0]["balanceBefore"], 20.0);  // the level before the cloud's
    EXPECT_EQ(written[0]["reason"], "Transfer Received #31");
    // In unified mode with a logged-in cashier the row is written as synced.
    EXPECT_EQ(written[0]["isSynced"], 1);
    EXPECT_EQ(written[1]["itemId"], bread);
    EXPECT_EQ(stock(milk), 24);
    EXPECT_EQ(lastAudit(), "Received transfer #31");
    EXPECT_EQ(auditRows().back()["action"], "stockReceived");
    EXPECT_EQ(remote->historyCalls.size(), 1u);
    EXPECT_EQ(remote->updateFetches, 1);
    EXPECT_EQ(remote->uplinks, QStringList{"audit_logs"});
}

TEST_F(TransferTest, ALineWithoutALocalItemIsLoggedInsteadOfFailingTheConfirmedTransfer) {
    auto& p = startTransfers("isolated", true);
    // Id 4242 has no local item, so that line is skipped while the Milk line is still written.
    const Json sent = runTask(p.initiateTransfer(
        Json::array({Json{{"itemId", 4242}, {"qty", 1}}, Json{{"itemId", milk}, {"qty", 2}}}), 4));
    EXPECT_EQ(sent["success"], true);
    // NO-SUCH matches no item code, so only the Bread row is written.
    const Json got = runTask(p.receiveTransfer(Json{{"NO-SUCH", 1.0}, {"C-Bread", 3.0}}, 9));
    EXPECT_EQ(got["success"], true);

    const auto written = transferRows();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0]["itemId"], milk);
    EXPECT_EQ(written[1]["itemId"], bread);
    const QString log = logText();
    // Each skipped line is logged with the row's reason and the id or code that found no item.
    EXPECT_TRUE(log.contains("TRANSFER_ROW_SKIPPED] Transfer to Branch #4: no local item for 4242")) << qPrintable(log);
    EXPECT_TRUE(log.contains("TRANSFER_ROW_SKIPPED] Transfer Received #9: no local item for NO-SUCH")) << qPrintable(log);
    // Skipped lines do not stop the audit row of a confirmed transfer.
    EXPECT_EQ(lastAudit(), "Received transfer #9");
}

TEST_F(TransferTest, WhileTheCloudAnswersLoadsAndFurtherPagesWait) {
    auto& p = startTransfers("unified", true);
    remote->historyReply = TransferCloud::page(50);
    runTask(p.fetchTransferHistory());
    remote->holdTransfers = true;
    // holdTransfers keeps the cloud from answering, so the transfer stays pending and keeps the
    // busy flag set.
    auto transfer = p.initiateTransfer(Json::array(), 3);
    ASSERT_TRUE(p.isLoading());
    const auto calls = remote->historyCalls.size();
    // A further page asked for while a transfer is pending makes no history call.
    runTask(p.loadMoreTransfers());
    EXPECT_EQ(remote->historyCalls.size(), calls);
    remote->holdTransfers = false;
    runTask(std::move(transfer));
    EXPECT_FALSE(p.isLoading());
}

// A transfer waiting for the cloud holds the screens' busy flag only: a write then and the
// reload after it show the new data, and a search runs on it.
TEST_F(TransferTest, AWriteDuringATransferIsShownByTheReloadAfterIt) {
    auto& p = startTransfers("unified", true);
    remote->holdTransfers = true;
    auto transfer = p.initiateTransfer(Json::array(), 3);
    ASSERT_TRUE(p.isLoading());
    // The item is written while the transfer waits, so only the reload that follows can show it.
    const qint64 cheese = addItem("Cheese", 4);
    runTask(p.loadData());
    // The reload finishes while the transfer still holds the busy flag, which stays set.
    EXPECT_TRUE(p.isLoading());  // the transfer still waits
    narrowPage(p, "Cheese");
    ASSERT_EQ(p.items().size(), 1);
    EXPECT_EQ(p.items()[0].id, cheese);
    remote->holdTransfers = false;
    runTask(std::move(transfer));
    EXPECT_FALSE(p.isLoading());
}

TEST_F(TransferTest, TransferHistoryPagesAndRange) {
    auto& p = startTransfers("unified", true);
    remote->historyReply = TransferCloud::page(50);
    runTask(p.fetchTransferHistory());
    // A full page of 50 means that more pages may follow.
    EXPECT_EQ(p.transfers().size(), 50u);
    EXPECT_TRUE(p.hasMoreTransfers());
    // The first fetch sends no start bound.
    EXPECT_FALSE(remote->historyCalls.back().start);

    remote->historyReply = TransferCloud::page(49, 51);
    runTask(p.loadMoreTransfers());
    // The next page asks from offset 50, the number already held.
    EXPECT_EQ(remote->historyCalls.back().offset, 50);
    EXPECT_EQ(p.transfers().size(), 99u);
    EXPECT_EQ(p.transfers().back()["id"], 99);
    // A page of 49, fewer than 50, ends the paging, and further asks make no call.
    EXPECT_FALSE(p.hasMoreTransfers());
    const auto calls = remote->historyCalls.size();
    runTask(p.loadMoreTransfers());
    EXPECT_EQ(remote->historyCalls.size(), calls);

    // Only the date parts of the bounds travel; the range starts a fresh first page.
    remote->historyReply = TransferCloud::page(50);
    // Setting a range fetches the first page on its own, outside runTask, so the test waits for
    // the call to arrive.
    p.setTransferDateRange(DateTime::local(2024, 3, 1, 14, 30), DateTime::local(2024, 3, 7, 23, 59, 59, 999));
    ASSERT_TRUE(waitFor([&] { return remote->historyCalls.size() == calls + 1; }));
    EXPECT_EQ(remote->historyCalls.back().start, "2024-03-01");
    EXPECT_EQ(remote->historyCalls.back().end, "2024-03-07");
    EXPECT_EQ(remote->historyCalls.back().offset, 0);
    ASSERT_TRUE(waitFor([&] { return p.transfers().size() == 50u; }));

    // A failed further page leaves the list and keeps the offset advanced.
    remote->historyReply = Json{{"success", false}, {"message", "timeout"}};
    runTask(p.loadMoreTransfers());
    EXPECT_EQ(p.transfers().size(), 50u);
    remote->historyReply = TransferCloud::page(3, 101);
    runTask(p.loadMoreTransfers());
    // The failed page still moved the offset on to 100, so the next page asks from there.
    EXPECT_EQ(remote->historyCalls.back().offset, 100);
    EXPECT_EQ(p.transfers().size(), 53u);

    // A failed refresh leaves the list emptied.
    remote->historyReply = Json{{"success", false}, {"message", "timeout"}};
    // Passing true asks for a fresh first page, and its failure leaves the list empty rather than
    // keeping the old entries.
    runTask(p.fetchTransferHistory(true));
    EXPECT_TRUE(p.transfers().empty());
}

TEST_F(TransferTest, OtherBranchesAndTransferUpdates) {
    auto& p = startTransfers("unified", true);
    remote->branchesReply = Json{{"success", true}, {"data", {{"branches", Json::array({Json{{"id", 2}, {"name", "Town"}}})}}}};
    runTask(p.fetchOtherBranches());
    ASSERT_EQ(p.branches().size(), 1u);
    EXPECT_EQ(p.branches()[0]["name"], "Town");
    remote->branchesReply = Json{{"success", false}, {"message", "offline"}};
    runTask(p.fetchOtherBranches());
    // A failed branch fetch keeps the previous list.
    EXPECT_EQ(p.branches().size(), 1u);

    runTask(p.fetchTransferUpdates());
    EXPECT_EQ(remote->updateFetches, 1);
}

// ---- Stock requests ----

struct StockRequestTest : BackOfficeTest {
    qint64 milk = 0;

    StockRequest request(double ordered = 10) {
        StockRequest r;
        r.dateTime = Clock::instance().now();
        r.status = "Pending";
        StockRequestItem line;
        line.itemId = milk;
        line.itemName = "Milk";
        line.orderedQty = ordered;
        r.items = {line};
        return r;
    }
    StockRequestItem storedLine(InventoryProvider& p) { return p.stockRequests().first().items.first(); }
};

TEST_F(StockRequestTest, ARequestIsStoredAndSyncedInEitherMode) {
    milk = addItem("Milk", 2);
    auto& p = startIn("unified");
    const auto audits = auditRows().size();
    // Adding a request writes no audit row and, in unified mode, runs one full sync with no table
    // uplinks.
    runTask(p.addStockRequest(request()));
    ASSERT_EQ(p.stockRequests().size(), 1);
    EXPECT_EQ(auditRows().size(), audits);
    EXPECT_EQ(remote->fullSyncs, 1);
    EXPECT_TRUE(remote->uplinks.isEmpty());

    const qint64 id = *p.stockRequests().first().id;
    // Marking a request complete sets it to Received, writes a stockReceived audit row and runs a
    // second full sync.
    runTask(p.finalizeStockRequest(id));
    EXPECT_EQ(p.stockRequests().first().status, "Received");
    EXPECT_EQ(lastAudit(), QStringLiteral("Stock Request #%1 manually marked as COMPLETED").arg(id).toStdString());
    EXPECT_EQ(auditRows().back()["action"], "stockReceived");
    EXPECT_EQ(remote->fullSyncs, 2);
}

TEST_F(StockRequestTest, ReceivingAndReturningTakeTheStockStep) {
    milk = addItem("Milk", 2);
    auto& p = startIn("unified");
    runTask(p.addStockRequest(request()));
    const qint64 id = *p.stockRequests().first().id;
    remote->uplinks.clear();
    notices->shown.clear();

    StockRequestItem line = storedLine(p);
    line.receivedQty = 10;
    runTask(p.receiveStock(id, {line}));
    // Receiving 10 adds to the level of 2, giving 12.
    EXPECT_EQ(stock(milk), 12);
    EXPECT_EQ(lastAudit(), QStringLiteral("Received stock for Request #%1").arg(id).toStdString());
    EXPECT_EQ(auditRows().back()["action"], "stockReceived");
    EXPECT_TRUE(notices->shown.contains(QStringLiteral("Stock for Request #%1 has been received and updated.").arg(id)));
    // In unified mode a receipt uplinks stock_requests and then stock_adjustments, in that order.
    EXPECT_EQ(remote->uplinks, (QStringList{"stock_requests", "stock_adjustments"}));

    // Changing the mode in preferences takes effect only after the reload.
    env.prefs().setString("stock_governance_mode", "isolated");
    reload();
    remote->uplinks.clear();
    const int syncs = remote->fullSyncs;
    line = storedLine(p);
    line.returnedQty = 4;
    line.returnReason = "Sour";
    runTask(p.returnStock(id, {line}));
    // Returning 4 from 12 leaves 8.
    EXPECT_EQ(stock(milk), 8);
    EXPECT_EQ(lastAudit(), QStringLiteral("Returned stock for Request #%1").arg(id).toStdString());
    EXPECT_EQ(auditRows().back()["action"], "stockAdjusted");
    EXPECT_TRUE(remote->uplinks.isEmpty());
    // In isolated mode the return runs one full sync instead of table uplinks.
    EXPECT_EQ(remote->fullSyncs, syncs + 1);
}

TEST_F(StockRequestTest, ReceivingWithNotificationsOffRaisesNoNotice) {
    milk = addItem("Milk", 20);
    auto& p = startIn("unified");
    // With notifications off the receipt still changes stock, but raises no notice.
    p.updateSettings({.notificationsEnabled = false});
    runTask(p.addStockRequest(request()));
    StockRequestItem line = storedLine(p);
    line.receivedQty = 1;
    notices->shown.clear();
    runTask(p.receiveStock(*p.stockRequests().first().id, {line}));
    EXPECT_EQ(stock(milk), 21);
    EXPECT_TRUE(notices->shown.isEmpty());
}

TEST_F(StockRequestTest, AFailedStoreCallEndsBeforeTheAudit) {
    milk = addItem("Milk", 20);
    auto& p = startIn("unified");
    runTask(p.addStockRequest(request()));
    const qint64 id = *p.stockRequests().first().id;
    StockRequestItem line = storedLine(p);
    // Id 9999 makes the store call throw.
    line.itemId = 9999;  // refused by the foreign keys of the batch and the movement
    line.receivedQty = 1;
    const auto audits = auditRows().size();
    remote->uplinks.clear();
    notices->shown.clear();
    EXPECT_ANY_THROW(runTask(p.receiveStock(id, {line})));
    // After the throw the request is still Pending, and no audit, notice or uplink has happened.
    EXPECT_EQ(value("SELECT status FROM stock_requests WHERE id = ?", {id}), "Pending");
    EXPECT_EQ(auditRows().size(), audits);
    EXPECT_TRUE(notices->shown.isEmpty());
    EXPECT_TRUE(remote->uplinks.isEmpty());
}

TEST_F(StockRequestTest, FurtherPagesOfRequests) {
    milk = addItem("Milk", 20);
    for (int i = 0; i < 53; ++i) {
        StockRequest r = request();
        // Each request is one second later than the one before, which fixes their order.
        r.dateTime = DateTime::local(2024, 3, 1).addSecs(i);
        DatabaseService::instance().insertStockRequest(r);
    }
    auto& p = startIn("unified");
    // Requests are loaded in pages of 50.
    ASSERT_EQ(p.stockRequests().size(), 50);
    p.loadMoreStockRequests();
    ASSERT_EQ(p.stockRequests().size(), 53);
    // The last request listed is the earliest, so requests run from newest to oldest.
    EXPECT_EQ(p.stockRequests().last().dateTime, DateTime::local(2024, 3, 1));
    const int before = notifications;
    p.loadMoreStockRequests();
    // With nothing left to load, asking for more raises no change notice.
    EXPECT_EQ(notifications, before);
}

}  // namespace
