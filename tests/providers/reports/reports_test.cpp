/*
 * Tests the back-office reports and the rules behind their dialogs: period bounds, quantity and
 * money text, the sales report state (summaries, CSV, printouts, paging, reprints, voids), a day's
 * reconciliation, profit reports by item and by batch, and the member, expense and cashier form
 * rules. Store-backed tests seed rows through the fixture, then call start(), and pass its
 * returned object p to the state or report under test. Tests of pure rules use plain TEST and no
 * store. Several profit tests build the same report along two paths and require equal figures:
 * ProfitsReport::read, readOnWorker, and ProfitsReport::of over the service's lists.
 */
#include <QElapsedTimer>
#include <QThread>

#include "providers/backoffice/back_office_printing.h"
#include "providers/reports/cashier_form_state.h"
#include "providers/reports/expense_rules.h"
#include "providers/reports/member_rules.h"
#include "providers/reports/profits_report.h"
#include "providers/reports/reconciliation.h"
#include "providers/reports/report_periods.h"
#include "providers/reports/report_text.h"
#include "providers/reports/sales_report_state.h"
#include "providers/store/backoffice_fixture.h"
#include "support/app_error.h"

namespace {

// Sales, lines, payments and expenses written straight into a fresh store.
struct ReportsTest : BackOfficeTest {
    // Fields are in aggregate order, so a positional initializer such as {101, when, 1500, "Cash",
    // false, nullopt, 2000, "T1", true} fills them left to right. Defaults give an unvoided,
    // unsynced cash sale with no cashier, cash received or device.
    struct SaleRow {
        qint64 id;
        const char* when;
        double total;
        const char* mode = "Cash";
        bool voided = false;
        std::optional<qint64> cashierId = std::nullopt;
        std::optional<double> cashReceived = std::nullopt;
        const char* deviceId = nullptr;
        bool synced = false;
    };
    // Voided and synced are written as 1 or 0. The optional columns are left out of the row when
    // unset, so the store's own value for an absent column applies.
    void addSale(const SaleRow& s) {
        Json row{{"id", s.id},
                 {"dateTime", s.when},
                 {"total", s.total},
                 {"paymentMode", s.mode},
                 {"isVoided", s.voided ? 1 : 0},
                 {"isSynced", s.synced ? 1 : 0}};
        // Leaving these columns out is what the CSV test relies on: sale 102 shows empty
        // CashReceived and DeviceId fields.
        if (s.cashierId) row["cashierId"] = *s.cashierId;
        if (s.cashReceived) row["cashReceived"] = *s.cashReceived;
        if (s.deviceId) row["deviceId"] = s.deviceId;
        db().insert("sales", row);
    }
    // The line has no itemId, so it is tied to an item only by name. The margin defaults to 0 for
    // tests that ignore profit.
    void addLine(qint64 saleId, const char* name, double qty, double price, double total, double margin = 0) {
        db().insert("sale_items", Json{{"saleId", saleId}, {"itemName", name}, {"qty", qty}, {"price", price},
                                       {"total", total}, {"margin", margin}});
    }
    // One part of a split payment, kept in sale_payments against the sale id.
    void addPart(qint64 saleId, const char* method, double amount) {
        db().insert("sale_payments", Json{{"saleId", saleId}, {"method", method}, {"amount", amount}});
    }
    // The description is fixed at "E" and every expense is stored as synced, so only the time,
    // amount, mode and void flag vary between tests.
    void addExpense(const char* when, double amount, const char* mode, bool voided = false) {
        db().insert("expenses", Json{{"description", "E"}, {"amount", amount}, {"paymentMode", mode},
                                     {"dateTime", when}, {"isVoided", voided ? 1 : 0}, {"isSynced", 1}});
    }
    // A negative quantity is stock taken out and a positive one is stock added. The default time
    // falls on 2024-05-13, the day most profit tests pick as their period.
    void addMovement(qint64 itemId, const char* name, double qty, const char* reason, double cost,
                     const char* when = "2024-05-13T10:00:00.000") {
        db().insert("stock_adjustments", Json{{"itemId", itemId}, {"itemName", name}, {"quantity", qty},
                                              {"reason", reason}, {"costPrice", cost}, {"dateTime", when}});
    }
};

// Dereferences the parse result without checking it, so callers must pass well-formed ISO text.
DateTime at(const char* iso) { return *DateTime::parse(QString::fromLatin1(iso)); }

}  // namespace

// ---- Periods ----

TEST(ReportPeriodsTest, FirstPeriodOfEachSalesViewOnAMondayAndASunday) {
    // Each case gives a moment and a view, with the expected default start and end. On Monday 13
    // May the daily view runs from that midnight to now. On Sunday 19 May it still starts on
    // Monday 13, and the weekly view starts on 1 May. The detailed, product and cashier views give
    // that day's midnight for both ends.
    struct Case {
        const char* now;
        SalesReportType type;
        const char* start;
        const char* end;
    } cases[] = {
        {"2024-05-13T15:30:00", SalesReportType::dailySummary, "2024-05-13T00:00:00.000", "2024-05-13T15:30:00.000"},
        {"2024-05-19T15:30:00", SalesReportType::dailySummary, "2024-05-13T00:00:00.000", "2024-05-19T15:30:00.000"},
        {"2024-05-19T15:30:00", SalesReportType::weeklySummary, "2024-05-01T00:00:00.000", "2024-05-19T15:30:00.000"},
        {"2024-05-19T15:30:00", SalesReportType::detailed, "2024-05-19T00:00:00.000", "2024-05-19T00:00:00.000"},
        {"2024-05-13T15:30:00", SalesReportType::productSales, "2024-05-13T00:00:00.000", "2024-05-13T00:00:00.000"},
        {"2024-05-13T15:30:00", SalesReportType::cashierSummary, "2024-05-13T00:00:00.000", "2024-05-13T00:00:00.000"},
    };
    // On failure the moment and the view, cast to int, are streamed so the failing case can be
    // named.
    for (const auto& c : cases) {
        const auto [start, end] = ReportPeriods::salesDefault(c.type, at(c.now));
        EXPECT_EQ(start.toIso(), c.start) << c.now << " " << int(c.type);
        EXPECT_EQ(end.toIso(), c.end) << c.now << " " << int(c.type);
    }
}

// Checks one bound of each other page's range, using 13 and 14 May.
TEST(ReportPeriodsTest, RangesOfTheOtherPages) {
    const QDate first(2024, 5, 13), last(2024, 5, 14);
    // The expenses range ends at the midnight after the last day: a last day of the 14th gives
    // 15T00:00.
    EXPECT_EQ(ReportPeriods::expenses(first, last).second.toIso(), "2024-05-15T00:00:00.000");
    // A picked profits range ends at the last millisecond of its last day.
    EXPECT_EQ(ReportPeriods::profitsPicked(first, first).second.toIso(), "2024-05-13T23:59:59.999");
    // The default profits range starts 24 hours before now: 13T10:00 gives 12T10:00.
    EXPECT_EQ(ReportPeriods::profitsDefault(at("2024-05-13T10:00:00")).first.toIso(), "2024-05-12T10:00:00.000");
    // The supply day ends at 23:59:59 with zero milliseconds, unlike the profits range.
    EXPECT_EQ(ReportPeriods::supplyDay(at("2024-05-13T10:00:00")).second.toIso(), "2024-05-13T23:59:59.000");
    // The reconciliation day ends at the next midnight. ASaleAtMidnightFallsIntoBothDays rests on
    // this bound.
    EXPECT_EQ(ReportPeriods::reconciliationDay(first).second.toIso(), "2024-05-14T00:00:00.000");
    // The sales query end is one day after the given moment.
    EXPECT_EQ(ReportPeriods::salesQueryEnd(at("2024-05-13T00:00:00")).toIso(), "2024-05-14T00:00:00.000");
}

