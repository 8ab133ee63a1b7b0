/*
 * Drives the back-office screens as Qt widgets over a seeded store, along with the item picture
 * cache they share and the scale chip. The screens covered are the item list, stock levels,
 * adjustment history, audit trail, breakdown templates, bulk purchase, item form and item pickers.
 * Every test uses ScreenTest, which swaps in a recording print service for its lifetime, logs
 * cashiers in with generated PINs, shows widgets at a set size and reads back visible toasts and
 * dialogs. A test seeds rows, calls start(), builds a screen, acts through its public accessors,
 * waits on the provider with waitFor, then checks widget state or reads the database with value().
 * The screenshot tests write pictures only when an environment variable names a folder. The
 * picture tests craft PNG files whose headers declare huge sizes and check them inside a
 * memory-capped child process.
 */
#include <QToolButton>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QThreadPool>
#include <QtEndian>
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <algorithm>
#include <functional>

#include "platform/method_channel.h"
#include "platform/share_sheet.h"
#include "providers/devices/scale_test_provider.h"
#include "providers/shell/theme_provider.h"
#include "providers/backoffice/back_office_printing.h"
#include "providers/backoffice/stock_adjustment_form.h"
#include "providers/shell/virtual_keyboard_provider.h"
#include "providers/store/provider_fixture.h"
#include "screens/backoffice/adjustments_tab.h"
#include "screens/backoffice/audit_trail_tab.h"
#include "screens/backoffice/breakdown_template_form.h"
#include "screens/backoffice/breakdown_template_management_tab.h"
#include "screens/backoffice/item_form.h"
#include "screens/backoffice/bulk_purchase_dialog.h"
#include "screens/backoffice/items_list_tab.h"
#include "screens/backoffice/stock_adjustment_dialog.h"
#include "screens/backoffice/stock_levels_tab.h"
#include "screens/cloud/cloud_item_search.h"
#include "widgets/app_alert.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text_field.h"
#include "widgets/camera_scanner_sheet.h"
#include "widgets/item_image_cache.h"
#include "widgets/file_dialog_save_location.h"
#include "widgets/item_search_delegate.h"
#include "widgets/list_editor_split.h"
#include "widgets/overlay_host.h"
#include "widgets/scale_reading_chip.h"
#include "widgets/theme_style.h"
#include "widgets/virtual_keyboard_overlay.h"
#include "services/devices/camera_scanner.h"
#include "testlib/barcode_images.h"
#include "testlib/memory_cap.h"
#include "ui/settled.h"
#include "ui/wheel.h"
#include "screens/till/till_top_bar.h"

#include <QTextDocument>

namespace {

// Fixture for every screen test. It builds on ProviderTest's database, provider and helpers, and
// adds a print recorder and a few widget lookups.
struct ScreenTest : ProviderTest {
    // One recorder per test. The constructor makes it the BackOfficePrinting instance, so every
    // print a tab asks for lands in its notes or tables. The destructor clears the instance, so
    // nothing prints into a recorder that is being destroyed.
    std::shared_ptr<RecordingBackOfficePrinting> printing = std::make_shared<RecordingBackOfficePrinting>();
    ScreenTest() { BackOfficePrinting::setInstance(printing); }
    ~ScreenTest() override { BackOfficePrinting::setInstance(nullptr); }

    // The PIN is 5000 plus ten times the role's value plus the permission string's length. Cases
    // with a different role or permission length therefore get their own PIN; if int(role) were 2
    // and permissions "items", it would be 5025. The permissions are written straight to the table
    // and the provider reloaded, so the login sees them.
    void loginAs(const QString& name, CashierRole role, const QString& permissions = {}) {
        const QString pin = QStringLiteral("%1").arg(5000 + int(role) * 10 + permissions.size());
        const qint64 id = addCashier(name, pin, role);
        db().execute("UPDATE cashiers SET permissions = ? WHERE id = ?", {str(permissions), id});
        reload();
        // An ASSERT inside a void helper returns only from the helper; the calling test carries on
        // after a failed login.
        ASSERT_TRUE(provider->login(pin));
        // Lets the login's notifications reach any screen already on show before the caller checks
        // rights.
        processEvents(10);
    }
    template <typename W>
    W* show(W* widget, QSize size = {1280, 800}) {
        widget->resize(size);
        widget->show();
        processEvents(10);
        return widget;
    }
    // Only visible toasts count, so one hidden between cases is not read again; the order is
    // findChildren's.
    static QStringList toastTexts(QWidget* host) {
        QStringList out;
        for (auto* t : host->findChildren<AppToast*>())
            if (t->isVisible()) out << t->message();
        return out;
    }
    // Returns the last visible AppDialog in findChildren order, or null when none shows. Loops
    // elsewhere call done() on it until it gives null, closing stacked dialogs one by one.
    static AppDialog* openDialog(QWidget* host) {
        AppDialog* last = nullptr;
        for (auto* d : host->findChildren<AppDialog*>())
            if (d->isVisible()) last = d;
        return last;
    }
};

}  // namespace

// Each case logs a cashier in, builds a fresh tab, checks the three edit controls together and
// logs out. After the loop nobody is logged in and nothing can be managed.
TEST_F(ScreenTest, OnlyAdminsAndManagersWithTheRightEditItems) {
    addItem("Rice", 5);
    start();
    struct Case {
        CashierRole role;
        QString permissions;
        bool edits;
    };
    // A regular cashier with "items" still may not edit, a manager needs "items" rather than
    // "stock_levels", and an admin needs no permission string at all.
    for (const Case& c : {Case{CashierRole::regular, "items", false}, Case{CashierRole::manager, "stock_levels", false},
                         Case{CashierRole::manager, "items", true}, Case{CashierRole::admin, "", true}}) {
        SCOPED_TRACE(c.permissions.toStdString());
        // The cashier's name joins the role's value and the permissions, so each case adds a
        // separate cashier row.
        loginAs(QStringLiteral("User %1").arg(int(c.role)) + c.permissions, c.role, c.permissions);
        ItemsListTab tab(*provider);
        show(&tab);
        EXPECT_EQ(tab.list()->canManage(), c.edits);
        EXPECT_EQ(tab.addButton()->isVisible(), c.edits);
        EXPECT_EQ(tab.categoryButton()->isVisible(), c.edits);
        // Logging out before the next case keeps the next login from stacking on this session.
        provider->logout();
    }
    ItemsListTab nobody(*provider);
    show(&nobody);
    EXPECT_FALSE(nobody.list()->canManage());
}

// A list with no lines says why and what to do; it was a blank page on a new store.
TEST_F(ScreenTest, AnEmptyItemListSaysWhatToDo) {
    // A category with no items. Choosing it at the end leaves an empty list for a third message.
    const qint64 dairy = db().insert("categories", Json{{"name", "Dairy"}});
    start();
    // Gives "title / hint" while the empty view shows and an empty string otherwise. Every call
    // also expects the list itself hidden, so the list and the empty view never show together.
    const auto shown = [](ItemsListTab& tab) {
        EXPECT_FALSE(tab.list()->isVisible());
        return tab.emptyView()->isVisible()
                   ? tab.emptyView()->findChild<QLabel*>(QStringLiteral("itemsEmptyTitle"))->text() + " / " +
                         tab.emptyView()->findChild<QLabel*>(QStringLiteral("itemsEmptyHint"))->text()
                   : QString();
    };
    {
        // Scoped so the logged-out tab is gone before the admin's tab is built.
        ItemsListTab nobody(*provider);
        show(&nobody);
        EXPECT_EQ(shown(nobody), "No items yet / A manager or an administrator adds the items.");
    }
    loginAs("Admin", CashierRole::admin);
    ItemsListTab tab(*provider);
    show(&tab);
    EXPECT_EQ(shown(tab), "No items yet / Tap + to add the first item.");
    EXPECT_TRUE(tab.addButton()->isVisible());

    // One item plus a reload swaps the empty view for the list on the same tab, with no rebuild.
    addItem("Rice", 5);
    reload();
    processEvents(10);
    EXPECT_TRUE(tab.list()->isVisible());
    EXPECT_FALSE(tab.emptyView()->isVisible());

    provider->setSearchQuery("Beans");
    // The search runs through the provider and lands later, so the test waits for the empty result
    // and then pumps events for the tab to repaint.
    ASSERT_TRUE(waitFor([&] { return provider->items().isEmpty(); }));
    processEvents(10);
    EXPECT_EQ(shown(tab), "No items match \"Beans\" / Check the spelling, or search by code or barcode.");
    provider->setSearchQuery(QString());
    ASSERT_TRUE(waitFor([&] { return !provider->items().isEmpty(); }));
    processEvents(10);
    EXPECT_TRUE(tab.list()->isVisible());

    // The third empty state: the store has an item and the search is cleared, but the category
    // filter leaves nothing.
    provider->setSelectedCategory(dairy);
    ASSERT_TRUE(waitFor([&] { return provider->items().isEmpty(); }));
    processEvents(10);
    EXPECT_EQ(shown(tab), "No items in this category / Choose All to see every item.");
}

TEST_F(ScreenTest, TheItemListSpeaksOfTheBranchInUnifiedMode) {
    // Stock 12.5 with code R-1. In unified mode the subtitle names the quantity as the branch's,
    // read here as "R-1 | Branch: 12.5 | Cost: " followed by a cost that is not checked.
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
        // The tab lives only in this block; destroying it is what clears the provider's search.
        ItemsListTab tab(*provider);
        show(&tab);
        provider->setSearchQuery("Rice");
        reload();
        // Two items are seeded and only "Rice" matches, so the model holds one line after the
        // reload.
        EXPECT_EQ(tab.list()->itemModel()->itemCount(), 1);
    }
    EXPECT_TRUE(provider->searchQuery().isEmpty());
    // With the query cleared, the provider loads the full list again, both items.
    ASSERT_TRUE(waitFor([&] { return provider->items().size() >= 2; }));
}

