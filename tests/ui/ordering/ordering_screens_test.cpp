#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <initializer_list>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "providers/devices/scale_test_provider.h"
#include "providers/shell/theme_provider.h"
#include "providers/shell/virtual_keyboard_provider.h"
#include "providers/store/inventory_provider.h"
#include "screens/ordering/kiosk_screen.h"
#include "screens/ordering/ordering_top_bar.h"
#include "screens/ordering/pending_orders_screen.h"
#include "screens/ordering/pre_order_screen.h"
#include "screens/start/home_screen.h"
#include "screens/start/login_screen.h"
#include "screens/till/till_top_bar.h"
#include "services/database/database_service.h"
#include "services/logger_service.h"
#include "testlib/test_env.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text_field.h"
#include "widgets/look.h"
#include "widgets/page_navigator.h"
#include "widgets/theme_style.h"

namespace {

template <typename F>
bool waitUntil(F&& condition, int ms = 3000) {
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms) return false;
        processEvents(5);
    }
    return true;
}

// The ordering screens on a fresh store with a few items, each shown in a window of its own.
struct OrderingScreensTest : ::testing::Test {
    std::unique_ptr<TestEnv> env = std::make_unique<TestEnv>();
    std::unique_ptr<QWidget> window;
    QList<qint64> ids;

    OrderingScreensTest() {
        LoggerService::resetForTests();
        ThemeProvider::instance().setAppTheme(AppTheme::light);
        EXPECT_TRUE(waitUntil([] { return InventoryProvider::instance().isInitialized(); }));
        auto& db = DatabaseService::instance().database();
        db.insert("categories", Json{{"name", "Butchery"}, {"isSynced", 1}});
        const char* names[] = {"Beef Steak", "Goat Ribs", "Fresh Milk 500ml", "White Bread", "Tomatoes", "Eggs Tray"};
        for (int i = 0; i < 6; ++i)
            ids << db.insert("items", Json{{"code", str(QStringLiteral("P%1").arg(100 + i))},
                                           {"name", names[i]},
                                           {"price", 80.0 + 45 * i},
                                           {"costPrice", 40.0},
                                           {"categoryId", 1},
                                           {"stockQuantity", i == 3 ? 0.0 : 3.5 + i},
                                           {"isWeighted", i == 0 ? 1 : 0},
                                           {"isPosItem", 1},
                                           {"isSynced", 1}});
        runTask(InventoryProvider::instance().loadData());
    }
    ~OrderingScreensTest() override {
        window.reset();
        processEvents();
        InventoryProvider::resetInstanceForTests();
        processEvents();
        LoggerService::resetForTests();
    }
    InventoryProvider& store() { return InventoryProvider::instance(); }
    // Pre-orders of two milks each, stored at 14:30 on the fixture's day.
    void saveMilkOrders(std::initializer_list<const char*> numbers, double total) {
        for (const char* number : numbers) {
            PreOrder o;
            o.orderBarcode = number;
            o.dateTime = DateTime::local(2024, 3, 5, 14, 30);
            o.totalAmount = total;
            PreOrderItem line;
            line.itemId = ids[2];
            line.itemName = "Fresh Milk 500ml";
            line.price = 170;
            line.qty = 2;
            o.items = {line};
            runTask(store().savePreOrder(o));
        }
    }
    Item item(qint64 id) { return *store().findItemById(id); }
    template <typename T>
    T* mount(T* screen, QSize size) {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(screen);
        window->resize(size);
        window->show();
        processEvents(20);
        return screen;
    }
    void resize(QSize size) {
        window->resize(size);
        processEvents(20);
    }
    AppDialog* openDialog() {
        for (auto* d : window->findChildren<AppDialog*>())
            if (d->isVisible()) return d;
        return nullptr;
    }
};

