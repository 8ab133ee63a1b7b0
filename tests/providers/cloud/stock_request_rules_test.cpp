/*
 * Checks the pure rules behind the stock request screens: quantity formatting, the actions each
 * status offers, list filters, titles, variance text, print tables, and how the receive and return
 * dialogs turn typed text into request lines. The first group of tests builds requests and lines
 * in memory through two helpers. A back-office fixture then stores one request with one line and
 * reloads it through the provider. It passes the lines the dialog rules produce to receiveStock or
 * returnStock and reads the resulting quantities, status and stock back from the database.
 */
#include <gtest/gtest.h>

#include "providers/cloud/stock_request_rules.h"
#include "providers/store/backoffice_fixture.h"

using namespace StockRequestRules;

namespace {

// Builds one "Beef" line of request 1 whose item id equals its line id. Only the quantities and
// the dispatched cost vary between tests.
StockRequestItem line(double ordered, double dispatched, double received, double cost = 0, qint64 id = 1) {
    StockRequestItem l;
    l.id = id;
    l.requestId = 1;
    l.itemId = id;
    l.itemName = QStringLiteral("Beef");
    l.orderedQty = ordered;
    l.dispatchedQty = dispatched;
    l.receivedQty = received;
    l.dispatchedCost = cost;
    return l;
}

// Builds request 12 in "Pending" with the given type and source ids, dated 10 January 2025 at
// 09:00 unless a date is given.
StockRequest request(const QString& type, std::optional<qint64> supplier, std::optional<qint64> branch,
                     DateTime when = DateTime::local(2025, 1, 10, 9)) {
    StockRequest r;
    r.id = 12;
    r.requestType = type;
    r.supplierId = supplier;
    r.sourceBranchId = branch;
    r.dateTime = when;
    r.status = QStringLiteral("Pending");
    return r;
}

}  // namespace

