/*
 * Exercises the provider's sale path end to end against a real store: `processSale` writes the
 * sale, its lines, selection counts and an audit entry as one unit, sends uplinks, and refreshes
 * the screens' pages only after the current event. The helpers `line` and `part` build
 * undiscounted lines and split-payment parts. `SaleTest::sale` totals its lines and stamps the
 * fixture clock, and `points` reads a member's balance straight from the store. Later tests cover
 * points by payment mode, per-line discounts, voiding, the backup after a sale and `canAutoBuild`
 * over nested components.
 */
#include <QFile>

#include "providers/store/provider_fixture.h"

namespace {

// Each line starts undiscounted: its original price is its price and its total is qty times price,
// so 3 at 500 gives 1500.
SaleItem line(std::optional<qint64> itemId, const QString& name, double qty, double price) {
    SaleItem l;
    l.itemId = itemId;
    l.itemName = name;
    l.qty = qty;
    l.price = price;
    l.total = qty * price;
    l.originalPrice = price;
    return l;
}

SalePayment part(const QString& method, double amount) {
    SalePayment p;
    p.method = method;
    p.amount = amount;
    return p;
}

struct SaleTest : ProviderTest {
    // The sale's total is the sum of its line totals, and its time comes from the fixture's clock,
    // so audit texts and backup names are predictable.
    Sale sale(QList<SaleItem> lines, const QString& mode = "Cash", std::optional<QString> phone = {}) {
        Sale s;
        s.dateTime = env.clock().now();
        s.items = lines;
        s.paymentMode = mode;
        s.memberPhone = phone;
        for (const auto& l : lines) s.total += l.total;
        return s;
    }
    double points(const QString& phone) {
        return value("SELECT points FROM members WHERE phone = ?", {phone}).get<double>();
    }
};

TEST_F(SaleTest, ASaleIsRecordedAuditedShownAndUploaded) {
    const qint64 milk = addItem("Milk", 20, 500);
    addCashier("Jane", "4321");
    auto& p = start();
    ASSERT_TRUE(p.login("4321"));
    const int before = notifications;
    const qint64 id = p.processSale(sale({line(milk, "Milk", 3, 500)}));
    EXPECT_GT(id, 0);
    // The total is written with one decimal: 3 × 500 = 1500 gives "KSh 1500.0".
    EXPECT_EQ(auditRows().back()["details"], QStringLiteral("Sale #%1 created. Total: KSh 1500.0").arg(id).toStdString());
    EXPECT_EQ(auditRows().back()["action"], "saleCreated");
    EXPECT_EQ(value("SELECT cashierId FROM sales WHERE id = ?", {id}), *p.currentCashier()->id);
    EXPECT_EQ(value("SELECT count FROM item_selections WHERE itemId = ?", {milk}), 1);
    EXPECT_EQ(cloud->uplinks, QStringList{"sales"});
    // Stock is still 20 right after the call because the page reload is queued, and it only shows
    // 17 once events run.
    EXPECT_EQ(p.items().first().stockQuantity, 20);  // the page follows after the current event
    processEvents();
    EXPECT_EQ(p.items().first().stockQuantity, 17);
    EXPECT_GE(notifications - before, 2);
}

// The sale, its selection counts and its audit entry stand or fall together.
TEST_F(SaleTest, ASaleWhoseAuditEntryCannotBeWrittenLeavesNothingBehind) {
    const qint64 milk = addItem("Milk", 20, 500);
    auto& p = start();
    const auto audits = auditRows().size();
    // Each pass makes a different insert abort after the sale row has already been written, so
    // every check below proves a rollback, not a sale that was never started.
    for (const char* table : {"audit_logs", "item_selections"}) {
        SCOPED_TRACE(table);
        // A write that fails part way, as a full disk would.
        db().execute(std::string("CREATE TRIGGER fail_step BEFORE INSERT ON ") + table +
                     " BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");
        EXPECT_ANY_THROW(p.processSale(sale({line(milk, "Milk", 3, 500)})));
        // The trigger is dropped before the checks and before the next pass, which creates a
        // trigger of the same name on the other table.
        db().execute("DROP TRIGGER fail_step");
        EXPECT_EQ(value("SELECT COUNT(*) FROM sales").get<qint64>(), 0);
        EXPECT_EQ(value("SELECT COUNT(*) FROM sale_items").get<qint64>(), 0);
        EXPECT_EQ(value("SELECT stockQuantity FROM items WHERE id = ?", {milk}).get<double>(), 20);
        EXPECT_EQ(value("SELECT COUNT(*) FROM item_selections").get<qint64>(), 0);
        EXPECT_EQ(auditRows().size(), audits);
    }
    // The trailing space in the LIKE pattern stops "Sale #1" from also matching "Sale #10" and the
    // like.
    const qint64 id = p.processSale(sale({line(milk, "Milk", 3, 500)}));
    EXPECT_EQ(value("SELECT COUNT(*) FROM audit_logs WHERE details LIKE ?", {"Sale #" + std::to_string(id) + " %"})
                  .get<qint64>(),
              1);
}

TEST_F(SaleTest, AutomaticBackupFollowsASale) {
    const qint64 milk = addItem("Milk", 20, 500);
    auto& p = start();
    // The backup after a sale runs asynchronously, so the loop below spins the event loop in 10 ms
    // steps for up to 5 s until the date appears.
    p.updateSettings({.autoBackup = true, .backupPath = env.path("backups")});
    p.processSale(sale({line(milk, "Milk", 1, 500)}));
    QElapsedTimer t;
    t.start();
    while (!p.settings().lastBackupDate && t.elapsed() < 5000) processEvents(10);
    // The date is the fixture clock's, both in the setting and in the file name's date part.
    EXPECT_EQ(p.settings().lastBackupDate, "2024-03-05 10:00");
    EXPECT_EQ(env.prefs().getString("last_backup_date"), "2024-03-05 10:00");
    EXPECT_TRUE(QFile::exists(env.path("backups/Kalvoro_Backup_20240305.db")));
    EXPECT_EQ(auditRows().back()["details"], "Backup created: Kalvoro_Backup_20240305.db");
}

TEST_F(SaleTest, LinesResolveByIdThenByExactName) {
    const qint64 milk = addItem("Milk", 20, 50, Json{{"isWeighted", 1}, {"costPrice", 30.0}});
    addItem("Milk Powder", 20, 50, Json{{"selectionCount", 9}});
    auto& p = start();
    p.setSearchQuery("Powder");
    reload();  // Milk is no longer on the page
    // Id 4242 is not in the store, so the first line falls back to the name. The second line has
    // no id at all. Both must reach "Milk", not "Milk Powder", even though the page holds only
    // "Milk Powder" and it was selected more often.
    const qint64 id = p.processSale(sale({line(4242, "Milk", 2, 50), line(std::nullopt, "Milk", 1, 50)}));
    const auto lines = rows("SELECT itemId, isWeighted, uom FROM sale_items WHERE saleId = ? ORDER BY id", {id});
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& l : lines) {
        EXPECT_EQ(l["itemId"], milk);
        EXPECT_EQ(l["isWeighted"], 1);
        EXPECT_EQ(l["uom"], "kg");
    }
}