TEST_F(OrderingScreensTest, TheOrderingTerminalLaysOutItsCartByWidthAndFollowsTheCart) {
    auto* screen = mount(new PreOrderScreen(std::nullopt, nullptr), {1280, 800});
    EXPECT_TRUE(screen->isWide());
    EXPECT_TRUE(screen->sideCart()->isVisible());
    EXPECT_EQ(screen->catalogue()->rowCount(), 6);

    resize({950, 800});
    EXPECT_FALSE(screen->isWide());
    EXPECT_GE(screen->bottomCart()->y(), screen->height());  // hidden while the cart is empty
    screen->state()._addToCart(item(ids[2]), 2);
    processEvents(10);
    EXPECT_EQ(screen->bottomCart()->y(), screen->height() - 60);
    EXPECT_EQ(screen->bottomCart()->title()->text(), "PRE-ORDER CART (1)");
    screen->state().toggleCartExpanded();
    processEvents(10);
    EXPECT_EQ(screen->bottomCart()->y(), screen->height() - int(screen->height() * 0.7));
    EXPECT_TRUE(screen->bottomCart()->submitButton()->isVisible());

    // A tile of an item that cannot be ordered refuses; a counted one opens the quantity modal.
    screen->tapItem(item(ids[3]));
    EXPECT_EQ(openDialog(), nullptr);
    screen->tapItem(item(ids[2]));
    ASSERT_NE(openDialog(), nullptr);
    QPushButton* add = nullptr;
    for (auto* b : openDialog()->findChildren<QPushButton*>())
        if (b->text() == "ADD TO ORDER") add = b;
    ASSERT_NE(add, nullptr);
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(screen->state().cart().first().qty, 3);
}

// The keys still type into the search behind the quantity dialog: clearing the quantity field
// is to type a new one, so its clear button gives it the keys.
TEST_F(OrderingScreensTest, ClearingTheQuantityFieldGivesItTheKeys) {
    auto* screen = mount(new PreOrderScreen(std::nullopt, nullptr), {1280, 800});
    auto& keyboard = VirtualKeyboardProvider::instance();
    QApplication::setActiveWindow(window.get());
    auto* search = screen->findChild<AppTextField*>();
    ASSERT_NE(search, nullptr);
    QTest::mouseClick(search->editor(), Qt::LeftButton);
    ASSERT_EQ(keyboard.targetController(), search->controller());
    screen->tapItem(item(ids[2]));
    ASSERT_NE(openDialog(), nullptr);
    auto* quantity = openDialog()->findChild<AppTextField*>();
    auto* clear = quantity->findChild<QToolButton*>("clearButton");
    ASSERT_TRUE(clear->isVisible());

    QTest::mouseClick(clear, Qt::LeftButton);
    processEvents(5);
    EXPECT_TRUE(quantity->text().isEmpty());
    EXPECT_TRUE(quantity->hasEditorFocus());
    EXPECT_EQ(keyboard.targetController(), quantity->controller());
    EXPECT_EQ(keyboard.keyboardType(), KeyboardType::numeric);
    keyboard.input("3");
    EXPECT_EQ(quantity->text(), "3");
    EXPECT_TRUE(search->text().isEmpty());
    keyboard.hide();
}

// A phone number is digits: the deposit's M-PESA number and the M-PESA prompt open the keypad.
TEST_F(OrderingScreensTest, PhoneFieldsOpenTheKeypad) {
    auto* screen = mount(new PreOrderScreen(std::nullopt, nullptr), {1280, 800});
    auto asking = screen->askForPhone();
    processEvents(5);
    int phones = 0;
    for (auto* field : window->findChildren<AppTextField*>()) {
        auto* edit = qobject_cast<QLineEdit*>(field->editor());
        if (!edit || edit->placeholderText() != "07xxxxxxxx") continue;
        ++phones;
        EXPECT_EQ(field->panelType(), KeyboardType::numeric);
    }
    EXPECT_GE(phones, 2);  // the prompt and each cart's deposit field
    for (auto* d : window->findChildren<AppDialog*>()) d->done();
    EXPECT_EQ(runTask(std::move(asking)), "");
}

// The room the on-screen keyboard leaves the ordering terminal at 1280x800, with the letters or the
// taller numpad: the cart's fields and SUBMIT keep their height (the lines give way, then the rest
// scrolls), and the field being typed into is in sight.
TEST_F(OrderingScreensTest, TheSideCartKeepsItsFieldsWholeAboveTheKeyboard) {
    for (const int height : {388, 340}) {
        SCOPED_TRACE(height);
        // Given that room whatever its own least height, as the root does.
        window = std::make_unique<QWidget>();
        auto* screen = new PreOrderScreen(std::nullopt, nullptr);
        screen->setParent(window.get());
        screen->setGeometry(0, 0, 1280, height);
        window->resize(1280, height);
        window->show();
        QApplication::setActiveWindow(window.get());
        processEvents(20);
        ASSERT_TRUE(screen->sideCart()->isVisible());
        AppTextField* deposit = nullptr;
        for (auto* field : screen->sideCart()->findChildren<AppTextField*>()) {
            if (!field->isVisible()) continue;
            EXPECT_GE(field->height(), field->sizeHint().height());
            if (!deposit) deposit = field;
        }
        QPushButton* submit = nullptr;
        for (auto* b : screen->sideCart()->findChildren<QPushButton*>())
            if (b->text() == "SUBMIT PRE-ORDER") submit = b;
        ASSERT_NE(submit, nullptr);
        EXPECT_GE(submit->height(), 52);

        ASSERT_NE(deposit, nullptr);
        QTest::mouseClick(deposit->editor(), Qt::LeftButton);
        QTest::qWait(700);  // the field's move into view
        const QRect at(deposit->mapTo(screen, QPoint(0, 0)), deposit->size());
        EXPECT_TRUE(screen->rect().contains(at)) << at.y() << " " << at.bottom();
        VirtualKeyboardProvider::instance().hide();
        window.reset();
        processEvents();
    }
}

