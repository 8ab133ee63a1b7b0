/*
 * Tests for the cashier, payment method and expense parts of the store. A login matches the PIN
 * text exactly, and cashier and payment method writes round-trip every field and clear the sync
 * flag. Payment methods are listed by their order index. ExpenseTest seeds four noon expenses on
 * 1–4 March with Lunch voided. Its tests cover range, void and paging filters, totals that leave
 * voided rows out, voiding that keeps the first reason, the device id fallback, and a failing
 * insert that names a missing cashier.
 */
#include "models/cashier.h"
#include "models/expense.h"
#include "models/payment_method.h"
#include "services/database/records_store_fixture.h"

namespace {

using PeopleTest = RecordsStoreTest;

Cashier makeCashier(const QString& name, const QString& pin, CashierRole role = CashierRole::regular) {
    Cashier c;
    c.name = name;
    c.pin = pin;
    c.role = role;
    return c;
}

Expense makeExpense(const QString& description, double amount, DateTime when) {
    Expense e;
    e.description = description;
    e.amount = amount;
    e.dateTime = when;
    return e;
}

// Noon by default, which the inclusive-range checks rely on when they move a bound by one
// microsecond.
DateTime day(int d, int hour = 12) { return DateTime::local(2024, 3, d, hour, 0, 0); }

std::vector<std::string> descriptions(const std::vector<Expense>& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(str(e.description));
    return out;
}

// ---- Cashiers ----

TEST_F(PeopleTest, LoginMatchesThePinExactlyAndTheLowestIdWins) {
    // The new store's Admin (id 1) has the PIN 1234.
    const qint64 bob = store().insertCashier(makeCashier("Bob", "1234"));
    const qint64 eve = store().insertCashier(makeCashier("Eve", "0007", CashierRole::manager));
    // Bob must get an id after the Admin's 1, so the PIN 1234 is shared by two cashiers.
    ASSERT_GT(bob, 1);

    struct Case {
        const char* pin;
        std::optional<qint64> id;
    };
    // 1234 resolves to Admin's id 1 rather than Bob, so the lowest id wins. 7 does not match 0007,
    // and surrounding spaces are not trimmed: PINs compare as exact text, not as numbers.
    for (const Case& c : std::vector<Case>{{"1234", 1}, {"0007", eve}, {"7", std::nullopt}, {" 0007", std::nullopt},
                                           {"0007 ", std::nullopt}, {"", std::nullopt}, {"9999", std::nullopt}}) {
        const auto who = store().login(c.pin);
        EXPECT_EQ(who ? who->id : std::nullopt, c.id) << "'" << c.pin << "'";
    }
    EXPECT_EQ(store().login("1234")->role, CashierRole::admin);

    store().insertCashier(makeCashier("Pad", " 55 "));
    // A PIN with spaces round it is stored and matched verbatim.
    EXPECT_EQ(store().login(" 55 ")->name, "Pad");
}

TEST_F(PeopleTest, CashierWritesKeepEveryFieldAndClearTheSyncFlag) {
    Cashier c = makeCashier("Ann", "4321", CashierRole::manager);
    c.permissions = QStringList{"pos", "expenses"};
    c.imagePath = QStringLiteral("/photos/ann.png");
    c.id = store().insertCashier(c);
    // Sets the flag on every row, the Admin's included, so the next check can tell which row the
    // update touched.
    db().execute("UPDATE cashiers SET isSynced = 1");

    c.permissions = QStringList{"pos"};
    c.pin = QStringLiteral("1111");
    EXPECT_EQ(store().updateCashier(c), 1);
    const auto all = store().getCashiers();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].name, "Admin");
    // The update changed the permissions and PIN, and every field reads back as written.
    EXPECT_EQ(all[1], c);
    EXPECT_EQ(db().queryValue("SELECT isSynced FROM cashiers WHERE id = ?", {*c.id}), 0);
    // Only the updated row loses its sync flag; the Admin keeps the 1 set above.
    EXPECT_EQ(db().queryValue("SELECT isSynced FROM cashiers WHERE id = 1"), 1);

    Cashier ghost = makeCashier("Ghost", "0000");
    ghost.id = 77;
    // An id with no row updates nothing and returns 0 instead of failing.
    EXPECT_EQ(store().updateCashier(ghost), 0);
}

