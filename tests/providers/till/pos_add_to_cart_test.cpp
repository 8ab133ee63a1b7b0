/*
 * Exercises the till's add-to-cart path: stock checks against physical and reserved quantity, the
 * reserved-stock warning and its bypass, weighed, service, understock and auto-build items, items
 * that share a name, and label-printing mode. Each test seeds items with addItem, then calls start
 * and startPos, then drives _addToCart directly. Results are read from the cart, the toasts the
 * fixture recorded and the signals the sale state emitted.
 */
#include "providers/till/pos_fixture.h"

#include <cmath>
#include <limits>

namespace {

struct AddToCartTest : PosTest {
    // Adds `inCart` pieces first (past every rule), then tries `adding` more.
    struct Outcome {
        bool added = false;
        std::optional<ReservedStockWarning> warning;
    };
    // Connects to reservedStockWarningRequested only around this one call, so a warning from
    // another add never lands in this Outcome. The lambda captures out by reference and is
    // disconnected before out is returned.
    Outcome tryAdd(const Item& it, double adding) {
        Outcome out;
        auto c = QObject::connect(pos.get(), &PosScreenState::reservedStockWarningRequested,
                                  [&](const ReservedStockWarning& w) { out.warning = w; });
        out.added = pos->_addToCart(it, adding);
        QObject::disconnect(c);
        return out;
    }
};

}  // namespace

