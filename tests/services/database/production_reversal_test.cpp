#include <functional>

#include "models/conversion.h"
#include "models/value_addition.h"
#include "services/database/production_fixture.h"
#include "support/number_text.h"

namespace {

using Helper = ValueAdditionDbHelper;

// 2 kg of shop-made steak (15 kg made for 7,000) made into 1.5 kg of mince at 622.22, by a
// breakdown or by a value addition run, and reversed.
struct ProductionReversalTest : ProductionTest {
    enum class Kind { breakdown, valueAddition };
    static constexpr double kSteakCost = 7000 / 15.0;
    static constexpr double kMinceCost = 2 * kSteakCost / 1.5;

    qint64 steak = 0;
    qint64 mince = 0;

    // Fresh items for each case; the mince holds `older` (quantity, cost; oldest first).
    void stockUp(const QString& name, const std::vector<std::pair<double, double>>& older) {
        steak = addItem("Steak " + name, {.stock = 15, .weighted = true});
        addBatch(steak, 15, kSteakCost, "2024-01-01T08:00:00.000");
        double onHand = 0;
        for (const auto& batch : older) onHand += batch.first;
        mince = addItem("Mince " + name, {.stock = onHand, .weighted = true});
        int day = 2;
        for (const auto& [qty, cost] : older)
            addBatch(mince, qty, cost, QStringLiteral("2024-01-%1T08:00:00.000").arg(day++, 2, 10, QLatin1Char('0')));
    }

    // Makes the mince; yields its reversal, which reads the record back as the list shows it.
    std::function<void()> produce(Kind kind) {
        if (kind == Kind::breakdown) {
            Conversion c;
            c.dateTime = env.clock().now();
            c.cashierId = 1;
            c.inputItemId = steak;
            c.inputQuantity = 2;
            c.spoilageQuantity = 0.5;
            ConversionOutput out;
            out.itemId = mince;
            out.quantity = 1.5;
            c.outputs = {out};
            const qint64 id = service().insertConversion(c);
            return [this, id] {
                for (const Conversion& listed : service().getConversions())
                    if (listed.id == id) return service().unbuildConversion(listed);
                ADD_FAILURE() << "conversion " << id << " not listed";
            };
        }
        ValueAddition r;
        r.dateTime = env.clock().now();
        r.cashierId = 1;
        r.outputItemId = mince;
        r.expectedOutputQuantity = 1.5;
        r.status = QStringLiteral("PENDING");
        ValueAdditionInput in;
        in.itemId = steak;
        in.quantity = 2;
        r.inputs = {in};
        const qint64 id = Helper::startValueAddition(r);
        Helper::completeValueAddition(id, 1.5);
        return [id] {
            for (const ValueAddition& listed : Helper::getValueAdditions())
                if (listed.id == id) return Helper::unbuildValueAddition(listed);
            ADD_FAILURE() << "run " << id << " not listed";
        };
    }

