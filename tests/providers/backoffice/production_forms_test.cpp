/*
 * Tests the back-office production form states against a seeded store: breakdowns (conversions),
 * value-addition runs, recipes, the conversions report and the item names shown on record cards.
 * Most tests create items, start the provider in the unified mode, fill a form state's text
 * fields, and let the state check or build a record. They pass that record to a provider task,
 * then read stock_batches, stock_adjustments and items straight from the database to see what the
 * store did. The fixture's item and finder helpers go through the provider, so they are used after
 * startIn, while picked makes items that need no store at all. Looped cases share one fixture, so
 * the cases that record something clear those tables before the next case runs.
 */
#include "providers/backoffice/breakdown_form_state.h"
#include "providers/backoffice/conversions_report.h"
#include "providers/backoffice/recipe_editor_state.h"
#include "providers/backoffice/value_addition_form_state.h"
#include "providers/store/backoffice_fixture.h"
#include "services/database/value_addition_db_helper.h"
#include "support/number_text.h"

namespace {

struct ProductionFormsTest : BackOfficeTest {
    // Both initialQuantity and quantity start at qty, so the batch begins untouched; the timestamp
    // lets a test make one batch older than another.
    void addBatch(qint64 itemId, double qty, double cost, const char* when) {
        db().insert("stock_batches", Json{{"itemId", itemId}, {"initialQuantity", qty}, {"quantity", qty},
                                          {"costPrice", cost}, {"dateTime", when}});
    }
    // Dereferences the lookup without a check, so it is only called with ids the provider can
    // find.
    Item item(qint64 id) { return *provider->findItemById(id); }
    Production::FindItem finder() {
        // Passes the lookup's optional through unchanged, so an unknown id reaches the form as
        // nullopt and the form decides what row to make for it.
        return [this](qint64 id) { return provider->findItemById(id); };
    }
    // Each pair is (remaining quantity, unit cost), in insertion order by id; tests compare whole
    // vectors, so both the order and the exact values matter.
    std::vector<std::pair<double, double>> batches(qint64 itemId) {
        std::vector<std::pair<double, double>> out;
        for (const Json& r : rows("SELECT quantity, costPrice FROM stock_batches WHERE itemId = ? ORDER BY id", {itemId}))
            out.emplace_back(r["quantity"].get<double>(), r["costPrice"].get<double>());
        return out;
    }
    // One stock_adjustments row: the signed change, the stock just before it, and the reason text.
    struct Movement {
        double quantity;
        double balanceBefore;
        std::string reason;
        // The defaulted equality lets a test compare a whole list of movements in one expectation.
        bool operator==(const Movement&) const = default;
    };
    std::vector<Movement> movements(qint64 itemId) {
        std::vector<Movement> out;
        for (const Json& r : rows("SELECT quantity, balanceBefore, reason FROM stock_adjustments WHERE itemId = ? "
                                  "ORDER BY id",
                                  {itemId}))
            out.push_back({r["quantity"].get<double>(), r["balanceBefore"].get<double>(), r["reason"].get<std::string>()});
        return out;
    }
    // The lowest cashier id, used as the recording cashier when no login is needed.
    qint64 firstCashier() { return value("SELECT id FROM cashiers ORDER BY id LIMIT 1").get<qint64>(); }
    // The catalogue cost price, which production can leave unchanged while batches carry other
    // costs.
    double cost(qint64 itemId) { return value("SELECT costPrice FROM items WHERE id = ?", {itemId}).get<double>(); }
    // An item as picked, without a store behind it.
    Item picked(const QString& name, double stock, double cost) {
        Item i;
        // The id comes from the stock, truncated: 10 gives 999010 and 0 gives 999000, so two
        // picked items with the same whole stock share an id.
        i.id = 999000 + static_cast<int>(stock);
        i.name = name;
        i.stockQuantity = stock;
        i.costPrice = cost;
        return i;
    }
};

}  // namespace

// ---- Breakdown form ----

