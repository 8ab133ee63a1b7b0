/*
 * Tests how DatabaseService records, costs, voids and lists sales on the shared store fixture,
 * reading the results back with SQL. Sales are built with the fixture's makeSale, saleLine and
 * payment helpers, and record passes the points change straight to recordSale. The tests cover:
 * how sale ids are made, FIFO batch costing with the item cost for any shortfall, item lookup,
 * service items, credit limits and the member ledger, points, and the folding of selection counts.
 * They also cover automatic builds (nested, costed at the batches drawn, failing as a whole),
 * voids and batch sale values, and paging and filtering of sales. A sale that is refused is
 * checked with snapshot, which must read the same before and after.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "models/stock_adjustment.h"
#include "services/database/store_fixture.h"

namespace {

// A sale id is prefix × kUnit + the clock's seconds. Prefix 1 at second S gives 10,000,000,000 +
// S, and a second sale in that same second gets 20,000,000,000 + S.
constexpr qint64 kUnit = 10'000'000'000LL;

struct SaleTest : StoreTest {
    qint64 seconds() { return env.clock().now().secsSinceEpoch(); }
    qint64 record(const Sale& s, double points = 0) { return service().recordSale(s, points); }
    // Rows are ordered by id, so index 0 is the sale's first line.
    Json lineRow(qint64 saleId, int index = 0) {
        return rows("SELECT * FROM sale_items WHERE saleId = ? ORDER BY id", {saleId}).at(static_cast<size_t>(index));
    }
    // Pairs of (quantity taken, cost at the time) in insert order, which is the order the batches
    // were drawn.
    std::vector<std::pair<double, double>> links(qint64 lineId) {
        std::vector<std::pair<double, double>> out;
        for (const auto& r : rows("SELECT quantityTaken, costPriceAtTime FROM sale_item_batch_links WHERE saleItemId = ? "
                                  "ORDER BY id",
                                  {lineId}))
            out.emplace_back(r["quantityTaken"].get<double>(), r["costPriceAtTime"].get<double>());
        return out;
    }
    double credit(const QString& phone) { return real("SELECT credit FROM members WHERE phone = ?", {phone}); }
    // Everything a failed sale must leave as it was.
    std::string snapshot() {
        // Each query's JSON value is joined with "|". The counts catch any added row. The
        // group_concat columns catch changed stock, batch quantities, member balances and sync
        // flags.
        std::string s;
        for (const char* sql :
             {"SELECT COUNT(*) FROM sales", "SELECT COUNT(*) FROM sale_items", "SELECT COUNT(*) FROM sale_payments",
              "SELECT COUNT(*) FROM sale_item_batch_links", "SELECT COUNT(*) FROM member_transactions",
              "SELECT COUNT(*) FROM stock_adjustments", "SELECT COUNT(*) FROM stock_batches",
              "SELECT COUNT(*) FROM conversions", "SELECT COUNT(*) FROM audit_logs",
              "SELECT group_concat(stockQuantity || ':' || isSynced) FROM items",
              "SELECT group_concat(quantity) FROM stock_batches",
              "SELECT group_concat(credit || ':' || points || ':' || isSynced) FROM members"})
            s += value(sql).dump() + "|";
        return s;
    }
};

// ---- Ids ----

TEST_F(SaleTest, IdsComposePrefixAndSecondAndNeverClash) {
    const qint64 item = addItem("Bread", {.stock = 100});
    const auto sale = makeSale({saleLine(item, "Bread", 1, 50)});
    EXPECT_EQ(record(sale), 1 * kUnit + seconds());
    EXPECT_EQ(record(sale), 2 * kUnit + seconds());  // same second, next prefix
    env.clock().advanceSecs(5);
    EXPECT_EQ(record(sale), 3 * kUnit + seconds());

    // After the 9,999th prefix the ids start again at prefix 1; sales in one second still all succeed.
    db().execute("INSERT INTO sales (id, dateTime, total, paymentMode) VALUES (?, '2024-01-01T00:00:00.000', 1, 'Cash')",
                 {9999 * kUnit + seconds() - 100});
    // After prefix 9999 the next id starts again at prefix 1 with the current second.
    EXPECT_EQ(record(sale), 1 * kUnit + seconds());
    // Further sales in the same second take the next free number, S + 1, then S + 2, rather than a
    // new prefix.
    EXPECT_EQ(record(sale), 1 * kUnit + seconds() + 1);
    EXPECT_EQ(record(sale), 1 * kUnit + seconds() + 2);
    env.clock().advanceSecs(1);  // this second's id is taken by now
    // The clock moved to S + 1, but S + 1 and S + 2 are taken, so the sale gets S + 3, which is
    // the new second + 2.
    EXPECT_EQ(record(sale), 1 * kUnit + seconds() + 2);
}

TEST_F(SaleTest, SaleRowKeepsTheSaleFields) {
    const qint64 item = addItem("Bread", {.stock = 10});
    auto sale = makeSale({saleLine(item, "Bread", 2, 100)}, "Mpesa");
    sale.mpesaReceipt = "QK12, QK13";
    sale.paymentPhone = "0711";
    sale.isDiscounted = true;
    // Milliseconds are given on purpose; the row must keep them as ".120".
    sale.dateTime = DateTime::local(2024, 3, 5, 9, 30, 15, 120);
    const qint64 id = record(sale);
    const Json row = rows("SELECT * FROM sales WHERE id = ?", {id}).at(0);
    EXPECT_EQ(row["dateTime"], "2024-03-05T09:30:15.120");
    EXPECT_EQ(row["total"], 100.0);
    EXPECT_EQ(row["paymentMode"], "Mpesa");
    EXPECT_EQ(row["isVoided"], 0);
    EXPECT_TRUE(row["voidReason"].is_null());
    EXPECT_EQ(row["cashierId"], 1);
    EXPECT_EQ(row["mpesaReceipt"], "QK12, QK13");
    EXPECT_EQ(row["paymentPhone"], "0711");
    EXPECT_TRUE(row["cashReceived"].is_null());
    EXPECT_EQ(row["deviceId"], "device-1");
    EXPECT_EQ(row["isSynced"], 0);
    EXPECT_EQ(row["isDiscounted"], 1);
    EXPECT_EQ(count("sale_payments"), 0);  // no parts: no payment rows
}

// ---- Costing ----

TEST_F(SaleTest, FifoAcrossTwoBatches) {
    const qint64 item = addItem("Steak", {.stock = 8, .cost = 11});
    const qint64 older = addBatch(item, 3, 10, "2024-01-01T08:00:00.000");
    const qint64 newer = addBatch(item, 5, 12, "2024-01-02T08:00:00.000");
    // 4 units take 3 at 10 and 1 at 12, costing 42. That is 10.5 per unit, and the margin is 60 −
    // 42 = 18.
    const qint64 id = record(makeSale({saleLine(item, "Steak", 4, 60)}));
    const Json line = lineRow(id);
    EXPECT_EQ(line["costPrice"], 10.5);
    EXPECT_EQ(line["margin"], 18.0);  // total - cost
    EXPECT_EQ(line["itemId"], item);
    // The older batch is emptied first, then the newer one is drawn.
    EXPECT_EQ(links(line["id"].get<qint64>()), (std::vector<std::pair<double, double>>{{3, 10}, {1, 12}}));
    EXPECT_EQ(batchQty(older), 0);
    EXPECT_EQ(batchQty(newer), 4);
    EXPECT_EQ(stock(item), 4);
    EXPECT_EQ(value("SELECT isSynced FROM items WHERE id = ?", {item}), 0);
}

// When the batches run short, the rest of a line is costed at the item's cost price, and stock may
// fall below zero.
TEST_F(SaleTest, QuantityBeyondTheBatchesIsCostedAtTheItemCost) {
    struct Case {
        std::vector<double> batches;  // at cost 10 each
        double itemCost, qty, total;
        double unitCost, margin;
        size_t links;
    };
    const Case cases[] = {
        {{1.5}, 20, 2, 40, 12.5, 15, 1},  // 1.5 x 10 + 0.5 x 20 = 25
        {{}, 9, 2, 30, 9, 12, 0},
        {{2, 1}, 4, 0, 0, 0, 0, 0},  // a line of nothing costs nothing
    };
    for (const Case& c : cases) {
        // Names are made unique by the current item count, so each case gets a fresh item.
        const qint64 item = addItem(QStringLiteral("Item%1").arg(count("items")), {.stock = 1, .cost = c.itemCost});
        for (double q : c.batches) addBatch(item, q, 10);
        const qint64 id = record(makeSale({saleLine(item, "x", c.qty, c.total)}));
        const Json line = lineRow(id);
        EXPECT_EQ(line["costPrice"], c.unitCost);
        EXPECT_EQ(line["margin"], c.margin);
        EXPECT_EQ(links(line["id"].get<qint64>()).size(), c.links);
        EXPECT_EQ(stock(item), 1 - c.qty);  // no floor
    }
}

TEST_F(SaleTest, LinesResolveByIdThenExactName) {
    const qint64 bread = addItem("Bread", {.stock = 5, .cost = 3});
    // A line with no id and a line with id 0 both resolve by exact name to Bread, and each takes
    // 1, so stock goes from 5 to 3.
    const qint64 id = record(makeSale({saleLine(std::nullopt, "Bread", 1, 10), saleLine(0, "Bread", 1, 10)}));
    EXPECT_EQ(lineRow(id, 0)["itemId"], bread);
    EXPECT_EQ(lineRow(id, 1)["itemId"], bread);
    EXPECT_EQ(stock(bread), 3);

    // An id that names no item (deleted since the cart was made) is kept and costs nothing.
    const qint64 gone = record(makeSale({saleLine(4242, "Old thing", 2, 30)}));
    EXPECT_EQ(lineRow(gone)["itemId"], 4242);
    EXPECT_EQ(lineRow(gone)["costPrice"], 0.0);
    // With no cost, the whole line total of 30 is margin.
    EXPECT_EQ(lineRow(gone)["margin"], 30.0);
}

TEST_F(SaleTest, UnknownItemFailsTheWholeSale) {
    const qint64 bread = addItem("Bread", {.stock = 5});
    addBatch(bread, 5, 3);
    addMember("0700", 0, 0, 10);
    const std::string before = snapshot();
    try {
        // The lowercase "bread" does not match "Bread". The valid first line, the member charge
        // and the 5 points would each change the snapshot if any part of the sale had been kept.
        record(makeSale({saleLine(bread, "Bread", 2, 20), saleLine(std::nullopt, "bread", 1, 10)}, "Member", {},
                        "0700"),
               5);
        FAIL() << "no failure";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "Transaction Error: Item \"bread\" not found in inventory. Please reload catalog.");
    }
    EXPECT_EQ(snapshot(), before);
}

TEST_F(SaleTest, ServiceLinesCostNothingAndKeepStock) {
    // The service flag outweighs the stock, the batch and autoBuild: nothing is drawn and nothing
    // is built.
    const qint64 delivery = addItem("Delivery", {.stock = 3, .cost = 50, .service = true, .autoBuild = true});
    const qint64 batch = addBatch(delivery, 3, 50);
    const qint64 id = record(makeSale({saleLine(delivery, "Delivery", 2, 200)}));
    const Json line = lineRow(id);
    EXPECT_EQ(line["costPrice"], 0.0);
    EXPECT_EQ(line["margin"], 200.0);
    EXPECT_EQ(stock(delivery), 3);
    EXPECT_EQ(batchQty(batch), 3);
    EXPECT_EQ(count("sale_item_batch_links"), 0);
    EXPECT_EQ(count("conversions"), 0);
}

// ---- Payments, credit and points ----

TEST_F(SaleTest, CreditLimitAllowsReachingItAndRefusesPassingIt) {
    const qint64 item = addItem("Rice", {.stock = 100});
    addMember("0711", 900, 1000);
    // 900 + 100 reaches the limit of 1000 exactly and is allowed.
    record(makeSale({saleLine(item, "Rice", 1, 100)}, "Member", {}, "0711"));
    EXPECT_EQ(credit("0711"), 1000);

    addMember("0722", 900, 1000);
    const std::string before = snapshot();
    try {
        // 900 + 100.01 passes the limit by one cent and is refused, with nothing written.
        record(makeSale({saleLine(item, "Rice", 1, 100.01)}, "Member", {}, "0722"));
        FAIL() << "no failure";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "Transaction Denied: Credit limit exceeded. Limit: KSh 1000.0");
    }
    EXPECT_EQ(snapshot(), before);

    addMember("0733", 7000, 7500.5);
    try {
        // 7000 + 400 = 7400 is within 7500.5, but adding 101 gives 7501, which is over; the whole
        // sale is refused.
        record(makeSale({saleLine(item, "Rice", 1, 500)}, "Split", {payment("Member", 400), payment("Member", 101)},
                        "0733"));
        FAIL() << "no failure";
    } catch (const AppError& e) {
        // The second part is checked against the credit as the first one raised it.
        EXPECT_EQ(e.message(), "Transaction Denied: Credit limit exceeded. Limit: KSh 7500.5");
    }
    EXPECT_EQ(credit("0733"), 7000);

    addMember("0744", 1e6, 0);  // no limit
    record(makeSale({saleLine(item, "Rice", 1, 5000)}, "Member", {}, "0744"));
    EXPECT_EQ(credit("0744"), 1e6 + 5000);
}

TEST_F(SaleTest, SplitPaymentWithAMemberPart) {
    const qint64 item = addItem("Rice", {.stock = 100});
    addMember("0711", 10, 0);
    // Marking the members synced first shows that the charge clears the flag.
    db().execute("UPDATE members SET isSynced = 1");
    auto sale = makeSale({saleLine(item, "Rice", 1, 500)}, "Split", {payment("Member", 300), payment("Cash", 200)},
                         "0711");
    sale.payments[1].reference = "till";
    sale.dateTime = DateTime::local(2024, 3, 5, 9, 0);
    const qint64 id = record(sale);
    const auto parts = rows("SELECT * FROM sale_payments WHERE saleId = ? ORDER BY id", {id});
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0]["method"], "Member");
    EXPECT_EQ(parts[0]["amount"], 300.0);
    EXPECT_EQ(parts[1]["reference"], "till");
    EXPECT_EQ(credit("0711"), 310);
    EXPECT_EQ(value("SELECT isSynced FROM members WHERE phone = '0711'"), 0);
    const auto ledger = rows("SELECT * FROM member_transactions");
    ASSERT_EQ(ledger.size(), 1u);
    EXPECT_EQ(ledger[0]["memberPhone"], "0711");
    // Type 0 is a charge. The void test expects type 1 for the entry that takes it back.
    EXPECT_EQ(ledger[0]["type"], 0);
    EXPECT_EQ(ledger[0]["amount"], 300.0);
    EXPECT_EQ(ledger[0]["dateTime"], "2024-03-05T09:00:00.000");  // the sale's time
    EXPECT_EQ(ledger[0]["reference"], std::to_string(id));
    EXPECT_EQ(ledger[0]["cashierName"], "Admin");
    EXPECT_EQ(ledger[0]["isSynced"], 0);

    // A credit charge for a phone without a member is refused by the store.
    EXPECT_THROW(record(makeSale({saleLine(item, "Rice", 1, 5)}, "Member", {}, "0999")), SqliteError);
}

TEST_F(SaleTest, PointsEarnedAndSpent) {
    const qint64 item = addItem("Rice", {.stock = 100});
    addMember("0711", 0, 0, 20);
    // Spending 50 points against 20 leaves −30; points are not held at zero.
    record(makeSale({saleLine(item, "Rice", 1, 500)}, "Points", {}, "0711"), -50);
    EXPECT_EQ(real("SELECT points FROM members WHERE phone = '0711'"), -30);
    // Earning 12.5 points on a cash sale brings the balance to −17.5.
    record(makeSale({saleLine(item, "Rice", 1, 500)}, "Cash", {}, "0711"), 12.5);
    EXPECT_EQ(real("SELECT points FROM members WHERE phone = '0711'"), -17.5);
    db().execute("UPDATE members SET isSynced = 1");
    // A points change of 0 leaves the member row untouched, so isSynced stays 1.
    record(makeSale({saleLine(item, "Rice", 1, 500)}, "Cash", {}, "0711"), 0);
    EXPECT_EQ(value("SELECT isSynced FROM members WHERE phone = '0711'"), 1);
    EXPECT_EQ(count("member_transactions"), 0);  // "Points" is no credit charge
}

// Counts are held apart until a fold, which moves them in parts and drops those of items gone.
TEST_F(SaleTest, SelectionCountsRiseOncePerItemWithTheFold) {
    const qint64 a = addItem("A");
    const qint64 b = addItem("B");
    const qint64 c = addItem("C");
    const qint64 gone = addItem("Gone");
    const auto counts = [&] {
        return value("SELECT group_concat(selectionCount) FROM (SELECT selectionCount FROM items WHERE id IN (?, ?, ?) "
                     "ORDER BY id)", {a, b, c});
    };
    // Item a is passed twice in one call, and c once in each of two calls. The empty call must be
    // accepted. Gone is deleted before any fold.
    service().incrementItemSelectionCounts({a, a, c, gone});
    service().incrementItemSelectionCounts({});
    service().incrementItemSelectionCounts({c});
    db().execute("DELETE FROM items WHERE id = ?", {gone});
    EXPECT_EQ(counts(), "0,0,0");  // the order of the catalogue stays until the fold

    // A fold limited to 2 already brings a to 1 and c to 2, so a repeat within one call counts
    // once.
    EXPECT_EQ(service().foldItemSelections(2), 2);
    EXPECT_EQ(counts(), "1,0,2");
    // The next fold returns 1 and the one after returns 0, by which point item_selections is
    // empty; the deleted item's entry adds to no count.
    EXPECT_EQ(service().foldItemSelections(), 1);
    EXPECT_EQ(service().foldItemSelections(), 0);
    EXPECT_EQ(count("item_selections"), 0);
    EXPECT_EQ(counts(), "1,0,2");
    EXPECT_EQ(value("SELECT isSynced FROM items WHERE id = ?", {a}), 1);
}

// The fold waits for a pause in the commits, as the other housekeeping does: in the middle of
// a run of sales it would hold the next one up.
TEST_F(SaleTest, HeldSelectionCountsAreFoldedOnceCommitsPause) {
    const qint64 a = addItem("A");
    service().incrementItemSelectionCounts({a});
    QElapsedTimer busy;
    busy.start();
    // For 1.5 s a write is made every few milliseconds, with processEvents letting timers run; a
    // fold that ran during this would raise the count.
    for (int i = 0; busy.elapsed() < 1500; ++i) {
        db().execute("UPDATE items SET price = ? WHERE id = ?", {i, a});
        processEvents(5);
    }
    EXPECT_EQ(value("SELECT selectionCount FROM items WHERE id = ?", {a}), 0);
    QElapsedTimer quiet;
    quiet.start();
    while (value("SELECT selectionCount FROM items WHERE id = ?", {a}) != 1 && quiet.elapsed() < 10000) processEvents(20);
    EXPECT_EQ(value("SELECT selectionCount FROM items WHERE id = ?", {a}), 1);
    EXPECT_EQ(count("item_selections"), 0);
}

// ---- Automatic build ----

TEST_F(SaleTest, AutoBuildMakesTheShortfallFromAComponent) {
    const qint64 burger = addItem("Burger", {.stock = 2, .cost = 15, .autoBuild = true});
    const qint64 mince = addItem("Mince", {.stock = 10, .cost = 40, .weighted = true});
    const qint64 minceBatch = addBatch(mince, 10, 40);
    const qint64 oldBurgers = addBatch(burger, 2, 18);
    addComponent(burger, mince, 0.5);

    // Five burgers with 2 on hand means 3 are built from 3 × 0.5 = 1.5 of mince at 40, which is
    // 60, or 20 per burger.
    const qint64 id = record(makeSale({saleLine(burger, "Burger", 5, 500)}));

    EXPECT_EQ(batchQty(minceBatch), 8.5);
    EXPECT_EQ(stock(mince), 8.5);
    EXPECT_EQ(stock(burger), 0);  // built to 5, then sold
    const auto moves = rows("SELECT itemId, itemName, quantity, balanceBefore, reason, cashierId FROM stock_adjustments "
                            "ORDER BY id");
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0]["itemId"], mince);
    EXPECT_EQ(moves[0]["quantity"], -1.5);
    EXPECT_EQ(moves[0]["balanceBefore"], 10.0);
    EXPECT_EQ(moves[0]["reason"], "Auto-Build Usage for Burger");
    EXPECT_EQ(moves[1]["quantity"], 3.0);
    EXPECT_EQ(moves[1]["balanceBefore"], 2.0);
    EXPECT_EQ(moves[1]["reason"], "Auto-Build Addition");

    const Json built = rows("SELECT * FROM stock_batches WHERE itemId = ? AND id != ?", {burger, oldBurgers}).at(0);
    EXPECT_EQ(built["initialQuantity"], 3.0);
    // The built batch's cost is the component cost divided by the quantity built: 60 / 3 = 20.
    EXPECT_EQ(built["costPrice"], 20.0);
    const Json conversion = rows("SELECT * FROM conversions").at(0);
    EXPECT_EQ(conversion["inputItemId"], mince);
    EXPECT_EQ(conversion["inputQuantity"], 1.5);
    EXPECT_EQ(conversion["inputCost"], 40.0);
    EXPECT_EQ(conversion["notes"], "Auto-Build");
    EXPECT_EQ(conversion["cashierId"], 1);
    const Json output = rows("SELECT * FROM conversion_outputs").at(0);
    EXPECT_EQ(output["conversionId"], conversion["id"]);
    EXPECT_EQ(output["quantity"], 3.0);
    EXPECT_EQ(output["costPrice"], 20.0);
    const Json audit = rows("SELECT * FROM audit_logs").at(0);
    EXPECT_EQ(audit["action"], "AUTO_BUILD");
    EXPECT_EQ(audit["details"], "Auto-built 3 units of Burger");
    EXPECT_TRUE(audit["cashierId"].is_null());

    // The sale drew the old batch first and the new one last: 2 x 18 + 3 x 20.
    const Json line = lineRow(id);
    EXPECT_EQ(line["costPrice"], 19.2);
    EXPECT_EQ(links(line["id"].get<qint64>()), (std::vector<std::pair<double, double>>{{2, 18}, {3, 20}}));
}

TEST_F(SaleTest, AutoBuildCases) {
    struct Case {
        const char* name;
        double stock;
        bool weighted;
        double qty;
        std::vector<double> ratios;  // components with stock 100 and cost 10, 30, ...
        qint64 conversions;
        const char* details;  // of the "AUTO_BUILD" entry, empty when nothing is built
        double inputQuantity;
        double unitCost;
    };
    // A shortfall of 0.00005 builds nothing.
    const Case cases[] = {
        {"Almost", 4.99995, false, 5, {1}, 0, "", 0, 0},
        {"Weighed", 0.75, true, 2, {1}, 1, "Auto-built 1.250 units of Weighed", 1.25, 10},
        {"Two", 1, false, 5, {1, 2}, 1, "Auto-built 4 units of Two", 4, 10 + 2 * 30},
        {"Below zero", -3, false, 2, {1}, 1, "Auto-built 5 units of Below zero", 5, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 before = count("conversions");
        const qint64 item = addItem(c.name, {.stock = c.stock, .weighted = c.weighted, .autoBuild = true});
        // Part i costs 10 + 20i, so the first part costs 10 and the second 30.
        for (size_t i = 0; i < c.ratios.size(); ++i)
            addComponent(item, addItem(QStringLiteral("%1 part %2").arg(c.name).arg(i), {.stock = 100, .cost = 10 + 20.0 * i}),
                         c.ratios[i]);
        record(makeSale({saleLine(item, c.name, c.qty, 10, c.weighted)}));
        EXPECT_EQ(count("conversions") - before, c.conversions);
        if (c.conversions == 0) continue;
        // A short item is built up to the quantity sold, so it ends at 0; otherwise the sale
        // simply takes from stock.
        EXPECT_DOUBLE_EQ(stock(item), c.stock < c.qty ? 0 : c.stock - c.qty);
        EXPECT_EQ(value("SELECT details FROM audit_logs ORDER BY id DESC LIMIT 1"), c.details);
        EXPECT_EQ(real("SELECT inputQuantity FROM conversions ORDER BY id DESC LIMIT 1"), c.inputQuantity);
        EXPECT_EQ(real("SELECT costPrice FROM stock_batches WHERE itemId = ? ORDER BY id DESC LIMIT 1", {item}), c.unitCost);
    }
}

// A build at the till costs its component at the stock it draws, like a breakdown: the
// component's cost price only for what no batch covers. Three burgers take 1.5 of mince.
TEST_F(SaleTest, AutoBuildCostsTheComponentAtTheBatchesItDraws) {
    struct Case {
        const char* name;
        double costPrice;
        std::vector<std::pair<double, double>> batches;  // oldest first
        double minceCost;                                // of the 1.5 taken
    };
    // Worked case "beyond the batches": 1 at 450 plus 0.5 at the cost price of 500 is 700, so a
    // burger costs 233.33 and the conversion's inputCost is 700 / 1.5 = 466.67.
    const Case cases[] = {
        {"made in the shop", 0, {{10, 480}}, 1.5 * 480},
        {"cost price raised since", 500, {{10, 450}}, 1.5 * 450},
        {"beyond the batches", 500, {{1, 450}}, 450 + 0.5 * 500},
        {"across two batches", 0, {{1, 440}, {5, 480}}, 440 + 0.5 * 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The burger has no stock, so all 3 are built.
        const qint64 burger = addItem(QStringLiteral("Burger %1").arg(c.name), {.cost = 15, .autoBuild = true});
        const qint64 mince = addItem(QStringLiteral("Mince %1").arg(c.name), {.stock = 10, .cost = c.costPrice, .weighted = true});
        int day = 1;
        for (const auto& [qty, cost] : c.batches)
            addBatch(mince, qty, cost, QStringLiteral("2024-01-%1T08:00:00.000").arg(day++, 2, 10, QLatin1Char('0')));
        addComponent(burger, mince, 0.5);

        const qint64 sale = record(makeSale({saleLine(burger, "Burger", 3, 900)}));

        const double unitCost = c.minceCost / 3;
        EXPECT_DOUBLE_EQ(real("SELECT costPrice FROM stock_batches WHERE itemId = ?", {burger}), unitCost);
        EXPECT_DOUBLE_EQ(real("SELECT inputCost FROM conversions WHERE inputItemId = ?", {mince}), c.minceCost / 1.5);
        EXPECT_DOUBLE_EQ(real("SELECT costPrice FROM conversion_outputs WHERE itemId = ?", {burger}), unitCost);
        EXPECT_DOUBLE_EQ(lineRow(sale)["costPrice"].get<double>(), unitCost);
    }
}

TEST_F(SaleTest, AutoBuildBuildsShortComponentsFirst) {
    const qint64 meal = addItem("Meal", {.autoBuild = true});
    const qint64 patty = addItem("Patty", {.stock = 1, .cost = 30, .autoBuild = true});
    const qint64 mince = addItem("Mince", {.stock = 10, .cost = 20});
    addComponent(meal, patty, 2);
    addComponent(patty, mince, 0.25);

    record(makeSale({saleLine(meal, "Meal", 3, 900)}));
    // Meal needs 6 patties, 5 of which are built from 1.25 of mince.
    EXPECT_EQ(stock(mince), 8.75);
    EXPECT_EQ(stock(patty), 0);
    EXPECT_EQ(stock(meal), 0);
    const auto audits = rows("SELECT details FROM audit_logs ORDER BY id");
    ASSERT_EQ(audits.size(), 2u);
    EXPECT_EQ(audits[0]["details"], "Auto-built 5 units of Patty");
    EXPECT_EQ(audits[1]["details"], "Auto-built 3 units of Meal");
    EXPECT_EQ(count("conversions"), 2);
    // The patty build's usage and addition are written before the meal's, so a short component is
    // built before the item that uses it.
    EXPECT_EQ(value("SELECT group_concat(reason, '|') FROM stock_adjustments"),
              "Auto-Build Usage for Patty|Auto-Build Addition|Auto-Build Usage for Meal|Auto-Build Addition");
}

TEST_F(SaleTest, AutoBuildFailuresUndoTheWholeSale) {
    const qint64 bread = addItem("Bread", {.stock = 10});
    const qint64 cake = addItem("Cake", {.stock = 0, .autoBuild = true});
    const qint64 flour = addItem("Flour", {.stock = 1, .cost = 5});
    addComponent(cake, flour, 0.4);
    const qint64 pie = addItem("Pie", {.stock = 1, .autoBuild = true});
    const qint64 loop = addItem("Loop", {.autoBuild = true});
    addComponent(loop, loop, 1);

    struct Case {
        qint64 item;
        const char* name;
        const char* message;
    };
    // Cake needs 5 × 0.4 = 2 flour and only 1 is on hand. Pie has no components. Loop lists itself
    // as its component.
    const Case cases[] = {
        {cake, "Cake", "Cannot auto-build Cake: Insufficient Flour (Need 2.000, Have 1.000)"},
        {pie, "Pie", "Cannot sell Pie: Out of stock and no recipe defined for Auto-Build."},
        {loop, "Loop", "Cannot auto-build Loop: it is one of its own components."},
    };
    for (const Case& c : cases) {
        const std::string before = snapshot();
        try {
            // The bread line comes before the failing line, so the unchanged snapshot shows that
            // the bread line was undone too.
            record(makeSale({saleLine(bread, "Bread", 1, 10), saleLine(c.item, c.name, 5, 50)}));
            ADD_FAILURE() << "no failure for " << c.name;
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_EQ(snapshot(), before) << c.name;  // no audit entry either
    }

    // A build needs a cashier: the conversion names one.
    auto noCashier = makeSale({saleLine(cake, "Cake", 1, 10)});
    // Flour is raised in the next statement so that the missing cashier is the only thing the
    // build can fail on.
    noCashier.cashierId = std::nullopt;
    db().execute("UPDATE items SET stockQuantity = 100 WHERE id = ?", {flour});
    EXPECT_THROW(record(noCashier), SqliteError);
}

TEST_F(SaleTest, UnderstockLetsShortItemsSell) {
    // No components, understock allowed: sold below zero, and the failed build is noted.
    const qint64 pie = addItem("Pie", {.stock = 1, .autoBuild = true, .understock = true});
    // Stock 1 with 3 sold ends at −2. The failed build is written to the audit log rather than
    // refusing the sale.
    record(makeSale({saleLine(pie, "Pie", 3, 30)}));
    EXPECT_EQ(stock(pie), -2);
    const Json audit = rows("SELECT action, details FROM audit_logs").at(0);
    EXPECT_EQ(audit["action"], "AUTO_BUILD_FAILED");
    EXPECT_EQ(audit["details"], "Item Pie has Auto-Build enabled but no components defined.");

    // A short component that allows understock is used anyway.
    const qint64 cake = addItem("Cake", {.autoBuild = true});
    const qint64 flour = addItem("Flour", {.stock = 1, .cost = 5, .understock = true});
    addComponent(cake, flour, 0.5);
    // Four cakes need 2 flour and only 1 is on hand; flour may go short, so it ends at −1, and the
    // cakes are built to 4 and then sold.
    record(makeSale({saleLine(cake, "Cake", 4, 40)}));
    EXPECT_EQ(stock(flour), -1);
    EXPECT_EQ(stock(cake), 0);
}

// ---- Void ----

TEST_F(SaleTest, VoidGivesBackBatchesStockAndCredit) {
    const qint64 steak = addItem("Steak", {.stock = 10, .cost = 11});
    const qint64 a = addBatch(steak, 3, 10, "2024-01-01T08:00:00.000");
    const qint64 b = addBatch(steak, 7, 12, "2024-01-02T08:00:00.000");
    const qint64 loose = addItem("Loose", {.stock = 0, .cost = 5});
    addMember("0711", 0, 0, 100);
    // Steak takes 3 at 10 and 1 at 12. Loose has no stock and goes to −2. The member part raises
    // credit to 50, and 8 points bring the total to 108.
    auto sale = makeSale({saleLine(steak, "Steak", 4, 60), saleLine(loose, "Loose", 2, 20)}, "Split",
                         {payment("Member", 50), payment("Cash", 30)}, "0711");
    sale.cashierId = 1;
    const qint64 id = record(sale, 8);
    EXPECT_EQ(stock(steak), 6);
    // Moving the clock on lets the void's ledger time be told apart from the sale's.
    env.clock().advanceSecs(60);

    service().voidSale(id, "Wrong item");
    const Json row = rows("SELECT isVoided, voidReason, isSynced FROM sales WHERE id = ?", {id}).at(0);
    EXPECT_EQ(row, (Json{{"isVoided", 1}, {"voidReason", "Wrong item"}, {"isSynced", 0}}));
    // Each link's quantity goes back to its own batch, restoring exactly 3 and 7.
    EXPECT_EQ(batchQty(a), 3);
    EXPECT_EQ(batchQty(b), 7);
    EXPECT_EQ(stock(steak), 10);
    EXPECT_EQ(stock(loose), 0);
    EXPECT_EQ(credit("0711"), 0);
    EXPECT_EQ(real("SELECT points FROM members WHERE phone = '0711'"), 108);  // points stay
    const Json back = rows("SELECT * FROM member_transactions ORDER BY id DESC LIMIT 1").at(0);
    EXPECT_EQ(back["type"], 1);
    EXPECT_EQ(back["amount"], 50.0);
    EXPECT_EQ(back["reference"], "VOID: " + std::to_string(id));
    EXPECT_EQ(back["dateTime"], env.clock().now().toIso().toStdString());
    // Unlike the charge made at the sale, the entry that takes credit back has no cashier name.
    EXPECT_TRUE(back["cashierName"].is_null());
    const auto moves = rows("SELECT itemId, itemName, quantity, balanceBefore, reason, cashierId FROM stock_adjustments");
    ASSERT_EQ(moves.size(), 2u);
    // Steak was at 10 − 4 = 6 before the return. Loose was at −2 and returns to 0.
    EXPECT_EQ(moves[0], (Json{{"itemId", steak}, {"itemName", "Steak"}, {"quantity", 4.0}, {"balanceBefore", 6.0},
                              {"reason", "Return (Void)"}, {"cashierId", 1}}));
    EXPECT_EQ(moves[1]["balanceBefore"], -2.0);
    // The lines, payments and links stay.
    EXPECT_EQ(count("sale_items"), 2);
    EXPECT_EQ(count("sale_payments"), 2);
    EXPECT_EQ(count("sale_item_batch_links"), 2);

    // A second void changes nothing.
    const std::string before = snapshot();
    service().voidSale(id, "Again");
    // An id that names no sale is not an error either.
    service().voidSale(424242, "No such sale");
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(value("SELECT voidReason FROM sales WHERE id = ?", {id}), "Wrong item");
}

// Each batch keeps the sale value of the lines it served (the profit report reads it off the row):
// it must stay what its links and lines add up to through draws across batches, an automatic
// build, a removal, a void and a sale beyond the batches.
TEST_F(SaleTest, EachBatchKeepsTheSaleValueItsLinksAddUpTo) {
    const qint64 steak = addItem("Steak", {.stock = 10, .cost = 11});
    const qint64 a = addBatch(steak, 3, 10, "2024-01-01T08:00:00.000");
    const qint64 b = addBatch(steak, 7, 12, "2024-01-02T08:00:00.000");
    const qint64 burger = addItem("Burger", {.stock = 0, .cost = 15, .autoBuild = true});
    const qint64 mince = addItem("Mince", {.stock = 10, .cost = 40, .weighted = true});
    const qint64 minceBatch = addBatch(mince, 10, 40);
    addComponent(burger, mince, 0.5);

    const qint64 first = record(makeSale({saleLine(steak, "Steak", 4, 60)}));  // 3 from a, 1 from b at 15
    record(makeSale({saleLine(steak, "Steak", 2.5, 50), saleLine(burger, "Burger", 2, 30)}));  // b at 20
    StockAdjustment spoiled;
    spoiled.itemId = steak;
    spoiled.itemName = "Steak";
    spoiled.quantity = -1;
    spoiled.reason = "Spoilage";
    spoiled.dateTime = Clock::instance().now();
    service().insertAdjustment(spoiled);  // takes stock, sells nothing
    service().voidSale(first, "Wrong item");  // the stock goes back, and what it sold leaves the figures
    record(makeSale({saleLine(steak, "Steak", 12, 120)}));  // the batches run out

    const auto saleValue = [&](qint64 batch) { return real("SELECT saleValue FROM stock_batches WHERE id = ?", {batch}); };
    // a: 3 x 10 (the voided 3 x 15 gone); b: 2.5 x 20 + 3.5 x 10 (7 - 1 - 2.5 - 1 spoiled + 1 back;
    // the voided 1 x 15 gone); the component: none.
    EXPECT_DOUBLE_EQ(saleValue(a), 30);
    EXPECT_DOUBLE_EQ(saleValue(b), 85);
    EXPECT_EQ(saleValue(minceBatch), 0);
    const auto stored = rows("SELECT id, saleValue FROM stock_batches ORDER BY id");
    // The batch values after recountBatchSaleValues must match those kept along the way, to within
    // 1e-9.
    DatabaseService::recountBatchSaleValues(db());
    const auto counted = rows("SELECT id, saleValue FROM stock_batches ORDER BY id");
    ASSERT_EQ(stored.size(), counted.size());
    EXPECT_GE(stored.size(), 4u);  // with the built burgers' batch
    for (size_t i = 0; i < stored.size(); ++i) {
        SCOPED_TRACE(stored[i].dump());
        EXPECT_EQ(stored[i]["id"], counted[i]["id"]);
        EXPECT_NEAR(stored[i]["saleValue"].get<double>(), counted[i]["saleValue"].get<double>(), 1e-9);
    }
}

TEST_F(SaleTest, VoidOfACreditSaleWithoutParts) {
    const qint64 item = addItem("Rice", {.stock = 10});
    addMember("0711", 100, 0);
    // With no payment parts and mode Member, the whole 500 is charged.
    const qint64 id = record(makeSale({saleLine(item, "Rice", 1, 500)}, "Member", {}, "0711"));
    EXPECT_EQ(credit("0711"), 600);
    service().voidSale(id, "x");
    // The void takes back the full 500 with a type 1 entry.
    EXPECT_EQ(credit("0711"), 100);
    EXPECT_EQ(value("SELECT amount FROM member_transactions WHERE type = 1"), 500.0);
}

TEST_F(SaleTest, VoidSkipsServicesAndDeletedItems) {
    const qint64 delivery = addItem("Delivery", {.stock = 3, .service = true});
    const qint64 gone = addItem("Gone", {.stock = 5});
    const qint64 bread = addItem("Bread", {.stock = 5});
    const qint64 id = record(makeSale(
        {saleLine(delivery, "Delivery", 1, 100), saleLine(gone, "Gone", 2, 20), saleLine(bread, "Bread", 1, 10)}));
    // The deleted item's line is skipped by the void, and so is the service line.
    db().execute("DELETE FROM items WHERE id = ?", {gone});
    // A line stored without an item id goes back by name.
    db().execute("UPDATE sale_items SET itemId = NULL WHERE saleId = ? AND itemName = 'Bread'", {id});
    service().voidSale(id, "x");
    EXPECT_EQ(stock(delivery), 3);
    // Bread went from 5 to 4 and is back at 5 through its name, yet the test expects no
    // stock_adjustments rows at all.
    EXPECT_EQ(stock(bread), 5);
    EXPECT_EQ(count("stock_adjustments"), 0);
}

// ---- Queries ----

TEST_F(SaleTest, SalesQueriesFilterPageAndLoadDetails) {
    const qint64 item = addItem("Rice", {.stock = 1000});
    addMember("0711");
    db().execute("INSERT INTO cashiers (name, pin) VALUES ('Jane', '9999')");
    std::vector<qint64> ids;
    // Sales are made hourly from 1 March. Every third sale is a member sale (40 of 120), and
    // cashiers 1 and 2 take turns.
    for (int i = 0; i < 120; ++i) {
        env.clock().set(DateTime::local(2024, 3, 1).addSecs(i * 3600));
        auto sale = makeSale({saleLine(item, "Rice", 1, 10 + i)}, i % 3 == 0 ? "Member" : "Cash", {},
                             i % 3 == 0 ? std::optional<QString>("0711") : std::nullopt);
        sale.cashierId = i % 2 == 0 ? 1 : 2;
        ids.push_back(record(sale));
    }
    service().voidSale(ids[69], "x");

    // Newest first with offset 50, the page starts at sale index 119 − 50 = 69, which is the
    // voided one.
    const auto page = service().getSales(50, {.offset = 50});
    ASSERT_EQ(page.size(), 50);
    EXPECT_EQ(page[0].id, ids[69]);  // newest first, voided included
    EXPECT_TRUE(page[0].isVoided);
    EXPECT_EQ(page[0].cashierName, "Jane");
    EXPECT_FALSE(page[0].detailsLoaded);
    EXPECT_TRUE(page[0].items.isEmpty());

    const DateTime from = DateTime::local(2024, 3, 1, 10);
    const DateTime to = DateTime::local(2024, 3, 1, 20);
    // Hours 10 to 20 inclusive hold sales 10 to 20, which is 11 sales.
    EXPECT_EQ(service().getSales(std::nullopt, {.start = from, .end = to}).size(), 11);  // both ends included
    EXPECT_EQ(service().getSales(std::nullopt, {.start = from}).size(), 120);          // one bound: no filter
    EXPECT_EQ(service().getSales(std::nullopt, {.memberPhone = "0711"}).size(), 40);
    // Within hours 10 to 20, the member sales are 12, 15 and 18.
    EXPECT_EQ(service().getSales(std::nullopt, {.start = from, .end = to, .paymentMode = "Member"}).size(), 3);

    const auto detailed = service().getSales(1, {.loadDetails = true});
    ASSERT_EQ(detailed.size(), 1);
    EXPECT_TRUE(detailed[0].detailsLoaded);
    ASSERT_EQ(detailed[0].items.size(), 1);
    // The newest sale is index 119, and its line total is 10 + 119 = 129.
    EXPECT_EQ(detailed[0].items[0].total, 129);

    const Sale loaded = service().getSaleDetails(page[0]);
    EXPECT_TRUE(loaded.detailsLoaded);
    EXPECT_EQ(loaded.items.size(), 1);
    EXPECT_EQ(loaded.cashierName, "Jane");
    EXPECT_EQ(loaded.voidReason, "x");

    // A sale row with no lines and no payments still loads its details, with both lists empty.
    db().execute("INSERT INTO sales (id, dateTime, total, paymentMode) VALUES (7, '2024-01-01T00:00:00.000', 0, 'Cash')");
    const Sale empty = service().getSaleDetails(service().getSales(1, {.start = DateTime::local(2024, 1, 1),
                                                                       .end = DateTime::local(2024, 1, 2)})
                                                    .at(0));
    EXPECT_TRUE(empty.detailsLoaded);
    EXPECT_TRUE(empty.items.isEmpty());
    EXPECT_TRUE(empty.payments.isEmpty());
}

}  // namespace
