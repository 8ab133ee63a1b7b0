/*
 * Tests how the store service keeps pre-orders and how each write moves the items' reserved
 * quantity. Each test starts from two fresh items with nothing reserved. Orders go in through
 * insertPreOrder and change through updatePreOrder and updatePreOrderStatus. Each step is checked
 * through reserved(), stored rows and read-backs by barcode or status. The cases cover a repeated
 * order number, edits, status changes into and out of a final status, refused writes, and lines
 * whose item does not exist.
 */
#include "models/pre_order.h"
#include "services/database/production_fixture.h"

namespace {

// Both items are added when each test's fixture is built, each with stock 10, so every test begins
// with no reservation on either.
struct PreOrderStoreTest : ProductionTest {
    qint64 a = addItem("Beef", {.stock = 10});
    qint64 b = addItem("Mutton", {.stock = 10});

    // Only the item and quantity vary between lines, because reservations follow qty; the name and
    // the price of 650 are fixed.
    PreOrderItem line(qint64 itemId, double qty) {
        PreOrderItem l;
        l.itemId = itemId;
        l.itemName = QStringLiteral("line");
        l.price = 650;
        l.qty = qty;
        return l;
    }
    // The totals are fixed and are not derived from the lines. The cashier name and terminal are
    // set so the read-back test can show they are not returned.
    PreOrder order(const QString& number, QList<PreOrderItem> lines) {
        PreOrder o;
        o.orderBarcode = number;
        o.dateTime = env.clock().now();
        o.totalAmount = 1500;
        o.paidAmount = 500;
        o.cashierName = QStringLiteral("Alice");
        o.terminalId = QStringLiteral("T-1");
        o.items = std::move(lines);
        return o;
    }
};

TEST_F(PreOrderStoreTest, ReservationFollowsInsertEditAndStatuses) {
    const PreOrder first = order("ORD-1", {line(a, 2.5), line(b, 3)});
    const qint64 id = service().insertPreOrder(first);
    // Each line's qty is held on its item: 2.5 on a and 3 on b.
    EXPECT_EQ(reserved(a), 2.5);
    EXPECT_EQ(reserved(b), 3.0);

    // Re-sending the same order number is harmless.
    EXPECT_EQ(service().insertPreOrder(order("ORD-1", {line(a, 7)})), id);
    // The repeated insert returned the first id, and its line of 7 was not applied.
    EXPECT_EQ(reserved(a), 2.5);
    EXPECT_EQ(count("pre_orders"), 1);
    EXPECT_EQ(count("pre_order_items"), 2);

    PreOrder edited = *service().getPreOrderByBarcode("ORD-1");
    edited.items = {line(a, 1)};
    // The new lines replace the old ones: 2.5 of a and 3 of b are released, then 1 of a is held.
    service().updatePreOrder(edited);
    EXPECT_EQ(reserved(a), 1.0);
    EXPECT_EQ(reserved(b), 0.0);

    service().updatePreOrderStatus(id, "Processing");
    service().updatePreOrderStatus(id, "Ready for Collection");
    EXPECT_EQ(reserved(a), 1.0);
    // Another order's hold was lowered meanwhile: the release stops at 0.
    db().execute("UPDATE items SET reservedQuantity = 0.5 WHERE id = ?", {a});
    // Releasing 1 from a hold of 0.5 ends at 0, not at -0.5.
    service().updatePreOrderStatus(id, "Completed");
    EXPECT_EQ(reserved(a), 0.0);
    db().execute("UPDATE items SET reservedQuantity = 4 WHERE id = ?", {a});
    // A repeated Completed, and then Cancelled, release nothing more: the 4 set above stays.
    service().updatePreOrderStatus(id, "Completed");
    service().updatePreOrderStatus(id, "Cancelled");
    EXPECT_EQ(reserved(a), 4.0);
    EXPECT_EQ(service().getPreOrderByBarcode("ORD-1")->status, "Cancelled");
    // Re-opening a final order reserves nothing.
    service().updatePreOrderStatus(id, "Pending");
    EXPECT_EQ(reserved(a), 4.0);
}

TEST_F(PreOrderStoreTest, StoredOrderReadsBackWithoutCashierNameAndTerminal) {
    PreOrder o = order("ORD-2", {line(a, 1), line(b, 2)});
    o.notes = QStringLiteral("KIOSK ORDER");
    o.depositMethod = QStringLiteral("M-Pesa");
    o.depositReference = QStringLiteral("QX12");
    o.cashierId = addCashier("Alice");
    const qint64 id = service().insertPreOrder(o);

    const auto back = service().getPreOrderByBarcode("ORD-2");
    ASSERT_TRUE(back);
    PreOrder expected = o;
    expected.id = id;
    // The store does not return the cashier name or the terminal, so the expected order drops
    // them.
    expected.cashierName.reset();
    expected.terminalId.reset();
    // Line ids are set by the store, so they are copied from the read-back in line order.
    for (qsizetype i = 0; i < expected.items.size(); ++i) expected.items[i].id = back->items[i].id;
    EXPECT_EQ(*back, expected);
    EXPECT_FALSE(service().getPreOrderByBarcode("ORD-404"));
}

TEST_F(PreOrderStoreTest, ListsByStatusNewestFirstWithTheirOwnLines) {
    const qint64 older = service().insertPreOrder(order("ORD-A", {line(a, 1)}));
    env.clock().advanceSecs(60);
    const qint64 newer = service().insertPreOrder(order("ORD-B", {line(b, 2), line(a, 3)}));
    // An order with no lines, moved to Processing, checks the status filter and an empty line
    // list.
    const qint64 empty = service().insertPreOrder(order("ORD-C", {}));
    service().updatePreOrderStatus(empty, "Processing");

    const auto pending = service().getPreOrders("Pending");
    ASSERT_EQ(pending.size(), 2);
    EXPECT_EQ(pending[0].id, newer);
    EXPECT_EQ(pending[1].id, older);
    ASSERT_EQ(pending[0].items.size(), 2);
    // Lines come back in the order they were inserted (b, then a), not sorted by item.
    EXPECT_EQ(pending[0].items[0].itemId, b);
    EXPECT_EQ(pending[0].items[1].itemId, a);
    EXPECT_EQ(pending[1].items.size(), 1);
    const auto processing = service().getPreOrders("Processing");
    ASSERT_EQ(processing.size(), 1);
    EXPECT_TRUE(processing[0].items.isEmpty());
    EXPECT_TRUE(service().getPreOrders("Ready for Collection").isEmpty());
}

TEST_F(PreOrderStoreTest, RefusedWritesLeaveNothingBehind) {
    // A phone that belongs to no member.
    PreOrder o = order("ORD-3", {line(a, 2)});
    o.memberPhone = QStringLiteral("0700000000");
    // Refused because no member has this phone: no order row and no hold are left.
    EXPECT_THROW(service().insertPreOrder(o), SqliteError);
    EXPECT_EQ(count("pre_orders"), 0);
    EXPECT_EQ(reserved(a), 0.0);

    addMember("0700000000");
    const qint64 id = service().insertPreOrder(o);
    service().insertPreOrder(order("ORD-4", {line(b, 1)}));
    // Taking another order's number fails on the unique order number and keeps the reservation.
    PreOrder clash = *service().getPreOrderByBarcode("ORD-3");
    clash.orderBarcode = QStringLiteral("ORD-4");
    clash.items = {line(b, 5)};
    EXPECT_THROW(service().updatePreOrder(clash), SqliteError);
    EXPECT_EQ(reserved(a), 2.0);
    EXPECT_EQ(reserved(b), 1.0);
    EXPECT_EQ(service().getPreOrderByBarcode("ORD-3")->items.size(), 1);

    // Without an id there is no order to hang the lines on.
    PreOrder orphan = order("ORD-5", {line(a, 1)});
    // The orphan order has no id, and the update throws without touching a's hold.
    EXPECT_THROW(service().updatePreOrder(orphan), SqliteError);
    EXPECT_EQ(reserved(a), 2.0);
    EXPECT_EQ(service().getPreOrderByBarcode("ORD-3")->id, id);
}

TEST_F(PreOrderStoreTest, LineOfAMissingItemIsStoredWithoutReserving) {
    // Item 9999 does not exist: its line is stored but reserves nothing, and only a's 1 is held.
    const qint64 id = service().insertPreOrder(order("ORD-6", {line(9999, 2), line(a, 1)}));
    EXPECT_EQ(service().getPreOrderByBarcode("ORD-6")->items.size(), 2);
    EXPECT_EQ(reserved(a), 1.0);
    service().updatePreOrderStatus(id, "Cancelled");
    EXPECT_EQ(reserved(a), 0.0);
}

// A final order holds nothing, so editing it must not lower what active orders hold.
TEST_F(PreOrderStoreTest, EditingAFinalOrderLeavesOtherReservationsAlone) {
    const qint64 done = service().insertPreOrder(order("ORD-7", {line(a, 2)}));
    service().updatePreOrderStatus(done, "Completed");
    service().insertPreOrder(order("ORD-8", {line(a, 3)}));
    ASSERT_EQ(reserved(a), 3.0);

    PreOrder edited = *service().getPreOrderByBarcode("ORD-7");
    edited.items = {line(a, 1)};
    // ORD-7 is Completed, so editing its lines leaves ORD-8's hold of 3 as it was.
    service().updatePreOrder(edited);
    EXPECT_EQ(reserved(a), 3.0);

    // Editing an active order into a final status releases and reserves nothing new.
    PreOrder active = *service().getPreOrderByBarcode("ORD-8");
    active.status = QStringLiteral("Cancelled");
    // The status change inside the update releases ORD-8's 3, and nothing new is reserved.
    service().updatePreOrder(active);
    EXPECT_EQ(reserved(a), 0.0);
}

}  // namespace
