/*
 * Drives the back-office production screens through a ProviderTest store: breakdowns,
 * value-addition runs, recipes, templates, the report, and the hub that switches between them. The
 * tests check layout, paging, dialogs, and that each recording is stored once.
 * ProductionScreenTest adds helpers to seed runs and breakdowns, show a widget and let its events
 * run, find the last visible AppDialog under a host, type into fields key by key, and press dialog
 * buttons by object name. Most tests follow one order: add items, start() the provider, log in,
 * build a screen, act, then check the database through count() or value() and the provider's
 * lists. One test exercises ProductionCardList on its own.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>

#include "platform/share_sheet.h"
#include "providers/shell/theme_provider.h"
#include "providers/store/provider_fixture.h"
#include "screens/backoffice/breakdown_template_form.h"
#include "screens/backoffice/breakdown_template_management_tab.h"
#include "screens/backoffice/conversions_reporting_tab.h"
#include "screens/backoffice/conversions_tab.h"
#include "screens/backoffice/inventory_breakdown_tab.h"
#include "screens/backoffice/new_conversion_form.h"
#include "screens/backoffice/new_value_addition_form.h"
#include "screens/backoffice/production_cards.h"
#include "screens/backoffice/production_widgets.h"
#include "screens/backoffice/recipe_form.h"
#include "screens/backoffice/recipe_management_tab.h"
#include "screens/backoffice/value_additions_tab.h"
#include "services/database/value_addition_db_helper.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text_field.h"
#include "widgets/list_editor_split.h"
#include "widgets/look.h"
#include "widgets/scale_reading_chip.h"
#include "widgets/theme_style.h"
#include "ui/settled.h"

namespace {

struct ProductionScreenTest : ProviderTest {
    // A store with one pending run: 4 kg of minced beef into sausages, as an administrator.
    void startSausageRun() {
        // The sausage is the run's output and the mince its input; start() follows the items and
        // comes before the run, which is recorded through the provider.
        const qint64 sausage = addItem("Beef Sausages", 0, 800, Json{{"costPrice", 600.0}});
        const qint64 mince = addItem("Minced Beef", 8.5, 700, Json{{"costPrice", 520.0}, {"isWeighted", 1}});
        start();
        loginAs(CashierRole::admin);
        startRun(sausage, 20, mince, 4, 520);
    }
    // A pending run of one input, started by whoever is logged in.
    void startRun(qint64 output, double expected, qint64 input, double quantity, double costPrice) {
        ValueAddition v;
        // Takes the lowest cashier id in the table, not the id of the cashier who logged in.
        v.cashierId = firstCashier();
        v.dateTime = env.clock().now();
        v.outputItemId = output;
        v.expectedOutputQuantity = expected;
        // Left pending, so the run shows with its complete and cancel actions.
        v.status = "PENDING";
        ValueAdditionInput in;
        in.itemId = input;
        in.quantity = quantity;
        in.costPrice = costPrice;
        v.inputs = {in};
        // Goes through the provider, unlike addBreakdown, which writes through DatabaseService.
        runTask(provider->startValueAddition(v));
    }
    // Shows the widget at the given size, 1280 x 800 by default, and lets events run so the layout
    // has settled before the test reads it.
    template <typename W>
    W* show(W* widget, QSize size = {1280, 800}) {
        widget->resize(size);
        widget->show();
        processEvents(10);
        return widget;
    }
    // Returns the last visible AppDialog in findChildren order, or nullptr when none is open;
    // tests use it both to ask whether a dialog is showing and to reach it.
    static AppDialog* openDialog(QWidget* host) {
        AppDialog* last = nullptr;
        for (auto* d : host->findChildren<AppDialog*>())
            if (d->isVisible()) last = d;
        return last;
    }
    Item item(qint64 id) { return *provider->findItemById(id); }
    // Builds the SQL from the table name as given; it is only called with fixed table names.
    qint64 count(const char* table) { return value(std::string("SELECT COUNT(*) FROM ") + table).get<qint64>(); }
    qint64 firstCashier() { return value("SELECT id FROM cashiers ORDER BY id LIMIT 1").get<qint64>(); }
    // A breakdown with no outputs, an input cost of 300 and the given quantity (10 by default),
    // written straight to the database.
    void addBreakdown(qint64 input, const DateTime& at, const char* notes = "", double qty = 10) {
        Conversion c;
        c.cashierId = firstCashier();
        c.dateTime = at;
        c.inputItemId = input;
        c.inputQuantity = qty;
        c.inputCost = 300;
        c.notes = QString::fromLatin1(notes);
        DatabaseService::instance().insertConversion(c);
    }
    // Types over what the field holds, key by key as a user would.
    static void type(AppTextField* field, const QString& text) {
        // Ctrl+A selects everything first, so the new text replaces the old; an empty text sends
        // Backspace instead, because typing nothing would leave the selection in place.
        QTest::keyClick(field->editor(), Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty())
            QTest::keyClick(field->editor(), Qt::Key_Backspace);
        else
            QTest::keyClicks(field->editor(), text);
        processEvents(10);
    }
    // Presses a button of the open dialog by its object name.
    bool press(QWidget* host, const char* name) {
        AppDialog* d = openDialog(host);
        if (!d) return false;
        auto* b = d->findChild<QPushButton*>(QString::fromLatin1(name));
        if (!b) return false;
        b->click();
        processEvents(20);
        return true;
    }
};

// Finds the first visible button whose text matches exactly; hidden buttons are skipped so a
// closed dialog's buttons are not found.
QPushButton* buttonWithText(QWidget* host, const QString& text) {
    for (auto* b : host->findChildren<QPushButton*>())
        if (b->isVisible() && b->text() == text) return b;
    return nullptr;
}

}  // namespace

// Above 800 px the side menu switches the tabs; at 800 and below the tab row does.
TEST_F(ProductionScreenTest, TheHubShowsItsSideMenuAbove800PixelsAndTheTabRowBelow) {
    start();
    ConversionsTab hub(*provider);
    // 801 px is the narrowest width that still shows the side menu.
    show(&hub, {801, 700});
    EXPECT_TRUE(hub.showsSideMenu());
    EXPECT_FALSE(hub.tabRow()->isVisible());
    // Entry 3 opens the template management page.
    hub.navItem(3)->click();
    processEvents(10);
    EXPECT_EQ(hub.currentIndex(), 3);
    EXPECT_NE(qobject_cast<BreakdownTemplateManagementTab*>(hub.page(3)), nullptr);
    EXPECT_TRUE(hub.page(3)->isVisible());
    EXPECT_TRUE(hub.navItem(3)->isChecked());
    EXPECT_FALSE(hub.navItem(0)->isChecked());

    // At 800 the tab row takes over and keeps the index already chosen.
    hub.resize(800, 700);
    processEvents(10);
    EXPECT_FALSE(hub.showsSideMenu());
    EXPECT_TRUE(hub.tabRow()->isVisible());
    EXPECT_EQ(hub.tabRow()->currentIndex(), 3);
    // Index 4 is the reporting page.
    hub.tabRow()->setCurrentIndex(4);
    processEvents(10);
    EXPECT_NE(qobject_cast<ConversionsReportingTab*>(hub.page(hub.currentIndex())), nullptr);
}

// Escape at the remainder question records nothing; a double press records once.
TEST_F(ProductionScreenTest, TheEmbeddedBreakdownAsksAboutTheRemainderAndRecordsOnce) {
    const qint64 x = addItem("Carcass", 20, 500, Json{{"costPrice", 300.0}});
    const qint64 y = addItem("Rib", 0);
    const qint64 z = addItem("Brisket", 0);
    start();
    loginAs(CashierRole::admin);
    InventoryBreakdownTab tab(*provider);
    show(&tab, {1280, 800});
    auto* form = tab.findChild<NewConversionForm*>(QStringLiteral("conv_form_embedded"));
    ASSERT_NE(form, nullptr);
    const auto fill = [&] {
        form->setSource(item(x));
        form->inputQtyField()->controller()->setText("10");
        // 6 + 3 of the 10 put in leaves a remainder of 10 − 9 = 1, which the form shows as
        // spoilage.
        form->state().rows = {{item(y), "6"}, {item(z), "3"}};
        form->refresh();
    };
    fill();
    EXPECT_EQ(form->spoilageLabel()->text(), "1");

    // A remainder makes the submit ask what to do with it before anything is recorded.
    form->submit();
    processEvents(20);
    AppDialog* question = openDialog(&tab);
    ASSERT_NE(question, nullptr);
    EXPECT_NE(question->findChild<QWidget*>("remainderDialog"), nullptr);
    // Escape closes the question, and the checks below show that nothing is written and the typed
    // quantity stays.
    QTest::keyClick(question, Qt::Key_Escape);
    processEvents(20);
    EXPECT_EQ(openDialog(&tab), nullptr);
    EXPECT_EQ(count("conversions"), 0);
    EXPECT_EQ(form->state().inputQty, "10");  // the form keeps what was typed

    form->submit();
    // The second submit comes while the first one's question is still open; the count of one below
    // shows only one recording follows.
    form->submit();  // a second tap while the first waits for the answer
    processEvents(20);
    ASSERT_TRUE(openDialog(&tab));
    ASSERT_NE(buttonWithText(openDialog(&tab), "Mark as Spoilage"), nullptr);
    buttonWithText(openDialog(&tab), "Mark as Spoilage")->click();
    // Recording finishes after the click, so the count is polled rather than read at once.
    ASSERT_TRUE(waitFor([&] { return count("conversions") == 1; }));
    processEvents(50);
    EXPECT_EQ(count("conversions"), 1);
    EXPECT_EQ(openDialog(&tab), nullptr);
    // After a recording the embedded form has no source item again.
    EXPECT_FALSE(form->state().sourceItem);  // the embedded form starts again
    ASSERT_EQ(provider->conversions().size(), 1);
    EXPECT_EQ(provider->conversions().first().spoilageQuantity, 1);
}

// The history loads further pages as it is scrolled and names items the item page lacks.
TEST_F(ProductionScreenTest, TheHistoryPagesThroughItsRangeAndNamesEveryInputItem) {
    const qint64 beef = addItem("Beef side", 5000);
    const qint64 goat = addItem("Goat", 50);
    {
        SqliteTransaction tx(db());
        // 119 breakdowns one minute apart, newest first, each with 10 units in and no outputs.
        for (int i = 0; i < 119; ++i) addBreakdown(beef, env.clock().now().addSecs(-60 * (i + 1)));
        tx.commit();
    }
    // An input item that is gone.
    db().execute("PRAGMA foreign_keys = OFF");
    // The orphan is 500 minutes back, the oldest of 120 rows, so it comes last in the list at row
    // 119.
    db().execute("INSERT INTO conversions (dateTime, cashierId, inputItemId, inputQuantity, inputCost) VALUES (?, 1, 424242, 1, 1)",
                 {str(env.clock().now().addSecs(-60 * 500).toIso())});
    db().execute("PRAGMA foreign_keys = ON");
    start();
    // The search narrows the items loaded to the goat, so the beef title below must come from a
    // lookup outside the loaded item page.
    provider->setSearchQuery("Goat");  // the beef lies beyond the item page
    reload();
    // The first page holds 50 of the 120 breakdowns.
    ASSERT_EQ(provider->conversions().size(), 50);
    InventoryBreakdownTab tab(*provider);
    show(&tab, {800, 800});
    ProductionCardModel* cards = tab.list()->cards();
    EXPECT_EQ(cards->card(0).title, "Beef side");
    EXPECT_TRUE(cards->card(0).subtitle.startsWith(QStringLiteral("10 units → 0 items • "))) << cards->card(0).subtitle.toStdString();
    // Each scroll to the bottom asks for one more page: 50 + 50 = 100, then the last 20 make 120,
    // and a third scroll finds no more rows, so the count stays at 120.
    for (int expected : {100, 120, 120}) {
        tab.list()->verticalScrollBar()->setValue(tab.list()->verticalScrollBar()->maximum());
        // The next page may start a moment after the scroll: wait for its rows, not only an idle list.
        ASSERT_TRUE(waitFor([&] { return !tab.isLoadingMore() && cards->rowCount() >= expected; }));
        processEvents(10);
        EXPECT_EQ(cards->rowCount(), expected);
    }
    EXPECT_EQ(cards->card(119).title, "Deleted Item");
    (void)goat;

    // The filter is set again after the delete so the tab reloads from the now empty table.
    provider->setConversionFilter(std::nullopt, std::nullopt);
    db().execute("DELETE FROM conversions");
    provider->setConversionFilter(std::nullopt, std::nullopt);
    processEvents(10);
    // With no period chosen the empty text and the range button differ from the texts shown once a
    // period is set below.
    EXPECT_EQ(tab.emptyLabel()->text(), "No breakdowns recorded yet");
    EXPECT_EQ(tab.periodBar()->rangeButton()->text(), "Select Period");
    provider->setConversionFilter(DateTime::local(2024, 3, 1), DateTime::local(2024, 3, 3));
    processEvents(10);
    EXPECT_EQ(tab.emptyLabel()->text(), "No records for this period");
    EXPECT_EQ(tab.periodBar()->rangeButton()->text(), "Mar 01 - Mar 03, 2024");
}

// The store read again in the background while the history is scrolled to its second page: the
// list keeps both pages and its place, and the next page still follows.
TEST_F(ProductionScreenTest, ABackgroundReloadKeepsTheHistoryPagesAndItsPlace) {
    const qint64 beef = addItem("Beef side", 5000);
    {
        SqliteTransaction tx(db());
        // 120 breakdowns give pages of 50, 100 and 120 rows.
        for (int i = 0; i < 120; ++i) addBreakdown(beef, env.clock().now().addSecs(-60 * (i + 1)));
        tx.commit();
    }
    InventoryProvider::Timing timing;
    // A short debounce lets the search-triggered reload happen quickly.
    timing.searchDebounceMs = 10;
    start(timing);
    int passes = 0;
    // Counts finished load passes, so the wait below can tell when a background reload has ended.
    QObject::connect(provider.get(), &InventoryProvider::loadPassEnded, [&] { ++passes; });
    // Two ways of starting a background reload, each checked on a fresh tab.
    const std::vector<std::pair<const char*, std::function<void()>>> reloads = {
        {"the cloud found new stock", [] { emit CloudService::instance().onStockUpdated(); }},
        {"a search paused", [this] { provider->setSearchQuery("Beef"); }},
    };
    for (const auto& [why, reload] : reloads) {
        SCOPED_TRACE(why);
        // Clears the filter so each pass starts from the first page of 50.
        provider->setConversionFilter(std::nullopt, std::nullopt);
        InventoryBreakdownTab tab(*provider);
        show(&tab, {800, 800});
        ProductionCardModel* cards = tab.list()->cards();
        QScrollBar* bar = tab.list()->verticalScrollBar();
        ASSERT_EQ(cards->rowCount(), 50);
        bar->setValue(bar->maximum());
        ASSERT_TRUE(waitFor([&] { return !tab.isLoadingMore() && cards->rowCount() >= 100; }));
        processEvents(10);
        ASSERT_EQ(cards->rowCount(), 100);
        // The scroll value and the row at the top are recorded so the reload can be checked
        // against them; topRow above 0 proves the list really scrolled.
        const int place = bar->value();
        const int topRow = tab.list()->indexAt(QPoint(50, 10)).row();
        ASSERT_GT(topRow, 0);

        const int before = passes;
        reload();
        // Waits for a new pass to end and for the provider to go idle, not merely for the pass to
        // start.
        ASSERT_TRUE(waitFor([&] { return passes > before && !provider->isLoading(); }));
        processEvents(10);
        EXPECT_EQ(cards->rowCount(), 100);
        EXPECT_EQ(bar->value(), place);
        EXPECT_EQ(tab.list()->indexAt(QPoint(50, 10)).row(), topRow);

        // The third page still loads after the reload, bringing the full 120 and leaving no more
        // to fetch.
        bar->setValue(bar->maximum());
        ASSERT_TRUE(waitFor([&] { return !tab.isLoadingMore() && cards->rowCount() >= 120; }));
        processEvents(10);
        EXPECT_EQ(cards->rowCount(), 120);
        EXPECT_FALSE(provider->hasMoreConversions());
    }
}

// A further page keeps the place the list was scrolled to, deep in a long list too; opening a
// card moves the cards below it and no other.
TEST(ProductionCardListTest, AFurtherPageKeepsThePlaceAndAnOpenedCardMovesTheRowsBelow) {
    ProductionCardList list;
    const auto cardAt = [](int row) {
        ProductionCard card;
        card.title = QStringLiteral("Card %1").arg(row);
        card.details = {{QStringLiteral("Row"), QString::number(row)}};
        return card;
    };
    // 450 cards, each titled and keyed by its row number.
    list.cards()->reset(450, cardAt, [](int row) { return qint64(row); });
    list.resize(600, 400);
    list.show();
    processEvents(10);
    QScrollBar* bar = list.verticalScrollBar();
    // Each collapsed card takes kCollapsed plus 8 px, and all are the same height, so the scroll
    // range is the total height minus the viewport.
    const int row = ProductionCardList::kCollapsed + 8;
    EXPECT_EQ(bar->maximum(), 450 * row - list.viewport()->height());
    bar->setValue(bar->maximum());
    const int place = bar->value();
    // Adding 50 rows at the bottom must leave the scroll value as it was; only the maximum grows
    // by 50 rows' height.
    list.cards()->grow(500);
    processEvents(20);
    EXPECT_EQ(bar->value(), place);
    EXPECT_EQ(bar->maximum(), 500 * row - list.viewport()->height());
    // With equal rows, the row at the top is the scroll value divided by the row height.
    EXPECT_EQ(list.indexAt(QPoint(50, 10)).row(), place / row);

    bar->setValue(0);
    processEvents(10);
    const QRect second = list.visualRect(list.cards()->index(1));
    const QRect third = list.visualRect(list.cards()->index(2));
    // Opening card 1 makes only that row taller: row 0 keeps its rectangle, row 1 keeps its top,
    // and every row below moves down by the extra height, opened − row.
    list.cards()->toggle(1);
    processEvents(10);
    const int opened = list.visualRect(list.cards()->index(1)).height();
    EXPECT_GT(opened, row);
    EXPECT_EQ(list.visualRect(list.cards()->index(0)), QRect(0, 0, list.viewport()->width(), row));
    EXPECT_EQ(list.visualRect(list.cards()->index(1)).top(), second.top());
    EXPECT_EQ(list.visualRect(list.cards()->index(2)).top(), third.top() + opened - row);
    // A point 2 px above the opened card's bottom still hits row 1.
    EXPECT_EQ(list.indexAt(QPoint(50, second.top() + opened - 2)).row(), 1);
    EXPECT_EQ(bar->maximum(), 500 * row + opened - row - list.viewport()->height());
    list.cards()->toggle(1);
    processEvents(10);
    // Closing the card again puts row 2 back exactly where it was.
    EXPECT_EQ(list.visualRect(list.cards()->index(2)), third);
}

TEST_F(ProductionScreenTest, TheReportFiltersReversesAndExports) {
    const qint64 beef = addItem("Beef side", 50, 500, Json{{"costPrice", 300.0}});
    start();
    loginAs(CashierRole::admin);
    // The breakdown falls inside the month the filter is then set to, so the report holds one
    // event.
    addBreakdown(beef, DateTime::local(2026, 12, 13, 14, 5));
    provider->setConversionFilter(DateTime::local(2026, 12, 1), DateTime::local(2026, 12, 31));
    // The recording share sheet captures the export in place of a real share, and it is cleared
    // again after the export checks.
    auto share = std::make_shared<RecordingShareSheet>();
    ShareSheet::setInstance(share);
    ConversionsReportingTab tab(*provider);
    show(&tab);
    ASSERT_EQ(tab.events().size(), 1);

    // Automatic mode hides this breakdown, so the empty text shows and export is disabled until
    // the all chip brings the event back.
    tab.setMode(ConversionsReport::Mode::automatic);
    EXPECT_TRUE(tab.emptyLabel()->isVisible());
    EXPECT_EQ(tab.emptyLabel()->text(), "No conversion events found matching filters.");
    EXPECT_FALSE(tab.exportButton()->isEnabled());
    tab.modeChip(ConversionsReport::Mode::all)->click();
    EXPECT_TRUE(tab.exportButton()->isEnabled());

    tab.exportButton()->click();
    ASSERT_TRUE(waitFor([&] { return !share->calls.empty(); }));
    // The subject, the file name prefix and the CSV text are all checked; the quantity, cost and
    // spoilage come from addBreakdown's values of 10 and 300 and no spoilage.
    EXPECT_EQ(share->calls[0].subject, "conversions_report Export");
    ASSERT_EQ(share->calls[0].paths.size(), 1);
    const QFileInfo file(share->calls[0].paths[0]);
    EXPECT_TRUE(file.fileName().startsWith("conversions_report_"));
    QFile f(file.filePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toStdString(), "Type,Date,Item,Status,Quantity,Cost,Spoilage,Mode\n"
                                         "Breakdown,2026-12-13 14:05,Beef side,Completed,10.0,300.0,0.0,Manual\n");
    ShareSheet::setInstance(nullptr);

    // Cancel changes nothing; Reverse removes the card.
    tab.confirmUnbuild(tab.events().first().conversion);
    processEvents(20);
    ASSERT_TRUE(buttonWithText(openDialog(&tab), "Cancel"));
    buttonWithText(openDialog(&tab), "Cancel")->click();
    processEvents(20);
    EXPECT_EQ(count("conversions"), 1);
    tab.confirmUnbuild(tab.events().first().conversion);
    processEvents(20);
    ASSERT_TRUE(press(&tab, "confirmReverse"));
    ASSERT_TRUE(waitFor([&] { return tab.events().isEmpty(); }));
    EXPECT_EQ(count("conversions"), 0);
}

// "Initialize Process", "Complete Process" and "Save Recipe" record once however often pressed.
TEST_F(ProductionScreenTest, EachProductionRecordingRunsOncePerPress) {
    // The mince starts at 20; starting the run uses 2, so a stock of 18 shows the input was taken
    // only once.
    const qint64 mince = addItem("Mince", 20, 500, Json{{"costPrice", 200.0}});
    const qint64 sausage = addItem("Sausage", 0);
    start();
    loginAs(CashierRole::admin);
    QWidget page;
    show(&page);

    auto* start = new NewValueAdditionForm(*provider, false);
    AppDialog::show(&page, start);
    processEvents(10);
    start->state().outputItem = item(sausage);
    start->expectedField()->controller()->setText("5");
    start->state().rows = {{item(mince), "2"}};
    // Each form is submitted twice in a row; the single row that follows shows the second press
    // adds nothing.
    start->submit();
    start->submit();
    ASSERT_TRUE(waitFor([&] { return count("value_additions") >= 1; }));
    processEvents(50);
    EXPECT_EQ(count("value_additions"), 1);
    EXPECT_EQ(value("SELECT stockQuantity FROM items WHERE id = ?", {mince}).get<double>(), 18);

    const ValueAddition run = provider->valueAdditions().first();
    auto* complete = new CompleteValueAdditionDialog(*provider, run);
    AppDialog::show(&page, complete);
    processEvents(10);
    // The completion dialog starts from the expected output of 5.
    EXPECT_EQ(complete->actualField()->text(), "5.0");
    complete->submit();
    complete->submit();
    ASSERT_TRUE(waitFor([&] { return provider->valueAdditions().first().status == "COMPLETED"; }));
    processEvents(50);
    // One stock batch for the sausage shows the completion added output only once.
    EXPECT_EQ(value("SELECT COUNT(*) FROM stock_batches WHERE itemId = ?", {sausage}).get<int>(), 1);

    auto* recipe = new RecipeForm(*provider, std::nullopt, false);
    AppDialog::show(&page, recipe);
    processEvents(10);
    // The name is typed with spaces around it and is stored trimmed.
    type(recipe->nameField(), "  Sausages ");
    recipe->state().outputItem = item(sausage);
    recipe->state().outputQty = "10";
    recipe->state().rows = {{item(mince), "8"}};
    recipe->submit();
    recipe->submit();
    ASSERT_TRUE(waitFor([&] { return !provider->recipes().isEmpty(); }));
    processEvents(50);
    EXPECT_EQ(count("recipes"), 1);
    EXPECT_EQ(provider->recipes().first().name, "Sausages");
}

// A weighed output's completion opens with the scale's chip beside the yield, and the chip's
// reading is what is completed.
TEST_F(ProductionScreenTest, AWeighedRunCompletesWithTheScaleReading) {
    const qint64 mince = addItem("Mince", 20, 500, Json{{"costPrice", 200.0}});
    const qint64 sausage = addItem("Sausage", 0, 800, Json{{"isWeighted", 1}});
    start();
    loginAs(CashierRole::admin);
    startRun(sausage, 5, mince, 2, 200);
    // A fixed reading of 4.4 in place of a scale, reset to nullptr at the end so later tests see
    // no reading.
    ScaleReadingChip::setSource([] { return ScaleReadingChip::Reading{4.4, true}; });
    QWidget page;
    show(&page);
    auto* complete = new CompleteValueAdditionDialog(*provider, provider->valueAdditions().first());
    AppDialog::show(&page, complete);
    processEvents(10);
    auto* chip = complete->findChild<ScaleReadingChip*>();
    ASSERT_NE(chip, nullptr);
    chip->click();
    // The chip writes the reading with three decimals, and that value is the one completed.
    EXPECT_EQ(complete->actualField()->text(), "4.400");
    complete->submit();
    ASSERT_TRUE(waitFor([&] { return provider->valueAdditions().first().status == "COMPLETED"; }));
    EXPECT_EQ(provider->valueAdditions().first().actualOutputQuantity, 4.4);
    ScaleReadingChip::setSource(nullptr);
}

// Deleting the recipe open in the embedded editor gives the editor back to a new recipe.
TEST_F(ProductionScreenTest, RecipesSearchEditAndDelete) {
    const qint64 beef = addItem("Beef mince", 10);
    const qint64 sausage = addItem("Sausage", 0);
    start();
    loginAs(CashierRole::admin);
    for (const char* name : {"Beef Sausages", "Pork Rolls"}) {
        Recipe r;
        r.name = name;
        r.outputItemId = sausage;
        r.defaultOutputQuantity = 10;
        RecipeInput in;
        in.itemId = beef;
        in.quantity = 2;
        r.inputs = {in};
        runTask(provider->addRecipe(r));
    }
    RecipeManagementTab tab(*provider);
    show(&tab, {1280, 800});
    // The search ignores case: the mixed-case query matches only the beef recipe.
    type(tab.searchField(), "bEEf");
    ASSERT_EQ(tab.shown().size(), 1);
    // Both recipes output the sausage, so a query matching the output item's name finds both.
    type(tab.searchField(), "sausage");  // the output item's name
    EXPECT_EQ(tab.shown().size(), 2);
    type(tab.searchField(), "zzz");
    EXPECT_EQ(tab.emptyLabel()->text(), "No recipes match your search.");
    // Clearing the query shows every recipe again.
    type(tab.searchField(), "");
    EXPECT_EQ(tab.shown().size(), 2);

    // Editing puts the recipe into the split's editor, which then offers an update rather than a
    // save.
    tab.edit(tab.shown().first());
    processEvents(20);
    auto* editor = qobject_cast<RecipeForm*>(tab.split()->editor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->saveButton()->text(), "Update Recipe");
    tab.confirmDelete(tab.shown().first());
    processEvents(20);
    // Deleting the recipe open in the editor swaps the editor for a blank one, which offers Save
    // Recipe.
    ASSERT_TRUE(press(&tab, "confirmDelete"));
    ASSERT_TRUE(waitFor([&] { return provider->recipes().size() == 1; }));
    editor = qobject_cast<RecipeForm*>(tab.split()->editor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->saveButton()->text(), "Save Recipe");
}

// Screens at two sizes, light and dark: written only when KALVORO_SCREENSHOT_DIR names a folder.
TEST_F(ProductionScreenTest, Screenshots) {
    const QString dir = qEnvironmentVariable("KALVORO_SCREENSHOT_DIR");
    // Skipped unless the environment variable names a folder, so normal runs write no files.
    if (dir.isEmpty()) GTEST_SKIP() << "KALVORO_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    const qint64 carcass = addItem("Beef Carcass", 120.5, 550, Json{{"costPrice", 420.0}, {"isWeighted", 1}});
    const qint64 steak = addItem("Beef Steak Premium", 14.25, 950, Json{{"costPrice", 700.0}, {"isWeighted", 1}});
    const qint64 mince = addItem("Minced Beef", 8.5, 700, Json{{"costPrice", 520.0}, {"isWeighted", 1}});
    const qint64 sausage = addItem("Beef Sausages", 0, 800, Json{{"costPrice", 600.0}});
    const qint64 spice = addItem("Sausage Spice Mix", 40, 50, Json{{"costPrice", 20.0}});
    start();
    loginAs(CashierRole::admin);
    const DateTime now = env.clock().now();
    // Six breakdowns an hour apart, alternating no spoilage and one unit of spoilage; the mince
    // output drops by the spoilage.
    for (int i = 0; i < 6; ++i) {
        Conversion c;
        c.cashierId = firstCashier();
        c.dateTime = now.addSecs(-3600 * (i + 1));
        c.inputItemId = carcass;
        c.inputQuantity = 10 + i;
        c.inputCost = 420;
        c.spoilageQuantity = i % 2;
        // One of the six carries a different note from the rest.
        c.notes = i == 2 ? QStringLiteral("Auto-Build") : QStringLiteral("Morning cut");
        ConversionOutput a;
        a.itemId = steak;
        a.quantity = 4;
        a.costPrice = 466.67;
        ConversionOutput b;
        b.itemId = mince;
        b.quantity = 5 + i - c.spoilageQuantity;
        b.costPrice = 466.67;
        c.outputs = {a, b};
        DatabaseService::instance().insertConversion(c);
    }
    Recipe r;
    r.name = "House Sausages";
    r.outputItemId = sausage;
    r.defaultOutputQuantity = 20;
    RecipeInput in1;
    in1.itemId = mince;
    in1.quantity = 4;
    RecipeInput in2;
    in2.itemId = spice;
    in2.quantity = 0.5;
    r.inputs = {in1, in2};
    runTask(provider->addRecipe(r));
    // Two runs are started as pending; the second iteration then completes the run that comes
    // first in the provider's list, at 19.5.
    for (const char* status : {"PENDING", "COMPLETED"}) {
        ValueAddition v;
        v.cashierId = firstCashier();
        v.dateTime = now.addSecs(-1800);
        v.outputItemId = sausage;
        v.expectedOutputQuantity = 20;
        v.status = "PENDING";
        v.totalCost = 2090;
        ValueAdditionInput a;
        a.itemId = mince;
        a.quantity = 4;
        a.costPrice = 520;
        v.inputs = {a};
        runTask(provider->startValueAddition(v));
        if (QString::fromLatin1(status) == "COMPLETED")
            runTask(provider->completeValueAddition(*provider->valueAdditions().first().id, 19.5));
    }
    reload();
    // Waits until the widget has settled, then grabs its whole window into a PNG named after the
    // screen.
    const auto shoot = [&](QWidget* w, const QString& name) {
        waitForSettled(w);
        w->window()->grab().save(dir + "/" + name + ".png");
    };
    // Closes dialogs one at a time until none is visible, so each dialog shot starts from a clean
    // hub.
    const auto closeDialogs = [&](QWidget* host) {
        while (auto* d = openDialog(host)) {
            d->done();
            processEvents(50);
        }
    };
    // Every shot is taken in the light theme and then the dark one; the theme and the widget style
    // must both be applied.
    for (const auto& [theme, themeName] : {std::pair{AppTheme::brilliantDeepOrange, "light"}, std::pair{AppTheme::dark, "dark"}}) {
        ThemeProvider::instance().setAppTheme(theme);
        ThemeStyle::apply(ThemeProvider::instance().themeData());
        for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
            const QString tag = QStringLiteral("%1_%2x%3").arg(themeName).arg(size.width()).arg(size.height());
            ConversionsTab hub(*provider);
            show(&hub, size);
            auto* history = static_cast<InventoryBreakdownTab*>(hub.page(0));
            // One card is opened on each page so the shots include an expanded card.
            history->list()->cards()->toggle(0);
            auto* form = hub.findChild<NewConversionForm*>(QStringLiteral("conv_form_embedded"));
            form->setSource(*provider->findItemById(carcass));
            form->inputQtyField()->controller()->setText("10");
            form->state().rows = {{*provider->findItemById(steak), "4"}, {*provider->findItemById(mince), "5"}};
            form->refresh();
            shoot(&hub, "conversions_breakdowns_" + tag);
            hub.setCurrentIndex(1);
            static_cast<ValueAdditionsTab*>(hub.page(1))->list()->cards()->toggle(0);
            shoot(&hub, "conversions_value_additions_" + tag);
            hub.setCurrentIndex(2);
            static_cast<RecipeManagementTab*>(hub.page(2))->list()->cards()->toggle(0);
            shoot(&hub, "conversions_recipes_" + tag);
            hub.setCurrentIndex(4);
            auto* report = static_cast<ConversionsReportingTab*>(hub.page(4));
            report->list()->cards()->toggle(0);
            report->list()->cards()->toggle(1);
            shoot(&hub, "conversions_report_" + tag);
            // Only at 1280 wide are the 801 and 800 px hub layouts and the two new-record dialogs
            // also captured.
            if (size.width() == 1280) {
                hub.resize(801, 800);
                hub.setCurrentIndex(0);
                shoot(&hub, "conversions_hub_801_" + tag);
                hub.resize(800, 800);
                shoot(&hub, "conversions_hub_800_" + tag);
                static_cast<InventoryBreakdownTab*>(hub.page(0))->showNewConversionDialog();
                shoot(&hub, "conversions_breakdown_dialog_" + tag);
                closeDialogs(&hub);
                hub.setCurrentIndex(1);
                static_cast<ValueAdditionsTab*>(hub.page(1))->showNewVADialog();
                shoot(&hub, "conversions_va_dialog_" + tag);
                closeDialogs(&hub);
            }
        }
    }
    // Puts the light theme back so later tests do not run in the dark one.
    ThemeProvider::instance().setAppTheme(AppTheme::brilliantDeepOrange);
    ThemeStyle::apply(ThemeProvider::instance().themeData());
}

// A finger finds the secondary button of a production form as easily as its main one:
// "Clear" stood at 30 px beside a 44 px "Finish Breakdown".
TEST_F(ProductionScreenTest, TheFormsSecondaryButtonIsAsTallAsItsMainOne) {
    start();
    loginAs(CashierRole::admin);
    // Each form is built with true, the same value the embedded form gets, then shown at 760 x
    // 700.
    NewConversionForm breakdown(*provider, true);
    NewValueAdditionForm start(*provider, true);
    RecipeForm recipe(*provider, std::nullopt, true);
    BreakdownTemplateForm templ(*provider, std::nullopt, true);
    const std::vector<std::pair<QWidget*, QString>> forms = {{&breakdown, "Finish Breakdown"},
                                                             {&start, "Initialize Process"},
                                                             {&recipe, "Save Recipe"},
                                                             {&templ, "Save Template"}};
    for (const auto& [form, main] : forms) {
        show(form, {760, 700});
        QPushButton* clear = buttonWithText(form, "Clear");
        QPushButton* action = buttonWithText(form, main);
        ASSERT_NE(clear, nullptr) << main.toStdString();
        ASSERT_NE(action, nullptr) << main.toStdString();
        // 44 px is the height the main button already had.
        EXPECT_GE(clear->height(), 44) << main.toStdString();
        EXPECT_EQ(clear->height(), action->height()) << main.toStdString();
    }
}

// "Add Output" brings the new row into sight, also when the rows already fill the form.
TEST_F(ProductionScreenTest, AddingAnOutputRowScrollsTheFormToIt) {
    start();
    loginAs(CashierRole::admin);
    NewConversionForm form(*provider, true);
    // At 520 px tall, six added output rows overflow the form, so its scroll area has a range to
    // check.
    show(&form, {760, 520});
    auto* bar = form.findChild<QScrollArea*>()->verticalScrollBar();
    for (int i = 0; i < 6; ++i) {
        form.addOutputRow();
        processEvents(20);
    }
    ASSERT_GT(bar->maximum(), 0);
    // The last addition leaves the form scrolled all the way down, where the new row is.
    EXPECT_EQ(bar->value(), bar->maximum());
}

// A side-menu entry reads as a bold title over a smaller grey subtitle; the chosen entry's
// title takes the theme colour. Both lines were one text of one weight and colour.
TEST_F(ProductionScreenTest, TheSideMenuEntriesShowABoldTitleOverASmallGreySubtitle) {
    start();
    ConversionsTab hub(*provider);
    show(&hub, {1280, 800});
    const ColourRoles& roles = Look::roles();
    // Checks all five side-menu entries; the first non-empty label is taken as the title and the
    // second as the subtitle.
    for (int i = 0; i < 5; ++i) {
        QPushButton* entry = hub.navItem(i);
        const auto labels = entry->findChildren<QLabel*>();
        QLabel* title = nullptr;
        QLabel* subtitle = nullptr;
        for (QLabel* l : labels) {
            if (l->text().isEmpty()) continue;
            (title ? subtitle : title) = l;
        }
        ASSERT_NE(subtitle, nullptr) << i;
        // Only the last entry's subtitle text is compared, and it must match exactly.
        if (i == 4) { EXPECT_EQ(subtitle->text(), "History & analytics"); }  // shown as written
        EXPECT_TRUE(title->font().bold()) << title->text().toStdString();
        EXPECT_FALSE(subtitle->font().bold()) << subtitle->text().toStdString();
        EXPECT_LT(QFontInfo(subtitle->font()).pixelSize(), QFontInfo(title->font()).pixelSize());
        EXPECT_EQ(subtitle->palette().color(QPalette::WindowText).rgb(), roles.muted.rgb()) << subtitle->text().toStdString();
        // Only entry 0, the one chosen when the hub opens, has a title in the primary text colour.
        EXPECT_EQ(title->palette().color(QPalette::WindowText).rgb() == roles.primaryText.rgb(), i == 0) << i;
    }
    // Choosing entry 2 gives the Recipes title that colour instead.
    hub.navItem(2)->click();
    processEvents(10);
    const auto chosen = hub.navItem(2)->findChildren<QLabel*>();
    bool coloured = false;
    for (QLabel* l : chosen)
        if (l->text() == "Recipes") coloured = l->palette().color(QPalette::WindowText).rgb() == roles.primaryText.rgb();
    EXPECT_TRUE(coloured);
}

// A pending run's title shows whole in the run list beside the start form: too long for the room
// beside Complete and the cancel button, it takes the card's whole top line and the buttons sit
// beside the subtitle, on the card and clear of the title. At 1280 x 800 it read "Yield Output: Beef…".
TEST_F(ProductionScreenTest, ARunsTitleShowsWholeBesideItsButtons) {
    // The pending run's title names its output, which is long enough to crowd the buttons at 1280
    // wide.
    startSausageRun();
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        ConversionsTab hub(*provider);
        show(&hub, size);
        hub.setCurrentIndex(1);
        ProductionCardList* list = static_cast<ValueAdditionsTab*>(hub.page(1))->list();
        processEvents(10);
        const ProductionCard card = list->cards()->card(0);
        const QRect cardRect = list->cardRect(list->visualRect(list->cards()->index(0)));
        // headerOf gives the rectangles and the shown text the list paints for this card, so the
        // checks read the same layout the list uses.
        const ProductionCardList::Header header = ProductionCardList::headerOf(card, cardRect, list->font());
        EXPECT_EQ(header.shownTitle.toStdString(), card.title.toStdString());
        // Both action buttons must fit inside the card and clear both text lines.
        for (const char* id : {"complete", "cancel"}) {
            const QRect button = list->actionRect(0, QString::fromLatin1(id));
            EXPECT_TRUE(cardRect.contains(button)) << id;
            EXPECT_FALSE(button.intersects(header.title)) << id;
            EXPECT_FALSE(button.intersects(header.subtitle)) << id;
        }
    }
}

// A pending run's status and date were cut at 1280 x 800 ("Status: PENDING | D…") beside its
// buttons: they show whole wherever the card is wide enough, on a line of their own when the
// buttons leave too little room, and are cut only on a narrow window.
TEST_F(ProductionScreenTest, ARunsStatusAndDateShowWhereThereIsRoom) {
    startSausageRun();
    // Shared checks: the subtitle sits in the card apart from the title, and both buttons lie in
    // the card clear of both texts.
    const auto laidOut = [](const ProductionCardList::Header& header, const QRect& cardRect,
                            const std::function<QRect(const char*)>& button) {
        EXPECT_TRUE(cardRect.contains(header.subtitle));
        EXPECT_FALSE(header.subtitle.intersects(header.title));
        for (const char* id : {"complete", "cancel"}) {
            EXPECT_TRUE(cardRect.contains(button(id))) << id;
            EXPECT_FALSE(button(id).intersects(header.subtitle)) << id;
            EXPECT_FALSE(button(id).intersects(header.title)) << id;
        }
    };
    ProductionCard card;
    // 1024 x 700 is also checked, where the buttons leave less room beside the subtitle.
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080), QSize(1024, 700)}) {
        SCOPED_TRACE(size.width());
        ConversionsTab hub(*provider);
        show(&hub, size);
        hub.setCurrentIndex(1);
        ProductionCardList* list = static_cast<ValueAdditionsTab*>(hub.page(1))->list();
        processEvents(10);
        card = list->cards()->card(0);
        ASSERT_TRUE(card.subtitle.startsWith("Status: PENDING | Date: "));
        const QRect row = list->visualRect(list->cards()->index(0));
        const QRect cardRect = list->cardRect(row);
        const ProductionCardList::Header header = ProductionCardList::headerOf(card, cardRect, list->font());
        EXPECT_EQ(header.shownSubtitle.toStdString(), card.subtitle.toStdString());
        EXPECT_EQ(header.shownTitle.toStdString(), card.title.toStdString());
        // The row is the header's height plus 8 px, so a subtitle on its own line makes the row
        // taller rather than being clipped.
        EXPECT_EQ(row.height(), header.height + 8);  // the row holds the whole head
        laidOut(header, cardRect, [&](const char* id) { return list->actionRect(0, QString::fromLatin1(id)); });
    }
    // A list narrower than the texts (a narrow window): cut, and still clear of the buttons.
    ProductionCardList narrow;
    // The last card seen above is shown alone in a list 320 px wide, narrower than its texts.
    narrow.cards()->reset(1, [&](int) { return card; }, [](int) { return qint64(1); });
    narrow.resize(320, 300);
    narrow.show();
    processEvents(5);
    const QRect narrowCard = narrow.cardRect(narrow.visualRect(narrow.cards()->index(0)));
    const ProductionCardList::Header cut = ProductionCardList::headerOf(card, narrowCard, narrow.font());
    // Here the subtitle is cut and ends with an ellipsis, yet still stays clear of the buttons.
    EXPECT_TRUE(cut.shownSubtitle.endsWith(QChar(0x2026))) << cut.shownSubtitle.toStdString();
    laidOut(cut, narrowCard, [&](const char* id) { return narrow.actionRect(0, QString::fromLatin1(id)); });
}
