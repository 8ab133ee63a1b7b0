/*
 * Tests how the till turns input into cart changes. Wedge keys are gathered by their timing and
 * ended by Return. Weight barcodes carry a quantity, pre-order tickets replace the cart and switch
 * to fulfilment, and ordered items are then checked off. ScanTest feeds keys through a fake clock
 * so the gaps are exact, runs _processScannedBarcode to completion for direct scans, and records
 * weighing-dialog requests.
 */
#include <Qt>

#include "providers/till/pos_fixture.h"
#include "services/database/database_service.h"

namespace {

using Key = ScannerInputBuffer::KeyEvent;

struct ScanTest : PosTest {
    // Each weighing request, with whether it was made to validate an order.
    std::vector<std::pair<Item, bool>> weighings;  // item, isValidation

    PosScreenState& startTill() {
        auto& s = startPos();
        QObject::connect(&s, &PosScreenState::weighingRequested,
                         [this](const Item& i, bool v) { weighings.emplace_back(i, v); });
        return s;
    }
    // One key-down `gapMs` after the previous one; true when the till kept the key.
    bool key(int gapMs, QChar c, ScannerInputBuffer::Context context = {}) {
        env.clock().advanceMSecs(gapMs);
        // Every non-digit, '-' included, is sent with the A key code; the character itself travels
        // in the event text.
        const int code = c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_A;
        return pos->_handleGlobalKeyEvent(Key{ScannerInputBuffer::KeyAction::Down, code, QString(c), env.clock().now()},
                                          context);
    }
    // Return by default; the event text is always a carriage return, whatever key code is given.
    bool enter(int gapMs, int qtKey = Qt::Key_Return) {
        env.clock().advanceMSecs(gapMs);
        return pos->_handleGlobalKeyEvent(
            Key{ScannerInputBuffer::KeyAction::Down, qtKey, QStringLiteral("\r"), env.clock().now()}, {});
    }
    void typeCode(const QString& code, int gapMs = 20) {
        for (QChar c : code) key(gapMs, c);
    }
    // Runs the barcode coroutine to its end, so its toasts and cart changes can be checked on the
    // next line.
    void scan(const QString& code) { runTask(pos->_processScannedBarcode(code)); }

    qint64 addOrder(const QString& number, const QString& status, QList<PreOrderItem> lines,
                    std::optional<QString> phone = {}) {
        PreOrder o;
        o.orderBarcode = number;
        o.status = status;
        o.memberPhone = phone;
        o.dateTime = env.clock().now();
        o.items = std::move(lines);
        // The total is price times quantity summed over the lines; two Soap at 80 give 160.
        for (const auto& l : o.items) o.totalAmount += l.price * l.qty;
        return DatabaseService::instance().insertPreOrder(o);
    }
};

PreOrderItem orderLine(qint64 itemId, const QString& name, double qty, double price, bool weighted) {
    // Weighed lines get the unit kg, others pcs; the first field is left empty.
    return PreOrderItem{std::nullopt, itemId, name, price, qty, weighted, weighted ? "kg" : "pcs"};
}

}  // namespace

