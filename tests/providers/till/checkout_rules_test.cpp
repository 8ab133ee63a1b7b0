/*
 * Exercises the pure checkout rules with no database or screen. CheckoutFigures and CheckoutButton
 * turn a cart total, an optional deposit and scan progress into what the checkout button shows.
 * settlePayment checks a chosen payment against the amount due and an optional member, and throws
 * AppError with the cashier's message when a check fails. SplitPaymentDraft holds the split
 * dialog's running parts and decides what may be added and when the split may be confirmed. A
 * shared zero-decimal MoneyFormat is used unless a case needs other decimals, and small builders
 * keep each table row to what differs.
 */
#include <gtest/gtest.h>

#include "providers/till/checkout_rules.h"
#include "providers/till/split_payment_draft.h"
#include "support/app_error.h"

namespace {

// Zero decimal places and no rounding, so amounts in messages print as whole shillings, such as
// "KSh 300"; cases that need decimals build their own MoneyFormat.
const MoneyFormat kMoney{0, RoundingRule::none, 0.01};

// Sets only the method and the amount; every other SalePayment field keeps its default.
SalePayment part(const QString& method, double amount) {
    SalePayment p;
    p.method = method;
    p.amount = amount;
    return p;
}

// Name and phone stay fixed, while points, credit owed and credit limit vary by case; a limit of 0
// allows no credit at all, as the "limit 0 refuses credit" row shows.
Member member(double points, double credit, double limit) {
    Member m;
    m.name = QStringLiteral("Amina");
    m.phone = QStringLiteral("0712000001");
    m.points = points;
    m.credit = credit;
    m.creditLimit = limit;
    return m;
}

// The text of the check that fails, or "" when the checks pass.
QString failure(const PaymentChoice& choice, double due, const std::optional<Member>& m) {
    // Turns the AppError that settlePayment throws into its message, and success into an empty
    // QString, so each table row compares one expected-error column; points are worth 1.0 here.
    try {
        settlePayment(choice, due, m, 1.0, kMoney);
        return {};
    } catch (const AppError& e) {
        return e.message();
    }
}

}  // namespace

// The optional deposit decides whether the figures are fulfilling an order; with no order they
// count as validated and balanceDue equals the total.
TEST(CheckoutFiguresTest, BalanceDueIsTheTotalLessTheDepositNeverBelowZero) {
    const auto plain = CheckoutFigures::of(kMoney, 1000, std::nullopt, false);
    EXPECT_FALSE(plain.fulfilling);
    EXPECT_TRUE(plain.validated);  // no order: nothing to validate
    EXPECT_EQ(plain.balanceDue, 1000);

    // A deposit of 200 on a total of 1000 leaves 800 due.
    const auto order = CheckoutFigures::of(kMoney, 1000, 200.0, true);
    EXPECT_TRUE(order.fulfilling);
    EXPECT_EQ(order.deposit, 200);
    EXPECT_EQ(order.balanceDue, 800);

    // A deposit of 500 on 300 would leave -200; the balance is clamped at 0 instead.
    const auto overpaid = CheckoutFigures::of(kMoney, 300, 500.0, true);
    EXPECT_EQ(overpaid.balanceDue, 0);
    // A zero balance still lets a fulfilling checkout finish: the button is enabled, marked
    // settled and labelled for the pre-order.
    const auto button = CheckoutButton::of(overpaid, 2, false, false, 2);
    EXPECT_TRUE(button.enabled);
    EXPECT_TRUE(button.settled);  // blue-grey
    EXPECT_EQ(button.label, "FINALIZE PRE-ORDER");
}

