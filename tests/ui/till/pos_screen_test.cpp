/*
 * Checks the sale screen widget by widget on the fixture's store. The tests cover layout by width
 * and by the on-screen keyboard, the product grid, cart lines, the sale dialogs, the top bar with
 * its scale panel, the camera sheet and every number field. Each test adds items, opens the
 * screen, then drives it through screen->state() and its underscore methods or through clicks,
 * keys and touches. It then reads back widgets, toasts and store rows. Tests that loop over sizes
 * rebuild the window per case and reset it at the end. Dialogs are found by visibility, since a
 * closed one can linger until it is deleted.
 */
#include "ui/till/pos_screen_fixture.h"

#include <QLineEdit>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <set>
#include <QVBoxLayout>
#include <QSignalSpy>
#include <functional>

#include "testlib/fake_cloud.h"
#include "testlib/wait_for.h"

#include "widgets/look.h"
#include "providers/till/till_view_rules.h"
#include "screens/till/pre_order_buttons.h"
#include "screens/till/quick_expense_dialog.h"
#include "services/devices/camera_scanner.h"
#include "support/async.h"
#include "testlib/barcode_images.h"
#include "ui/shown_text.h"
#include "widgets/camera_scanner_sheet.h"
#include "widgets/page_navigator.h"
#include "widgets/virtual_keyboard_overlay.h"
#include "providers/shell/virtual_keyboard_provider.h"

namespace {

// An order of one Beef at 500, stored under the given number and status.
PreOrder saveBeefOrder(InventoryProvider& store, const DateTime& now, const QString& barcode, const QString& status,
                       qint64 beef) {
    // Builds the order in memory and runs savePreOrder to completion before returning, so the
    // store holds the order when the caller looks. The value returned is the order as built here.
    PreOrder order;
    order.orderBarcode = barcode;
    order.dateTime = now;
    order.status = status;
    PreOrderItem line;
    line.itemId = beef;
    line.itemName = "Beef";
    line.price = 500;
    line.qty = 1;
    order.items = {line};
    runTask(store.savePreOrder(order));
    return order;
}

}  // namespace

// ---- Layout ----

TEST_F(PosScreenTest, WidthDecidesSideOrBottomCartAndTheBottomCartHidesWhenEmpty) {
    // A threshold pair: 951 wide gives the side cart and 950 the bottom one, so the switch lies
    // between them.
    const qint64 soap = addItem("Soap", 10, 90);
    open({951, 700});
    EXPECT_TRUE(screen->isWide());
    EXPECT_TRUE(screen->sideCart()->isVisible());
    EXPECT_FALSE(screen->bottomCart()->isVisible());
    EXPECT_EQ(screen->sideCart()->titleLabel()->text(), "MY CART (0)");
    // With nothing in the cart, hold is disabled.
    EXPECT_FALSE(screen->sideCart()->holdButton()->isEnabled());

    resize({950, 700});
    EXPECT_FALSE(screen->isWide());
    EXPECT_FALSE(screen->sideCart()->isVisible());
    auto* bottom = screen->bottomCart();
    // workHeight is the height of the bottom cart's parent, the area it slides in.
    const int workHeight = bottom->parentWidget()->height();
    EXPECT_GE(bottom->y(), workHeight);  // empty: wholly below the window

    // Adding a line raises the bottom cart until its header shows, its top kHeaderHeight above the
    // parent's lower edge.
    screen->state()._addToCart(item(soap), 2);
    ASSERT_TRUE(waitFor([&] { return bottom->y() == workHeight - CartPanel::kHeaderHeight; }));
    EXPECT_EQ(bottom->titleLabel()->text(), "MY CART (1)");
    bottom->header()->setFocus();
    // Clicking the header expands the cart.
    QTest::mouseClick(bottom->header(), Qt::LeftButton);
    EXPECT_TRUE(screen->state().isCartExpanded());
    // Expanded, the cart's top sits 0.75 of the 700 window height, 525 pixels, above the parent's
    // lower edge.
    ASSERT_TRUE(waitFor([&] { return bottom->y() == workHeight - qRound(700 * 0.75); }));
    EXPECT_TRUE(bottom->checkoutPanel()->isVisible());

    // The extractable cart setting gives the bottom cart at any width.
    provider->updateSettings({.useExtractableCartOnWideScreen = true});
    // With the setting on, even 1920 wide is not wide, so the bottom cart is used.
    resize({1920, 1080});
    EXPECT_FALSE(screen->isWide());
}

TEST_F(PosScreenTest, PreOrderButtonsFollowTheStoreAndOpenTheirPages) {
    const qint64 beef = addItem("Beef", 10, 500);
    start();
    SettingsUpdate preOrdersOn;
    preOrdersOn.isPreOrderSystemEnabled = true;
    provider->updateSettings(preOrdersOn);
    // The pre-order screens are built: the till offers the ones it can open.
    open({1280, 800});
    EXPECT_TRUE(screen->preOrderButtons()->isVisible());
    EXPECT_TRUE(screen->preOrderButtons()->newOrderButton()->isVisible());

    QWidget host;
    host.resize(1280, 700);
    // The column gets a host of its own and a predicate that accepts every page, so each of its
    // buttons may show. The page ids it asks to open are collected in opened.
    PreOrderButtonColumn column(*provider, [](const QString&) { return true; }, &host);
    QStringList opened;
    QObject::connect(&column, &PreOrderButtonColumn::openPage, [&](const QString& id) { opened << id; });
    // place(true) and place(false) set the gap below the column, checked as 20 and 100 pixels once
    // an order exists.
    column.place(true);
    host.show();
    processEvents(5);
    EXPECT_TRUE(column.newOrderButton()->isVisible());
    EXPECT_TRUE(column.kioskButton()->isVisible());
    EXPECT_FALSE(column.orderBoardButton()->isVisible());  // no orders listed

    const PreOrder order = saveBeefOrder(*provider, env.clock().now(), "ORD-20240305-A001", "Pending", beef);
    processEvents(5);
    ASSERT_TRUE(column.orderBoardButton()->isVisible());
    EXPECT_EQ(column.badge()->text(), "1");
    EXPECT_EQ(column.x(), PreOrderButtonColumn::kLeft);
    // QRect::bottom() is top + height − 1, hence the − 1. In the 700-high host, a gap of 20 puts
    // the column's last row at 679.
    EXPECT_EQ(host.height() - column.geometry().bottom() - 1, 20);
    column.place(false);
    EXPECT_EQ(host.height() - column.geometry().bottom() - 1, 100);

    QTest::mouseClick(column.orderBoardButton(), Qt::LeftButton);
    QTest::mouseClick(column.newOrderButton(), Qt::LeftButton);
    // The clicks arrive in order: the order board opens pending_preorders and the new-order button
    // opens ordering.
    EXPECT_EQ(opened, QStringList({"pending_preorders", "ordering"}));

    provider->activatePreOrderFulfillment(*provider->findPreOrderByBarcode(order.orderBarcode));
    processEvents(5);
    EXPECT_FALSE(column.orderBoardButton()->isVisible());  // none while an order is fulfilled
    SettingsUpdate preOrdersOff;
    preOrdersOff.isPreOrderSystemEnabled = false;
    provider->updateSettings(preOrdersOff);
    processEvents(5);
    // Turning the pre-order system off hides the whole column.
    EXPECT_FALSE(column.isVisible());
}

// With the on-screen keyboard up the till has only the room above it, but it is the same screen:
// the bar keeps its cashier row, the floating buttons (kept to the screen's lower edge, under
// the keys) cover neither the catalogue nor the cart, and search and CHECKOUT stay in reach.
TEST_F(PosScreenTest, TheKeyboardLeavesTheTillItsHeaderGridAndCheckout) {
    for (int i = 0; i < 12; ++i) addItem(QStringLiteral("Item %1").arg(i), 10, 50 + i);
    start();
    SettingsUpdate preOrdersOn;
    preOrdersOn.isPreOrderSystemEnabled = true;
    provider->updateSettings(preOrdersOn);
    VirtualKeyboardProvider& keyboard = VirtualKeyboardProvider::instance();
    // Each size builds its own window and drops it at the loop's end, so the second size starts
    // from a fresh screen.
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        // As the root frames a page: the page area (under the window's title and the home bar)
        // over the keyboard panel, which takes the area's room while it shows.
        window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* area = new QWidget;
        auto* page = new QVBoxLayout(area);
        page->setContentsMargins(0, 0, 0, 0);
        auto* bars = new QWidget;
        // A fixed 88-pixel strip stands above the till, so the screen never gets the whole area.
        bars->setFixedHeight(88);
        page->addWidget(bars);
        // The screen is created without a parent or scales and placed in the page layout, so the
        // layout sizes it rather than the fixture's resize().
        screen = new PosScreen(*provider, mpesa, nullptr, nullptr);
        page->addWidget(screen, 1);
        column->addWidget(area, 1);
        auto* overlay = new VirtualKeyboardOverlay(keyboard);
        column->addWidget(overlay);
        overlay->setPageArea(area);
        virtualKeyboardKey.overlay = overlay;
        window->resize(size);
        window->show();
        processEvents(10);
        keyboard.hide();  // as the root does when a page opens over a focused field
        processEvents(10);
        ASSERT_TRUE(screen->preOrderButtons()->isVisible());
        ASSERT_TRUE(screen->topBar()->cashierLabel()->isVisible());

        AppTextField* search = screen->grid()->searchField();
        QTest::mouseClick(search->editor(), Qt::LeftButton);  // the cashier taps the search
        processEvents(10);
        ASSERT_TRUE(overlay->isShowingPanel());
        // Because of the 88-pixel strip, the screen and the panel together are shorter than the
        // window.
        ASSERT_LT(screen->height() + overlay->height(), size.height());
        const QRect shown = screen->rect();
        // Rectangles are taken in the screen's own coordinates, so containment is checked against
        // screen->rect().
        const auto rectOf = [&](const QWidget* w) { return QRect(w->mapTo(screen, QPoint(0, 0)), w->size()); };

        QLabel* cashier = screen->topBar()->cashierLabel();
        EXPECT_TRUE(cashier->isVisible());
        EXPECT_TRUE(rectOf(screen->topBar()).contains(rectOf(cashier)));
        const QRect grid = rectOf(screen->grid()->view()->viewport());
        EXPECT_TRUE(shown.contains(grid));
        EXPECT_GT(grid.height(), 0);
        const QWidget* buttons = screen->preOrderButtons();
        // The floating buttons may be hidden while the panel shows, so their overlap is checked
        // only when they are visible.
        if (buttons->isVisible()) {
            EXPECT_FALSE(rectOf(buttons).intersects(grid));
            EXPECT_FALSE(rectOf(buttons).intersects(rectOf(screen->sideCart())));
        }
        EXPECT_TRUE(screen->isWide());
        EXPECT_TRUE(shown.contains(rectOf(search)));
        EXPECT_TRUE(search->hasEditorFocus());
        EXPECT_TRUE(shown.contains(rectOf(checkoutButton())));
        EXPECT_TRUE(checkoutButton()->isVisible());

        // Gone again, the keyboard gives everything back.
        keyboard.hide();
        processEvents(10);
        EXPECT_TRUE(screen->preOrderButtons()->isVisible());
        EXPECT_TRUE(cashier->isVisible());
        window.reset();
        processEvents();
    }
}