// ---- Payment methods ----

TEST_F(PeopleTest, PaymentMethodsComeInTheirOrderAndUpdatesWriteTheRecord) {
    PaymentMethod voucher;
    voucher.name = QStringLiteral("Voucher");
    voucher.isActive = true;
    // Multiplying every index by ten opens gaps, so a new method can take an index that sits
    // between two existing ones.
    db().execute("UPDATE payment_methods SET orderIndex = orderIndex * 10");
    voucher.orderIndex = 25;  // between "MPESA STK" and "Card"
    voucher.id = store().insertPaymentMethod(voucher);

    std::vector<std::string> names;
    for (const auto& m : store().getPaymentMethods()) names.push_back(str(m.name));
    EXPECT_EQ(names, (std::vector<std::string>{"Mpesa", "Cash", "MPESA STK", "Voucher", "Card", "Member", "Points"}));

    db().execute("UPDATE payment_methods SET isSynced = 1");
    PaymentMethod renamed = voucher;
    renamed.name = QStringLiteral("Gift voucher");
    EXPECT_EQ(store().updatePaymentMethod(renamed), 1);
    const auto row = *db().queryOne("SELECT * FROM payment_methods WHERE id = ?", {*voucher.id});
    // The rename writes the whole record, and reading it back gives the same fields.
    EXPECT_EQ(PaymentMethod::fromMap(row), renamed);
    EXPECT_EQ(row["isSynced"], 0);
}

// ---- Expenses ----

struct ExpenseTest : PeopleTest {
    ExpenseTest() {
        // Each expense falls at noon on days 1 to 4. Voiding Lunch leaves three valid rows
        // totalling 700.5.
        store().insertExpense(makeExpense("Fuel", 500, day(1)));
        store().insertExpense(makeExpense("Bags", 120.5, day(2)));
        const qint64 lunch = store().insertExpense(makeExpense("Lunch", 300, day(3)));
        store().insertExpense(makeExpense("Ice", 80, day(4)));
        store().voidExpense(lunch, "Entered twice");
    }
};

TEST_F(ExpenseTest, ListsFilterByRangeAndVoidedFlag) {
    using Names = std::vector<std::string>;
    // Newest first, with voided rows included by default.
    EXPECT_EQ(descriptions(store().getExpenses()), (Names{"Ice", "Lunch", "Bags", "Fuel"}));
    EXPECT_EQ(descriptions(store().getExpenses(std::nullopt, {.includeVoided = false})), (Names{"Ice", "Bags", "Fuel"}));
    EXPECT_EQ(descriptions(store().getExpenses(std::nullopt, {.start = day(2), .end = day(3)})), (Names{"Lunch", "Bags"}));
    // Both bounds are included, to the microsecond of their texts.
    EXPECT_EQ(descriptions(store().getExpenses(std::nullopt, {.start = day(2, 12), .end = day(3, 12)})),
              (Names{"Lunch", "Bags"}));
    // Moving the start one microsecond past Bags's noon excludes Bags.
    EXPECT_EQ(descriptions(store().getExpenses(std::nullopt, {.start = day(2, 12).addMicros(1), .end = day(3, 12)})),
              (Names{"Lunch"}));
    // One bound alone is ignored.
    EXPECT_EQ(descriptions(store().getExpenses(std::nullopt, {.start = day(3)})).size(), 4u);
    EXPECT_EQ(descriptions(store().getExpenses(std::nullopt, {.end = day(1)})).size(), 4u);
    // The first argument is a limit. It combines with an offset, and the offset counts only the
    // rows left after voided ones are filtered out.
    EXPECT_EQ(descriptions(store().getExpenses(2)), (Names{"Ice", "Lunch"}));
    EXPECT_EQ(descriptions(store().getExpenses(2, {.offset = 2})), (Names{"Bags", "Fuel"}));
    EXPECT_EQ(descriptions(store().getExpenses(2, {.offset = 1, .includeVoided = false})), (Names{"Bags", "Fuel"}));
}