// Pages come by sales count, the list shows names, so a later page's lines land between
// earlier ones; they are inserted there as rows, never by resetting the list.
TEST_F(ScreenTest, FurtherPagesJoinTheItemListInNameOrderWithoutAReset) {
    // 130 items whose names start with 'A' + (i * 7) % 26 and whose sales count falls as i rises,
    // so pages taken in sales order scatter across the alphabet. For example, i = 0 gives "A
    // Item0" with 130 sales, i = 1 "H Item1" with 129, and i = 4 "C Item4" with 126.
    for (int i = 0; i < 130; ++i)
        addItem(QStringLiteral("%1 Item").arg(QChar('A' + (i * 7) % 26)) + QString::number(i), 5, 100,
                Json{{"selectionCount", 130 - i}});
    // Zero sales puts it on the last page, yet in case-blind name order it comes first, so that
    // page must insert at row 0.
    addItem("a item lower case", 5, 100, Json{{"selectionCount", 0}});
    start();
    ItemsListTab tab(*provider);
    show(&tab);
    auto* model = tab.list()->itemModel();
    // Fatal reporting makes any broken model rule during the inserts stop the test at once.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(model, &QAbstractItemModel::rowsInserted);
    const auto shown = [&] {
        QStringList out;
        // Footer rows follow the items in the model and are left out of the names read.
        for (int r = 0; r < model->rowCount() - ItemListModel::kFooterRows; ++r) out << model->index(r).data().toString();
        return out;
    };
    const auto loadedByName = [&] {
        QStringList out;
        for (const auto& item : provider->items()) out << item.name;
        // A stable, case-blind sort of the loaded names is the order the list is expected to show.
        std::stable_sort(out.begin(), out.end(), [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
        return out;
    };
    EXPECT_EQ(shown(), loadedByName());
    // There are 131 items in all. Each loadMore must add at least one, so the loop either ends or
    // fails rather than spinning.
    while (provider->items().size() < 131) {
        const auto before = provider->items().size();
        tab.loadMore();
        ASSERT_GT(provider->items().size(), before);
        EXPECT_EQ(shown(), loadedByName());
    }
    EXPECT_EQ(resets.count(), 0);
    EXPECT_GT(inserts.count(), 2);  // runs, not one block at the end
    EXPECT_EQ(shown().first(), "a item lower case");

    // A notice with the same lines (a stock change, say) repaints in place.
    emit provider->changed();
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(shown(), loadedByName());
}

// The same lines again with one renamed: the order follows the new name.
TEST_F(ScreenTest, ARenamedItemMovesToItsPlaceInTheList) {
    const qint64 apple = addItem("Apple");
    addItem("Banana");
    addItem("Cherry");
    start();
    ItemsListTab tab(*provider);
    show(&tab);
    auto* model = tab.list()->itemModel();
    ASSERT_EQ(model->itemAt(0).name, "Apple");
    // Renamed behind the provider's back; the reload alone must move the row from the top to the
    // bottom.
    db().execute("UPDATE items SET name = 'Zucchini' WHERE id = ?", {apple});
    reload();
    QStringList names;
    // itemCount walks the item rows only, without the footer.
    for (int r = 0; r < model->itemCount(); ++r) names << model->itemAt(r).name;
    EXPECT_EQ(names, (QStringList{"Banana", "Cherry", "Zucchini"}));
}

// Lines are rebuilt on each change; the old rows must leave the screen at once, not when
// the event loop next deletes them (they were drawn over the new ones until then).
TEST_F(ScreenTest, ABulkPurchaseShowsOnlyItsCurrentLines) {
    const qint64 milk = addItem("Milk");
    const qint64 sugar = addItem("Sugar");
    start();
    loginAs("Jane Admin", CashierRole::admin);
    StockLevelsTab tab(*provider);
    show(&tab);
    // Two lines are added back to back. The count of visible "purchaseLine" widgets once events
    // settle must be exactly two, so rows from the first rebuild must already be hidden.
    auto* bulk = BulkPurchaseDialog::open(*provider, &tab);
    bulk->addItem(*provider->findItemById(milk));
    bulk->addItem(*provider->findItemById(sugar));
    processEvents(50);
    int shown = 0;
    for (auto* line : bulk->findChildren<QWidget*>("purchaseLine")) shown += line->isVisible() ? 1 : 0;
    EXPECT_EQ(shown, 2);
}

TEST_F(ScreenTest, TheDefaultCategoryHasNoDeleteButtonWhateverItsName) {
    // The default category is id 1; renaming it shows that the missing button follows the id, not
    // the name.
    db().execute("UPDATE categories SET name = 'Everything' WHERE id = 1");
    db().insert("categories", Json{{"name", "Drinks"}, {"isSynced", 1}});
    start();
    CategoryManagerDialog dialog(*provider);
    show(&dialog, {420, 500});
    auto* model = dialog.list()->model();
    ASSERT_EQ(model->rowCount(), 2);
    // The flag at UserRole + 1 is false for the first row, the renamed default, and true for the
    // added category.
    EXPECT_FALSE(model->index(0, 0).data(Qt::UserRole + 1).toBool());
    EXPECT_TRUE(model->index(1, 0).data(Qt::UserRole + 1).toBool());
    const qint64 before = value("SELECT COUNT(*) FROM categories").get<qint64>();
    // Nothing is typed yet, so the category count must not move.
    dialog.addTyped();  // an empty field adds nothing
    processEvents(20);
    EXPECT_EQ(value("SELECT COUNT(*) FROM categories").get<qint64>(), before);
}

TEST_F(ScreenTest, ItemSearchMatchesNameCodeOrBarcodeIgnoringCase) {
    addItem("Sugar", 10, 100, Json{{"code", "S-1"}, {"barcode", "ABC123"}});
    addItem("Salt", 10, 100, Json{{"code", "T-2"}});
    // A zero debounce plus flush() runs each query at once, with no waiting.
    start(InventoryProvider::Timing{.searchDebounceMs = 0});
    ItemPickerSearch search(*provider);
    ItemSearchModel model(&search);
    QAbstractItemModelTester tester(&model);
    EXPECT_EQ(model.rowCount(), 2);
    // Sets the model's query and flushes the search, so the rows are in place on return.
    const auto typed = [&](const char* text) {
        model.setQuery(text);
        search.flush();
    };
    // "abc" matches only Sugar's barcode "ABC123", in another case; "t-2" then matches Salt's code
    // "T-2".
    typed("abc");
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.itemAt(0).name, "Sugar");
    typed("t-2");
    EXPECT_EQ(model.itemAt(0).name, "Salt");
    typed("ar1");  // never across two fields
    EXPECT_EQ(model.rowCount(), 0);

    QWidget host;
    show(&host, {800, 600});
    std::optional<Item> picked;
    bool done = false;
    // The full picker page, opened on a shown host; finished hands back the chosen item or none.
    auto* page = ItemSearchDelegate::open(&host, *provider);
    QObject::connect(page, &ItemSearchDelegate::finished, [&](std::optional<Item> item) {
        picked = item;
        done = true;
    });
    page->choose(0);  // by name when both were chosen as often
    EXPECT_TRUE(done);
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->name, "Salt");
}

// A touch-only till searching an item for a purchase or a transfer: the full-window search
// covered the on-screen keyboard, so nothing could be typed. It keeps the keys in sight and
// in use, as every other text field does.
TEST_F(ScreenTest, TheItemSearchPagesAreSearchedByTouchAlone) {
    // A search debounce of 10 ms, so typed keys are searched soon after the last one.
    addItem("Rice 2kg", 5, 220);
    addItem("Sugar 1kg", 5, 150);
    start(InventoryProvider::Timing{.searchDebounceMs = 10});
    loginAs("Admin", CashierRole::admin);
    // As the root frames the pages: the page area, and the keyboard panel below it.
    QWidget window;
    // No margins, so the page area and the keyboard panel fill the window edge to edge.
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto* area = new QWidget;
    // Marked as the overlay host, the area is where dialogs and search pages open. The keyboard is
    // told of it too, and sits below it in the column.
    OverlayHost::mark(area);
    auto* inArea = new QVBoxLayout(area);
    auto* page = new QWidget;
    inArea->addWidget(page);
    column->addWidget(area, 1);
    auto* keys = new VirtualKeyboardOverlay;
    keys->setPageArea(area);
    column->addWidget(keys);
    show(&window);

    struct Case {
        const char* what;
        std::function<void()> open;  // as the user opens it, from its dialog
        std::function<std::optional<Item>()> picked;
    };
    // Set by the first case's open. That case's picked reads the first purchase line, which is
    // none until the search adds one.
    BulkPurchaseDialog* bulk = nullptr;
    std::optional<Item> transferPick;
    const std::vector<Case> cases = {
        {"a purchase's SEARCH ITEM",
         [&] {
             bulk = BulkPurchaseDialog::open(*provider, page);
             processEvents(10);
             QTest::mouseClick(bulk->searchButton(), Qt::LeftButton);
         },
         [&]() -> std::optional<Item> {
             if (!bulk || bulk->form().lines.isEmpty()) return std::nullopt;
             return bulk->form().lines.first().item;
         }},
        {"a transfer's item search",
         [&] {
             // A dialog with an empty content widget, so the cloud search page can open inside it.
             // The lambda passed maps an item to its code, and finished stores the choice.
             auto* content = new QWidget;
             new QVBoxLayout(content);
             AppDialog::show(page, content);
             processEvents(10);
             auto* search = CloudItemSearchPage::open(content, *provider, [](const Item& i) { return i.code; });
             QObject::connect(search, &CloudItemSearchPage::finished, [&](std::optional<Item> i) { transferPick = i; });
         },
         [&] { return transferPick; }},
    };
    // For each case: open the search, find its visible list by its parent's type, wait for the
    // keyboard panel, type "SUG" on the keys, tap the one matching row and check what was picked.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.open();
        QListView* list = nullptr;
        // The list belongs to whichever search page is showing; the last visible match is kept.
        ASSERT_TRUE(waitFor([&] {
            for (auto* l : window.findChildren<QListView*>())
                if (l->isVisible() && (qobject_cast<ItemSearchDelegate*>(l->parent()) ||
                                       qobject_cast<CloudItemSearchPage*>(l->parent())))
                    list = l;
            return list != nullptr;
        }));
        ASSERT_TRUE(waitFor([&] { return keys->isShowingPanel(); }));
        // Each key is what a finger at its place touches.
        for (const char* name : {"S", "U", "G"}) {
            QPushButton* key = keys->key(name);
            ASSERT_NE(key, nullptr);
            // childAt at the key's centre returns the key only if nothing lies over it there. A
            // page covering the keys would return one of its own widgets instead.
            EXPECT_EQ(window.childAt(key->mapTo(&window, key->rect().center())), key) << name << " is covered";
            QTest::mouseClick(key, Qt::LeftButton);
        }
        // "SUG" matches "Sugar 1kg" and not "Rice 2kg", so one row is expected.
        ASSERT_TRUE(waitFor([&] { return list->model()->rowCount() == 1; }));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
        ASSERT_TRUE(waitFor([&] { return c.picked().has_value(); }));
        EXPECT_EQ(c.picked()->name, "Sugar 1kg");
        processEvents(10);
        // Every dialog in the area is closed so the next case opens on a bare page.
        for (auto* d : area->findChildren<AppDialog*>()) d->done();
        processEvents(10);
    }
}