// The band of an order being fulfilled names the whole order number, its ticket part at the end
// included, within the cart beside the band's close button.
TEST_F(PosScreenTest, TheFulfilmentBandShowsTheWholeOrderNumber) {
    // Here Beef has a stock of 500 at a price of 20; the order line built by saveBeefOrder carries
    // its own price.
    const qint64 beef = addItem("Beef", 500, 20);
    open({1280, 800});
    const PreOrder order = saveBeefOrder(*provider, env.clock().now(), "ORD-20261216-HUB-A001", "Ready for Collection", beef);
    provider->activatePreOrderFulfillment(*provider->findPreOrderByBarcode(order.orderBarcode));
    QLabel* title = nullptr;
    ASSERT_TRUE(waitFor([&] {
        // Keeps the last visible label in the cart that starts with "FULFILLING: "; waiting ends
        // once one is found.
        for (auto* label : cart()->findChildren<QLabel*>())
            if (label->isVisible() && label->text().startsWith("FULFILLING: ")) title = label;
        return title != nullptr;
    }));
    EXPECT_TRUE(title->text().endsWith("A001"));
    // A wrapped label takes its second line only once the layouts above it have settled, a few
    // event rounds later on a loaded machine.
    waitFor([&] { return title->height() >= title->heightForWidth(title->width()); });
    // The title fits its width, on two lines if need be, and its room in the cart.
    const QFontMetrics fm(title->font());
    // When wrapped, each word must fit the width, since a line break falls only between words;
    // unwrapped, the whole text must fit.
    if (title->wordWrap()) {
        for (const QString& part : title->text().split(' '))
            EXPECT_LE(fm.horizontalAdvance(part), title->width()) << part.toStdString();
        EXPECT_GE(title->height(), title->heightForWidth(title->width()));
    } else {
        EXPECT_LE(fm.horizontalAdvance(title->text()), title->width());
    }
    // The label's right edge, mapped into the cart, must not pass the cart's width.
    EXPECT_LE(title->mapTo(cart(), QPoint(title->width(), 0)).x(), cart()->width());
}

TEST_F(PosScreenTest, NarrowHeaderFormsOfTheBottomCart) {
    const qint64 soap = addItem("Soap", 10, 90);
    open({399, 700});
    // At 399 wide the title is only the count in brackets, and at 339 the total's caption goes as
    // well.
    for (int i = 0; i < 3; ++i) screen->state()._addToCart(item(soap), 1);
    processEvents(5);
    EXPECT_EQ(screen->bottomCart()->titleLabel()->text(), "(3)");
    EXPECT_TRUE(screen->bottomCart()->totalCaption()->isVisible());
    resize({339, 700});
    EXPECT_FALSE(screen->bottomCart()->totalCaption()->isVisible());
}

TEST_F(PosScreenTest, GridColumnsFollowTheWindowAndTheSettings) {
    addItem("Soap");
    open();
    // A setting of 8 fixes the columns at 8 whatever the size, while 0 leaves them to the size and
    // the scale.
    struct Case {
        QSize size;
        double scale;
        int setting;
        int columns;
    };
    // Scale 1.5 takes columns away (6 becomes 4 at 1280), scale 0.5 gives 6 at every size, and
    // setting 8 gives 8 even at 500 wide.
    const Case cases[] = {
        {{1280, 800}, 1.0, 0, 6}, {{900, 700}, 1.0, 0, 5}, {{500, 400}, 1.0, 0, 3},
        {{1280, 800}, 1.5, 0, 4}, {{900, 700}, 1.5, 0, 3}, {{500, 400}, 1.5, 0, 2},
        {{1280, 800}, 0.5, 0, 6}, {{900, 700}, 0.5, 0, 6}, {{500, 400}, 0.5, 0, 6},
        {{500, 400}, 1.0, 8, 8},
    };
    for (const auto& c : cases) {
        provider->updateSettings({.posGridCount = c.setting, .posUiScale = c.scale});
        // The second resize, one pixel wider, makes the window really change size in every case,
        // whatever size the previous case left it at.
        resize(c.size);
        resize(c.size + QSize(1, 0));  // the layout flags are read on a resize
        EXPECT_EQ(screen->grid()->columns(), c.columns) << c.size.width() << "x" << c.size.height() << " " << c.scale;
    }
}

// A card's price sits at its foot beside the plus box, an offer as much as a regular price, so
// on the tall cards of a large screen neither floats up under the name.
TEST_F(PosScreenTest, AnOfferPriceSitsAtTheCardsFootAsARegularPriceDoes) {
    addItem("Beef", 10, 100);
    addItem("Goat", 10, 100, Json{{"offerPrice", 80.0}});
    open({1920, 1080});
    QListView* view = screen->grid()->view();
    // Wait until both cards have a laid-out rectangle before grabbing the viewport.
    ASSERT_TRUE(waitFor([&] { return view->model()->rowCount() == 2 && view->visualRect(view->model()->index(1, 0)).isValid(); }));
    processEvents(10);
    const QImage shot = view->viewport()->grab().toImage();
    const QColor priceColour = Look::roles().primaryText;
    // A pixel counts as price-coloured when its red, green and blue differences from primaryText
    // add up to less than 60.
    const auto near = [&](QColor c) {
        return std::abs(c.red() - priceColour.red()) + std::abs(c.green() - priceColour.green()) +
                   std::abs(c.blue() - priceColour.blue()) < 60;
    };
    // The lowest row of price-coloured pixels in a card's text area, left of the plus box.
    const auto priceFoot = [&](int row) {
        const QRect cell = view->visualRect(view->model()->index(row, 0));
        int foot = -1;
        // Scans only the lower two fifths of the cell, from 10 pixels in to 40 short of the right
        // edge, which leaves out the plus box; foot keeps the last match, the lowest. The grabbed
        // image can be larger than the viewport, so coordinates are scaled: at twice the size, x =
        // 100 reads image column 200.
        for (int y = cell.top() + cell.height() * 3 / 5; y <= cell.bottom(); ++y)
            for (int x = cell.left() + 10; x < cell.right() - 40; ++x)
                if (near(shot.pixelColor(x * shot.width() / view->viewport()->width(),
                                         y * shot.height() / view->viewport()->height())))
                    foot = y;
        return foot;
    };
    const int regular = priceFoot(0), offer = priceFoot(1);
    ASSERT_GT(regular, 0);
    ASSERT_GT(offer, 0);
    // The offer's foot may lie at most 4 pixels from the regular price's foot.
    EXPECT_NEAR(offer, regular, 4);
}

// The list view lays out for a scroll bar even while it hides it: every row must still hold
// exactly the columns worked out, whether the cards fit or scroll.
TEST_F(PosScreenTest, EveryRowHoldsTheWorkedOutColumnsWithOrWithoutAScrollBar) {
    for (int i = 0; i < 8; ++i) addItem(QStringLiteral("Item %1").arg(i));
    open();
    auto* view = screen->grid()->findChild<QListView*>("posProductGrid");
    ASSERT_NE(view, nullptr);
    // Counts the cards whose top equals the first card's top, that is, the cards in the first row.
    const auto firstRow = [&] {
        const int y = view->visualRect(view->model()->index(0, 0)).y();
        int n = 0;
        for (int row = 0; row < view->model()->rowCount(); ++row)
            n += view->visualRect(view->model()->index(row, 0)).y() == y;
        return n;
    };
    struct Case {
        int items;  // in the store
        int setting;
        int columns;
        bool scrolls;
    };
    // 8 cards fit without scrolling and 70 do not; each count is tried with the worked-out 6
    // columns and with a setting of 8.
    const Case cases[] = {{8, 0, 6, false}, {8, 8, 8, false}, {70, 0, 6, true}, {70, 8, 8, true}};
    int added = 8;
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 items, setting %2").arg(c.items).arg(c.setting).toStdString());
        // Items are only added, never removed, so added carries over between cases and the store
        // grows to 70 once, followed by a reload.
        if (added < c.items) {
            for (; added < c.items; ++added) addItem(QStringLiteral("More %1").arg(added));
            reload();
        }
        provider->updateSettings({.posGridCount = c.setting});
        // Going from 1281 to 1280 forces a real resize, which is when the new setting is read.
        resize({1281, 800});
        resize({1280, 800});
        processEvents(20);
        EXPECT_EQ(screen->grid()->columns(), c.columns);
        // The scroll bar shows only in the 70-card cases, yet the first row holds the same number
        // of columns either way.
        EXPECT_EQ(view->verticalScrollBar()->isVisible(), c.scrolls);
        EXPECT_EQ(firstRow(), c.columns);
    }
}

// "&" in a button's text is no shortcut marker: the till's own texts and the names of the
// store's categories and members read as written.
TEST_F(PosScreenTest, AmpersandsShowAsWritten) {
    // The rows go straight into the tables; Kale points at category 2, the one inserted here.
    db().insert("categories", Json{{"id", 2}, {"name", "Fruits & Veg"}, {"isSynced", 1}});
    addItem("Kale", 5, 80, Json{{"categoryId", 2}});
    db().insert("members", Json{{"name", "M&M Traders"}, {"phone", "0712000111"}, {"isSynced", 1}});
    start();
    reload();
    open();
    // buttonShowing looks for a button showing exactly this text, so a swallowed "&" would fail
    // here.
    EXPECT_NE(buttonShowing(screen->grid(), "Fruits & Veg"), nullptr);

    screen->_showQuickAddMemberDialog();
    processEvents(5);
    auto* quick = dialogContent<QuickAddMemberDialogView>();
    ASSERT_NE(quick, nullptr);
    EXPECT_NE(buttonShowing(quick, "ADD & SELECT"), nullptr);
    AppDialog::of(quick)->done();
    processEvents(5);

    screen->_askForMemberPhone();
    processEvents(5);
    auto* members = dialogContent<MemberDialog>();
    ASSERT_NE(members, nullptr);
    typeInto(members->searchField(), "0712");
    processEvents(5);
    // A member's button shows the name and the phone on two lines.
    EXPECT_NE(buttonShowing(members, "M&M Traders\n0712000111"), nullptr);
}