TEST(CheckoutFiguresTest, ButtonLabelAndState) {
    const auto plain = CheckoutFigures::of(kMoney, 500, std::nullopt, false);
    // A deposit of 0.0 makes this fulfilling, and false leaves it unvalidated, so the button shows
    // scan progress instead of CHECKOUT.
    const auto unscanned = CheckoutFigures::of(kMoney, 500, 0.0, false);
    struct Case {
        CheckoutFigures figures;
        int lines;
        bool printing, saving;
        int scanned;
        const char* label;
        bool enabled;
    } cases[] = {
        {plain, 0, false, false, 0, "CHECKOUT", false},  // empty cart
        {plain, 2, false, false, 0, "CHECKOUT", true},
        {plain, 2, true, false, 0, "PRINTING...", false},
        {plain, 2, true, true, 0, "PROCESSING...", false},
        {plain, 2, false, true, 0, "PROCESSING...", false},
        {unscanned, 3, false, false, 1, "VALIDATING... [1/3]", false},
    };
    // Saving outranks printing in the label: printing alone reads PRINTING..., and any row with
    // saving reads PROCESSING.... The button is busy exactly when either flag is set, is disabled
    // while busy, and is disabled with an empty cart; the unscanned row shows 1 of 3 lines
    // scanned.
    for (const auto& c : cases) {
        const auto b = CheckoutButton::of(c.figures, c.lines, c.printing, c.saving, c.scanned);
        EXPECT_EQ(b.label, c.label);
        EXPECT_EQ(b.enabled, c.enabled) << c.label;
        EXPECT_EQ(b.busy, c.printing || c.saving);
    }
    // With both flags set the overlay title is the printing one, while the button above reads
    // PROCESSING...; with neither set there is no overlay at all.
    EXPECT_EQ(busyOverlayTitle(true, true), "PRINTING RECEIPT");
    EXPECT_EQ(busyOverlayTitle(false, true), "SAVING TRANSACTION");
    EXPECT_FALSE(busyOverlayTitle(false, false).has_value());
}

// Each row first runs the checks through failure; only rows that expect no error go on to settle
// and compare cashReceived and exactCash. Worked cases: credit of 950 plus 50 due is exactly the
// 1000 limit and passes, while 51 makes 1001 and fails; a split whose cash parts are 400 and 800
// receives 1200 in cash; in "past the due by its cash" the non-cash part of 60 stays within 65, so
// only the cash overpays.
TEST(PaymentChecksTest, CashCreditAndPoints) {
    struct Case {
        const char* name;
        PaymentChoice choice;
        double due;
        std::optional<Member> member;
        QString error;
        std::optional<double> cash;
        bool exact;
    } cases[] = {
        {"empty cash field is exact payment", {"Cash", false, {}, 0}, 50, std::nullopt, {}, 50.0, true},
        {"short cash", {"Cash", false, {}, 49}, 50, std::nullopt, "Insufficient cash amount", {}, false},
        {"cash with change", {"Cash", false, {}, 60}, 50, std::nullopt, {}, 60.0, false},
        {"card keeps no cash typed before", {"Card", false, {}, 60}, 50, std::nullopt, {}, std::nullopt, false},
        {"credit without member", {"Member", false, {}, 0}, 50, std::nullopt,
         "Please select a member for Credit/Points payment", {}, false},
        {"points without member", {"Points", false, {}, 0}, 50, std::nullopt,
         "Please select a member for Credit/Points payment", {}, false},
        {"limit 0 refuses credit", {"Member", false, {}, 0}, 50, member(0, 0, 0), "Credit Limit Exceeded! Limit: KSh 0",
         {}, false},
        {"credit up to the limit", {"Member", false, {}, 0}, 50, member(0, 950, 1000), {}, std::nullopt, false},
        {"credit past the limit", {"Member", false, {}, 0}, 51, member(0, 950, 1000),
         "Credit Limit Exceeded! Limit: KSh 1000", {}, false},
        {"points short", {"Points", false, {}, 0}, 500, member(300, 0, 0), "Insufficient points. Available: KSh 300", {},
         false},
        {"points enough", {"Points", false, {}, 0}, 300, member(300, 0, 0), {}, std::nullopt, false},
        {"split credit part without member", {"Cash", true, {part("Cash", 500), part("Member", 500)}, 0}, 1000,
         std::nullopt, "Please select a member for Credit/Points payment", {}, false},
        {"split points part checked", {"Cash", true, {part("Points", 400), part("Card", 600)}, 0}, 1000,
         member(300, 0, 0), "Insufficient points. Available: KSh 300", {}, false},
        {"split cash parts are the cash received", {"Cash", true, {part("Cash", 400), part("Card", 100), part("Cash", 800)}, 0},
         1000, std::nullopt, {}, 1200.0, false},
        {"split without cash records no cash", {"Cash", true, {part("Card", 400), part("Mpesa", 600)}, 55}, 1000,
         std::nullopt, {}, std::nullopt, false},
        {"split past the due by its cash", {"Cash", true, {part("Cash", 100), part("MPESA STK", 60)}, 0}, 65,
         std::nullopt, {}, 100.0, false},
        {"split past the due by another method", {"Cash", true, {part("Cash", 10), part("MPESA STK", 130)}, 0}, 65,
         std::nullopt, "Only cash can pay more than is due: the other parts come to KSh 130 of KSh 65.", {}, false},
        {"split past the due by two other methods", {"Cash", true, {part("Card", 40), part("MPESA STK", 40)}, 0}, 65,
         std::nullopt, "Only cash can pay more than is due: the other parts come to KSh 80 of KSh 65.", {}, false},
    };
    // Rows that expect a refusal skip the settled fields, because settlePayment would only throw
    // again.
    for (const auto& c : cases) {
        EXPECT_EQ(failure(c.choice, c.due, c.member), c.error) << c.name;
        if (!c.error.isEmpty()) continue;
        // A typed cash amount of 0 counts as exact payment of the whole due, and methods other
        // than cash record no cash received even when some was typed earlier.
        const auto s = settlePayment(c.choice, c.due, c.member, 1.0, kMoney);
        EXPECT_EQ(s.cashReceived, c.cash) << c.name;
        EXPECT_EQ(s.exactCash, c.exact) << c.name;
    }
}