// Unweighed quantities drop trailing zeros and keep at most three decimals, so 0.1234 gives
// "0.123". Weighed ones always show three decimals. whole() rounds 2.5 up to "3" and shows -0.4 as
// "0". shillings() rounds to a whole number and adds the "KSh " prefix.
TEST(ReportTextTest, QuantitiesAndWholeNumbers) {
    struct Case {
        double qty;
        bool weighed;
        const char* text;
    } cases[] = {{2, false, "2"}, {1.5, false, "1.5"}, {1.25, false, "1.25"}, {0.1234, false, "0.123"},
                 {2, true, "2.000"}, {1.5, true, "1.500"}};
    for (const auto& c : cases) EXPECT_EQ(ReportText::quantity(c.qty, c.weighed), c.text) << c.qty;
    EXPECT_EQ(ReportText::whole(2.5), "3");
    EXPECT_EQ(ReportText::whole(-0.4), "0");
    EXPECT_EQ(ReportText::shillings(1499.6), "KSh 1500");
}

// ---- Sales reports ----

TEST_F(ReportsTest, SummaryViewsGroupTheLoadedSalesAndLeaveVoidedOnesOut) {
    // addCashier returns the new cashier's id, which ties sales 1, 3 and 4 to Mary.
    const qint64 mary = addCashier("Mary", "5555");
    addSale({1, "2024-05-13T09:00:00.000", 100, "Cash", false, mary});
    addSale({2, "2024-05-13T10:00:00.000", 50});  // no cashier
    // The voided sale is loaded (four sales) but adds no revenue: 100 + 50 + 30 = 180.
    addSale({3, "2024-05-14T11:00:00.000", 999, "Cash", true, mary});
    addSale({4, "2024-05-14T12:00:00.000", 30, "Cash", false, mary});
    auto& p = start();
    // On Tuesday 14 May the daily view's default period starts on Monday 13, so all four sales
    // fall inside it.
    env.clock().set(at("2024-05-14T18:00:00"));
    SalesReportState state(p);
    state.selectReportType(SalesReportType::dailySummary);
    ASSERT_EQ(state.sales().size(), 4);
    EXPECT_EQ(state.revenue(), 180);

    // Days come newest first. Tuesday holds only 30 because the 999 is voided, and Monday holds
    // 100 + 50 = 150.
    const auto days = state.dailyRows();
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days[0].title, "Tuesday, May 14");
    EXPECT_EQ(days[0].amount, 30);
    EXPECT_EQ(days[1].amount, 150);

    // Mary gets 100 + 30 = 130, with her voided 999 left out. The sale with no cashier id is
    // grouped under "Unknown".
    const auto cashiers = state.cashierRows();  // in the order met, newest sale first
    ASSERT_EQ(cashiers.size(), 2u);
    EXPECT_EQ(cashiers[0].title, "Mary");
    EXPECT_EQ(cashiers[0].amount, 130);
    EXPECT_EQ(cashiers[1].title, "Unknown");
    EXPECT_EQ(cashiers[1].amount, 50);

    // The summary table puts its title in capitals and shortens the day title to "Tue, May 14".
    const auto table = state.summaryTable();
    EXPECT_EQ(table.title, "DAILY SALES SUMMARY");
    EXPECT_EQ(table.rows[0], (QStringList{"Tue, May 14", "30"}));
}

TEST_F(ReportsTest, WeeksAreCountedFromTheFirstOfJanuaryAndEqualKeysOfTwoYearsMerge) {
    addSale({1, "2023-01-02T09:00:00.000", 10});  // day 1 of 2023: week key 0
    addSale({2, "2024-01-03T09:00:00.000", 20});  // day 2 of 2024 (a Wednesday): week key 0
    addSale({3, "2024-01-08T09:00:00.000", 40});  // day 7: week key 1
    auto& p = start();
    SalesReportState state(p);
    // The period spans both years, so the 2023 sale and the 2024 sales are loaded together.
    state.setPeriod(QDate(2023, 1, 1), QDate(2024, 1, 31));
    const auto weeks = state.weeklyRows();
    ASSERT_EQ(weeks.size(), 2u);
    // Titles are the week key plus one. Keys are listed highest first, so key 1 ("Week 2", 40)
    // precedes key 0 ("Week 1", 10 + 20 = 30).
    EXPECT_EQ(weeks[0].title, "Week 2");
    EXPECT_EQ(weeks[0].amount, 40);
    EXPECT_EQ(weeks[1].title, "Week 1");
    EXPECT_EQ(weeks[1].amount, 30);
    // The newest sale of the merged group fixes its range: Monday to Sunday around 2024-01-03.
    EXPECT_EQ(weeks[1].subtitle, "Jan 01 - Jan 07");
}

TEST_F(ReportsTest, ProductViewSumsTheLinesByNameWithTheWeighedQuantityText) {
    // The Beef item row marks it as weighed, so its quantity gets three decimals. Soda has no item
    // row, so its quantity text is plain.
    addItem("Beef", 10, 800, Json{{"isWeighted", 1}});
    addSale({1, "2024-05-13T09:00:00.000", 900});
    addLine(1, "Beef", 1.5, 400, 600);
    addLine(1, "Soda", 3, 100, 300);
    // The voided sale's 4 Soda are left out, so Soda shows 3 sold for 300.
    addSale({2, "2024-05-13T10:00:00.000", 400, "Cash", true});
    addLine(2, "Soda", 4, 100, 400);
    auto& p = start();
    SalesReportState state(p);
    state.setPeriod(QDate(2024, 5, 13), QDate(2024, 5, 13));
    const auto rows = state.productRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].title, "Beef");
    EXPECT_EQ(rows[0].subtitle, "Quantity Sold: 1.500");
    EXPECT_EQ(rows[1].subtitle, "Quantity Sold: 3");
    EXPECT_EQ(rows[1].amount, 300);
}

// Money has one decimal and the date shows a space in place of "T". Status reads Paid or Voided
// and Synced reads Yes or No. Unset cash received and device give empty fields. Rows are newest
// first: 101 at 14:05 comes before 102 at 13:00.
TEST_F(ReportsTest, CsvListsEverySaleVoidedOnesIncluded) {
    addSale({101, "2024-05-13T14:05:09.120", 1500, "Cash", false, std::nullopt, 2000, "T1", true});
    addSale({102, "2024-05-13T13:00:00.000", 300, "MPESA STK", true});
    auto& p = start();
    SalesReportState state(p);
    state.setPeriod(QDate(2024, 5, 13), QDate(2024, 5, 13));
    EXPECT_EQ(state.csv(),
              "ID,Total,Mode,Date,Status,CashReceived,DeviceId,Synced\n"
              "101,1500.0,Cash,2024-05-13 14:05:09.120,Paid,2000.0,T1,Yes\n"
              "102,300.0,MPESA STK,2024-05-13 13:00:00.000,Voided,,,No\n");
    // The name carries no date and no extension.
    EXPECT_EQ(SalesReportState::csvName(), "sales_report");
}