// A phone number is digits: each phone field of the till (the checkout's M-PESA number, the
// quick-add member's number, the M-PESA prompt) opens the keypad rather than the letters.
TEST_F(PosScreenTest, PhoneFieldsOpenTheKeypad) {
    open();
    screen->_showQuickAddMemberDialog();
    processEvents(5);
    // The phone prompt stays pending while the quick-add dialog is open, so all three phone fields
    // exist at once.
    auto asking = screen->askForPhone();
    processEvents(5);
    QStringList labels;
    for (auto* field : window->findChildren<AppTextField*>()) {
        auto* edit = qobject_cast<QLineEdit*>(field->editor());
        // The phone fields are recognised by their placeholder text.
        if (!edit || edit->placeholderText() != "07xxxxxxxx") continue;
        QString label;
        // A field's label is taken as the last non-empty QLabel text inside it.
        for (auto* l : field->findChildren<QLabel*>())
            if (!l->text().isEmpty()) label = l->text();
        labels << label;
        EXPECT_EQ(field->panelType(), KeyboardType::numeric) << label.toStdString();
    }
    for (const char* label : {"M-PESA Phone Number", "Phone Number", "Enter Phone Number"})
        EXPECT_TRUE(labels.contains(label)) << label << " in " << labels.join(", ").toStdString();
    for (auto* d : window->findChildren<AppDialog*>()) d->done();
    // With the dialogs closed and no number given, the prompt resolves to an empty string.
    EXPECT_EQ(runTask(std::move(asking)), "");
}

// The checkout's questions (a payment found, a prompt that may have gone) answer with the
// button pressed; dismissed, they answer no.
TEST_F(PosScreenTest, TheCheckoutsQuestionAnswersWithTheButtonPressed) {
    open();
    // The empty press stands for dismissing the dialog without pressing any button.
    for (const char* press : {"SEND AGAIN", "CANCEL", ""}) {
        SCOPED_TRACE(press);
        auto asking = screen->confirm("Earlier M-Pesa Prompt", "Send another?", "SEND AGAIN");
        processEvents(5);
        bool found = false;
        for (auto* button : window->findChildren<QPushButton*>()) {
            if (button->isVisible() && button->text() == press) {
                button->click();
                found = true;
            }
        }
        // !*press is true only for the empty string.
        if (!*press)
            for (auto* d : window->findChildren<AppDialog*>()) d->done();
        else
            EXPECT_TRUE(found);
        // Only SEND AGAIN answers true; CANCEL and dismissal both answer false.
        EXPECT_EQ(runTask(std::move(asking)), std::string(press) == "SEND AGAIN");
        processEvents(5);
    }
}

// A question of several answers (a payment found, a payment nobody waits for) answers with the
// index of the button pressed, -1 when dismissed.
TEST_F(PosScreenTest, ACheckoutChoiceAnswersWithTheIndexOfTheButtonPressed) {
    open();
    const QStringList buttons{"NOT THIS CUSTOMER", "MARK REFUNDED", "USE PAYMENT"};
    // press runs from −1, meaning dismiss, to 2, the index of USE PAYMENT.
    for (int press = -1; press < buttons.size(); ++press) {
        SCOPED_TRACE(press);
        auto asking = screen->choose("M-Pesa Payment Found", "KSh 160 was paid", buttons);
        processEvents(5);
        for (auto* button : window->findChildren<QPushButton*>()) {
            if (button->isVisible() && buttons.contains(button->text())) {
                // Every button is at least as wide as its size hint, so no label is cut.
                EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
            }
        }
        if (press < 0) {
            for (auto* d : window->findChildren<AppDialog*>()) d->done();
        } else {
            bool found = false;
            for (auto* button : window->findChildren<QPushButton*>())
                if (button->isVisible() && button->text() == buttons[press]) {
                    button->click();
                    found = true;
                }
            EXPECT_TRUE(found);
        }
        EXPECT_EQ(runTask(std::move(asking)), press);
        processEvents(5);
    }
}

// Messages about money reach the cashier whole: a toast would shorten a long text at its colon.
TEST_F(PosScreenTest, MoneyMessagesAreShownWhole) {
    open();
    const QString message =
        "No answer from M-Pesa. The prompt may have reached 0712345678: check the phone before sending another.";
    screen->tell("M-Pesa", message);
    processEvents(5);
    bool shown = false;
    // shown latches true once any visible label holds the full message.
    for (auto* label : window->findChildren<QLabel*>())
        shown = shown || (label->isVisible() && label->text() == message);
    EXPECT_TRUE(shown);
    for (auto* button : window->findChildren<QPushButton*>())
        if (button->isVisible() && button->text() == "OK") button->click();
    processEvents(5);
    // After OK, no dialog stays visible.
    for (auto* d : window->findChildren<AppDialog*>()) EXPECT_FALSE(d->isVisible());
}

TEST_F(PosScreenTest, ToastsStayClearOfTheCartAndItsCheckoutButton) {
    const qint64 soap = addItem("Soap", 50, 90);
    struct Case {
        QSize size;
        bool expand;  // the bottom cart pulled up
    };
    // Three sizes with the side cart, plus 900×700 with the bottom cart both collapsed and pulled
    // up.
    for (const Case c : {Case{{1280, 800}, false}, Case{{1920, 1080}, false}, Case{{900, 700}, false},
                         Case{{900, 700}, true}}) {
        SCOPED_TRACE(QStringLiteral("%1x%2 %3").arg(c.size.width()).arg(c.size.height()).arg(c.expand).toStdString());
        open(c.size);
        screen->state()._addToCart(item(soap), 1);
        if (c.expand) screen->state().setCartExpanded(true);
        CartPanel* panel = cart();
        // Once the bottom cart has come to rest, a new toast.
        ASSERT_TRUE(waitFor([&] { return screen->state().cart().size() == 1; }));
        processEvents(40);
        ASSERT_TRUE(waitFor([&] { return !cartSliding(*screen); }));
        // The second add comes only after the cart has stopped moving, so the toast measured is
        // placed against the cart at rest.
        screen->state()._addToCart(item(soap), 1);
        ASSERT_TRUE(waitFor([&] { return !lastToast().isEmpty(); }));
        AppToast* toast = nullptr;
        for (auto* t : window->findChildren<AppToast*>())
            if (t->isVisible()) toast = t;
        ASSERT_NE(toast, nullptr);
        const QRect toastRect(toast->mapTo(window.get(), QPoint()), toast->size());
        const auto onWindow = [&](QWidget* w) { return QRect(w->mapTo(window.get(), QPoint()), w->size()); };
        EXPECT_FALSE(toastRect.intersects(onWindow(panel->header())));
        // The checkout button is checked only when its panel is visible; the header is checked in
        // every case.
        if (panel->checkoutPanel()->isVisible()) {
            EXPECT_FALSE(toastRect.intersects(onWindow(panel->checkoutPanel()->checkoutButton())));
        }
        // The toast also lies wholly inside the window.
        EXPECT_TRUE(QRect(QPoint(), window->size()).contains(toastRect));
        window.reset();
        processEvents();
    }
}

// ---- Product grid ----

TEST_F(PosScreenTest, OutOfStockCardsRefuseTheTapOthersOpenTheirDialog) {
    // Stock 0 refuses the tap, stock 5 with 5 reserved still opens the quantity dialog, and
    // weighed Kale opens the weighing dialog.
    const qint64 empty = addItem("Empty", 0, 50);
    const qint64 reserved = addItem("Reserved", 5, 50, Json{{"reservedQuantity", 5.0}});
    const qint64 kale = addItem("Kale", 3, 80, Json{{"isWeighted", 1}});
    open();
    ASSERT_GE(gridRow(empty), 0);
    screen->grid()->tapRow(gridRow(empty));
    // A refused tap opens no dialog and names the item in a toast instead.
    EXPECT_EQ(openDialogs(), 0);
    EXPECT_EQ(lastToast(), "Out of Stock: Empty");

    screen->grid()->tapRow(gridRow(reserved));  // reserved stock is not out of stock
    EXPECT_NE(dialogContent<QuantityDialog>(), nullptr);
    AppDialog::of(dialogContent<QuantityDialog>())->done();
    processEvents();
    screen->grid()->tapRow(gridRow(kale));
    EXPECT_NE(dialogContent<WeighingDialog>(), nullptr);
}

TEST_F(PosScreenTest, SearchFiltersAtOnceAndEnterDispatchesACode) {
    db().insert("categories", Json{{"name", "Dairy"}});
    const qint64 milk = addItem("Milk", 10, 60, Json{{"code", "MLK1"}, {"categoryId", 2}});
    addItem("Bread", 10, 50, Json{{"categoryId", 2}});
    open();
    reload();
    processEvents(5);
    auto* grid = screen->grid();
    // Clicking the last chip sets a category filter, which the rest of the test keeps.
    ASSERT_GE(grid->chips().size(), 2);
    grid->chips().last()->click();
    ASSERT_TRUE(screen->state().categoryFilterId().has_value());

    typeInto(grid->searchField(), "mil");
    EXPECT_EQ(screen->state().searchText(), "mil");
    // Filtering follows each keystroke: "mil" leaves Milk alone.
    EXPECT_EQ(grid->model()->rowCount(), 1);
    setField(grid->searchField(), "zzz");
    EXPECT_EQ(grid->model()->rowCount(), 0);
    EXPECT_TRUE(grid->emptyLabel()->isVisible());

    // The code is padded with spaces, yet Enter still adds Milk, so the entered text is matched
    // without them.
    setField(grid->searchField(), " MLK1 ");
    QTest::keyClick(grid->searchField()->editor(), Qt::Key_Return);
    processEvents(5);
    ASSERT_EQ(screen->state().cart().size(), 1);
    EXPECT_EQ(screen->state().cart().first().id(), milk);
    // Enter clears both the field and the state's search text, whether a code matched or not, as
    // the "ABC" case below also shows.
    EXPECT_EQ(grid->searchField()->text(), "");
    EXPECT_EQ(screen->state().searchText(), "");
    EXPECT_TRUE(grid->chips().last()->isChecked());  // the chip stays chosen

    setField(grid->searchField(), "ABC");
    QTest::keyClick(grid->searchField()->editor(), Qt::Key_Return);
    processEvents(5);
    EXPECT_EQ(lastToast(), "Product not found: ABC");
    EXPECT_EQ(grid->searchField()->text(), "");
}

