/*
 * Tests how the pre-order screen state builds a cart, reads wedge keys and scans, sizes its
 * product grid, fills itself from an existing order and picks payment methods and members. The
 * fixture opens a fresh PreOrderScreenState on the fixture's store and records its toast and
 * weighingRequested signals. Most tests add items to the store, open a screen, act on it and then
 * check the cart, the toasts or what reached the customer display.
 */
#include "providers/ordering/ordering_fixture.h"
#include "providers/ordering/pre_order_screen_state.h"

namespace {

using Key = ScannerInputBuffer::KeyEvent;

struct PreOrderStateTest : OrderingTest {
    std::unique_ptr<PreOrderScreenState> screen;
    std::vector<std::pair<QString, bool>> toasts;
    QList<Item> weighing;

    // Replaces any earlier screen and starts the store on first use. The signals are connected
    // before the screen is returned, so toasts from the caller's first action are caught.
    PreOrderScreenState& open(std::optional<PreOrder> existing = std::nullopt) {
        if (!provider) startStore();
        screen = std::make_unique<PreOrderScreenState>(*provider, std::move(existing));
        QObject::connect(screen.get(), &PreOrderScreenState::toast,
                         [this](const QString& m, bool e) { toasts.emplace_back(m, e); });
        QObject::connect(screen.get(), &PreOrderScreenState::weighingRequested,
                         [this](const Item& i) { weighing.append(i); });
        return *screen;
    }
    // The screen goes first: members are destroyed in reverse order, so otherwise toasts and
    // weighing would be gone while the screen, whose connections append to them, still exists.
    ~PreOrderStateTest() override { screen.reset(); }
    // Gives an empty string when nothing was toasted, so a case that expects no toast can compare
    // against "".
    QString lastToast() const { return toasts.empty() ? QString() : toasts.back().first; }
};

// Milk with stock 2 and 2 in the cart refuses a third, so the cart counts against stock. With 2 of
// 2 reserved and 1 in the cart, a second unit is still accepted, so reserved stock is not
// subtracted. A service passes at zero stock, and a zero-stock auto-build kit is refused with its
// own message.
TEST_F(PreOrderStateTest, StockRuleCountsTheCartButNotTheReservedStock) {
    struct Case {
        const char* name;
        double stock, reserved;
        Json extra;
        double inCart;
        bool added;
        const char* toast;
    };
    const Case cases[] = {
        {"Milk", 2, 0, Json::object(), 2, false, "Insufficient stock for Milk."},
        {"Milk", 2, 0, Json{{"allowUnderstock", 1}}, 2, true, ""},
        {"Milk", 2, 2, Json::object(), 1, true, ""},  // held for other orders: still offered here
        {"Delivery", 0, 0, Json{{"isService", 1}}, 5, true, ""},
        {"Kit", 0, 0, Json{{"autoBuildEnabled", 1}}, 0, false, "Insufficient components to build Kit."},
    };
    startStore();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " in cart " + std::to_string(c.inCart));
        Json extra = c.extra;
        extra["reservedQuantity"] = c.reserved;
        const qint64 id = addItem(QString::fromLatin1(c.name) + QString::number(++n), c.stock, 100, extra);
        Item it = item(id);
        it.name = QString::fromLatin1(c.name);
        // Each case opens a new screen, so its cart starts empty.
        auto& s = open();
        if (c.inCart > 0) { ASSERT_TRUE(s._addToCart(it, c.inCart)); }
        // Clearing here leaves only the toast from the single add being judged.
        toasts.clear();
        EXPECT_EQ(s._addToCart(it, 1), c.added);
        EXPECT_EQ(lastToast(), QString::fromLatin1(c.toast));
        // An empty cart counts as quantity 0, which is what the refused kit case with nothing in
        // the cart expects.
        EXPECT_EQ(s.cart().isEmpty() ? 0.0 : s.cart().first().qty, c.added ? c.inCart + 1 : c.inCart);
    }
}

