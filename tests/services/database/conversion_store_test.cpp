/*
 * Tests how a conversion turns stock of one input item into output items. The store draws the
 * input from its batches oldest first and prices it by what it took. It shares that cost over the
 * outputs by quantity and writes stock_adjustments rows and new output batches, and
 * unbuildConversion undoes all of this. The fixture starts with a carcass of 50 at cost 300, a
 * steak of 1 and an empty mince. The records the tests build carry costs that the store replaces.
 * movements() turns the ledger into short strings so whole sequences can be compared.
 */
#include "models/conversion.h"
#include "services/database/production_fixture.h"
#include "support/number_text.h"

namespace {

struct ConversionStoreTest : ProductionTest {
    qint64 carcass = addItem("Carcass", {.stock = 50, .cost = 300});
    qint64 steak = addItem("Steak", {.stock = 1});
    qint64 mince = addItem("Mince");

    static ConversionOutput output(qint64 itemId, double qty, double cost) {
        ConversionOutput o;
        o.itemId = itemId;
        o.quantity = qty;
        o.costPrice = cost;
        return o;
    }
    Conversion conversion(double qty, double spoilage, QList<ConversionOutput> outputs) {
        Conversion c;
        c.dateTime = env.clock().now();
        c.cashierId = 1;
        c.inputItemId = carcass;
        c.inputQuantity = qty;
        c.inputCost = 300;
        c.spoilageQuantity = spoilage;
        c.outputs = std::move(outputs);
        return c;
    }
    // Movements as "reason quantity@cost from balanceBefore", in order.
    std::vector<std::string> movements() {
        std::vector<std::string> out;
        for (const Json& m : rows("SELECT * FROM stock_adjustments ORDER BY id")) {
            out.push_back(m["reason"].get<std::string>() + " " + numberText(m["quantity"].get<double>()).toStdString() +
                          "@" + numberText(m["costPrice"].get<double>()).toStdString() + " from " +
                          numberText(m["balanceBefore"].get<double>()).toStdString());
            // Every movement that a conversion or its reversal writes is expected to carry the
            // record's cashier.
            EXPECT_EQ(m["cashierId"], 1);
        }
        return out;
    }
};

TEST_F(ConversionStoreTest, RecordsInputOutputsAndSpoilageThenReverses) {
    const qint64 older = addBatch(carcass, 4, 280, "2024-01-01T08:00:00.000");
    const qint64 newer = addBatch(carcass, 30, 290, "2024-02-01T08:00:00.000");
    // Input 20 with 1.5 spoiled gives 8 + 10.5 = 18.5 made. The 324.32 handed in for each output
    // plays no part in the costs checked below.
    const qint64 id = service().insertConversion(conversion(20, 1.5, {output(steak, 8, 324.32), output(mince, 10.5, 324.32)}));

    // The carcass drops only by the 20 drawn. Spoilage is part of that input and, as the movement
    // list shows, is logged from 30 without taking more stock.
    EXPECT_EQ(stock(carcass), 30.0);
    EXPECT_EQ(stock(steak), 9.0);
    EXPECT_EQ(stock(mince), 10.5);
    // Oldest first: all 4 of the older batch, then 16 of the newer batch's 30, leaving 14.
    EXPECT_EQ(batchQty(older), 0.0);
    EXPECT_EQ(batchQty(newer), 14.0);
    // The input costs the batches it took, 4 at 280 and 16 at 290: 5,760 over 18.5 of outputs.
    EXPECT_EQ(movements(), (std::vector<std::string>{
                               "Conversion (Out) -20.0@288.0 from 50.0",
                               "Conversion (In) 8.0@311.35135135135135 from 1.0",
                               "Conversion (In) 10.5@311.35135135135135 from 0.0",
                               "Conversion Spoilage -1.5@288.0 from 30.0",
                           }));
    const auto outBatches = rows("SELECT itemId, quantity, costPrice FROM stock_batches WHERE itemId != ? ORDER BY id", {carcass});
    ASSERT_EQ(outBatches.size(), 2u);
    // Each output item gets a new batch at 5760 / 18.5 per unit. Index 1 is mince because the
    // steak batch is written first.
    EXPECT_EQ(outBatches[1], (Json{{"itemId", mince}, {"quantity", 10.5}, {"costPrice", 5760 / 18.5}}));
    // Receiving stock clears the output item's synced flag.
    EXPECT_EQ(value("SELECT isSynced FROM items WHERE id = ?", {steak}), 0);

    const auto listed = service().getConversions();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].id, id);
    EXPECT_EQ(listed[0].spoilageQuantity, 1.5);
    ASSERT_EQ(listed[0].outputs.size(), 2);
    EXPECT_EQ(listed[0].outputs[1].itemName, "Mince");

    // Steak sold meanwhile below what the conversion made: the reversal takes it under zero.
    db().execute("UPDATE items SET stockQuantity = 2 WHERE id = ?", {steak});
    // The reversal puts the 20 back as a new batch at the drawn unit cost of 288. It takes each
    // output's made quantity off whatever that item holds now, so steak goes 2 - 8 = -6. It writes
    // no spoilage row and deletes the conversion with its outputs.
    service().unbuildConversion(listed[0]);
    EXPECT_EQ(stock(carcass), 50.0);
    EXPECT_EQ(stock(steak), -6.0);
    EXPECT_EQ(stock(mince), 0.0);
    EXPECT_EQ(count("conversions") + count("conversion_outputs"), 0);
    const auto back = rows("SELECT initialQuantity, quantity, costPrice FROM stock_batches WHERE itemId = ? ORDER BY id DESC",
                           {carcass})[0];
    EXPECT_EQ(back, (Json{{"initialQuantity", 20.0}, {"quantity", 20.0}, {"costPrice", 288.0}}));
    const auto moves = movements();
    ASSERT_EQ(moves.size(), 7u);
    EXPECT_EQ(moves[4], "Conversion Reversal (In) 20.0@288.0 from 30.0");
    EXPECT_EQ(moves[5], "Conversion Reversal (Out) -8.0@311.35135135135135 from 2.0");
    EXPECT_EQ(moves[6], "Conversion Reversal (Out) -10.5@311.35135135135135 from 10.5");

    // The same record handed in again finds nothing to reverse.
    service().unbuildConversion(listed[0]);
    EXPECT_EQ(stock(carcass), 50.0);
    EXPECT_EQ(count("stock_adjustments"), 7);
}