// X (stock 20 at 300, batches of 4 older and 16) into Y 6 and Z 3 out of 10: the remainder's
// choice decides what is consumed, what is spoiled and what each output costs.
TEST_F(ProductionFormsTest, ABreakdownRecordsTheRemainderAsChosen) {
    using Remainder = BreakdownFormState::Remainder;
    // input and spoilage are what the stored conversion records, outputCost is the numberText of
    // each output's unit cost, and the last two fields describe the source item afterwards.
    struct Case {
        const char* name;
        Remainder choice;
        double input, spoilage;
        const char* outputCost;
        double stockLeft;
        std::vector<std::pair<double, double>> batchesLeft;
    };
    // Spoilage case: 10 taken, 9 produced, 1 spoiled; the 3000 input value is spread over 9 units,
    // giving 333.33 each, and stock goes 20 to 10. Returning the remainder takes only 9, so the
    // cost is 9 × 300 / 9 = 300 and stock goes to 11. In both cases the older 4-unit batch is
    // emptied first and the 16-unit batch keeps the rest.
    for (const Case& c : {Case{"mark as spoilage", Remainder::markAsSpoilage, 10, 1, "333.3333333333333", 10,
                               {{0, 300}, {10, 300}}},
                          Case{"return to stock", Remainder::returnToStock, 9, 0, "300.0", 11, {{0, 300}, {11, 300}}}}) {
        SCOPED_TRACE(c.name);
        // The case name goes into each item name so the two iterations create items that can be
        // told apart.
        const qint64 x = addItem(QStringLiteral("X %1").arg(c.name), 20, 500, Json{{"costPrice", 300.0}});
        const qint64 y = addItem(QStringLiteral("Y %1").arg(c.name), 0);
        const qint64 z = addItem(QStringLiteral("Z %1").arg(c.name), 0);
        addBatch(x, 4, 300, "2024-01-01T08:00:00.000");
        addBatch(x, 16, 300, "2024-02-01T08:00:00.000");
        // Starting the provider and logging in gives the current cashier whose id build reads
        // below.
        auto& p = startIn("unified");
        loginAdmin();

        BreakdownFormState form;
        form.sourceItem = item(x);
        form.inputQty = "10";
        form.rows = {{item(y), "6"}, {item(z), "3"}};
        // The remainder is the input minus the output quantities: 10 − (6 + 3) = 1.
        const auto check = form.check();
        ASSERT_FALSE(check.error) << check.error->toStdString();
        EXPECT_EQ(check.remainder, 1);
        EXPECT_EQ(BreakdownFormState::remainderPrompt(check.remainder),
                  "Remainder of 1.0 units. How should this be handled?");

        // The cashier id falls back to 0 when no cashier is logged in.
        const Conversion made = form.build(c.choice, env.clock().now(), p.currentCashier()->id.value_or(0));
        // record returns an error text or nullopt on success; false here means no template is
        // saved.
        EXPECT_EQ(runTask(BreakdownFormState::record(p, made, false)), std::nullopt);

        ASSERT_EQ(p.conversions().size(), 1);
        const Conversion& stored = p.conversions().first();
        EXPECT_EQ(stored.inputQuantity, c.input);
        EXPECT_EQ(stored.spoilageQuantity, c.spoilage);
        EXPECT_EQ(stored.inputCost, 300);
        ASSERT_EQ(stored.outputs.size(), 2);
        for (const auto& out : stored.outputs) EXPECT_EQ(numberText(out.costPrice), c.outputCost);
        EXPECT_EQ(stock(x), c.stockLeft);
        EXPECT_EQ(batches(x), c.batchesLeft);
        EXPECT_EQ(stock(y), 6);
        EXPECT_EQ(stock(z), 3);
        if (c.choice == Remainder::markAsSpoilage) {
            // The outgoing move takes all 10 (20 down to 10), and the spoilage row logs −1 at
            // balance 10 while the stock stays 10, so the spoiled unit comes out of the 10 already
            // taken.
            EXPECT_EQ(movements(x), (std::vector<Movement>{{-10, 20, "Conversion (Out)"}, {-1, 10, "Conversion Spoilage"}}));
            EXPECT_EQ(movements(y), (std::vector<Movement>{{6, 0, "Conversion (In)"}}));
            EXPECT_EQ(movements(z), (std::vector<Movement>{{3, 0, "Conversion (In)"}}));
        } else {
            // With the remainder returned only 9 leave, and no spoilage row is written.
            EXPECT_EQ(movements(x), (std::vector<Movement>{{-9, 20, "Conversion (Out)"}}));
        }
        // Clearing the filter lists the conversion; reversing it and deleting the rows lets the
        // next case's size check see only its own conversion.
        p.setConversionFilter(std::nullopt, std::nullopt);
        runTask(p.unbuildConversion(p.conversions().first()));
        db().execute("DELETE FROM conversions");
    }
}

// A shop day: a carcass bought at 450 (its cost price since raised to 500) made into 19 kg of
// steak, 2 kg of which are broken into mince. Production gives the steak no cost price, so the
// mince must cost what the steak's batch cost, the history must show it, and a reversal must
// put the steak back at it.
TEST_F(ProductionFormsTest, ABreakdownOfShopMadeSteakCostsWhatTheSteakCost) {
    // The catalogue says 500, but the only batch cost 450; production is expected to use the batch
    // cost.
    const qint64 carcass = addItem("Carcass", 20, 800, Json{{"costPrice", 500.0}, {"isWeighted", 1}});
    const qint64 steak = addItem("Steak", 0, 900, Json{{"costPrice", 0.0}, {"isWeighted", 1}});
    const qint64 mince = addItem("Mince", 0, 700, Json{{"costPrice", 0.0}, {"isWeighted", 1}});
    addBatch(carcass, 20, 450, "2024-01-01T08:00:00.000");
    auto& p = startIn("unified");
    loginAdmin();

    ValueAdditionFormState run;
    run.outputItem = item(steak);
    run.expectedQty = "19";
    run.rows = {{item(carcass), "20"}};
    // 20 kg at a batch cost of 450 is 9000; completing with 19 gives a steak batch at 9000 / 19 ≈
    // 473.68, while the steak's catalogue cost stays 0.
    const auto started = run.build(env.clock().now(), firstCashier());
    ASSERT_FALSE(started.error) << started.error->toStdString();
    runTask(p.startValueAddition(started.value));
    runTask(p.completeValueAddition(*p.valueAdditions().first().id, 19));
    EXPECT_EQ(cost(steak), 0);
    ASSERT_EQ(batches(steak).size(), 1u);
    EXPECT_EQ(toFixed(batches(steak)[0].second, 2), "473.68");

    BreakdownFormState form;
    form.sourceItem = item(steak);
    form.inputQty = "2";
    form.rows = {{item(mince), "2"}};
    // 2 in and 2 out leaves no remainder, so the default remainder choice passed to build has
    // nothing to act on.
    ASSERT_FALSE(form.check().error);
    EXPECT_EQ(runTask(BreakdownFormState::record(p, form.build({}, env.clock().now(), firstCashier()), false)),
              std::nullopt);

    ASSERT_EQ(p.conversions().size(), 1);
    const Conversion stored = p.conversions().first();
    // The input cost comes from the steak's batch (473.68), not from its catalogue cost of 0.
    EXPECT_EQ(toFixed(stored.inputCost, 2), "473.68");
    ASSERT_EQ(stored.outputs.size(), 1);
    EXPECT_EQ(toFixed(stored.outputs[0].costPrice, 2), "473.68");
    const auto minced = batches(mince);
    ASSERT_EQ(minced.size(), 1u);
    // The mince batch value is 2 × 473.684… = 947.37, the same value the two kilograms of steak
    // carried.
    EXPECT_EQ(toFixed(minced[0].first * minced[0].second, 2), "947.37");

    // Reversal brings 2 kg back to the steak: stock returns to 19, the returned batch costs 9000 /
    // 19, and all steak batches together are again worth 9000.
    runTask(p.unbuildConversion(stored));
    EXPECT_EQ(stock(steak), 19);
    EXPECT_EQ(stock(mince), 0);
    EXPECT_DOUBLE_EQ(batches(steak).back().second, 9000 / 19.0);
    double steakValue = 0;
    for (const auto& [qty, unit] : batches(steak)) steakValue += qty * unit;
    EXPECT_NEAR(steakValue, 9000, 1e-9);
}

