/*
 * Tests the kiosk ordering flow on top of OrderingTest: the text helpers for money, quantities and
 * stock flags, KioskState's cart rules, the payment sheet's keypad and its handling of open
 * prompts against a scripted payment API, the weight sheet, the hand-over of a paid payment into a
 * saved order, and the admin PIN exit. KioskTest opens one KioskState on the fixture's provider
 * and records its toasts, placed order numbers and unsaved-order signals. Tests then check what
 * the kiosk announced alongside database rows and the requests the fake HTTP server received.
 */
#include "providers/ordering/kiosk_state.h"
#include "providers/ordering/ordering_fixture.h"
#include "providers/start/pin_attempt_limiter.h"

namespace {

struct KioskTest : OrderingTest {
    std::unique_ptr<KioskState> kiosk;
    std::vector<std::pair<QString, bool>> toasts;
    QStringList placed;
    int notSaved = 0;

    KioskState& open() {
        // Starts the store only when the test has not done so already.
        if (!provider) startStore();
        kiosk = std::make_unique<KioskState>(*provider);
        QObject::connect(kiosk.get(), &KioskState::toast, [this](const QString& m, bool e) { toasts.emplace_back(m, e); });
        QObject::connect(kiosk.get(), &KioskState::orderPlaced, [this](const QString& n) { placed << n; });
        QObject::connect(kiosk.get(), &KioskState::orderNotSaved, [this] { ++notSaved; });
        return *kiosk;
    }
    // Destroys the kiosk in the destructor body, before any member or base destructor runs.
    ~KioskTest() override { kiosk.reset(); }
    QString lastToast() const { return toasts.empty() ? QString() : toasts.back().first; }
    // Every logger queue entry whose message field equals message.
    std::vector<Json> logged(const char* message) {
        std::vector<Json> out;
        for (const auto& e : LoggerService::instance().queue())
            if (e.value("message", "") == message) out.push_back(e);
        return out;
    }
};

TEST(KioskTexts, MoneyIsWholeShillingsWithGroupsAndHalvesAwayFromZero) {
    struct Case {
        double amount;
        const char* text;
    };
    // Whole shillings with comma groups and halves rounded away from zero: 2.5 gives 3, 999.5
    // gives 1,000, and -0.4 rounds to 0 with no minus sign.
    for (const Case& c : {Case{1250.4, "KSh 1,250"}, Case{0, "KSh 0"}, Case{359.6, "KSh 360"}, Case{2.5, "KSh 3"},
                          Case{0.5, "KSh 1"}, Case{1234567.5, "KSh 1,234,568"}, Case{999.5, "KSh 1,000"},
                          Case{-0.4, "KSh 0"}, Case{-1500, "KSh -1,500"}})
        EXPECT_EQ(kiosk::kioskMoney(c.amount), c.text) << c.amount;
    // Weighed quantities keep two decimals, counted ones none.
    EXPECT_EQ(kiosk::quantityText(0.75, true), "0.75");
    EXPECT_EQ(kiosk::quantityText(3, false), "3");
    // A barcode with dashes gives its trailing part B004; one without dashes stays whole.
    EXPECT_EQ(kiosk::pickupNumber("ORD-20240305-HUB-B004"), "B004");
    EXPECT_EQ(kiosk::pickupNumber("7781"), "7781");
}

TEST(KioskTexts, ItemFlagsFollowAvailableStockAndTheUnlimitedKinds) {
    // Builds an item from a row with stock and reserved quantities; keys in extra add to the row
    // or replace its fields.
    auto make = [](double stock, double reserved, Json extra = Json::object()) {
        Json row{{"code", "X"}, {"name", "X"}, {"categoryId", 1}, {"price", 100.0}, {"stockQuantity", stock}, {"reservedQuantity", reserved}};
        for (auto it = extra.begin(); it != extra.end(); ++it) row[it.key()] = it.value();
        return Item::fromMap(row);
    };
    struct Case {
        const char* name;
        Item item;
        bool soldOut, low;
        const char* badge;
    };
    // Available stock is stock minus reserved: 3 is low, a weighed 1.5 - 1 = 0.5 is low with its
    // badge showing 0, and 4 - 4 = 0 is sold out. The understock, auto-build and service kinds are
    // neither sold out nor low even at zero or negative stock, and 5 is plenty.
    const Case cases[] = {
        {"on offer, 3 left", make(3, 0, {{"offerPrice", 80.0}}), false, true, "ONLY 3 LEFT"},
        {"weighed, half a kilo", make(1.5, 1, {{"isWeighted", 1}}), false, true, "ONLY 0 LEFT"},
        {"all reserved", make(4, 4), true, false, ""},
        {"understock allowed", make(0, 2, {{"allowUnderstock", 1}}), false, false, ""},
        {"built on demand", make(-1, 0, {{"autoBuildEnabled", 1}}), false, false, ""},
        {"service", make(0, 0, {{"isService", 1}}), false, false, ""},
        {"plenty", make(5, 0), false, false, ""},
    };
    for (const auto& c : cases) {
        const auto f = kiosk::flagsOf(c.item);
        EXPECT_EQ(f.soldOut, c.soldOut) << c.name;
        EXPECT_EQ(f.lowStock, c.low) << c.name;
        EXPECT_EQ(f.lowStockBadge(), c.badge) << c.name;
    }
    EXPECT_TRUE(kiosk::flagsOf(make(3, 0, {{"offerPrice", 80.0}})).onOffer);
    // The offer price becomes the unit price, 80 instead of 100.
    EXPECT_EQ(kiosk::flagsOf(make(3, 0, {{"offerPrice", 80.0}})).unitPrice, 80);
    // Header extras are hidden at 699 wide, and the wide layout starts above 1100.
    EXPECT_FALSE(kiosk::showsHeaderExtras(699));
    EXPECT_FALSE(kiosk::isWide(1100));
    EXPECT_TRUE(kiosk::isWide(1101));
}

TEST_F(KioskTest, ACountedItemStopsAtTheStockThatIsNotReserved) {
    // Stock 3.5 with 1 reserved leaves 2.5: the third tap is still taken from a quantity of 2 and
    // reaches 3, and the fourth is refused with a toast.
    const qint64 soap = addItem(QStringLiteral("Soap"), 3.5, 50, Json{{"reservedQuantity", 1.0}});
    auto& k = open();
    const Item it = item(soap);
    for (int i = 0; i < 3; ++i) k.tap(it);
    EXPECT_TRUE(toasts.empty());
    k.tap(it);
    EXPECT_EQ(lastToast(), "Maximum available stock reached");
    EXPECT_EQ(k.quantityOf(soap), 3.0);
    k.minus(it);
    k.minus(it);
    k.minus(it);
    // Three minuses remove the line entirely, so quantityOf has no value.
    EXPECT_FALSE(k.quantityOf(soap));
}

TEST_F(KioskTest, AWeighedLineIsSetByTheSheetAndShowsItsWeight) {
    const qint64 beef = addItem(QStringLiteral("Beef"), 10, 480, Json{{"isWeighted", 1}});
    const qint64 milk = addItem(QStringLiteral("Milk"), 10, 60);
    auto& k = open();
    std::vector<std::optional<double>> sheets;
    // Tapping a weighed item asks for the weight sheet instead of adding a line; the optional
    // carries the line's current weight, none for a new line.
    QObject::connect(&k, &KioskState::weightSheetRequested,
                     [&](const Item&, std::optional<double> w) { sheets.push_back(w); });
    k.tap(item(beef));
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_FALSE(sheets[0]);
    k.setWeight(item(beef), 0.75);
    k.tap(item(milk));
    k.setWeight(item(beef), 0.5);  // replaces, keeps its place
    ASSERT_EQ(k.cart().size(), 2);
    EXPECT_EQ(k.cart()[0].itemId, beef);
    k.setWeight(item(beef), 0.75);
    EXPECT_EQ(KioskState::lineText(k.cart()[0]), "0.75 x KSh 480");
    // 0.75 x 480 = 360, and with the milk at 60 the total is 420.
    EXPECT_EQ(kiosk::kioskMoney(k.cart()[0].lineTotal()), "KSh 360");
    EXPECT_EQ(k.total(), 420);
    // Minus on a weighed line reopens the sheet with its weight 0.75; setting the weight to 0 then
    // removes the line.
    k.minus(item(beef));
    EXPECT_EQ(sheets.back(), 0.75);
    k.setWeight(item(beef), 0);
    ASSERT_EQ(k.cart().size(), 1);
    EXPECT_EQ(k.cart()[0].itemId, milk);
}

TEST_F(KioskTest, TheSearchMatchesNamesOnlyWithinTheChosenCategory) {
    db().insert("categories", Json{{"name", "Dairy"}, {"isSynced", 1}});
    addItem(QStringLiteral("Fresh Milk"), 10, 60, Json{{"categoryId", 1}, {"barcode", "MILK"}});
    addItem(QStringLiteral("Milk Powder"), 10, 60, Json{{"categoryId", 2}});
    // Bread has the code milk but is not found, so the search does not look at codes.
    addItem(QStringLiteral("Bread"), 10, 60, Json{{"categoryId", 1}, {"code", "milk"}});
    auto& k = open();
    auto names = [&] {
        QStringList out;
        for (const auto& i : k.visibleItems()) out << i.name;
        out.sort();
        return out;
    };
    k.setSearchQuery(QStringLiteral("MILK"));
    EXPECT_EQ(names(), (QStringList{"Fresh Milk", "Milk Powder"}));
    k.setSelectedCategory(2);
    EXPECT_EQ(names(), QStringList{"Milk Powder"});
}

TEST_F(KioskTest, ACartEntryKeepsItsNamePriceAndFlagWhenItsItemLeavesThePage) {
    const qint64 cake = addItem(QStringLiteral("Cake"), 10, 250);
    auto& k = open();
    k.tap(item(cake));
    k.tap(item(cake));
    // The item is hidden, renamed and deleted, then the page is reloaded; the line keeps the name
    // and price it copied when tapped, 2 x 250 = 500.
    db().execute("UPDATE items SET isPosItem = 0, name = 'Gone' WHERE id = ?", {cake});
    db().execute("DELETE FROM items WHERE id = ?", {cake});
    reload();
    ASSERT_EQ(k.cart().size(), 1);
    EXPECT_EQ(k.cart()[0].name, "Cake");
    EXPECT_EQ(k.total(), 500);
}

// The payment sheet and the hand-over, end to end on the M-Pesa fake.
TEST_F(KioskTest, APaidPaymentIsHandedOverAsAFullyPaidKioskOrder) {
    const qint64 cake = addItem(QStringLiteral("Cake"), 10, 250);
    auto& k = open();
    k.tap(item(cake));
    k.tap(item(cake));
    // The sheet gets the cart total, 500, and its paid signal is wired to the kiosk's hand-over.
    KioskPaymentState sheet(mpesa, k.total());
    QObject::connect(&sheet, &KioskPaymentState::paid, [&](const Json& data) { k._finalizeOrder(data); });
    // Ten digits make a full phone number.
    for (const char* key : {"0", "7", "1", "2", "3", "4", "5", "6", "7", "8"}) sheet.pressKey(QString::fromLatin1(key));
    // The queued replies answer the push and then the first status check.
    cloudApi.enqueue(FakeHttpServer::json(pushAccepted("ws_K1")));
    cloudApi.enqueue(FakeHttpServer::json(statusOf("completed", "QWE123")));
    runTask(sheet._initiatePayment());
    ASSERT_TRUE(waitFor([&] { return !placed.isEmpty(); })) << lastToast().toStdString();
    // The saved pre-order is Pending, marked as a kiosk order and fully paid, with the receipt as
    // its deposit reference and the number orderPlaced announced as its barcode.
    const Json row = rows("SELECT * FROM pre_orders").at(0);
    EXPECT_EQ(row.at("status"), "Pending");
    EXPECT_EQ(row.at("notes"), "KIOSK ORDER");
    EXPECT_EQ(row.at("depositMethod"), "M-Pesa");
    EXPECT_EQ(row.at("depositReference"), "QWE123");
    EXPECT_EQ(row.at("paidAmount").get<double>(), 500);
    EXPECT_EQ(row.at("totalAmount").get<double>(), 500);
    EXPECT_EQ(row.at("order_barcode"), str(placed[0]));
    EXPECT_TRUE(k.cart().isEmpty());
    EXPECT_FALSE(sheet.canClose());  // the kiosk closes it
    const auto pushes = requestsTo("initiate_payment");
    ASSERT_EQ(pushes.size(), 1u);
    // The push request body carries the quoted string KIOSK.
    EXPECT_TRUE(pushes[0].body.contains("\"KIOSK\""));
}

TEST_F(KioskTest, APaidOrderTheHubCannotTakeIsKeptUntilARetrySavesIt) {
    // With the hub unreachable, saving fails after payment: the kiosk keeps the order, tells the
    // sheet through orderNotSaved and keeps the cart.
    useRole(TerminalRole::kiosk);
    hub->mode = ScriptedHub::Mode::unreachable;
    const qint64 cake = addItem(QStringLiteral("Cake"), 10, 250);
    auto& k = open();
    k.tap(item(cake));
    KioskPaymentState sheet(mpesa, k.total());
    QObject::connect(&k, &KioskState::orderNotSaved, &sheet, &KioskPaymentState::markOrderNotSaved);
    runTask(k._finalizeOrder(Json{{"status", "completed"}, {"mpesa_receipt", "QWE123"}}));
    EXPECT_EQ(lastToast(), "Failed to save order: Exception: Main Hub unreachable. Check WiFi.");
    EXPECT_EQ(notSaved, 1);
    ASSERT_TRUE(k.hasUnsavedOrder());
    const QString number = k.unsavedOrder()->orderBarcode;
    EXPECT_EQ(sheet.statusMessage(), "Payment received. Order not saved yet.");
    EXPECT_EQ(sheet.waitingButtonText(), "RETRY SAVING ORDER");
    EXPECT_FALSE(sheet.canClose());
    EXPECT_EQ(k.cart().size(), 1);
    // Logged once, with the receipt and the 250 amount in its details.
    const auto logs = logged("KIOSK_ORDER_SAVE_FAILED");
    ASSERT_EQ(logs.size(), 1u);
    const QString details = qstr(logs[0].value("stackTrace", ""));
    EXPECT_TRUE(details.contains("QWE123") && details.contains("250")) << details.toStdString();

    // A second payment hand-over cannot replace the kept order.
    runTask(k._finalizeOrder(Json{{"mpesa_receipt", "OTHER"}}));
    EXPECT_EQ(k.unsavedOrder()->depositReference, "QWE123");

    // Once the hub accepts, retrySave sends the kept order under its first number, announces it
    // and forgets it; the receipt is on the saved row.
    hub->mode = ScriptedHub::Mode::accept;
    runTask(k.retrySave());
    ASSERT_EQ(placed, QStringList{number});
    EXPECT_EQ(hub->sent, QStringList{number});
    EXPECT_FALSE(k.hasUnsavedOrder());
    EXPECT_EQ(rows("SELECT depositReference FROM pre_orders").at(0).at("depositReference"), "QWE123");
}

TEST_F(KioskTest, OnlyTheCurrentAttemptHandsAPaymentOver) {
    open();
    mpesa.setTimings({2000ms, 1000ms, 60ms});
    bool secondStarted = false;
    // The prompt ids ws_1 and ws_2 tell the attempts apart; status checks stay pending until
    // secondStarted and then report each prompt paid with R1 or R2.
    cloudApi.handler = [&](const FakeHttpServer::Request& r) -> std::optional<FakeHttpServer::Reply> {
        if (r.target.endsWith("initiate_payment"))
            return FakeHttpServer::json(pushAccepted(secondStarted ? "ws_2" : "ws_1"));
        // Both payments go through once the second attempt runs.
        if (!secondStarted) return FakeHttpServer::json(statusOf("pending"));
        return FakeHttpServer::json(statusOf("completed", r.body.contains("ws_1") ? "R1" : "R2"));
    };
    KioskPaymentState sheet(mpesa, 500);
    QStringList handed;
    QObject::connect(&sheet, &KioskPaymentState::paid,
                     [&](const Json& d) { handed << qstr(d.at("mpesa_receipt").get<std::string>()); });
    for (int i = 0; i < 10; ++i) sheet.pressKey(QStringLiteral("7"));
    // Not awaited: the first attempt runs until it has sent a status check and is then cancelled.
    sheet._initiatePayment();
    ASSERT_TRUE(waitFor([&] { return requestsTo("check_status").size() >= 1; }));
    sheet.cancel();
    EXPECT_FALSE(sheet.isProcessing());
    secondStarted = true;
    runTask(sheet._initiatePayment());
    processEvents(200);  // the first attempt's next check has come and gone
    // The second attempt asked about the first prompt before sending one: it was paid, so it is
    // handed over once and no second prompt went out.
    EXPECT_EQ(handed, QStringList{"R1"});
    EXPECT_EQ(requestsTo("initiate_payment").size(), 1u);

    // A closed sheet hands nothing over and says nothing.
    KioskPaymentState closing(mpesa, 500);
    QObject::connect(&closing, &KioskPaymentState::paid, [&](const Json&) { handed << "closed"; });
    int closingToasts = 0;
    QObject::connect(&closing, &KioskPaymentState::toast, [&](const QString&, bool) { ++closingToasts; });
    for (int i = 0; i < 10; ++i) closing.pressKey(QStringLiteral("7"));
    secondStarted = false;
    closing._initiatePayment();
    // Waits for a status check from this sheet beyond those already sent.
    const auto before = requestsTo("check_status").size();
    ASSERT_TRUE(waitFor([&] { return requestsTo("check_status").size() > before; }));
    closing.close();
    secondStarted = true;
    processEvents(200);
    EXPECT_EQ(handed, QStringList{"R1"});
    EXPECT_EQ(closingToasts, 0);
}

// The customer answers the prompt after the kiosk stopped checking, and presses PROCEED again.
TEST_F(KioskTest, BeforeAnotherPromptTheOneGivenUpOnIsAskedAbout) {
    struct Case {
        const char* name;
        std::function<FakeHttpServer::Reply(int asked)> firstPrompt;  // once given up; asked counts from 1
        size_t pushes;
        const char* handedOver;  // the receipt handed over, or nullptr
        const char* status;      // the sheet's message when nothing was handed over
    };
    // After the first attempt is given up on, the first prompt is found paid (handed over with no
    // new push), declined (a new prompt ws_2 pays NEW2), pending until the third check (waited
    // for, then handed over), or unanswered with HTTP 502 (nothing is sent, the prompt stays open
    // and the sheet shows a connection error).
    const std::vector<Case> cases = {
        {"paid meanwhile", [](int) { return FakeHttpServer::json(statusOf("completed", "LATE1")); }, 1, "LATE1", nullptr},
        {"declined meanwhile: a new prompt", [](int) { return FakeHttpServer::json(statusOf("failed")); }, 2, "NEW2", nullptr},
        {"still on the phone: waited for again",
         [](int asked) { return FakeHttpServer::json(asked < 3 ? statusOf("pending") : statusOf("completed", "SLOW1")); }, 1,
         "SLOW1", nullptr},
        {"no answer: no prompt", [](int) { return FakeHttpServer::html(502); }, 1, nullptr, "Connection Error. Please try again."},
    };
    auto& k = open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cloudApi.clearRequests();
        bool givenUp = false;
        int asked = 0;
        int prompts = 0;
        cloudApi.handler = [&](const FakeHttpServer::Request& r) -> std::optional<FakeHttpServer::Reply> {
            if (r.target.endsWith("initiate_payment"))
                return FakeHttpServer::json(pushAccepted(++prompts == 1 ? "ws_1" : "ws_2"));
            if (r.body.contains("ws_2")) return FakeHttpServer::json(statusOf("completed", "NEW2"));
            if (!givenUp) return FakeHttpServer::json(statusOf("pending"));
            return c.firstPrompt(++asked);
        };
        // The sheet shares the kiosk's open-prompt slot, which outlives each sheet.
        KioskPaymentState sheet(mpesa, 500, k.openPrompt());
        QStringList handed;
        QObject::connect(&sheet, &KioskPaymentState::paid,
                         [&](const Json& d) { handed << qstr(d.at("mpesa_receipt").get<std::string>()); });
        QStringList sheetToasts;
        QObject::connect(&sheet, &KioskPaymentState::toast, [&](const QString& m, bool) { sheetToasts << m; });
        for (int i = 0; i < 10; ++i) sheet.pressKey(QStringLiteral("7"));
        runTask(sheet._initiatePayment());
        // The first attempt ends in failed verification, but its prompt stays recorded as open.
        EXPECT_EQ(sheetToasts, QStringList{"Payment verification failed. If you paid, please see the cashier."});
        ASSERT_TRUE(k.openPrompt()->has_value());

        // From here, checks on ws_1 get the case's reply, and asked counts them from 1.
        givenUp = true;
        runTask(sheet._initiatePayment());
        EXPECT_EQ(requestsTo("initiate_payment").size(), c.pushes);
        EXPECT_EQ(handed, c.handedOver ? QStringList{c.handedOver} : QStringList{});
        if (c.status) {
            EXPECT_EQ(sheet.statusMessage(), c.status);
            EXPECT_TRUE(k.openPrompt()->has_value());  // still to be asked about
        } else {
            EXPECT_FALSE(k.openPrompt()->has_value());
        }
        k.clearCart();  // the next customer's cart has no open prompt
        EXPECT_FALSE(k.openPrompt()->has_value());
    }
}