// Sale blocks come newest first, separated by "---", and each carries a sync tag. "Device: N/A" is
// printed when no device is stored. A sale lists its lines, payment parts, total and cash
// received. The voided sale prints its own total of 300, but the grand total is 250.
TEST_F(ReportsTest, PrintoutsMarkVoidedSalesAndCountThemInNoTotal) {
    addSale({7, "2024-05-13T14:05:00.000", 300, "MPESA STK", true});
    addSale({8, "2024-05-13T15:00:00.000", 250, "Cash", false, std::nullopt, 250, "T1", true});
    addLine(8, "Soda", 2, 125, 250);
    addPart(8, "Cash", 250);
    auto& p = start();
    SalesReportState state(p);
    state.setPeriod(QDate(2024, 5, 13), QDate(2024, 5, 13));

    const QStringList lines = state.detailedReport();
    EXPECT_EQ(lines, (QStringList{"Period: May 13 - May 13", "---",
                                  "Sale #8 [SYNCED]", "Device: T1", "05/13 15:00 | Cash",
                                  " - Soda", "   2 x 125.0 = 250", "   * Cash: KSh 250", "TOTAL: KSh 250",
                                  "CASH RECEIVED: KSh 250", "---",
                                  "Sale #7 (VOIDED) [PENDING]", "Device: N/A", "05/13 14:05 | MPESA STK",
                                  "TOTAL: KSh 300", "---", "GRAND TOTAL: KSh 250"}));

    // The table has two rows beyond the sales, as the empty period's two rows show. A voided id
    // gets "(V)", the time is shown to the minute, and "MPESA STK" is cut to its first word.
    const auto compact = state.compactTable();
    ASSERT_EQ(compact.rows.size(), 4u);
    EXPECT_EQ(compact.rows[1], (QStringList{"7(V)", "14:05", "MPESA", "300"}));
    EXPECT_EQ(compact.rows[3], (QStringList{"TOTAL", "", "", "250"}));
    EXPECT_EQ(compact.colWidths, (std::vector<int>{3, 2, 4, 3}));
}

// With no sales, the detailed report keeps its period header, a rule and a zero grand total, and
// the CSV keeps its header.
TEST_F(ReportsTest, AnEmptyPeriodPrintsHeadersRulesAndZeroTotals) {
    auto& p = start();
    SalesReportState state(p);
    state.setPeriod(QDate(2024, 5, 13), QDate(2024, 5, 13));
    EXPECT_EQ(state.detailedReport(), (QStringList{"Period: May 13 - May 13", "---", "GRAND TOTAL: KSh 0"}));
    EXPECT_EQ(state.compactTable().rows.size(), 2u);
    EXPECT_EQ(state.csv(), "ID,Total,Mode,Date,Status,CashReceived,DeviceId,Synced\n");
}

// 120 sales, one a minute. The first load is 50, newest first (id 120 leads). Two more loads bring
// 50 and then 20. The short page of 20 ends the paging, so hasMore turns false and a third
// loadMore adds nothing.
TEST_F(ReportsTest, PagesOfFiftyUntilAShortPage) {
    for (int i = 0; i < 120; ++i)
        addSale({i + 1, qPrintable(at("2024-05-13T08:00:00").addSecs(i * 60).toIso()), 1});
    auto& p = start();
    SalesReportState state(p);
    state.setPeriod(QDate(2024, 5, 13), QDate(2024, 5, 13));
    EXPECT_EQ(state.sales().size(), 50);
    EXPECT_EQ(*state.sales().first().id, 120);
    state.loadMore();
    state.loadMore();
    EXPECT_EQ(state.sales().size(), 120);
    EXPECT_FALSE(state.hasMore());
    state.loadMore();
    EXPECT_EQ(state.sales().size(), 120);
    // Changing the payment mode reloads with the filter. No Card sales exist, so the list empties.
    state.setPaymentMode(QStringLiteral("Card"));
    EXPECT_TRUE(state.sales().isEmpty());
}

TEST_F(ReportsTest, AReprintCarriesTheSaleTheMemberAndWhoReprinted) {
    addMember("0712345678", "Ann");
    // Points and location are set by SQL because addMember takes only a phone and a name.
    db().execute("UPDATE members SET points = 42, location_name = 'Kilimani' WHERE phone = '0712345678'");
    addSale({9, "2024-05-13T15:00:00.000", 250, "Cash", false, std::nullopt, 300, "T1"});
    // SaleRow has no member field, so the member is linked to the sale by its phone here.
    db().execute("UPDATE sales SET memberPhone = '0712345678' WHERE id = 9");
    addLine(9, "Soda", 2, 125, 250);
    addPart(9, "Cash", 250);
    auto& p = start();
    loginAdmin();
    SalesReportState state(p);
    state.setPeriod(QDate(2024, 5, 13), QDate(2024, 5, 13));
    // The change is cash received minus total: 300 - 250 = 50. The time is cut to the minute with
    // a space. reprintedBy is the logged-in admin.
    const auto r = state.reprintRequest(state.sales().first());
    EXPECT_TRUE(r.isReprint);
    EXPECT_EQ(r.reprintedBy, p.currentCashier()->name);
    EXPECT_EQ(r.memberName, "Ann");
    EXPECT_EQ(r.memberLocation, "Kilimani");
    EXPECT_EQ(r.pointsBalance, 42);
    EXPECT_EQ(r.change, 50);
    EXPECT_EQ(r.transactionTime, "2024-05-13 15:00");
    ASSERT_EQ(r.items.size(), 1u);
    EXPECT_EQ(r.items[0]["name"], "Soda");
    ASSERT_TRUE(r.payments);
    EXPECT_EQ(r.payments->size(), 1u);
    EXPECT_FALSE(r.moneyFormatter);  // reprinted amounts go out without decimals
}

// The chosen reason is kept unless it is "Other". In that case the typed text is used, or "Other"
// itself when the text is empty. An empty choice gives "Mistake".
TEST(SalesVoidTest, ReasonsAsChosenOrTyped) {
    EXPECT_EQ(SalesReportState::voidReason("Duplicate", "x"), "Duplicate");
    EXPECT_EQ(SalesReportState::voidReason("Other", "Till jammed"), "Till jammed");
    EXPECT_EQ(SalesReportState::voidReason("Other", ""), "Other");
    EXPECT_EQ(SalesReportState::voidReason("", ""), "Mistake");
}

// Admins may void. Managers may with an empty permission string but not with "items". Regular
// cashiers need "void_sale".
TEST_F(ReportsTest, OnlyCashiersWithTheVoidRightMayVoid) {
    struct Case {
        CashierRole role;
        const char* permissions;
        bool may;
    } cases[] = {{CashierRole::admin, "", true},
                 {CashierRole::manager, "", true},
                 {CashierRole::manager, "items", false},
                 {CashierRole::regular, "", false},
                 {CashierRole::regular, "void_sale", true}};
    auto& p = start();
    SalesReportState state(p);
    // canVoid reads whoever is logged in at each call, so the same state is reused across the
    // logins below.
    EXPECT_FALSE(state.canVoid());  // nobody logged in
    for (const auto& c : cases) {
        loginAs(c.role, c.permissions);
        EXPECT_EQ(state.canVoid(), c.may) << int(c.role) << c.permissions;
    }
}

// ---- Reconciliation ----