// With points worth 1.0, a balance of 300 covers at most 300, so 500 is short; at 2.0 the same
// balance covers 600 and 500 passes.
TEST(PaymentChecksTest, PointsAreWorthTheSetting) {
    PaymentChoice choice{"Points", false, {}, 0};
    EXPECT_EQ(failure(choice, 500, member(300, 0, 0)), "Insufficient points. Available: KSh 300");
    EXPECT_NO_THROW(settlePayment(choice, 500, member(300, 0, 0), 2.0, kMoney));
    // At 1.5 the balance is worth 450, still short of 500, and the message prints that worth with
    // the format's two decimals.
    const MoneyFormat twoPlaces{2, RoundingRule::none, 0.01};
    try {
        settlePayment(choice, 500, member(300, 0, 0), 1.5, twoPlaces);
        FAIL();
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "Insufficient points. Available: KSh 450.00");
    }
}

TEST(CheckoutFiguresTest, MemberBox) {
    // 12.25 points print to one decimal as 12.3; at 2.0 each they are worth 24.5, which the
    // zero-decimal format shows as KSh 25.
    const auto box = MemberBox::of(member(12.25, 300, 1000), 2.0, kMoney);
    EXPECT_EQ(box.name, "Amina");
    EXPECT_EQ(box.pointsLine, QString::fromUtf8("12.3 Points (\u2248 KSh 25)"));
    EXPECT_EQ(box.creditLine, "Credit: KSh 300 / 1000");
    EXPECT_FALSE(box.creditAlert);
    // The alert is raised once credit owed reaches the limit, or whenever any credit is owed
    // against a limit of 0; nothing owed against 0 raises none.
    EXPECT_TRUE(MemberBox::of(member(0, 1000, 1000), 1, kMoney).creditAlert);  // limit reached
    EXPECT_TRUE(MemberBox::of(member(0, 1, 0), 1, kMoney).creditAlert);        // no credit allowed, some owed
    EXPECT_FALSE(MemberBox::of(member(0, 0, 0), 1, kMoney).creditAlert);
}