// Uses picked items only, so check runs without any stored records.
TEST_F(ProductionFormsTest, TheBreakdownChecksStopAtTheFirstFailure) {
    Item x = picked("Carcass", 10, 300);
    Item y = picked("Rib", 0, 0);
    struct Case {
        const char* name;
        std::optional<Item> source;
        const char* input;
        QList<Production::Row> rows;
        const char* message;  // "" passes
        double remainder;
    };
    // The cases run in the order the checks stop: source, input quantity, stock, each output
    // quantity, valid rows, then the total.
    const QList<Production::Row> six{{y, "6"}};
    for (const Case& c : {
             // Input equal to the stock passes (10 − 6 = 4 remains), while 10.001 fails; a row
             // with no item is skipped, so 10 + (none, 3) passes with no remainder.
             Case{"no source", std::nullopt, "10", six, "Please select an item to convert", 0},
             Case{"input zero", x, "0", six, "Quantity must be greater than zero", 0},
             Case{"input unreadable", x, "ten", six, "Quantity must be greater than zero", 0},
             Case{"input above the stock", x, "10.001", six, "Insufficient stock for Carcass", 0},
             Case{"input equal to the stock", x, "10", six, "", 4},
             Case{"an output without a quantity", x, "10", {{y, "6"}, {y, ""}},
                  "Output quantity for Rib must be greater than zero", 0},
             Case{"rows without items only", x, "10", {{std::nullopt, "5"}}, "Add at least one valid output item", 0},
             Case{"outputs above the input", x, "10", {{y, "5"}, {y, "7"}},
                  "Total output (12.0) cannot exceed input quantity (10.0)", 0},
             Case{"a row without an item adds nothing", x, "10", {{y, "10"}, {std::nullopt, "3"}}, "", 0},
         }) {
        SCOPED_TRACE(c.name);
        BreakdownFormState form;
        form.sourceItem = c.source;
        form.inputQty = c.input;
        form.rows = c.rows;
        const auto out = form.check();
        // value_or("") makes passing cases compare equal to the empty message.
        EXPECT_EQ(out.error.value_or(""), c.message);
        if (!out.error) {
            EXPECT_EQ(out.remainder, c.remainder);
        }
    }

    // The summary: outputs beyond the input give a negative spoilage.
    BreakdownFormState form;
    form.sourceItem = x;
    form.inputQty = "10";
    form.rows = {{y, "5"}, {y, "7"}, {std::nullopt, "9"}};
    // The row without an item adds nothing: 5 + 7 = 12, and spoilage is 10 − 12 = −2.
    EXPECT_EQ(form.totalOutputQty(), 12);
    EXPECT_EQ(form.spoilage(), -2);
    EXPECT_TRUE(form.outputsExceedInput());

    // No remainder: the whole input is consumed at its own cost.
    form.rows = {{y, "4"}, {y, "6"}};
    // 4 + 6 uses the whole input, so markAsSpoilage has nothing to mark; each output costs 10 ×
    // 300 / 10 = 300. build accepts an empty time and cashier 0.
    const Conversion exact = form.build(BreakdownFormState::Remainder::markAsSpoilage, DateTime(), 0);
    EXPECT_EQ(exact.inputQuantity, 10);
    EXPECT_EQ(exact.spoilageQuantity, 0);
    EXPECT_EQ(exact.outputs.at(0).costPrice, 300);
}