TEST_F(ReportsTest, ReconciliationOfADay) {
    const char* day = "2024-05-13T";
    // Returns a std::string. Each c_str() below is used within the addSale call, before its
    // temporary is destroyed.
    auto when = [&](const char* time) { return std::string(day) + time; };
    addSale({1, when("08:00:00.000").c_str(), 1000, "Cash"});
    addSale({2, when("08:10:00.000").c_str(), 500, "Mpesa"});
    addSale({3, when("08:20:00.000").c_str(), 300, "MPESA STK"});
    addSale({4, when("08:30:00.000").c_str(), 200, "Card"});
    addSale({5, when("08:40:00.000").c_str(), 150, "Member"});
    addSale({6, when("08:50:00.000").c_str(), 50, "Points"});
    // The split sale's parts count by method: cash sales are 1000 + 100 = 1100 and card sales are
    // 200 + 50 = 250.
    addSale({7, when("09:00:00.000").c_str(), 175, "Split"});
    addPart(7, "Cash", 100);
    addPart(7, "Card", 50);
    addPart(7, "Voucher", 25);
    addSale({8, when("09:10:00.000").c_str(), 70, "Voucher"});
    addSale({9, when("09:20:00.000").c_str(), 999, "Cash", true});
    // One millisecond before the day starts, so its 5000 is outside. So is the voided 999.
    addSale({10, "2024-05-12T23:59:59.999", 5000, "Cash"});  // the day before
    // Cash expenses total 120, with the voided 500 left out, and Mpesa expenses total 30. The Bank
    // expense appears in no CSV row.
    addExpense(when("10:00:00.000").c_str(), 120, "Cash");
    addExpense(when("10:10:00.000").c_str(), 30, "Mpesa");
    addExpense(when("10:20:00.000").c_str(), 40, "Bank");
    addExpense(when("10:30:00.000").c_str(), 500, "Cash", true);
    auto& p = start();

    const Reconciliation r = Reconciliation::ofDay(p, QDate(2024, 5, 13));
    EXPECT_EQ(r.csv(),
              "Category,Amount\nCash Sales,1100.0\nCash Expenses,120.0\nMpesa Sales,500.0\nMpesa STK Sales,300.0\n"
              "Mpesa Expenses,30.0\nTotal Expected,2150.0\n");
    // The file name carries the date as yyyyMMdd.
    EXPECT_EQ(Reconciliation::csvName(QDate(2024, 5, 13)), "reconciliation_20240513");
    EXPECT_EQ(r.cardSales, 250);
    EXPECT_EQ(r.memberSales, 150);
    EXPECT_EQ(r.pointSales, 50);
    const auto rows = r.printRows();
    ASSERT_EQ(rows.size(), 11u);
    // Cash net is cash sales less cash expenses: 1100 - 120 = 980.
    EXPECT_EQ(rows[2], (QStringList{"CASH NET", "980"}));
    EXPECT_EQ(rows[10], (QStringList{"TOTAL NET", "2150"}));
}

// A day's range ends at the next midnight, so a sale stamped exactly at 14T00:00 counts for both
// the 13th and the 14th.
TEST_F(ReportsTest, ASaleAtMidnightFallsIntoBothDays) {
    addSale({1, "2024-05-14T00:00:00.000", 100, "Cash"});
    auto& p = start();
    EXPECT_EQ(Reconciliation::ofDay(p, QDate(2024, 5, 13)).cashSales, 100);
    EXPECT_EQ(Reconciliation::ofDay(p, QDate(2024, 5, 14)).cashSales, 100);
}

// ---- Profits ----

TEST_F(ReportsTest, ProfitsOfAPeriod) {
    // The items carry cost prices of 10 and 50. Goat's movement below is recorded with cost 0 and
    // falls back to the item's 50.
    const qint64 beef = addItem("Beef", 10, 400, Json{{"costPrice", 10.0}});
    const qint64 goat = addItem("Goat", 10, 200, Json{{"costPrice", 50.0}});
    addSale({1, "2024-05-13T09:00:00.000", 1000});
    addLine(1, "Beef", 2, 400, 800, 300);
    addLine(1, "Goat", 1, 200, 200, 100);
    // The voided sale's revenue and margin are left out, so revenue is 1000 and margin is 300 +
    // 100 = 400.
    addSale({2, "2024-05-13T09:30:00.000", 500, "Cash", true});
    addLine(2, "Beef", 5, 100, 500, 400);
    addExpense("2024-05-13T10:00:00.000", 150, "Cash");
    // The voided expense is left out, so expenses are 150.
    addExpense("2024-05-13T10:05:00.000", 70, "Cash", true);
    addMovement(beef, "Beef", -2, "Conversion Spoilage", 10);
    addMovement(goat, "Goat", -1, "Stocktake Discrepancy", 0);  // costed at the item's cost
    addMovement(beef, "Beef", 5, "Stocktake", 10);
    auto& p = start();

    const auto [from, to] = ReportPeriods::profitsPicked(QDate(2024, 5, 13), QDate(2024, 5, 13));
    const ProfitsReport r = ProfitsReport::read(p, from, to);
    EXPECT_EQ(p.formatMoney(r.revenue), "1000");
    EXPECT_EQ(p.formatMoney(r.margin), "400");
    EXPECT_EQ(p.formatMoney(r.expenses), "150");
    EXPECT_EQ(p.formatMoney(r.shrinkage), "50");
    // Net profit is margin less expenses less shrinkage: 400 - 150 - 50 = 200.
    EXPECT_EQ(p.formatMoney(r.netProfit()), "200");
    const auto table = r.itemTable([&](double v) { return p.formatMoney(v); });
    // Item net is margin less the item's losses: Beef 300 - 2 x 10 = 280 and Goat 100 - 1 x 50 =
    // 50. Quantities show one decimal.
    EXPECT_EQ(table.rows, (std::vector<QStringList>{{"Beef", "2.0", "280"}, {"Goat", "1.0", "50"}}));
    EXPECT_EQ(table.title, "NET PROFIT BY ITEM");
}

TEST_F(ReportsTest, AnItemWithOnlyLossesIsListedWithANegativeYield) {
    // Milk has no sales, so it appears in the report only through its losses.
    const qint64 milk = addItem("Milk", 10, 60, Json{{"costPrice", 40.0}});
    addMovement(milk, "Milk", -3, "Expired", 40);
    addMovement(milk, "Milk", -1, "Gift", 40);  // not a loss word
    auto& p = start();
    const auto [from, to] = ReportPeriods::profitsPicked(QDate(2024, 5, 13), QDate(2024, 5, 13));
    const ProfitsReport r = ProfitsReport::read(p, from, to);
    ASSERT_EQ(r.items.size(), 1u);
    EXPECT_EQ(r.items[0].qty, 0);
    // Expired: 3 x 40 = 120 lost. The Gift movement adds nothing.
    EXPECT_EQ(r.items[0].netYield(), -120);
    EXPECT_EQ(r.shrinkage, 120);
}