TEST_F(ScanTest, WedgeKeysAtMost150MsApartFormACode) {
    addItem("Soap", 10, 80, Json{{"code", "AB-1"}});
    start();
    startTill();

    // Every gap exactly 150 ms: one code.
    EXPECT_TRUE(key(0, 'A'));
    EXPECT_TRUE(key(150, 'B'));
    EXPECT_TRUE(key(150, '-'));
    EXPECT_TRUE(key(150, '1'));
    EXPECT_TRUE(enter(150));
    ASSERT_EQ(pos->cart().size(), 1);
    EXPECT_EQ(lastToast(), "Added: Soap");

    // 151 ms before Enter: the buffer is gone and Enter goes on to the focused control.
    typeCode("AB-1");
    EXPECT_FALSE(enter(151));
    EXPECT_EQ(pos->cart().size(), 1);

    // 151 ms inside the code: only what came after the pause is left.
    toasts.clear();
    key(500, 'A');
    key(151, 'B');
    typeCode("-1");
    EXPECT_TRUE(enter(20));
    // The 151 ms pause before B dropped the A, so the code looked up is B-1, which matches no
    // item.
    EXPECT_EQ(lastToast(), "Product not found: B-1");

    // The keypad's Enter is not the scanner's Enter; the main one still ends the code.
    key(500, 'A');
    typeCode("B-1");
    EXPECT_FALSE(enter(20, Qt::Key_Enter));
    // The keypad Enter is not taken and leaves the gathered code intact, so the following Return
    // still completes AB-1.
    EXPECT_EQ(pos->scanner().scanBuffer(), "AB-1");
    EXPECT_TRUE(enter(20));
    // AB-1 again becomes a second line, not a higher quantity on the first.
    EXPECT_EQ(pos->cart().size(), 2);
}

TEST_F(ScanTest, WedgeKeysAreLeftAloneInTextFieldsDialogsAndCameraMode) {
    addItem("Soap", 10, 80, Json{{"code", "AB1"}});
    auto& p = start();
    startTill();
    // A focused text field, a screen that is not current, and the camera scanner setting each make
    // the till decline the key, and nothing is buffered.
    EXPECT_FALSE(key(10, 'A', {.textFieldFocused = true}));
    EXPECT_FALSE(key(10, 'A', {.screenIsCurrent = false}));
    p.updateSettings({.barcodeScannerType = BarcodeScannerType::camera});
    EXPECT_FALSE(key(10, 'A'));
    EXPECT_TRUE(pos->scanner().scanBuffer().isEmpty());
}

TEST_F(ScanTest, WeightBarcodes) {
    const qint64 beef = addItem("Beef", 20, 700, Json{{"code", "2001234"}, {"isWeighted", 1}});
    addItem("Eggs", 100, 15, Json{{"code", "2101234"}});
    addItem("Juice", 10, 120, Json{{"code", "J1"}, {"barcode", "6112345678905"}});
    addItem("Gift card", 10, 500, Json{{"code", "GC"}, {"barcode", "2001234000000"}});
    start();
    startTill();

    struct Case {
        const char* code;
        const char* toast;
        double qty;  // of the new top line; 0: no line added
    } cases[] = {
        {"2001234004509", "Added: Beef (0.450 kg)", 0.45},
        {"2101234020001", "Added: Eggs (2 pcs)", 2},
        {"2101234005007", "Added: Eggs (1 pcs)", 0.5},   // half a piece, shown rounded
        {"6112345678905", "Added: Juice", 1},            // prefix 61, found whole
        {"2001234000000", "Added: Gift card", 1},        // quantity 0: looked up whole
        {"2999999004501", "Product not found: 2999999004501", 0},
    };
    // In these codes the first seven digits name the item and the next five give the quantity in
    // thousandths. 00450 is 0.450 kg of Beef, 02000 is 2 Eggs, and 00500 is half an egg. A zero
    // quantity falls back to the whole code, which finds Gift card by its barcode. An unknown item
    // part is reported as the whole code not found.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const auto before = pos->cart().size();
        scan(c.code);
        EXPECT_EQ(lastToast(), c.toast);
        if (c.qty > 0) {
            ASSERT_EQ(pos->cart().size(), before + 1);
            EXPECT_DOUBLE_EQ(pos->cart().front().qty(), c.qty);
        } else {
            EXPECT_EQ(pos->cart().size(), before);
        }
    }
    // Beef, the first line added, ends up last because new lines go to the front.
    EXPECT_EQ(pos->cart().last().id(), beef);
    // None of the weight barcodes opened the weighing dialog.
    EXPECT_TRUE(weighings.empty());

    // The same wedge path as a scanner: 13 keys within 150 ms and Enter.
    typeCode("2001234004509", 30);
    EXPECT_TRUE(enter(30));
    EXPECT_EQ(lastToast(), "Added: Beef (0.450 kg)");

    // A weighed item's plain code goes to the weighing dialog instead.
    scan("2001234");
    ASSERT_EQ(weighings.size(), 1u);
    // Not in validation mode, since no order is active.
    EXPECT_FALSE(weighings.front().second);
}