TEST(SplitDraftTest, RemainingConfirmAndAdd) {
    // The draft starts with the whole 1000 remaining, and the amount prefill is the remainder as
    // two-decimal text.
    SplitPaymentDraft draft(1000, {});
    EXPECT_TRUE(draft.canAddPart());
    EXPECT_FALSE(draft.canConfirm());
    EXPECT_EQ(draft.amountPrefill(), "1000.00");
    // After a 400 Cash part the prefill drops to the 600 still unpaid.
    EXPECT_TRUE(draft.addPart("Cash", "400"));
    EXPECT_EQ(draft.amountPrefill(), "600.00");
    EXPECT_TRUE(draft.addPart("Card", "600"));
    // Once nothing remains the split may be confirmed and no further part may be added.
    EXPECT_EQ(draft.remaining(), 0);
    EXPECT_TRUE(draft.canConfirm());
    EXPECT_FALSE(draft.canAddPart());  // "Add Payment Method" disappears

    // Zero, negative, non-numeric, empty, infinite, NaN, exponent-notation and overflowing text
    // are all refused with one message, and the draft keeps its two parts.
    for (const char* text : {"0", "-5", "abc", "", "inf", "nan", "1e3", "99999999999999999999"}) {
        EXPECT_FALSE(draft.addPart("Cash", text)) << text;
        EXPECT_EQ(SplitPaymentDraft::amountError(text), "Enter an amount above 0") << text;
    }
    EXPECT_EQ(SplitPaymentDraft::amountError("12.50"), std::nullopt);
    EXPECT_EQ(draft.parts().size(), 2);

    // Removing the 400 Cash part at index 0 leaves 400 of the 1000 unpaid.
    draft.removePart(0);
    EXPECT_EQ(draft.remaining(), 400);

    // Remaining goes negative when cash overpays (1000 - 1200 = -200), and such a draft still
    // confirms.
    SplitPaymentDraft over(1000, {part("Cash", 1200)});
    EXPECT_EQ(over.remaining(), -200);
    EXPECT_TRUE(over.canConfirm());

    // Only cash goes past what is due: its change is given back, other money is not.
    SplitPaymentDraft paid(65, {}, kMoney);
    // A non-cash part is capped at what is still unpaid: 65 with nothing added, then 25 after Card
    // 40. The message names the method by its label, so Member reads Members(credit).
    EXPECT_EQ(paid.partError("MPESA STK", "130"), "Only cash can pay more than is due: KSh 65 at most by MPESA STK");
    EXPECT_FALSE(paid.addPart("MPESA STK", "130"));
    EXPECT_TRUE(paid.addPart("Card", "40"));
    EXPECT_EQ(paid.partError("Member", "30"), "Only cash can pay more than is due: KSh 25 at most by Members(credit)");
    EXPECT_EQ(paid.partError("Member", "25"), std::nullopt);
    EXPECT_EQ(paid.partError("Cash", "0"), "Enter an amount above 0");
    // Cash of 100 is accepted although only 25 remains, because the excess becomes change.
    EXPECT_TRUE(paid.addPart("Cash", "100"));
    EXPECT_TRUE(paid.canConfirm());
    // Parts given to the constructor skip partError, so a draft can hold non-cash parts above the
    // due; canConfirm checks them again, and confirmError reports their total against the target.
    const SplitPaymentDraft kept(65, {part("Cash", 10), part("MPESA STK", 130)}, kMoney);  // confirmed for a larger cart
    EXPECT_FALSE(kept.canConfirm());
    EXPECT_EQ(kept.confirmError(), "Only cash can pay more than is due: the other parts come to KSh 130 of KSh 65.");

    // 999.9995 against 1000 confirms, but 0.999 against 1 does not; an empty draft cannot confirm
    // even for a target of 0.001.
    EXPECT_TRUE(SplitPaymentDraft(1000, {part("Cash", 999.9995)}).canConfirm());
    EXPECT_FALSE(SplitPaymentDraft(0.001, {}).canConfirm());
    EXPECT_FALSE(SplitPaymentDraft(1, {part("Cash", 0.999)}).canConfirm());
    // A part's amount is shown with one decimal.
    EXPECT_EQ(SplitPaymentDraft::partAmountText(150), "150.0");
    // With no methods configured the first method falls back to Cash; otherwise it is the first
    // method's name.
    EXPECT_EQ(SplitPaymentDraft::firstMethod({}), "Cash");
    PaymentMethod card;
    card.name = "Card";
    EXPECT_EQ(SplitPaymentDraft::firstMethod({card}), "Card");
    EXPECT_EQ(paymentMethodLabel("Member"), "Members(credit)");
}

TEST(SplitDraftTest, ASplitMatchesOnlyTheTotalItWasMadeFor) {
    const QList<SalePayment> parts{part("Cash", 400), part("Card", 600)};
    // The second figure is the total the split was confirmed for and the third is the cart's
    // current total; a change either way stops the match.
    EXPECT_TRUE(splitMatches(parts, 1000, 1000, kMoney));
    EXPECT_FALSE(splitMatches(parts, 1000, 1100, kMoney));  // a line added
    EXPECT_FALSE(splitMatches(parts, 1000, 900, kMoney));   // a line removed
    // A cash-only split that overpays still matches, since its excess is change.
    EXPECT_TRUE(splitMatches({part("Cash", 1200)}, 1000, 1000, kMoney));  // cash overpaid: change
    // A split also matches when its parts sum exactly to the current total, even though it was
    // confirmed for another one.
    EXPECT_TRUE(splitMatches(parts, 900, 1000, kMoney));  // the cart now totals exactly what the parts pay
}

