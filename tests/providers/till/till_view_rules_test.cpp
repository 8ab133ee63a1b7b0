/*
 * Tests the till's view rules in till_view and the quick expense form: layout thresholds, the grid
 * column table, quantity texts, product cards, top-bar texts, the weighing confirm threshold,
 * expense validation and the pre-order buttons. Each rule is a free function or a static factory
 * that takes plain values, so the tests call it directly with no till or provider. Table-driven
 * cases print their inputs on failure so that a failing row can be found.
 */
#include <gtest/gtest.h>

#include "providers/till/quick_expense_form.h"
#include "providers/till/till_view_rules.h"

using namespace till_view;

TEST(TillViewRulesTest, LayoutThresholds) {
    // isWideLayout needs more than 950. isTablet holds for 1280 and 601 but not for 600, and
    // swapping its arguments changes the answer.
    EXPECT_TRUE(isWideLayout(951, false));
    EXPECT_FALSE(isWideLayout(950, false));
    EXPECT_FALSE(isWideLayout(1920, true));  // the extractable cart wins at any width
    EXPECT_TRUE(isTablet(1280, 601));
    EXPECT_FALSE(isTablet(1280, 600));
    EXPECT_FALSE(isTablet(600, 1280));
}

TEST(TillViewRulesTest, GridColumnsTable) {
    struct Case {
        int setting;
        double scale;
        bool wide, tablet;
        int columns;
    };
    // A setting above 0 is used as given. With 0, a base of 6 (wide), 5 (tablet) or 3 (otherwise)
    // is divided by the scale and rounded: 6 / 1.5 = 4, 5 / 2.0 = 2.5 rounds to 3, and 3 / 4.0 =
    // 0.75 rounds to 1. Scale 0.5 gives 12, 10 and 6, all shown as 6.
    const Case cases[] = {
        {0, 1.0, true, true, 6},   {0, 1.0, false, true, 5},  {0, 1.0, false, false, 3},
        {0, 1.5, true, true, 4},   {0, 1.5, false, true, 3},  {0, 1.5, false, false, 2},
        {0, 0.5, true, true, 6},   {0, 0.5, false, true, 6},  {0, 0.5, false, false, 6},
        {8, 1.0, true, true, 8},   {8, 1.5, false, false, 8}, {1, 0.5, true, true, 1},
        {0, 1.2, true, true, 5},   {0, 2.0, false, true, 3},  // 2.5 rounds up
        {0, 4.0, false, false, 1},  // 0.75 rounds to 1
    };
    for (const auto& c : cases)
        EXPECT_EQ(gridColumns(c.setting, c.scale, c.wide, c.tablet), c.columns)
            << c.setting << " " << c.scale << " " << c.wide << " " << c.tablet;
}

TEST(TillViewRulesTest, QuantityTexts) {
    // Counted quantities keep up to three decimals with trailing zeros dropped. Weighed quantities
    // always show three decimals.
    EXPECT_EQ(quantityText(2.5, false), "2.5");
    EXPECT_EQ(quantityText(2.0, false), "2");
    EXPECT_EQ(quantityText(1.125, false), "1.125");
    EXPECT_EQ(quantityText(1.5, true), "1.500");
    EXPECT_EQ(quantityText(0.0004, false), "0");  // three decimals, nothing left
}

namespace {
// Builds a counted item priced 100 with the given stock and reserved quantities.
Item item(double stock, double reserved = 0) {
    Item i;
    i.id = 1;
    i.code = "C1";
    i.name = "Soap";
    i.price = 100;
    i.stockQuantity = stock;
    i.reservedQuantity = reserved;
    return i;
}
}  // namespace