// Eggs added as 1 then 2 merge into one line of 3 at the 12.0 offer price. Beef added as 0.5 then
// 0.25 gives two separate lines with the newest at index 0, so the cart ends as [beef 0.25, beef
// 0.5, eggs 3].
TEST_F(PreOrderStateTest, CountedLinesGrowWeighedLinesAlwaysStartAnewAtTheTop) {
    startStore();
    const qint64 eggs = addItem(QStringLiteral("Eggs"), 50, 15, Json{{"offerPrice", 12.0}});
    const qint64 beef = addItem(QStringLiteral("Beef"), 50, 480, Json{{"isWeighted", 1}});
    auto& s = open();
    ASSERT_TRUE(s._addToCart(item(eggs), 1));
    ASSERT_TRUE(s._addToCart(item(beef), 0.5));
    ASSERT_TRUE(s._addToCart(item(eggs), 2));
    ASSERT_TRUE(s._addToCart(item(beef), 0.25));
    ASSERT_EQ(s.cart().size(), 3);
    EXPECT_EQ(s.cart()[0].qty, 0.25);
    EXPECT_EQ(s.cart()[1].qty, 0.5);
    EXPECT_EQ(s.cart()[2].name, "Eggs");
    EXPECT_EQ(s.cart()[2].qty, 3);
    EXPECT_EQ(s.cart()[2].price, 12.0);  // the offer price
    EXPECT_EQ(s.cart()[0].uom, "kg");
    EXPECT_EQ(s.lastAddedItemId(), QString::number(beef));
}

// The rounding settings change after the screen is open and still apply, so the rule is read when
// the line is added. The typed price 123.456 rounds to the nearest 5, giving 125.
TEST_F(PreOrderStateTest, AServiceItemsTypedPriceGoesThroughTheStoresMoneyRule) {
    auto& p = startStore();
    p.updateSettings({.decimalPlaces = 2});
    const qint64 fee = addItem(QStringLiteral("Fee"), 0, 50, Json{{"isService", 1}});
    auto& s = open();
    p.updateSettings({.roundingInterval = 5, .roundingRule = RoundingRule::nearest});
    ASSERT_TRUE(s._addToCart(item(fee), 1, 123.456));
    EXPECT_EQ(s.cart()[0].price, p.formatAmount(123.456));
    EXPECT_EQ(s.cart()[0].price, 125);
    // Scanning the Fee code joins the existing line rather than starting one at the catalogue
    // price of 50.
    runTask(s._processScannedBarcode(QStringLiteral("C-Fee")));
    ASSERT_EQ(s.cart().size(), 1);
    EXPECT_EQ(s.cart()[0].qty, 2);  // the scan joins the line and its price stays
    EXPECT_EQ(s.cart()[0].price, 125);

    PreOrderScreenState other(p);
    ASSERT_TRUE(other._addToCart(item(fee), 1));  // without a typed price: the catalogue's
    EXPECT_EQ(other.cart()[0].price, 50);
}

// Beef at 0.5 kg of 480 is shown with qty "0.500", price "KSh 240.00" and total "240.00". The
// counted eggs line is shown as "2.5" with no padding to three places.
TEST_F(PreOrderStateTest, TheDisplayShowsTheCartInPreOrderMode) {
    auto& p = startStore();
    p.updateSettings({.decimalPlaces = 2});
    const qint64 beef = addItem(QStringLiteral("Beef"), 50, 480, Json{{"isWeighted", 1}});
    const qint64 eggs = addItem(QStringLiteral("Eggs"), 50, 15);
    auto& s = open();
    DisplayProbe display;
    ASSERT_TRUE(s._addToCart(item(beef), 0.5));
    auto carts = display.withMethod("updateCart");
    ASSERT_FALSE(carts.empty());
    EXPECT_EQ(QString::fromStdString(Json{{"method", "updateCart"}, {"data", carts.back()}}.dump()),
              R"({"method":"updateCart","data":{"items":[{"name":"Beef","qty":"0.500","price":"KSh 240.00"}],)"
              R"("total":"240.00","welcomeMessage":"PRE-ORDER MODE"}})");

    ASSERT_TRUE(s._addToCart(item(eggs), 2.5));
    EXPECT_EQ(display.withMethod("updateCart").back().at("items").at(0).at("qty"), "2.5");
    // Removing index 0 twice empties the cart, and the display then gets an empty item list with
    // total "0.00".
    s.removeLine(0);
    s.removeLine(0);
    EXPECT_EQ(display.withMethod("updateCart").back(),
              (Json{{"items", Json::array()}, {"total", "0.00"}, {"welcomeMessage", "PRE-ORDER MODE"}}));
}