// The pickers of the bulk purchase, the breakdown template and the item form's components
// search the whole store as the user types: item 2,500 of 2,600 is found by its name, its
// code and its barcode.
TEST_F(ScreenTest, EveryItemPickerFindsAnItemPastTheFirstTwoThousand) {
    {
        SqliteTransaction tx(db());
        for (int i = 1; i <= 2600; ++i) {
            addItem(QStringLiteral("Stock line %1").arg(i, 4, 10, QLatin1Char('0')), 1, 100,
                    Json{{"code", str(QStringLiteral("SL-%1").arg(i))},
                         {"barcode", str(QStringLiteral("77%1").arg(i, 6, 10, QLatin1Char('0')))}});
        }
        tx.commit();
    }
    start(InventoryProvider::Timing{.searchDebounceMs = 10});
    QWidget page;
    show(&page);

    // Each picker opened over the page: its search field, its rows and how it is closed.
    struct Opened {
        // A null field or model means no picker was found on show.
        TextFieldBase* field = nullptr;
        QAbstractItemModel* rows = nullptr;
        std::function<void()> close;
    };
    // Finds the first visible ItemSearchDelegate on the page, with its field, model and dismiss
    // call. Gives an empty Opened when none shows.
    const auto searchPage = [&]() -> Opened {
        for (auto* picker : page.findChildren<ItemSearchDelegate*>())
            if (picker->isVisible()) return {picker->queryField(), picker->model(), [picker] { picker->dismiss(); }};
        return {};
    };
    struct Picker {
        const char* name;
        std::function<Opened()> open;
    };
    std::unique_ptr<ItemForm> itemForm;
    const Picker pickers[] = {
        {"bulk purchase",
         [&] {
             BulkPurchaseDialog::open(*provider, &page)->searchItem();
             processEvents(10);
             return searchPage();
         }},
        {"breakdown template",
         [&] {
             auto* form = new BreakdownTemplateForm(*provider, std::nullopt, false);
             AppDialog::show(&page, form);
             processEvents(10);
             form->selectItem(true);
             processEvents(10);
             return searchPage();
         }},
        {"item components",
         [&] {
             // Kept in a unique_ptr outside the lambda, since the component picker lives under the
             // form; it is reset after each round.
             itemForm = std::make_unique<ItemForm>(*provider, std::nullopt, &page);
             itemForm->openComponentDialog();
             processEvents(10);
             // The component picker is a dialog of its own, with its own field and list, closed
             // through the AppDialog that holds it.
             for (auto* picker : page.findChildren<ComponentPickerDialog*>())
                 if (picker->isVisible())
                     return Opened{picker->searchField(), picker->list()->model(),
                                   [picker] { AppDialog::of(picker)->done(); }};
             return Opened{};
         }},
    };
    // Three pickers times three queries: nine searches, each in a freshly opened picker.
    for (const Picker& picker : pickers) {
        for (const char* typed : {"Stock line 2500", "SL-2500", "77002500"}) {
            SCOPED_TRACE(std::string(picker.name) + ": " + typed);
            const Opened opened = picker.open();
            ASSERT_TRUE(opened.field && opened.rows);
            QTest::keyClicks(opened.field->editor(), typed);  // as typed, key by key
            const auto found = [&] {
                // Exactly one row, starting with the item's name, whichever field matched.
                return opened.rows->rowCount() == 1 &&
                       opened.rows->index(0, 0).data().toString().startsWith("Stock line 2500");
            };
            EXPECT_TRUE(waitFor(found));
            // Closes the picker, then any dialog left, then the item form, so the next round opens
            // fresh.
            opened.close();
            processEvents(10);
            for (auto* d : page.findChildren<AppDialog*>()) d->done();
            itemForm.reset();
            processEvents(10);
        }
    }
}

TEST_F(ScreenTest, TheAdjustmentDialogSpeaksOfTheBranchAndReportsAFailedWrite) {
    const qint64 rice = addItem("Rice", 10);
    // Unified mode makes the dialog label the stock "Branch Stock:".
    env.prefs().setString("stock_governance_mode", "unified");
    start();
    loginAdmin();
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
    // Restored before the check, so the stock read and the teardown see the table.
    db().execute("ALTER TABLE stock_adjustments_gone RENAME TO stock_adjustments");
    // The failed write changed nothing: stock is still 10.
    EXPECT_EQ(value("SELECT stockQuantity FROM items WHERE id = ?", {rice}).get<double>(), 10);
}

// The on-screen keyboard opened by a field of the dialog goes with it, whether the
// adjustment is recorded or refused for having nothing to change; a refusal keeps both.
TEST_F(ScreenTest, ClosingAnAdjustmentTakesItsKeyboardAlong) {
    const qint64 rice = addItem("Rice", 10);
    start();
    loginAdmin();
    QWidget page;
    show(&page);
    // One keyboard serves the whole app; each case opens it on the dialog's quantity field.
    auto& keyboard = VirtualKeyboardProvider::instance();
    struct Case {
        const char* kind;
        const char* qty;
        bool closes;
    };
    // A purchase of 3 and a stocktake of 10 both close and take the keyboard with them. A spoilage
    // with no quantity is refused and keeps dialog and keys.
    for (const Case c : {Case{"Purchase", "3", true}, Case{"Stocktake", "10", true}, Case{"Spoilage", "", false}}) {
        SCOPED_TRACE(c.kind);
        auto* dialog = StockAdjustmentDialog::open(*provider, *provider->findItemById(rice), c.kind, &page);
        dialog->quantityField()->controller()->setText(c.qty);
        keyboard.show(dialog->quantityField()->controller(), {}, KeyboardType::numeric);
        ASSERT_TRUE(keyboard.isVisible());
        dialog->confirm();
        EXPECT_EQ(keyboard.isVisible(), !c.closes);
        // Hidden, and all dialogs closed, so each case starts with neither showing.
        keyboard.hide();
        while (auto* d = openDialog(&page)) {
            d->done();
            processEvents(20);
        }
    }
}

TEST_F(ScreenTest, ARefusedAdjustmentKeepsTheDialogOpen) {
    const qint64 rice = addItem("Rice", 10);
    start();
    QWidget page;
    show(&page);
    // A return needs a supplier. None is chosen, so the confirm is refused and the dialog stays;
    // no login is needed for that.
    auto* dialog = StockAdjustmentDialog::open(*provider, *provider->findItemById(rice), "Return", &page);
    dialog->quantityField()->controller()->setText("2");
    dialog->confirm();
    EXPECT_EQ(toastTexts(&page), QStringList{"Select supplier"});
    EXPECT_NE(openDialog(&page), nullptr);
}

TEST_F(ScreenTest, ABulkPurchaseIsSavedAndItsNotePrinted) {
    // Stock 1 at cost 100; the purchase below adds 4 and costs 400.
    const qint64 rice = addItem("Rice", 1, 150, Json{{"costPrice", 100.0}});
    db().insert("suppliers", Json{{"name", "Acme"}, {"isSynced", 1}});
    start();
    loginAs("Mary", CashierRole::manager);
    StockLevelsTab tab(*provider);
    show(&tab);
    ASSERT_TRUE(tab.bulkButton()->isVisible());
    auto* dialog = BulkPurchaseDialog::open(*provider, &tab);
    // Saving with no supplier only raises a toast.
    dialog->savePurchase();
    processEvents(10);
    EXPECT_EQ(toastTexts(&tab), QStringList{"Please select a supplier"});
    // Setting the index alone does not choose a supplier; emitting activated does, as a user's
    // pick would.
    dialog->supplierBox()->setCurrentIndex(0);
    emit dialog->supplierBox()->activated(0);
    const Item item = *provider->findItemById(rice);
    dialog->addItem(item);
    // The second add of the same item is turned away with a toast, leaving one line.
    dialog->addItem(item);
    EXPECT_EQ(toastTexts(&tab), QStringList{"Item already in list"});
    EXPECT_EQ(dialog->form().lines.size(), 1);
    // The quantity is written into the form state, then refresh recomputes the total: 4 × 100 =
    // KSh 400.00.
    dialog->form().lines[0].qty = "4";
    dialog->refresh();
    EXPECT_EQ(dialog->totalLabel()->text(), "KSh 400.00");
    dialog->savePurchase();
    // Saving opens a dialog whose content is a PurchaseSavedDialog; by then stock is 1 + 4 = 5.
    ASSERT_TRUE(waitFor([&] {
        auto* d = openDialog(&tab);
        return d && d->content()->inherits("PurchaseSavedDialog");
    }));
    EXPECT_EQ(value("SELECT stockQuantity FROM items WHERE id = ?", {rice}).get<double>(), 5);
    auto* saved = static_cast<PurchaseSavedDialog*>(openDialog(&tab)->content());
    saved->printButton()->click();
    // One print per click. The note carries the logged-in cashier as receiver, the chosen
    // supplier, the total, and one line of name, quantity and unit cost.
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
    // A regular cashier with only "stock_levels" sees and prints stock but may not buy, adjust or
    // see the banner.
    loginAs("Joe", CashierRole::regular, "stock_levels");
    StockLevelsTab tab(*provider);
    show(&tab);
    EXPECT_FALSE(tab.bulkButton()->isVisible());
    EXPECT_FALSE(tab.list()->canAdjust());
    EXPECT_FALSE(tab.banner()->isVisible());
    tab.printButton()->click();
    ASSERT_EQ(printing->tables.size(), 1u);
    EXPECT_EQ(printing->tables[0].title, "STOCK BALANCES");
    // The printed table has one row for each item loaded in the provider.
    EXPECT_EQ(printing->tables[0].rows.size(), provider->items().size());
}