TEST_F(ScanTest, FinishedOrdersAreRefusedAndUnknownTicketsAreItemCodes) {
    const qint64 soap = addItem("Soap", 10, 80);
    // Tickets are looked up by their order barcode. Orders in a finished state are refused with a
    // toast and leave the cart and the active order alone.
    addOrder("ORD-20240305-HUB-A001", "Completed", {orderLine(soap, "Soap", 2, 80, false)});
    addOrder("ORD-20240305-HUB-A002", "Cancelled", {orderLine(soap, "Soap", 2, 80, false)});
    addItem("Voucher", 10, 50, Json{{"code", "ORD-X"}});
    start();
    startTill();
    pos->_addToCart(item(soap), 1);

    scan("ORD-20240305-HUB-A001");
    EXPECT_EQ(lastToast(), "Order already completed");
    scan("ORD-20240305-HUB-A002");
    EXPECT_EQ(lastToast(), "Order was cancelled");
    EXPECT_TRUE(lastToastIsError());
    EXPECT_EQ(pos->cart().size(), 1);
    EXPECT_FALSE(provider->activePreOrder());
    // Refused tickets play no click.
    EXPECT_EQ(click->plays, 0);

    scan("ORD-X");
    EXPECT_EQ(lastToast(), "Added: Voucher");
    scan("ORD-NOPE");
    EXPECT_EQ(lastToast(), "Product not found: ORD-NOPE");
    EXPECT_EQ(click->plays, 1);  // the voucher only
}

TEST_F(ScanTest, ATicketReplacesTheCartAndChecksItemsOffUpToTheirCaps) {
    const qint64 soap = addItem("Soap", 10, 80);
    const qint64 beef = addItem("Beef", 20, 700, Json{{"code", "2001234"}, {"isWeighted", 1}});
    const qint64 milk = addItem("Milk", 10, 60);
    addMember("0712345678", "Wanjiru");
    addOrder("ORD-20240305-HUB-A001", "Pending",
             {orderLine(beef, "Beef", 1, 700, true), orderLine(soap, "Soap", 2, 80, false)}, "0712345678");
    addOrder("ORD-20240305-HUB-A002", "Ready for Collection", {orderLine(milk, "Milk", 1, 60, false)});
    start();
    startTill();
    // The Milk in the cart is dropped when the ticket replaces the cart with the order's lines.
    pos->_addToCart(item(milk), 1);

    scan("ORD-20240305-HUB-A001");
    EXPECT_EQ(lastToast(), "Order ORD-20240305-HUB-A001 activated for validation");
    EXPECT_EQ(click->plays, 1);
    ASSERT_EQ(pos->cart().size(), 2);
    // The top line is the first order line, Beef, in the seven-key form that order lines write;
    // Soap follows.
    EXPECT_EQ(dumpJson(pos->cart().at(0).toMap()).toStdString(),
              R"({"id":)" + std::to_string(beef) + R"(,"name":"Beef","price":700.0,"qty":1.0,"isWeighted":true,"uom":"kg","unit":"kg"})");
    EXPECT_EQ(pos->cart().at(1).name(), "Soap");
    // The member is found through the phone number stored on the order.
    ASSERT_TRUE(pos->selectedMember());
    EXPECT_EQ(pos->selectedMember()->name, "Wanjiru");
    ASSERT_TRUE(provider->activePreOrder());
    EXPECT_TRUE(pos->isFulfilmentMode());

    // Nothing can be added while fulfilling.
    EXPECT_FALSE(pos->_addToCart(item(soap), 1));
    EXPECT_EQ(lastToast(), "Fulfillment mode: Only ordered items allowed");

    // Counted: 100 % of the ordered pieces.
    scan(item(soap).code);
    EXPECT_EQ(lastToast(), "Validated: Soap");
    scan(item(soap).code);
    EXPECT_EQ(lastToast(), "Validated: Soap");
    scan(item(soap).code);
    EXPECT_EQ(lastToast(), "Item not in order or already validated");
    scan(item(milk).code);
    EXPECT_EQ(lastToast(), "Item not in order or already validated");

    // Weighed: up to 110 % of the ordered weight, from weight barcodes.
    scan("2001234006009");
    EXPECT_EQ(lastToast(), "Validated: Beef");
    scan("2001234006009");
    EXPECT_EQ(lastToast(), "Validated: Beef");
    EXPECT_NEAR(provider->scannedQuantities().value(beef), 1.1, 1e-9);
    scan("2001234000109");
    EXPECT_EQ(lastToast(), "Item not in order or already validated");
    EXPECT_EQ(pos->cart().size(), 2);  // checking off leaves the ordered lines as they are

    // A weighed item's code opens the weighing dialog in validation mode while below its cap.
    provider->activatePreOrderFulfillment(*provider->activePreOrder());
    scan("2001234");
    ASSERT_EQ(weighings.size(), 1u);
    EXPECT_TRUE(weighings.front().second);

    // Another order's ticket replaces this one; a member already attached stays without a phone.
    scan("ORD-20240305-HUB-A002");
    ASSERT_EQ(pos->cart().size(), 1);
    EXPECT_EQ(pos->cart().front().name(), "Milk");
    EXPECT_EQ(provider->activePreOrder()->orderBarcode, "ORD-20240305-HUB-A002");
    EXPECT_EQ(pos->selectedMember()->name, "Wanjiru");
}