TEST_F(ReportsTest, BatchYieldTakesEveryLaterSaleOfTheBatch) {
    const qint64 rice = addItem("Rice", 10, 150, Json{{"costPrice", 100.0}});
    // Batch dated inside the period. Initial 10 and quantity left 6 give 4 used.
    const qint64 batch = db().insert("stock_batches", Json{{"itemId", rice}, {"initialQuantity", 10.0}, {"quantity", 6.0},
                                                           {"costPrice", 100.0}, {"dateTime", "2024-05-13T08:00:00.000"}});
    // The sale lies after the period yet counts, because a batch is chosen by its own date and
    // takes any later sale drawn from it.
    addSale({1, "2024-06-01T09:00:00.000", 600});  // after the period
    addLine(1, "Rice", 4, 150, 600);
    const qint64 line = value("SELECT id FROM sale_items").get<qint64>();
    db().insert("sale_item_batch_links", Json{{"saleItemId", line}, {"batchId", batch}, {"quantityTaken", 4.0},
                                              {"costPriceAtTime", 100.0}});
    // The batch's sale value is counted from the links here because the rows were written by hand.
    DatabaseService::recountBatchSaleValues(db());  // rows written by hand, as an upgraded store's
    auto& p = start();
    const auto [from, to] = ReportPeriods::profitsPicked(QDate(2024, 5, 13), QDate(2024, 5, 13));
    const ProfitsReport r = ProfitsReport::read(p, from, to);
    ASSERT_EQ(r.batches.size(), 1u);
    // Sale value less used cost: 4 x 150 - 4 x 100 = 200.
    EXPECT_EQ(r.batches[0].netYield, 200);
    // The batch table formats amounts through the given function with 2 decimals, giving "200.00".
    const auto table = r.batchTable([&](double v) { return p.formatAmount(v); }, 2);
    EXPECT_EQ(table.rows[0], (QStringList{"Rice", "4.0", "200.00"}));
}

// A voided sale puts its quantity back into the batch; the batch view leaves its revenue out
// as the item view does, whether read by the page, on its worker, from the batch report, or
// counted again from the links.
TEST_F(ReportsTest, AVoidedSaleCountsInNeitherView) {
    // The clock is set so that processSale stamps both sales inside the 13 May period.
    env.clock().set(at("2024-05-13T09:00:00.000"));
    const qint64 sugar = addItem("Sugar", 10, 160, Json{{"costPrice", 100.0}});
    db().insert("stock_batches", Json{{"itemId", sugar}, {"initialQuantity", 10.0}, {"quantity", 10.0},
                                      {"costPrice", 100.0}, {"dateTime", "2024-05-13T08:00:00.000"}});
    auto& p = start();
    loginAdmin();
    // Sells one Sugar line at the given quantity and price and returns the new sale's id.
    const auto sell = [&](double qty, double price) {
        Sale s;
        s.dateTime = env.clock().now();
        s.paymentMode = "Cash";
        SaleItem l;
        l.itemId = sugar;
        l.itemName = "Sugar";
        l.qty = qty;
        l.price = l.originalPrice = price;
        l.total = s.total = qty * price;
        s.items = {l};
        return p.processSale(s);
    };
    sell(2, 160);
    const qint64 voided = sell(1, 165);
    // runTask waits for the void to finish. The void returns the 1 unit to the batch, so 2 units
    // remain used.
    runTask(p.voidSale(voided, "Wrong customer"));

    const auto [from, to] = ReportPeriods::profitsPicked(QDate(2024, 5, 13), QDate(2024, 5, 13));
    const auto expectYields = [](const ProfitsReport& r) {
        ASSERT_EQ(r.items.size(), 1u);
        ASSERT_EQ(r.batches.size(), 1u);
        // 2 x 160 - 2 x 100 both ways; the voided 165 nowhere.
        EXPECT_DOUBLE_EQ(r.items[0].netYield(), 120);
        EXPECT_DOUBLE_EQ(r.batches[0].used, 2);
        EXPECT_DOUBLE_EQ(r.batches[0].netYield, 120);
    };
    expectYields(ProfitsReport::read(p, from, to));
    // The worker's read; waitForFinished blocks until the shared report is ready.
    QFuture<std::shared_ptr<ProfitsReport>> reading = ProfitsReport::readOnWorker(from, to);
    reading.waitForFinished();
    expectYields(*reading.result());
    SalesFilter filter;
    filter.start = from;
    filter.end = to;
    // The same report built from the service's lists, with no expenses, zero shrinkage and no
    // adjustments.
    expectYields(ProfitsReport::of(p.getFilteredSales(true, filter), {}, 0,
                                   DatabaseService::instance().getBatchReport(from, to), {}));
    // The sale value stored while selling must equal a fresh count from the links: 2 x 160 = 320,
    // with the voided 165 absent.
    const Json kept = value("SELECT saleValue FROM stock_batches WHERE itemId = ?", {sugar});
    DatabaseService::recountBatchSaleValues(db());
    EXPECT_EQ(value("SELECT saleValue FROM stock_batches WHERE itemId = ?", {sugar}), kept);
    EXPECT_EQ(kept, 320.0);
}

// The batches' sale values counted from the links: each batch of the period gets the lines
// served from it and no other's, whether the period's batches lie close together by number or
// far apart, and whether the lines are many or few; a line since deleted counts nothing.
TEST_F(ReportsTest, BatchYieldsAgreeWithTheBatchReport) {
    const qint64 rice = addItem("Rice", 10, 150, Json{{"costPrice", 100.0}});
    const qint64 oil = addItem("Oil", 10, 300, Json{{"costPrice", 250.0}});
    // Inserts a batch with an explicit id, so the cases can place ids close together or far apart.
    auto batch = [&](qint64 id, qint64 item, const char* when, double initial, double left, double cost) {
        db().insert("stock_batches", Json{{"id", id}, {"itemId", item}, {"initialQuantity", initial}, {"quantity", left},
                                          {"costPrice", cost}, {"dateTime", when}});
    };
    // The link's cost at the time is fixed at 1.0. The expected yields below use the batches' own
    // cost prices instead.
    auto link = [&](qint64 line, qint64 batchId, double qty) {
        db().insert("sale_item_batch_links",
                    Json{{"saleItemId", line}, {"batchId", batchId}, {"quantityTaken", qty}, {"costPriceAtTime", 1.0}});
    };
    auto line = [&](qint64 id, qint64 saleId, const char* name, double price) {
        db().insert("sale_items", Json{{"id", id}, {"saleId", saleId}, {"itemName", name}, {"qty", 1.0}, {"price", price},
                                       {"total", price}});
    };
    struct Case {
        const char* name;
        qint64 farBatch;  // the number of the period's last batch
        qint64 farLine;   // the number of a line far from the others
    } cases[] = {{"close together", 3, 4}, {"far apart", 900000, 5000000}};
    auto& p = start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The tables are cleared so each case starts from the same empty store.
        db().exec("DELETE FROM sale_item_batch_links; DELETE FROM sale_items; DELETE FROM sales; DELETE FROM stock_batches");
        batch(1, rice, "2024-05-13T08:00:00.000", 10, 4, 100);
        // Dated the day before, so it is outside the period even though its id lies between the
        // period's batch ids.
        batch(2, oil, "2024-05-12T08:00:00.000", 5, 0, 250);  // before the period, between the period's batches
        batch(c.farBatch, oil, "2024-05-13T09:00:00.000", 8, 8, 250);  // never sold from
        batch(c.farBatch + 1, rice, "2024-05-13T10:00:00.000", 6, 3, 90);
        addSale({1, "2024-05-13T11:00:00.000", 0});
        line(1, 1, "Rice", 150);
        line(2, 1, "Oil", 300);
        line(3, 1, "Rice", 160);
        line(c.farLine, 1, "Rice", 170);
        link(1, 1, 4);
        link(2, 2, 5);                   // the earlier batch's
        link(3, 1, 1.5);                 // one line drawn from two batches
        link(3, c.farBatch + 1, 0.5);
        link(c.farLine, c.farBatch + 1, 2.5);
        // Foreign keys are turned off so that a link to the nonexistent line farLine + 1 can be
        // written.
        db().exec("PRAGMA foreign_keys = OFF");  // as a line deleted without its links
        // This orphan 0.5 on batch 1 must add nothing: batch 1's yield stays at 240.
        link(c.farLine + 1, 1, 0.5);
        db().exec("PRAGMA foreign_keys = ON");
        DatabaseService::recountBatchSaleValues(db());  // rows written by hand, as an upgraded store's
        const auto [from, to] = ReportPeriods::profitsPicked(QDate(2024, 5, 13), QDate(2024, 5, 13));
        const ProfitsReport read = ProfitsReport::read(p, from, to);
        const ProfitsReport lists = ProfitsReport::of({}, {}, 0, DatabaseService::instance().getBatchReport(from, to), {});
        ASSERT_EQ(read.batches.size(), 3u);
        ASSERT_EQ(lists.batches.size(), 3u);
        // The two reports must agree field by field, in the same order.
        for (size_t i = 0; i < read.batches.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(read.batches[i].itemName, lists.batches[i].itemName);
            EXPECT_EQ(read.batches[i].dateText, lists.batches[i].dateText);
            EXPECT_EQ(read.batches[i].used, lists.batches[i].used);
            EXPECT_DOUBLE_EQ(read.batches[i].netYield, lists.batches[i].netYield);
        }
        // Newest first: 0.5 x 160 + 2.5 x 170 - 3 x 90; never sold: - 0; 4 x 150 + 1.5 x 160 - 6 x 100.
        EXPECT_DOUBLE_EQ(read.batches[0].netYield, 235);
        EXPECT_DOUBLE_EQ(read.batches[1].netYield, 0);
        EXPECT_DOUBLE_EQ(read.batches[2].netYield, 240);
    }
}