// The next page of a long catalogue is added below the cards shown, without redrawing them all
// nor moving the scroll; items not sold at the till stay out.
TEST_F(OrderingScreensTest, TheNextCataloguePageIsAppendedBelowTheShownCards) {
    auto& db = DatabaseService::instance().database();
    for (int i = 0; i < 70; ++i)
        db.insert("items", Json{{"code", str(QStringLiteral("Q%1").arg(200 + i))},
                                {"name", str(QStringLiteral("Pantry %1").arg(i, 2, 10, QLatin1Char('0')))},
                                {"price", 50.0},
                                {"categoryId", 1},
                                {"stockQuantity", 9.0},
                                {"isPosItem", i == 60 ? 0 : 1},
                                {"isSynced", 1}});
    runTask(store().loadData());
    auto* screen = mount(new PreOrderScreen(std::nullopt, nullptr), {1280, 800});
    QListView* grid = screen->grid();
    ASSERT_EQ(grid->model()->rowCount(), 50);
    grid->verticalScrollBar()->setValue(300);
    processEvents(5);
    QSignalSpy resets(grid->model(), &QAbstractItemModel::modelReset);
    QSignalSpy added(grid->model(), &QAbstractItemModel::rowsInserted);

    store().loadMoreItems();
    processEvents(10);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(added.count(), 1);
    EXPECT_EQ(grid->model()->rowCount(), 75);  // 76 items, one of them not for the till
    EXPECT_EQ(grid->verticalScrollBar()->value(), 300);
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        EXPECT_NE(screen->catalogue()->item(row).name, "Pantry 60");
}