// Values are rounded to three decimals before trailing zeros are cut: 1.0504 becomes 1.050 and
// then "1.05", and 2.0 becomes "2".
TEST(StockRequestRulesTest, QuantitiesAreThreeDecimalsWithTrailingZerosCut) {
    const std::pair<double, const char*> cases[] = {{10.5, "10.5"}, {2.0, "2"},      {10, "10"},  {0, "0"},
                                                    {0.125, "0.125"}, {1.0504, "1.05"}, {-2, "-2"}, {100, "100"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(_formatQty(value), text) << value;
}

// Each status maps to its own Actions value. "Received" and "Finalized" offer no primary label,
// and "Partial" offers "RECEIVE REMAINING". The unlisted status "OnHold" gets the same actions as
// "Pending".
TEST(StockRequestRulesTest, EachStatusOffersItsOwnActions) {
    const QString stock = QStringLiteral("RECEIVE STOCK");
    const struct {
        const char* status;
        Actions actions;
    } cases[] = {
        {"Pending", {stock, false, false}},
        {"Dispatched", {stock, false, true}},
        {"Partial", {QStringLiteral("RECEIVE REMAINING"), true, true}},
        {"Received", {std::nullopt, true, false}},
        {"Returned", {stock, true, true}},
        {"Finalized", {std::nullopt, false, false}},
        {"OnHold", {stock, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(actionsFor(QString::fromLatin1(c.status)), c.actions);
    }
    // A finalized request offers no row action at all.
    EXPECT_FALSE(actionsFor(QStringLiteral("Finalized")).hasRow());
}

// A source id of 3 matches an external request by supplier and an internal one by branch. It does
// not match the external request whose stray sourceBranchId is 3. Matches keep their input order.
TEST(StockRequestRulesTest, FiltersKeepOnlyMatchingRequestsInTheirOrder) {
    const StockRequest fromSupplier3 = request("External", 3, std::nullopt);
    const StockRequest fromBranch3 = request("Internal", std::nullopt, 3);
    const StockRequest fromSupplier4 = request("External", 4, 3);  // a stray branch id on an external one
    const QList<StockRequest> all{fromSupplier3, fromBranch3, fromSupplier4};

    Filter bySource;
    bySource.supplierId = 3;
    const auto shown = bySource.apply(all);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0], fromSupplier3);
    EXPECT_EQ(shown[1], fromBranch3);

    Filter byStatus;
    byStatus.status = QStringLiteral("Partial");
    EXPECT_TRUE(byStatus.apply(all).isEmpty());
    EXPECT_TRUE(byStatus.isSet());
    // A default Filter counts as unset; setting any field, here the status, makes it set.
    EXPECT_FALSE(Filter{}.isSet());
}

// Both ends of the range are whole days: from 00:00 on the first day through the end of the last
// day. A millisecond before 5 January or midnight on 11 February falls outside.
TEST(StockRequestRulesTest, ADateRangeTakesTheWholeFirstAndLastDay) {
    Filter f;
    f.dateRange = std::make_pair(QDate(2025, 1, 5), QDate(2025, 2, 10));
    const struct {
        DateTime when;
        bool shown;
    } cases[] = {
        {DateTime::local(2025, 1, 5, 0, 0), true},
        {DateTime::local(2025, 1, 4, 23, 59, 59, 999), false},
        {DateTime::local(2025, 2, 10, 23, 59, 59), true},
        {DateTime::local(2025, 2, 11, 0, 0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when.toIso().toStdString());
        EXPECT_EQ(f.matches(request("External", 1, std::nullopt, c.when)), c.shown);
    }
    EXPECT_EQ(dateChipLabel(f.dateRange), "JAN 05 - FEB 10");
    EXPECT_EQ(dateChipLabel(std::nullopt), "ALL DATES");
}

TEST(StockRequestRulesTest, TheTitleCarriesTheTerminalSuffixAndTheSource) {
    StockRequest r = request("External", 1, std::nullopt);
    r.supplierName = QStringLiteral("Fresh Farms");
    r.deviceId = QStringLiteral("5f2a09_abcd");
    // An id "5f2a09_abcd" adds the suffix "-ABCD" to the number, while "abc" adds none. The
    // supplier name follows the bullet.
    EXPECT_EQ(title(r, Json::array()), "SR #12-ABCD \u2022 Supplier: Fresh Farms");
    r.deviceId = QStringLiteral("abc");
    EXPECT_EQ(title(r, Json::array()), "SR #12 \u2022 Supplier: Fresh Farms");

    StockRequest internal = request("Internal", std::nullopt, 8);
    // Without a branch list, the sister branch shows as "Branch #8". With one, the name is found
    // even though that branch's id is the string "8".
    EXPECT_EQ(title(internal, Json::array()), "SR #12 \u2022 Sister Branch: Branch #8");
    const Json branches = Json::array({Json{{"id", 7}, {"name", "Westlands"}}, Json{{"id", "8"}, {"name", "Kilimani"}}});
    EXPECT_EQ(title(internal, branches), "SR #12 \u2022 Sister Branch: Kilimani");
}

TEST(StockRequestRulesTest, LinesShowReturnsAndSignedVariances) {
    StockRequestItem over = line(10, 0, 12);
    StockRequestItem under = line(10, 0, 7.5);
    StockRequestItem even = line(10, 0, 10);
    // The variance is received minus ordered: 12 - 10 shows "+2" in "success", 7.5 - 10 shows
    // "-2.5" in "danger", and 0 shows without a sign in "neutral".
    EXPECT_EQ(varianceText(over), "VAR: +2");
    EXPECT_EQ(varianceTone(over), "success");
    EXPECT_EQ(varianceText(under), "VAR: -2.5");
    EXPECT_EQ(varianceTone(under), "danger");
    EXPECT_EQ(varianceText(even), "VAR: 0");
    EXPECT_EQ(varianceTone(even), "neutral");

    // The "Returned" part appears only once a line has a returned quantity.
    EXPECT_EQ(lineQuantities(under), "Ordered: 10 | Received: 7.5");
    under.returnedQty = 1.25;
    EXPECT_EQ(lineQuantities(under), "Ordered: 10 | Received: 7.5 | Returned: 1.25");

    StockRequest r = request("External", 1, std::nullopt);
    r.deviceId = QStringLiteral("term-xyz9");
    r.items = {over, under, even};
    // The print table uses the same formatted quantities and signed variances, one row per line in
    // item order.
    const PrintTable t = printTable(r);
    EXPECT_EQ(t.title, "STOCK REQUEST #12");
    EXPECT_EQ(t.headers, (QStringList{"ITEM", "ORD", "REC", "VAR"}));
    EXPECT_EQ(t.colWidths, (std::vector<int>{6, 2, 2, 2}));
    ASSERT_EQ(t.rows.size(), 3u);
    EXPECT_EQ(t.rows[0], (QStringList{"Beef", "10", "12", "+2"}));
    EXPECT_EQ(t.rows[1], (QStringList{"Beef", "10", "7.5", "-2.5"}));
    EXPECT_EQ(t.rows[2], (QStringList{"Beef", "10", "10", "0"}));
}

TEST(StockRequestRulesTest, TheReceiveDialogOffersWhatIsLeftAndSkipsWhatDoesNotRead) {
    const StockRequestItem shortDispatch = line(10, 8, 5, 40, 1);
    const StockRequestItem undispatched = line(4, 0, 0, 0, 2);
    const StockRequestItem done = line(6, 6, 6, 0, 3);
    // The prefill is what is still to come: 8 dispatched - 5 received gives "3.0", and an
    // undispatched line uses ordered - received, so 4 - 0 gives "4.0". A finished line gives "0"
    // and is left out of the dialog.
    EXPECT_EQ(receivePrefill(shortDispatch), "3.0");
    EXPECT_EQ(receivePrefill(undispatched), "4.0");
    EXPECT_EQ(receivePrefill(done), "0");
    EXPECT_FALSE(showsInReceive(done));
    // The dispatched cost prefills as "40.0", and a zero cost leaves the field empty.
    EXPECT_EQ(costPrefill(shortDispatch), "40.0");
    EXPECT_EQ(costPrefill(undispatched), "");

    StockRequest r = request("External", 1, std::nullopt);
    r.items = {shortDispatch, undispatched, done};
    // A cleared cost keeps the dispatched cost; a quantity that does not read, or is 0, is skipped.
    QHash<qint64, QString> qty{{1, "3.0"}, {2, "abc"}, {3, "0"}};
    QHash<qint64, QString> cost{{1, ""}, {2, ""}, {3, ""}};
    auto lines = receiveLines(r, [&](qint64 id) { return qty.value(id); }, [&](qint64 id) { return cost.value(id); });
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].receivedQty, 3);
    EXPECT_EQ(lines[0].dispatchedCost, 40);
    EXPECT_EQ(lines[0].returnedQty, 0);

    // 12 is accepted beyond the 3 remaining, -1 is skipped, and an empty quantity is skipped.
    qty = {{1, "12"}, {2, "-1"}, {3, ""}};
    cost = {{1, "55.5"}};
    lines = receiveLines(r, [&](qint64 id) { return qty.value(id); }, [&](qint64 id) { return cost.value(id); });
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].receivedQty, 12);  // no upper limit
    EXPECT_EQ(lines[0].dispatchedCost, 55.5);
}

