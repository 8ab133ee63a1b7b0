/*
 * Three screenshot tests on the PosScreenTest fixture write PNG pictures of the till for a person
 * to look at, and each skips unless KALVORO_SCREENSHOT_DIR is set. Each test seeds items and
 * settings through the fixture and logs in. Then, for each size and theme, it sets the theme,
 * opens a window, drives the cart or a dialog, lets events run, and saves a grab. The window is
 * reset and screen nulled before the next size. The theme lives on the shared ThemeProvider
 * instance, so the first two tests put it back to brilliantDeepOrange when they finish.
 */
#include "ui/till/pos_screen_fixture.h"

#include <QDir>
#include <QVBoxLayout>

#include "providers/backoffice/stock_adjustment_form.h"
#include "providers/shell/theme_provider.h"
#include "providers/shell/virtual_keyboard_provider.h"
#include "screens/backoffice/stock_adjustment_dialog.h"
#include "screens/till/quick_expense_dialog.h"
#include "widgets/overlay_host.h"
#include "widgets/theme_style.h"
#include "widgets/virtual_keyboard_overlay.h"

// Pictures of the sale screen for a person to look at: written only when
// KALVORO_SCREENSHOT_DIR names a folder.
TEST_F(PosScreenTest, Screenshots) {
    const QString dir = qEnvironmentVariable("KALVORO_SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "KALVORO_SCREENSHOT_DIR not set";
    // mkpath makes the folder and any missing parents; grab().save does not create folders, so
    // without this every save would fail.
    QDir().mkpath(dir);
    start();
    for (const char* c : {"Butchery", "Dairy", "Bakery", "Vegetables", "Household"})
        db().insert("categories", Json{{"name", c}});
    const char* names[] = {"Beef Steak Premium", "Goat Ribs", "Minced Beef", "Chicken Wings", "Fresh Milk 500ml",
                           "Brookside Yoghurt", "White Bread 400g", "Brown Bread", "Sukuma Wiki", "Tomatoes",
                           "Onions Red", "Bar Soap 800g", "Cooking Oil 1L", "Sugar 2kg", "Maize Flour 2kg",
                           "Eggs Tray", "Pork Sausages", "Lamb Chops"};
    // ids is filled in loop order, so ids[k] is the item named names[k]; the shots below pick
    // items by these indices.
    std::vector<qint64> ids;
    for (int i = 0; i < 18; ++i) {
        // i % 5 spreads the 18 items over categoryId 2 to 6; for example, i = 7 gives 2 + 2 = 4.
        Json extra{{"categoryId", 2 + i % 5}, {"code", str(QStringLiteral("P%1").arg(100 + i))}};
        // Items 0, 2, 9 and 17 (Beef Steak Premium, Minced Beef, Tomatoes, Lamb Chops) are
        // weighed; later shots open the weighing dialog on ids[0].
        if (i == 0 || i == 2 || i == 9 || i == 17) extra["isWeighted"] = 1;
        if (i == 1) extra["offerPrice"] = 520.0;
        if (i == 5) extra["reservedQuantity"] = 2.0;
        if (i == 10) extra["barcode"] = "6001234567890";
        // Brown Bread (i = 7) gets 0 as the second argument, and the rest get 3 + 2i. The
        // price-like third argument is 60 + 45i; for example, i = 4 (Fresh Milk 500ml) gives 21
        // and 240.
        ids.push_back(addItem(names[i], i == 7 ? 0 : 3 + i * 2, 60 + i * 45, extra));
    }
    addMember("0712345678", "Amina Wanjiru");
    // Only the named fields of the designated initializer are set in this call.
    provider->updateSettings({.maxDiscountPercentage = 10, .storeName = QString("Mama Njeri Butchery & Grocers")});
    provider->login("1234");
    reload();

    struct Shot {
        QSize size;
        AppTheme theme;
        const char* name;
    };
    // Eight shots; only those at least 1280 wide take the extra dialog pictures, so the 800 x 1000
    // shot yields a single picture.
    for (const Shot& shot : {Shot{{1280, 800}, AppTheme::brilliantDeepOrange, "pos_1280_light"},
                             Shot{{1920, 1080}, AppTheme::brilliantDeepOrange, "pos_1920_light"},
                             Shot{{1280, 800}, AppTheme::dark, "pos_1280_dark"},
                             Shot{{1920, 1080}, AppTheme::dark, "pos_1920_dark"},
                             Shot{{800, 1000}, AppTheme::brilliantDeepOrange, "pos_800_narrow"},
                             Shot{{1280, 800}, AppTheme::light, "pos_1280_lighttheme"},
                             Shot{{1280, 800}, AppTheme::midnight, "pos_1280_midnight"},
                             Shot{{1280, 800}, AppTheme::brilliantOrange, "pos_1280_orange"}}) {
        ThemeProvider::instance().setAppTheme(shot.theme);
        // themeData() is read after setAppTheme so that both the style and the background below
        // use the new theme.
        const ThemeData theme = ThemeProvider::instance().themeData();
        ThemeStyle::apply(theme);
        open(shot.size);
        // Only the window itself: a bare rule would also paint every label a box of this colour.
        window->setObjectName(QStringLiteral("shotWindow"));
        window->setStyleSheet(QStringLiteral("QWidget#shotWindow { background: %1; }")
                                  .arg(theme.dark ? QStringLiteral("#202124") : theme.scaffoldBackground.name()));
        // A plain QWidget paints a style-sheet background only with WA_StyledBackground set.
        window->setAttribute(Qt::WA_StyledBackground);
        screen->state()._addToCart(item(ids[0]), 1.25);
        screen->state()._addToCart(item(ids[4]), 2);
        screen->state()._addToCart(item(ids[1]), 1);
        screen->state().updateLinePrice(*screen->state()._applyDiscount(1), "95");
        screen->state().setSelectedMember(provider->findMemberByPhone("0712345678"));
        // In the narrow layout the cart is expanded so that it shows in the picture.
        if (!screen->isWide()) screen->state().setCartExpanded(true);
        processEvents(50);
        // The grab waits until the cart stops sliding; if it never does, ASSERT ends the test with
        // no picture.
        ASSERT_TRUE(waitFor([&] { return !cartSliding(*screen); }));  // the cart at rest
        window->grab().save(dir + "/" + shot.name + ".png");
        if (shot.size.width() >= 1280) {
            // Cash with change in the checkout panel.
            screen->state().setSelectedPaymentMethod("Cash");
            processEvents();
            // Cash of 2000 against the cart total makes the checkout panel show change.
            setField(screen->sideCart()->checkoutPanel()->cashField(), "2000");
            processEvents(50);
            window->grab().save(dir + "/" + shot.name + "_cash.png");
            screen->_showWeightAdjustmentModal(item(ids[0]));
            processEvents(50);
            window->grab().save(dir + "/" + shot.name + "_weigh.png");
            // Each dialog is deleted before the next one opens, so every picture shows a single
            // dialog.
            delete screen->openDialog();
            screen->_showQuantityModal(item(ids[4]));
            processEvents(50);
            window->grab().save(dir + "/" + shot.name + "_quantity.png");
            delete screen->openDialog();
            // Cash is chosen again before the split dialog opens.
            screen->state().setSelectedPaymentMethod("Cash");
            screen->_showSplitPaymentDialog();
            processEvents(50);
            window->grab().save(dir + "/" + shot.name + "_split.png");
            delete screen->openDialog();
            screen->_askForMemberPhone();
            processEvents(50);
            window->grab().save(dir + "/" + shot.name + "_member.png");
            delete screen->openDialog();
            screen->_showQuickAddMemberDialog();
            processEvents(50);
            window->grab().save(dir + "/" + shot.name + "_quickadd.png");
            delete screen->openDialog();
            // A toast while the cart is full: CHECKOUT stays in sight.
            screen->showToast("Product not found: 6001234567890", true);
            processEvents(50);
            window->grab().save(dir + "/" + shot.name + "_toast.png");
            screen->askHoldCart();
            processEvents(50);
            window->grab().save(dir + "/" + shot.name + "_hold.png");
            delete screen->openDialog();
            // The current cart is held as "Green Shirt", then chicken wings are added and held
            // with an empty name, so the pending-carts dialog lists two carts.
            screen->heldCarts()._holdCart("Green Shirt");
            screen->state()._addToCart(item(ids[3]), 3);
            screen->heldCarts()._holdCart("");
            screen->_showPendingCartsDialog();
            processEvents(50);
            window->grab().save(dir + "/" + shot.name + "_held.png");
            delete screen->openDialog();
            const auto held = provider->pendingCarts();
            // Held carts are stored by the provider, which outlives the window, so they are
            // removed here to keep later shots from listing more.
            for (const auto& cart : held) provider->removePendingCart(cart.id);
            QuickExpenseDialog::show(screen, *provider);
            processEvents(50);
            window->grab().save(dir + "/" + shot.name + "_expense.png");
            // QuickExpenseDialog::show is not followed through openDialog, so every AppDialog
            // under the window is deleted instead.
            for (auto* d : window->findChildren<AppDialog*>()) delete d;
            AppAlert::_showCustomDialog(screen);
            processEvents(50);
            window->grab().save(dir + "/" + shot.name + "_success.png");
            for (auto* d : window->findChildren<AppDialog*>()) delete d;
            // Beef and milk with 2000 cash give pressCheckout a sale to show; the _preview picture
            // waits 100 ms for it.
            screen->state()._addToCart(item(ids[0]), 1.25);
            screen->state()._addToCart(item(ids[4]), 2);
            screen->state().setSelectedPaymentMethod("Cash");
            processEvents();
            setField(screen->sideCart()->checkoutPanel()->cashField(), "2000");
            screen->pressCheckout();
            processEvents(100);
            window->grab().save(dir + "/" + shot.name + "_preview.png");
        }
        // Resetting the window destroys the screen inside it; screen is nulled so that no dangling
        // pointer reaches the next shot, and processEvents runs pending deletions.
        window.reset();
        screen = nullptr;
        processEvents();
    }
    // With scales: the top bar's scale panel and the weighing dialog reading a steady weight.
    provider->updateSettings({.isScalesSystemEnabled = true});
    scales = std::make_unique<ScaleTestProvider>();
    scales->setScaleEnabled(1, true);
    for (const Shot& shot : {Shot{{1280, 800}, AppTheme::brilliantDeepOrange, "pos_1280_light_scales"},
                             Shot{{1920, 1080}, AppTheme::dark, "pos_1920_dark_scales"},
                             Shot{{1280, 800}, AppTheme::light, "pos_1280_lighttheme_scales"},
                             Shot{{1280, 800}, AppTheme::midnight, "pos_1280_midnight_scales"},
                             Shot{{1280, 800}, AppTheme::brilliantOrange, "pos_1280_orange_scales"}}) {
        ThemeProvider::instance().setAppTheme(shot.theme);
        ThemeStyle::apply(ThemeProvider::instance().themeData());
        open(shot.size);
        // A stable 1.245 reading on slot 1 is fed in before the weighing dialog opens, so the
        // dialog shows a steady weight.
        scales->_handleChannelCall("onAclasData", QVariantMap{{"slot", 1}, {"weight", "1.245"}, {"isStable", true}});
        screen->state()._addToCart(item(ids[4]), 2);
        screen->_showWeightAdjustmentModal(item(ids[0]));
        processEvents(100);
        window->grab().save(dir + "/" + shot.name + "_weigh.png");
        window.reset();
        screen = nullptr;
        processEvents();
    }
    // The shared theme goes back to brilliantDeepOrange so that tests run after this one start in
    // it.
    ThemeProvider::instance().setAppTheme(AppTheme::brilliantDeepOrange);
}

// Pictures of the till's dialogs, and the back office's Record Purchase, over a page shortened
// by the on-screen keyboard: written only when KALVORO_SCREENSHOT_DIR names a folder.
TEST_F(PosScreenTest, DialogsAboveTheKeyboardScreenshots) {
    const QString dir = qEnvironmentVariable("KALVORO_SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "KALVORO_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    start();
    // One weighed item, one counted item and one service item give the weighing, purchase and
    // quantity dialogs their subjects.
    const qint64 beef = addItem("Beef Steak Premium", 12, 950, Json{{"isWeighted", 1}});
    const qint64 milk = addItem("Fresh Milk 500ml", 30, 65);
    const qint64 wash = addItem("Car Wash & Vacuum", 0, 650, Json{{"isService", 1}});
    provider->login("1234");
    reload();
    struct Shot {
        QSize size;
        AppTheme theme;
        const char* name;
    };
    for (const Shot& shot : {Shot{{1280, 800}, AppTheme::brilliantDeepOrange, "keys_1280_light"},
                             Shot{{1920, 1080}, AppTheme::brilliantDeepOrange, "keys_1920_light"},
                             Shot{{1280, 800}, AppTheme::dark, "keys_1280_dark"},
                             Shot{{1920, 1080}, AppTheme::dark, "keys_1920_dark"}}) {
        ThemeProvider::instance().setAppTheme(shot.theme);
        ThemeStyle::apply(ThemeProvider::instance().themeData());
        open(shot.size);
        // The page area with the keyboard below it, as the root lays them out.
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* pageArea = new QWidget(window.get());
        auto* pageColumn = new QVBoxLayout(pageArea);
        pageColumn->setContentsMargins(0, 0, 0, 0);
        screen->setParent(pageArea);
        pageColumn->addWidget(screen);
        OverlayHost::mark(pageArea);
        // Stretch 1 gives the page all the height the keyboard does not take.
        column->addWidget(pageArea, 1);
        column->addWidget(new VirtualKeyboardOverlay(VirtualKeyboardProvider::instance(), window.get()));
        screen->show();
        processEvents(20);
        // shoot focuses the field and, for a TextFieldBase, its inner editor, since that is what
        // takes keys. With a null field it only waits and grabs. Afterwards it deletes every
        // dialog and hides the keyboard, so the next dialog starts on a full-height page.
        const auto shoot = [&](const char* what, QWidget* field) {
            if (field) {
                field->setFocus(Qt::MouseFocusReason);
                if (auto* f = qobject_cast<TextFieldBase*>(field)) f->editor()->setFocus(Qt::MouseFocusReason);
            }
            processEvents(700);  // the keyboard takes its room and the field comes into view
            window->grab().save(dir + "/" + shot.name + "_" + what + ".png");
            for (auto* d : window->findChildren<AppDialog*>()) delete d;
            VirtualKeyboardProvider::instance().hide();
            processEvents(20);
        };
        screen->_showWeightAdjustmentModal(item(beef));
        shoot("weigh", dialogContent<WeighingDialog>()->weightField());
        screen->_showQuantityModal(item(wash));
        shoot("quantity", dialogContent<QuantityDialog>()->unitPriceField());
        screen->_askForMemberPhone();
        shoot("member", dialogContent<MemberDialog>()->searchField());
        QuickExpenseDialog::show(screen, *provider);
        processEvents(20);
        // value(1) is the second text field, or nullptr when there are fewer, in which case the
        // picture is taken with nothing focused.
        shoot("expense", window->findChildren<AppTextField*>().value(1));
        auto* purchase = StockAdjustmentDialog::open(*provider, item(milk), StockAdjustmentForm::purchase, screen);
        const auto purchaseFields = purchase->findChildren<AppTextField*>();
        // The purchase form's last text field gets the focus; with no fields, the picture is taken
        // with none.
        shoot("purchase", purchaseFields.isEmpty() ? nullptr : purchaseFields.last());
        window.reset();
        screen = nullptr;
        processEvents();
    }
    ThemeProvider::instance().setAppTheme(AppTheme::brilliantDeepOrange);
}

// The M-Pesa questions and notices, whole, at the till's sizes.
TEST_F(PosScreenTest, MpesaDialogsScreenshots) {
    const QString dir = qEnvironmentVariable("KALVORO_SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "KALVORO_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    start();
    const qint64 milk = addItem("Fresh Milk 500ml", 30, 65);
    provider->login("1234");
    reload();
    // Both sizes are wide enough to take every dialog below.
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        const QString name = QStringLiteral("%1/mpesa_%2").arg(dir).arg(size.width());
        open(size);
        // choose leaves its dialog open and pending; the picture is taken, then done() closes the
        // dialog and runTask finishes the returned task.
        auto found = screen->choose("M-Pesa Payment Found",
                                    "KSh 160 was paid from 0712345678 today at 10:00 (SBK1QWERTY) and no sale has "
                                    "taken it. Is this the same customer?",
                                    {"NOT THIS CUSTOMER", "MARK REFUNDED", "USE PAYMENT"});
        processEvents(50);
        window->grab().save(name + "_found.png");
        // Every open dialog is closed so that the next picture shows only the next question.
        for (auto* d : window->findChildren<AppDialog*>()) d->done();
        runTask(std::move(found));
        screen->tell("M-Pesa", "No answer from M-Pesa. The prompt may have reached 0712345678: check the phone "
                               "before sending another.");
        processEvents(50);
        window->grab().save(name + "_no_answer.png");
        for (auto* d : window->findChildren<AppDialog*>()) d->done();
        processEvents(20);
        auto over = screen->choose("M-Pesa Payment Received",
                                   "M-Pesa payment received: KSh 130 (SBK1QWERTY) is more than this sale's KSh 65. "
                                   "Give the money back and mark it refunded, or press OK to keep it for this cart.",
                                   {"MARK REFUNDED", "OK"});
        processEvents(50);
        window->grab().save(name + "_over.png");
        for (auto* d : window->findChildren<AppDialog*>()) d->done();
        runTask(std::move(over));
        // A split kept from a larger cart that now pays more than is due by M-Pesa.
        screen->state()._addToCart(item(milk), 1);
        // A 130 M-Pesa part against a single 65 milk line makes the split dialog show more paid
        // than is due.
        SalePayment part;
        part.method = "MPESA STK";
        part.amount = 130;
        screen->state().setSplitPayments({part});
        screen->_showSplitPaymentDialog();
        processEvents(50);
        window->grab().save(name + "_split_over.png");
        for (auto* d : window->findChildren<AppDialog*>()) d->done();
        // The split and the cart are cleared so the next size starts from an empty sale.
        screen->state().setSplitPayments({});
        screen->state()._clearCartAndState();
        processEvents(20);
    }
}
