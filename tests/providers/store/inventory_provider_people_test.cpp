/*
 * Tests the inventory provider's member, supplier, cashier, payment-method and expense handling
 * against the database set up by the ProviderTest fixture. Each test seeds rows through fixture
 * helpers or direct SQL, calls start() to build the provider, logs in if needed, then runs
 * provider coroutines through runTask. It checks stored rows, audit rows, the fake cloud's uplink
 * and full-sync counters, and the notification count. Errors are compared as exact message text,
 * so each expected string is part of what is tested. The debounce and paging checks depend on
 * processEvents and waitFor letting queued timers fire.
 */
#include "providers/store/provider_fixture.h"
#include "support/app_error.h"

namespace {

// Adds builders for Member and Expense values and shortcuts for reading members back from the
// database, on top of the shared provider fixture.
struct PeopleTest : ProviderTest {
    // Sets only phone and name; every other Member field keeps its default.
    Member member(const QString& phone, const QString& name) {
        Member m;
        m.phone = phone;
        m.name = name;
        return m;
    }
    // Reads straight from the database singleton rather than the provider's cached list, so a test
    // sees what was written. The optional is empty when no row has that phone.
    std::optional<Member> stored(const QString& phone) {
        return DatabaseService::instance().getMemberByPhone(phone);
    }
    // Counts every member row, whatever its sync state.
    qint64 memberRows() { return value("SELECT COUNT(*) FROM members").get<qint64>(); }
    // Seeds count members whose phone is 07 followed by the index padded to eight digits and whose
    // name is M followed by the index padded to three. For example, i = 7 gives 0700000007 and
    // M007, so the names sort in insertion order and the last of 70 is M069.
    void addMembers(int count) {
        for (int i = 0; i < count; ++i)
            addMember(QStringLiteral("07%1").arg(i, 8, 10, QLatin1Char('0')), QStringLiteral("M%1").arg(i, 3, 10, QLatin1Char('0')));
    }
    // The error text of a task that must fail.
    template <typename T>
    QString failure(QCoro::Task<T>&& task) {
        // AppError is caught first so its own message is returned; any other std::exception falls
        // back to what(), decoded as UTF-8.
        try {
            runTask(std::move(task));
        } catch (const AppError& e) {
            return e.message();
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        // Reached only when the task finished normally. It records a non-fatal failure and returns
        // an empty string, which no expected message equals.
        ADD_FAILURE() << "the operation did not fail";
        return {};
    }
    // Sets only description, amount and time; the payment mode and void fields keep their
    // defaults.
    Expense expense(const QString& description, double amount, const DateTime& when) {
        Expense e;
        e.description = description;
        e.amount = amount;
        e.dateTime = when;
        return e;
    }
};

// Each bad phone is tried as a new member and as an edit of the one stored member. The list covers
// nine digits, eleven digits, a leading 1, a letter, empty text, a space and a non-ASCII digit.
TEST_F(PeopleTest, MemberPhoneMustBeTenDigitsStartingWithZero) {
    addMember("0711000000", "Existing");
    auto& p = start();
    loginAdmin();
    const QString rule = "Phone number must be exactly 10 digits starting with 0.";
    for (const QString phone : {"071234567", "07123456789", "1712345678", "07123a5678", "", "07 2345678", "０712345678"}) {
        SCOPED_TRACE(phone.toStdString());
        EXPECT_EQ(failure(p.addMember(member(phone, "Ann"))), rule);
        // Re-read on every pass so each edit starts from the stored row, not from the copy changed
        // on the previous pass.
        Member edited = *stored("0711000000");
        edited.phone = phone;
        EXPECT_EQ(failure(p.updateMember(edited)), rule);
    }
    // After all fourteen refusals there is still one unchanged row, no audit entry and no upload.
    // The phone is therefore checked before anything is written.
    EXPECT_EQ(memberRows(), 1);
    EXPECT_TRUE(stored("0711000000"));
    EXPECT_TRUE(auditRows().empty());
    EXPECT_TRUE(cloud->uplinks.isEmpty());
    // A static check that works without a running provider.
    EXPECT_TRUE(InventoryProvider::isValidMemberPhone("0712345678"));
}

// Runs without logging in. Creating a member audits memberCreated with the name, reloads the
// cached list, leaves the row unsynced and queues the members table for upload.
TEST_F(PeopleTest, AddingAMemberAuditsReloadsAndUploads) {
    auto& p = start();
    runTask(p.addMember(member("0712345678", "Ann Wanjiru")));
    EXPECT_EQ(auditRows().back()["action"], "memberCreated");
    EXPECT_EQ(auditRows().back()["details"], "Member registered: Ann Wanjiru");
    ASSERT_EQ(p.members().size(), 1);
    EXPECT_EQ(p.members().first().name, "Ann Wanjiru");
    EXPECT_EQ(value("SELECT isSynced FROM members"), 0);
    EXPECT_EQ(cloud->uplinks, QStringList{"members"});
    // The full sync is counted only after queued events have run.
    processEvents();
    EXPECT_EQ(cloud->fullSyncs, 1);
}

// The add path names the existing holder, and the count stays 2.
TEST_F(PeopleTest, DuplicatePhonesAreRefusedWithTheHoldersName) {
    addMember("0711111111", "Ann");
    addMember("0722222222", "Ben");
    auto& p = start();
    loginAdmin();
    EXPECT_EQ(failure(p.addMember(member("0711111111", "Someone"))),
              "A customer with the phone number 0711111111 is already registered as Ann.");
    EXPECT_EQ(memberRows(), 2);

    // Updating a member who keeps its own phone must not clash with itself.
    Member ben = *stored("0722222222");
    ben.name = "Ben Otieno";
    runTask(p.updateMember(ben));  // keeps its own phone
    EXPECT_EQ(stored("0722222222")->name, "Ben Otieno");
    EXPECT_TRUE(auditRows().empty());  // an edit writes no audit entry
    EXPECT_EQ(cloud->uplinks, QStringList{"members"});

    // Moving Ben onto Ann's phone is refused with the update path's own wording, and neither
    // stored row changes.
    ben.phone = "0711111111";
    EXPECT_EQ(failure(p.updateMember(ben)), "The phone number 0711111111 is already used by Ann.");
    EXPECT_EQ(stored("0711111111")->name, "Ann");
    EXPECT_EQ(stored("0722222222")->name, "Ben Otieno");
}

// A synced member owes 800 and a cashier limited to the members permission logs in. Paying 500
// leaves 300 (800 − 500) and writes one repayment with method, cashier name and the current time,
// but no reference. It is audited as saleCreated, and both tables are queued for upload in that
// order.
TEST_F(PeopleTest, RepaymentLowersTheCreditAndBooksTheLedger) {
    db().insert("members", Json{{"name", "Ann"}, {"phone", "0712345678"}, {"credit", 800.0}, {"isSynced", 1}});
    addCashier("Jane", "4321");
    db().execute("UPDATE cashiers SET permissions = 'members' WHERE name = 'Jane'");
    auto& p = start();
    ASSERT_TRUE(p.login("4321"));
    // Advancing the clock makes the ledger time differ from start-up time, so the check on the
    // entry's time is meaningful.
    env.clock().advanceMSecs(1000);
    runTask(p.recordMemberPayment("0712345678", "Mpesa", 500));

    EXPECT_EQ(value("SELECT credit FROM members"), 300.0);
    const auto ledger = p.getMemberTransactions("0712345678");
    ASSERT_EQ(ledger.size(), 1);
    EXPECT_EQ(ledger.first().type, MemberTransactionType::repayment);
    EXPECT_EQ(ledger.first().amount, 500);
    EXPECT_EQ(ledger.first().paymentMethod, "Mpesa");
    EXPECT_EQ(ledger.first().cashierName, "Jane");
    EXPECT_EQ(ledger.first().dateTime, env.clock().now());
    EXPECT_FALSE(ledger.first().reference);
    EXPECT_EQ(auditRows().back()["action"], "saleCreated");
    EXPECT_EQ(auditRows().back()["details"], "Member credit payment: 0712345678, KSh 500.0 via Mpesa");
    EXPECT_EQ(cloud->uplinks, (QStringList{"members", "member_transactions"}));
}

TEST_F(PeopleTest, RepaymentIsAllOrNothing) {
    db().insert("members", Json{{"name", "Ann"}, {"phone", "0712345678"}, {"credit", 800.0}, {"isSynced", 1}});
    auto& p = start();
    loginAdmin();
    // The baseline is taken after login so that only the two payment attempts are compared.
    const auto audits = auditRows().size();

    // A phone nobody has: the ledger's key refuses the entry.
    EXPECT_FALSE(failure(p.recordMemberPayment("0799999999", "Cash", 100)).isEmpty());

    // A ledger entry that cannot be written leaves the credit as it was.
    db().exec("CREATE TRIGGER refuse_ledger BEFORE INSERT ON member_transactions BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    // A trigger that aborts every ledger insert makes the payment fail with the trigger's text.
    // Credit stays 800 and isSynced stays 1, with no ledger row, no audit entry and no upload. The
    // credit change and the ledger insert therefore succeed or fail together.
    EXPECT_TRUE(failure(p.recordMemberPayment("0712345678", "Cash", 500)).contains("disk full"));
    EXPECT_EQ(value("SELECT credit FROM members"), 800.0);
    EXPECT_EQ(value("SELECT isSynced FROM members"), 1);
    EXPECT_EQ(value("SELECT COUNT(*) FROM member_transactions"), 0);
    EXPECT_EQ(auditRows().size(), audits);
    EXPECT_TRUE(cloud->uplinks.isEmpty());
}

// Three keystrokes 100 ms apart under a 1500 ms debounce raise no notification. The query text
// updates at once, while the list stays unfiltered at three members.
TEST_F(PeopleTest, MemberSearchRunsOnceWhenTypingPauses) {
    addMember("0711111111", "Ann");
    addMember("0722222222", "Annette");
    addMember("0733333333", "Ben");
    // A pause far longer than the gaps between keys, so a loaded machine cannot
    // stretch a gap into a pause; no durations are asserted.
    InventoryProvider::Timing timing;
    timing.memberSearchDebounceMs = 1500;
    auto& p = start(timing);
    const int before = notifications;
    for (const char* text : {"a", "an", "ann"}) {
        p.setMemberSearchQuery(text);
        processEvents(100);
    }
    EXPECT_EQ(notifications, before);
    EXPECT_EQ(p.memberSearchQuery(), "ann");
    EXPECT_EQ(p.members().size(), 3);
    // After the pause exactly one reload notifies; the further 400 ms shows that no second one
    // follows. The names Ann and Annette match "ann".
    ASSERT_TRUE(waitFor([&] { return notifications > before; }));
    processEvents(400);
    EXPECT_EQ(notifications, before + 1);
    ASSERT_EQ(p.members().size(), 2);
    EXPECT_EQ(p.members().first().name, "Ann");
    // searchMembers matches phone digits and answers directly, with no debounce.
    EXPECT_EQ(p.searchMembers("2222").size(), 1);
}

// The first page holds 50 of the 70 members. The second page brings the other 20; it is shorter
// than a page, so hasMoreMembers turns false.
TEST_F(PeopleTest, MembersArriveInPagesOfFifty) {
    addMembers(70);
    auto& p = start();
    ASSERT_EQ(p.members().size(), 50);
    EXPECT_TRUE(p.hasMoreMembers());
    p.loadMoreMembers();
    EXPECT_EQ(p.members().size(), 70);
    EXPECT_EQ(p.members().last().name, "M069");
    EXPECT_FALSE(p.hasMoreMembers());
    const int before = notifications;
    // Loading past the end changes nothing and raises no notification.
    p.loadMoreMembers();
    EXPECT_EQ(notifications, before);
    EXPECT_EQ(p.members().size(), 70);
    EXPECT_EQ(p.searchMembers("M0").size(), 20);  // the look-up's own limit
}

// With exactly 50 rows the first page cannot show whether more exist. hasMoreMembers stays true
// until a load returns nothing.
TEST_F(PeopleTest, AFullPageFollowedByAnEmptyOneEndsTheList) {
    addMembers(50);
    auto& p = start();
    EXPECT_TRUE(p.hasMoreMembers());
    p.loadMoreMembers();
    EXPECT_EQ(p.members().size(), 50);
    EXPECT_FALSE(p.hasMoreMembers());
}

// Seeds 55 suppliers S00 to S54 plus Farmers Ltd, 56 in all. The first page shows 50 and the
// second page the remaining six.
TEST_F(PeopleTest, SupplierSearchAndItemSearchShareOneDebounce) {
    for (int i = 0; i < 55; ++i)
        db().insert("suppliers", Json{{"name", str(QStringLiteral("S%1").arg(i, 2, 10, QLatin1Char('0')))}, {"isSynced", 1}});
    db().insert("suppliers", Json{{"name", "Farmers Ltd"}, {"isSynced", 1}});
    addItem("Cabbage");
    addItem("Milk");
    auto& p = start({.searchDebounceMs = 150});
    ASSERT_EQ(p.suppliers().size(), 50);
    p.loadMoreSuppliers();
    EXPECT_EQ(p.suppliers().size(), 56);
    EXPECT_FALSE(p.hasMoreSuppliers());

    // Both queries share one debounce timer. The supplier query typed 50 ms later, inside the 150
    // ms window, replaces the pending item reload, so items stay unfiltered at two.
    p.setSearchQuery("Milk");
    processEvents(50);
    p.setSupplierSearchQuery("Farm");  // typed last: the item search's reload never runs
    processEvents(400);
    EXPECT_EQ(p.items().size(), 2);
    ASSERT_EQ(p.suppliers().size(), 1);
    EXPECT_EQ(p.suppliers().first().name, "Farmers Ltd");
    EXPECT_FALSE(p.hasMoreSuppliers());

    Supplier s;
    s.name = "Dairy Co";
    // The new supplier is stored unsynced, and one full sync follows once events run.
    runTask(p.addSupplier(s));
    EXPECT_EQ(value("SELECT COUNT(*) FROM suppliers WHERE name = 'Dairy Co' AND isSynced = 0"), 1);
    processEvents();
    EXPECT_EQ(cloud->fullSyncs, 1);
}

// The fixture also seeds an Admin with PIN 1234, which is why the cashier count starts at 2.
TEST_F(PeopleTest, NoTwoCashiersShareAPin) {
    const qint64 jane = addCashier("Jane", "4321");
    auto& p = start();
    const QString taken = "This PIN is already used by another cashier.";

    Cashier newcomer;
    newcomer.name = "Tom";
    newcomer.pin = "1234";  // the Admin's
    EXPECT_EQ(failure(p.addCashier(newcomer)), taken);
    EXPECT_EQ(value("SELECT COUNT(*) FROM cashiers"), 2);

    newcomer.pin = "5555";
    runTask(p.addCashier(newcomer));
    EXPECT_EQ(p.cashiers().size(), 3);

    Cashier edited;
    // Picks Jane out of the provider's list by the id addCashier returned.
    for (const auto& c : p.cashiers())
        if (c.id == jane) edited = c;
    edited.pin = "5555";
    // 5555 now belongs to Tom, so the edit is refused and Jane's stored PIN stays 4321.
    EXPECT_EQ(failure(p.updateCashier(edited)), taken);
    EXPECT_EQ(value("SELECT pin FROM cashiers WHERE id = ?", {jane}), "4321");

    edited.pin = "4321";
    edited.name = "Jane W";  // keeping one's own PIN is fine
    runTask(p.updateCashier(edited));
    EXPECT_EQ(value("SELECT name FROM cashiers WHERE id = ?", {jane}), "Jane W");
    processEvents();
    // Two full syncs, after one successful add and one successful edit.
    EXPECT_EQ(cloud->fullSyncs, 2);
}

// The six seeded methods sit at orders 0 to 5, so a new one gets 6. isActive + isSystem × 10 = 1
// means it is active and not a system method.
TEST_F(PeopleTest, PaymentMethodsAreAddedLastAndReorderedInOneStep) {
    auto& p = start();
    ASSERT_EQ(p.paymentMethods().size(), 6);  // seeded at order 0 to 5
    runTask(p.addPaymentMethod("Voucher"));
    EXPECT_EQ(value("SELECT orderIndex FROM payment_methods WHERE name = 'Voucher'"), 6);
    EXPECT_EQ(value("SELECT isActive + isSystem * 10 FROM payment_methods WHERE name = 'Voucher'"), 1);

    // Keeping four methods leaves the gapped orders 0, 1, 3 and 6. Marking them synced makes the
    // reorder's writes visible through isSynced.
    db().execute("DELETE FROM payment_methods WHERE name NOT IN ('Mpesa', 'Cash', 'Card', 'Voucher')");
    db().execute("UPDATE payment_methods SET isSynced = 1");
    reload();
    const auto names = [&] {
        QStringList out;
        for (const auto& m : p.paymentMethods()) out << m.name + "=" + QString::number(m.orderIndex);
        return out;
    };
    ASSERT_EQ(names(), (QStringList{"Mpesa=0", "Cash=1", "Card=3", "Voucher=6"}));
    cloud->uplinks.clear();
    const int before = notifications;
    // Moving from 0 to 2 puts Mpesa after Cash, not after Card, because the target index counts
    // rows before the moved one is taken out. The orders are rewritten as 0 to 3, every row is
    // marked unsynced, and the table is queued once.
    p.reorderPaymentMethods(0, 2);
    EXPECT_EQ(names(), (QStringList{"Cash=0", "Mpesa=1", "Card=2", "Voucher=3"}));
    EXPECT_GT(notifications, before);
    const auto stored = rows("SELECT name, orderIndex, isSynced FROM payment_methods ORDER BY orderIndex");
    ASSERT_EQ(stored.size(), 4);
    EXPECT_EQ(stored[0]["name"], "Cash");
    EXPECT_EQ(stored[1]["name"], "Mpesa");
    EXPECT_EQ(stored[3]["orderIndex"], 3);
    for (const auto& row : stored) EXPECT_EQ(row["isSynced"], 0);
    EXPECT_EQ(cloud->uplinks, QStringList{"payment_methods"});

    p.reorderPaymentMethods(3, 0);  // moving up lands at the new index itself
    EXPECT_EQ(names(), (QStringList{"Voucher=0", "Cash=1", "Mpesa=2", "Card=3"}));

    // activePaymentMethods keeps the stored order and drops inactive methods.
    db().execute("UPDATE payment_methods SET isActive = 0 WHERE name = 'Cash'");
    reload();
    QStringList active;
    for (const auto& m : p.activePaymentMethods()) active << m.name;
    EXPECT_EQ(active, (QStringList{"Voucher", "Mpesa", "Card"}));
}

TEST_F(PeopleTest, ExpenseRangeTotalsSkipVoidedButTheListShowsThem) {
    auto& p = start();
    loginAdmin();
    const DateTime day = env.clock().now().startOfDay();
    runTask(p.addExpense(expense("Fuel", 250, day.addSecs(3600))));
    EXPECT_EQ(auditRows().back()["action"], "expenseAdded");
    EXPECT_EQ(auditRows().back()["details"], "Expense: Fuel, KSh 250.0");
    runTask(p.addExpense(expense("Lunch", 12.5, day.addSecs(7200))));
    runTask(p.addExpense(expense("Old rent", 1000, day.addDays(-10))));
    const qint64 lunch = value("SELECT id FROM expenses WHERE description = 'Lunch'").get<qint64>();
    runTask(p.voidExpense(lunch, "Typo"));
    EXPECT_EQ(auditRows().back()["details"], QStringLiteral("Expense #%1 VOIDED. Reason: Typo").arg(lunch).toStdString());

    // For the range today to tomorrow, the total counts only Fuel (250): Lunch (12.5) is voided
    // and Old rent falls outside. expenses() still lists the voided Lunch next to Fuel.
    p.updateExpenseSummary(day, day.addDays(1));
    EXPECT_EQ(p.totalExpenses(), 250);
    EXPECT_EQ(p.expenses().size(), 2);
    // getFilteredExpenses drops voided entries as well as those outside the range.
    const auto filtered = p.getFilteredExpenses(day, day.addDays(1));
    ASSERT_EQ(filtered.size(), 1);
    EXPECT_EQ(filtered.first().description, "Fuel");
    EXPECT_EQ(p.getFilteredExpenses(std::nullopt, day).size(), 2);  // one bound: no range

    // Voiding again changes nothing but is still audited.
    const auto audits = auditRows().size();
    runTask(p.voidExpense(lunch, "Again"));
    // The first void reason stays.
    EXPECT_EQ(value("SELECT voidReason FROM expenses WHERE id = ?", {lunch}), "Typo");
    EXPECT_EQ(auditRows().size(), audits + 1);
    EXPECT_EQ(p.totalExpenses(), 250);  // the full load kept the summary's range
}

// 53 expenses one minute apart on a fixed day. They are listed newest first, so the first page
// runs E52 to E3 and the second page appends E2 to E0. A further load with nothing left notifies
// nothing.
TEST_F(PeopleTest, MoreExpensesAreAppendedAfterThoseShown) {
    const DateTime day = *DateTime::parse("2024-03-01T08:00:00");
    for (int i = 0; i < 53; ++i)
        db().insert("expenses", Json{{"description", str(QStringLiteral("E%1").arg(i))}, {"amount", 1.0},
                                     {"paymentMode", "Cash"}, {"dateTime", str(day.addSecs(i * 60).toIso())},
                                     {"isVoided", 0}, {"isSynced", 1}});
    auto& p = start();
    ASSERT_EQ(p.expenses().size(), 50);
    EXPECT_EQ(p.expenses().first().description, "E52");
    p.loadMoreExpenses(std::nullopt, std::nullopt);
    ASSERT_EQ(p.expenses().size(), 53);
    EXPECT_EQ(p.expenses().last().description, "E0");
    const int before = notifications;
    p.loadMoreExpenses(std::nullopt, std::nullopt);
    EXPECT_EQ(notifications, before);
}

}  // namespace