TEST(StockRequestRulesTest, AReturnIsLoweredToTheStockAndToWhatWasReceived) {
    StockRequestItem a = line(10, 0, 4, 0, 1);
    StockRequestItem b = line(10, 0, 2, 0, 2);
    StockRequestItem none = line(10, 0, 0, 0, 3);
    // A return is lowered to the smaller of the stock and the received quantity. Line a asks 5,
    // received 4 and has stock 3, giving 3. Line b asks 9, received 2 and has stock 50, giving 2.
    // Nothing was received on the third line, so it is not offered.
    EXPECT_EQ(returnQtyLabel(a, 3), "Qty (Max: 3)");
    EXPECT_FALSE(showsInReturn(none));
    StockRequest r = request("External", 1, std::nullopt);
    r.items = {a, b, none};
    const QHash<qint64, QString> qty{{1, "5"}, {2, "9"}, {3, "1"}};
    const QHash<qint64, double> stock{{1, 3}, {2, 50}, {3, 50}};
    const auto lines = returnLines(
        r, [&](qint64 id) { return qty.value(id); }, [](qint64 id) { return id == 1 ? QStringLiteral("Spoilt") : QString(); },
        [&](qint64 itemId) { return stock.value(itemId); });
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].returnedQty, 3);
    EXPECT_EQ(lines[0].returnReason, "Spoilt");
    // Return lines carry only the returned quantity and reason; their received quantity is 0.
    EXPECT_EQ(lines[0].receivedQty, 0);
    EXPECT_EQ(lines[1].returnedQty, 2);
    EXPECT_EQ(lines[1].returnReason, "");
}