// A further page is added below the cards already shown, filtered like them; a sale still
// reaches the cards it changed.
TEST_F(PosScreenTest, GridAddsAFurtherPageBelowAndFollowsASale) {
    QList<qint64> ids;
    // 56 items named Item 00 to Item 55 with two digits; Item 53 is not a POS item and never
    // shows.
    for (int i = 0; i < 56; ++i)
        ids << addItem(QStringLiteral("Item %1").arg(i, 2, 10, QLatin1Char('0')), 10, 100,
                       Json{{"isPosItem", i == 53 ? 0 : 1}});
    open();
    auto* grid = screen->grid();
    // The first page holds 50 cards.
    ASSERT_EQ(grid->model()->rowCount(), 50);
    QSignalSpy resets(grid->model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(grid->model(), &QAbstractItemModel::rowsInserted);
    // The next page arrives as a single rowsInserted, not a reset, bringing Items 50 to 55 without
    // 53: five cards.
    provider->loadMoreItems();
    processEvents(5);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(inserts.count(), 1);
    QStringList tail;
    for (int row = 50; row < grid->model()->rowCount(); ++row) tail << grid->model()->item(row).name;
    EXPECT_EQ(tail, (QStringList{"Item 50", "Item 51", "Item 52", "Item 54", "Item 55"}));

    // Text typed on the till filters the cards on hand at once.
    typeInto(grid->searchField(), "item 5");
    ASSERT_EQ(grid->model()->rowCount(), 5);
    // Six backspaces erase the six typed characters.
    for (int i = 0; i < 6; ++i) QTest::keyClick(grid->searchField()->editor(), Qt::Key_Backspace);
    processEvents(5);
    ASSERT_EQ(screen->state().searchText(), "");

    SaleItem sold;
    sold.itemId = ids.at(1);
    sold.itemName = QStringLiteral("Item 01");
    sold.qty = 4;
    sold.price = sold.originalPrice = 100;
    sold.total = 400;
    Sale sale;
    sale.dateTime = env.clock().now();
    sale.items = {sold};
    sale.paymentMode = QStringLiteral("Cash");
    sale.total = 400;
    // A cash sale of 4 of Item 01 made straight through the provider; its card's stock drops from
    // 10 to 6.
    provider->processSale(sale);
    processEvents(5);
    const int row = gridRow(ids.at(1));
    ASSERT_GE(row, 0);
    EXPECT_DOUBLE_EQ(grid->model()->item(row).stockQuantity, 6);
}

TEST_F(PosScreenTest, ScanButtonWithTheHardwareScanner) {
    open();
    screen->grid()->scanButton()->click();
    EXPECT_EQ(lastToast(), "Hardware scanner ready and active. Focus cleared.");
}

// ---- Cart lines ----

TEST_F(PosScreenTest, RemovingALineAsksFirst) {
    const qint64 soap = addItem("Soap", 10, 100);
    open();
    screen->state()._addToCart(item(soap), 1);
    // voidLine does not remove the line at once; it shows a confirmation whose button is found by
    // object name.
    screen->voidLine(0);
    auto* remove = window->findChild<QPushButton*>("removeConfirm");
    ASSERT_NE(remove, nullptr);
    remove->click();
    processEvents();
    EXPECT_TRUE(screen->state().cart().isEmpty());
}

TEST_F(PosScreenTest, SwipingALineLeftAsksToRemoveIt) {
    const qint64 soap = addItem("Soap", 10, 100);
    open();
    screen->state()._addToCart(item(soap), 1);
    processEvents(5);
    auto* list = screen->sideCart()->lineList();
    QWidget* viewport = list->viewport();
    const QRect row = list->visualRect(list->model()->index(0, 0));
    ASSERT_TRUE(row.isValid());
    const auto swipe = [&](double fraction) {
        // The swipe starts 10 pixels in from the row's right edge and moves left by the given
        // share of the viewport's width, passing through a midpoint.
        const QPoint from(row.right() - 10, row.center().y());
        const QPoint to(from.x() - int(viewport->width() * fraction), from.y());
        const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
            // Events go straight to the viewport, with the left button held during the moves and
            // released at the end.
            QMouseEvent e(type, at, viewport->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(viewport, &e);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
        processEvents();
    };
    swipe(0.25);  // not far enough
    EXPECT_EQ(window->findChild<QPushButton*>("removeConfirm"), nullptr);
    // Six tenths of the width is far enough, and the confirmation appears.
    swipe(0.6);
    auto* remove = window->findChild<QPushButton*>("removeConfirm");
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(screen->state().cart().size(), 1);  // stays until confirmed
    remove->click();
    processEvents();
    EXPECT_TRUE(screen->state().cart().isEmpty());
}

TEST_F(PosScreenTest, CartLineTextsBadgesAndTheirPreviewLines) {
    start();
    // Surcharges are allowed and both limits are 20%: rice going from 100 to 80 and salt from 50
    // to 60 are each exactly 20%.
    provider->updateSettings({.allowSurcharge = true, .maxDiscountPercentage = 20, .maxSurchargePercentage = 20});
    const qint64 soap = addItem("Soap", 10, 90);
    const qint64 kale = addItem("Kale", 5, 80, Json{{"isWeighted", 1}});
    const qint64 rice = addItem("Rice", 10, 100);
    const qint64 salt = addItem("Salt", 10, 50);
    reload();
    open();
    // Lines come newest first: soap at 0, kale at 1, rice at 2 and salt at 3.
    auto& pos = screen->state();
    pos._addToCart(item(salt), 1);
    pos._addToCart(item(rice), 1);
    pos._addToCart(item(kale), 1.5);
    pos._addToCart(item(soap), 2);
    ASSERT_EQ(pos.cart().size(), 4);
    // Rice down to 80 (a discount), salt up to 60 (a surcharge).
    for (const auto& [index, price] : {std::pair{2, "80"}, std::pair{3, "60"}}) {
        // _applyDiscount gives the line's price dialog, which updateLinePrice fills with the new
        // price.
        const auto dialog = pos._applyDiscount(index);
        ASSERT_TRUE(dialog.has_value());
        ASSERT_TRUE(pos.updateLinePrice(*dialog, price));
    }
    processEvents(5);

    // For each row: the delegate's detail and total texts, and the original price only where the
    // price changed. For example, kale at 1.5 × 80 shows as 1.500 kg with a total of 120.
    struct Case {
        int row;
        const char* detail;
        const char* total;
        std::optional<QString> original;
        bool discounted, surcharged;
    } cases[] = {
        {0, "2 pcs @ 90", "KSh 180", std::nullopt, false, false},
        {1, "1.500 kg @ 80", "KSh 120", std::nullopt, false, false},
        {2, "1 pcs @ 80", "KSh 80", QString("Original: 100"), true, false},
        {3, "1 pcs @ 60", "KSh 60", QString("Original: 50"), false, true},
    };
    auto* delegate = screen->sideCart()->lineDelegate();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        const CartLine& line = pos.cart().at(c.row);
        const CartLineTexts t = delegate->texts(line);
        EXPECT_EQ(t.detail, c.detail);
        EXPECT_EQ(t.total, c.total);
        EXPECT_EQ(t.original, c.original);
        EXPECT_EQ(line.isDiscounted(), c.discounted);
        EXPECT_EQ(line.isSurcharged(), c.surcharged);
    }
    EXPECT_TRUE(delegate->showsPriceAdjust());
    // Every line paints, badges and struck-through prices included.
    const QImage painted = screen->sideCart()->lineList()->viewport()->grab().toImage();
    EXPECT_FALSE(painted.isNull());

    // The same lines on the preview after a cash sale with change, then printed.
    auto* panel = screen->sideCart()->checkoutPanel();
    pos.setSelectedPaymentMethod("Cash");
    processEvents();
    // Cash shows its cash field inside the payment block.
    ASSERT_TRUE(panel->cashField()->isVisible()) << pos.selectedPaymentMethod().toStdString();
    EXPECT_TRUE(panel->paymentBlock()->isVisible());
    // A method that asks for nothing leaves no empty block above the total.
    pos.setSelectedPaymentMethod("Mpesa");
    processEvents();
    EXPECT_FALSE(panel->paymentBlock()->isVisible());
    pos.setSelectedPaymentMethod("Cash");
    processEvents();
    ASSERT_TRUE(panel->cashField()->isVisible());
    // The total is 180 + 120 + 80 + 60 = 440, so 500 in cash leaves 60 in change.
    setField(panel->cashField(), "500");
    EXPECT_EQ(panel->changeLabel()->text(), "KSh 60");  // 440 owed
    checkoutButton()->click();
    ASSERT_TRUE(waitFor([&] { return window->findChild<QLabel*>("previewReceiptNumber") != nullptr; }));
    QStringList texts;
    for (auto* label : window->findChild<QWidget*>("printPreview")->findChildren<QLabel*>()) texts << label->text();
    // The preview lines: quantity and unit price indented by two spaces, rice's former price, the
    // cash received and the change.
    for (const char* expected : {"  2 pcs x KSh 90", "  1.500 kg x KSh 80", "(Was: KSh 100)", "KSh 500", "KSh 60"})
        EXPECT_TRUE(texts.contains(expected)) << expected << " not in " << texts.join(" | ").toStdString();
    // PRINT sends exactly one print request, which the fixture collects.
    window->findChild<QPushButton*>("previewPrint")->click();
    ASSERT_TRUE(waitFor([&] { return !printed.empty(); }));
    EXPECT_EQ(printed.size(), 1u);
    const Json sale = rows("SELECT total, paymentMode, cashReceived FROM sales").at(0);
    EXPECT_EQ(sale["total"].get<double>(), 440);
    EXPECT_EQ(sale["paymentMode"], "Cash");
    EXPECT_EQ(sale["cashReceived"].get<double>(), 500);
    processEvents(5);
    // Once printed, the cart and the cash field are cleared for the next sale.
    EXPECT_TRUE(pos.cart().isEmpty());
    EXPECT_EQ(panel->cashField()->text(), "");

    // The button comes back for the next sale.
    pos._addToCart(item(soap), 1);
    processEvents(5);
    EXPECT_EQ(checkoutButton()->text(), "CHECKOUT");
    EXPECT_TRUE(checkoutButton()->isEnabled());
}

// The customer answers the M-Pesa prompt only after the till has stopped waiting: the cashier
// presses CHECKOUT again and the sale completes with that payment; no second prompt goes out.
TEST_F(PosScreenTest, APaymentAnsweredAfterTheTillGaveUpIsTakenByTheNextCheckout) {
    FakeCloud cloud;
    cloud.mpesaPaysAfterMs = 3600000;  // not while the till is waiting
    start();
    // The prefs point the screen's cloud calls at the fake, with branch 7.
    env.prefs().setString("cloud_base_url", cloud.baseUrl());
    env.prefs().setString("cloud_branch_id", "7");
    mpesa.setTimings({std::chrono::milliseconds(3000), std::chrono::milliseconds(1000), std::chrono::milliseconds(10)});
    const qint64 beef = addItem("Beef", 10, 150);
    reload();
    open();
    auto& pos = screen->state();
    pos._addToCart(item(beef), 1);
    screen->checkout().choosePaymentMethod("MPESA STK");
    pos.mpesaPhoneController().setText("0712345678");
    processEvents();
    checkoutButton()->click();
    // Polling gives up with a toast; no dialog stays open and no sale is written.
    ASSERT_TRUE(waitFor([&] { return lastToast() == "Payment failed, cancelled or timed out."; })) << lastToast().toStdString();
    EXPECT_EQ(openDialogs(), 0);
    EXPECT_EQ(value("SELECT COUNT(*) FROM sales"), 0);

    cloud.mpesaPaysAfterMs = 0;  // the customer enters the PIN now
    // Wait until the button is enabled again after the failed attempt.
    ASSERT_TRUE(waitFor([&] { return checkoutButton()->isEnabled(); }));
    // The second CHECKOUT finds the payment the fake now reports as paid, and the preview shows
    // the fake's receipt.
    checkoutButton()->click();
    ASSERT_TRUE(waitFor([&] { return window->findChild<QLabel*>("previewReceiptNumber") != nullptr; }));
    QStringList texts;
    for (auto* label : window->findChild<QWidget*>("printPreview")->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains("M-PESA Ref: FAKE000001")) << texts.join(" | ").toStdString();
    window->findChild<QPushButton*>("previewClose")->click();
    processEvents(5);
    // Counts the fake's requests by the end of their path: prompts sent and status questions
    // asked.
    size_t prompts = 0, questions = 0;
    for (const auto& r : cloud.http().requests()) {
        prompts += r.target.endsWith("initiate_payment");
        questions += r.target.endsWith("check_status");
    }
    EXPECT_EQ(prompts, 1u);
    EXPECT_EQ(questions, size_t(MpesaService::kPollAttempts) + 1);  // its polling and one more question
    const auto sales = rows("SELECT s.paymentMode, s.mpesaReceipt, p.reference FROM sales s JOIN sale_payments p ON p.saleId = s.id");
    ASSERT_EQ(sales.size(), 1u);
    EXPECT_EQ(sales[0]["paymentMode"], "MPESA STK");
    // Only one prompt went out, and the payment is stored under that first prompt's reference.
    EXPECT_EQ(sales[0]["reference"], "ws_CO_1");
}

// ---- Dialogs ----

TEST_F(PosScreenTest, WeighingDialogConfirmThreshold) {
    const qint64 kale = addItem("Kale", 3, 80, Json{{"isWeighted", 1}});
    open();
    screen->_showWeightAdjustmentModal(item(kale));
    auto* dialog = dialogContent<WeighingDialog>();
    ASSERT_NE(dialog, nullptr);
    // Empty, the weight disables confirm, and 0.005 still does; 0.006 enables it, so the weight
    // must be above 0.005.
    EXPECT_FALSE(dialog->confirmButton()->isEnabled());
    setField(dialog->weightField(), "0.005");
    EXPECT_FALSE(dialog->confirmButton()->isEnabled());
    setField(dialog->weightField(), "0.006");
    EXPECT_TRUE(dialog->confirmButton()->isEnabled());
    setField(dialog->weightField(), "1.25");
    // 1.25 kg at 80 gives an estimated 100.
    EXPECT_EQ(dialog->estimateLabel()->text(), "ESTIMATED TOTAL\nKSh 100");
    dialog->confirmButton()->click();
    processEvents();
    ASSERT_EQ(screen->state().cart().size(), 1);
    EXPECT_EQ(screen->state().cart().first().qty(), 1.25);
    // Confirming adds the weight as the line's quantity and closes the dialog.
    EXPECT_EQ(openDialogs(), 0);
}

// The customer sees the weight being typed, once per change, and it goes with the dialog.
TEST_F(PosScreenTest, TheWeighingDialogMirrorsItsWeightOnTheCustomerDisplay) {
    const qint64 beef = addItem("Beef", 3, 800, Json{{"isWeighted", 1}});
    open();
    // DisplayProbe records what is sent to the customer display, read back by method name.
    DisplayProbe display;
    screen->_showWeightAdjustmentModal(item(beef));
    auto* dialog = dialogContent<WeighingDialog>();
    ASSERT_NE(dialog, nullptr);
    setField(dialog->weightField(), "1.25");
    dialog->refresh();  // a redraw with nothing new sends nothing
    ASSERT_TRUE(waitFor([&] {
        const auto w = display.withMethod("showWeight");
        return !w.empty() && w.back().at("weight") == "1.250";
    }));
    const auto shown = display.withMethod("showWeight");
    // 1.25 kg of Beef at 800 is 1000, in the store's money format, with the weight shown to three
    // decimals.
    EXPECT_EQ(shown.back(), (Json{{"itemName", "Beef"}, {"weight", "1.250"}, {"price", provider->formatMoney(800).toStdString()},
                                  {"total", provider->formatMoney(1000).toStdString()}, {"visible", true}}));
    // The last payload appears only once, so the refresh sent nothing new.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), shown.back()), 1);

    QPushButton* cancel = nullptr;
    for (auto* b : dialog->findChildren<QPushButton*>())
        if (b->text() == "CANCEL") cancel = b;
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    // Cancel sends a final showWeight with every field empty and visible set to false.
    ASSERT_TRUE(waitFor([&] { return display.withMethod("showWeight").back().at("visible") == false; }));
    EXPECT_EQ(display.withMethod("showWeight").back(),
              (Json{{"itemName", ""}, {"weight", ""}, {"price", ""}, {"total", ""}, {"visible", false}}));
}

TEST_F(PosScreenTest, LiveScaleWeightInTheWeighingDialogAndTheTopBar) {
    start();
    ASSERT_TRUE(provider->login("1234"));
    provider->updateSettings({.isScalesSystemEnabled = true});
    const qint64 kale = addItem("Kale", 5, 80, Json{{"isWeighted", 1}});
    scales = std::make_unique<ScaleTestProvider>();
    // Feeds one reading for slot 1 as the scale channel would, then lets the screen update.
    const auto reading = [&](const char* weight, bool stable) {
        scales->_handleChannelCall("onAclasData", QVariantMap{{"slot", 1}, {"weight", weight}, {"isStable", stable}});
        processEvents();
    };
    open();
    auto* bar = screen->topBar();
    screen->_showWeightAdjustmentModal(item(kale));
    auto* dialog = dialogContent<WeighingDialog>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->weightPanel(), nullptr);
    EXPECT_EQ(dialog->weightField(), nullptr);  // no typing with scales on
    EXPECT_TRUE(dialog->weightPanel()->text().contains("-----"));
    EXPECT_TRUE(bar->netWeight()->text().contains("-----"));
    EXPECT_NE(dialog->labelButton(), nullptr);  // an administrator
    EXPECT_FALSE(dialog->labelButton()->isEnabled());  // no label printer

    // panel is what the dialog shows, while the top bar shows the raw reading as sent.
    struct Case {
        const char* weight;
        bool stable;
        const char* panel;  // what the dialog shows
        bool confirm;
    } cases[] = {
        {"0.005", false, "0.005", false},
        {"0.006", false, "0.006", true},
        {"-0.200", false, "0.000", false},  // a tare with the load taken off counts as nothing
        {"1.25", true, "1.25", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.weight);
        reading(c.weight, c.stable);
        // The weight is rich text, so the shown number sits between > and <, and
        // contains(">value<") matches the whole number only.
        EXPECT_TRUE(dialog->weightPanel()->text().contains(QString(">") + c.panel + "<"))
            << dialog->weightPanel()->text().toStdString();
        EXPECT_EQ(dialog->confirmButton()->isEnabled(), c.confirm);
        EXPECT_TRUE(bar->netWeight()->text().contains(QString(">") + c.weight + "<")) << bar->netWeight()->text().toStdString();
    }
    // The last reading, 1.25 at 80, gives 100.
    EXPECT_EQ(dialog->estimateLabel()->text(), "ESTIMATED TOTAL\nKSh 100");
    // Steady: the success colour (green) in the digits.
    EXPECT_EQ(dialog->weightPanel()->palette().color(QPalette::WindowText).rgb(), Look::roles().success.rgb());
    dialog->confirmButton()->click();
    processEvents();
    ASSERT_EQ(screen->state().cart().size(), 1);
    EXPECT_EQ(screen->state().cart().first().qty(), 1.25);

    // The slot chips: the selected one green, a tap selects, a long press renames.
    ASSERT_EQ(bar->scaleChips().size(), 1);
    // Before a second scale is enabled there is a single chip, carrying the last reading.
    EXPECT_EQ(bar->scaleChips().at(0)->weightText(), "1.25");
    EXPECT_EQ(bar->scaleChips().at(0)->tone(), ScaleChip::Tone::selected);
    EXPECT_FALSE(bar->scaleChips().at(0)->isBlinking());  // not linked
    scales->setScaleEnabled(1, true);
    scales->setScaleName(1, "Butchery Scale");
    processEvents();
    ASSERT_EQ(bar->scaleChips().size(), 2);
    EXPECT_EQ(bar->scaleChips().at(1)->nameText(), "BUTCHERY SCALE");
    EXPECT_EQ(bar->scaleChips().at(1)->weightText(), "-----");
    // Tapping the second chip selects index 1; that chip has had no reading, so the bar shows
    // dashes.
    QTest::mouseClick(bar->scaleChips().at(1), Qt::LeftButton);
    EXPECT_EQ(scales->selectedScaleIndex(), 1);
    EXPECT_TRUE(bar->netWeight()->text().contains("-----"));  // the selected slot sends nothing
    // At 379 wide the name is cut to seven letters and three dots.
    resize({379, 700});
    EXPECT_EQ(bar->scaleChips().at(1)->nameText(), "BUTCHER...");

    bar->showRenameDialog(1);
    auto* name = window->findChild<AppTextField*>("scaleNameField");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), "Butchery Scale");
    // An emptied name is not saved.
    name->controller()->setText(QString());
    window->findChild<QPushButton*>("scaleRenameConfirm")->click();
    processEvents();
    EXPECT_EQ(scales->scale(1).config.name, "Butchery Scale");  // empty: nothing changes
    setField(name, "Deli ");
    window->findChild<QPushButton*>("scaleRenameConfirm")->click();
    processEvents();
    EXPECT_EQ(scales->scale(1).config.name, "Deli ");  // as typed
}