// "NOT AVAILABLE" is written across the darkened picture of an item that cannot be ordered, in an
// ink that shows on the dark veil in either theme.
TEST_F(OrderingScreensTest, AnUnavailableTileSaysSoReadablyInEitherTheme) {
    for (AppTheme theme : {AppTheme::light, AppTheme::dark}) {
        ThemeProvider::instance().setAppTheme(theme);
        auto* screen = mount(new PreOrderScreen(std::nullopt, nullptr), {1280, 800});
        QListView* grid = screen->grid();
        int row = -1;
        for (int r = 0; r < screen->catalogue()->rowCount(); ++r)
            if (screen->catalogue()->item(r).id == ids[3]) row = r;  // no stock
        ASSERT_GE(row, 0);
        const QRect card = grid->visualRect(grid->model()->index(row, 0));
        const QImage shot = grid->viewport()->grab(card).toImage();
        // The band across the picture's middle, where the words are.
        int light = 0;
        for (int y = int(shot.height() * 0.25); y < int(shot.height() * 0.4); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (shot.pixelColor(x, y).lightness() > 180) ++light;
        EXPECT_GT(light, 200) << (theme == AppTheme::dark ? "dark" : "light");
    }
    ThemeProvider::instance().setAppTheme(AppTheme::light);
}

TEST_F(OrderingScreensTest, TheBoardShowsOrdersAsCardsAndFiltersThem) {
    saveMilkOrders({"ORD-20240305-HUB-A001", "ORD-20240305-HUB-A002"}, 5678.5);
    auto* board = mount(new PendingOrdersScreen(nullptr), {1280, 800});
    EXPECT_EQ(board->columns(), 3);
    const QRect first = board->cardOf("ORD-20240305-HUB-A001");
    ASSERT_FALSE(first.isEmpty());
    EXPECT_TRUE(board->board()->viewport()->rect().contains(first));
    // Side by side in one row.
    EXPECT_EQ(board->cardOf("ORD-20240305-HUB-A002").top(), first.top());
    EXPECT_GT(board->cardOf("ORD-20240305-HUB-A002").left(), first.right());
    board->searchField()->controller()->setText("a002");
    processEvents(10);
    EXPECT_TRUE(board->cardOf("ORD-20240305-HUB-A001").isEmpty());
    EXPECT_EQ(board->cardOf("ORD-20240305-HUB-A002").topLeft(), first.topLeft());
    board->searchField()->controller()->setText("nothing");
    processEvents(10);
    EXPECT_FALSE(board->board()->isVisible());
}

// Every button of a card, tapped where the card is painted.
TEST_F(OrderingScreensTest, TheBoardsCardsTakeTheirActions) {
    using Part = PendingOrderCardDelegate::Part;
    saveMilkOrders({"ORD-20240305-HUB-A001", "ORD-20240305-HUB-A002", "ORD-20240305-HUB-A003"}, 340);
    runTask(store().loadPreOrders());
    auto* home = new QWidget;
    auto* nav = mount(new PageNavigator(home), {1280, 800});
    navigatorKey.navigator = nav;
    auto* board = new PendingOrdersScreen(nullptr);
    nav->push(board);
    processEvents(20);
    const auto statusOf = [&](const QString& number) {
        for (const auto& o : store().preOrders())
            if (o.orderBarcode == number) return o.status;
        return QString("gone");
    };
    const auto tap = [&](const QString& number, Part part) {
        const QRect at = board->partOf(number, part);
        ASSERT_FALSE(at.isEmpty()) << number.toStdString() << " " << int(part);
        QTest::mouseClick(board->board()->viewport(), Qt::LeftButton, {}, at.center());
        processEvents(10);
    };
    const QString a1 = "ORD-20240305-HUB-A001", a2 = "ORD-20240305-HUB-A002", a3 = "ORD-20240305-HUB-A003";

    // The head folds the card to its head and opens it again.
    const int open = board->cardOf(a1).height();
    tap(a1, Part::head);
    EXPECT_LT(board->cardOf(a1).height(), open);
    EXPECT_TRUE(board->partOf(a1, Part::advance).isEmpty());
    tap(a1, Part::head);
    EXPECT_EQ(board->cardOf(a1).height(), open);

    // PROCESS, then READY: a card with no advance left offers the checkout.
    tap(a1, Part::advance);
    EXPECT_TRUE(waitUntil([&] { return statusOf(a1) == "Processing"; }));
    processEvents(10);
    tap(a1, Part::advance);
    EXPECT_TRUE(waitUntil([&] { return statusOf(a1) == "Ready for Collection"; }));
    processEvents(10);
    EXPECT_TRUE(board->partOf(a1, Part::advance).isEmpty());

    // VOID asks first.
    tap(a2, Part::cancel);
    ASSERT_NE(openDialog(), nullptr);
    QPushButton* yes = nullptr;
    for (auto* b : openDialog()->findChildren<QPushButton*>())
        if (b->text() == "YES, CANCEL") yes = b;
    ASSERT_NE(yes, nullptr);
    QTest::mouseClick(yes, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return statusOf(a2) != "Pending"; }));
    EXPECT_TRUE(waitUntil([&] { return openDialog() == nullptr; }));

    // EDIT ORDER opens the order in the ordering terminal.
    tap(a3, Part::edit);
    auto* editing = qobject_cast<PreOrderScreen*>(nav->currentPage());
    ASSERT_NE(editing, nullptr);
    nav->pop();
    processEvents(20);
    ASSERT_EQ(nav->currentPage(), board);

    // CHECKOUT AT POS hands the order to the till and leaves the board.
    tap(a1, Part::checkout);
    ASSERT_TRUE(store().activePreOrder().has_value());
    EXPECT_EQ(store().activePreOrder()->orderBarcode, a1);
    EXPECT_EQ(nav->currentPage(), home);
}