TEST_F(ScreenTest, StockRowsReloadTheirBatchesOnlyWhenStockOrCostChanges) {
    const qint64 rice = addItem("Rice", 5);
    start();
    StockLevelsTab tab(*provider);
    show(&tab);
    auto* model = tab.list()->stockModel();
    // Batches load on first paint; the count taken once that has happened is the baseline.
    ASSERT_TRUE(waitFor([&] { return model->batchLoads() >= 1; }));
    const int loads = model->batchLoads();
    // Re-sorting and repainting with the same stock and cost must not load batches again.
    provider->setStockSortOrder(StockSortOrder::levelDesc);  // a redraw without a change
    processEvents(30);
    tab.list()->viewport()->repaint();
    processEvents(30);
    EXPECT_EQ(model->batchLoads(), loads);
    // A changed stock quantity, after a reload and repaint, must load them again.
    db().execute("UPDATE items SET stockQuantity = 8 WHERE id = ?", {rice});
    reload();
    tab.list()->viewport()->repaint();
    ASSERT_TRUE(waitFor([&] { return model->batchLoads() > loads; }));
}

TEST_F(ScreenTest, TheAdjustmentsRangeHoldsWhileThePageShowsAndTheExportSharesTheList) {
    const qint64 milk = addItem("Milk", 100);
    // Five purchases of Milk, one a day from Jan 1 to Jan 5 2024 at noon.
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
        // Jan 2 to Jan 3 inclusive keeps two of the five; the button shows the range as month/day.
        tab.applyRange(QDate(2024, 1, 2), QDate(2024, 1, 3));
        EXPECT_EQ(tab.filterButton()->text(), "01/02 - 01/03");
        EXPECT_EQ(provider->adjustments().size(), 2);
        // A reload while the tab shows keeps the range, still two rows.
        reload();
        EXPECT_EQ(provider->adjustments().size(), 2);
        // The export goes through the share sheet with the subject checked below. Printing makes
        // one table with the same two rows.
        tab.exportCsv();
        ASSERT_TRUE(waitFor([&] { return !share->calls.empty(); }));
        EXPECT_EQ(share->calls[0].subject, "stock_adjustments Export");
        tab.printAdjustments();
        ASSERT_EQ(printing->tables.size(), 1u);
        EXPECT_EQ(printing->tables[0].rows.size(), 2u);
    }
    // Leaving the page drops the range: all five again.
    EXPECT_EQ(provider->adjustments().size(), 5);
    ShareSheet::setInstance(nullptr);
}

TEST_F(ScreenTest, AnEmptyHistoryAndAnEmptyAuditTrail) {
    start();
    // Emptying the table after start; the reload lets the history tab see nothing and show its
    // empty label.
    db().execute("DELETE FROM stock_adjustments");
    reload();
    AdjustmentsTab adjustments(*provider);
    show(&adjustments);
    EXPECT_TRUE(adjustments.emptyLabel()->isVisible());
    AuditTrailTab audit(*provider);
    show(&audit);
    processEvents(20);
    // With no range the label says so, the clear button hides, and the provider has no start date.
    audit.clearFilters();
    EXPECT_EQ(audit.rangeLabel()->text(), "Showing all logs");
    EXPECT_FALSE(audit.clearButton()->isVisible());
    EXPECT_FALSE(provider->auditStartDate().has_value());
    // One day as both ends. The end date is pushed to the day's last microsecond, so the whole day
    // counts.
    audit.applyRange(QDate(2024, 3, 5), QDate(2024, 3, 5));
    EXPECT_EQ(audit.rangeLabel()->text(), "Range: Mar 05 - Mar 05");
    EXPECT_TRUE(audit.clearButton()->isVisible());
    EXPECT_EQ(provider->auditEndDate()->toIso(), "2024-03-05T23:59:59.999999");
}

// Unpicked, the page shows what was just done and says up to which day; a picked range stays.
TEST_F(ScreenTest, TheAuditTrailShowsAChangeMadeAfterTheStartWithoutAPickedRange) {
    // The clock is at Mar 5, 10:00. With no range picked, the label runs from the day before to
    // today.
    env.clock().set(DateTime::local(2024, 3, 5, 10, 0));
    const qint64 milk = addItem("Milk", 20);
    start();
    loginAdmin();
    AuditTrailTab audit(*provider);
    show(&audit);
    EXPECT_EQ(audit.rangeLabel()->text(), "Range: Mar 04 - Mar 05");
    // The next day a spoilage of 2 is recorded. The label's end moves to Mar 06 and the newest
    // row, for Milk, is shown first.
    env.clock().set(DateTime::local(2024, 3, 6, 9, 0));
    StockAdjustmentForm form(*provider->findItemById(milk), StockAdjustmentForm::spoilage);
    form.quantityText = "2";
    form.reasonText = "Spilt";
    runTask(provider->addAdjustment(form.confirm(env.clock().now()).adjustment));
    processEvents(10);
    EXPECT_EQ(audit.rangeLabel()->text(), "Range: Mar 04 - Mar 06");
    ASSERT_TRUE(audit.list()->isVisible());
    ASSERT_GT(audit.list()->model()->rowCount(), 0);
    EXPECT_TRUE(audit.list()->model()->index(0, 0).data().toString().startsWith("Adjusted Milk"));

    // Once picked, a range holds: an adjustment on Mar 7 changes neither the label nor the row
    // count.
    audit.applyRange(QDate(2024, 3, 4), QDate(2024, 3, 6));
    env.clock().set(DateTime::local(2024, 3, 7, 9, 0));
    const int rows = audit.list()->model()->rowCount();
    runTask(provider->addAdjustment(form.confirm(env.clock().now()).adjustment));
    processEvents(10);
    EXPECT_EQ(audit.rangeLabel()->text(), "Range: Mar 04 - Mar 06");
    EXPECT_EQ(audit.list()->model()->rowCount(), rows);
}

// Pictures of the audit trail after a change, a stock line with its photo and the "save a
// copy to…" dialog, light and dark at two sizes: written only when KALVORO_SCREENSHOT_DIR
// names a folder.
TEST_F(ScreenTest, AuditStockLineAndSaveDialogScreenshots) {
    const QString dir = qEnvironmentVariable("KALVORO_SCREENSHOT_DIR");
    // Skipped unless the variable is set, so normal runs write no files.
    if (dir.isEmpty()) GTEST_SKIP() << "KALVORO_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    // A solid 400 by 300 picture used as both items' photo.
    QImage photo(400, 300, QImage::Format_RGB32);
    photo.fill(QColor(0xB7, 0x1C, 0x1C));
    ASSERT_TRUE(photo.save(env.path("steak.png")));
    const qint64 steak = addItem("Beef Steak Premium", 14.25, 950, Json{{"imagePath", str(env.path("steak.png"))}, {"isWeighted", 1}});
    // One batch for the steak, so its stock row has something to show when opened.
    db().insert("stock_batches", Json{{"itemId", steak}, {"initialQuantity", 14.25}, {"quantity", 14.25},
                                      {"costPrice", 700}, {"dateTime", "2024-03-01T08:00:00.000"}});
    addItem("Fresh Milk 500ml", 48, 65, Json{{"imagePath", str(env.path("steak.png"))}});
    start();
    loginAs("Jane Admin", CashierRole::admin);
    StockAdjustmentForm form(*provider->findItemById(steak), StockAdjustmentForm::spoilage);
    form.quantityText = "0.75";
    form.reasonText = "Trimmed fat";
    // A spoilage of 0.75, so the audit trail has a change to picture.
    runTask(provider->addAdjustment(form.confirm(env.clock().now()).adjustment));
    QDir().mkpath(env.path("documents"));

    struct Shot {
        QSize size;
        AppTheme theme;
        const char* suffix;
    };
    // Two sizes in a light and a dark theme: four sets of pictures, each named with its suffix.
    for (const Shot& shot : {Shot{{1280, 800}, AppTheme::brilliantDeepOrange, "1280_light"},
                             Shot{{1920, 1080}, AppTheme::brilliantDeepOrange, "1920_light"},
                             Shot{{1280, 800}, AppTheme::dark, "1280_dark"},
                             Shot{{1920, 1080}, AppTheme::dark, "1920_dark"}}) {
        ThemeProvider::instance().setAppTheme(shot.theme);
        ThemeStyle::apply(ThemeProvider::instance().themeData());
        // Waits 300 ms of events for the theme and layout to settle, then grabs the whole window.
        const auto shoot = [&](QWidget* w, const QString& name) {
            processEvents(300);
            w->window()->grab().save(dir + "/" + name + "_" + shot.suffix + ".png");
        };
        {
            AuditTrailTab tab(*provider);
            show(&tab, shot.size);
            shoot(&tab, "audit_trail_after_change");
        }
        {
            StockLevelsTab tab(*provider);
            show(&tab, shot.size);
            // Opens the first stock row and loads its batches at once, so the picture shows them.
            tab.list()->stockModel()->toggle(0);
            tab.list()->stockModel()->loadPendingBatches();
            shoot(&tab, "stock_line_photo");
        }
        {
            QWidget page;
            show(&page, shot.size);
            QFileDialog* dialog = FileDialogSaveLocation::makeFileDialog(
                &page, QStringLiteral("Save a copy to…"), env.path("documents/stock_adjustments_1733000000000.csv"));
            dialog->setWindowFlags(Qt::Widget);  // drawn inside the page, as the picture of one window
            // Inset by a sixth of the width and an eighth of the height on each side. At 1280 by
            // 800 the dialog sits at 213, 100 and is 854 by 600.
            dialog->setGeometry(QRect(QPoint(), shot.size).adjusted(shot.size.width() / 6, shot.size.height() / 8,
                                                                    -shot.size.width() / 6, -shot.size.height() / 8));
            dialog->show();
            shoot(&page, "save_copy_dialog");
            // Deleted inside the block, so the next size gets a new dialog.
            delete dialog;
        }
    }
    // Back to the default theme, so later tests draw as usual.
    ThemeProvider::instance().setAppTheme(AppTheme::brilliantDeepOrange);
    ThemeStyle::apply(ThemeProvider::instance().themeData());
}

TEST_F(ScreenTest, OneSavePressMakesOneTemplate) {
    const qint64 carcass = addItem("Carcass", 10);
    const qint64 steak = addItem("Steak", 0);
    start();
    QWidget page;
    show(&page);
    // Named, with an input item and one output of 3; then two submits back to back.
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
    // Only one template row, however many presses reached submit.
    EXPECT_EQ(value("SELECT COUNT(*) FROM conversion_templates").get<int>(), 1);
}