TEST_F(PreOrderStateTest, AReloadSendsACartInProgressToTheDisplayAgain) {
    startStore();
    const qint64 eggs = addItem(QStringLiteral("Eggs"), 50, 15);
    auto& s = open();
    ASSERT_TRUE(s._addToCart(item(eggs), 1));
    // Overwrites the display with an empty welcome cart, so the check after reload can only pass
    // if the screen sends its cart again.
    CustomerDisplayService::updateCart(Json::array(), QStringLiteral("0"), QStringLiteral("WELCOME"));
    reload();
    // Polled because the resend after reload happens asynchronously.
    ASSERT_TRUE(waitFor([&] { return CustomerDisplayService::lastState().at("cart").at("items").size() == 1; }));
    EXPECT_EQ(CustomerDisplayService::lastState().at("cart").at("welcomeMessage"), "PRE-ORDER MODE");
}

TEST_F(PreOrderStateTest, WedgeKeysMakeACodeOnlyWhenTheyArriveQuicklyOnAFreeScreen) {
    startStore();
    addItem(QStringLiteral("Milk"), 50, 60, Json{{"barcode", "AB12"}});
    auto& s = open();
    const DateTime t0 = DateTime::local(2024, 3, 5, 9);
    // Turns a millisecond offset into a timestamp, so key timing is set exactly rather than taken
    // from the real clock.
    auto at = [&](int ms) { return DateTime::fromMicrosSinceEpoch(t0.microsSinceEpoch() + ms * 1000LL); };
    struct Case {
        const char* name;
        std::vector<int> gaps;  // before each of "A", "B", "1", "2" and Enter
        const char* toast;
    };
    const Case cases[] = {
        {"150 ms apart stays one code", {0, 150, 150, 150, 150}, "Added: Milk"},
        {"151 ms drops what came before", {0, 151, 10, 10, 10}, "Product not found: B12"},
    };
    int clockMs = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        toasts.clear();
        // The 10-second jump puts each case far from the last key of the previous one.
        clockMs += 10000;
        const QString keys = QStringLiteral("AB12");
        for (int i = 0; i < 4; ++i) {
            clockMs += c.gaps[i];
            EXPECT_TRUE(s._handleGlobalKeyEvent({ScannerInputBuffer::KeyAction::Down, 0, keys.mid(i, 1), at(clockMs)}, {}));
        }
        clockMs += c.gaps[4];
        EXPECT_TRUE(s._handleGlobalKeyEvent({ScannerInputBuffer::KeyAction::Down, Qt::Key_Return, {}, at(clockMs)}, {}));
        ASSERT_TRUE(waitFor([&] { return !toasts.empty(); }));
        EXPECT_EQ(lastToast(), QString::fromLatin1(c.toast));
    }

    // Keys the wedge must leave alone.
    clockMs += 10000;
    // Enter with nothing buffered is not taken. Neither are the non-default flag triples, key-up
    // events, "*" or any key once the scanner type is camera.
    EXPECT_FALSE(s._handleGlobalKeyEvent({ScannerInputBuffer::KeyAction::Down, Qt::Key_Return, {}, at(clockMs)}, {}));
    EXPECT_FALSE(s._handleGlobalKeyEvent({ScannerInputBuffer::KeyAction::Down, 0, "A", at(clockMs)}, {false, false, false}));
    EXPECT_FALSE(s._handleGlobalKeyEvent({ScannerInputBuffer::KeyAction::Down, 0, "A", at(clockMs)}, {true, true, false}));
    EXPECT_FALSE(s._handleGlobalKeyEvent({ScannerInputBuffer::KeyAction::Up, 0, "A", at(clockMs)}, {}));
    EXPECT_FALSE(s._handleGlobalKeyEvent({ScannerInputBuffer::KeyAction::Down, 0, "*", at(clockMs)}, {}));
    provider->updateSettings({.barcodeScannerType = BarcodeScannerType::camera});
    EXPECT_FALSE(s._handleGlobalKeyEvent({ScannerInputBuffer::KeyAction::Down, 0, "A", at(clockMs)}, {}));
}