// Closing the sheet does not forget the prompt: the cart's next sheet asks about it first.
TEST_F(KioskTest, APromptPaidAfterTheSheetClosedIsHandedOverByTheNextSheet) {
    const qint64 cake = addItem(QStringLiteral("Cake"), 10, 250);
    auto& k = open();
    k.tap(item(cake));
    cloudApi.enqueue(FakeHttpServer::json(pushAccepted("ws_K1")));
    {
        // Closed while checking, this sheet leaves its prompt ws_K1 in the kiosk's slot after it
        // is destroyed.
        KioskPaymentState first(mpesa, k.total(), k.openPrompt());
        for (int i = 0; i < 10; ++i) first.pressKey(QStringLiteral("7"));
        first._initiatePayment();
        ASSERT_TRUE(waitFor([&] { return requestsTo("check_status").size() >= 1; }));
        first.close();
    }
    ASSERT_TRUE(k.openPrompt()->has_value());
    EXPECT_EQ((*k.openPrompt())->checkoutRequestId, "ws_K1");

    // Every request without a queued reply is now answered as paid with LATE7, so the second sheet
    // finds the old prompt paid and hands it over without a new push.
    cloudApi.setFallback(FakeHttpServer::json(statusOf("completed", "LATE7")));
    KioskPaymentState second(mpesa, k.total(), k.openPrompt());
    QObject::connect(&second, &KioskPaymentState::paid, [&](const Json& data) { k._finalizeOrder(data); });
    for (int i = 0; i < 10; ++i) second.pressKey(QStringLiteral("7"));
    runTask(second._initiatePayment());
    ASSERT_TRUE(waitFor([&] { return !placed.isEmpty(); })) << lastToast().toStdString();
    EXPECT_EQ(requestsTo("initiate_payment").size(), 1u);
    EXPECT_EQ(rows("SELECT depositReference FROM pre_orders").at(0).at("depositReference"), "LATE7");
    EXPECT_FALSE(k.openPrompt()->has_value());

    // Paid for a cart that has changed since: the customer is sent to the cashier, not charged again.
    k.tap(item(cake));
    *k.openPrompt() = KioskOpenPrompt{"ws_K1", 999};
    // The recorded prompt no longer matches the cart; the fallback still reports it paid, so this
    // sheet stops with the cashier message and pushes nothing.
    KioskPaymentState third(mpesa, k.total(), k.openPrompt());
    for (int i = 0; i < 10; ++i) third.pressKey(QStringLiteral("7"));
    runTask(third._initiatePayment());
    EXPECT_EQ(third.statusMessage(), "Your earlier payment was received. Please see the cashier.");
    EXPECT_EQ(requestsTo("initiate_payment").size(), 1u);
}