TEST_F(SaleTest, AnUnknownItemFailsTheSaleAndNothingFollowsIt) {
    auto& p = start();
    const int before = notifications;
    try {
        p.processSale(sale({line(std::nullopt, "Ghost", 1, 10)}));
        FAIL() << "the sale was recorded";
    } catch (const AppError& e) {
        // The unknown name is quoted in the message, and the sale stops before any row, audit
        // entry, uplink or notification.
        EXPECT_EQ(e.message(),
                  "Transaction Error: Item \"Ghost\" not found in inventory. Please reload catalog.");
    }
    processEvents();
    EXPECT_EQ(value("SELECT COUNT(*) FROM sales"), 0);
    EXPECT_TRUE(auditRows().empty());
    EXPECT_TRUE(cloud->uplinks.isEmpty());
    EXPECT_EQ(notifications, before);
}

TEST_F(SaleTest, PointsFollowThePaymentMode) {
    const qint64 granting = addItem("Soap", 50, 100, Json{{"grantPoints", 1}, {"pointsPerUnit", 1.5}});
    const qint64 plain = addItem("Salt", 50, 100);
    const QString phone = "0712345678";
    addMember(phone, "Amina");
    auto& p = start();
    const QList<SaleItem> lines{line(granting, "Soap", 2, 100), line(plain, "Salt", 3, 100)};

    // Cash with a member earns points only on granting items: Soap gives 2 × 1.5 = 3 points and
    // Salt none. The member and its transaction are uploaded after the sale.
    p.processSale(sale(lines, "Cash", phone));
    EXPECT_DOUBLE_EQ(points(phone), 3);
    EXPECT_EQ(cloud->uplinks, (QStringList{"sales", "members", "member_transactions"}));

    p.updateSettings({.pointWorth = 1.5});
    Sale byPoints = sale({line(plain, "Salt", 4.5, 100)}, "Points", phone);
    // At a point worth of 1.5, paying 4.5 × 100 = 450 in points costs 450 / 1.5 = 300 points,
    // leaving 3 − 300 = −297.
    p.processSale(byPoints);  // total 450 at 1.5 a point
    EXPECT_DOUBLE_EQ(points(phone), 3 - 300);

    // The "Member" mode with the same lines leaves the balance unchanged at −297.
    p.processSale(sale(lines, "Member", phone));
    EXPECT_DOUBLE_EQ(points(phone), -297);

    p.updateSettings({.pointWorth = 1.0});
    // The total is 10/3 × 90 = 300, and 10/3 × 1.5 = 5 points are earned. Only the Points part of
    // 100, at worth 1.0, is spent: −297 + 5 − 100 = −392. EXPECT_NEAR allows for 10/3 not being
    // exact.
    Sale split = sale({line(granting, "Soap", 10.0 / 3, 90)}, "Split", phone);  // earns 5 points
    split.payments = {part("Cash", 200), part("Points", 100)};
    p.processSale(split);
    EXPECT_NEAR(points(phone), -297 - 95, 1e-9);

    cloud->uplinks.clear();
    // An empty phone counts as no member: only the sale is uploaded.
    p.processSale(sale(lines, "Cash", QString()));
    EXPECT_EQ(cloud->uplinks, QStringList{"sales"});
}