// The board as the home screen's own page: checkout takes the user to the till, which shows the
// order to fulfil; before, the order went to the till unseen and the board stayed.
TEST_F(OrderingScreensTest, CheckoutOnTheHomeScreensBoardTakesTheUserToTheTill) {
    auto& s = store();
    s.updateSettings({.isPreOrderSystemEnabled = true});
    ASSERT_TRUE(s.login("1234"));
    const QString number = "ORD-20240305-HUB-A001";
    saveMilkOrders({"ORD-20240305-HUB-A001"}, 340);
    runTask(s.markPreOrderAsReadyForCollection(*s.findPreOrderByBarcode(number)->id));
    auto* home = new HomeScreen;
    auto* nav = mount(new PageNavigator(home), {1280, 800});
    navigatorKey.navigator = nav;
    int at = -1;
    for (int i = 0; i < home->visiblePages().size(); ++i)
        if (home->visiblePages()[i].id == QLatin1String("pending_preorders")) at = i;
    ASSERT_GE(at, 0);
    home->onPageSelected(at);
    processEvents(20);
    auto* board = qobject_cast<PendingOrdersScreen*>(home->currentPage());
    ASSERT_NE(board, nullptr);
    const QRect checkout = board->partOf(number, PendingOrderCardDelegate::Part::checkout);
    ASSERT_FALSE(checkout.isEmpty());
    QTest::mouseClick(board->board()->viewport(), Qt::LeftButton, {}, checkout.center());
    processEvents(20);
    ASSERT_TRUE(s.activePreOrder().has_value());
    EXPECT_EQ(s.activePreOrder()->orderBarcode, number);
    EXPECT_EQ(home->currentPageId(), "pos");
    EXPECT_EQ(nav->currentPage(), home);
}

// A narrow window: the six chips scroll sideways instead of widening the board, and the cards
// and their type shrink by the board's scale; wide again, everything is as it was.
TEST_F(OrderingScreensTest, ANarrowBoardScrollsItsChipsAndScalesItsCards) {
    saveMilkOrders({"ORD-20240305-HUB-A001", "ORD-20240305-HUB-A002"}, 340);
    auto* board = mount(new PendingOrdersScreen(nullptr), {1280, 800});
    const double baseFont = board->board()->font().pointSizeF();
    const int baseHeight = board->cardOf("ORD-20240305-HUB-A001").height();
    EXPECT_EQ(board->chipStrip()->horizontalScrollBar()->maximum(), 0);

    struct Case {
        int width;
        double scale;
    };
    for (const Case c : {Case{700, 0.875}, Case{500, 0.75}}) {
        SCOPED_TRACE(c.width);
        resize({c.width, 800});
        EXPECT_EQ(board->width(), c.width);
        EXPECT_EQ(board->columns(), 3);
        EXPECT_DOUBLE_EQ(board->board()->font().pointSizeF(), baseFont * c.scale);
        const QRect card = board->cardOf("ORD-20240305-HUB-A001");
        ASSERT_FALSE(card.isEmpty());
        EXPECT_LT(card.height(), baseHeight);
        EXPECT_GT(card.height(), int(baseHeight * c.scale * 0.8));
        EXPECT_LE(card.right(), board->board()->viewport()->width());
        // The last chip is reached by scrolling the strip, and a tap there filters.
        QScrollArea* strip = board->chipStrip();
        EXPECT_GT(strip->horizontalScrollBar()->maximum(), 0);
        strip->horizontalScrollBar()->setValue(strip->horizontalScrollBar()->maximum());
        processEvents(10);
        QPushButton* cancelled = board->chips().last();
        const QRect seen(cancelled->mapTo(strip->viewport(), QPoint(0, 0)), cancelled->size());
        EXPECT_TRUE(strip->viewport()->rect().contains(seen));
        QTest::mouseClick(cancelled, Qt::LeftButton);
        EXPECT_EQ(board->state().statusFilter(), "Cancelled");
        board->state().setStatusFilter("All");
    }
    resize({1280, 800});
    EXPECT_DOUBLE_EQ(board->board()->font().pointSizeF(), baseFont);
    EXPECT_EQ(board->cardOf("ORD-20240305-HUB-A001").height(), baseHeight);
    EXPECT_EQ(board->chipStrip()->horizontalScrollBar()->maximum(), 0);
}