// The dialogs' lines as the store records them.
struct RequestRecordingTest : BackOfficeTest {
    // Inserts one synced external request with a single line whose returned quantity and
    // dispatched cost are 0, and returns the request's id.
    qint64 addRequest(qint64 itemId, double ordered, double dispatched, double received, const char* status) {
        const qint64 id = db().insert("stock_requests", Json{{"dateTime", "2025-01-10T09:00:00.000"}, {"status", status},
                                                             {"requestType", "External"}, {"isSynced", 1}});
        db().insert("stock_request_items", Json{{"requestId", id}, {"itemId", itemId}, {"itemName", "Beef"},
                                                {"orderedQty", ordered}, {"dispatchedQty", dispatched},
                                                {"dispatchedCost", 0.0}, {"receivedQty", received}, {"returnedQty", 0.0}});
        return id;
    }
    // Reloads the provider and picks the request by id. A missing one fails the test and yields an
    // empty request.
    StockRequest loaded(qint64 id) {
        reload();
        for (const auto& r : provider->stockRequests())
            if (r.id == id) return r;
        ADD_FAILURE() << "request " << id << " not loaded";
        return {};
    }
};

// The line has ordered 10, dispatched 8 and received 5, so the prefill is "3.0" and becomes a
// receive of 3. Receiving it stores 5 + 3 = 8, and the request moves from "Dispatched" to
// "Partial".
TEST_F(RequestRecordingTest, ReceivingTheRemainderOfAShortDispatchLeavesItPartial) {
    const qint64 beef = addItem("Beef", 20);
    auto& p = startIn("isolated");
    const qint64 id = addRequest(beef, 10, 8, 5, "Dispatched");
    StockRequest r = loaded(id);
    ASSERT_EQ(r.items.size(), 1);
    const qint64 lineId = *r.items[0].id;
    const QString prefill = receivePrefill(r.items[0]);
    EXPECT_EQ(prefill, "3.0");
    const auto lines = receiveLines(r, [&](qint64) { return prefill; }, [](qint64) { return QString(); });
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].receivedQty, 3);
    runTask(p.receiveStock(id, lines));
    EXPECT_EQ(value("SELECT receivedQty FROM stock_request_items WHERE id = ?", {lineId}), 8.0);
    EXPECT_EQ(value("SELECT status FROM stock_requests WHERE id = ?", {id}), "Partial");
}

// With stock at 3 and 4 received, asking to return 5 records 3. That empties the item's stock and
// marks the request "Returned".
TEST_F(RequestRecordingTest, AReturnAboveTheStockRecordsWhatIsInStock) {
    const qint64 beef = addItem("Beef", 3);
    auto& p = startIn("isolated");
    const qint64 id = addRequest(beef, 10, 0, 4, "Partial");
    StockRequest r = loaded(id);
    const auto lines = returnLines(
        r, [](qint64) { return QStringLiteral("5"); }, [](qint64) { return QStringLiteral("Bruised"); },
        [&](qint64 itemId) { return p.findItemById(itemId)->stockQuantity; });
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].returnedQty, 3);
    runTask(p.returnStock(id, lines));
    EXPECT_EQ(value("SELECT returnedQty FROM stock_request_items WHERE requestId = ?", {id}), 3.0);
    EXPECT_EQ(value("SELECT status FROM stock_requests WHERE id = ?", {id}), "Returned");
    EXPECT_EQ(stock(beef), 0);
}
