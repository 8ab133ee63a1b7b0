#include <QToolButton>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include "platform/share_sheet.h"
#include "providers/backoffice/back_office_printing.h"
#include "providers/store/provider_fixture.h"
#include "screens/backoffice/adjustments_tab.h"
#include "screens/backoffice/audit_trail_tab.h"
#include "screens/backoffice/breakdown_template_form.h"
#include "screens/backoffice/breakdown_template_management_tab.h"
#include "screens/backoffice/bulk_purchase_dialog.h"
#include "screens/backoffice/items_list_tab.h"
#include "screens/backoffice/stock_adjustment_dialog.h"
#include "screens/backoffice/stock_levels_tab.h"
#include "widgets/app_alert.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text_field.h"
#include "widgets/item_search_delegate.h"
#include "widgets/list_editor_split.h"

namespace {

struct ScreenTest : ProviderTest {
    std::shared_ptr<RecordingBackOfficePrinting> printing = std::make_shared<RecordingBackOfficePrinting>();
    ScreenTest() { BackOfficePrinting::setInstance(printing); }
    ~ScreenTest() override { BackOfficePrinting::setInstance(nullptr); }

    void loginAs(const QString& name, CashierRole role, const QString& permissions = {}) {
        const QString pin = QStringLiteral("%1").arg(5000 + int(role) * 10 + permissions.size());
        const qint64 id = addCashier(name, pin, role);
        db().execute("UPDATE cashiers SET permissions = ? WHERE id = ?", {str(permissions), id});
        reload();
        ASSERT_TRUE(provider->login(pin));
        processEvents(10);
    }
    template <typename W>
    W* show(W* widget, QSize size = {1280, 800}) {
        widget->resize(size);
        widget->show();
        processEvents(10);
        return widget;
    }
    static QStringList toastTexts(QWidget* host) {
        QStringList out;
        for (auto* t : host->findChildren<AppToast*>())
            if (t->isVisible()) out << t->message();
        return out;
    }
    static AppDialog* openDialog(QWidget* host) {
        AppDialog* last = nullptr;
        for (auto* d : host->findChildren<AppDialog*>())
            if (d->isVisible()) last = d;
        return last;
    }
};

}  // namespace

TEST_F(ScreenTest, OnlyAdminsAndManagersWithTheRightEditItems) {
    addItem("Rice", 5);
    start();
    struct Case {
        CashierRole role;
        QString permissions;
        bool edits;
    };
    for (const Case c : {Case{CashierRole::regular, "items", false}, Case{CashierRole::manager, "stock_levels", false},
                         Case{CashierRole::manager, "items", true}, Case{CashierRole::admin, "", true}}) {
        SCOPED_TRACE(c.permissions.toStdString());
        loginAs(QStringLiteral("User %1").arg(int(c.role)) + c.permissions, c.role, c.permissions);
        ItemsListTab tab(*provider);
        show(&tab);
        EXPECT_EQ(tab.list()->canManage(), c.edits);
        EXPECT_EQ(tab.addButton()->isVisible(), c.edits);
        EXPECT_EQ(tab.categoryButton()->isVisible(), c.edits);
        provider->logout();
    }
    ItemsListTab nobody(*provider);
    show(&nobody);
    EXPECT_FALSE(nobody.list()->canManage());
}

TEST_F(ScreenTest, TheItemListSpeaksOfTheBranchInUnifiedMode) {
    const qint64 rice = addItem("Rice", 12.5, 100, Json{{"code", "R-1"}});
    env.prefs().setString("stock_governance_mode", "unified");
    start();
    const auto item = *provider->findItemById(rice);
    EXPECT_TRUE(ItemList::subtitle(*provider, item).startsWith("R-1 | Branch: 12.5 | Cost: "));
}

TEST_F(ScreenTest, LeavingTheItemsPageClearsTheSearch) {
    addItem("Rice", 5);
    addItem("Beans", 5);
    start();
    {
        ItemsListTab tab(*provider);
        show(&tab);
        provider->setSearchQuery("Rice");
        reload();
        EXPECT_EQ(tab.list()->itemModel()->itemCount(), 1);
    }
    EXPECT_TRUE(provider->searchQuery().isEmpty());
    ASSERT_TRUE(waitFor([&] { return provider->items().size() >= 2; }));
}

