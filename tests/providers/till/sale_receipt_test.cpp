/*
 * Tests the sale and receipt helpers. saleItemFromCartLine turns cart-line JSON into SaleItems,
 * buildSale assembles a Sale from SaleInputs, and recordedSale returns a copy carrying the stored
 * id and cashier. PrintPreview::of, saleChange and ReceiptJob::of derive the screen preview, the
 * change and the printer job from a Sale. The anonymous helpers build payment parts and cart
 * lines, merging extra JSON keys over the defaults. buildSale takes its time from the TestEnv
 * clock.
 */
#include <gtest/gtest.h>

#include "providers/till/sale_receipt.h"
#include "testlib/test_env.h"

namespace {

const MoneyFormat kMoney{0, RoundingRule::none, 0.01};

SalePayment part(const QString& method, double amount, std::optional<QString> reference = std::nullopt) {
    SalePayment p;
    p.method = method;
    p.amount = amount;
    p.reference = reference;
    return p;
}

// Builds a line with id, name, price and qty. Keys in extra are copied in afterwards, so they add
// fields or overwrite any of the four defaults.
Json line(qint64 id, const char* name, double price, double qty, Json extra = Json::object()) {
    Json l{{"id", id}, {"name", name}, {"price", price}, {"qty", qty}};
    for (auto it = extra.begin(); it != extra.end(); ++it) l[it.key()] = it.value();
    return l;
}

}  // namespace

TEST(SaleReceiptTest, SaleLinesFromCartLines) {
    // A line taken over from a pre-order carries no flags or original price.
    const SaleItem order = saleItemFromCartLine(line(7, "Mince", 800, 1.5, {{"isWeighted", true}, {"uom", "kg"}, {"unit", "kg"}}));
    EXPECT_EQ(order.itemId, 7);
    EXPECT_EQ(order.itemName, "Mince");
    EXPECT_EQ(order.total, 1200);
    EXPECT_FALSE(order.isDiscounted);
    EXPECT_EQ(order.originalPrice, 800);
    EXPECT_TRUE(order.isWeighted);
    EXPECT_EQ(order.uom, "kg");

    // A weighed line without a uom gets kg, and a counted one gets pcs. Cost price defaults to 0
    // when the line has none.
    const SaleItem weighed = saleItemFromCartLine(line(8, "Beef", 600, 2, {{"isWeighted", true}}));
    EXPECT_EQ(weighed.uom, "kg");
    const SaleItem adjusted = saleItemFromCartLine(line(9, "Soap", 90, 2, {{"isDiscounted", true}, {"originalPrice", 100}}));
    EXPECT_TRUE(adjusted.isDiscounted);
    EXPECT_EQ(adjusted.originalPrice, 100);
    EXPECT_EQ(adjusted.uom, "pcs");
    EXPECT_EQ(adjusted.costPrice, 0);
}

TEST(SaleReceiptTest, BuiltSaleAndItsRecordedCopy) {
    TestEnv env;
    SaleInputs in;
    // The Soap line is cut from 100 to 90, and that alone marks the whole sale as discounted.
    in.lines = {line(1, "Soap", 90, 2, {{"isDiscounted", true}, {"originalPrice", 100}}), line(2, "Salt", 50, 1)};
    in.total = 230;
    in.paymentMode = "Cash";
    in.payments = {part("Cash", 230)};
    in.cashReceived = 300.0;
    in.deviceId = "DEV-1";
    const Sale sale = buildSale(in);
    // The sale is stamped with the test clock's time and carries neither an id nor a cashier until
    // it is recorded.
    EXPECT_EQ(sale.dateTime, env.clock().now());
    EXPECT_EQ(sale.items.size(), 2);
    EXPECT_TRUE(sale.isDiscounted);
    EXPECT_FALSE(sale.id.has_value());
    EXPECT_FALSE(sale.cashierId.has_value());

    Cashier cashier;
    cashier.name = "Wanjiru";
    // Fields such as the discount flag and cash received come through into the recorded copy
    // unchanged. Without a cashier, no name is set.
    const Sale recorded = recordedSale(sale, 42, cashier);
    EXPECT_EQ(recorded.id, 42);
    EXPECT_EQ(recorded.cashierName, "Wanjiru");
    EXPECT_TRUE(recorded.isDiscounted);
    EXPECT_EQ(recorded.cashReceived, 300.0);
    EXPECT_FALSE(recordedSale(sale, 42, std::nullopt).cashierName.has_value());
}

