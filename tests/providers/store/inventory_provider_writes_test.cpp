/*
 * Runs a table of store writes against one provider started over a seeded store (an item, a
 * member, a category and an admin password) and checks what each write does afterwards. For each
 * write, the recording cloud must show exactly the listed module uploads and the listed number of
 * added full synchronisations, and the provider must have ended at least one load pass. All cases
 * share one provider and run in table order, so later cases depend on earlier ones: voidExpense
 * voids the expense that addExpense made, and updateSupplier renames the supplier just added.
 */
#include <functional>

#include "providers/store/provider_fixture.h"
#include "support/password_hash.h"

namespace {

// What each write does after its store call: a full reload, then its own cloud step (an
// upload of named modules, a full synchronisation with a reload after it, both, or none).
// One table over writes of every kind, so that a write given another's step shows.
TEST_F(ProviderTest, EachWriteReloadsThenTakesItsOwnCloudStep) {
    const qint64 milk = addItem("Milk", 20, 100);
    addMember("0712345678", "Ann");
    db().insert("categories", Json{{"name", "Bakery"}, {"isSynced", 1}});
    // The same phrase is passed to clearAllTransactions, the last case in the table.
    setConfig("admin_password_hash", PasswordHash::make("Open-Sesame"));
    auto& p = start();  // the default "isolated" stock mode
    loginAdmin();
    int passes = 0;
    // Each load pass that ends counts as one reload; the loop resets this count before every case.
    QObject::connect(&p, &InventoryProvider::loadPassEnded, [&] { ++passes; });

    const auto idOf = [&](const char* sql) { return value(sql).get<qint64>(); };
    // The sale is recorded before the table so that voidSale has an id to void.
    const qint64 saleId = p.processSale([&] {
        Sale s;
        s.dateTime = env.clock().now();
        s.paymentMode = "Cash";
        SaleItem l;
        l.itemId = milk;
        l.itemName = "Milk";
        l.qty = 1;
        l.price = l.total = l.originalPrice = s.total = 100;
        s.items = {l};
        return s;
    }());
    // Lets the sale's own follow-up work run now, so none of it lands in the first case's
    // counters.
    processEvents();

    struct Case {
        const char* name;
        std::function<QCoro::Task<>()> write;
        QStringList uplinks;
        int fullSyncs;
    };
    // The order matters: voidExpense, voidSale and deleteItem act on rows made by earlier steps,
    // and clearAllTransactions runs last.
    const std::vector<Case> cases{
        {"addCategory", [&] { return p.addCategory("Dairy"); }, {}, 1},
        {"deleteCategory", [&] { return p.deleteCategory(idOf("SELECT id FROM categories WHERE name = 'Bakery'")); }, {}, 1},
        {"addSupplier", [&] { Supplier s; s.name = "Farmers Ltd"; return p.addSupplier(s); }, {}, 1},
        {"updateSupplier", [&] {
             Supplier s = p.suppliers().first();
             s.name = "Farmers Co";
             return p.updateSupplier(s);
         }, {}, 1},
        {"addCashier", [&] { Cashier c; c.name = "Jane"; c.pin = "4321"; return p.addCashier(c); }, {}, 1},
        {"addPaymentMethod", [&] { return p.addPaymentMethod("Voucher"); }, {}, 1},
        {"addExpense", [&] {
             Expense e;
             e.description = "Fuel";
             e.amount = 250;
             e.dateTime = env.clock().now();
             return p.addExpense(e);
         }, {}, 1},
        {"voidExpense", [&] { return p.voidExpense(idOf("SELECT id FROM expenses"), "Typo"); }, {}, 1},
        {"addAdjustment", [&] {
             StockAdjustment a;
             a.itemId = milk;
             a.itemName = "Milk";
             a.quantity = -1;
             a.reason = "Damage";
             a.dateTime = env.clock().now();
             return p.addAdjustment(a);
         }, {}, 1},
        {"updateMember", [&] {
             Member m = *DatabaseService::instance().getMemberByPhone("0712345678");
             m.name = "Ann W";
             return p.updateMember(m);
         }, {"members"}, 1},
        {"recordMemberPayment", [&] { return p.recordMemberPayment("0712345678", "Cash", 10); },
         {"members", "member_transactions"}, 0},
        {"voidSale", [&] { return p.voidSale(saleId, "Wrong item"); }, {"sales"}, 0},
        {"deleteItem", [&] { return p.deleteItem(milk); }, {}, 1},
        {"clearAllTransactions", [&] { return p.clearAllTransactions("Open-Sesame"); }, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cloud->uplinks.clear();
        // Full synchronisations are checked as a difference from this count, because the counter
        // itself is never cleared.
        const int syncs = cloud->fullSyncs;
        passes = 0;
        // The reload is checked as soon as the awaited write finishes, so it has to happen inside
        // the write's own task.
        runTask(c.write());
        EXPECT_GE(passes, 1);
        // Cloud steps may be scheduled after the task returns, so events are pumped before the
        // recorder is checked.
        processEvents(20);
        EXPECT_EQ(cloud->uplinks, c.uplinks);
        EXPECT_EQ(cloud->fullSyncs, syncs + c.fullSyncs);
        // A full synchronisation is followed by one more reload.
        if (c.fullSyncs) { EXPECT_GE(passes, 2); }
    }
    EXPECT_EQ(p.suppliers().first().name, "Farmers Co");
    EXPECT_EQ(p.categories().size(), 2);
}

}  // namespace