TEST_F(SaleTest, EachLineKeepsItsOwnDiscount) {
    const qint64 milk = addItem("Milk", 20, 100);
    auto& p = start();
    SaleItem discounted = line(milk, "Milk", 1, 80);
    discounted.isDiscounted = true;
    discounted.originalPrice = 100;
    // The sale is marked discounted when any one line is. Each line keeps its own flag, while both
    // lines keep an original price of 100.
    const qint64 id = p.processSale(sale({discounted, line(milk, "Milk", 1, 100)}));
    const auto lines = rows("SELECT isDiscounted, originalPrice FROM sale_items WHERE saleId = ? ORDER BY id", {id});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["isDiscounted"], 1);
    EXPECT_EQ(lines[0]["originalPrice"], 100.0);
    EXPECT_EQ(lines[1]["isDiscounted"], 0);
    EXPECT_EQ(lines[1]["originalPrice"], 100.0);
    EXPECT_EQ(value("SELECT isDiscounted FROM sales WHERE id = ?", {id}), 1);
}

TEST_F(SaleTest, TheMemberListIsRefreshedForTheCurrentSearchFromItsFirstPage) {
    const qint64 milk = addItem("Milk", 20, 100);
    // Sixty members against a page of fifty, with zero-padded names so that "Member 00" sorts
    // first.
    for (int i = 0; i < 60; ++i)
        addMember(QStringLiteral("07%1").arg(i, 8, 10, QLatin1Char('0')), QStringLiteral("Member %1").arg(i, 2, 10, QLatin1Char('0')));
    auto& p = start();
    ASSERT_EQ(p.members().size(), 50);
    EXPECT_TRUE(p.hasMoreMembers());
    p.processSale(sale({line(milk, "Milk", 1, 100)}));
    processEvents();
    EXPECT_EQ(p.members().size(), 50);
    EXPECT_TRUE(p.hasMoreMembers());
    // After a sale the member list is reloaded from its first page, not extended: still fifty,
    // more still available, starting at "Member 00".
    EXPECT_EQ(p.members().first().name, "Member 00");
}