// Scanning milk joins its line at qty 2. Scanning beef emits weighingRequested and leaves the cart
// alone. An item with isPosItem 0 is still found, while a 13-digit code is only looked up as a
// plain code and misses, so the cart ends at milk plus Hidden.
TEST_F(PreOrderStateTest, ScansAddCountedItemsOpenTheWeighingForWeighedOnesAndRefuseUnknownCodes) {
    startStore();
    const qint64 milk = addItem(QStringLiteral("Milk"), 50, 60);
    addItem(QStringLiteral("Beef"), 50, 480, Json{{"isWeighted", 1}});
    addItem(QStringLiteral("Hidden"), 50, 10, Json{{"isPosItem", 0}});
    auto& s = open();
    ASSERT_TRUE(s._addToCart(item(milk), 1));
    runTask(s._processScannedBarcode(QStringLiteral("C-Milk")));
    EXPECT_EQ(lastToast(), "Added: Milk");
    ASSERT_EQ(s.cart().size(), 1);
    EXPECT_EQ(s.cart()[0].qty, 2);

    runTask(s._processScannedBarcode(QStringLiteral("C-Beef")));
    ASSERT_EQ(weighing.size(), 1);
    EXPECT_EQ(weighing[0].name, "Beef");
    EXPECT_EQ(s.cart().size(), 1);

    runTask(s._processScannedBarcode(QStringLiteral("C-Hidden")));  // found in the whole catalogue
    EXPECT_EQ(lastToast(), "Added: Hidden");

    // A scale label is just a code here.
    runTask(s._processScannedBarcode(QStringLiteral("2000001002506")));
    EXPECT_EQ(lastToast(), "Product not found: 2000001002506");
    EXPECT_EQ(s.cart().size(), 2);
}