TEST_F(KioskTest, ThePhoneKeypadAndTheRefusals) {
    open();
    // Shown rounded as KSh 1,250, while the push carries 1250.4.
    KioskPaymentState sheet(mpesa, 1250.4);
    EXPECT_EQ(sheet.amountText(), "AMOUNT TO PAY: KSh 1,250");
    std::vector<QString> toasts;
    QObject::connect(&sheet, &KioskPaymentState::toast, [&](const QString& m, bool) { toasts.push_back(m); });
    // Nine digits plus 00 would make eleven, so the 00 key is refused whole and the phone keeps
    // nine digits.
    for (int i = 0; i < 9; ++i) sheet.pressKey(QStringLiteral("1"));
    sheet.pressKey(QStringLiteral("00"));
    EXPECT_EQ(sheet.phone(), "111111111");
    // Nine digits are refused as a phone number before any request is made.
    runTask(sheet._initiatePayment());
    EXPECT_EQ(toasts.back(), "Enter a valid phone number");
    EXPECT_TRUE(cloudApi.requests().empty());
    // After DEL leaves eight digits, 00 fits and makes ten; the 5 after it is refused.
    sheet.pressKey(QStringLiteral("DEL"));
    sheet.pressKey(QStringLiteral("00"));
    EXPECT_EQ(sheet.phone(), "1111111100");
    sheet.pressKey(QStringLiteral("5"));
    EXPECT_EQ(sheet.phone().size(), 10);

    // A success:false reply ends the attempt, and the server's message is both shown and toasted.
    cloudApi.enqueue(FakeHttpServer::json(R"({"success":false,"message":"Device not linked to an outlet"})"));
    runTask(sheet._initiatePayment());
    EXPECT_EQ(sheet.statusMessage(), "Device not linked to an outlet");
    EXPECT_EQ(toasts.back(), "Device not linked to an outlet");
    EXPECT_FALSE(sheet.isProcessing());
    ASSERT_EQ(requestsTo("initiate_payment").size(), 1u);
    EXPECT_TRUE(requestsTo("initiate_payment")[0].body.contains("1250.4"));  // sent unrounded

    // A failed status after an accepted push shows the timed-out message and toasts the
    // see-the-cashier advice.
    cloudApi.enqueue(FakeHttpServer::json(pushAccepted("ws_F")));
    cloudApi.enqueue(FakeHttpServer::json(statusOf("failed")));
    runTask(sheet._initiatePayment());
    EXPECT_EQ(sheet.statusMessage(), "Payment verification timed out or was cancelled.");
    EXPECT_EQ(toasts.back(), "Payment verification failed. If you paid, please see the cashier.");
}