namespace {

// The same figures to the last bit, item by item in the same order.
void expectSameFigures(const ProfitsReport& a, const ProfitsReport& b) {
    EXPECT_EQ(a.revenue, b.revenue);
    EXPECT_EQ(a.margin, b.margin);
    EXPECT_EQ(a.expenses, b.expenses);
    EXPECT_EQ(a.shrinkage, b.shrinkage);
    ASSERT_EQ(a.items.size(), b.items.size());
    for (size_t i = 0; i < a.items.size(); ++i) {
        SCOPED_TRACE(b.items[i].name.toStdString());
        EXPECT_EQ(a.items[i].name, b.items[i].name);
        EXPECT_EQ(a.items[i].qty, b.items[i].qty);
        EXPECT_EQ(a.items[i].revenue, b.items[i].revenue);
        EXPECT_EQ(a.items[i].margin, b.items[i].margin);
        EXPECT_EQ(a.items[i].shrinkage, b.items[i].shrinkage);
    }
}

}  // namespace

// The page reads the period column by column instead of through the sale lists: it must give
// the report the lists give, items in the order met (sales newest first, equal times by id,
// lines as stored), without voided sales.
TEST_F(ReportsTest, TheColumnReadAgreesWithTheLists) {
    const qint64 milk = addItem("Milk", 10, 60, Json{{"costPrice", 40.0}});
    addSale({1, "2024-05-13T08:00:00.000", 300});
    addLine(1, "Bread", 1, 100, 100, 20);
    addLine(1, "Milk", 2, 100, 200, 40);
    addSale({2, "2024-05-13T12:00:00.000", 160});
    addLine(2, "Sugar", 1, 100, 100, 10);
    addLine(2, "Bread", 1, 60, 60, 5);
    // Sale 3 has the same time as sale 2 but the higher id, so its Eggs and Milk 1L come before
    // Sugar.
    addSale({3, "2024-05-13T12:00:00.000", 90});  // the same moment: the higher id comes first
    addLine(3, "Eggs", 3, 30, 90, 9);
    // Lines of one item sold under two names (renamed between sales): listed by name.
    const auto lineOf = [&](qint64 saleId, qint64 itemId, const char* name, double total, double margin) {
        db().insert("sale_items", Json{{"saleId", saleId}, {"itemId", itemId}, {"itemName", name}, {"qty", 1.0},
                                       {"price", total}, {"total", total}, {"margin", margin}});
    };
    lineOf(3, milk, "Milk 1L", 70, 12);
    lineOf(2, milk, "Milk", 60, 11);
    // Voided, so Caviar is absent from the names and the revenue.
    addSale({4, "2024-05-13T13:00:00.000", 999, "Cash", true});
    addLine(4, "Caviar", 1, 999, 999, 500);
    addSale({5, "2024-05-13T14:00:00.000", 45});
    // The Salt line is written without a margin column.
    db().insert("sale_items", Json{{"saleId", 5}, {"itemName", "Salt"}, {"qty", 1.0}, {"price", 45.0}, {"total", 45.0}});
    addSale({6, "2024-05-14T09:00:00.000", 70});  // after the period
    addLine(6, "Tea", 1, 70, 70, 7);
    // Sale 7's total of 25 counts toward revenue even though it has no lines.
    addSale({7, "2024-05-13T15:00:00.000", 25});  // its lines gone: the total still counts
    // At 14:30, sale 8 is read before sale 5 at 14:00 despite its higher id, because order follows
    // time.
    addSale({8, "2024-05-13T14:30:00.000", 50});  // from another till: a higher id, yet earlier than 7
    addLine(8, "Honey", 1, 30, 30, 6);
    addLine(8, "Salt", 1, 20, 20, 0);
    // The day before, with ids between the period's: passed over, past the point where the
    // read seeks again rather than walks on.
    for (qint64 id = 10; id < 50; ++id) {
        addSale({id, "2024-05-12T10:00:00.000", 11});
        addLine(id, "Flour", 1, 11, 11, 1);
    }
    addSale({50, "2024-05-13T16:00:00.000", 55});
    addLine(50, "Rice", 1, 55, 55, 5);
    addLine(50, "Bread", 1, 10, 10, 1);  // also among the earlier sales: read apart, added up as one
    // Two Milk batches: 10 - 8 = 2 units used from the 07:00 batch and none from the 09:00 batch.
    db().insert("stock_batches", Json{{"itemId", milk}, {"initialQuantity", 10.0}, {"quantity", 8.0},
                                      {"costPrice", 40.0}, {"dateTime", "2024-05-13T07:00:00.000"}});
    db().insert("stock_batches", Json{{"itemId", milk}, {"initialQuantity", 5.0}, {"quantity", 5.0},
                                      {"costPrice", 42.0}, {"dateTime", "2024-05-13T09:00:00.000"}});
    // Cost 0 falls back to Milk's 40, giving Milk's shrinkage of 40.
    addMovement(milk, "Milk", -1, "Spillage", 0);
    // Filed under the movement's name "Yoghurt", which is why Yoghurt appears last with no sales.
    addMovement(milk, "Yoghurt", -2, "Damaged", 30);
    addExpense("2024-05-13T10:00:00.000", 80, "Cash");
    auto& p = start();

    const auto [from, to] = ReportPeriods::profitsPicked(QDate(2024, 5, 13), QDate(2024, 5, 13));
    const ProfitsReport read = ProfitsReport::read(p, from, to);
    SalesFilter filter;
    filter.start = from;
    filter.end = to;
    const ProfitsReport lists =
        ProfitsReport::of(p.getFilteredSales(true, filter), p.getFilteredExpenses(from, to),
                          DatabaseService::instance().getTotalShrinkageCost(from, to),
                          DatabaseService::instance().getBatchReport(from, to),
                          DatabaseService::instance().getAdjustments({.start = from, .end = to}));
    QStringList names;
    for (const auto& f : read.items) names << f.name;
    // Sales newest first: 50 (Rice, Bread), 8 (Honey, Salt), 5 (Salt again), 3 (Eggs, Milk 1L), 2
    // (Sugar, Bread, Milk), 1 (Bread, Milk), then the movement-only Yoghurt.
    EXPECT_EQ(names, (QStringList{"Rice", "Bread", "Honey", "Salt", "Eggs", "Milk 1L", "Sugar", "Milk", "Yoghurt"}));
    // Unvoided totals in the period: 300 + 160 + 90 + 45 + 25 + 50 + 55 = 725.
    EXPECT_EQ(read.revenue, 725);
    expectSameFigures(read, lists);
    EXPECT_EQ(read.items[7].shrinkage, 40);  // Milk's spillage at the item's cost
    // Milk's margin is 40 from sale 1 plus 11 from sale 2. Lines named "Milk 1L" stay apart.
    EXPECT_EQ(read.items[7].margin, 51);
    EXPECT_EQ(read.items[5].margin, 12);
    EXPECT_EQ(read.items[3].revenue, 65);  // Salt, in two sales
    // Bread: 100 + 60 + 10 = 170.
    EXPECT_EQ(read.items[1].revenue, 170);  // Bread, in three

    // The page's read on a worker, with a connection of its own and the later sales' lines
    // read beside it on another, gives the same.
    QFuture<std::shared_ptr<ProfitsReport>> reading = ProfitsReport::readOnWorker(from, to);
    QElapsedTimer waited;
    waited.start();
    while (!reading.isFinished() && waited.elapsed() < 10000) QThread::yieldCurrentThread();
    ASSERT_TRUE(reading.isFinished());
    const ProfitsReport worker = *reading.result();
    expectSameFigures(worker, read);
    // Batches newest first.
    ASSERT_EQ(worker.batches.size(), 2u);
    ASSERT_EQ(read.batches.size(), 2u);
    for (const auto& batches : {worker.batches, read.batches}) {
        EXPECT_EQ(batches[0].dateText, "2024-05-13T09:00:00.000");
        EXPECT_EQ(batches[0].used, 0);
        EXPECT_EQ(batches[1].itemName, "Milk");
        EXPECT_EQ(batches[1].used, 2);
    }
    EXPECT_EQ(worker.batches[1].netYield, read.batches[1].netYield);
}