TEST_F(PreOrderStateTest, GridColumnsFollowTheSettingOrTheLayoutAndScale) {
    struct Case {
        int count;
        double scale;
        bool wide, tablet;
        int columns;
    };
    const Case cases[] = {{0, 1.5, false, false, 2}, {0, 1.5, true, false, 4}, {0, 1.0, false, true, 5},
                          {4, 1.5, true, false, 4},  {0, 0.4, true, false, 6}, {0, 4.0, false, false, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(PreOrderScreenState::gridColumns(c.count, c.scale, c.wide, c.tablet), c.columns)
            << c.count << " " << c.scale << " " << c.wide;
    EXPECT_TRUE(PreOrderScreenState::isWideLayout(951, false));
    EXPECT_FALSE(PreOrderScreenState::isWideLayout(950, false));
    EXPECT_FALSE(PreOrderScreenState::isWideLayout(1920, true));
}

TEST_F(PreOrderStateTest, AnEditedOrderFillsTheScreenAndTakesTheFirstActiveMethodAfterTheFirstFrame) {
    startStore();
    addMember(QStringLiteral("0712345678"), QStringLiteral("Wanjiru"));
    PreOrder o;
    o.id = 7;
    o.orderBarcode = QStringLiteral("ORD-20240305-HUB-A001");
    o.memberPhone = QStringLiteral("0712345678");
    o.paidAmount = 500;
    o.notes = QStringLiteral("4PM");
    o.depositMethod = QStringLiteral("MPESA STK");
    PreOrderItem line;
    line.itemId = 3;
    line.itemName = QStringLiteral("Beef");
    line.price = 480;
    line.qty = 1.25;
    line.isWeighted = true;
    line.uom = QStringLiteral("kg");
    o.items = {line};
    auto& s = open(o);
    // A paid amount of 500 is shown as "500.0" in the deposit field.
    EXPECT_EQ(s.depositController().text(), "500.0");
    EXPECT_EQ(s.notesController().text(), "4PM");
    EXPECT_EQ(s.selectedPaymentMethod(), "MPESA STK");
    ASSERT_EQ(s.cart().size(), 1);
    // Lines rebuilt from a stored order have no catalogue keys and take their unit from the stored
    // uom.
    EXPECT_FALSE(s.cart()[0].hasCatalogueKeys);
    EXPECT_EQ(s.cart()[0].unit, "kg");
    // Before the first frame the stored deposit method is selected. After it, the first active
    // method replaces it and the member is found by the stored phone.
    s.applyFirstFrame();
    EXPECT_EQ(s.selectedPaymentMethod(), provider->activePaymentMethods().first().name);
    ASSERT_TRUE(s.selectedMember());
    EXPECT_EQ(s.selectedMember()->name, "Wanjiru");
}

TEST_F(PreOrderStateTest, ChoosingAMethodAsksForAMemberOrTakesTheMembersPhone) {
    startStore();
    auto& s = open();
    // A true return means a member is still needed: "Member" and "Points" need one when none is
    // selected, and "Cash" never does.
    EXPECT_TRUE(s.choosePaymentMethod(QStringLiteral("Member")));
    EXPECT_TRUE(s.choosePaymentMethod(QStringLiteral("Points")));
    EXPECT_FALSE(s.choosePaymentMethod(QStringLiteral("Cash")));
    Member m;
    m.name = QStringLiteral("Otieno");
    m.phone = QStringLiteral("0711000111");
    s.setSelectedMember(m);
    EXPECT_FALSE(s.choosePaymentMethod(QStringLiteral("Member")));
    // With a member selected, M-Pesa fills the phone field from the member.
    EXPECT_FALSE(s.choosePaymentMethod(QStringLiteral("MPESA STK")));
    EXPECT_EQ(s.mpesaPhoneController().text(), "0711000111");
    s.resetMember();
    EXPECT_EQ(s.mpesaPhoneController().text(), "0711000111");  // dropping the member keeps the field
}

TEST_F(PreOrderStateTest, ScrollingNearTheEndAsksForTheNextPage) {
    // The 70 items exist before the store starts, so the first page loads 50 of them.
    for (int i = 0; i < 70; ++i) addItem(QStringLiteral("Item %1").arg(i, 3, 10, QLatin1Char('0')));
    startStore();
    auto& s = open();
    ASSERT_EQ(provider->posItems().size(), 50);
    s._onCatalogScroll(700, 1000);
    // Events are processed so that a load wrongly started at 70% would have finished before the
    // count is checked.
    processEvents(20);
    EXPECT_EQ(provider->posItems().size(), 50);
    // At 80% of the scroll extent the next page is requested, bringing the list to 70.
    s._onCatalogScroll(800, 1000);
    EXPECT_TRUE(waitFor([&] { return provider->posItems().size() == 70; }));
}

TEST_F(PreOrderStateTest, ProductTilesTellWhatCanBeOrderedAndTheFreeStock) {
    startStore();
    struct Case {
        const char* name;
        Json row;
        bool available;
        std::optional<QString> badge, reserved;
        bool onOffer;
    };
    // The free stock is stock minus reserved: 12.34 - 2.0 is shown as "10.3kg" for a weighed item,
    // and 12 - 2 as "10" for a counted one. A service gets no badge. An offer equal to the price
    // is not an offer.
    const Case cases[] = {
        {"counted, none left", Json{{"stockQuantity", 0.0}}, false, "0", std::nullopt, false},
        {"understock allowed", Json{{"stockQuantity", 0.0}, {"allowUnderstock", 1}}, true, "0", std::nullopt, false},
        {"service", Json{{"stockQuantity", 0.0}, {"isService", 1}}, true, std::nullopt, std::nullopt, false},
        {"weighed, reserved", Json{{"stockQuantity", 12.34}, {"reservedQuantity", 2.0}, {"isWeighted", 1}}, true,
         QStringLiteral("10.3kg"), QStringLiteral("Res: 2.0"), false},
        {"counted, reserved", Json{{"stockQuantity", 12.0}, {"reservedQuantity", 2.0}}, true, QStringLiteral("10"),
         QStringLiteral("Res: 2"), false},
        {"offer equal to price", Json{{"stockQuantity", 5.0}, {"price", 100.0}, {"offerPrice", 100.0}}, true,
         QStringLiteral("5"), std::nullopt, false},
        {"offer below price", Json{{"stockQuantity", 5.0}, {"price", 100.0}, {"offerPrice", 90.0}}, true,
         QStringLiteral("5"), std::nullopt, true},
    };
    for (const auto& c : cases) {
        // Category 99 does not exist in the store, so every card's category name is empty.
        Json row{{"code", "X"}, {"name", "X"}, {"price", 100.0}, {"categoryId", 99}};
        // Case fields override the base row, including its price.
        for (auto it = c.row.begin(); it != c.row.end(); ++it) row[it.key()] = it.value();
        const auto card = OrderProductCard::of(Item::fromMap(row), provider->categories(), *provider);
        EXPECT_EQ(card.available, c.available) << c.name;
        EXPECT_EQ(card.stockBadge, c.badge) << c.name;
        EXPECT_EQ(card.reservedLine, c.reserved) << c.name;
        EXPECT_EQ(card.onOffer, c.onOffer) << c.name;
        EXPECT_EQ(card.offerText.has_value(), c.onOffer) << c.name;
        EXPECT_EQ(card.categoryName, "") << c.name;  // a category that no longer exists
    }
}

}  // namespace