// The dialog must not jump as the cashier clears the quantity and types the first digit: the
// big-font field kept its line only while its clear button was hidden.
TEST_F(PosScreenTest, TheQuantityFieldKeepsItsHeightEmptyOrFilled) {
    const qint64 soap = addItem("Soap", 10, 100);
    open();
    screen->_showQuantityModal(item(soap));
    auto* dialog = dialogContent<QuantityDialog>();
    ASSERT_NE(dialog, nullptr);
    processEvents();
    AppTextField* field = dialog->quantityField();
    std::vector<int> heights;
    // Filled, cleared, filled again, then two digits: all four heights must be equal.
    for (const char* text : {"1", "", "2", "25"}) {
        field->controller()->setText(QString::fromLatin1(text));
        processEvents();
        heights.push_back(field->height());
    }
    EXPECT_EQ(std::set<int>(heights.begin(), heights.end()).size(), 1u)
        << heights[0] << " " << heights[1] << " " << heights[2] << " " << heights[3];
    AppDialog::of(dialog)->done();
    processEvents();
}

TEST_F(PosScreenTest, QuantityDialogPrefillAndConfirm) {
    const qint64 soap = addItem("Soap", 10, 100);
    const qint64 fix = addItem("Repair", 0, 650, Json{{"isService", 1}});
    open();
    struct Case {
        std::optional<double> initial;
        const char* text;
    };
    // With no initial value the field shows 1; others show without trailing zeros, so 2.0 reads 2.
    for (const Case& c : {Case{std::nullopt, "1"}, Case{2.0, "2"}, Case{0.25, "0.25"}, Case{1.5, "1.5"}}) {
        QuantityDialog dialog(screen->state(), item(soap), false, c.initial);
        EXPECT_EQ(dialog.quantityField()->text(), c.text);
        // Soap is not a service, so there is no unit price field.
        EXPECT_EQ(dialog.unitPriceField(), nullptr);
    }
    screen->_showQuantityModal(item(fix));
    auto* service = dialogContent<QuantityDialog>();
    ASSERT_NE(service, nullptr);
    ASSERT_NE(service->unitPriceField(), nullptr);
    // A service shows its catalogue price of 650 as 650.0.
    EXPECT_EQ(service->unitPriceField()->text(), "650.0");
    AppDialog::of(service)->done();
    processEvents();

    screen->_showQuantityModal(item(soap));
    auto* dialog = dialogContent<QuantityDialog>();
    // 0 is refused and the dialog stays open; an empty field is then taken as 1.
    setField(dialog->quantityField(), "0");
    dialog->confirmButton()->click();
    processEvents();
    EXPECT_TRUE(screen->state().cart().isEmpty());
    EXPECT_EQ(dialogContent<QuantityDialog>(), dialog);  // stays open
    dialog->quantityField()->controller()->setText(QString());
    dialog->confirmButton()->click();
    processEvents();
    ASSERT_EQ(screen->state().cart().size(), 1);
    EXPECT_EQ(screen->state().cart().first().qty(), 1);
    EXPECT_EQ(dialogContent<QuantityDialog>(), nullptr);
}