// ---- Members ----

TEST(MemberRulesTest, StatusColourByDebtAndLimit) {
    // Positive credit is debt. Debt reaching the limit is over the limit. Debt with a zero limit
    // is owing. Zero or negative credit is clear.
    struct Case {
        double credit, limit;
        MemberRules::Status status;
    } cases[] = {{1000, 1000, MemberRules::Status::overLimit},
                 {1000, 0, MemberRules::Status::owing},
                 {0, 1000, MemberRules::Status::clear},
                 {-50, 0, MemberRules::Status::clear}};
    for (const auto& c : cases) {
        Member m;
        m.credit = c.credit;
        m.creditLimit = c.limit;
        EXPECT_EQ(MemberRules::statusOf(m), c.status) << c.credit << "/" << c.limit;
    }
}

TEST(MemberRulesTest, CsvOfTheLoadedMembers) {
    Member a;
    a.name = "Ann";
    a.phone = "0712000001";
    a.credit = 250;
    a.creditLimit = 1000;
    Member b;
    b.name = "Ben";
    b.phone = "0712000002";
    b.email = "b@x.co";
    b.points = 12.5;
    // Numbers are written with one decimal and an unset email leaves an empty field.
    EXPECT_EQ(MemberRules::csv({a, b}), "Name,Phone,Email,Points,Credit,Limit\n"
                                        "Ann,0712000001,,0.0,250.0,1000.0\n"
                                        "Ben,0712000002,b@x.co,12.5,0.0,0.0\n");
}

// The phone is trimmed and then checked for length 10 and a leading 0. The other characters are
// not checked, so "07abcdefgh" passes. An empty name or a blank phone gives the required message.
TEST(MemberRulesTest, FormChecksAndWhatItStores) {
    struct Case {
        const char* name;
        const char* phone;
        std::optional<QString> error;
    } cases[] = {{"", "0712345678", "Name and Phone are required."},
                 {"Ann", "   ", "Name and Phone are required."},
                 {"Ann", "712345678", "Phone number must be exactly 10 digits starting with 0."},
                 {"Ann", "07123456789", "Phone number must be exactly 10 digits starting with 0."},
                 {"Ann", " 0712345678 ", std::nullopt},
                 {"Ann", "07abcdefgh", std::nullopt}};
    for (const auto& c : cases) {
        MemberRules::Form f;
        f.name = c.name;
        f.phone = c.phone;
        EXPECT_EQ(f.error(), c.error) << c.name << "|" << c.phone;
    }
    Member m;
    m.id = 4;
    m.credit = 875.6;
    m.creditLimit = 1500.5;
    m.inductionChannel = "Radio";
    // The form shows the limit rounded to a whole number: 1500.5 gives "1501". build() keeps the
    // credit and channel it was opened with.
    MemberRules::Form f = MemberRules::Form::of(m);
    EXPECT_EQ(f.creditLimit, "1501");
    const Member saved = f.build();
    EXPECT_EQ(saved.creditLimit, 1501);
    EXPECT_EQ(saved.credit, 875.6);
    EXPECT_EQ(saved.inductionChannel, "Radio");
    // A limit that does not parse is built as 0.
    f.creditLimit = "lots";
    EXPECT_EQ(f.build().creditLimit, 0);
}

// Latitude is clamped to 90. Longitude wraps into [-180, 180), so 200 becomes -160 and 180 becomes
// -180. Text without a comma or without numbers gives the default position.
TEST(MemberRulesTest, MapOpensAtTheTypedPositionOrTheDefault) {
    struct Case {
        const char* text;
        double lat, lng;
    } cases[] = {{"-1.3,36.8", -1.3, 36.8},    {"95,200", 90, -160},          {"10,-180", 10, -180},
                 {"10,180", 10, -180},         {"no comma", -1.2833, 36.8167}, {"a,b", -1.2833, 36.8167}};
    for (const auto& c : cases) {
        const auto p = MemberRules::mapPosition(c.text);
        EXPECT_DOUBLE_EQ(p.latitude, c.lat) << c.text;
        EXPECT_DOUBLE_EQ(p.longitude, c.lng) << c.text;
    }
}

TEST(MemberRulesTest, RepaymentChoicesAndAmounts) {
    auto method = [](const char* name) {
        PaymentMethod m;
        m.name = name;
        m.isActive = true;
        return m;
    };
    // Member and MPESA STK are dropped, leaving Mpesa and Cash.
    const auto choices = MemberRules::repaymentChoices({method("Mpesa"), method("Member"), method("MPESA STK"), method("Cash")});
    ASSERT_EQ(choices.size(), 2);
    // Cash is preferred when present. Otherwise the first choice is used, and with no choices
    // "Cash" is the fallback.
    EXPECT_EQ(MemberRules::initialMethod(choices), "Cash");
    EXPECT_EQ(MemberRules::initialMethod({method("Mpesa")}), "Mpesa");
    EXPECT_EQ(MemberRules::initialMethod(MemberRules::repaymentChoices({method("Member")})), "Cash");
    EXPECT_EQ(MemberRules::repaymentAmount("1500"), 1500);
    // Only positive numbers are accepted as repayment amounts.
    for (const char* refused : {"0", "-5", "abc", ""}) EXPECT_FALSE(MemberRules::repaymentAmount(refused)) << refused;
    // Only the last six digits of the id are kept.
    EXPECT_EQ(MemberRules::orderTitle(1234567), "ORDER #234567");
    EXPECT_EQ(MemberRules::orderTitle(42), "ORDER #42");
    // The leading "Exception: " is stripped before the error is shown.
    EXPECT_EQ(MemberRules::shownError("Exception: The phone number is taken"), "The phone number is taken");
}