// The editor's dialog is as tall as its rows, up to the page: two output rows need no scrolling.
TEST_F(ScreenTest, TheTemplateDialogGrowsWithItsRowsUpToThePage) {
    start();
    BreakdownTemplateManagementTab tab(*provider);
    // 800 wide is narrow, so the split's floating button opens the editor as a dialog.
    show(&tab, {800, 800});
    tab.split()->floatingButton()->click();
    processEvents(10);
    AppDialog* dialog = openDialog(&tab);
    ASSERT_NE(dialog, nullptr);
    auto* form = tab.findChild<BreakdownTemplateForm*>();
    ASSERT_NE(form, nullptr);
    auto* scroll = form->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    const int before = form->height();
    form->addOutputRow();
    processEvents(10);
    // One more output row makes the form taller; with all rows showing, the scroll range stays
    // zero.
    EXPECT_GT(form->height(), before);
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);  // everything shows
    // Thirty more rows: the form stops at the page's 800 pixels and the rest scrolls.
    for (int i = 0; i < 30; ++i) form->addOutputRow();
    processEvents(10);
    EXPECT_LE(form->height(), 800);
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);  // the rest scrolls
}

TEST_F(ScreenTest, TheTemplatesPageSplitsAbove900Pixels) {
    start();
    BreakdownTemplateManagementTab tab(*provider);
    show(&tab, {900, 700});
    // At 900 the split is narrow with the floating button. One pixel more makes it wide, with the
    // editor beside the list.
    EXPECT_FALSE(tab.split()->isWide());
    EXPECT_TRUE(tab.split()->floatingButton()->isVisible());
    EXPECT_EQ(tab.emptyLabel()->text(), "No templates found.");
    tab.resize(901, 700);
    processEvents(10);
    EXPECT_TRUE(tab.split()->isWide());
    EXPECT_NE(tab.split()->editor(), nullptr);
    // A query with no match, typed once the page is wide.
    tab.searchField()->controller()->setText("zzz");
    processEvents(10);
}

// ---- Search fields, camera and scale ----

TEST_F(ScreenTest, SearchFieldsTakeAtMost256CharactersAndShowTheSearchError) {
    addItem("Cabbage");
    start();
    ItemsListTab items(*provider);
    StockLevelsTab stock(*provider);
    show(&items);
    show(&stock);
    struct Page {
        const char* name;
        AppTextField* field;
        QLabel* error;
    };
    // 300 characters, more than the 256 a field keeps.
    const QString tooLong(300, QLatin1Char('k'));
    for (const Page& page : {Page{"items", items.searchField(), items.searchErrorLabel()},
                             Page{"stock", stock.searchField(), stock.searchErrorLabel()}}) {
        SCOPED_TRACE(page.name);
        EXPECT_FALSE(page.error->isVisible());
        // Typed (or pasted) into the editor, and set by the on-screen keys through the controller.
        page.field->controller()->clear();
        // Typed key by key, the text stops at 256 and so does the provider's query. A longer text
        // set through the controller is cut to 256 as well.
        QTest::keyClicks(page.field->editor(), tooLong);
        EXPECT_EQ(page.field->text().size(), 256);
        EXPECT_EQ(provider->searchQuery().size(), 256);
        page.field->controller()->setText(tooLong + "x");
        EXPECT_EQ(page.field->text().size(), 256);
    }

    provider->setSearchQuery("cab");
    // With the search index table gone, the next search fails and the provider keeps its error.
    db().exec("DROP TABLE items_search");  // the index query now fails
    reload();
    ASSERT_TRUE(provider->searchError().has_value());
    // Both tabs show the same error text the provider holds.
    for (QLabel* error : {items.searchErrorLabel(), stock.searchErrorLabel()}) {
        EXPECT_TRUE(error->isVisible());
        EXPECT_EQ(error->text(), *provider->searchError());
    }
}

namespace {
// A frame source the test feeds by hand: always available, start and stop do nothing, and push
// emits one frame synchronously.
class FakeFrames : public FrameSource {
public:
    bool isAvailable() const override { return true; }
    void start() override {}
    void stop() override {}
    void push(const QImage& image) { emit frame(image); }
};
}  // namespace

TEST_F(ScreenTest, TheItemFormsScanButtonFillsTheBarcodeFromTheCamera) {
    start();
    QWidget page;
    show(&page);
    {
        // With the default scanner setting, the form has no scan button.
        ItemForm hid(*provider, std::nullopt, &page);
        EXPECT_EQ(hid.scanButton(), nullptr);  // a hand scanner types into the field itself
    }
    // With a camera scanner configured, the button appears. The hook replaced here opens the
    // scanner sheet on a FakeFrames source, kept so the test can push frames into it.
    provider->updateSettings({.barcodeScannerType = BarcodeScannerType::camera});
    FakeFrames* frames = nullptr;
    ItemForm::setCameraScanner([&](QWidget* context, std::function<void(const QString&)> onCode) {
        frames = new FakeFrames;
        CameraScannerSheet::open(context, std::move(onCode), frames);
    });
    auto* form = new ItemForm(*provider, std::nullopt, &page);
    form->show();
    ASSERT_NE(form->scanButton(), nullptr);
    form->scanButton()->click();
    ASSERT_NE(frames, nullptr);
    auto* sheet = page.findChild<CameraScannerSheet*>();
    ASSERT_NE(sheet, nullptr);
    // A drawn Code 128 image carrying the number. The sheet decodes it, fills the barcode field
    // and closes.
    frames->push(drawBarcode(BARCODE_CODE128, "5012345678900"));
    ASSERT_TRUE(waitFor([&] { return !form->barcodeField()->text().isEmpty(); }));
    EXPECT_EQ(form->barcodeField()->text(), "5012345678900");
    processEvents(20);
    EXPECT_TRUE(page.findChildren<CameraScannerSheet*>().isEmpty());

    // A sheet closed without a code leaves the field alone.
    form->barcodeField()->controller()->setText("111");
    form->scanButton()->click();
    page.findChild<CameraScannerSheet*>()->close();
    processEvents(20);
    EXPECT_EQ(form->barcodeField()->text(), "111");
    // The hook and the form are dropped, so later tests use the usual scanner.
    ItemForm::setCameraScanner(nullptr);
    delete form;
}

// The form is scrolled with the wheel on a short window: the pointer passing over "Category"
// changed the item's category.
TEST_F(ScreenTest, ScrollingTheItemFormPastItsCategoryKeepsTheCategory) {
    for (const char* name : {"Dairy", "Meat", "Vegetables"}) db().insert("categories", Json{{"name", name}});
    start();
    loginAs("Admin", CashierRole::admin);
    QWidget page;
    // 520 pixels high, so the item form must scroll.
    show(&page, {1280, 520});
    auto* form = new ItemForm(*provider, std::nullopt);
    AppDialog::show(&page, form);
    waitForSettled(&page);
    QScrollArea* scroll = nullptr;
    // The scroll area whose content holds the category box, since the form may hold more than one.
    for (auto* area : form->findChildren<QScrollArea*>())
        if (area->widget() && area->widget()->isAncestorOf(form->categoryBox())) scroll = area;
    ASSERT_NE(scroll, nullptr);
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the form fits: nothing to scroll";
    scroll->ensureWidgetVisible(form->categoryBox());
    processEvents(5);
    // Ten pixels past the box, so the bar can move both ways.
    bar->setValue(std::min(bar->maximum(), bar->value() + 10));  // room left to scroll both ways
    const qint64 category = form->state().categoryId;
    const int at = bar->value();
    // The wheel turns toward the side with room: up when the bar is at its end, down otherwise.
    // The unfocused box must pass the turn on to the scroll area.
    turnWheel(form->categoryBox(), at == bar->maximum() ? -1 : 1);
    processEvents(5);
    EXPECT_EQ(form->state().categoryId, category);
    EXPECT_EQ(form->categoryBox()->currentIndex(), 0);
    // The area scrolled instead of the box changing.
    EXPECT_NE(bar->value(), at);

    // Chosen by a tap, the drop-down is what the user works: the wheel steps it.
    form->categoryBox()->setFocus(Qt::MouseFocusReason);
    turnWheel(form->categoryBox(), 1);
    processEvents(5);
    EXPECT_EQ(form->categoryBox()->currentIndex(), 1);
    // Focused by a tap, the wheel steps the box to the next category, and the item's category
    // changes with it.
    EXPECT_NE(form->state().categoryId, category);
}

TEST_F(ScreenTest, TheScaleChipShowsTheSelectedScaleOfTheScaleService) {
    // A handler on the scale channel answers true only to connectWindowsSerial, so the connect
    // below succeeds with no device.
    MethodChannel channel{QStringLiteral("com.qvd.kalvoro/usb_scale")};
    channel.setMethodCallHandler([](const QString& method, const QVariant&) -> QCoro::Task<QVariant> {
        co_return QVariant(method == QLatin1String("connectWindowsSerial"));
    });
    auto scales = std::make_unique<ScaleTestProvider>();
    // One listed port and the first parsing method, so the data below is read as a weight.
    scales->setPortLister([] { return QStringList{"/dev/ttyFAKE0"}; });
    scales->start();
    scales->setParsingMethod(ScaleParsingMethod::method1);
    // The chip reads from the scale service set here; it is cleared at the end.
    ScaleReadingChip::useScaleService(scales.get());

    QString field;
    // The chip reads and writes a plain string as its field.
    ScaleReadingChip chip([&] { return field; }, [&](const QString& t) { field = t; });
    EXPECT_EQ(chip.text(), "0.000 kg");
    EXPECT_EQ(chip.tone(), ScaleReadingChip::Tone::idle);
    runTask(scales->connectWindowsSerialScale("/dev/ttyFAKE0", 0));
    ASSERT_TRUE(scales->isConnected());
    // Data pushed from the platform side: "2.35\n" becomes a reading shown to three decimals.
    channel.sendToApplication(QStringLiteral("onData"), QVariantMap{{"data", QByteArray("2.35\n")}});
    EXPECT_EQ(chip.text(), "2.350 kg");  // repainted on the service's change
    EXPECT_EQ(chip.tone(), ScaleReadingChip::Tone::connected);
    // A click writes the reading, without its unit, into the field; reading and field then agree.
    chip.click();
    EXPECT_EQ(field, "2.350");
    EXPECT_EQ(chip.tone(), ScaleReadingChip::Tone::matched);

    scales.reset();  // the service gone: no reading, no crash
    chip.refresh();
    EXPECT_EQ(chip.text(), "0.000 kg");
    ScaleReadingChip::useScaleService(nullptr);
    channel.setMethodCallHandler({});
}