TEST_F(PosScreenTest, HoldAndResumeACart) {
    const qint64 soap = addItem("Soap", 10, 100);
    // At 900 wide the bottom cart is the one in use, and it carries the pending badge.
    open({900, 700});
    screen->state()._addToCart(item(soap), 2);
    screen->askHoldCart();
    auto* name = window->findChild<AppTextField*>("holdNameField");
    ASSERT_NE(name, nullptr);
    typeInto(name, "Green Shirt");
    window->findChild<QPushButton*>("holdConfirm")->click();
    processEvents();
    EXPECT_TRUE(screen->state().cart().isEmpty());
    // The held cart is stored and the till's cart is cleared.
    ASSERT_EQ(provider->pendingCarts().size(), 1);
    EXPECT_EQ(screen->bottomCart()->pendingBadge()->text(), "1");

    screen->_showPendingCartsDialog();
    auto* resume = window->findChild<QPushButton*>("resumeHeldCart");
    ASSERT_NE(resume, nullptr);
    // Resuming brings the line back with its quantity of 2.
    resume->click();
    processEvents(10);
    ASSERT_EQ(screen->state().cart().size(), 1);
    EXPECT_EQ(screen->state().cart().first().qty(), 2);
}

TEST_F(PosScreenTest, SplitDialogConfirmsOnlyWhenCovered) {
    const qint64 beef = addItem("Beef", 10, 1000);
    open();
    screen->state()._addToCart(item(beef), 1);
    screen->_showSplitPaymentDialog();
    auto* split = dialogContent<SplitPaymentDialog>();
    ASSERT_NE(split, nullptr);
    EXPECT_FALSE(split->confirmButton()->isEnabled());
    EXPECT_TRUE(split->addPart("Cash", "400"));
    // The 1000 total less 400 in cash leaves 600.
    EXPECT_EQ(split->remainingLabel()->text(), "Remaining: KSh 600");
    // A part that does not read as a number is refused.
    EXPECT_FALSE(split->addPart("Card", "abc"));
    EXPECT_TRUE(split->addPart("Card", "600"));
    EXPECT_TRUE(split->confirmButton()->isEnabled());
    // Once the total is fully covered, the add-part button is hidden.
    EXPECT_FALSE(split->addPartButton()->isVisibleTo(split));
    split->confirmButton()->click();
    processEvents();
    EXPECT_TRUE(screen->state().isSplitPayment());
    EXPECT_TRUE(screen->sideCart()->checkoutPanel()->splitBox()->isVisible());
}

TEST_F(PosScreenTest, QuickExpenseSavesOnlyAValidFormAndReportsAfterTheWrite) {
    start();
    provider->login("1234");
    open();
    auto* dialog = QuickExpenseDialog::show(screen, *provider);
    ASSERT_NE(dialog, nullptr);
    // The payment mode starts as the first active payment method.
    EXPECT_EQ(dialog->selectedPaymentMode(), provider->activePaymentMethods().first().name);
    dialog->save();  // empty
    dialog->description().setText("Lunch");
    dialog->amount().setText("twelve");
    dialog->save();
    // Neither the empty form nor the amount "twelve" writes a row, and the dialog stays open.
    EXPECT_EQ(value("SELECT COUNT(*) FROM expenses").get<qint64>(), 0);
    EXPECT_EQ(openDialogs(), 1);

    dialog->amount().setText("12.50");
    dialog->save();
    // A valid amount saves and then closes the dialog; the row is checked only after the dialog is
    // gone.
    ASSERT_TRUE(waitFor([&] { return openDialogs() == 0; }));
    const auto rows = this->rows("SELECT description, amount, cashierId FROM expenses");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["description"], "Lunch");
    EXPECT_EQ(rows[0]["amount"].get<double>(), 12.5);
    EXPECT_FALSE(rows[0]["cashierId"].is_null());
}

// ---- Top bar ----

TEST_F(PosScreenTest, TopBarNamesAndNarrowForms) {
    start();
    provider->updateSettings({.isScalesSystemEnabled = true, .storeName = QString("Mama Njeri Butche")});
    open({1280, 800});
    auto* bar = screen->topBar();
    // The store name is shown in upper case.
    EXPECT_EQ(bar->storeNameLabel()->text(), "MAMA NJERI BUTCHE");
    // GUEST before anyone logs in; after login with 1234 the bar names ADMIN.
    EXPECT_EQ(bar->cashierLabel()->text(), "GUEST");
    EXPECT_TRUE(bar->cashierBlock()->isVisible());
    EXPECT_TRUE(bar->scalePanel()->isVisible());
    EXPECT_EQ(bar->zeroButton()->text(), "ZERO");
    EXPECT_TRUE(bar->netWeight()->text().contains("-----"));

    // At 379 wide the scale buttons shrink to one letter, the caption goes and the weight drops to
    // 18 pt, while the cashier block and status icons give way to the scale panel.
    resize({379, 600});
    EXPECT_EQ(bar->zeroButton()->text(), "Z");
    EXPECT_EQ(bar->tareButton()->text(), "T");
    EXPECT_FALSE(bar->netWeightCaption()->isVisible());
    EXPECT_EQ(bar->netWeight()->property("weightPointSize").toInt(), 18);
    EXPECT_FALSE(bar->cashierBlock()->isVisible());  // not wide: the scale panel alone
    EXPECT_FALSE(bar->statusIcons()->isVisible());

    provider->updateSettings({.isScalesSystemEnabled = false});
    processEvents();
    EXPECT_TRUE(bar->statusIcons()->isVisible());  // scales off: icons on every size
    provider->login("1234");
    resize({1280, 800});
    EXPECT_EQ(bar->cashierLabel()->text(), "ADMIN");
}

// The store's name was cut to 16 characters and "..." ("NJERI BUTCHERY &...") however wide
// the window: it shows whole where the bar has the room and is cut only where it has not.
TEST_F(PosScreenTest, TheStoreNameShowsWholeWhereTheBarHasRoom) {
    start();
    provider->login("1234");
    provider->updateSettings({.storeName = QString("Njeri Butchery & General Stores")});
    const std::string whole = "NJERI BUTCHERY & GENERAL STORES";
    struct Case {
        QSize size;
        bool scales;
        bool shownWhole;
    };
    // Wide windows show the name whole with or without scales, while 610 wide with the scale panel
    // cuts it.
    const std::vector<Case> cases = {
        {{1280, 800}, false, true},
        {{1280, 800}, true, true},
        {{1920, 1080}, true, true},
        {{610, 700}, true, false},  // the scale panel leaves the name little room
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.width()) + (c.scales ? " with scales" : ""));
        provider->updateSettings({.isScalesSystemEnabled = c.scales});
        resize(c.size);
        auto* name = screen->topBar()->storeNameLabel();
        ASSERT_TRUE(name->isVisible());
        // fullText keeps the whole name even where the shown text is cut.
        EXPECT_EQ(name->fullText().toStdString(), whole);
        if (c.shownWhole) {
            EXPECT_EQ(name->text().toStdString(), whole);
        } else {
            // A cut name ends in the ellipsis character and keeps more than three characters.
            EXPECT_TRUE(name->text().endsWith(QChar(0x2026))) << name->text().toStdString();
            EXPECT_GT(name->text().size(), 3);
        }
        // What is shown fits the label.
        EXPECT_LE(name->fontMetrics().horizontalAdvance(name->text()), name->contentsRect().width());
    }
}

