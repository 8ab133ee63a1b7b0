#include "ui/till/pos_screen_fixture.h"

#include <functional>
#include <map>

#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "widgets/look.h"
#include "providers/shell/theme_provider.h"
#include "providers/shell/virtual_keyboard_provider.h"
#include "widgets/virtual_keyboard_overlay.h"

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

// The chosen chip, the till's filter and the category of the page the store loaded say the
// same after the search text goes, however it goes; a clear from elsewhere takes all three back
// to "All Items". The chip's one item lies beyond the first unfiltered page, so a page loaded
// for all categories would leave the chip over an empty grid.
TEST_F(PosScreenTest, ChipTillFilterAndStorePageAgreeOnceTheSearchIsCleared) {
    start({.searchDebounceMs = 10});
    const qint64 dairy = db().insert("categories", Json{{"name", "Dairy"}});
    for (int i = 0; i < 55; ++i)
        addItem(QStringLiteral("Item %1").arg(i, 2, 10, QLatin1Char('0')), 10, 100, Json{{"selectionCount", 1}});
    const qint64 milk = addItem("Zebra Milk", 10, 60, Json{{"code", "MLK1"}, {"categoryId", dairy}});
    reload();

    const auto emptyTheField = [this] {
        auto* editor = screen->grid()->searchField()->editor();
        editor->setFocus();
        while (!screen->grid()->searchField()->text().isEmpty()) QTest::keyClick(editor, Qt::Key_Backspace);
    };
    const auto enterACode = [this] {
        setField(screen->grid()->searchField(), "MLK1");
        QTest::keyClick(screen->grid()->searchField()->editor(), Qt::Key_Return);
    };
    const std::pair<const char*, std::function<void()>> ways[] = {{"field emptied", emptyTheField},
                                                                 {"code entered", enterACode}};
    for (const auto& [way, clear] : ways) {
        SCOPED_TRACE(way);
        open();
        processEvents(10);
        auto* grid = screen->grid();
        QPushButton* dairyChip = nullptr;
        for (auto* chip : grid->chips())
            if (chip->text() == "Dairy") dairyChip = chip;
        ASSERT_NE(dairyChip, nullptr);
        dairyChip->click();
        ASSERT_TRUE(waitFor([&] { return !provider->isLoading() && gridRow(milk) >= 0; }));

        typeInto(grid->searchField(), "mil");
        ASSERT_TRUE(waitFor([&] { return provider->searchQuery() == "mil"; }));
        processEvents(30);  // the debounced reload for the text
        clear();
        ASSERT_TRUE(waitFor([&] { return !provider->isLoading() && provider->searchQuery().isEmpty(); }));
        processEvents(30);

        EXPECT_EQ(grid->searchField()->text(), "");
        EXPECT_TRUE(dairyChip->isChecked());
        EXPECT_EQ(screen->state().categoryFilterId(), std::optional<qint64>(dairy));
        EXPECT_EQ(provider->selectedCategoryId(), std::optional<qint64>(dairy));
        ASSERT_EQ(provider->items().size(), 1);
        EXPECT_EQ(provider->items().first().id, milk);
        EXPECT_GE(gridRow(milk), 0);

        // The drawer clears the store for the page it opens: the chip follows.
        provider->clearSearch();
        ASSERT_TRUE(waitFor([&] { return !provider->isLoading() && provider->items().size() == 50; }));
        processEvents(5);
        EXPECT_TRUE(grid->chips().first()->isChecked());
        EXPECT_FALSE(dairyChip->isChecked());
        EXPECT_EQ(screen->state().categoryFilterId(), std::nullopt);
        EXPECT_EQ(grid->model()->rowCount(), 50);

        window.reset();
        screen = nullptr;
        processEvents();
    }
}

namespace {
// The colour an icon is drawn in: its first solid pixel.
QRgb inkOf(const QIcon& icon) {
    const QImage image = icon.pixmap(22, 22).toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255) return image.pixel(x, y);
    return 0;
}
}  // namespace