TEST(TillViewRulesTest, OutOfStockRules) {
    const MoneyFormat money;
    // Zero or negative stock puts an item out of stock unless label printing is on, understock is
    // allowed, auto build is enabled or the item is a service. A service also shows no stock
    // badge.
    EXPECT_TRUE(ProductCard::of(item(0), false, money).outOfStock);
    EXPECT_TRUE(ProductCard::of(item(-2), false, money).outOfStock);
    EXPECT_FALSE(ProductCard::of(item(0), true, money).outOfStock);  // label printing mode
    Item understock = item(0);
    understock.allowUnderstock = true;
    EXPECT_FALSE(ProductCard::of(understock, false, money).outOfStock);
    Item built = item(0);
    built.autoBuildEnabled = true;
    EXPECT_FALSE(ProductCard::of(built, false, money).outOfStock);
    Item service = item(0);
    service.isService = true;
    const auto serviceCard = ProductCard::of(service, false, money);
    EXPECT_FALSE(serviceCard.outOfStock);
    EXPECT_FALSE(serviceCard.stockBadge.has_value());

    // Reserved stock does not make an item out of stock, but the badge turns orange at 0.
    const auto reserved = ProductCard::of(item(5, 5), false, money);
    EXPECT_FALSE(reserved.outOfStock);
    // The badge shows available stock, 5 - 5 = 0, and warns at 0. The reserved line shows the 5
    // held back.
    EXPECT_EQ(reserved.stockBadge, "0 ");
    EXPECT_TRUE(reserved.stockBadgeWarn);
    EXPECT_EQ(reserved.reservedLine, "Res: 5 ");
}

TEST(TillViewRulesTest, CardBadgesAndPrices) {
    const MoneyFormat money;
    Item weighed = item(12.34);
    weighed.isWeighted = true;
    weighed.barcode = QString("600123");
    weighed.offerPrice = 90;
    const auto card = ProductCard::of(weighed, false, money);
    // Weighed stock shows one decimal with kg, so 12.34 becomes 12.3. The barcode takes the badge
    // over the item code, and an offer below the price marks a sale, with both prices shown per
    // kg.
    EXPECT_EQ(card.stockBadge, "12.3 kg");
    EXPECT_FALSE(card.stockBadgeWarn);
    EXPECT_EQ(card.codeBadge, "600123");
    EXPECT_TRUE(card.onSale);
    EXPECT_EQ(card.priceText, "KSh 100/kg");
    EXPECT_EQ(card.offerText, "KSh 90/kg");

    Item same = item(3);
    same.offerPrice = 100;  // equal to the price: no sale
    same.barcode = QString();
    const auto plain = ProductCard::of(same, false, money);
    EXPECT_FALSE(plain.onSale);
    EXPECT_FALSE(plain.offerText.has_value());
    // With an empty barcode, the item code becomes the badge.
    EXPECT_EQ(plain.codeBadge, "C1");
    EXPECT_EQ(plain.priceText, "KSh 100/pc");
}

TEST(TillViewRulesTest, TopBarTexts) {
    // Whole, however long: the bar cuts it only where it lacks the room.
    EXPECT_EQ(storeNameLine("Mama Njeri Butch"), "MAMA NJERI BUTCH");
    EXPECT_EQ(storeNameLine("Njeri Butchery & General Stores"), "NJERI BUTCHERY & GENERAL STORES");
    // With no cashier the line reads GUEST; a name is upper-cased.
    EXPECT_EQ(cashierLine(std::nullopt), "GUEST");
    EXPECT_EQ(cashierLine(QString("Amina")), "AMINA");
}

TEST(TillViewRulesTest, WeighingConfirmThreshold) {
    // A weight must exceed 0.005 to be confirmed. The second flag lets a zero weight through only
    // when the third flag is false.
    EXPECT_FALSE(canConfirmWeight(0.005, false, true));
    EXPECT_TRUE(canConfirmWeight(0.006, false, true));
    EXPECT_FALSE(canConfirmWeight(0, true, true));  // label mode helps counted items only
    EXPECT_TRUE(canConfirmWeight(0, true, false));
}