    qint64 sell(double qty) {
        return service().recordSale(makeSale({saleLine(mince, "Mince", qty, qty * 1200, true)}), 0);
    }
    // The item's open batches as "quantity@cost", in the order they are drawn.
    std::vector<std::string> open(qint64 item) {
        std::vector<std::string> out;
        for (const Json& b : service().getItemBatches(item))
            out.push_back(numberText(b["quantity"].get<double>()).toStdString() + "@" +
                          toFixed(b["costPrice"].get<double>(), 2).toStdString());
        return out;
    }
    std::string valueOf(qint64 item) {
        return toFixed(real("SELECT COALESCE(SUM(quantity * costPrice), 0) FROM stock_batches WHERE itemId = ? AND "
                            "quantity > 0",
                            {item}),
                       2)
            .toStdString();
    }
    double reversalCost(const char* reason) {
        return real("SELECT costPrice FROM stock_adjustments WHERE itemId = ? AND reason = ? ORDER BY id DESC LIMIT 1",
                    {mince, reason});
    }
    static const char* reasonOf(Kind kind) {
        return kind == Kind::breakdown ? "Conversion Reversal (Out)" : "Value Addition Reversal (Out)";
    }
};

constexpr ProductionReversalTest::Kind kKinds[] = {ProductionReversalTest::Kind::breakdown,
                                                   ProductionReversalTest::Kind::valueAddition};

// A reversal takes back the batch its production added, as far as that batch still holds stock,
// and only the rest from the oldest; its movement costs what it took. Mince bought or made
// earlier keeps its quantity and value.
TEST_F(ProductionReversalTest, TakesBackTheBatchItsProductionAdded) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> older;  // mince on hand: quantity, cost; oldest first
        double voided;  // sold before the production and voided after `sold`: back into the older batch
        double sold;    // sold after the production, oldest first
        std::vector<std::string> left;  // the mince's open batches after the reversal
        const char* value;              // of the mince left
        double movementCost;
    };
    const Case cases[] = {
        {"older at the steak's cost", {{15, kSteakCost}}, 0, 0, {"15.0@466.67"}, "7000.00", kMinceCost},
        {"older at 1,000", {{5, 1000}}, 0, 0, {"5.0@1000.00"}, "5000.00", kMinceCost},
        {"older in two batches", {{1, 900}, {3, 1000}}, 0, 0, {"1.0@900.00", "3.0@1000.00"}, "3900.00", kMinceCost},
        // The sale after the production finds the older batch empty and takes 0.5 of the new one.
        {"partly sold", {{2, 1000}}, 2, 0.5, {"1.5@1000.00"}, "1500.00", (1.0 * kMinceCost + 0.5 * 1000) / 1.5},
        {"all sold", {{2, 1000}}, 2, 1.5, {"0.5@1000.00"}, "500.00", 1000},
        {"none older", {}, 0, 0, {}, "0.00", kMinceCost},
    };
    for (const Kind kind : kKinds) {
        for (const Case& c : cases) {
            const QString name = QStringLiteral("%1 %2").arg(kind == Kind::breakdown ? "broken" : "run", c.name);
            SCOPED_TRACE(name.toStdString());
            stockUp(name, c.older);
            const qint64 earlier = c.voided > 0 ? sell(c.voided) : 0;
            const auto reverse = produce(kind);
            ASSERT_EQ(valueOf(steak), "6066.67");
            if (c.sold > 0) sell(c.sold);
            if (earlier) service().voidSale(earlier, "Wrong item");

            reverse();
            EXPECT_EQ(open(mince), c.left);
            EXPECT_EQ(valueOf(mince), c.value);
            EXPECT_DOUBLE_EQ(reversalCost(reasonOf(kind)), c.movementCost);
            // The steak is whole again at what it cost.
            EXPECT_EQ(stock(steak), 15.0);
            EXPECT_EQ(valueOf(steak), "7000.00");
        }
    }
}

// A mince short at the till is built from steak; the sale is voided, so both the mince on hand
// and the built batch are back when the build is reversed.
TEST_F(ProductionReversalTest, AnAutomaticBuildTakesBackTheBatchItBuilt) {
    stockUp("built", {{5, 1000}});
    db().execute("UPDATE items SET autoBuildEnabled = 1 WHERE id = ?", {mince});
    addComponent(mince, steak, 2 / 1.5);
    service().voidSale(sell(6.5), "Wrong item");
    ASSERT_EQ(open(mince), (std::vector<std::string>{"5.0@1000.00", "1.5@622.22"}));

    const auto listed = service().getConversions();
    ASSERT_EQ(listed.size(), 1);
    service().unbuildConversion(listed[0]);
    EXPECT_EQ(open(mince), std::vector<std::string>{"5.0@1000.00"});
    EXPECT_DOUBLE_EQ(reversalCost("Conversion Reversal (Out)"), kMinceCost);
    EXPECT_EQ(valueOf(steak), "7000.00");
}

// Batches written before they named their maker: the reversal takes the oldest first, and its
// movement still costs what it took.
TEST_F(ProductionReversalTest, ABatchNamingNoMakerIsReversedOldestFirst) {
    for (const Kind kind : kKinds) {
        const QString name = kind == Kind::breakdown ? "old broken" : "old run";
        SCOPED_TRACE(name.toStdString());
        stockUp(name, {{5, 1000}});
        const auto reverse = produce(kind);
        db().execute("UPDATE stock_batches SET conversionId = NULL, valueAdditionId = NULL");
        reverse();
        EXPECT_EQ(open(mince), (std::vector<std::string>{"3.5@1000.00", "1.5@622.22"}));
        EXPECT_DOUBLE_EQ(reversalCost(reasonOf(kind)), 1000);
    }
}

}  // namespace