TEST_F(ExpenseTest, TotalsNeverCountVoidedOnes) {
    // The valid rows are 500 + 120.5 + 80, which is 700.5; Lunch's 300 is left out.
    EXPECT_DOUBLE_EQ(store().getTotalExpenses(), 700.5);
    // Lunch is voided, so the range 2–3 March totals only Bags.
    EXPECT_DOUBLE_EQ(store().getTotalExpenses(day(2), day(3)), 120.5);
    // A lone start bound is ignored, so this is the full total again.
    EXPECT_DOUBLE_EQ(store().getTotalExpenses(day(3), std::nullopt), 700.5);
    EXPECT_EQ(store().getTotalExpenses(day(10), day(11)), 0.0);

    // A row from an older store whose flag is null counts as neither voided nor valid.
    db().execute("INSERT INTO expenses (description, amount, paymentMode, dateTime, isVoided) "
                 "VALUES ('Old', 1000, 'Cash', '2024-03-02T09:00:00.000', NULL)");
    EXPECT_DOUBLE_EQ(store().getTotalExpenses(), 700.5);
    EXPECT_EQ(store().getExpenses(std::nullopt, {.includeVoided = false}).size(), 3u);
    // The null-flag row appears only when voided rows are included.
    EXPECT_EQ(store().getExpenses().size(), 5u);

    db().execute("DELETE FROM expenses");
    EXPECT_EQ(store().getTotalExpenses(), 0.0);
}

TEST_F(ExpenseTest, VoidingKeepsTheFirstReasonAndIgnoresUnknownIds) {
    const qint64 lunch = db().queryValue("SELECT id FROM expenses WHERE description = 'Lunch'").get<qint64>();
    db().execute("UPDATE expenses SET isSynced = 1");
    // Voiding an already voided row keeps its first reason and leaves its sync flag as it was.
    store().voidExpense(lunch, "Second reason");
    // An id with no row is ignored without an error.
    store().voidExpense(9999, "Nothing");
    const auto row = *db().queryOne("SELECT * FROM expenses WHERE id = ?", {lunch});
    EXPECT_EQ(row["voidReason"], "Entered twice");
    EXPECT_EQ(row["amount"], 300.0);
    EXPECT_EQ(row["isSynced"], 1);

    const qint64 ice = db().queryValue("SELECT id FROM expenses WHERE description = 'Ice'").get<qint64>();
    store().voidExpense(ice, "Returned");
    const Expense voided = Expense::fromMap(*db().queryOne("SELECT * FROM expenses WHERE id = ?", {ice}));
    EXPECT_TRUE(voided.isVoided);
    EXPECT_EQ(voided.voidReason, "Returned");
    // The first void of Ice sets the flag and the reason and clears the sync flag.
    EXPECT_EQ(db().queryValue("SELECT isSynced FROM expenses WHERE id = ?", {ice}), 0);
}

TEST_F(PeopleTest, ExpenseTakesItsOwnDeviceIdElseTheTerminalsElseNone) {
    const auto deviceOf = [&](const Expense& e) {
        const qint64 id = store().insertExpense(e);
        // Every expense insert is written unsynced, whichever device id it ends up with.
        EXPECT_EQ(db().queryValue("SELECT isSynced FROM expenses WHERE id = ?", {id}), 0);
        return db().queryValue("SELECT deviceId FROM expenses WHERE id = ?", {id});
    };
    Expense e = makeExpense("Fuel", 500, day(1));
    e.deviceId = QString();
    // An empty own id with no terminal identity saved stores no device id at all.
    EXPECT_TRUE(deviceOf(e).is_null());

    store().saveSystemConfig("app_instance_id", "PC01_ab12");
    EXPECT_EQ(deviceOf(e), "PC01_ab12");
    e.deviceId.reset();
    // A reset optional behaves like an empty id: both fall back to the terminal's id.
    EXPECT_EQ(deviceOf(e), "PC01_ab12");
    e.deviceId = QStringLiteral("TILL-2");
    EXPECT_EQ(deviceOf(e), "TILL-2");
}

TEST_F(PeopleTest, ExpenseNamingAMissingCashierFails) {
    Expense e = makeExpense("Fuel", 500, day(1));
    e.cashierId = 42;
    // A cashier id with no row makes the insert fail, unlike an audit entry, which would simply
    // drop the cashier.
    EXPECT_THROW(store().insertExpense(e), SqliteError);
    // This failure adds no logged tag, and no expense row is left behind.
    EXPECT_TRUE(loggedTags().empty());
    EXPECT_EQ(count("expenses"), 0);
}

}  // namespace
