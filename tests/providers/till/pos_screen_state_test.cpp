/*
 * Tests CartLine's map form and the sale state's cart bookkeeping. It covers the keys each kind of
 * line writes and their order, round trips of held carts, and the customer-display feed on every
 * cart assignment and reload. It also covers the rounded total, the reset after a sale, and taking
 * over pre-order lines.
 */
#include "providers/till/pos_fixture.h"

namespace {

// The item code is C followed by the id, so id 7 gives C7.
Item makeItem(qint64 id, const QString& name, double price, bool weighted = false) {
    Item i;
    i.id = id;
    i.name = name;
    i.code = "C" + QString::number(id);
    i.price = price;
    i.isWeighted = weighted;
    return i;
}

}  // namespace

TEST(CartLineTest, ItemLinesHoldAllTwelveKeysInOrder) {
    Item milk = makeItem(7, "Milk", 60);
    milk.offerPrice = 55;
    milk.imagePath = "/img/milk.png";
    // originalPrice reads 55, not the item price 60.
    const auto line = CartLine::fromItem(milk, 2, 55);
    EXPECT_EQ(dumpJson(line.toMap()).toStdString(),
              R"({"id":7,"name":"Milk","imagePath":"/img/milk.png","price":55.0,"qty":2.0,"isWeighted":false,)"
              R"("unit":"pcs","uom":"pcs","isDiscounted":false,"isSurcharged":false,"originalPrice":55.0,"isService":false})");

    // Passing false as the fourth argument leaves isSurcharged out of the map. An item without an
    // image path writes imagePath as a null value rather than omitting it.
    const auto bypass = CartLine::fromItem(makeItem(8, "Beef", 700, true), 1.5, 700, false);
    EXPECT_FALSE(bypass.toMap().contains("isSurcharged"));
    EXPECT_FALSE(bypass.isSurcharged());
    EXPECT_EQ(bypass.unit(), "kg");
    EXPECT_EQ(bypass.toMap().at("imagePath"), Json());
}

TEST(CartLineTest, OrderLinesCarrySevenKeysAndAbsentKeysReadAsNone) {
    PreOrderItem o;
    o.itemId = 4;
    o.itemName = "Goat";
    o.price = 800;
    o.qty = 1.2;
    o.isWeighted = true;
    o.uom = "kg";
    // Order lines write only seven keys; the flags and optional fields they lack read back as
    // false or nullopt.
    const auto line = CartLine::fromPreOrderItem(o);
    EXPECT_EQ(dumpJson(line.toMap()).toStdString(),
              R"({"id":4,"name":"Goat","price":800.0,"qty":1.2,"isWeighted":true,"uom":"kg","unit":"kg"})");
    EXPECT_FALSE(line.isDiscounted());
    EXPECT_FALSE(line.isService());
    EXPECT_EQ(line.originalPrice(), std::nullopt);
    EXPECT_EQ(line.imagePath(), std::nullopt);

    // A held cart's map comes back unchanged, integers and all.
    const Json held = parseJson(QStringLiteral(R"({"id":3,"name":"Soda","price":50,"qty":2,"isService":true})"));
    // fromMap keeps the map exactly, so integer values stay integers. lineTotal is price times
    // qty: 50 × 2 = 100. Each fromMap call gets a new key, so two lines built from one map are
    // distinct.
    const auto back = CartLine::fromMap(held);
    EXPECT_EQ(back.toMap(), held);
    EXPECT_EQ(back.lineTotal(), 100);
    EXPECT_TRUE(back.isService());
    EXPECT_NE(back.key(), CartLine::fromMap(held).key());
}

TEST_F(PosTest, DisplayFeedFollowsEveryCartAssignment) {
    auto& p = start();
    p.updateSettings({.decimalPlaces = 2, .welcomeMessage = "KARIBU"});
    auto& s = startPos();
    DisplayProbe display;
    int cartChanges = 0;
    QObject::connect(&s, &PosScreenState::cartChanged, [&] { ++cartChanges; });

    // Assigning an empty cart to an already empty one still counts as a change and is sent to the
    // display.
    s.setCart({});
    EXPECT_EQ(displayCart(), (Json{{"items", Json::array()}, {"total", "0.00"}, {"welcomeMessage", "KARIBU"}}));

    // The same id twice stays as two lines. Quantities show 2.5 and 3 for pieces but three
    // decimals for weighed Beef. Prices: 2.5 × 15 = 37.50, 3 × 15 = 45.00, and 1.25 × 700.5 =
    // 875.625 shown as 875.63. The total 958.125 is shown as 958.13.
    s.setCart({CartLine::fromItem(makeItem(1, "Eggs", 15), 2.5, 15), CartLine::fromItem(makeItem(1, "Eggs", 15), 3, 15),
               CartLine::fromItem(makeItem(2, "Beef", 700.5, true), 1.25, 700.5)});
    const Json expected{{"items",
                         Json::array({Json{{"name", "Eggs"}, {"qty", "2.5"}, {"price", "KSh 37.50"}},
                                      Json{{"name", "Eggs"}, {"qty", "3"}, {"price", "KSh 45.00"}},
                                      Json{{"name", "Beef"}, {"qty", "1.250"}, {"price", "KSh 875.63"}}})},
                        {"total", "958.13"},
                        {"welcomeMessage", "KARIBU"}};
    EXPECT_EQ(displayCart(), expected);
    // Exactly one cartChanged and one updateCart for each setCart.
    EXPECT_EQ(cartChanges, 2);
    const auto sent = display.withMethod("updateCart");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent.back(), expected);
}