// ---- Camera scanner sheet ----

namespace {
// A FrameSource with a switch for availability, whose start and stop do nothing; push emits one
// frame as a camera would.
class FakeFrames : public FrameSource {
public:
    bool available = true;
    bool isAvailable() const override { return available; }
    void start() override {}
    void stop() override {}
    void push(const QImage& image) { emit frame(image); }
};
}  // namespace

TEST_F(PosScreenTest, CameraSheetReadsOneCodeAndSaysWhenThereIsNoCamera) {
    const qint64 soap = addItem("Soap", 10, 100, Json{{"code", "SOAP1"}});
    open();
    auto* none = new FakeFrames;
    none->available = false;
    // Without a camera the sheet opens with a message instead of reading frames.
    auto* sheet = CameraScannerSheet::open(screen, [](const QString&) {}, none);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->message()->text(), "No camera found on this terminal.");
    EXPECT_TRUE(sheet->message()->isVisible());
    sheet->close();

    auto* frames = new FakeFrames;
    QStringList codes;
    sheet = CameraScannerSheet::open(screen, [&](const QString& code) {
        codes << code;
        // The callback records the code and adds it to the cart as a scan would, without waiting
        // for the result.
        startDetached(screen->state()._processScannedBarcode(code));
    }, frames);
    // The QPointer becomes null if the sheet deletes itself after its read.
    QPointer<CameraScannerSheet> alive(sheet);
    // The sheet takes 70% of the window height.
    EXPECT_EQ(sheet->height(), qRound(window->height() * 0.7));
    frames->push(drawBarcode(BARCODE_CODE128, "SOAP1"));
    ASSERT_TRUE(waitFor([&] { return !codes.isEmpty(); }));
    processEvents(20);
    EXPECT_EQ(codes, QStringList{"SOAP1"});
    // After one code the sheet is gone or hidden, and exactly one code was read even after 20 more
    // event rounds.
    EXPECT_TRUE(alive.isNull() || !alive->isVisible());
    ASSERT_EQ(screen->state().cart().size(), 1);
    EXPECT_EQ(screen->state().cart().first().id(), soap);
}

// ---- Number fields ----