// Pictures of the stock pages and their dialogs for a person to look at: written only when
// KALVORO_SCREENSHOT_DIR names a folder.
TEST_F(ScreenTest, Screenshots) {
    const QString dir = qEnvironmentVariable("KALVORO_SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "KALVORO_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    // Three extra categories; id 1 is the store's default.
    const qint64 butchery = db().insert("categories", Json{{"name", "Butchery"}});
    const qint64 dairy = db().insert("categories", Json{{"name", "Dairy"}});
    db().insert("categories", Json{{"name", "Bakery"}});
    struct Seed {
        const char* name;
        double stock;
        double price;
        double cost;
        qint64 category;
        bool weighted;
    };
    std::vector<qint64> ids;
    // n counts from 1 as the seeds are added. The fifth item, the milk, gets a barcode, and the
    // eighth, the sugar, is taken off the till.
    int n = 0;
    for (const Seed& s : {Seed{"Beef Carcass", 120.5, 550, 420, butchery, true}, Seed{"Beef Steak Premium", 14.25, 950, 700, butchery, true},
                          Seed{"Minced Beef", 8.5, 700, 520, butchery, true}, Seed{"Goat Ribs", 3.2, 800, 610, butchery, true},
                          Seed{"Fresh Milk 500ml", 48, 65, 52, dairy, false}, Seed{"Brookside Yoghurt 250ml", 4.999, 90, 70, dairy, false},
                          Seed{"White Bread 400g", 22, 65, 55, 1, false}, Seed{"Sugar 2kg", 5, 330, 290, 1, false},
                          Seed{"Cooking Oil 1L", 0, 380, 320, 1, false}, Seed{"Maize Flour 2kg", 35, 210, 180, 1, false}}) {
        // The code embeds n padded to four digits: "ITM-0001-AB12" for the first seed.
        Json extra{{"categoryId", s.category}, {"costPrice", s.cost}, {"isWeighted", s.weighted ? 1 : 0},
                   {"code", str(QStringLiteral("ITM-%1-AB12").arg(++n, 4, 10, QLatin1Char('0')))}};
        if (n == 5) extra["barcode"] = "6001234567890";
        if (n == 8) extra["isPosItem"] = 0;
        ids.push_back(addItem(s.name, s.stock, s.price, extra));
        db().insert("stock_batches", Json{{"itemId", ids.back()}, {"initialQuantity", s.stock}, {"quantity", s.stock},
                                          {"costPrice", s.cost}, {"dateTime", "2026-12-01T08:00:00.000"}});
    }
    // A second, older, partly sold batch for the steak, so its row shows two batches.
    db().insert("stock_batches", Json{{"itemId", ids[1]}, {"initialQuantity", 10}, {"quantity", 4},
                                      {"costPrice", 680}, {"dateTime", "2026-11-20T09:30:00.000"}});
    Supplier acme;
    acme.name = "Acme Wholesalers";
    // The supplier's id comes from its insert, so the form's supplier matches the stored row.
    acme.id = db().insert("suppliers", Json{{"name", "Acme Wholesalers"}, {"isSynced", 1}});
    db().insert("suppliers", Json{{"name", "Kiambu Farmers Co-op"}, {"isSynced", 1}});
    start();
    loginAs("Jane Admin", CashierRole::admin);
    // The minced beef is built from the carcass at 1.05 per unit.
    provider->setItemComponents(ids[2], {ItemComponent{std::nullopt, ids[2], ids[0], 1.05, QString("Beef Carcass"), false}});
    // Three adjustments by index into ids: a purchase of 24 milk with the supplier, a spoilage of
    // 1 sugar with a reason, and a stocktake of 33 maize flour. Only those whose outcome is to
    // record are written.
    for (const auto& [index, kind, qty] : {std::tuple{4, StockAdjustmentForm::purchase, "24"},
                                           std::tuple{7, StockAdjustmentForm::spoilage, "1"},
                                           std::tuple{9, StockAdjustmentForm::stocktake, "33"}}) {
        StockAdjustmentForm form(*provider->findItemById(ids[index]), kind);
        form.quantityText = qty;
        if (form.showsSupplier()) form.supplier = acme;
        form.reasonText = kind == StockAdjustmentForm::spoilage ? QString("Torn bag") : QString();
        const auto out = form.confirm(env.clock().now());
        if (out.kind == StockAdjustmentForm::Outcome::record) runTask(provider->addAdjustment(out.adjustment));
    }
    reload();

    // Waits for the widget to settle before grabbing its window.
    const auto shoot = [&](QWidget* w, const char* name) {
        waitForSettled(w);
        w->window()->grab().save(dir + "/" + name + ".png");
    };
    const auto closeDialogs = [&](QWidget* host) {
        while (auto* d = openDialog(host)) {
            d->done();
            processEvents(50);
        }
    };
    {
        ItemsListTab tab(*provider);
        show(&tab);
        shoot(&tab, "items_list");
        // A new item's form first, then closed, then the minced beef's form for editing.
        tab.openItemForm(std::nullopt);
        shoot(&tab, "item_form_new");
        closeDialogs(&tab);
        tab.openItemForm(*provider->findItemById(ids[2]));
        shoot(&tab, "item_form_edit");
        // Both item forms may still exist; only the visible, edited one opens the component
        // picker.
        for (auto* form : tab.findChildren<ItemForm*>()) {
            if (!form->isVisible()) continue;  // the new item's form, closed
            form->openComponentDialog();
            if (auto* picker = tab.findChild<ComponentPickerDialog*>()) {
                QTest::keyClicks(picker->searchField()->editor(), "beef");
                // Waits for two rows. The result is not checked, so the picture is taken either
                // way.
                waitFor([&] { return picker->model()->rowCount() == 2; });
                shoot(&tab, "component_picker_search");
            }
        }
        closeDialogs(&tab);
        tab.openCategoryManager();
        shoot(&tab, "categories");
        closeDialogs(&tab);
    }
    {
        BreakdownTemplateManagementTab tab(*provider);
        show(&tab);
        shoot(&tab, "templates_empty");
        auto* form = new BreakdownTemplateForm(*provider, std::nullopt, false);
        AppDialog::show(&tab, form);
        // A template with the carcass as input and two outputs, steak 3 and minced 5.5.
        // rebuildRows shows the rows filled in through the state.
        form->nameField()->controller()->setText("Beef quarter breakdown");
        form->state().inputItem = *provider->findItemById(ids[0]);
        form->state().rows[0].item = *provider->findItemById(ids[1]);
        form->state().rows[0].qty = "3";
        form->addOutputRow();
        form->state().rows[1].item = *provider->findItemById(ids[2]);
        form->state().rows[1].qty = "5.5";
        form->rebuildRows();
        shoot(&tab, "template_editor_dialog");
        // The narrow picture at 800 by 600, then back to full size before saving.
        tab.resize(800, 600);
        shoot(&tab, "template_editor_dialog_800");
        tab.resize(1280, 800);
        form->submit();
        waitFor([&] { return !provider->breakdownTemplates().isEmpty(); });
        closeDialogs(&tab);
        processEvents(50);
        shoot(&tab, "templates_list");
        // Editing is pictured only if the save went through.
        if (!provider->breakdownTemplates().isEmpty()) {
            tab.edit(provider->breakdownTemplates().first());
            shoot(&tab, "templates_editing");
            tab.resize(800, 600);
            shoot(&tab, "templates_editing_800");
        }
    }
    {
        StockLevelsTab tab(*provider);
        show(&tab);
        // Opens the second stock row and loads its batches.
        tab.list()->stockModel()->toggle(1);
        tab.list()->stockModel()->loadPendingBatches();
        shoot(&tab, "stock_levels_batches");
        // The return and stocktake dialogs are pictured one at a time, each closed before the
        // next.
        StockAdjustmentDialog::open(*provider, *provider->findItemById(ids[4]), StockAdjustmentForm::ret, &tab);
        shoot(&tab, "adjustment_return");
        closeDialogs(&tab);
        StockAdjustmentDialog::open(*provider, *provider->findItemById(ids[9]), StockAdjustmentForm::stocktake, &tab);
        shoot(&tab, "adjustment_stocktake");
        closeDialogs(&tab);
        auto* bulk = BulkPurchaseDialog::open(*provider, &tab);
        shoot(&tab, "bulk_purchase_empty");
        bulk->searchItem();
        processEvents(10);
        // Pictured only when the picker opened, once empty and once filtered to the milk.
        if (auto* picker = tab.findChild<ItemSearchDelegate*>()) {
            shoot(&tab, "item_picker");
            QTest::keyClicks(picker->queryField()->editor(), "milk");
            waitFor([&] { return picker->model()->rowCount() == 1; });
            shoot(&tab, "item_picker_search");
            picker->dismiss();
            processEvents(10);
        }
        // The supplier is chosen as a user would, then two lines get quantities, and a refresh
        // shows the total.
        bulk->supplierBox()->setCurrentIndex(0);
        emit bulk->supplierBox()->activated(0);
        bulk->addItem(*provider->findItemById(ids[4]));
        bulk->addItem(*provider->findItemById(ids[7]));
        bulk->form().lines[0].qty = "24";
        bulk->form().lines[1].qty = "10";
        bulk->refresh();
        shoot(&tab, "bulk_purchase_lines");
        // Saved to picture the confirmation; the wait's result is not checked.
        bulk->savePurchase();
        waitFor([&] {
            auto* d = openDialog(&tab);
            return d && d->content()->inherits("PurchaseSavedDialog");
        });
        shoot(&tab, "bulk_purchase_saved");
        closeDialogs(&tab);
    }
    {
        AdjustmentsTab tab(*provider);
        show(&tab);
        shoot(&tab, "adjustments_history");
    }
    {
        AuditTrailTab tab(*provider);
        show(&tab);
        shoot(&tab, "audit_trail");
    }
    // The items and stock levels side by side in four themes, switched with the tabs open.
    {
        ItemsListTab items(*provider);
        show(&items);
        StockLevelsTab stock(*provider);
        show(&stock);
        stock.list()->stockModel()->toggle(1);
        // Four themes, two sizes and two tabs: sixteen pictures, each named with the theme's enum
        // name and the width.
        for (const AppTheme theme : {AppTheme::light, AppTheme::dark, AppTheme::midnight, AppTheme::brilliantOrange}) {
            ThemeProvider::instance().setAppTheme(theme);
            for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
                const QString suffix = QStringLiteral("_%1_%2")
                                           .arg(QLatin1String(EnumTraits<AppTheme>::names[size_t(theme)]))
                                           .arg(size.width());
                for (auto [tab, name] : {std::pair<QWidget*, QString>{&items, QStringLiteral("items_list")},
                                         std::pair<QWidget*, QString>{&stock, QStringLiteral("stock_levels")}}) {
                    // The window is resized with the tabs open, so the theme switch is drawn
                    // without rebuilding them.
                    tab->window()->resize(size);
                    waitForSettled(tab);
                    tab->window()->grab().save(dir + "/" + name + suffix + ".png");
                }
            }
        }
        ThemeProvider::instance().setAppTheme(AppTheme::brilliantDeepOrange);
    }
}