// Sums of doubles land beside the amount the till shows (0.1 + 0.2 + 0.1 is 0.30000000000000004);
// every money check compares amounts as shown, at the store's decimals and never finer than 0.001.
TEST(PaymentChecksTest, FractionalAmountsAreCheckedAsTheTillShowsThem) {
    const MoneyFormat none0{0, RoundingRule::none, 0.01};
    const MoneyFormat two{2, RoundingRule::none, 0.01};
    const MoneyFormat five{5, RoundingRule::none, 0.01};
    // In doubles this sum lands just above 0.3, so comparing raw values would call a payment of
    // 0.3 short.
    const double threeTenths = 0.1 + 0.1 + 0.1;  // three lines of 0.1
    const double weighed = 450 * 0.123;          // 55.35, shown as 55 with no decimals
    struct Case {
        const char* name;
        MoneyFormat money;
        PaymentChoice choice;
        double due;
        std::optional<Member> member;
        QString error;
    } cases[] = {
        {"three lines of 0.1 paid with 0.3", none0, {"Cash", false, {}, 0.3}, threeTenths, std::nullopt, {}},
        {"2 decimals: 0.3 pays three lines of 0.1", two, {"Cash", false, {}, 0.3}, threeTenths, std::nullopt, {}},
        {"2 decimals: 0.29 is short", two, {"Cash", false, {}, 0.29}, threeTenths, std::nullopt,
         "Insufficient cash amount"},
        {"weighed line shown as 55 paid with 55", none0, {"Cash", false, {}, 55}, weighed, std::nullopt, {}},
        {"2 decimals: weighed line needs 55.35", two, {"Cash", false, {}, 55}, weighed, std::nullopt,
         "Insufficient cash amount"},
        {"more than 3 decimals still checks at 0.001", five, {"Cash", false, {}, 0.3}, threeTenths, std::nullopt, {}},
        {"more than 3 decimals: 0.001 short is short", five, {"Cash", false, {}, 0.299}, 0.3, std::nullopt,
         "Insufficient cash amount"},
        {"credit of 0.1 + 0.2 plus 0.3 within 0.6", none0, {"Member", false, {}, 0}, 0.3, member(0, 0.1 + 0.2, 0.6),
         {}},
        {"2 decimals: credit 0.01 past the limit", two, {"Member", false, {}, 0}, 0.31, member(0, 0.1 + 0.2, 0.6),
         "Credit Limit Exceeded! Limit: KSh 0.60"},
        {"points worth exactly three lines of 0.1", two, {"Points", false, {}, 0}, threeTenths, member(0.3, 0, 0), {}},
        {"split of 0.1 and 0.2 covers 0.3", two, {"Cash", true, {part("Cash", 0.1), part("Points", 0.2)}, 0}, 0.3,
         member(0.1 + 0.1, 0, 0), {}},
    };
    // Only the error text is compared here. In the credit rows, 0.1 + 0.2 owed plus 0.3 due is 0.6
    // as shown and stays within a 0.6 limit, while 0.31 due makes 0.61, past 0.60 at two decimals.
    // In the split row the member's 0.1 + 0.1 points pay the 0.2 Points part.
    for (const auto& c : cases) {
        QString error;
        try {
            settlePayment(c.choice, c.due, c.member, 1.0, c.money);
        } catch (const AppError& e) {
            error = e.message();
        }
        EXPECT_EQ(error, c.error) << c.name;
    }

    // The first value is received and the second is due; received 0.3 against the slightly larger
    // sum gives 0 rather than a tiny negative change.
    EXPECT_EQ(changeDue(0.3, threeTenths), 0);  // never negative
    // Parts of 0.1 and 0.2 cover the sum at two decimals, but 0.1 and 0.19 leave 0.01 unpaid.
    EXPECT_TRUE(splitCovers({part("Cash", 0.1), part("Card", 0.2)}, threeTenths, two));
    EXPECT_TRUE(splitMatches({part("Cash", 0.1), part("Card", 0.2)}, 0.3, threeTenths, two));
    EXPECT_FALSE(splitCovers({part("Cash", 0.1), part("Card", 0.19)}, threeTenths, two));
    // With zero decimals the weighed line of 55.35 is shown and checked as 55; with two decimals
    // 55 cash is short.
    EXPECT_TRUE(SplitPaymentDraft(weighed, {part("Cash", 55)}, none0).canConfirm());
    EXPECT_FALSE(SplitPaymentDraft(weighed, {part("Cash", 55)}, two).canConfirm());
    EXPECT_TRUE(SplitPaymentDraft(threeTenths, {part("Cash", 0.1), part("Card", 0.2)}, two).canConfirm());
}