TEST_F(ScreenTest, TheDefaultCategoryHasNoDeleteButtonWhateverItsName) {
    db().execute("UPDATE categories SET name = 'Everything' WHERE id = 1");
    db().insert("categories", Json{{"name", "Drinks"}, {"isSynced", 1}});
    start();
    CategoryManagerDialog dialog(*provider);
    show(&dialog, {420, 500});
    auto* model = dialog.list()->model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_FALSE(model->index(0, 0).data(Qt::UserRole + 1).toBool());
    EXPECT_TRUE(model->index(1, 0).data(Qt::UserRole + 1).toBool());
    const qint64 before = value("SELECT COUNT(*) FROM categories").get<qint64>();
    dialog.addTyped();  // an empty field adds nothing
    processEvents(20);
    EXPECT_EQ(value("SELECT COUNT(*) FROM categories").get<qint64>(), before);
}

TEST_F(ScreenTest, ItemSearchMatchesNameCodeOrBarcodeIgnoringCase) {
    Item a;
    a.name = "Sugar";
    a.code = "S-1";
    a.barcode = "ABC123";
    Item b;
    b.name = "Salt";
    b.code = "T-2";
    ItemSearchModel model({a, b});
    EXPECT_EQ(model.rowCount(), 2);
    model.setQuery("abc");
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.itemAt(0).name, "Sugar");
    model.setQuery("t-2");
    EXPECT_EQ(model.itemAt(0).name, "Salt");
    model.setQuery("ar1");  // never across two fields
    EXPECT_EQ(model.rowCount(), 0);

    QWidget host;
    show(&host, {800, 600});
    std::optional<Item> picked;
    bool done = false;
    auto* page = ItemSearchDelegate::open(&host, {a, b});
    QObject::connect(page, &ItemSearchDelegate::finished, [&](std::optional<Item> item) {
        picked = item;
        done = true;
    });
    page->choose(1);
    EXPECT_TRUE(done);
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->name, "Salt");
}

TEST_F(ScreenTest, TheAdjustmentDialogSpeaksOfTheBranchAndReportsAFailedWrite) {
    const qint64 rice = addItem("Rice", 10);
    env.prefs().setString("stock_governance_mode", "unified");
    start();
    QWidget page;
    show(&page);
    auto* dialog = StockAdjustmentDialog::open(*provider, *provider->findItemById(rice), "Purchase", &page);
    QStringList labels;
    for (auto* l : dialog->findChildren<QLabel*>()) labels << l->text();
    EXPECT_TRUE(labels.contains("Branch Stock:"));

    // The write fails after the dialog has closed: a red bar on the page says so.
    db().execute("ALTER TABLE stock_adjustments RENAME TO stock_adjustments_gone");
    dialog->quantityField()->controller()->setText("3");
    dialog->confirm();
    ASSERT_TRUE(waitFor([&] { return !toastTexts(&page).isEmpty(); }));
    EXPECT_TRUE(toastTexts(&page).first().startsWith("Error: ")) << toastTexts(&page).first().toStdString();
    db().execute("ALTER TABLE stock_adjustments_gone RENAME TO stock_adjustments");
    EXPECT_EQ(value("SELECT stockQuantity FROM items WHERE id = ?", {rice}).get<double>(), 10);
}

TEST_F(ScreenTest, ARefusedAdjustmentKeepsTheDialogOpen) {
    const qint64 rice = addItem("Rice", 10);
    start();
    QWidget page;
    show(&page);
    auto* dialog = StockAdjustmentDialog::open(*provider, *provider->findItemById(rice), "Return", &page);
    dialog->quantityField()->controller()->setText("2");
    dialog->confirm();
    EXPECT_EQ(toastTexts(&page), QStringList{"Select supplier"});
    EXPECT_NE(openDialog(&page), nullptr);
}