TEST_F(ProductionFormsTest, APickedSourceTakesItsFirstTemplatesItemsWithEmptyQuantities) {
    const qint64 carcass = addItem("Carcass", 50);
    const qint64 rib = addItem("Rib", 0);
    const qint64 gone = addItem("Gone", 0);
    const qint64 lamb = addItem("Lamb", 5);
    auto& p = startIn("unified");
    loginAdmin();
    // Every output gets a default quantity of 3 and a default cost of 77, so the test can see
    // which defaults the loaded rows keep.
    auto tmpl = [](qint64 input, QList<std::pair<qint64, QString>> outputs, const char* name) {
        BreakdownTemplate t;
        t.name = name;
        t.inputItemId = input;
        for (auto& [id, n] : outputs) {
            BreakdownTemplateOutput o;
            o.itemId = id;
            o.itemName = n;
            o.defaultQty = 3;
            o.defaultCost = 77;
            t.outputs.append(o);
        }
        return t;
    };
    runTask(p.addBreakdownTemplate(tmpl(carcass, {{rib, "Rib"}, {gone, "Gone"}}, "first")));
    runTask(p.addBreakdownTemplate(tmpl(carcass, {{rib, "Rib"}}, "second")));
    const QList<BreakdownTemplate> templates = p.breakdownTemplates();
    ASSERT_EQ(templates.size(), 2);
    // The output item is gone by the time the template is loaded: its row keeps the id.
    auto find = [&](qint64 id) { return id == gone ? std::nullopt : p.findItemById(id); };

    BreakdownFormState form;
    form.rows = {{item(lamb), "4"}};
    // Lamb has no template, so loading reports false and keeps the rows typed so far.
    EXPECT_FALSE(form.loadTemplate(templates, lamb, find));
    EXPECT_EQ(form.rows.size(), 1);
    EXPECT_EQ(form.rows.first().qty, "4");

    // Carcass has two templates and the first ("first", with two outputs) is loaded; the
    // quantities come in empty, not as the default 3.
    EXPECT_TRUE(form.loadTemplate(templates, carcass, find));
    ASSERT_EQ(form.rows.size(), 2);
    EXPECT_EQ(form.rows[0].item->name, "Rib");
    EXPECT_EQ(form.rows[0].qty, "");
    // The missing item's row keeps the template's id and takes the default cost 77 with zero
    // stock.
    EXPECT_EQ(form.rows[1].item->id, gone);
    EXPECT_EQ(form.rows[1].item->costPrice, 77);
    EXPECT_EQ(form.rows[1].item->stockQuantity, 0);

    // Browsing: the chosen template's input becomes the source, the rows come from the item's
    // first template.
    BreakdownFormState browsed;
    // The chosen template is "second" with one output, yet two rows appear, because the rows come
    // from the first template for that input item.
    browsed.chooseTemplate(templates[1], templates, find);
    EXPECT_EQ(browsed.sourceItem->name, "Carcass");
    EXPECT_EQ(browsed.rows.size(), 2);

    BreakdownTemplate orphan = templates[1];
    orphan.inputItemId = 424242;
    orphan.inputItemName.reset();
    // An input that cannot be found and has no stored name becomes a source named "Unknown" that
    // keeps the id 424242.
    browsed.chooseTemplate(orphan, templates, find);
    EXPECT_EQ(browsed.sourceItem->name, "Unknown");
    EXPECT_EQ(browsed.sourceItem->id, 424242);
}

TEST_F(ProductionFormsTest, TheTemplateIsSavedAfterTheBreakdownAndAFailureKeepsItsText) {
    const qint64 carcass = addItem("Carcass", 50);
    const qint64 rib = addItem("Rib", 0);
    auto& p = startIn("unified");
    loginAdmin();
    BreakdownFormState form;
    form.sourceItem = item(carcass);
    form.inputQty = "5";
    form.rows = {{item(rib), "5"}};
    ASSERT_FALSE(form.check().error);
    // Passing true saves a template after the breakdown records; it is named after the source
    // item.
    EXPECT_EQ(runTask(BreakdownFormState::record(p, form.build({}, env.clock().now(), firstCashier()), true)),
              std::nullopt);
    ASSERT_EQ(p.breakdownTemplates().size(), 1);
    EXPECT_EQ(p.breakdownTemplates().first().name, "Template for Carcass");

    Conversion broken = form.build({}, env.clock().now(), firstCashier());
    broken.inputItemId = 9999;
    // An input id the store does not know makes record return this message rather than nullopt.
    EXPECT_EQ(runTask(BreakdownFormState::record(p, broken, false)).value_or(""), "Input item not found");
}

TEST(OnePressTest, ASecondPressWhileRecordingIsRefusedAndTheGuardOutlivesItsForm) {
    auto press = std::make_unique<Production::OnePress>();
    // tryHold returns a holder; while it exists running() is true and a second press gets nothing.
    auto first = press->tryHold();
    ASSERT_TRUE(first);
    EXPECT_TRUE(press->running());
    EXPECT_FALSE(press->tryHold());
    // Releasing the holder ends the hold, so the next press can start.
    first.reset();
    EXPECT_FALSE(press->running());

    // The form closes while its recording runs: the hold ends later without touching it.
    auto held = press->tryHold();
    // The guard is destroyed while a hold is still out; releasing that hold afterwards must not
    // touch the destroyed guard, which this test shows by finishing without a crash.
    press.reset();
    held.reset();
}

// ---- Value additions ----