TEST_F(KioskTest, TheWeightSheetTypesAndRefusesMoreThanIsAvailable) {
    auto make = [](double stock, Json extra = Json::object()) {
        Json row{{"code", "B"}, {"name", "Beef"}, {"categoryId", 1}, {"price", 480.0}, {"stockQuantity", stock}, {"isWeighted", 1}};
        for (auto it = extra.begin(); it != extra.end(); ++it) row[it.key()] = it.value();
        return Item::fromMap(row);
    };
    // A starting weight of 0.5 shows as 0.50, with subtotal 0.5 x 480 = 240.
    KioskWeightSheet half(make(10), 0.5);
    EXPECT_EQ(half.input(), "0.50");
    EXPECT_EQ(half.subtotal(), 240);

    KioskWeightSheet typing(make(10), std::nullopt);
    EXPECT_EQ(typing.weightDisplay(), "0.00");
    // The ninth 1 is dropped, yet one decimal point is still taken after the eight digits, and
    // only once.
    for (int i = 0; i < 9; ++i) typing.pressKey(QStringLiteral("1"));
    EXPECT_EQ(typing.input(), "11111111");
    typing.pressKey(QStringLiteral("."));
    typing.pressKey(QStringLiteral("."));
    EXPECT_EQ(typing.input(), "11111111.");

    struct Case {
        const char* keys;
        Json extra;
        std::optional<double> confirmed;
    };
    // With 1.25 kg available, 1.25 is confirmed and 1.26 refused unless understock or auto-build
    // is on; a lone point, .5 and empty input confirm as 0, 0.5 and 0.
    const Case cases[] = {{"1.25", Json::object(), 1.25},
                          {"1.26", Json::object(), std::nullopt},
                          {"1.26", Json{{"allowUnderstock", 1}}, 1.26},
                          {"1.26", Json{{"autoBuildEnabled", 1}}, 1.26},
                          {".", Json::object(), 0.0},
                          {".5", Json::object(), 0.5},
                          {"", Json::object(), 0.0}};
    for (const auto& c : cases) {
        KioskWeightSheet sheet(make(1.25, c.extra), std::nullopt);
        for (const QChar ch : QString::fromLatin1(c.keys)) sheet.pressKey(QString(ch));
        QString refusal;
        // confirm returns the weight or nothing, and the refusal text is set only when it refuses.
        EXPECT_EQ(sheet.confirm(&refusal), c.confirmed) << c.keys << c.extra.dump();
        EXPECT_EQ(refusal, c.confirmed ? QString() : QStringLiteral("Available stock is only 1.25 kg"));
    }
}