// The input costs the stock it takes, oldest batch first and the cost price only beyond the
// batches, whatever the record hands in (300 here); the outputs share that cost by quantity,
// and a reversal puts the input back at it.
TEST_F(ConversionStoreTest, CostsTheInputAtTheBatchesItDraws) {
    // In "across two batches", the draw takes 4 at 450 and 2 at 480, which is 2,760 for 6. That
    // makes 460 per input unit, and also 460 per output unit because nothing spoils.
    struct Case {
        const char* name;
        double costPrice;
        std::vector<std::pair<double, double>> batches;  // quantity, cost; oldest first
        double input, spoilage;
        std::vector<double> outputs;
        double cost;          // of the whole input
        const char* value;    // of the output batches
    };
    const Case cases[] = {
        // 19 kg of steak made from a 9,000 carcass: production never sets its cost price.
        {"made in the shop", 0, {{19, 9000 / 19.0}}, 2, 0, {2}, 2 * 9000 / 19.0, "947.37"},
        // The last purchase raised the cost price; the carcass on hand is the 450 one.
        {"cost price raised since", 500, {{20, 450}}, 20, 1, {12, 7}, 9000, "9000.00"},
        {"beyond the batches", 500, {{5, 450}}, 8, 0, {8}, 5 * 450 + 3 * 500, "3750.00"},
        {"across two batches", 470, {{4, 450}, {10, 480}}, 6, 0, {3, 3}, 4 * 450 + 2 * 480, "2760.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing conversions lets getConversions list only this case's record. Earlier cases'
        // items and batches stay, but they belong to other items.
        db().execute("DELETE FROM conversions");
        double onHand = 0;
        for (const auto& [qty, cost] : c.batches) onHand += qty;
        // Stock is at least the input so the draw never runs short. In "beyond the batches", 5 sit
        // in batches but 8 are in stock, so 3 are costed at the cost price of 500.
        const qint64 input = addItem(QStringLiteral("In %1").arg(c.name), {.stock = std::max(onHand, c.input), .cost = c.costPrice});
        int day = 1;
        // Batches are dated a day apart in listed order, so the oldest-first draw meets them as
        // listed.
        for (const auto& [qty, cost] : c.batches)
            addBatch(input, qty, cost, QStringLiteral("2024-01-%1T08:00:00.000").arg(day++, 2, 10, QLatin1Char('0')));
        QList<ConversionOutput> outs;
        double made = 0;
        for (size_t i = 0; i < c.outputs.size(); ++i) {
            outs.push_back(output(addItem(QStringLiteral("Out %1 %2").arg(c.name).arg(i)), c.outputs[i], 324.32));
            made += c.outputs[i];
        }
        Conversion handed = conversion(c.input, c.spoilage, outs);
        handed.inputItemId = input;
        service().insertConversion(handed);

        // unitCost is per input unit, spoilage included. Output cost divides the same total by the
        // made quantity instead: for "cost price raised since" that is 9000 / 20 = 450 against
        // 9000 / 19.
        const double unitCost = c.cost / c.input;
        const auto listed = service().getConversions();
        ASSERT_EQ(listed.size(), 1);
        EXPECT_DOUBLE_EQ(listed[0].inputCost, unitCost);
        EXPECT_DOUBLE_EQ(real("SELECT costPrice FROM stock_adjustments WHERE itemId = ? AND reason = 'Conversion (Out)'",
                              {input}),
                         unitCost);
        double outputValue = 0;
        for (const ConversionOutput& o : listed[0].outputs) {
            EXPECT_DOUBLE_EQ(o.costPrice, c.cost / made);
            const Json batch = rows("SELECT quantity, costPrice FROM stock_batches WHERE itemId = ?", {o.itemId}).at(0);
            EXPECT_DOUBLE_EQ(batch["costPrice"].get<double>(), c.cost / made);
            outputValue += batch["quantity"].get<double>() * batch["costPrice"].get<double>();
        }
        // Together the output batches carry exactly the input's cost, with spoilage absorbed.
        // 947.37 is 2 × 9000 / 19 rounded.
        EXPECT_NEAR(outputValue, c.cost, 1e-9);
        EXPECT_EQ(toFixed(outputValue, 2), c.value);

        service().unbuildConversion(listed[0]);
        // The reversal restores stock and adds back a batch of the input quantity at the drawn
        // unit cost, not at the item's cost price.
        EXPECT_EQ(stock(input), std::max(onHand, c.input));
        const Json back = rows("SELECT quantity, costPrice FROM stock_batches WHERE itemId = ? ORDER BY id DESC", {input}).at(0);
        EXPECT_EQ(back["quantity"], c.input);
        EXPECT_DOUBLE_EQ(back["costPrice"].get<double>(), unitCost);
    }
}

TEST_F(ConversionStoreTest, DrawsBeyondTheBatchesAndWritesNoSpoilageRowForNone) {
    addBatch(carcass, 6, 280);
    service().insertConversion(conversion(10, 0, {output(steak, 10, 300)}));
    // Only 6 are in batches, so drawing 10 empties them without a negative batch while stock falls
    // from 50 to 40. With zero spoilage, only the Out and In rows are written.
    EXPECT_EQ(real("SELECT SUM(quantity) FROM stock_batches WHERE itemId = ?", {carcass}), 0.0);
    EXPECT_EQ(stock(carcass), 40.0);
    EXPECT_EQ(count("stock_adjustments"), 2);
}

TEST_F(ConversionStoreTest, MissingItemsChangeNothing) {
    Conversion c = conversion(10, 0, {output(steak, 10, 300)});
    // An unknown input fails with AppError, and unbuilding a record that names it fails the same
    // way.
    c.inputItemId = 9999;
    try {
        service().insertConversion(c);
        ADD_FAILURE();
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "Input item not found");
    }
    EXPECT_THROW(service().unbuildConversion(c), AppError);

    // An unknown output item fails in the database. The checks below show that neither the input
    // draw nor the steak output is left behind, so the insert is all or nothing.
    EXPECT_THROW(service().insertConversion(conversion(10, 0, {output(steak, 4, 300), output(9999, 6, 300)})),
                 SqliteError);
    EXPECT_EQ(stock(carcass), 50.0);
    EXPECT_EQ(stock(steak), 1.0);
    EXPECT_EQ(count("conversions") + count("stock_adjustments") + count("stock_batches"), 0);
}