TEST_F(OrderingScreensTest, TheKioskTakesTapsIntoItsCartAndOpensThePaymentSheet) {
    auto* kiosk = mount(new KioskScreen(nullptr), {1280, 800});
    kiosk->state().tap(item(ids[2]));
    kiosk->state().tap(item(ids[2]));
    processEvents(10);
    EXPECT_TRUE(kiosk->cartPanel()->isVisible());
    EXPECT_TRUE(kiosk->payButton()->isVisible());
    QTest::mouseClick(kiosk->payButton(), Qt::LeftButton);
    ASSERT_NE(kiosk->paymentSheet(), nullptr);
    EXPECT_EQ(kiosk->payment()->amountText(), "AMOUNT TO PAY: KSh 340");
    // The typed number is shown large, the prompt before it small.
    const auto shownSize = [&](const QString& text) {
        for (auto* label : kiosk->paymentSheet()->findChildren<QLabel*>())
            if (label->isVisible() && label->text() == text) return QFontInfo(label->font()).pixelSize();
        return -1;
    };
    const int prompt = shownSize("ENTER PHONE NUMBER");
    ASSERT_GT(prompt, 0);
    for (QChar digit : QStringLiteral("0712")) kiosk->payment()->pressKey(QString(digit));
    processEvents(5);
    EXPECT_GE(shownSize("0712"), prompt * 2);

    resize({699, 900});  // narrow: the panel is off until VIEW ORDER
    EXPECT_FALSE(kiosk->cartPanel()->isVisible());
}

// The logo is the program's picture, and holding it (not tapping it) opens the admin exit.
TEST_F(OrderingScreensTest, HoldingTheKioskLogoOpensTheAdminExit) {
    auto* kiosk = mount(new KioskScreen(nullptr), {1280, 800});
    EXPECT_FALSE(kiosk->logo()->icon().isNull());
    EXPECT_TRUE(kiosk->logo()->text().isEmpty());
    const auto adminShown = [&] {
        for (auto* label : window->findChildren<QLabel*>())
            if (label->isVisible() && label->text() == "ADMIN ACCESS") return true;
        return false;
    };
    QTest::mouseClick(kiosk->logo(), Qt::LeftButton);
    processEvents(10);
    EXPECT_FALSE(adminShown());
    QTest::mousePress(kiosk->logo(), Qt::LeftButton);
    QElapsedTimer held;
    held.start();
    while (!adminShown() && held.elapsed() < 2000) processEvents(1);
    QTest::mouseRelease(kiosk->logo(), Qt::LeftButton);
    EXPECT_TRUE(adminShown());
}

// A weighed item low on stock carries two badges and its price: each keeps its whole text.
TEST_F(OrderingScreensTest, AKioskCardKeepsEveryBadgeWhole) {
    mount(new KioskScreen(nullptr), {1280, 800});
    QStringList seen;
    for (auto* label : window->findChildren<QLabel*>()) {
        if (!label->isVisible()) continue;
        const QString text = label->text();
        if (text != "ONLY 3 LEFT" && text != "WEIGHT" && text != "KSh 80") continue;
        seen << text;
        EXPECT_GE(label->width(), label->sizeHint().width()) << text.toStdString();
    }
    EXPECT_EQ(seen.size(), 3) << seen.join(", ").toStdString();
}

// A card grows a little once its item is in the cart, in its own place: neither it nor the cards
// around it move.
TEST_F(OrderingScreensTest, AKioskCardInTheCartMovesNoCard) {
    auto* kiosk = mount(new KioskScreen(nullptr), {1280, 800});
    // Each card's middle, by the item it shows.
    const auto middles = [&] {
        QMap<QString, QPoint> at;
        for (auto* label : kiosk->grid()->findChildren<QLabel*>())
            for (qint64 id : ids)
                if (label->isVisible() && label->text() == item(id).name.toUpper())
                    at[label->text()] = label->parentWidget()->geometry().center();
        return at;
    };
    // Once the cards are laid out: a tap rebuilds them and the cart panel coming out narrows them.
    const auto settled = [&] {
        QMap<QString, QPoint> last = middles();
        EXPECT_TRUE(waitUntil([&] {
            processEvents(20);
            const QMap<QString, QPoint> now = middles();
            return std::exchange(last, now) == now && now.size() == ids.size();
        }));
        return last;
    };
    kiosk->state().tap(item(ids[2]));  // the cart panel is out beside the cards from here on
    processEvents(10);
    ASSERT_TRUE(kiosk->cartPanel()->isVisible());
    const QMap<QString, QPoint> before = settled();
    ASSERT_EQ(before.size(), ids.size());
    kiosk->state().tap(item(ids[4]));
    const QMap<QString, QPoint> after = settled();
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        EXPECT_LE((after.value(it.key()) - it.value()).manhattanLength(), 1) << it.key().toStdString();
}

