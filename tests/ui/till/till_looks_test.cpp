#include "ui/till/pos_screen_fixture.h"

// A toast on the till never hides CHECKOUT, with the cart at the side or at the bottom.
TEST_F(PosScreenTest, ToastsLeaveCheckoutUncovered) {
    const qint64 soap = addItem("Soap", 10, 100);
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080), QSize(800, 1000)}) {
        SCOPED_TRACE(size.width());
        open(size);
        screen->state()._addToCart(item(soap), 1);
        if (!screen->isWide()) screen->state().setCartExpanded(true);
        processEvents(50);
        QPushButton* checkout = checkoutButton();
        ASSERT_TRUE(checkout->isVisible());
        screen->showToast("Product not found: 6001234567890 and a longer text to wrap", true);
        processEvents();
        AppToast* toast = nullptr;
        for (auto* t : window->findChildren<AppToast*>())
            if (t->isVisible()) toast = t;
        ASSERT_NE(toast, nullptr);
        const QRect toastArea(toast->mapTo(window.get(), QPoint(0, 0)), toast->size());
        const QRect checkoutArea(checkout->mapTo(window.get(), QPoint(0, 0)), checkout->size());
        EXPECT_FALSE(toastArea.intersects(checkoutArea));
        // Still whole on the page and wide enough to read.
        EXPECT_TRUE(window->rect().contains(toastArea));
        EXPECT_GE(toastArea.width(), 320);
        window.reset();
        screen = nullptr;
        processEvents();
    }
}

// Dialogs whose field takes the focus as they open take typed keys at once: a keyboard
// cashier types the weight or the cart name without touching the field first.
TEST_F(PosScreenTest, AutofocusedDialogFieldsTakeTypedKeysAtOnce) {
    const qint64 beef = addItem("Beef", 10, 650, Json{{"isWeighted", 1}});
    const qint64 soap = addItem("Soap", 10, 100);
    open();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    screen->_showWeightAdjustmentModal(item(beef));
    processEvents(10);
    typeKeys("1.5");
    pressEnter();
    processEvents(10);
    ASSERT_EQ(screen->state().cart().size(), 1);
    EXPECT_DOUBLE_EQ(screen->state().cart().first().qty(), 1.5);
    EXPECT_EQ(openDialogs(), 0);

    screen->state()._addToCart(item(soap), 1);
    screen->askHoldCart();
    processEvents(10);
    typeKeys("Green");
    window->findChild<QPushButton*>("holdConfirm")->click();
    processEvents();
    ASSERT_EQ(provider->pendingCarts().size(), 1);
    EXPECT_EQ(provider->pendingCarts().first().name.value_or(QString()), "Green");
}

// The side cart follows the work area when the top bar changes height with the window
// size unchanged: turning scales on must not push CHECKOUT below the window's edge.
TEST_F(PosScreenTest, SideCartStaysInsideTheWindowWhenTheTopBarGrows) {
    const qint64 soap = addItem("Soap", 10, 100);
    open();
    screen->state()._addToCart(item(soap), 1);
    processEvents(10);
    const int before = screen->topBar()->height();
    provider->updateSettings({.isScalesSystemEnabled = true});
    processEvents(50);
    ASSERT_NE(screen->topBar()->height(), before);
    const QRect checkout(checkoutButton()->mapTo(window.get(), QPoint(0, 0)), checkoutButton()->size());
    EXPECT_TRUE(window->rect().contains(checkout)) << checkout.bottom();
}