TEST_F(ReportsTest, AProfileSaveKeepsTheBalanceAndPointsWrittenWhileTheFormWasOpen) {
    addMember("0712345678", "Ann");
    auto& p = start();
    loginAs(CashierRole::regular, "members");
    const Member opened = *p.findMemberByPhone("0712345678");
    MemberRules::Form form = MemberRules::Form::of(opened);
    // A repayment and a sale's points land while the form is open.
    runTask(p.recordMemberPayment("0712345678", "Cash", 200));
    db().execute("UPDATE members SET points = 30 WHERE phone = '0712345678'");
    form.name = "Ann W.";
    // The save keeps the stored balance and points, not the ones in the form: credit goes from 0
    // to -200 after the repayment, and points stay at 30.
    runTask(p.updateMember(form.build()));
    const Member stored = *p.findMemberByPhone("0712345678");
    EXPECT_EQ(stored.name, "Ann W.");
    EXPECT_EQ(stored.credit, -200);
    EXPECT_EQ(stored.points, 30);
}

// ---- Expenses ----

TEST_F(ReportsTest, TheExpensesPeriodHoldsAcrossFullLoads) {
    addExpense("2024-05-13T10:00:00.000", 120, "Cash");
    addExpense("2024-05-13T11:00:00.000", 80, "Cash", true);
    addExpense("2024-05-10T10:00:00.000", 1000, "Cash");
    auto& p = start();
    const auto [from, to] = ReportPeriods::expenses(QDate(2024, 5, 13), QDate(2024, 5, 13));
    // The chosen range is held, so the reload keeps it. The total is 120 with the voided 80 left
    // out. The list still holds 2 entries, the voided one included.
    p.updateExpenseSummary(from, to);
    reload();
    EXPECT_EQ(p.totalExpenses(), 120);
    EXPECT_EQ(p.expenses().size(), 2);
    // Passing no bounds clears the range, so the reload counts all time: 120 + 1000 = 1120.
    p.updateExpenseSummary(std::nullopt, std::nullopt);
    reload();
    EXPECT_EQ(p.totalExpenses(), 1120);
}

TEST(ExpenseRulesTest, WhatTheRecordDialogTakes) {
    // A description is required and the amount must parse. Negative and zero amounts are accepted.
    EXPECT_FALSE(ExpenseRules::build("", "12", "Cash"));
    EXPECT_FALSE(ExpenseRules::build("Fuel", "twelve", "Cash"));
    EXPECT_EQ(ExpenseRules::build("Fuel", "12.4", "Mpesa")->amount, 12.4);
    EXPECT_EQ(ExpenseRules::build("Refund", "-5", "Cash")->amount, -5);
    EXPECT_EQ(ExpenseRules::build("Zero", "0", "Cash")->amount, 0);
    Expense e;
    e.description = "Rent";
    e.amount = 500;
    // The description is quoted and the amount has one decimal.
    EXPECT_EQ(ExpenseRules::voidQuestion(e), "Are you sure you want to void the expense: \"Rent\" of KSh 500.0?");
}

// ---- Cashiers ----

TEST(CashierFormTest, WhatANonAdministratorMayChoose) {
    // The manager holds only "cashiers" and "items". The boss is an admin with id 1.
    Cashier manager;
    manager.role = CashierRole::manager;
    manager.permissions = {"cashiers", "items"};
    Cashier admin;
    admin.role = CashierRole::admin;
    Cashier boss;
    boss.id = 1;
    boss.role = CashierRole::admin;

    CashierFormState byManager(manager, std::nullopt);
    EXPECT_FALSE(byManager.canChooseRole(CashierRole::admin));
    EXPECT_TRUE(byManager.canChooseRole(CashierRole::manager));
    EXPECT_TRUE(byManager.canTick("items"));
    EXPECT_FALSE(byManager.canTick("settings"));
    // Refused ticks and roles are ignored: the role stays regular and the permissions stay empty.
    byManager.setTicked("settings", true);
    byManager.setRole(CashierRole::admin);
    EXPECT_EQ(byManager.role(), CashierRole::regular);
    EXPECT_TRUE(byManager.permissions().isEmpty());
    // A manager may not edit the admin's row. An admin may.
    EXPECT_FALSE(CashierFormState(manager, boss).canEditRow());
    EXPECT_TRUE(CashierFormState(admin, boss).canEditRow());

    CashierFormState byAdmin(admin, std::nullopt);
    byAdmin.setTicked("pos", true);
    byAdmin.setTicked("items", true);
    byAdmin.setTicked("pos", false);
    EXPECT_EQ(byAdmin.permissions(), QStringList{"items"});
    // Switching to admin and back to manager leaves all 20 modules ticked.
    byAdmin.setRole(CashierRole::admin);
    byAdmin.setRole(CashierRole::manager);  // switched to admin and back: every module ticked
    EXPECT_EQ(byAdmin.permissions().size(), 20);
    byAdmin.name = "Jo";
    byAdmin.pin = "123";
    // A pin of "123" is refused, while "abcd" is accepted.
    EXPECT_FALSE(byAdmin.build());
    byAdmin.pin = "abcd";
    ASSERT_TRUE(byAdmin.build());
    EXPECT_EQ(byAdmin.build()->role, CashierRole::manager);
    byAdmin.setRole(CashierRole::admin);
    // An admin is built with no permission list.
    EXPECT_TRUE(byAdmin.build()->permissions.isEmpty());
}

// The store refuses the same things the form does: a manager may not create an admin, grant
// "settings" without holding it, or change an admin's record.
TEST_F(ReportsTest, TheStoreRefusesWhatAManagerMayNotGive) {
    const qint64 boss = addCashier("Boss", "9999", CashierRole::admin);
    auto& p = start();
    loginAs(CashierRole::manager, "cashiers,items");
    // Runs the task and returns the error text, or an empty string when the task succeeds.
    auto failure = [](QCoro::Task<> task) -> QString {
        try {
            runTask(std::move(task));
        } catch (const std::exception& e) {
            return errorText(e);
        }
        return {};
    };
    Cashier c;
    c.name = "New";
    c.pin = "4321";
    c.role = CashierRole::admin;
    EXPECT_EQ(failure(p.addCashier(c)), "Permission denied");
    c.role = CashierRole::regular;
    c.permissions = {"settings"};
    EXPECT_EQ(failure(p.addCashier(c)), "Permission denied");
    c.permissions = {"items"};
    EXPECT_EQ(failure(p.addCashier(c)), "");
    Cashier edited;
    edited.id = boss;
    edited.name = "Boss";
    edited.pin = "9998";
    edited.role = CashierRole::manager;
    EXPECT_EQ(failure(p.updateCashier(edited)), "Permission denied");
    // The pin is unchanged, so the refused update wrote nothing.
    EXPECT_EQ(value("SELECT pin FROM cashiers WHERE id = ?", {boss}), "9999");
}