TEST(SaleReceiptTest, PreviewTexts) {
    Sale sale;
    sale.id = 42;
    sale.dateTime = DateTime::local(2024, 3, 5, 14, 7, 31);
    sale.items = {saleItemFromCartLine(line(1, "Soap", 90, 2, {{"isDiscounted", true}, {"originalPrice", 100}})),
                  saleItemFromCartLine(line(2, "Beef", 600, 1.5, {{"isWeighted", true}})),
                  saleItemFromCartLine(line(3, "Eggs", 20, 2.5))};
    // The line totals are 2 x 90 = 180, 1.5 x 600 = 900 and 2.5 x 20 = 50.
    sale.total = 180 + 900 + 50;
    sale.isDiscounted = true;
    sale.paymentMode = "Split";
    sale.payments = {part("Cash", 630), part("MPESA STK", 300, "ws_1"), part("Member", 200)};
    sale.cashReceived = 700;
    sale.mpesaReceipt = "SBK1";

    const PrintPreview p = PrintPreview::of(sale, "Kalvoro Butchery", kMoney);
    EXPECT_EQ(p.storeName, "Kalvoro Butchery");
    // Receipt numbers are padded to six digits, so 42 prints as 000042. The time is printed to the
    // minute, dropping the seconds.
    EXPECT_EQ(p.receiptNumber, "Receipt #: 000042");
    EXPECT_EQ(p.date, "Date: 2024-03-05 14:07");
    ASSERT_EQ(p.lines.size(), 3);
    EXPECT_EQ(p.lines[0].detail, "  2 pcs x KSh 90");
    EXPECT_EQ(p.lines[0].total, "KSh 180");
    EXPECT_EQ(p.lines[0].was, "(Was: KSh 100)");
    // Weighed quantities print with three decimals and kg; counted fractions print with two
    // decimals and pcs. Only the discounted line has a was text.
    EXPECT_EQ(p.lines[1].detail, "  1.500 kg x KSh 600");
    EXPECT_FALSE(p.lines[1].was.has_value());
    EXPECT_EQ(p.lines[2].detail, "  2.50 pcs x KSh 20");
    EXPECT_EQ(p.total, "KSh 1130");
    // The total discount is (100 - 90) x 2 = 20.
    EXPECT_EQ(p.totalDiscount, "KSh 20");
    EXPECT_EQ(p.cashReceived, "KSh 700");
    EXPECT_EQ(p.change, "KSh 70");  // 700 against the 630 owed in cash
    EXPECT_EQ(p.payment, "Payment: Split");
    // Each payment part gets its own line, and the Member method is shown as Members(credit).
    EXPECT_EQ(p.parts, (QStringList{" - Cash: KSh 630", " - MPESA STK: KSh 300", " - Members(credit): KSh 200"}));
    EXPECT_EQ(p.mpesaRef, "M-PESA Ref: SBK1");

    // A seven-digit id prints without padding. With no cash received and no M-PESA receipt, those
    // preview fields are absent.
    sale.id = 1234567;
    sale.payments = {part("Card", 1130)};
    sale.paymentMode = "Card";
    sale.mpesaReceipt.reset();
    sale.cashReceived.reset();
    const PrintPreview card = PrintPreview::of(sale, "S", kMoney);
    EXPECT_EQ(card.receiptNumber, "Receipt #: 1234567");
    EXPECT_FALSE(card.cashReceived.has_value());
    EXPECT_FALSE(card.mpesaRef.has_value());
}

TEST(SaleReceiptTest, ChangeOfAPreOrderBalanceCountsTheDeposit) {
    Sale sale;
    sale.id = 1;
    sale.total = 1000;
    sale.paymentMode = "Split";
    // The 200 deposit leaves 800 to be paid in cash, so 900 received gives 100 change.
    sale.payments = {part("Cash", 800), part("Pre-Order Deposit", 200)};
    sale.cashReceived = 900;
    EXPECT_EQ(saleChange(sale), 100.0);
    EXPECT_EQ(PrintPreview::of(sale, "S", kMoney).change, "KSh 100");

    // When the cash received only just covers the cash part, saleChange has no value, while the
    // preview still prints KSh 0.
    sale.cashReceived = 800;
    EXPECT_FALSE(saleChange(sale).has_value());
    EXPECT_EQ(PrintPreview::of(sale, "S", kMoney).change, "KSh 0");
}

TEST(SaleReceiptTest, ReceiptJobForThePrinter) {
    Sale sale;
    sale.id = 42;
    sale.dateTime = DateTime::local(2024, 3, 5, 14, 7, 31);
    // An original price below the price, 100 against 110, marks the line as surcharged in the
    // printer job.
    sale.items = {saleItemFromCartLine(line(1, "Soap", 110, 1, {{"originalPrice", 100}}))};
    sale.total = 110;
    sale.paymentMode = "MPESA STK";
    sale.payments = {part("MPESA STK", 110, "ws_1")};
    sale.paymentPhone = "254712345678";
    sale.mpesaReceipt = "SBK1";
    sale.memberPhone = "0712000001";
    // The job prints the payment phone in local form with its middle digits masked. It carries the
    // points balance as given and has no change when no cash was received. Payments are serialised
    // with a null id and the sale's id as saleId.
    const ReceiptJob job = ReceiptJob::of(sale, "Shop", 12.5, "Wanjiru", true);
    EXPECT_EQ(job.cashierName, "Wanjiru");
    EXPECT_EQ(job.mpesaPhone, "0712***678");
    EXPECT_EQ(job.transactionTime, "2024-03-05 14:07");
    EXPECT_EQ(job.pointsBalance, 12.5);
    EXPECT_FALSE(job.change.has_value());
    EXPECT_TRUE(job.items[0]["isSurcharged"].get<bool>());
    EXPECT_EQ(dumpJson(job.payments[0]),
              R"({"id":null,"saleId":42,"method":"MPESA STK","amount":110.0,"reference":"ws_1"})");
}