// P 2 kg at 200 and S 3 pieces at 50 into O: started, then completed with 2.5 or 4.4, or cancelled.
TEST_F(ProductionFormsTest, AValueAdditionTakesItsInputsAndCompletesOrCancels) {
    enum class End { complete, cancel };
    struct Case {
        const char* name;
        End end;
        double actual;
        const char* unitCost;
    };
    // The inputs cost 2 × 200 + 3 × 50 = 550, so completing with 2.5 gives 550 / 2.5 = 220, and
    // with 4.4 gives 125, printed as 124.99999999999999 from the floating-point division.
    for (const Case& c : {Case{"completed with 2.5", End::complete, 2.5, "220.0"},
                          Case{"completed with 4.4", End::complete, 4.4, "124.99999999999999"},
                          Case{"cancelled", End::cancel, 0, ""}}) {
        SCOPED_TRACE(c.name);
        // The case name goes into the item names so the three iterations create items that can be
        // told apart.
        const qint64 pItem = addItem(QStringLiteral("P %1").arg(c.name), 10, 300, Json{{"costPrice", 200.0}, {"isWeighted", 1}});
        const qint64 sItem = addItem(QStringLiteral("S %1").arg(c.name), 10, 80, Json{{"costPrice", 50.0}});
        const qint64 oItem = addItem(QStringLiteral("O %1").arg(c.name), 0, 400, Json{{"costPrice", 90.0}});
        auto& p = startIn("unified");
        loginAdmin();

        ValueAdditionFormState form;
        form.outputItem = item(oItem);
        form.expectedQty = "3";
        form.rows = {{item(pItem), "2"}, {item(sItem), "3"}};
        // totalCost reads the input items' catalogue cost prices and the typed quantities.
        EXPECT_EQ(form.totalCost(), 550);
        const auto built = form.build(env.clock().now(), firstCashier());
        ASSERT_FALSE(built.error) << built.error->toStdString();
        EXPECT_EQ(built.value.totalCost, 550);
        EXPECT_EQ(built.value.status, "PENDING");
        // Starting takes the inputs out at once: 10 − 2 = 8 and 10 − 3 = 7, each logged as a
        // pending move.
        runTask(p.startValueAddition(built.value));
        EXPECT_EQ(stock(pItem), 8);
        EXPECT_EQ(stock(sItem), 7);
        EXPECT_EQ(movements(pItem).back(), (Movement{-2, 10, "Value Addition (In) - Pending"}));
        EXPECT_EQ(movements(sItem).back(), (Movement{-3, 10, "Value Addition (In) - Pending"}));
        ASSERT_EQ(p.valueAdditions().size(), 1);
        const ValueAddition started = p.valueAdditions().first();

        if (c.end == End::complete) {
            // The completion dialog opens with the expected quantity, written with one decimal.
            EXPECT_EQ(CompleteValueAddition::initialText(started), "3.0");
            // The actual quantity goes through numberText and back through read, as typed text
            // would.
            const auto read = CompleteValueAddition::read(numberText(c.actual));
            ASSERT_FALSE(read.error);
            runTask(p.completeValueAddition(*started.id, read.actual));
            ASSERT_EQ(batches(oItem).size(), 1);
            EXPECT_EQ(batches(oItem).front().first, c.actual);
            EXPECT_EQ(numberText(batches(oItem).front().second), c.unitCost);
            // Completion puts the run's cost on the new batch and leaves the output's catalogue
            // cost of 90 unchanged.
            EXPECT_EQ(cost(oItem), 90);
        } else {
            runTask(p.cancelValueAddition(*started.id));
            EXPECT_EQ(stock(pItem), 10);
            EXPECT_EQ(stock(sItem), 10);
            // Cancelling returns the 2 kg, logged from the balance of 8 left by the start.
            EXPECT_EQ(movements(pItem).back(), (Movement{2, 8, "Value Addition Cancelled"}));
            // The returned quantities come back as new batches at 200 and 50.
            EXPECT_EQ(batches(pItem).back(), (std::pair<double, double>{2, 200}));
            EXPECT_EQ(batches(sItem).back(), (std::pair<double, double>{3, 50}));
            // Reversing the cancelled run gives nothing back a second time and drops the record.
            const ValueAddition cancelled = p.valueAdditions().first();
            ASSERT_EQ(cancelled.status, "CANCELLED");
            // Reversing a cancelled run leaves the stock at 10, so inputs are not returned twice,
            // and the record is removed.
            runTask(p.unbuildValueAddition(cancelled));
            EXPECT_EQ(stock(pItem), 10);
            EXPECT_EQ(stock(sItem), 10);
            EXPECT_TRUE(p.valueAdditions().isEmpty());
        }
        db().execute("DELETE FROM value_additions");  // each case starts with no runs
    }
}

TEST_F(ProductionFormsTest, TheValueAdditionChecksStopAtTheFirstFailure) {
    const Item out = picked("Sausage", 0, 0);
    const Item mince = picked("Mince", 5, 200);
    // Production::placeholder gives an item the output check treats as no item at all.
    const Item gone = Production::placeholder("Deleted Item");
    struct Case {
        const char* name;
        std::optional<Item> output;
        const char* expected;
        QList<Production::Row> rows;
        const char* message;
    };
    for (const Case& c : {
             // The −1 row is reported before the 9 exceeds the stock of 5, so each row's quantity
             // is checked before any stock. Two rows of 4 pass although together they are 8, so
             // the stock is checked row by row, not summed.
             Case{"no output", std::nullopt, "3", {{mince, "1"}}, "Please select an output item"},
             Case{"an output that is gone", gone, "3", {{mince, "1"}}, "Please select an output item"},
             Case{"expected unreadable", out, "x", {{mince, "1"}}, "Expected output quantity must be greater than zero"},
             Case{"a row of -1 before a stock failure", out, "3", {{mince, "9"}, {mince, "-1"}},
                  "Input quantity for Mince must be greater than zero"},
             Case{"rows without items only", out, "3", {{std::nullopt, "4"}}, "Add at least one valid input item"},
             Case{"equal to the stock", out, "3", {{mince, "5"}}, ""},
             Case{"above the stock", out, "3", {{mince, "5.001"}}, "Insufficient stock for Mince. Available: 5.0"},
             Case{"two rows each within the stock", out, "3", {{mince, "4"}, {mince, "4"}}, ""},
             Case{"a gone input", out, "3", {{gone, "1"}}, "Insufficient stock for Deleted Item. Available: 0.0"},
         }) {
        SCOPED_TRACE(c.name);
        ValueAdditionFormState form;
        form.outputItem = c.output;
        form.expectedQty = c.expected;
        form.rows = c.rows;
        form.notes = "  batch 4 ";
        // build needs neither a real time nor a real cashier to run its checks.
        const auto built = form.build(DateTime(), 7);
        EXPECT_EQ(built.error.value_or(""), c.message);
        if (!built.error) {
            // Notes are trimmed of spaces on both sides.
            EXPECT_EQ(built.value.notes, "batch 4");
        }
    }

    // Zero, negative, unreadable and empty text all give the same message.
    for (const char* text : {"0", "-1", "abc", ""}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(CompleteValueAddition::read(text).error.value_or(""), "Actual output must be > 0");
    }
}