TEST_F(SaleTest, VoidingIsAuditedEveryTimeAndReloads) {
    const qint64 milk = addItem("Milk", 20, 100);
    auto& p = start();
    const qint64 id = p.processSale(sale({line(milk, "Milk", 2, 100)}));
    processEvents();
    loginAdmin();
    cloud->uplinks.clear();
    // The first void puts the 2 sold units back (18 → 20).
    runTask(p.voidSale(id, "Wrong item"));
    EXPECT_EQ(p.items().first().stockQuantity, 20);
    EXPECT_EQ(auditRows().back()["details"], QStringLiteral("Sale #%1 was VOIDED. Reason: Wrong item").arg(id).toStdString());
    // A second void of the same sale is audited again, yet the stock stays at 20. The audit log
    // then holds the sale and both voids, three entries, and each void uploads the sale.
    runTask(p.voidSale(id, "Again"));
    EXPECT_EQ(p.items().first().stockQuantity, 20);
    EXPECT_EQ(auditRows().size(), 3u);
    processEvents();
    EXPECT_EQ(cloud->uplinks, (QStringList{"sales", "sales"}));

    const auto sales = p.getFilteredSales(false);
    ASSERT_EQ(sales.size(), 1);
    EXPECT_TRUE(sales.first().isVoided);
    const Sale detailed = p.loadSaleDetails(sales.first());
    EXPECT_EQ(detailed.items.size(), 1);
    // Loading details for a sale that already has its lines gives an equal sale.
    EXPECT_EQ(p.loadSaleDetails(detailed), detailed);
}

TEST_F(SaleTest, AutoBuildCheckFollowsComponentStock) {
    const qint64 box = addItem("Box", 2, 100, Json{{"autoBuildEnabled", 1}});
    const qint64 part = addItem("Part", 3.0001);
    db().insert("item_components", Json{{"childItemId", box}, {"componentItemId", part}, {"ratio", 1.0}});
    const qint64 plain = addItem("Plain", 0);
    auto& p = start();
    // With 2 boxes in stock, 2 need no build. For 5, the other 3 must come from 3.0001 parts at
    // ratio 1.
    EXPECT_TRUE(p.canAutoBuild(box, 2));
    EXPECT_TRUE(p.canAutoBuild(box, 5));
    EXPECT_FALSE(p.canAutoBuild(plain, 1));
    EXPECT_FALSE(p.canAutoBuild(9999, 1));

    // At 2.9998 parts the 3 missing boxes can no longer be built.
    db().execute("UPDATE items SET stockQuantity = 2.9998 WHERE id = ?", {part});
    reload();
    EXPECT_FALSE(p.canAutoBuild(box, 5));

    // The component can itself be built from its own component.
    const qint64 raw = addItem("Raw", 10);
    db().execute("UPDATE items SET autoBuildEnabled = 1 WHERE id = ?", {part});
    db().insert("item_components", Json{{"childItemId", part}, {"componentItemId", raw}, {"ratio", 1.0}});
    reload();
    // Part now auto-builds from Raw (10 in stock), so the shortfall is covered one level down.
    EXPECT_TRUE(p.canAutoBuild(box, 5));

    // A cycle (the box among its own components) cannot be built and must not recurse forever.
    db().execute("UPDATE items SET stockQuantity = 0 WHERE id IN (?, ?)", {raw, box});
    db().execute("UPDATE items SET autoBuildEnabled = 1 WHERE id = ?", {raw});
    db().insert("item_components", Json{{"childItemId", raw}, {"componentItemId", box}, {"ratio", 1.0}});
    reload();
    // With Box and Raw both at 0, all 5 boxes need parts. Part holds 2.9998, and the rest of the
    // parts would come from Raw, which could only come from Box, so the answer is false.
    EXPECT_FALSE(p.canAutoBuild(box, 5));
}

}  // namespace