// A full load (each search pause, chip tap and write) shows an empty cart on the display;
// a sale in progress must come back at once, and an empty till must stay empty.
TEST_F(PosTest, AReloadNeverBlanksASaleOnTheDisplay) {
    start();
    auto& s = startPos();
    DisplayProbe display;
    // With an empty cart the reload sends no updateCart.
    reload();
    EXPECT_TRUE(display.withMethod("updateCart").empty());  // nothing to put back

    s.setCart({CartLine::fromItem(makeItem(1, "Eggs", 15), 2, 15)});
    display.clear();
    // With a line in the cart, the last message after the reload is an updateCart carrying it,
    // with the total 2 × 15 = 30 formatted by the store.
    reload();
    const auto& sent = display.messages();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().at("method"), "updateCart");
    EXPECT_EQ(sent.back().at("data").at("items").size(), 1u);
    EXPECT_EQ(displayCart().at("items").size(), 1u);
    EXPECT_EQ(displayCart().at("total"), provider->formatMoney(30).toStdString());
}

TEST_F(PosTest, TotalFollowsTheStoreRoundingRule) {
    auto& p = start();
    auto& s = startPos();
    s.setCart({CartLine::fromItem(makeItem(1, "Eggs", 12), 1, 12), CartLine::fromItem(makeItem(1, "Eggs", 12), 1, 12)});
    EXPECT_DOUBLE_EQ(s._total(), 24);  // two adds of one item: both count
    // The total is worked out on each read, so changing the rounding after setCart turns 24 into
    // 25, the nearest 5.
    p.updateSettings({.roundingInterval = 5, .roundingRule = RoundingRule::nearest});
    EXPECT_DOUBLE_EQ(s._total(), 25);
    s.setCart({});
    EXPECT_DOUBLE_EQ(s._total(), 0);
}

TEST_F(PosTest, ClearingAfterASaleResetsTheSale) {
    start();
    auto& s = startPos();
    Member m;
    m.name = "Wanjiru";
    m.phone = "0712345678";
    s.setCart({CartLine::fromItem(makeItem(1, "Eggs", 12), 1, 12)});
    s.setSelectedMember(m);
    s.setSelectedPaymentMethod("M-Pesa");
    s.setSplitPayment(true);
    s.setSplitPayments({SalePayment{std::nullopt, "Cash", 5, std::nullopt}});
    s.setAmountReceived(100);
    s.amountReceivedController().setText("100");
    s.mpesaPhoneController().setText("0712345678");
    s.setCartExpanded(true);
    s.setSavingTransaction(true);

    // Resets the cart, member, payment fields, both text fields, the expansion and the saving
    // flag. The payment method goes back to Cash rather than to empty.
    s._clearCartAndState();
    EXPECT_TRUE(s.cart().isEmpty());
    EXPECT_EQ(s.selectedMember(), std::nullopt);
    EXPECT_EQ(s.selectedPaymentMethod(), "Cash");
    EXPECT_FALSE(s.isSplitPayment());
    EXPECT_TRUE(s.splitPayments().isEmpty());
    EXPECT_EQ(s.amountReceived(), 0);
    EXPECT_EQ(s.amountReceivedController().text(), "");
    EXPECT_EQ(s.mpesaPhoneController().text(), "");
    EXPECT_FALSE(s.isCartExpanded());
    EXPECT_FALSE(s.isSavingTransaction());
    EXPECT_EQ(displayCart().at("items"), Json::array());
}

TEST_F(PosTest, AnOrderTakeOverReplacesTheCartInOrderLineOrder) {
    start();
    auto& s = startPos();
    s.setCart({CartLine::fromItem(makeItem(1, "Eggs", 12), 1, 12)});
    PreOrder order;
    order.items = {PreOrderItem{std::nullopt, 5, "Goat", 800, 2, true, "kg"},
                   PreOrderItem{std::nullopt, 6, "Soda", 50, 3, false, "pcs"}};
    // The Eggs line is dropped and the lines keep the order's sequence; the total is 2 × 800 + 3 ×
    // 50 = 1750.
    s.takeOverPreOrderLines(order);
    ASSERT_EQ(s.cart().size(), 2);
    EXPECT_EQ(s.cart().at(0).name(), "Goat");
    EXPECT_EQ(s.cart().at(1).unit(), "pcs");
    EXPECT_DOUBLE_EQ(s._total(), 1750);
}