TEST_F(ScreenTest, ABulkPurchaseIsSavedAndItsNotePrinted) {
    const qint64 rice = addItem("Rice", 1, 150, Json{{"costPrice", 100.0}});
    db().insert("suppliers", Json{{"name", "Acme"}, {"isSynced", 1}});
    start();
    loginAs("Mary", CashierRole::manager);
    StockLevelsTab tab(*provider);
    show(&tab);
    ASSERT_TRUE(tab.bulkButton()->isVisible());
    auto* dialog = BulkPurchaseDialog::open(*provider, &tab);
    dialog->savePurchase();
    processEvents(10);
    EXPECT_EQ(toastTexts(&tab), QStringList{"Please select a supplier"});
    dialog->supplierBox()->setCurrentIndex(0);
    emit dialog->supplierBox()->activated(0);
    const Item item = *provider->findItemById(rice);
    dialog->addItem(item);
    dialog->addItem(item);
    EXPECT_EQ(toastTexts(&tab), QStringList{"Item already in list"});
    EXPECT_EQ(dialog->form().lines.size(), 1);
    dialog->form().lines[0].qty = "4";
    dialog->refresh();
    EXPECT_EQ(dialog->totalLabel()->text(), "KSh 400.00");
    dialog->savePurchase();
    ASSERT_TRUE(waitFor([&] {
        auto* d = openDialog(&tab);
        return d && d->content()->inherits("PurchaseSavedDialog");
    }));
    EXPECT_EQ(value("SELECT stockQuantity FROM items WHERE id = ?", {rice}).get<double>(), 5);
    auto* saved = static_cast<PurchaseSavedDialog*>(openDialog(&tab)->content());
    saved->printButton()->click();
    ASSERT_EQ(printing->notes.size(), 1u);
    const auto& note = printing->notes[0];
    EXPECT_EQ(note.receiverName, QString("Mary"));
    EXPECT_EQ(note.supplierName, "Acme");
    EXPECT_EQ(note.totalCost, 400);
    EXPECT_EQ(note.lines, (std::vector<GoodsReceiptLine>{{"Rice", 4, 100}}));
    EXPECT_FALSE(note.dateTime.has_value());
}

TEST_F(ScreenTest, StockLevelsPrintAndRights) {
    addItem("Rice", 5);
    addItem("Beans", 4.999);
    start();
    loginAs("Joe", CashierRole::regular, "stock_levels");
    StockLevelsTab tab(*provider);
    show(&tab);
    EXPECT_FALSE(tab.bulkButton()->isVisible());
    EXPECT_FALSE(tab.list()->canAdjust());
    EXPECT_FALSE(tab.banner()->isVisible());
    tab.printButton()->click();
    ASSERT_EQ(printing->tables.size(), 1u);
    EXPECT_EQ(printing->tables[0].title, "STOCK BALANCES");
    EXPECT_EQ(printing->tables[0].rows.size(), provider->items().size());
}

TEST_F(ScreenTest, StockRowsReloadTheirBatchesOnlyWhenStockOrCostChanges) {
    const qint64 rice = addItem("Rice", 5);
    start();
    StockLevelsTab tab(*provider);
    show(&tab);
    auto* model = tab.list()->stockModel();
    ASSERT_TRUE(waitFor([&] { return model->batchLoads() >= 1; }));
    const int loads = model->batchLoads();
    provider->setStockSortOrder(StockSortOrder::levelDesc);  // a redraw without a change
    processEvents(30);
    tab.list()->viewport()->repaint();
    processEvents(30);
    EXPECT_EQ(model->batchLoads(), loads);
    db().execute("UPDATE items SET stockQuantity = 8 WHERE id = ?", {rice});
    reload();
    tab.list()->viewport()->repaint();
    ASSERT_TRUE(waitFor([&] { return model->batchLoads() > loads; }));
}