TEST_F(ConversionStoreTest, ListsPagesAndRanges) {
    for (int i = 0; i < 55; ++i) {
        service().insertConversion(conversion(1, 0, {output(steak, 1, 300)}));
        // Each record comes an hour after the last, so ids and times rise together.
        env.clock().advanceSecs(3600);
    }
    const auto firstPage = service().getConversions();
    ASSERT_EQ(firstPage.size(), 50);
    // A page holds at most 50, newest first, so the first page runs from id 55 down to 6.
    EXPECT_EQ(firstPage[0].id, 55);
    EXPECT_EQ(firstPage[49].id, 6);
    // The next page starts after the last row's time and id, giving the remaining 5 down to id 1.
    const auto second = service().getConversions(std::nullopt, std::nullopt,
                                                  ConversionPageEnd{firstPage[49].dateTime, *firstPage[49].id});
    ASSERT_EQ(second.size(), 5);
    EXPECT_EQ(second[4].id, 1);
    // A start without an end is no range at all.
    EXPECT_EQ(service().getConversions(DateTime::local(2030, 1, 1)).size(), 50);
    // Both bounds are inclusive: the records at 12:00, 13:00 and 14:00 come back, newest first.
    const auto day = service().getConversions(DateTime::local(2024, 3, 5, 12, 0, 0), DateTime::local(2024, 3, 5, 14, 0, 0));
    ASSERT_EQ(day.size(), 3);
    EXPECT_EQ(day[0].dateTime.toIso(), "2024-03-05T14:00:00.000");
    EXPECT_EQ(day[2].dateTime.toIso(), "2024-03-05T12:00:00.000");
}

}  // namespace