TEST_F(OrderingScreensTest, TheBoardIsHeadedByTheProgramsLogo) {
    auto* board = mount(new PendingOrdersScreen(nullptr), {1280, 800});
    auto* logo = board->findChild<QLabel*>("appLogo");
    ASSERT_NE(logo, nullptr);
    EXPECT_TRUE(logo->isVisible());
    EXPECT_FALSE(logo->pixmap().isNull());
}

// The program's window is black behind its pages: the board paints its own page, so its header's
// store name and buttons in the theme's ink stay readable.
TEST_F(OrderingScreensTest, TheBoardPaintsItsPageOverTheWindowsBlack) {
    auto* board = mount(new PendingOrdersScreen(nullptr), {1280, 800});
    window->setObjectName("mainWindow");
    window->setAttribute(Qt::WA_StyledBackground);
    window->setStyleSheet("QWidget#mainWindow { background: #0A0A0A; }");
    processEvents(10);
    const QImage shot = window->grab().toImage();
    const QPoint behindHeader = board->mapTo(window.get(), QPoint(board->width() / 2, 4));
    EXPECT_EQ(shot.pixelColor(behindHeader).rgb(), Look::roles().page.rgb());
}

TEST_F(OrderingScreensTest, TheTopBarShowsTheLinksAndTheScalePanelOnlyWithScales) {
    auto* screen = mount(new PreOrderScreen(std::nullopt, nullptr), {1280, 800});
    OrderingTopBar* bar = screen->topBar();
    EXPECT_EQ(bar->syncLine()->text(), "SYNCED");
    EXPECT_FALSE(bar->shownRole().has_value());  // the local network is off
    EXPECT_FALSE(bar->scalePanel()->isVisible());
    EXPECT_TRUE(bar->memberButton()->isVisible());
    EXPECT_FALSE(bar->scaleLink()->link().connected);
    EXPECT_FALSE(bar->printerLink()->link().connected);

    // Scales on with no slot enabled: ZERO, TARE and the net weight alone.
    auto& scales = ScaleTestProvider::instance();
    for (int slot = 0; slot < 3; ++slot) scales.setScaleEnabled(slot, false);
    store().updateSettings({.isScalesSystemEnabled = true});
    processEvents(10);
    ScalePanel* panel = bar->scalePanel();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->chips().isEmpty());
    EXPECT_TRUE(panel->zeroButton()->isVisible());
    EXPECT_TRUE(panel->caption()->isVisible());
    EXPECT_TRUE(panel->netWeight()->text().contains(">---<")) << panel->netWeight()->text().toStdString();

    // A reading shows in the panel and on its chip; a slot that sends nothing shows "---".
    scales.setScaleEnabled(0, true);
    scales.setScaleEnabled(1, true);
    scales._handleChannelCall("onAclasData", QVariantMap{{"slot", 1}, {"weight", "1.250"}, {"isStable", true}});
    processEvents(10);
    ASSERT_EQ(panel->chips().size(), 2);
    EXPECT_TRUE(panel->netWeight()->text().contains(">1.250<")) << panel->netWeight()->text().toStdString();
    EXPECT_EQ(panel->chips().at(0)->weightText(), "1.250");
    EXPECT_EQ(panel->chips().at(1)->weightText(), "---");
    QTest::mouseClick(panel->chips().at(1), Qt::LeftButton);
    processEvents(10);
    EXPECT_TRUE(panel->netWeight()->text().contains(">---<"));
    EXPECT_FALSE(panel->chips().at(1)->isBlinking());

    panel->showRenameDialog(1);
    processEvents(10);
    bool titled = false;
    for (auto* label : window->findChildren<QLabel*>())
        if (label->isVisible() && label->text() == "Rename Scale 2") titled = true;
    EXPECT_TRUE(titled);
    auto* name = window->findChild<AppTextField*>("scaleNameField");
    ASSERT_NE(name, nullptr);
    name->controller()->setText("  ");
    window->findChild<QPushButton*>("scaleRenameConfirm")->click();
    processEvents(10);
    EXPECT_EQ(scales.scale(1).config.name, "  ");  // blanks are a name, saved as typed
}

