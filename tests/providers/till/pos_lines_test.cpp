/*
 * Tests the per-line price dialog and line removal. _applyDiscount opens a dialog for a cart
 * index, and updateLinePrice applies typed text under the store's discount and surcharge limits
 * and its rounding rule. _voidItem with removeLine deletes a line. Dialogs name their line by key,
 * so they still reach it after other lines are put in front, and change nothing once it is gone.
 */
#include "providers/till/pos_fixture.h"

namespace {

struct LinesTest : PosTest {
    // A bare item with id 1 named Rice; only the price and the service flag vary.
    Item priced(double price, bool service = false) {
        Item i;
        i.id = 1;
        i.name = "Rice";
        i.price = price;
        i.isService = service;
        return i;
    }
    // Opens the price dialog on the only line and presses UPDATE PRICE with the text.
    bool update(const QString& text) {
        // Dereferences the dialog, so the cart must have a line at index 0.
        const auto dialog = pos->_applyDiscount(0);
        return pos->updateLinePrice(*dialog, text);
    }
};

}  // namespace

// Limits are percentages of the line's base 100. A 10 % discount gives a minimum of 90, a 5 %
// surcharge a maximum of 105, and 0 % keeps the minimum at 100.
TEST_F(LinesTest, PriceAdjustmentWithinTheLimits) {
    auto& p = start();
    startPos();
    struct Case {
        double maxDiscount;
        bool allowSurcharge;
        double maxSurcharge;
        const char* text;
        bool accepted;
        double price;  // the line's price afterwards
        bool discounted, surcharged;
        const char* toast;
    } cases[] = {
        {0, false, 0, "99", false, 100, false, false, "Price too low! Max discount is 0.0% (Min Price: KSh 100)"},
        {0, false, 0, "101", false, 100, false, false, "Surcharging is disabled in settings"},
        {10, false, 0, "90", true, 90, true, false, nullptr},
        {10, false, 0, "89.99", false, 100, false, false, "Price too low! Max discount is 10.0% (Min Price: KSh 90)"},
        {10, false, 0, "89.9995", true, 89.9995, true, false, nullptr},
        {10, true, 5, "105", true, 105, false, true, nullptr},
        {10, true, 5, "105.01", false, 100, false, false, "Price too high! Max surcharge is 5.0% (Max Price: KSh 105)"},
        {10, true, 5, "100", true, 100, false, false, nullptr},
        {10, true, 5, "100.0005", true, 100.0005, false, false, nullptr},
        {10, true, 5, "", true, 100, false, false, nullptr},  // cleared: back to the base price
        {10, true, 5, "abc", false, 100, false, false, "Enter a valid price"},
        {10, true, 5, "1e2", false, 100, false, false, "Enter a valid price"},
        {10, true, 5, "nan", false, 100, false, false, "Enter a valid price"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // 89.9995 passes against a minimum of 90 while 89.99 fails, and 100.0005 is marked neither
        // discounted nor surcharged. A price within that small margin of a limit or of the base
        // therefore counts as meeting it. Text must be a plain decimal: "1e2" and "nan" are
        // refused.
        p.updateSettings({.allowSurcharge = c.allowSurcharge,
                          .maxDiscountPercentage = c.maxDiscount,
                          .maxSurchargePercentage = c.maxSurcharge});
        // Each case starts from a 100 line with both marks set, so accepted cases show the marks
        // are worked out again from the new price, not kept.
        auto line = CartLine::fromItem(priced(100), 1, 100);
        line.setDiscounted(true);  // a mark of an earlier adjustment
        line.setSurcharged(true);
        pos->setCart({line});
        toasts.clear();
        EXPECT_EQ(update(c.text), c.accepted);
        const auto& after = pos->cart().front();
        EXPECT_DOUBLE_EQ(after.price(), c.price);
        if (c.accepted) {
            EXPECT_EQ(after.isDiscounted(), c.discounted);
            EXPECT_EQ(after.isSurcharged(), c.surcharged);
            EXPECT_EQ(after.originalPrice(), 100);
            EXPECT_TRUE(toasts.empty());
        } else {
            EXPECT_EQ(lastToast(), c.toast);
            EXPECT_TRUE(lastToastIsError());
        }
    }
}

TEST_F(LinesTest, TheMinimumFollowsTheRoundingRuleAndServicesTakeAnyPrice) {
    auto& p = start();
    p.updateSettings({.maxDiscountPercentage = 10, .roundingInterval = 5, .roundingRule = RoundingRule::nearest});
    startPos();
    pos->setCart({CartLine::fromItem(priced(99), 1, 99)});
    const auto dialog = pos->_applyDiscount(0);
    EXPECT_EQ(dialog->minPrice, 90);  // 89.1 rounded to the nearest 5
    EXPECT_EQ(dialog->title, "Set Price: Rice");
    EXPECT_EQ(dialog->originalPriceText, "Original Price: KSh 100");  // 99 shown by the store's rule
    EXPECT_EQ(dialog->priceText, "99.00");
    EXPECT_FALSE(pos->updateLinePrice(*dialog, "89"));
    EXPECT_EQ(lastToast(), "Price too low! Max discount is 10.0% (Min Price: KSh 90)");
    // 93 clears the minimum of 90 and is stored as 95. Because 95 is still below 99, the line is
    // marked discounted.
    EXPECT_TRUE(pos->updateLinePrice(*dialog, "93"));
    EXPECT_EQ(pos->cart().front().price(), 95);  // stored rounded
    EXPECT_TRUE(pos->cart().front().isDiscounted());

    // Service lines ignore both limits and are never marked either way, but a negative price is
    // still refused and leaves the line at 500.
    pos->setCart({CartLine::fromItem(priced(100, true), 1, 100)});
    EXPECT_TRUE(update("10"));
    EXPECT_EQ(pos->cart().front().price(), 10);
    EXPECT_FALSE(pos->cart().front().isDiscounted());
    EXPECT_TRUE(update("500"));
    EXPECT_FALSE(pos->cart().front().isSurcharged());
    // Any price, but a price: never below zero.
    EXPECT_FALSE(update("-20"));
    EXPECT_EQ(lastToast(), "Enter a valid price");
    EXPECT_EQ(pos->cart().front().price(), 500);
}

TEST_F(LinesTest, DialogsActOnTheLineTheyNamedAfterNewLinesArrive) {
    auto& p = start();
    p.updateSettings({.maxDiscountPercentage = 50});
    startPos();
    Item bread = priced(50);
    bread.name = "Bread";
    pos->setCart({CartLine::fromItem(priced(100), 1, 100)});
    const auto priceDialog = pos->_applyDiscount(0);
    const auto removal = pos->_voidItem(0);
    EXPECT_EQ(removal->title, "Remove Item?");
    EXPECT_EQ(removal->text, "Remove Rice from cart?");
    // Bread goes to the front, so Rice moves from index 0 to 1 while both dialogs still point at
    // it.
    pos->setCart(QList<CartLine>{CartLine::fromItem(bread, 1, 50)} + pos->cart());  // a scan meanwhile

    // The price reaches Rice at its new index 1; Bread at 0 keeps its 50.
    EXPECT_TRUE(pos->updateLinePrice(*priceDialog, "80"));
    EXPECT_EQ(pos->cart().at(1).price(), 80);
    EXPECT_EQ(pos->cart().at(0).price(), 50);

    pos->setCartExpanded(true);
    pos->removeLine(removal->lineKey);
    ASSERT_EQ(pos->cart().size(), 1);
    EXPECT_EQ(pos->cart().front().name(), "Bread");
    EXPECT_TRUE(pos->isCartExpanded());  // lines remain: left as it was
    EXPECT_TRUE(pos->updateLinePrice(*priceDialog, "70"));  // its line is gone: nothing changes
    EXPECT_EQ(pos->cart().front().price(), 50);

    // Removing the last line collapses the expanded cart and sends an empty item list to the
    // customer display.
    pos->removeLine(pos->_voidItem(0)->lineKey);
    EXPECT_TRUE(pos->cart().isEmpty());
    EXPECT_FALSE(pos->isCartExpanded());
    EXPECT_EQ(displayCart().at("items"), Json::array());
    // With no line at the index, both dialog openers return nothing, for an empty cart and for an
    // index past the end alike.
    EXPECT_FALSE(pos->_voidItem(0));
    EXPECT_FALSE(pos->_applyDiscount(3));
}