TEST(QuickExpenseFormTest, Validation) {
    const DateTime now = DateTime::fromMSecsSinceEpoch(1700000000000);
    // An empty description, or a non-numeric or empty amount, builds no expense.
    EXPECT_FALSE(quick_expense::build("", "10", "Cash", std::nullopt, now));
    EXPECT_FALSE(quick_expense::build("Lunch", "ten", "Cash", std::nullopt, now));
    EXPECT_FALSE(quick_expense::build("Lunch", "", "Cash", std::nullopt, now));
    // Never an exponent, NaN or a figure past a billion either way.
    for (const char* typed : {"1e3", "nan", "inf", "99999999999999999999", "-99999999999", "--4"}) {
        EXPECT_FALSE(quick_expense::build("Lunch", typed, "Cash", std::nullopt, now)) << typed;
        EXPECT_EQ(quick_expense::amountError(typed), "Enter a valid amount") << typed;
    }
    // A valid amount gets no error message.
    EXPECT_EQ(quick_expense::amountError("12.50"), std::nullopt);
    const auto blanks = quick_expense::build("   ", "5", "Cash", std::nullopt, now);
    ASSERT_TRUE(blanks);  // blanks count as a description
    EXPECT_EQ(blanks->description, "   ");
    // A valid build parses the amount, copies the payment mode and cashier id, and starts the
    // expense as not voided.
    const auto e = quick_expense::build("Fare", "12.50", "Mpesa", qint64(3), now);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->amount, 12.5);
    EXPECT_EQ(e->paymentMode, "Mpesa");
    EXPECT_EQ(e->cashierId, 3);
    EXPECT_FALSE(e->isVoided);
    EXPECT_EQ(quick_expense::build("Tip", "-4", "Cash", std::nullopt, now)->amount, -4);  // allowed
    // With no methods the initial mode is Cash; otherwise it is the given method's name.
    EXPECT_EQ(quick_expense::initialPaymentMode({}), "Cash");
    PaymentMethod card;
    card.name = "Card";
    EXPECT_EQ(quick_expense::initialPaymentMode({card}), "Card");
}

TEST(TillViewRulesTest, PreOrderButtons) {
    const PreOrderPages all{true, true, true};
    struct Case {
        bool enabled;
        int orders;
        bool fulfilling, wide;
        PreOrderPages pages;
        bool newOrder, kiosk, board;
        QString badge;
        int bottom;
    };
    // With the system on, newOrder and kiosk follow the first two page flags. The board needs the
    // third flag, at least one order and no fulfilment in progress, and its badge is the order
    // count. bottom is 20 when wide and 100 otherwise.
    const Case cases[] = {
        {false, 3, false, true, all, false, false, false, "", 20},  // the system off hides all
        {true, 0, false, true, all, true, true, false, "", 20},     // no orders: no board
        {true, 3, false, true, all, true, true, true, "3", 20},
        {true, 3, true, false, all, true, true, false, "", 100},    // an order being fulfilled
        {true, 2, false, false, {false, true, true}, false, true, true, "2", 100},
        {true, 2, false, true, {}, false, false, false, "", 20},     // no screen to open
    };
    for (const auto& c : cases) {
        const auto b = preOrderButtons(c.enabled, c.orders, c.fulfilling, c.wide, c.pages);
        EXPECT_EQ(b.newOrder, c.newOrder) << c.enabled << c.orders << c.fulfilling;
        EXPECT_EQ(b.kiosk, c.kiosk) << c.enabled << c.orders << c.fulfilling;
        EXPECT_EQ(b.orderBoard, c.board) << c.enabled << c.orders << c.fulfilling;
        EXPECT_EQ(b.badge, c.badge);
        EXPECT_EQ(b.bottom, c.bottom);
        // any() is true when at least one of the three buttons shows.
        EXPECT_EQ(b.any(), c.newOrder || c.kiosk || c.board);
    }
}