TEST_F(ScreenTest, TheAdjustmentsRangeHoldsWhileThePageShowsAndTheExportSharesTheList) {
    const qint64 milk = addItem("Milk", 100);
    for (int day = 1; day <= 5; ++day)
        db().insert("stock_adjustments",
                    Json{{"itemId", milk}, {"itemName", "Milk"}, {"quantity", day}, {"balanceBefore", 0},
                         {"costPrice", 0}, {"reason", "Purchase"},
                         {"dateTime", str(DateTime::local(2024, 1, day, 12).toIso())}, {"isSynced", 1}});
    start();
    auto share = std::make_shared<RecordingShareSheet>();
    ShareSheet::setInstance(share);
    {
        AdjustmentsTab tab(*provider);
        show(&tab);
        tab.applyRange(QDate(2024, 1, 2), QDate(2024, 1, 3));
        EXPECT_EQ(tab.filterButton()->text(), "01/02 - 01/03");
        EXPECT_EQ(provider->adjustments().size(), 2);
        reload();
        EXPECT_EQ(provider->adjustments().size(), 2);
        tab.exportCsv();
        ASSERT_TRUE(waitFor([&] { return !share->calls.empty(); }));
        EXPECT_EQ(share->calls[0].subject, "stock_adjustments Export");
        tab.printAdjustments();
        ASSERT_EQ(printing->tables.size(), 1u);
        EXPECT_EQ(printing->tables[0].rows.size(), 2u);
    }
    EXPECT_EQ(provider->adjustments().size(), 5);
    ShareSheet::setInstance(nullptr);
}

TEST_F(ScreenTest, AnEmptyHistoryAndAnEmptyAuditTrail) {
    start();
    db().execute("DELETE FROM stock_adjustments");
    reload();
    AdjustmentsTab adjustments(*provider);
    show(&adjustments);
    EXPECT_TRUE(adjustments.emptyLabel()->isVisible());
    AuditTrailTab audit(*provider);
    show(&audit);
    processEvents(20);
    audit.clearFilters();
    EXPECT_EQ(audit.rangeLabel()->text(), "Showing all logs");
    EXPECT_FALSE(audit.clearButton()->isVisible());
    EXPECT_FALSE(provider->auditStartDate().has_value());
    audit.applyRange(QDate(2024, 3, 5), QDate(2024, 3, 5));
    EXPECT_EQ(audit.rangeLabel()->text(), "Range: Mar 05 - Mar 05");
    EXPECT_TRUE(audit.clearButton()->isVisible());
    EXPECT_EQ(provider->auditEndDate()->toIso(), "2024-03-05T23:59:59.999999");
}

TEST_F(ScreenTest, OneSavePressMakesOneTemplate) {
    const qint64 carcass = addItem("Carcass", 10);
    const qint64 steak = addItem("Steak", 0);
    start();
    QWidget page;
    show(&page);
    auto* form = new BreakdownTemplateForm(*provider, std::nullopt, false);
    AppDialog::show(&page, form);
    processEvents(10);
    form->nameField()->controller()->setText("Beef");
    form->state().inputItem = *provider->findItemById(carcass);
    form->state().rows[0].item = *provider->findItemById(steak);
    form->state().rows[0].qty = "3";
    form->submit();
    form->submit();
    ASSERT_TRUE(waitFor([&] { return !provider->breakdownTemplates().isEmpty(); }));
    processEvents(50);
    EXPECT_EQ(value("SELECT COUNT(*) FROM conversion_templates").get<int>(), 1);
}

TEST_F(ScreenTest, TheTemplatesPageSplitsAbove900Pixels) {
    start();
    BreakdownTemplateManagementTab tab(*provider);
    show(&tab, {900, 700});
    EXPECT_FALSE(tab.split()->isWide());
    EXPECT_TRUE(tab.split()->floatingButton()->isVisible());
    EXPECT_EQ(tab.emptyLabel()->text(), "No templates found.");
    tab.resize(901, 700);
    processEvents(10);
    EXPECT_TRUE(tab.split()->isWide());
    EXPECT_NE(tab.split()->editor(), nullptr);
    tab.searchField()->controller()->setText("zzz");
    processEvents(10);
}