TEST_F(ProductionFormsTest, ARecipeFillsTheRunWithItsItemsOverTheWholeCatalogue) {
    const qint64 sausage = addItem("Sausage", 0, 400, Json{{"costPrice", 90.0}});
    const qint64 mince = addItem("Mince", 12, 300, Json{{"costPrice", 200.0}});
    const qint64 spice = addItem("Spice", 2.75, 50, Json{{"costPrice", 10.0}});
    auto& p = startIn("unified");
    // The finder still finds Mince and Spice beyond the narrowed page, so the recipe is filled
    // from the whole catalogue.
    narrowPage(p, "Sausage");  // the recipe's inputs are beyond the page
    Recipe r;
    r.name = "Sausages";
    r.outputItemId = sausage;
    r.defaultOutputQuantity = 10;
    // 777777 is unknown, so its row gets an item named "Deleted Item" with no id.
    for (auto [id, q] : {std::pair<qint64, double>{mince, 8}, {spice, 0.5}, {777777, 1}}) {
        RecipeInput in;
        in.itemId = id;
        in.quantity = q;
        r.inputs.append(in);
    }
    ValueAdditionFormState form;
    form.notes = "keep";
    // The rows typed before are replaced by the recipe's rows, while the notes are kept.
    form.rows = {{item(sausage), "99"}, {std::nullopt, "1"}};
    form.applyRecipe(r, finder());
    EXPECT_EQ(form.outputItem->name, "Sausage");
    // Quantities are written back as text with one decimal.
    EXPECT_EQ(form.expectedQty, "10.0");
    ASSERT_EQ(form.rows.size(), 3);
    EXPECT_EQ(form.rows[0].item->name, "Mince");
    EXPECT_EQ(form.rows[0].item->stockQuantity, 12);
    EXPECT_EQ(form.rows[0].qty, "8.0");
    EXPECT_EQ(form.rows[1].qty, "0.5");
    EXPECT_EQ(form.rows[2].item->name, "Deleted Item");
    EXPECT_FALSE(form.rows[2].item->id);
    EXPECT_EQ(form.notes, "keep");

    // A recipe with no inputs leaves one empty row, and an output that cannot be found leaves no
    // output item, so build stops at the output check.
    Recipe empty = r;
    empty.inputs.clear();
    empty.outputItemId = 888888;
    form.applyRecipe(empty, finder());
    EXPECT_EQ(form.rows.size(), 1);
    EXPECT_FALSE(form.rows.first().item);
    EXPECT_EQ(form.build(DateTime(), 0).error.value_or(""), "Please select an output item");
}

// ---- Recipe editor ----

TEST_F(ProductionFormsTest, TheRecipeEditorSavesTrimmedTextsAndOnlyRealRows) {
    const Item out = picked("Sausage", 0, 0);
    const Item mince = picked("Mince", 5, 200);
    // Production::placeholder gives an item the editor's checks treat as no item.
    const Item gone = Production::placeholder("Old spice");
    struct Case {
        const char* name;
        const char* recipeName;
        std::optional<Item> output;
        const char* qty;
        QList<Production::Row> rows;
        const char* message;
        int inputs;
    };
    for (const Case& c : {
             // The checks stop in order: name, output, output quantity, then valid input rows.
             // Zero-quantity rows and rows whose item comes from placeholder are dropped, and the
             // same item twice stays as two inputs.
             Case{"blank name", "   ", out, "10", {{mince, "1"}}, "Please enter a recipe name", 0},
             Case{"no output", "Sausages", std::nullopt, "10", {{mince, "1"}}, "Please select an output item", 0},
             Case{"an output that is gone", "Sausages", gone, "10", {{mince, "1"}}, "Please select an output item", 0},
             Case{"output zero", "Sausages", out, "0", {{mince, "1"}}, "Output quantity must be greater than zero", 0},
             Case{"a zero row beside a valid one", " Sausages ", out, "10", {{mince, "0"}, {mince, "2"}}, "", 1},
             Case{"a gone row beside a valid one", "Sausages", out, "10", {{gone, "3"}, {mince, "2"}}, "", 1},
             Case{"only a zero row", "Sausages", out, "10", {{mince, "0"}}, "Add at least one valid input item", 0},
             Case{"only a gone row", "Sausages", out, "10", {{gone, "3"}}, "Add at least one valid input item", 0},
             Case{"the same item twice", "Sausages", out, "10", {{mince, "1"}, {mince, "2"}}, "", 2},
         }) {
        SCOPED_TRACE(c.name);
        RecipeEditorState editor;
        editor.name = c.recipeName;
        editor.outputItem = c.output;
        editor.outputQty = c.qty;
        editor.rows = c.rows;
        editor.notes = "  mix well ";
        const auto built = editor.build(5);
        EXPECT_EQ(built.error.value_or(""), c.message);
        // On an error the built recipe has no inputs.
        EXPECT_EQ(built.value.inputs.size(), c.inputs);
        if (!built.error) {
            EXPECT_EQ(built.value.name, "Sausages");
            EXPECT_EQ(built.value.notes, "mix well");
            EXPECT_EQ(built.value.id, 5);
        }
    }
}