TEST_F(OrderingScreensTest, DroppingTheMemberKeepsTheCartTheDepositAndTheNotes) {
    auto* screen = mount(new PreOrderScreen(std::nullopt, nullptr), {1280, 800});
    auto& state = screen->state();
    state._addToCart(item(ids[2]), 2);
    state.depositController().setText("300");
    state.notesController().setText("Collect at 5");
    Member member;
    member.name = "Wanjiru";
    member.phone = "0712345678";
    state.setSelectedMember(member);
    processEvents(10);
    OrderingTopBar* bar = screen->topBar();
    EXPECT_FALSE(bar->memberButton()->isVisible());
    EXPECT_EQ(bar->memberChip()->text(), "Wanjiru");
    QTest::mouseClick(bar->memberDrop(), Qt::LeftButton);
    processEvents(10);
    EXPECT_FALSE(state.selectedMember().has_value());
    EXPECT_TRUE(bar->memberButton()->isVisible());
    EXPECT_FALSE(bar->memberChip()->isVisible());
    EXPECT_EQ(state.cart().size(), 1);
    EXPECT_EQ(state.depositController().text(), "300");
    EXPECT_EQ(state.notesController().text(), "Collect at 5");
}

// KALVORO_SCREENSHOT_DIR names a folder.
TEST_F(OrderingScreensTest, Screenshots) {
    const QString dir = qEnvironmentVariable("KALVORO_SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "KALVORO_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    store().updateSettings({.storeName = QString("Mama Njeri Butchery & Grocers")});
    // The board's orders: each status, a pickup note, deposits.
    const char* statuses[] = {"Pending", "Processing", "Ready for Collection", "Pending", "Processing"};
    for (int n = 0; n < 5; ++n) {
        PreOrder o;
        o.orderBarcode = QStringLiteral("ORD-20240305-HUB-A%1").arg(n + 1, 3, 10, QLatin1Char('0'));
        o.dateTime = DateTime::local(2024, 3, 5, 9 + n, 15);
        o.status = statuses[n];
        if (n == 1) o.notes = QStringLiteral("4PM, side gate");
        for (int l = 0; l <= n % 3; ++l) {
            PreOrderItem line;
            line.itemId = ids[l];
            line.itemName = item(ids[l]).name;
            line.price = item(ids[l]).price;
            line.qty = 1 + l;
            line.uom = QStringLiteral("pcs");
            o.items << line;
            o.totalAmount += line.price * line.qty;
        }
        o.paidAmount = n == 2 ? o.totalAmount : 100;
        runTask(store().savePreOrder(o));
    }
    runTask(store().loadPreOrders());
    for (const auto& [theme, tag] : {std::pair{AppTheme::light, "light"}, {AppTheme::dark, "dark"}}) {
        ThemeProvider::instance().setAppTheme(theme);
        ThemeStyle::apply(ThemeProvider::instance().themeData());
        for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
            const QString at = QStringLiteral("%1x%2_%3").arg(size.width()).arg(size.height()).arg(tag);
            auto* screen = mount(new PreOrderScreen(std::nullopt, nullptr), size);
            screen->state()._addToCart(item(ids[2]), 2);
            screen->state()._addToCart(item(ids[0]), 1.25);
            processEvents(50);
            window->grab().save(dir + "/ordering_" + at + ".png");
            // The second row: the scale panel and a chosen member.
            store().updateSettings({.isScalesSystemEnabled = true});
            Member member;
            member.name = "Wanjiru Kamau";
            member.phone = "0712345678";
            screen->state().setSelectedMember(member);
            processEvents(30);
            window->grab().save(dir + "/ordering_scales_" + at + ".png");
            store().updateSettings({.isScalesSystemEnabled = false});
            screen->state().resetMember();
            screen->openWeighing(item(ids[0]));
            processEvents(30);
            window->grab().save(dir + "/ordering_weighing_" + at + ".png");
            openDialog()->done();
            processEvents(10);
            resize({950, size.height()});
            window->grab().save(dir + "/ordering_950_peek_" + at + ".png");
            screen->state().toggleCartExpanded();
            processEvents(20);
            window->grab().save(dir + "/ordering_950_open_" + at + ".png");

            auto* board = mount(new PendingOrdersScreen(nullptr), size);
            (void)board;
            processEvents(30);
            window->grab().save(dir + "/board_" + at + ".png");

            auto* kiosk = mount(new KioskScreen(nullptr), size);
            kiosk->state().tap(item(ids[2]));
            kiosk->state().setWeight(item(ids[0]), 0.75);
            processEvents(30);
            window->grab().save(dir + "/kiosk_" + at + ".png");
            kiosk->openPayment();
            processEvents(30);
            window->grab().save(dir + "/kiosk_mpesa_" + at + ".png");
            openDialog()->done();
            resize({699, size.height()});
            window->grab().save(dir + "/kiosk_699_" + at + ".png");
        }
    }
}

}  // namespace


