#include <functional>

#include "providers/devices/printer_test_provider.h"
#include "providers/start/pin_attempt_limiter.h"
#include "providers/store/provider_fixture.h"
#include "providers/store/write_rights.h"
#include "support/password_hash.h"

namespace {

const QString kPassword = QStringLiteral("Open-Sesame");

struct RightsTest : ProviderTest {
    RightsTest() { setConfig("admin_password_hash", PasswordHash::make(kPassword)); }

    // The error of a write, empty when it went through.
    template <typename T>
    QString outcome(QCoro::Task<T>&& task) {
        try {
            runTask(std::move(task));
        } catch (const std::exception& e) {
            return errorText(e);
        }
        return {};
    }
    qint64 count(const char* sql) { return value(sql).get<qint64>(); }
};

struct Person {
    CashierRole role;
    const char* permissions;
};

// Every guarded write, tried by a cashier who holds its right, by one who does not, and with
// nobody logged in: only the first goes through; the others are refused with
// "Permission denied" and leave the store as it was.
TEST_F(RightsTest, EachWriteChecksTheCashiersRightItself) {
    const qint64 milk = addItem("Milk", 20, 100);
    auto& p = start();
    p.updateSettings({.backupPath = env.path("backups")});
    loginAdmin();
    const QString backup = runTask(p.backupNow());
    p.logout();

    PrinterTestProvider printer(PrinterTestProvider::Timing{}, false);
    printer.setCashierSource([&] { return p.currentCashier(); });
    int printerToasts = 0;
    PrinterTestProvider::setErrorToastSink([&](const QString& text) {
        EXPECT_EQ(text, "[Receipt Printer] Permission denied");
        ++printerToasts;
    });
    int made = 0;
    qint64 saleId = 0;

    struct Case {
        const char* name;
        Person allowed;
        Person refused;
        // What the write needs first, the write, and a reading of the store that it changes.
        std::function<void()> prepare;
        std::function<QCoro::Task<>()> write;
        std::function<std::string()> state;
    };
    const auto nothing = [] {};
    const std::vector<Case> cases{
        {"addItem", {CashierRole::manager, "items"}, {CashierRole::regular, "items,settings"}, nothing,
         [&]() -> QCoro::Task<> {
             Item item;
             item.code = QStringLiteral("NEW-%1").arg(++made);
             item.name = "Bread";
             item.price = 60;
             item.categoryId = 1;
             co_await p.addItem(item);
         },
         [&] { return std::to_string(count("SELECT COUNT(*) FROM items")); }},
        {"updateItem", {CashierRole::admin, ""}, {CashierRole::manager, "stock_levels,adjustments"}, nothing,
         [&] {
             Item item = *p.findItemById(milk);
             item.price += 5;
             return p.updateItem(item);
         },
         [&] { return value("SELECT price FROM items WHERE id = ?", {milk}).dump(); }},
        {"addAdjustment", {CashierRole::manager, ""}, {CashierRole::regular, "adjustments,stock_levels,items"}, nothing,
         [&] {
             StockAdjustment a;
             a.itemId = milk;
             a.itemName = "Milk";
             a.quantity = -1;
             a.reason = "Damage";
             a.dateTime = env.clock().now();
             return p.addAdjustment(a);
         },
         [&] { return std::to_string(count("SELECT COUNT(*) FROM stock_adjustments")); }},
        {"restore", {CashierRole::manager, "settings"}, {CashierRole::manager, "items,adjustments"},
         // The store goes back to the backup: a member made since is gone again.
         [&] { addMember(QStringLiteral("07%1").arg(10000000 + ++made), "Ann"); },
         [&] { return p.restore(backup, kPassword); },
         [&] { return std::to_string(count("SELECT COUNT(*) FROM members")); }},
        {"clearAllTransactions", {CashierRole::regular, "settings"}, {CashierRole::manager, "items"},
         [&] {
             Expense e;
             e.description = "Fuel";
             e.amount = 250;
             e.dateTime = env.clock().now();
             DatabaseService::instance().insertExpense(e);
         },
         [&] { return p.clearAllTransactions(kPassword); },
         [&] { return std::to_string(count("SELECT COUNT(*) FROM expenses")); }},
        // A manager given a list of rights voids only with "can_void_sale" among them.
        {"voidSale", {CashierRole::manager, ""}, {CashierRole::manager, "sales_reports,pos"},
         [&] {
             saleId = db().insert("sales", Json{{"dateTime", str(env.clock().now().toIso())}, {"total", 100.0},
                                                {"paymentMode", "Cash"}, {"isVoided", 0}});
         },
         [&] { return p.voidSale(saleId, "Mistake"); },
         [&] { return std::to_string(count("SELECT COUNT(*) FROM sales WHERE isVoided = 1")); }},
        // A profile, its credit limit among it, and a repayment belong to the member directory.
        {"updateMember", {CashierRole::regular, "members"}, {CashierRole::manager, "pos,sales_reports"},
         [&] {
             if (!p.findMemberByPhone("0722000001")) addMember("0722000001", "Wanjiru");
         },
         [&] {
             Member m = *p.findMemberByPhone("0722000001");
             m.creditLimit += 5000;
             return p.updateMember(m);
         },
         [&] { return value("SELECT creditLimit FROM members WHERE phone = '0722000001'").dump(); }},
        {"recordMemberPayment", {CashierRole::regular, "members"}, {CashierRole::regular, "pos"},
         [&] {
             if (!p.findMemberByPhone("0722000001")) addMember("0722000001", "Wanjiru");
             db().execute("UPDATE members SET credit = 900 WHERE phone = '0722000001'");
         },
         [&] { return p.recordMemberPayment("0722000001", "Cash", 100); },
         [&] { return value("SELECT credit FROM members WHERE phone = '0722000001'").dump(); }},
        {"voidExpense", {CashierRole::regular, "expenses"}, {CashierRole::manager, "pos,members"},
         [&] {
             Expense e;
             e.description = "Fare";
             e.amount = 100;
             e.dateTime = env.clock().now();
             DatabaseService::instance().insertExpense(e);
         },
         [&] { return p.voidExpense(count("SELECT MAX(id) FROM expenses"), "Typo"); },
         [&] { return std::to_string(count("SELECT COUNT(*) FROM expenses WHERE isVoided = 1")); }},
        {"printer updateConfig", {CashierRole::manager, ""}, {CashierRole::regular, "settings"}, nothing,
         [&]() -> QCoro::Task<> {
             PrinterConfig c = printer.config;
             c.headers[0].content = QStringLiteral("Header %1").arg(++made);
             if (!printer.updateConfig(c)) throw AppError(WriteRights::kDeniedText);
             co_return;
         },
         [&] {
             const auto saved = DatabaseService::instance().getHardwareConfig(QLatin1String(PrinterTestProvider::kConfigKey));
             return saved ? str(*saved) : std::string("none");
         }},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::optional<Person>& who : {std::optional<Person>(c.refused), std::optional<Person>()}) {
            SCOPED_TRACE(who ? "without the right" : "nobody logged in");
            if (who) loginAs(who->role, who->permissions);
            c.prepare();
            const std::string before = c.state();
            EXPECT_EQ(outcome(c.write()), "Permission denied");
            EXPECT_EQ(c.state(), before);
            p.logout();
        }
        loginAs(c.allowed.role, c.allowed.permissions);
        c.prepare();
        const std::string before = c.state();
        EXPECT_EQ(outcome(c.write()), "");
        EXPECT_NE(c.state(), before);
        p.logout();
    }
    // The printer's refusals each showed on its slot.
    EXPECT_EQ(printerToasts, 2);
    PrinterTestProvider::setErrorToastSink({});
}