// Stock is 10 with 4 reserved, so 6 are available, and the cart holds 5 each time. Adding 1 makes
// 6, within available, so it is added. Adding 2 or 5 makes 7 or 10: above available but within
// physical stock, so the warning is raised and nothing is added. Adding 6 makes 11, above physical
// stock, so it is refused with a toast naming the 6 available.
TEST_F(AddToCartTest, ReservedStockDecidesBetweenAddingWarningAndRefusing) {
    const qint64 id = addItem("Soap", 10, 80, Json{{"reservedQuantity", 4.0}});
    start();
    startPos();
    const Item soap = item(id);
    struct Case {
        double adding;
        bool added;
        bool warning;
        const char* toast;
    } cases[] = {
        {1, true, false, "Soap added to cart"},                    // 6 > 6 is false
        {2, false, true, nullptr},                                 // 7 > 6, 7 <= 10
        {5, false, true, nullptr},                                 // 10 <= 10
        {6, false, false, "Insufficient stock for Soap. Available: 6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.adding);
        // Cart and toasts are reset on each pass, so every case starts from the same 5 in the cart
        // and its toast check sees only its own messages.
        pos->setCart({CartLine::fromItem(soap, 5, 80)});
        toasts.clear();
        const auto out = tryAdd(soap, c.adding);
        EXPECT_EQ(out.added, c.added);
        EXPECT_EQ(out.warning.has_value(), c.warning);
        // An accepted add becomes a second line rather than raising the first line's quantity.
        EXPECT_EQ(pos->cart().size(), c.added ? 2 : 1);
        if (c.toast) EXPECT_EQ(lastToast(), c.toast);
        else EXPECT_TRUE(toasts.empty());
    }
}

TEST_F(AddToCartTest, TheReservedStockWarningAndItsBypass) {
    const qint64 id = addItem("Soap", 10, 80, Json{{"reservedQuantity", 4.0}, {"offerPrice", 75.0}});
    start();
    startPos();
    const Item soap = item(id);
    // The 5 already in the cart plus the 2 being added make 7, above the 6 available, so the
    // warning is raised and carries the requested 2.
    pos->setCart({CartLine::fromItem(soap, 5, 75)});
    const auto out = tryAdd(soap, 2);
    ASSERT_TRUE(out.warning);
    const auto& w = *out.warning;
    EXPECT_EQ(w.quantity, 2);
    EXPECT_EQ(w.title, "Reserved Stock Alert");
    EXPECT_EQ(w.heading, "Insufficient AVAILABLE stock for Soap.");
    EXPECT_EQ(w.physicalStock, "Physical Stock: 10.0 pcs");
    EXPECT_EQ(w.reserved, "Reserved (Pre-Orders): 4.0 pcs");
    EXPECT_EQ(w.availableToSell, "Available to Sell: 6.0 pcs");
    EXPECT_EQ(w.note, "Selling this will dip into stock reserved for existing pre-orders. Do you wish to proceed?");

    // The bypass takes the item and quantity from the warning itself. The new line goes to the
    // front, priced at the offer price 75 for both price and originalPrice, with no isSurcharged
    // key. Its toast is flagged as an error.
    pos->_bypassReservationAndAddToCart(w.item, w.quantity);
    ASSERT_EQ(pos->cart().size(), 2);
    const auto& line = pos->cart().front();
    EXPECT_EQ(line.qty(), 2);
    EXPECT_EQ(line.price(), 75);
    EXPECT_EQ(line.originalPrice(), 75);
    EXPECT_FALSE(line.toMap().contains("isSurcharged"));
    EXPECT_EQ(lastToast(), "Soap added (Reserved stock used)");
    EXPECT_TRUE(lastToastIsError());
    EXPECT_EQ(pos->lastAddedItemId(), QString::number(id));
}

TEST_F(AddToCartTest, WeighedShortfallShowsThreeDecimalsAndWarningUsesKilograms) {
    const qint64 beef = addItem("Beef", 2.5, 700, Json{{"isWeighted", 1}});
    const qint64 goat = addItem("Goat", 3, 900, Json{{"isWeighted", 1}, {"reservedQuantity", 1.25}});
    start();
    startPos();
    // 2 in the cart plus 0.75 make 2.75 against 2.5 in stock, so the add is refused and the stock
    // is shown to three decimals.
    pos->setCart({CartLine::fromItem(item(beef), 2, 700)});
    EXPECT_FALSE(tryAdd(item(beef), 0.75).added);
    EXPECT_EQ(lastToast(), "Insufficient stock for Beef. Available: 2.500");

    // 3 in stock less 1.25 reserved leaves 1.75, so adding 2 lands between available and physical
    // stock and the warning gives its figures in kg with three decimals.
    const auto out = tryAdd(item(goat), 2);
    ASSERT_TRUE(out.warning);
    EXPECT_EQ(out.warning->reserved, "Reserved (Pre-Orders): 1.250 kg");
    EXPECT_EQ(out.warning->availableToSell, "Available to Sell: 1.750 kg");
}

TEST_F(AddToCartTest, ServiceUnderstockAndAutoBuildItems) {
    const qint64 service = addItem("Delivery", 0, 200, Json{{"isService", 1}});
    const qint64 understock = addItem("Bread", 1, 60, Json{{"allowUnderstock", 1}});
    const qint64 flour = addItem("Flour", 3, 10);
    const qint64 chapati = addItem("Chapati", 0, 30, Json{{"autoBuildEnabled", 1}});
    // One Flour per Chapati at ratio 1.0, so the 3 Flour in stock cover at most 3 Chapati,
    // although Chapati itself has no stock.
    db().insert("item_components", Json{{"childItemId", chapati}, {"componentItemId", flour}, {"ratio", 1.0}});
    auto& p = start();
    // Rounding to the nearest 5 turns the typed service price 652 into 650 below.
    p.updateSettings({.roundingInterval = 5, .roundingRule = RoundingRule::nearest});
    startPos();

    EXPECT_TRUE(pos->_addToCart(item(service), 3, 652));
    EXPECT_EQ(pos->cart().front().price(), 650);  // the typed price, rounded by the store's rule
    EXPECT_EQ(pos->cart().front().originalPrice(), 200);
    // Without a typed price the service line takes the item price 200; this adds a second line for
    // the same item.
    EXPECT_TRUE(pos->_addToCart(item(service), 1));
    EXPECT_EQ(pos->cart().front().price(), 200);

    // Bread has 1 in stock but allows understock, so 5 are accepted.
    EXPECT_TRUE(pos->_addToCart(item(understock), 5));

    EXPECT_TRUE(pos->_addToCart(item(chapati), 3));
    EXPECT_FALSE(pos->_addToCart(item(chapati), 1));  // 4 wanted, flour covers 3
    EXPECT_EQ(lastToast(), "Insufficient components to build Chapati.");
    // Two Delivery lines, one Bread line and one Chapati line make 4; the refused Chapati added
    // nothing.
    EXPECT_EQ(pos->cart().size(), 4);
}

// Each Milk has 3 in stock. The 2 already in the cart under the shared name count toward the
// check, so 2 more make 4 against 3, and the toast shows 3 rather than a combined 6.
TEST_F(AddToCartTest, ItemsSharingANameCountTogether) {
    const qint64 a = addItem("Milk", 3, 60);
    const qint64 b = addItem("Milk", 3, 60, Json{{"code", "MILK-2"}});
    start();
    startPos();
    EXPECT_TRUE(pos->_addToCart(item(a), 2));
    EXPECT_FALSE(pos->_addToCart(item(b), 2));  // 2 of the other Milk are in the cart already
    EXPECT_EQ(lastToast(), "Insufficient stock for Milk. Available: 3");
}

TEST_F(AddToCartTest, AnAddedLineIsNewestFirstAndMarked) {
    const qint64 id = addItem("Milk", 30, 60, Json{{"offerPrice", 55.0}, {"imagePath", "/x/milk.png"}});
    start();
    startPos();
    int animations = 0;
    QObject::connect(pos.get(), &PosScreenState::lineAdded, [&] { ++animations; });
    // The clock moves before the adds, so lastAddedAt must match the fake clock's current time.
    env.clock().advanceSecs(5);
    pos->_addToCart(item(id), 1);
    pos->_addToCart(item(id), 2);
    ASSERT_EQ(pos->cart().size(), 2);
    // The second add, of 2, sits at index 0 because new lines go to the front. Its price is the
    // offer price 55, not the item price 60.
    EXPECT_EQ(pos->cart().at(0).qty(), 2);
    EXPECT_EQ(pos->cart().at(0).price(), 55);
    EXPECT_EQ(pos->cart().at(0).imagePath(), "/x/milk.png");
    EXPECT_EQ(pos->lastAddedAt(), env.clock().now());
    // lineAdded fires once per accepted add.
    EXPECT_EQ(animations, 2);
    EXPECT_EQ(lastToast(), "Milk added to cart");
    EXPECT_EQ(displayCart().at("items").size(), 2u);
}

// In label-printing mode an add prints labels and returns false, leaving the cart empty. Labels
// and toasts arrive later, so each check waits with waitFor first.
TEST_F(AddToCartTest, LabelModePrintsLabelsInsteadOfSelling) {
    const qint64 soap = addItem("Soap", 0, 80, Json{{"barcode", "6001234500012"}});
    const qint64 beef = addItem("Beef", 0, 700, Json{{"isWeighted", 1}, {"barcode", "2012345"}});
    auto& p = start();
    p.updateSettings({.labelPrintingMode = true, .storeName = "Duka"});
    startPos();
    FakeLabelPrinter printer;
    pos->setLabelPrinter(&printer);

    struct Case {
        double qty;
        size_t labels;
    } cases[] = {{3, 3}, {2.6, 2}, {0.4, 1}};
    // Piece quantities become whole label counts, never fewer than one: 3 gives 3, 2.6 gives 2,
    // and 0.4 still gives 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.qty);
        printer.labels.clear();
        toasts.clear();
        EXPECT_FALSE(pos->_addToCart(item(soap), c.qty));  // out of stock does not matter here
        ASSERT_TRUE(waitFor([&] { return lastToast().startsWith("Printed"); }));
        EXPECT_EQ(lastToast(), QStringLiteral("Printed %1 label(s) for Soap").arg(c.labels));
        ASSERT_EQ(printer.labels.size(), c.labels);
        // The first label is printed without the offset and every later one with it.
        EXPECT_FALSE(printer.labels.front().applyOffset);
        EXPECT_TRUE(printer.labels.back().applyOffset || c.labels == 1);
        EXPECT_EQ(printer.labels.front().unit, "PC");
        EXPECT_EQ(printer.labels.front().barcode, "6001234500012");  // the per-piece rule composes nothing
        EXPECT_EQ(printer.labels.front().totalPrice, 80);
        EXPECT_EQ(printer.labels.front().weight, 1);
        EXPECT_EQ(printer.labels.front().storeName, "Duka");
    }
    EXPECT_TRUE(pos->cart().isEmpty());

    printer.labels.clear();
    // 1.5 kg at 700 per kg gives a single label with total price 1050 and weight 1.5, not one
    // label per kilogram.
    pos->_addToCart(item(beef), 1.5);
    ASSERT_TRUE(waitFor([&] { return printer.labels.size() == 1; }));
    const auto& label = printer.labels.front();
    EXPECT_EQ(label.unit, "kg");
    EXPECT_EQ(label.totalPrice, 1050);
    EXPECT_EQ(label.weight, 1.5);
    EXPECT_EQ(label.barcode, "2201234015008");  // "2", six barcode digits, grams, check digit

    // Quantities no label count stands for are refused, not cast.
    struct Bad {
        qint64 id;
        double qty;
    } bad[] = {{soap, std::numeric_limits<double>::infinity()},
               {soap, std::nan("")},
               {soap, 3e9},
               {beef, std::numeric_limits<double>::infinity()}};
    // Infinity, NaN and 3e9, which is past the largest 32-bit int, each end in the out-of-range
    // failure toast with no label printed.
    for (const auto& b : bad) {
        SCOPED_TRACE(b.qty);
        printer.labels.clear();
        toasts.clear();
        pos->_addToCart(item(b.id), b.qty);
        ASSERT_TRUE(waitFor([&] { return !toasts.empty(); }));
        EXPECT_TRUE(lastToast().startsWith("Label printing failed: Quantity out of range: ")) << lastToast().toStdString();
        EXPECT_TRUE(printer.labels.empty());
    }
    printer.labels.clear();
    pos->_addToCart(item(soap), -5);  // below one still prints one
    ASSERT_TRUE(waitFor([&] { return printer.labels.size() == 1; }));

    // With the printer reporting itself disconnected, the toast is already there when the add
    // returns, so no wait is needed before reading it.
    printer.connected = false;
    pos->_addToCart(item(soap), 1);
    EXPECT_EQ(lastToast(), "Label printer is not connected!");
}