TEST_F(ScreenTest, ThumbnailsAreDecodedOffThePaintAndUnreadableFilesKeepThePlaceholder) {
    // Cleared so both files start undecoded.
    ItemImageCache::instance().clear();
    QImage red(400, 300, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString photo = env.path("red.png");
    ASSERT_TRUE(red.save(photo));
    const QString broken = env.path("broken.png");
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();

    // No path gives the placeholder, which is also what an undecoded or unreadable picture shows.
    const QImage placeholder = ItemImageCache::instance().thumbnail(std::nullopt, 50).toImage();
    int ready = 0;
    QObject context;
    QObject::connect(&ItemImageCache::instance(), &ItemImageCache::ready, &context, [&] { ++ready; });
    // The first ask returns the placeholder at once and queues the decode. ready fires once per
    // file, the unreadable one included.
    EXPECT_EQ(ItemImageCache::instance().thumbnail(photo, 50).toImage(), placeholder);  // not decoded yet
    EXPECT_EQ(ItemImageCache::instance().thumbnail(broken, 50).toImage(), placeholder);
    ASSERT_TRUE(waitFor([&] { return ready == 2; }));
    // After decoding, the photo shows red at the tile's centre; the broken file stays on the
    // placeholder.
    EXPECT_EQ(ItemImageCache::instance().thumbnail(photo, 50).toImage().pixelColor(25, 25), QColor(Qt::red));
    EXPECT_EQ(ItemImageCache::instance().thumbnail(broken, 50).toImage(), placeholder);
    processEvents(20);
    EXPECT_EQ(ready, 2);  // each file decoded once
}

namespace {

// What a label shows of its text: markup is read when the label reads its text as rich text.
QString labelShows(const QLabel* label) {
    // Mirrors how QLabel picks a format: rich text when set so, or when automatic and the text
    // looks like markup. The markup is then turned into plain text by a QTextDocument, so a label
    // that renders tags yields their content, not the tags.
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    if (!rich) return label->text();
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText();
}

// Whether a label in `root` (or `root` itself) shows `text` as written (a bar may show it in
// capitals).
bool showsLiterally(QWidget* root, const QString& text) {
    // The root counts when it is a label itself. Only visible labels are read, and case is
    // ignored.
    QList<QLabel*> labels = root->findChildren<QLabel*>();
    if (auto* label = qobject_cast<QLabel*>(root)) labels << label;
    for (auto* label : labels)
        if (label->isVisible() && labelShows(label).contains(text, Qt::CaseInsensitive)) return true;
    return false;
}

}  // namespace

// Names people type show as typed wherever a label shows them, markup and all: a cashier's
// name on the till's bar, an item's name in a purchase line and as a recipe component, a
// label built with such a name anywhere.
TEST_F(ScreenTest, NamesWithMarkupShowLiterally) {
    // The same name with markup is used for an item, a cashier and a plain label.
    const QString hostile = QStringLiteral("<b>x</b><img src=/nonexistent/p.png>");
    // Flour is built from the odd item at a ratio of 2, so Flour's item form lists it as a
    // component.
    const qint64 flour = addItem("Flour", 10, 100, Json{{"autoBuildEnabled", 1}});
    const qint64 odd = addItem(hostile, 5, 100, Json{{"code", "ODD-1"}});
    db().insert("item_components", Json{{"childItemId", flour}, {"componentItemId", odd}, {"ratio", 2.0}});
    start();
    // The cashier carries the name, so the till's bar shows it.
    loginAs(hostile, CashierRole::admin);
    QWidget page;
    show(&page);

    struct Case {
        const char* where;
        std::function<QWidget*()> open;
    };
    // Owns the widgets the cases create; the purchase dialog is owned through the page.
    std::vector<std::unique_ptr<QWidget>> kept;
    const Case cases[] = {
        {"a plain label", [&] { return kept.emplace_back(new QLabel(hostile, &page)).get(); }},
        {"the till's bar", [&] { return kept.emplace_back(new TillTopBar(*provider, nullptr, &page)).get(); }},
        {"a purchase line",
         [&]() -> QWidget* {
             auto* dialog = BulkPurchaseDialog::open(*provider, &page);
             dialog->addItem(*provider->findItemById(odd));
             return dialog;
         }},
        {"a recipe component",
         [&] { return kept.emplace_back(new ItemForm(*provider, provider->findItemById(flour), &page)).get(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        QWidget* root = c.open();
        root->show();
        processEvents(10);
        // The visible text must still contain the markup as written.
        EXPECT_TRUE(showsLiterally(root, hostile));
    }
}

// Both places that show item pictures share one store, kept within its budget of bytes
// however many pictures pass through it; what is still kept shows at once.
TEST_F(ScreenTest, ThePictureStoreStaysWithinItsBytes) {
    auto& cache = ItemImageCache::instance();
    cache.clear();
    // A 2 MiB budget, set low so 60 pictures overflow it.
    const qint64 limit = 2 * 1024 * 1024;
    cache.setByteLimit(limit);
    QStringList paths;
    for (int i = 0; i < 60; ++i) {
        QImage picture(640, 480, QImage::Format_RGB32);
        // Each picture is a different hue, 6 degrees apart.
        picture.fill(QColor::fromHsv(i * 6, 200, 200));
        paths << env.path(QStringLiteral("photo_%1.png").arg(i));
        ASSERT_TRUE(picture.save(paths.last()));
    }
    int ready = 0;
    QObject context;
    QObject::connect(&cache, &ItemImageCache::ready, &context, [&] { ++ready; });
    // Each path is asked for three ways: a 200-pixel card, a 50-pixel thumbnail and a missing
    // file. ready must therefore fire 3 × 60 = 180 times.
    for (const QString& p : paths) {
        cache.get(p, 200);  // a till card
        cache.thumbnail(p, 50);  // a back-office row
        cache.get(p + ".missing", 200);
    }
    ASSERT_TRUE(waitFor([&] { return ready == 3 * int(paths.size()); }, 20000));
    // Holding over half the budget shows pictures are kept; holding at most the budget shows older
    // ones go.
    EXPECT_GT(cache.bytesHeld(), limit / 2);  // it does keep pictures
    EXPECT_LE(cache.bytesHeld(), limit);
    // A picture shows decoded at the size shown.
    std::optional<QPixmap> shown;
    // The first picture may have been dropped and must decode again, so the ask repeats until it
    // comes back.
    ASSERT_TRUE(waitFor([&] { return (shown = cache.get(paths.first(), 200)).has_value(); }));
    // Decoded to fit 200 wide: 640 by 480 scales to 200 by 150.
    EXPECT_EQ(shown->size(), QSize(200, 150));
    EXPECT_LE(cache.bytesHeld(), limit);
    // Budget and contents are reset for later tests.
    cache.setByteLimit(ItemImageCache::kDefaultByteLimit);
    cache.clear();
}

namespace {

// Bitwise CRC-32, as PNG chunks need: start with all ones, shift each byte's bits out low bit
// first, and invert at the end. The mask 0u - (crc & 1u) is all ones when the low bit is set and
// zero otherwise, so the polynomial is folded in only then.
quint32 crc32Of(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG chunk: a four-byte big-endian length of the data alone, then type and data, then the CRC
// over type and data.
QByteArray pngChunk(const char* type, const QByteArray& data) {
    QByteArray body = QByteArray(type) + data;
    QByteArray out(4, '\0');
    qToBigEndian(quint32(data.size()), out.data());
    QByteArray crc(4, '\0');
    qToBigEndian(crc32Of(body), crc.data());
    return out + body + crc;
}

// A small, valid black-and-white PNG of any declared size: all of it compresses to little.
QByteArray craftedPng(int width, int height) {
    // The 13-byte IHDR: width and height big-endian, bit depth 1, and zeros for grey colour,
    // compression, filter and interlace.
    QByteArray header(13, '\0');
    qToBigEndian(quint32(width), header.data());
    qToBigEndian(quint32(height), header.data() + 4);
    header[8] = 1;  // one bit per pixel, grey
    // Whole rows for the small ones; the first rows only for the giants, whose headers are
    // what is read.
    const qsizetype rowBytes = 1 + (width + 7) / 8;
    // Each row is a filter byte plus the bits rounded up to bytes: width 65535 gives 1 + 8192 =
    // 8193. Whole images up to 8 MiB of rows are written, so 8000 by 8000 (1001 × 8000 = 8,008,000
    // bytes) is complete. 30000 by 30000 would be 3751 × 30000 bytes, so it gets 2048 rows only.
    const QByteArray rows(rowBytes * (rowBytes * height <= 8 * 1024 * 1024 ? height : 2048), '\0');
    // qCompress puts a four-byte length before the zlib stream; PNG wants the stream alone.
    const QByteArray zlib = qCompress(rows, 9).mid(4);  // without Qt's length prefix
    // The eight-byte PNG signature, then the header, data and end chunks.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", zlib) +
           pngChunk("IEND", {});
}

}  // namespace

// Pictures whose header asks for a huge decode: one pixel high and 65,535 wide (334 bytes on
// disk), the other way round, over 50 megapixels, a side over 20,000. Every place that shows an
// item's picture keeps its placeholder, quickly, without asking for the memory. In a child
// process with a memory cap, so that a regression fails here rather than takes the machine.
TEST_F(ScreenTest, PicturesWithHugeDeclaredSizesShowThePlaceholder) {
    struct Case {
        int width, height;
    } const cases[] = {{65535, 1}, {1, 65535}, {8000, 8000}, {20001, 2}, {2, 20001}, {30000, 30000}};
    QStringList paths;
    for (const Case& c : cases) {
        const QString path = env.path(QStringLiteral("huge_%1x%2.png").arg(c.width).arg(c.height));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(craftedPng(c.width, c.height));
        f.close();
        // The reader reports the declared size from the header, proving each file declares what it
        // should.
        ASSERT_EQ(QImageReader(path).size(), QSize(c.width, c.height));
        paths << path;
    }
    EXPECT_LT(QFileInfo(paths[0]).size(), 400);
    // 900 by 30 is long and thin but small, and must still show.
    QImage ok(900, 30, QImage::Format_RGB32);
    ok.fill(Qt::red);
    const QString fine = env.path("wide_but_fine.png");
    ASSERT_TRUE(ok.save(fine));

    runWithMemoryCap(512, [&] {
        static QStringList complaints;
        // complaints is static because this handler is a plain function pointer, so its lambda
        // cannot capture. It collects any message that speaks of memory or allocation.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            if (text.contains(QLatin1String("memory")) || text.contains(QLatin1String("allocation")))
                complaints << text;
        });
        // start() inside the child, so the provider lives there too.
        start();
        QElapsedTimer t;
        t.start();
        ItemImageCache::instance().clear();
        const QImage placeholder = ItemImageCache::instance().thumbnail(std::nullopt, 40).toImage();
        // Thumbnails and card pictures are asked for each file, queueing decodes on the global
        // pool.
        for (const QString& p : paths) ItemImageCache::instance().thumbnail(p, 40);
        ItemImageCache::instance().thumbnail(fine, 40);
        for (const QString& p : paths) ItemImageCache::instance().get(p, 64);
        // Waits up to 20 s for every decode to finish.
        QThreadPool::globalInstance()->waitForDone(20000);
        processEvents(50);
        for (const QString& p : paths) {
            EXPECT_EQ(ItemImageCache::instance().thumbnail(p, 40).toImage(), placeholder) << p.toStdString();
            // get gives nothing for these files, so a card keeps its placeholder.
            EXPECT_FALSE(ItemImageCache::instance().get(p, 64)) << p.toStdString();
        }
        // A long thin picture that is allowed shows, fitted into its tile.
        EXPECT_EQ(ItemImageCache::instance().thumbnail(fine, 40).toImage().pixelColor(20, 20), QColor(Qt::red));
        // An item form opened on each file must cope too, within the same time and memory.
        for (const QString& p : paths) {
            Item item;
            item.name = QStringLiteral("Odd picture");
            item.imagePath = p;
            ItemForm form(*provider, item);
        }
        // Under 10 s for all of it.
        EXPECT_LT(t.elapsed(), 10000);
        EXPECT_TRUE(complaints.isEmpty()) << complaints.join(QLatin1Char('\n')).toStdString();
    });
}

// Every number field of the back office: keys that make no number never reach it, a text that
// does not read (an old value, a paste) is refused with the field's own message and writes
// nothing, and a good text is taken.
TEST_F(ScreenTest, EveryBackOfficeNumberFieldTakesOnlyWhatReadsAndNamesItsError) {
    const qint64 rice = addItem("Rice", 10, 150, Json{{"costPrice", 80.0}});
    const qint64 salt = addItem("Salt", 10, 20, Json{{"costPrice", 10.0}});
    db().insert("suppliers", Json{{"name", "Acme"}, {"isSynced", 1}});
    start();
    loginAs("Jane Admin", CashierRole::admin);
    QWidget page;
    show(&page);
    // Reads a column of Rice's row, the item every case writes.
    const auto stored = [&](const char* column) {
        return value("SELECT " + std::string(column) + " FROM items WHERE id = ?", {rice});
    };
    // Errors appear in one of two places: under the field, or as the last visible toast on the
    // page.
    const auto fieldError = [](TextFieldBase* f) { return f->errorText(); };
    const auto toast = [&](TextFieldBase*) {
        const QStringList all = toastTexts(&page);
        return all.isEmpty() ? QString() : all.last();
    };
    // Half a second to see a write land; a refused case must not write within it either.
    const auto later = [&](std::function<bool()> done) { return waitFor(std::move(done), 500); };
    ItemForm* itemForm = nullptr;
    const auto openItemForm = [&](const char* field) -> TextFieldBase* {
        itemForm = new ItemForm(*provider, provider->findItemById(rice));
        AppDialog::show(&page, itemForm);
        processEvents(10);
        // Points turned on, so the points field shows and is read on save.
        itemForm->pointsSwitch()->setChecked(true);
        return itemForm->findChild<AppTextFormField*>(field);
    };
    const auto saveItem = [&] {
        itemForm->saveButton()->click();
        processEvents(10);
    };
    BulkPurchaseDialog* bulk = nullptr;
    // Supplier chosen and Rice added, so the line's quantity and cost fields exist.
    const auto openBulk = [&](const char* field) -> TextFieldBase* {
        bulk = BulkPurchaseDialog::open(*provider, &page);
        bulk->supplierBox()->setCurrentIndex(0);
        emit bulk->supplierBox()->activated(0);
        bulk->addItem(*provider->findItemById(rice));
        processEvents(10);
        return bulk->findChild<AppTextField*>(field);
    };
    StockAdjustmentDialog* adjust = nullptr;
    // An empty quantity argument returns the quantity field. Otherwise the quantity is filled in
    // and the unit cost field returned.
    const auto openPurchase = [&](const char* quantity) -> TextFieldBase* {
        adjust = StockAdjustmentDialog::open(*provider, *provider->findItemById(rice), "Purchase", &page);
        if (!*quantity) return adjust->quantityField();
        adjust->quantityField()->controller()->setText(quantity);
        return adjust->unitCostField();
    };
    BreakdownTemplateForm* templateForm = nullptr;
    // The stock of Rice, which purchases and adjustments raise case by case.
    const auto stock = [&] { return stored("stockQuantity").get<double>(); };

    struct Case {
        const char* name;
        std::function<TextFieldBase*()> open;
        const char* typed;  // keys typed into the emptied field
        const char* held;   // what it then holds
        const char* bad;
        std::function<void()> press;
        std::function<QString(TextFieldBase*)> message;
        const char* expected;
        std::function<bool()> taken;
        const char* good;
    };
    // Stock totals chain across cases from 10: 14 after the bulk quantity of 4, then 15, 18 after
    // a purchase of 3, and 20 after one of 2. Each case therefore expects the earlier ones to have
    // written exactly once.
    const Case cases[] = {
        {"cost price", [&] { return openItemForm("costField"); }, "abc-1e5", "15", "abc-1e5", saveItem, fieldError,
         "Enter a valid cost price", [&] { return later([&] { return stored("costPrice").get<double>() == 90; }); },
         "90"},
        {"selling price", [&] { return openItemForm("priceField"); }, "-20", "20", "99999999999999999999", saveItem,
         fieldError, "Enter a valid selling price",
         [&] { return later([&] { return stored("price").get<double>() == 160; }); }, "160"},
        {"offer price", [&] { return openItemForm("offerField"); }, "1,40", "140", "nan", saveItem, fieldError,
         "Enter a valid offer price",
         [&] { return later([&] { return stored("offerPrice").is_number() && stored("offerPrice").get<double>() == 140; }); },
         "140"},
        {"points per unit", [&] { return openItemForm("pointsField"); }, "2e", "2", "inf", saveItem, fieldError,
         "Enter valid points per unit",
         [&] { return later([&] { return stored("pointsPerUnit").get<double>() == 3; }); }, "3"},
        {"component ratio",
         [&]() -> TextFieldBase* {
             openItemForm("costField");
             itemForm->openComponentDialog();
             processEvents(10);
             auto* picker = page.findChild<ComponentPickerDialog*>();
             EXPECT_TRUE(waitFor([&] { return picker->list()->model()->rowCount() > 0; }));
             picker->choose(0);
             return picker->ratioField();
         },
         "1e-3", "13", "0", [&] { page.findChild<ComponentPickerDialog*>()->addButton()->click(); }, fieldError,
         "Enter a ratio above 0", [&] { return !itemForm->state().components.isEmpty(); }, "0.5"},
        {"purchase quantity", [&] { return openBulk("purchaseQty"); }, "-5", "5", "-5", [&] { bulk->savePurchase(); },
         fieldError, "Enter a quantity above 0", [&] { return later([&] { return stock() == 14; }); }, "4"},
        {"purchase unit cost", [&] { return openBulk("purchaseCost"); }, "8O.5", "8.5", "abc", [&] { bulk->savePurchase(); },
         toast, "Invalid unit cost for Rice", [&] { return later([&] { return stock() == 15; }); }, "85"},
        {"adjustment quantity", [&] { return openPurchase(""); }, "-3", "3", "1e3", [&] { adjust->confirm(); }, toast,
         "Please enter a valid positive number", [&] { return later([&] { return stock() == 18; }); }, "3"},
        {"adjustment unit cost", [&] { return openPurchase("2"); }, "9.5.0", "9.50", "-95", [&] { adjust->confirm(); },
         toast, "Please enter a valid unit cost", [&] { return later([&] { return stock() == 20; }); }, "95"},
        {"template output quantity",
         [&]() -> TextFieldBase* {
             templateForm = new BreakdownTemplateForm(*provider, std::nullopt, false);
             AppDialog::show(&page, templateForm);
             processEvents(10);
             templateForm->nameField()->controller()->setText("Sacks");
             templateForm->state().inputItem = *provider->findItemById(rice);
             templateForm->state().rows[0].item = *provider->findItemById(salt);
             templateForm->rebuildRows();
             return templateForm->findChild<AppTextField*>("outputQty");
         },
         "2x5", "25", "abc",
         [&] {
             templateForm->submit();
             processEvents(10);
         },
         toast, "Enter a valid quantity for Salt",
         [&] { return later([&] { return !provider->breakdownTemplates().isEmpty(); }); }, "4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each field is emptied, focused and typed into key by key. Keys that make no number are
        // dropped, so "abc-1e5" leaves "15", "1,40" leaves "140" and "9.5.0" leaves "9.50".
        TextFieldBase* f = c.open();
        ASSERT_NE(f, nullptr);
        f->controller()->clear();
        f->editor()->setFocus();
        QTest::keyClicks(f->editor(), QString::fromLatin1(c.typed));
        EXPECT_EQ(f->text(), c.held);

        // The bad text goes in through the controller, past the key filter, as an old value or a
        // paste would.
        f->controller()->setText(QString::fromLatin1(c.bad));
        c.press();
        EXPECT_EQ(c.message(f), c.expected);
        EXPECT_FALSE(c.taken());

        // The good text must be taken with the same press.
        f->controller()->setText(QString::fromLatin1(c.good));
        c.press();
        EXPECT_TRUE(c.taken());

        // Dialogs are closed and toasts hidden, so the next case reads only its own message.
        while (auto* d = openDialog(&page)) {
            d->done();
            processEvents(20);
        }
        for (auto* t : page.findChildren<AppToast*>()) t->hide();
    }
}