// Icons drawn in a theme colour take the new theme's colour when the theme changes, in the
// cart header (side and bottom), the checkout row and the search bar.
TEST_F(PosScreenTest, IconsFollowAThemeSwitch) {
    const qint64 soap = addItem("Soap", 10, 100);
    ThemeProvider::instance().setAppTheme(AppTheme::light);
    for (const QSize size : {QSize(1280, 800), QSize(800, 1000)}) {
        SCOPED_TRACE(size.width());
        open(size);
        screen->state()._addToCart(item(soap), 1);
        if (!screen->isWide()) screen->state().setCartExpanded(true);
        processEvents(10);
        for (const AppTheme theme : {AppTheme::dark, AppTheme::midnight, AppTheme::light}) {
            SCOPED_TRACE(int(theme));
            ThemeProvider::instance().setAppTheme(theme);
            processEvents(5);
            const ColourRoles& r = Look::roles();
            const struct {
                const char* name;
                QAbstractButton* button;
                QColor colour;
            } icons[] = {
                {"hold", cart()->holdButton(), r.text},
                {"split", cart()->findChild<QPushButton*>("splitButton"), r.primaryText},
                {"member", cart()->findChild<QPushButton*>("memberButton"), r.primaryText},
                {"scan", screen->grid()->findChild<QToolButton*>("posScanButton"), r.accent},
            };
            for (const auto& icon : icons) {
                SCOPED_TRACE(icon.name);
                ASSERT_NE(icon.button, nullptr);
                EXPECT_EQ(inkOf(icon.button->icon()), icon.colour.rgb());
            }
            if (cart()->pendingButton()) {
                EXPECT_EQ(inkOf(cart()->pendingButton()->icon()), r.text.rgb());
            }
        }
        window.reset();
        screen = nullptr;
        processEvents();
    }
    ThemeProvider::instance().setAppTheme(AppTheme::brilliantDeepOrange);
}

// The preview's quantity line of a weighed item stays on one line, whole, beside its total.
TEST_F(PosScreenTest, PreviewQuantityLineKeepsToOneLine) {
    const qint64 beef = addItem("Beef Steak Prime Cut Boneless", 10, 650, Json{{"isWeighted", 1}});
    const qint64 soap = addItem("Soap", 20, 90);
    open();
    auto& pos = screen->state();
    pos._addToCart(item(beef), 1.5);
    pos._addToCart(item(soap), 12);
    pos.setSelectedPaymentMethod("Cash");
    processEvents();
    setField(cart()->checkoutPanel()->cashField(), "5000");
    checkoutButton()->click();
    ASSERT_TRUE(waitFor([&] { return window->findChild<QLabel*>("previewReceiptNumber") != nullptr; }));
    processEvents(10);
    auto* paper = window->findChild<QWidget*>("printPreview");
    for (const char* expected : {"  1.500 kg x KSh 650", "  12 pcs x KSh 90"}) {
        SCOPED_TRACE(expected);
        QLabel* line = nullptr;
        for (auto* label : paper->findChildren<QLabel*>())
            if (label->text() == expected) line = label;
        ASSERT_NE(line, nullptr);
        const QFontMetrics fm = line->fontMetrics();
        EXPECT_LT(line->height(), 2 * fm.lineSpacing());
        EXPECT_GE(line->contentsRect().width(), fm.horizontalAdvance(line->text()));
    }

    // A page cut short (the on-screen keyboard is up): the paper scrolls, CLOSE and PRINT stay
    // whole on the card, clear of the paper.
    resize({1280, 380});
    processEvents(20);
    const auto inWindow = [&](QWidget* w) { return QRect(w->mapTo(window.get(), QPoint(0, 0)), w->size()); };
    auto* dialog = AppDialog::of(paper);
    ASSERT_NE(dialog, nullptr);
    const QRect card = inWindow(dialog->card());
    EXPECT_TRUE(window->rect().contains(card));
    auto* scroll = window->findChild<QScrollArea*>("printPreviewScroll");
    ASSERT_NE(scroll, nullptr);
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    for (const char* name : {"previewClose", "previewPrint"}) {
        SCOPED_TRACE(name);
        auto* button = window->findChild<QPushButton*>(name);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isVisible());
        EXPECT_GE(button->height(), button->minimumHeight());
        EXPECT_TRUE(card.contains(inWindow(button)));
        EXPECT_FALSE(inWindow(button).intersects(inWindow(scroll->viewport())));
    }
}