TEST_F(ProductionFormsTest, ARecipeOpensWithItsRealItemsAndSavesBackUnchanged) {
    const qint64 sausage = addItem("Sausage", 0);
    const qint64 mince = addItem("Mince", 12);
    const qint64 spice = addItem("Spice", 3);
    auto& p = startIn("unified");
    loginAdmin();
    Recipe r;
    r.name = "Sausages";
    r.outputItemId = sausage;
    r.defaultOutputQuantity = 10;
    for (auto [id, q] : {std::pair<qint64, double>{mince, 8}, {spice, 0.5}}) {
        RecipeInput in;
        in.itemId = id;
        in.quantity = q;
        r.inputs.append(in);
    }
    runTask(p.addRecipe(r));
    // The recipe's inputs are beyond the page, so the rows below can only come from the whole
    // catalogue.
    narrowPage(p, "Sausage");
    ASSERT_EQ(p.recipes().size(), 1);
    const Recipe stored = p.recipes().first();

    RecipeEditorState editor;
    // loadTexts fills the name, quantity and notes, and loadItems fills the items, so either can
    // be used alone.
    editor.loadTexts(stored);
    editor.loadItems(stored, finder());
    EXPECT_EQ(editor.outputQty, "10.0");
    EXPECT_EQ(editor.notes, "");
    ASSERT_EQ(editor.rows.size(), 2);
    EXPECT_EQ(editor.rows[1].item->name, "Spice");
    // Passing the stored id makes the build an update of the same recipe.
    const auto built = editor.build(stored.id);
    ASSERT_FALSE(built.error);
    runTask(p.updateRecipe(built.value));
    const Recipe again = p.recipes().first();
    ASSERT_EQ(again.inputs.size(), 2);
    EXPECT_EQ(again.inputs[0].itemId, mince);
    EXPECT_EQ(again.inputs[1].quantity, 0.5);
    EXPECT_EQ(again.outputItemId, sausage);

    // Items gone since: stand-ins named as stored, which the save leaves out.
    RecipeEditorState stale;
    // With every lookup failing, the items are still named as the recipe stored them.
    stale.loadItems(stored, [](qint64) { return std::nullopt; });
    EXPECT_EQ(stale.outputItem->name, "Sausage");
    EXPECT_EQ(stale.rows[0].item->name, "Mince");
    // loadTexts was not called, so the name check fails first.
    EXPECT_EQ(stale.build({}).error.value_or(""), "Please enter a recipe name");
}

// ---- Report ----

TEST_F(ProductionFormsTest, TheReportMergesBothKindsNewestFirstAndFiltersByMode) {
    // A conversion whose notes read "Auto-Build" counts as automatic; the others, and the value
    // addition, count as manual.
    auto conversion = [](int hour, const char* notes) {
        Conversion c;
        c.dateTime = DateTime::local(2026, 12, 13, hour);
        c.notes = QString::fromLatin1(notes);
        return c;
    };
    ValueAddition va;
    va.dateTime = DateTime::local(2026, 12, 13, 10);
    const QList<Conversion> conversions{conversion(9, "cut"), conversion(11, "Auto-Build"), conversion(8, "")};
    using Mode = ConversionsReport::Mode;
    struct Case {
        Mode mode;
        std::vector<int> hours;
    };
    // All merges both kinds newest first: 11, 10, 9, 8.
    for (const Case& c : {Case{Mode::all, {11, 10, 9, 8}}, Case{Mode::manual, {10, 9, 8}}, Case{Mode::automatic, {11}}}) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        std::vector<int> hours;
        for (const auto& e : ConversionsReport::events(conversions, {va}, c.mode)) hours.push_back(e.dateTime().hour());
        EXPECT_EQ(hours, c.hours);
    }
    // With no automatic conversion the automatic view is empty.
    EXPECT_TRUE(ConversionsReport::events({conversion(9, "cut")}, {va}, Mode::automatic).isEmpty());
}

TEST_F(ProductionFormsTest, TheReportExportsOneUnquotedLinePerEvent) {
    const qint64 beef = addItem("Beef side", 50, 500, Json{{"costPrice", 300.0}});
    const qint64 rib = addItem("Rib", 0);
    const qint64 sausage = addItem("Sausage", 0);
    const qint64 casing = addItem("Casing", 100, 80, Json{{"costPrice", 55.0}});
    auto& p = startIn("unified");
    auto& store = DatabaseService::instance();
    Conversion c;
    c.cashierId = firstCashier();
    c.dateTime = DateTime::local(2026, 12, 13, 14, 5);
    c.inputItemId = beef;
    c.inputQuantity = 10;
    c.inputCost = 300;
    c.spoilageQuantity = 1;
    c.notes = "";
    ConversionOutput o;
    o.itemId = rib;
    o.quantity = 9;
    // The output unit cost is 3000 / 9 ≈ 333.33.
    o.costPrice = 300 * 10 / 9.0;
    c.outputs = {o};
    // Records are written straight to the store, outside the provider.
    store.insertConversion(c);
    auto run = [&](int minute, const char* status, std::optional<double> actual) {
        ValueAddition v;
        v.cashierId = firstCashier();
        v.dateTime = DateTime::local(2026, 12, 13, 14, minute);
        v.outputItemId = sausage;
        v.expectedOutputQuantity = 10;
        v.actualOutputQuantity = actual;
        v.status = status;
        ValueAdditionInput in;
        in.itemId = casing;
        in.quantity = 10;
        v.inputs = {in};  // at 55: the run costs 550
        // The run costs 10 × 55 = 550 from the casing's catalogue cost.
        ValueAdditionDbHelper::startValueAddition(v);
    };
    run(1, "PENDING", std::nullopt);
    p.setConversionFilter(DateTime::local(2026, 12, 1), DateTime::local(2026, 12, 31));
    // Only the first run exists at this point, so only it becomes completed with 9.5.
    db().execute("UPDATE value_additions SET status = 'COMPLETED', actualOutputQuantity = 9.5");
    run(0, "PENDING", std::nullopt);
    // Setting the filter again reloads the records, bringing in the second run.
    p.setConversionFilter(DateTime::local(2026, 12, 1), DateTime::local(2026, 12, 31));

    ProductionNames names;
    // The first refresh has names to read, so it reports true.
    EXPECT_TRUE(names.refresh(p.conversions(), p.valueAdditions()));
    const auto events = ConversionsReport::events(p.conversions(), p.valueAdditions(), ConversionsReport::Mode::all);
    // Each conversion shows its input quantity, its input cost and a status written "Completed". A
    // value addition shows its actual quantity when it has one, otherwise the expected quantity,
    // its status as stored, and spoilage 0. Rows are newest first: 14:05, 14:01, 14:00.
    EXPECT_EQ(ConversionsReport::csv(events, names),
              "Type,Date,Item,Status,Quantity,Cost,Spoilage,Mode\n"
              "Breakdown,2026-12-13 14:05,Beef side,Completed,10.0,300.0,1.0,Manual\n"
              "Value Addition,2026-12-13 14:01,Sausage,COMPLETED,9.5,550.0,0,Manual\n"
              "Value Addition,2026-12-13 14:00,Sausage,PENDING,10.0,550.0,0,Manual\n");
    // No events still give the header line.
    EXPECT_EQ(ConversionsReport::csv({}, names), "Type,Date,Item,Status,Quantity,Cost,Spoilage,Mode\n");
}

