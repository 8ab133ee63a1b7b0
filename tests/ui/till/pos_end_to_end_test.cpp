/*
 * Drives one complete sale through the real sale screen, then reads the store's tables to check
 * what was recorded. It relies on the fixture in pos_screen_fixture.h. The store is filled and
 * logged in before open() builds the screen. Scans are key events sent through the window, and
 * dialogs are found by their content type. Cart state is read from screen->state(), while the
 * widgets are read through the side cart, since the default 1280-wide window gives the wide
 * layout.
 */
#include "ui/till/pos_screen_fixture.h"

#include "services/cloud/cloud_service.h"

// A whole sale as a cashier makes it: logged in, a counted and a weighed item scanned with
// the keyboard wedge, a member picked, paid by cash and card, the preview closed.
TEST_F(PosScreenTest, ASaleFromScanToStore) {
    // Login needs the provider that start() builds; open() later sees that it exists and does not
    // start again.
    start();
    ASSERT_TRUE(provider->login("1234"));
    // addItem takes a name, a stock and a price: Soap has 10 in stock at 100, and Beef has 20 at
    // 600, weighed. Their codes are what the two scans below must match.
    const qint64 soap = addItem("Soap", 10, 100, Json{{"code", "SOAP1"}});
    const qint64 beef = addItem("Beef", 20, 600, Json{{"code", "2012345"}, {"isWeighted", 1}});
    addMember("0712345678", "Amina");
    // The items and the member are written after start(), and reload() comes before open(), so the
    // screen is built on them.
    reload();
    open();
    EXPECT_EQ(checkoutButton()->text(), "CHECKOUT");
    EXPECT_FALSE(checkoutButton()->isEnabled());

    scan("SOAP1");
    // The weighed code begins with Beef's stored code, and the test expects it to put 1.5 of Beef
    // in the cart.
    scan("2012345015005");  // 1.500 kg of Beef
    ASSERT_EQ(screen->state().cart().size(), 2);
    // Newest line first: Beef, scanned second, sits at index 0 and Soap at 1.
    EXPECT_EQ(screen->state().cart().at(0).id(), beef);
    EXPECT_EQ(screen->state().cart().at(0).qty(), 1.5);
    EXPECT_EQ(screen->state().cart().at(1).id(), soap);
    EXPECT_EQ(screen->sideCart()->titleLabel()->text(), "MY CART (2)");
    // Beef at 1.5 × 600 = 900, plus Soap at 100, gives KSh 1000.
    EXPECT_EQ(screen->sideCart()->checkoutPanel()->totalLabel()->text(), "KSh 1000");
    EXPECT_TRUE(checkoutButton()->isEnabled());

    // The member, found by phone.
    screen->sideCart()->checkoutPanel()->findChild<QPushButton*>("memberButton")->click();
    auto* members = dialogContent<MemberDialog>();
    ASSERT_NE(members, nullptr);
    typeInto(members->searchField(), "0712345678");
    members->selectButton()->click();
    // The test waits for the member to be set instead of checking at once; the box then gets a few
    // event rounds to show.
    ASSERT_TRUE(waitFor([&] { return screen->state().selectedMember().has_value(); }));
    EXPECT_EQ(screen->state().selectedMember()->name, "Amina");
    processEvents(5);
    EXPECT_TRUE(screen->sideCart()->checkoutPanel()->memberBox()->isVisible());

    // Split: cash 400 + card 600.
    screen->sideCart()->checkoutPanel()->findChild<QPushButton*>("splitButton")->click();
    auto* split = dialogContent<SplitPaymentDialog>();
    ASSERT_NE(split, nullptr);
    // 400 + 600 covers the 1000 total, which is what lets the confirm button take the split.
    split->addPart("Cash", "400");
    split->addPart("Card", "600");
    split->confirmButton()->click();
    processEvents();
    ASSERT_TRUE(screen->state().isSplitPayment());

    // The button while the sale is being recorded.
    std::vector<std::pair<QString, bool>> whileSaving;
    // With the screen as the context object, Qt drops this connection when the screen is
    // destroyed. The lambda records only while isSavingTransaction() is true, so whileSaving holds
    // the button exactly as it looked during saving.
    QObject::connect(&screen->state(), &PosScreenState::changed, screen, [&] {
        if (screen->state().isSavingTransaction())
            whileSaving.emplace_back(checkoutButton()->text(), checkoutButton()->isEnabled());
    });
    checkoutButton()->click();
    // The receipt preview appearing marks the sale as stored; by then the saving states have
    // already been recorded.
    ASSERT_TRUE(waitFor([&] { return window->findChild<QLabel*>("previewReceiptNumber") != nullptr; }));
    ASSERT_FALSE(whileSaving.empty());
    EXPECT_EQ(whileSaving.front().first, "PROCESSING...");
    EXPECT_FALSE(whileSaving.front().second);
    // The busy overlay is hidden again once the preview is up.
    EXPECT_TRUE(screen->busyOverlay()->isHidden());

    const Json sale = rows("SELECT * FROM sales").at(0);
    // The sale id is padded to six digits with zeros: id 7 reads "Receipt #: 000007".
    const QString number = QStringLiteral("Receipt #: %1").arg(sale["id"].get<qint64>(), 6, 10, QLatin1Char('0'));
    EXPECT_EQ(window->findChild<QLabel*>("previewReceiptNumber")->text(), number);
    window->findChild<QPushButton*>("previewClose")->click();
    processEvents(10);
    EXPECT_TRUE(screen->state().cart().isEmpty());
    EXPECT_FALSE(screen->state().selectedMember().has_value());
    // Every print request lands in the fixture's printed list, so an empty list means CLOSE asked
    // for none.
    EXPECT_TRUE(printed.empty());  // CLOSE prints nothing
    EXPECT_EQ(checkoutButton()->text(), "CHECKOUT");
    EXPECT_FALSE(checkoutButton()->isEnabled());  // empty again

    // The store holds the sale, its lines, payments and the stock taken.
    EXPECT_EQ(sale["total"].get<double>(), 1000);
    EXPECT_EQ(sale["paymentMode"], "Split");
    EXPECT_EQ(sale["memberPhone"], "0712345678");
    // cashReceived holds only the cash part of the split, 400, not the 1000 total.
    EXPECT_EQ(sale["cashReceived"].get<double>(), 400);
    EXPECT_FALSE(sale["cashierId"].is_null());
    EXPECT_EQ(sale["deviceId"], str(CloudService::instance().getAndroidId()));  // the terminal's id
    // Ordered by id, the lines come back in cart order, Beef first.
    const auto lines = rows("SELECT itemId, qty, total FROM sale_items ORDER BY id");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["itemId"].get<qint64>(), beef);
    EXPECT_EQ(lines[0]["qty"].get<double>(), 1.5);
    EXPECT_EQ(lines[1]["itemId"].get<qint64>(), soap);
    const auto parts = rows("SELECT method, amount FROM sale_payments ORDER BY id");
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0]["method"], "Cash");
    EXPECT_EQ(parts[0]["amount"].get<double>(), 400);
    EXPECT_EQ(parts[1]["method"], "Card");
    // Stock taken: Soap 10 − 1 = 9, Beef 20 − 1.5 = 18.5.
    EXPECT_EQ(value("SELECT stockQuantity FROM items WHERE id = ?", {soap}).get<double>(), 9);
    EXPECT_EQ(value("SELECT stockQuantity FROM items WHERE id = ?", {beef}).get<double>(), 18.5);
}