TEST_F(KioskTest, TheAdminExitCountsWrongPinsWithTheSharedLimiter) {
    startStore();
    addCashier(QStringLiteral("Manager"), QStringLiteral("5555"), CashierRole::manager);
    PinAttemptLimiter limiter;
    // The pad uses the shared limiter and a login callback, and accepts only an admin's login.
    KioskAdminPin pad(limiter, [](const QString& pin) { return DatabaseService::instance().login(pin); });
    std::vector<QString> toasts;
    int accepted = 0;
    QObject::connect(&pad, &KioskAdminPin::toast, [&](const QString& m, bool) { toasts.push_back(m); });
    QObject::connect(&pad, &KioskAdminPin::accepted, [&] { ++accepted; });
    auto type = [&](const char* pin) {
        for (const char* c = pin; *c; ++c) pad.handleKey(QString(QChar::fromLatin1(*c)));
    };

    type("5555");  // a manager is no admin
    EXPECT_EQ(toasts.back(), "Invalid Admin PIN");
    // The PIN is tried as the fourth digit arrives and cleared after a refusal.
    EXPECT_EQ(pad.pin(), "");
    type("12");
    pad.handleKey(QStringLiteral("DEL"));
    pad.handleKey(QStringLiteral("CLR"));
    EXPECT_EQ(pad.pin(), "");
    // After four more wrong PINs the limiter answers with a 30 s pause.
    for (int i = 0; i < 4; ++i) type("9999");
    EXPECT_EQ(toasts.back(), "Too many attempts. Try again in 30 s.");
    type("123");
    EXPECT_EQ(pad.pin(), "123");
    pad.handleKey(QStringLiteral("4"));  // the admin's PIN, but the pause is on
    EXPECT_EQ(pad.pin(), "");
    EXPECT_EQ(accepted, 0);
    EXPECT_TRUE(toasts.back().startsWith("Too many attempts. Try again in "));
    // Five failures are logged and none of them contains a typed PIN.
    const auto logs = logged("KIOSK_ADMIN_PIN_FAILED");
    EXPECT_EQ(logs.size(), 5u);
    for (const auto& e : logs) {
        const QString all = QString::fromStdString(e.dump());
        EXPECT_FALSE(all.contains("9999") || all.contains("5555")) << all.toStdString();
    }

    // Once 31 s have passed, the admin PIN is accepted; a second entry is ignored by the closed
    // pad, and no cashier is logged in by it.
    env.clock().advanceSecs(31);
    type("1234");
    EXPECT_EQ(accepted, 1);
    type("1234");  // a closed dialog takes no more keys
    EXPECT_EQ(accepted, 1);
    EXPECT_FALSE(provider->currentCashier());  // nobody is logged in
}

}  // namespace