// Card names come from the whole catalogue, read once per reload of the records.
TEST_F(ProductionFormsTest, RecordNamesAreReadOncePerReloadOverTheWholeCatalogue) {
    const qint64 beef = addItem("Beef side", 50);
    const qint64 goat = addItem("Goat", 50);
    auto& p = startIn("unified");
    auto& store = DatabaseService::instance();
    for (qint64 id : {beef, goat}) {
        Conversion c;
        c.cashierId = firstCashier();
        c.dateTime = env.clock().now();
        c.inputItemId = id;
        c.inputQuantity = 1;
        store.insertConversion(c);
    }
    // The beef is beyond the page, yet its name below is still read.
    narrowPage(p, "Goat");  // the beef is beyond the item page
    ProductionNames names;
    EXPECT_TRUE(names.refresh(p.conversions(), p.valueAdditions()));
    EXPECT_EQ(names.name(beef), "Beef side");
    EXPECT_EQ(names.name(goat), "Goat");
    // An id with no item reads as "Deleted Item".
    EXPECT_EQ(names.name(555555), "Deleted Item");
    // A notification without a reload asks nothing.
    EXPECT_FALSE(names.refresh(p.conversions(), p.valueAdditions()));

    // The rename is written to the database directly; the names change only after the reload.
    db().execute("UPDATE items SET name = 'Beef quarter' WHERE id = ?", {beef});
    reload();
    EXPECT_TRUE(names.refresh(p.conversions(), p.valueAdditions()));
    EXPECT_EQ(names.name(beef), "Beef quarter");
}

// A further page brings ids on either side of those asked before; each reads by its own name.
TEST_F(ProductionFormsTest, AFurtherPageOfRecordsNamesTheItemsItBrings) {
    const qint64 apple = addItem("Apple"), beef = addItem("Beef"), chops = addItem("Chops"), duck = addItem("Duck");
    startIn("unified");
    const auto record = [](qint64 id, qint64 input) {
        Conversion c;
        c.id = id;
        c.inputItemId = input;
        return c;
    };
    QList<Conversion> list{record(10, duck), record(9, beef)};
    const QList<ValueAddition> runs;
    ProductionNames names;
    EXPECT_TRUE(names.refresh(list, runs));
    // The new page brings ids below, between and above those asked before, plus one unknown id.
    list.append({record(8, chops), record(7, 999999), record(6, apple), record(5, beef)});
    EXPECT_TRUE(names.refresh(list, runs));
    const std::pair<qint64, const char*> expected[] = {
        {apple, "Apple"}, {beef, "Beef"}, {chops, "Chops"}, {duck, "Duck"}, {999999, "Deleted Item"}};
    // Each id, including the unknown one, reads by its own name.
    for (const auto& [id, name] : expected) EXPECT_EQ(names.name(id), name) << id;
    list.append(record(4, duck));
    EXPECT_FALSE(names.refresh(list, runs));  // nothing it has not asked for
}

// ---- The store's production range ----

// Until a range is picked the records run to the end of the day they are read on, so a
// breakdown written after the start (an automatic build at a sale, another terminal) shows.
TEST_F(ProductionFormsTest, TheDefaultProductionRangeFollowsTheDayOfEachReload) {
    // The clock sets the day that the default range ends on.
    env.clock().set(DateTime::local(2024, 3, 5, 10, 0));
    const qint64 beef = addItem("Beef", 50);
    auto& p = startIn("unified");
    auto& store = DatabaseService::instance();
    // Each write moves the clock, adds one conversion and one value addition at that time, then
    // reloads.
    auto write = [&](const DateTime& at) {
        env.clock().set(at);
        Conversion c;
        c.cashierId = firstCashier();
        c.dateTime = at;
        c.inputItemId = beef;
        c.inputQuantity = 1;
        store.insertConversion(c);
        ValueAddition v;
        v.cashierId = firstCashier();
        v.dateTime = at;
        v.outputItemId = beef;
        v.expectedOutputQuantity = 1;
        v.status = "PENDING";
        ValueAdditionDbHelper::startValueAddition(v);
        reload();
    };
    struct Case {
        const char* name;
        DateTime at;
        int shown;
        const char* end;
    };
    // The default end is the last moment of the day of the latest reload, written with six decimal
    // places, so a record written later that day or the next day shows.
    for (const Case& c : {Case{"later that day", DateTime::local(2024, 3, 5, 22, 15), 1, "2024-03-05T23:59:59.999999"},
                          Case{"the next day", DateTime::local(2024, 3, 6, 8, 30), 2, "2024-03-06T23:59:59.999999"}}) {
        SCOPED_TRACE(c.name);
        write(c.at);
        EXPECT_EQ(p.conversions().size(), c.shown);
        EXPECT_EQ(p.valueAdditions().size(), c.shown);
        EXPECT_EQ(p.conversionEndDate()->toIso(), c.end);
    }

    // A picked range keeps its end.
    p.setConversionFilter(DateTime::local(2024, 3, 1), DateTime::local(2024, 3, 6));
    // This write falls after the picked end, so it stays out.
    write(DateTime::local(2024, 3, 7, 9, 0));
    EXPECT_EQ(p.conversions().size(), 2);
    // A picked end keeps the last moment of its day, written with three decimal places.
    EXPECT_EQ(p.conversionEndDate()->toIso(), "2024-03-06T23:59:59.999");
}