TEST_F(ScanTest, AnEmptiedCartIsRefilledWithTheActiveOrder) {
    const qint64 soap = addItem("Soap", 10, 80);
    addMember("0712345678", "Wanjiru");
    addOrder("ORD-20240305-HUB-A001", "Pending", {orderLine(soap, "Soap", 2, 80, false)}, "0712345678");
    start();
    startTill();
    pos->_addToCart(item(soap), 1);
    provider->activatePreOrderFulfillment(*provider->findPreOrderByBarcode("ORD-20240305-HUB-A001"));
    // Activating an order does not fill a cart that still has lines: takeOverActivePreOrder
    // returns false and the line of 1 stays.
    EXPECT_FALSE(pos->takeOverActivePreOrder());  // lines still stand in the cart
    EXPECT_EQ(pos->cart().front().qty(), 1);

    pos->removeLine(pos->cart().front().key());
    // Once the cart is empty the active order's line comes in with qty 2, together with the member
    // from its phone. A second call finds the cart filled and returns false.
    EXPECT_TRUE(pos->takeOverActivePreOrder());
    ASSERT_EQ(pos->cart().size(), 1);
    EXPECT_EQ(pos->cart().front().qty(), 2);
    EXPECT_EQ(pos->selectedMember()->phone, "0712345678");
    EXPECT_FALSE(pos->takeOverActivePreOrder());

    provider->clearActivePreOrder();
    pos->setCart({});
    // With no active order, an empty cart stays empty.
    EXPECT_FALSE(pos->takeOverActivePreOrder());
}

namespace {

// A look-up that fails reaches the cashier, not only the console.
TEST_F(ScanTest, ADispatchThatFailsShowsItsErrorToast) {
    startTill();
    // Renaming the table makes the ticket look-up fail, and the test expects exactly one error
    // toast naming the table, with the cart still empty. The last line renames the table back.
    db().execute("ALTER TABLE pre_orders RENAME TO pre_orders_away");
    scan("ORD-20240305-HUB-A001");
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_TRUE(lastToastIsError());
    EXPECT_TRUE(lastToast().contains("pre_orders")) << qPrintable(lastToast());
    EXPECT_TRUE(pos->cart().isEmpty());
    db().execute("ALTER TABLE pre_orders_away RENAME TO pre_orders");
}

}  // namespace