// The on-screen keyboard takes the lower part of the page when "Amount Received" gets the
// focus: the checkout panel keeps its rows apart, inside the cart, and the field in sight.
TEST_F(PosScreenTest, CheckoutPanelStaysReadableAboveTheOnScreenKeyboard) {
    addMember("0712345678", "Amina Wanjiru");
    const qint64 soap = addItem("Soap", 10, 100);
    struct Case {
        const char* name;
        QSize window;
        bool member;
    } cases[] = {
        {"1280x800", {1280, 800}, false},
        {"1280x800 with a member", {1280, 800}, true},
        {"1366x768 with a member", {1366, 768}, true},
        {"1024x600 with a member", {1024, 600}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.window);
        // The home screen's bar, the page under it, the keyboard below, as the root lays them out.
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* appBar = new QWidget(window.get());
        appBar->setFixedHeight(56);
        column->addWidget(appBar);
        column->addWidget(screen, 1);
        auto* keyboard = new VirtualKeyboardOverlay(VirtualKeyboardProvider::instance(), window.get());
        column->addWidget(keyboard);
        auto& pos = screen->state();
        for (int i = 0; i < 4; ++i) pos._addToCart(item(soap), 1);
        if (c.member) pos.setSelectedMember(provider->findMemberByPhone("0712345678"));
        pos.setSelectedPaymentMethod("Cash");
        processEvents(10);
        CheckoutPanel* panel = cart()->checkoutPanel();
        ASSERT_TRUE(panel->cashField()->isVisible());

        typeInto(panel->cashField(), "5");
        ASSERT_TRUE(waitFor([&] { return keyboard->isVisible(); }));
        const auto inWindow = [&](QWidget* w) { return QRect(w->mapTo(window.get(), QPoint(0, 0)), w->size()); };
        // The field is brought into view once the keyboard has taken its room.
        const auto inSight = [&] {
            const QRect field = inWindow(panel->cashField());
            if (field.bottom() > inWindow(keyboard).top()) return false;
            for (QWidget* w = panel->cashField()->parentWidget(); w; w = w->parentWidget())
                if (auto* area = qobject_cast<QScrollArea*>(w))
                    if (!inWindow(area->viewport()).contains(field)) return false;
            return true;
        };
        // The field is brought into view a moment after it takes the focus, then eased there:
        // in sight and staying so past that moment.
        QElapsedTimer steady;
        steady.start();
        EXPECT_TRUE(waitFor([&] {
            if (!inSight()) steady.restart();
            return steady.elapsed() > 450;
        }));

        const QRect keys = inWindow(keyboard);
        const QRect cartArea = inWindow(cart());
        EXPECT_LE(cartArea.bottom(), keys.top());
        QWidget* rows[] = {panel->cashField(), panel->findChild<QLabel*>("totalPayable"),
                           panel->findChild<QComboBox*>("paymentMethodBox"), panel->checkoutButton()};
        for (size_t i = 0; i < std::size(rows); ++i) {
            ASSERT_NE(rows[i], nullptr);
            for (size_t j = i + 1; j < std::size(rows); ++j)
                EXPECT_FALSE(inWindow(rows[i]).intersects(inWindow(rows[j])))
                    << rows[i]->objectName().toStdString() << " on " << rows[j]->objectName().toStdString();
        }
        // What the cashier types into is in sight, above the keys: no area around it cuts it.
        const QRect field = inWindow(panel->cashField());
        EXPECT_LE(field.bottom(), keys.top());
        for (QWidget* w = panel->cashField()->parentWidget(); w; w = w->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(w)) {
                EXPECT_TRUE(inWindow(area->viewport()).contains(field)) << area->objectName().toStdString();
            }

        VirtualKeyboardProvider::instance().hide();
        window.reset();
        screen = nullptr;
        processEvents();
    }
}

// A cart line of an item with a picture shows the picture (its path once outlived the line it
// was read from, so the lookup read freed memory and the till could crash on the next paint).
TEST_F(PosScreenTest, ACartLineShowsItsItemsPicture) {
    QImage red(120, 120, QImage::Format_RGB32);
    red.fill(QColor(200, 30, 30));
    const QString picture = env.path("steak.png");
    ASSERT_TRUE(red.save(picture));
    const qint64 steak = addItem("Steak", 10, 950, Json{{"imagePath", str(picture)}});
    open();
    screen->state()._addToCart(item(steak), 1);
    const auto showsRed = [&] {
        const QImage shot = cart()->grab().toImage();
        for (int y = 0; y < shot.height(); y += 2)
            for (int x = 0; x < shot.width(); x += 2)
                if (shot.pixelColor(x, y) == QColor(200, 30, 30)) return true;
        return false;
    };
    EXPECT_TRUE(waitFor(showsRed));
    // Later paints take the kept thumbnail.
    for (int i = 0; i < 20; ++i) cart()->repaint();
    EXPECT_TRUE(showsRed());
}

// In label printing mode the words across the cart show whole on the side cart, shrunk where the
// cart is too narrow for the set size and at that size where it has room; at 1280 x 800 they ran
// off both edges of the list.
TEST_F(PosScreenTest, TheLabellingModeWordsShowWholeAcrossTheCart) {
    std::map<int, int> spans;
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        open(size);
        QWidget* list = cart()->lineList()->viewport();
        const QImage plain = list->grab().toImage();
        provider->updateSettings({.labelPrintingMode = true});
        processEvents(10);
        const QImage marked = list->grab().toImage();
        provider->updateSettings({.labelPrintingMode = false});
        ASSERT_EQ(plain.size(), marked.size());
        QRect words;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x)
                if (plain.pixel(x, y) != marked.pixel(x, y)) words |= QRect(x, y, 1, 1);
        ASSERT_FALSE(words.isEmpty());
        EXPECT_TRUE(plain.rect().adjusted(2, 2, -2, -2).contains(words))
            << words.left() << "," << words.top() << " " << words.width() << "x" << words.height() << " in "
            << plain.width() << "x" << plain.height();
        spans[size.width()] = words.width();
        window.reset();
        screen = nullptr;
        processEvents();
    }
    EXPECT_GE(spans[1920], spans[1280]);
}