// The pages edit the printer's public copy before they ask for the save: a refused save puts
// the stored copy back, so a later save (a link's "last seen") cannot write the edit.
TEST_F(RightsTest, ARefusedPrinterEditIsTakenBackFromTheSlot) {
    auto& p = start();
    PrinterTestProvider printer(PrinterTestProvider::Timing{}, false);
    printer.setCashierSource([&] { return p.currentCashier(); });
    loginAdmin();
    PrinterConfig saved = printer.config;
    saved.headers[0].content = "MAMA NJERI BUTCHERY";
    ASSERT_TRUE(printer.updateConfig(saved));
    p.logout();

    loginAs(CashierRole::regular, "settings");
    printer.config.headers[0].content = "Free beer";
    EXPECT_FALSE(printer.updateConfig(printer.config));
    EXPECT_EQ(printer.config.headers[0].content, "MAMA NJERI BUTCHERY");
    printer.labelConfig.labelWidth = 99;
    EXPECT_FALSE(printer.updateLabelConfig(printer.labelConfig));
    EXPECT_EQ(printer.labelConfig.labelWidth, PrinterConfig::newLabelConfig().labelWidth);
    EXPECT_FALSE(printer.setBaudRate(115200));
    EXPECT_EQ(printer.config.baudRate, saved.baudRate);
    printer._saveConfig();
    EXPECT_EQ(PrinterConfig::fromJson(parseJson(*DatabaseService::instance().getHardwareConfig(
                                          QLatin1String(PrinterTestProvider::kConfigKey))))
                  .headers[0]
                  .content,
              "MAMA NJERI BUTCHERY");
}

// The restore and the purge check the administrator password themselves and count wrong ones
// like PINs, with a count of their own that the store keeps.
TEST_F(RightsTest, WrongAdminPasswordsAreCountedAndPauseTheRestoreAndThePurge) {
    auto& p = start();
    p.updateSettings({.backupPath = env.path("backups")});
    loginAdmin();
    const QString backup = runTask(p.backupNow());
    Expense fuel;
    fuel.description = "Fuel";
    fuel.amount = 250;
    fuel.dateTime = env.clock().now();
    DatabaseService::instance().insertExpense(fuel);

    // Wrong ones through every door (the dialog's check, the purge, the restore) count together.
    EXPECT_EQ(p.verifyAdminPassword("open-sesame"), "Verification failed");
    EXPECT_EQ(config("admin_password_limiter").value_or("").section(';', 0, 0), "1");
    for (int i = 2; i < PinAttemptLimiter::kMaxAttempts; ++i)
        EXPECT_EQ(outcome(i % 2 ? p.restore(backup, "guess") : p.clearAllTransactions("guess")), "Verification failed") << i;
    EXPECT_EQ(outcome(p.clearAllTransactions("")), "Too many attempts. Try again in 30 s.");
    // While paused even the right one is refused, and nothing was purged.
    EXPECT_EQ(outcome(p.clearAllTransactions(kPassword)), "Too many attempts. Try again in 30 s.");
    EXPECT_EQ(p.verifyAdminPassword(kPassword), "Too many attempts. Try again in 30 s.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM expenses"), 1);
    // The PIN pad keeps its own count.
    EXPECT_EQ(PinAttemptLimiter::instance().failures(), 0);
    EXPECT_FALSE(PinAttemptLimiter::instance().isLocked());

    env.clock().advanceSecs(30);
    EXPECT_EQ(p.verifyAdminPassword(kPassword), std::nullopt);
    EXPECT_EQ(outcome(p.clearAllTransactions(kPassword)), "");
    EXPECT_EQ(count("SELECT COUNT(*) FROM expenses"), 0);
    // A success forgets the wrong ones and the lockouts.
    EXPECT_EQ(config("admin_password_limiter"), "0;0;");
}

}  // namespace