// Every number field of the till: keys that make no number never reach it, a text that does not
// read (an old value, or one set before the field checked keys) is refused with the field's own
// message and changes nothing, and a good text is taken.
TEST_F(PosScreenTest, EveryTillNumberFieldTakesOnlyWhatReadsAndNamesItsError) {
    start();
    ASSERT_TRUE(provider->login("1234"));
    const qint64 soap = addItem("Soap", 50, 100);
    const qint64 kale = addItem("Kale", 50, 80, Json{{"isWeighted", 1}});
    const qint64 repair = addItem("Repair", 0, 650, Json{{"isService", 1}});
    const qint64 wash = addItem("Car Wash", 0, 300, Json{{"isService", 1}, {"isWeighted", 1}});
    open();
    // The shown one: a closed dialog may linger until the event loop deletes it.
    const auto shown = [&]<typename W>(W*, const char* name) -> W* {
        for (auto* w : window->findChildren<W*>(name))
            if (w->isVisible()) return w;
        return nullptr;
    };
    const auto field = [&](const char* name) { return shown(static_cast<AppTextField*>(nullptr), name); };
    const auto click = [&](const char* name) {
        auto* b = shown(static_cast<QPushButton*>(nullptr), name);
        ASSERT_NE(b, nullptr) << name;
        b->click();
        processEvents(5);
    };
    const auto sales = [&] { return value("SELECT COUNT(*) FROM sales").get<qint64>(); };
    // The first line's quantity, or 0 when the cart is empty.
    const auto cartQty = [&] { return screen->state().cart().isEmpty() ? 0.0 : screen->state().cart().first().qty(); };

    // Each case opens its field and types keys through the field's filter. It then tries a bad
    // text set directly and a good one, checking the message and whether anything changed.
    struct Case {
        const char* name;
        std::function<AppTextField*()> open;  // shows the field, empty
        const char* typed;                    // keys typed into it
        const char* held;                     // what it then holds
        const char* bad;                      // a text that does not read
        std::function<void()> press;          // the field's action
        std::function<QString(AppTextField*)> message;
        const char* expected;
        std::function<bool()> taken;  // the press changed the sale or the store
        const char* good;
    };
    const auto fieldError = [](AppTextField* f) { return f->errorText(); };
    const auto toast = [&](AppTextField*) { return lastToast(); };
    const Case cases[] = {
        {"cash received",
         [&] {
             // Cash received: letters, minus and e are dropped, so "abc-1e5" holds 15; "abc" is
             // refused and 150 completes a sale.
             screen->state()._addToCart(item(soap), 1);
             screen->checkout().choosePaymentMethod("Cash");
             processEvents(5);
             return cart()->checkoutPanel()->cashField();
         },
         "abc-1e5", "15", "abc",
         [&] {
             checkoutButton()->click();
             ASSERT_TRUE(waitFor([&] { return !screen->state().isSavingTransaction(); }));
         },
         toast, "Enter a valid amount received", [&] { return waitFor([&] { return sales() > 0; }, 500); }, "150"},
        {"quantity",
         [&] {
             // Quantity: "-2x5" holds 25, "1e3" set directly is refused, and 2 adds the line.
             screen->_showQuantityModal(item(soap));
             return field("quantityField");
         },
         "-2x5", "25", "1e3", [&] { click("quantityConfirm"); }, fieldError, "Enter a valid quantity",
         [&] { return cartQty() > 0; }, "2"},
        {"service unit price",
         [&] {
             // Service unit price: eleven nines are cut to nine, "-650" is refused, and 700 is
             // taken.
             screen->_showQuantityModal(item(repair));
             return field("unitPriceField");
         },
         "99999999999", "999999999", "-650", [&] { click("quantityConfirm"); }, fieldError, "Enter a valid unit price",
         [&] { return cartQty() > 0; }, "700"},
        {"typed weight",
         [&] {
             // Typed weight: only the first decimal point survives, so "1.2.5kg" holds 1.25; "nan"
             // is refused.
             screen->_showWeightAdjustmentModal(item(kale));
             return field("weightField");
         },
         "1.2.5kg", "1.25", "nan", [&] { click("weighConfirm"); }, fieldError, "Enter a valid weight",
         [&] { return cartQty() > 0; }, "1.5"},
        {"weighed service price",
         [&] {
             screen->_showWeightAdjustmentModal(item(wash));
             // A weight of 1 is set first, so the price field is the only one under test.
             field("weightField")->controller()->setText("1");
             // Weighed service price: the comma is dropped, so "3,50" holds 350; "inf" is refused.
             return field("weighPriceField");
         },
         "3,50", "350", "inf", [&] { click("weighConfirm"); }, fieldError, "Enter a valid unit price",
         [&] { return cartQty() > 0; }, "320"},
        {"split part",
         [&] {
             // Split part: the plus and second points are dropped, giving 40.00; a good 40 leaves
             // 60 of the soap's 100.
             screen->state()._addToCart(item(soap), 1);
             screen->_showSplitPaymentDialog();
             click("addPaymentMethod");
             return field("splitAmountField");
         },
         "+40.0.0", "40.00", "-40", [&] { click("addSplitPart"); }, fieldError, "Enter an amount above 0",
         [&] { return dialogContent<SplitPaymentDialog>()->remainingLabel()->text() == "Remaining: KSh 60"; }, "40"},
        {"line price",
         [&] {
             // Line price: the minus is dropped when typed, while "-20" set directly is refused
             // with a toast; 600 moves the line off 650.
             screen->state()._addToCart(item(repair), 1);
             screen->adjustLine(0);
             return field("linePriceField");
         },
         "-20", "20", "-20", [&] { click("updateLinePrice"); }, toast, "Enter a valid price",
         [&] { return screen->state().cart().first().price() != 650; }, "600"},
        {"quick expense",
         [&] {
             // Quick expense: here the minus is kept, so "-5-00e" holds -500; "twelve" is refused
             // and 120 writes a row.
             auto* dialog = QuickExpenseDialog::show(screen, *provider);
             dialog->description().setText("Fare");
             return field("expenseAmount");
         },
         "-5-00e", "-500", "twelve", [&] { click("saveExpense"); }, fieldError, "Enter a valid amount",
         [&] { return waitFor([&] { return value("SELECT COUNT(*) FROM expenses").get<qint64>() > 0; }, 500); },
         "120"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppTextField* f = c.open();
        processEvents(5);
        ASSERT_NE(f, nullptr);
        // Cleared first, so the typed keys make up the field's whole text.
        f->controller()->clear();
        typeInto(f, QString::fromLatin1(c.typed));
        EXPECT_EQ(f->text(), c.held);

        // setText bypasses the key filter, putting in the field a text that typing could not
        // produce.
        f->controller()->setText(QString::fromLatin1(c.bad));
        // The field reports each edit as typing does (the cash field keeps the sale's amount so).
        if (f == cart()->checkoutPanel()->cashField()) screen->checkout().amountReceivedEdited(f->text());
        c.press();
        EXPECT_EQ(c.message(f), c.expected);
        EXPECT_FALSE(c.taken());

        // The cash field gets its good text by typing, which reports the edit; the other fields
        // are set directly.
        if (f == cart()->checkoutPanel()->cashField()) {
            setField(f, QString::fromLatin1(c.good));
        } else {
            f->controller()->setText(QString::fromLatin1(c.good));
        }
        c.press();
        EXPECT_TRUE(c.taken());

        // Each case ends with the preview and dialogs closed and the cart cleared, so the next
        // case opens on an empty till.
        screen->checkout().closePrintPreview(false);
        for (auto* d : window->findChildren<AppDialog*>())
            if (d->isVisible()) d->done();
        screen->state()._clearCartAndState();
        processEvents(10);
    }
}

// The largest cash the field takes still shows its change whole inside the cart, wide or narrow.
TEST_F(PosScreenTest, ChangeDueOfTheLargestCashStaysInsideThePanel) {
    // Soap at 0.5 with three decimals: the change shows 999999999 − 0.5 = 999999998.500.
    const qint64 soap = addItem("Soap", 50, 0.5);
    start();
    provider->updateSettings({.decimalPlaces = 3});
    for (const QSize size : {QSize(1280, 800), QSize(951, 700), QSize(420, 700), QSize(360, 700)}) {
        SCOPED_TRACE(size.width());
        open(size);
        screen->state()._addToCart(item(soap), 1);
        screen->state().setSelectedPaymentMethod("Cash");
        screen->state().setCartExpanded(true);
        ASSERT_TRUE(waitFor([&] { return !cartSliding(*screen); }));
        auto* panel = cart()->checkoutPanel();
        ASSERT_TRUE(panel->cashField()->isVisible());
        // Twenty nines are typed; the field keeps nine.
        setField(panel->cashField(), QString(20, QLatin1Char('9')));
        processEvents(10);
        EXPECT_EQ(panel->cashField()->text(), "999999999");
        QLabel* change = panel->changeLabel();
        EXPECT_EQ(change->text(), "KSh 999999998.500");
        const QRect inPanel(change->mapTo(panel, QPoint(0, 0)), change->size());
        EXPECT_TRUE(panel->rect().contains(inPanel)) << inPanel.x() << "+" << inPanel.width() << " in " << panel->width();
        EXPECT_GE(change->width(), change->sizeHint().width());  // nothing cut off
        window.reset();
        processEvents();
    }
}

// The quantity dialog opens with 1, a service's price with its catalogue price: a tap on the
// field and a tap on 2 made 21. The first key replaces what the field opened with.
TEST_F(PosScreenTest, TheFirstKeyReplacesWhatTheQuantityDialogOpensWith) {
    const qint64 soap = addItem("Soap", 100, 100);
    const qint64 fix = addItem("Repair", 0, 650, Json{{"isService", 1}});
    openWithKeyboard();
    struct Case {
        const char* what;
        qint64 item;
        bool unitPrice;  // the unit price field, else the quantity
        QStringList keys;
        double qty;
        double price;
    };
    // Quantity opens at 1, so "2" must give 2, and "." then "5" must give 0.5; the service price
    // opens at 650.0, so 7, 0, 0 gives 700.
    const std::vector<Case> cases = {
        {"quantity 1, tapped, 2", soap, false, {"2"}, 2, 100},
        {"quantity 1, tapped, 0.5", soap, false, {".", "5"}, 0.5, 100},
        {"unit price 650.0, tapped, 700", fix, true, {"7", "0", "0"}, 1, 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty cart.
        screen->state().setCart({});
        screen->_showQuantityModal(item(c.item));
        auto* dialog = dialogContent<QuantityDialog>();
        ASSERT_NE(dialog, nullptr);
        waitFor([&] { return dialog->isVisible(); });
        processEvents(5);
        tapField(c.unitPrice ? static_cast<TextFieldBase*>(dialog->unitPriceField()) : dialog->quantityField());
        tapKeys(c.keys);
        // ENTER on the panel, then the dialog's confirm.
        tapKeys({"ENTER"});
        dialog->confirmButton()->click();
        processEvents(5);
        ASSERT_EQ(screen->state().cart().size(), 1);
        EXPECT_EQ(screen->state().cart().first().qty(), c.qty);
        EXPECT_EQ(screen->state().cart().first().price(), c.price);
    }
}

// A cash sale made with the on-screen keys up: over the "Success" dialog a tap on the keys
// typed into a field hidden under it ("Change due KSh 2" on an empty cart).
TEST_F(PosScreenTest, TheKeysTypeNothingUnderTheSaleDialogs) {
    const qint64 soap = addItem("Soap", 10, 100);
    openWithKeyboard();
    auto& pos = screen->state();
    pos._addToCart(item(soap), 1);
    pos.setSelectedPaymentMethod("Cash");
    processEvents(5);
    auto* panel = cart()->checkoutPanel();
    tapField(panel->cashField());
    ASSERT_TRUE(keys->isShowingPanel());
    tapKeys({"5", "0", "0"});
    // 500 in cash on a 100 sale leaves 400 in change.
    EXPECT_EQ(panel->changeLabel()->text(), "KSh 400");
    checkoutButton()->click();
    ASSERT_TRUE(waitFor([&] { return window->findChild<QLabel*>("previewReceiptNumber") != nullptr; }));
    processEvents(5);
    tapKeys({"9"});  // the preview covers the amount
    EXPECT_FALSE(keys->isShowingPanel());
    window->findChild<QPushButton*>("previewClose")->click();
    // After CLOSE, only the Success dialog is left.
    ASSERT_TRUE(waitFor([&] { return openDialogs() == 1; }));  // "Success"
    processEvents(5);
    tapKeys({"2"});
    EXPECT_FALSE(VirtualKeyboardProvider::instance().isVisible());
    EXPECT_TRUE(pos.cart().isEmpty());
    // Nor in a field that took the focus for the next sale, under the dialog.
    EXPECT_EQ(pos.amountReceivedController().text().toStdString(), "");
    EXPECT_EQ(pos.searchController().text().toStdString(), "");
    EXPECT_EQ(panel->changeLabel()->text(), "KSh 0");
    // The sale still records the 500 typed before checkout.
    EXPECT_EQ(rows("SELECT cashReceived FROM sales").at(0)["cashReceived"].get<double>(), 500);
}

// A touch till with the on-screen keys: once the receipt preview and the "Success" message
// have gone, the cashier's next tap on a card opens it. The focus used to fall through to
// the catalogue's search field, whose keys came up over the lower cards and took the tap.
TEST_F(PosScreenTest, TheFirstTapAfterTheSaleDialogsOpensTheCardUnderIt) {
    std::vector<qint64> items;
    for (int i = 0; i < 24; ++i) items.push_back(addItem(QString("Item %1").arg(i, 2, 10, QChar('0')), 50, 100));
    openWithKeyboard();
    // The window's activation put the search field in focus: the till as left between sales.
    QApplication::focusWidget()->clearFocus();
    VirtualKeyboardProvider::instance().hide();
    processEvents(10);
    auto& pos = screen->state();
    auto* view = screen->grid()->findChild<QListView*>("posProductGrid");
    ASSERT_NE(view, nullptr);
    // The lowest card shown whole, where the cashier sees it before the sale.
    qint64 low = 0;
    QPoint at;
    // Keeps the lowest card lying wholly inside the viewport: each card whose centre lies below
    // the point found so far replaces it, starting from the window's origin.
    for (qint64 id : items) {
        const QRect r = view->visualRect(screen->grid()->model()->index(gridRow(id)));
        if (view->viewport()->rect().contains(r) && r.center().y() > view->viewport()->mapFrom(window.get(), at).y()) {
            low = id;
            at = view->viewport()->mapTo(window.get(), r.center());
        }
    }
    ASSERT_NE(low, 0);
    // The chosen card lies in the lower half of the window, where the keys would come up.
    ASSERT_GT(at.y(), window->height() / 2);
    // A finger through the window (a touch point, or the mouse a touch screen may send).
    static QPointingDevice* const finger = QTest::createTouchDevice();
    bool byTouch = false;
    const auto tapAt = [&](QPoint p) {
        if (byTouch) {
            QTest::touchEvent(window->windowHandle(), finger).press(0, p);
            QTest::touchEvent(window->windowHandle(), finger).release(0, p);
        } else {
            // By mouse, the click goes to whichever child lies under the point, as a real click
            // would.
            QWidget* w = window->childAt(p);
            ASSERT_NE(w, nullptr);
            QTest::mouseClick(w, Qt::LeftButton, {}, w->mapFrom(window.get(), p));
        }
        processEvents(5);
    };
    const auto tap = [&](QWidget* w, QPoint p) { tapAt(w->mapTo(window.get(), p)); };
    const auto visibleDialog = [&]() -> AppDialog* {
        for (auto* d : window->findChildren<AppDialog*>())
            if (d->isVisible()) return d;
        return nullptr;
    };

    struct Case {
        const char* what;
        const char* previewButton;
        bool okButton;  // else a tap outside the message, which only closes it
        bool touch;
    } cases[] = {
        {"CLOSE, then OK", "previewClose", true, false},
        {"PRINT, then a tap beside the message", "previewPrint", false, false},
        {"by touch: CLOSE, then OK", "previewClose", true, true},
        {"by touch: PRINT, then a tap beside the message", "previewPrint", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        byTouch = c.touch;
        pos.setCart({});
        pos._addToCart(item(items.front()), 1);
        pos.setSelectedPaymentMethod("Cash");
        processEvents(5);
        tapField(cart()->checkoutPanel()->cashField());
        tapKeys({"5", "0", "0"});
        QTest::mouseClick(checkoutButton(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return visibleDialog() && visibleDialog()->findChild<QPushButton*>(c.previewButton); }));
        processEvents(5);
        QPushButton* previewButton = visibleDialog()->findChild<QPushButton*>(c.previewButton);
        tap(previewButton, previewButton->rect().center());
        // The preview is gone once the visible dialog no longer holds its button; the dialog then
        // showing is Success.
        ASSERT_TRUE(waitFor([&] { return visibleDialog() && !visibleDialog()->findChild<QPushButton*>(c.previewButton); }));
        AppDialog* success = visibleDialog();
        QPushButton* ok = nullptr;
        for (auto* b : success->content()->findChildren<QPushButton*>())
            if (b->text() == "OK") ok = b;
        ASSERT_NE(ok, nullptr);
        if (c.okButton) tap(ok, ok->rect().center());
        else tap(success, QPoint(8, 8));
        ASSERT_TRUE(waitFor([&] { return openDialogs() == 0; }));
        processEvents(10);
        EXPECT_FALSE(VirtualKeyboardProvider::instance().isVisible());
        // No line edit holds focus, so nothing is waiting for the keys.
        EXPECT_FALSE(qobject_cast<QLineEdit*>(QApplication::focusWidget()));

        // The same point chosen before the sale must now open that card's quantity dialog.
        tapAt(at);
        auto* dialog = dialogContent<QuantityDialog>();
        ASSERT_NE(dialog, nullptr) << "the tap went to " << (window->childAt(at) ? window->childAt(at)->objectName().toStdString() : "nothing");
        tap(dialog->confirmButton(), dialog->confirmButton()->rect().center());
        ASSERT_EQ(pos.cart().size(), 1);
        EXPECT_EQ(pos.cart().first().id(), low);
        // The search field took no text from the tap.
        EXPECT_EQ(pos.searchController().text().toStdString(), "");
    }
}
