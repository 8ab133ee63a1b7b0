/*
 * Tests PendingOrdersState, the board of pre-order cards. Its static helpers for layout, card
 * texts and the money row are checked without a store. Through BoardTest, which records every
 * toast the board emits, the tests then cover filtering, moving an order's status, ignoring taps
 * while a card is busy, checkout, cancelling, and the behaviour when the hub cannot be reached.
 * Orders come either from the board's own filter over a given list or from the provider's loaded
 * and stored pre-orders.
 */
#include "providers/ordering/ordering_fixture.h"
#include "providers/ordering/pending_orders_state.h"

namespace {

// The fixed time of 14:30 on 5 March is what the card text checks below expect.
PreOrder makeOrder(const QString& number, const QString& status, std::optional<QString> phone = std::nullopt) {
    PreOrder o;
    o.orderBarcode = number;
    o.status = status;
    o.memberPhone = std::move(phone);
    o.dateTime = DateTime::local(2024, 3, 5, 14, 30);
    return o;
}

struct BoardTest : OrderingTest {
    std::unique_ptr<PendingOrdersState> board;
    // Each toast is kept as its message plus the bool the signal sends, which the unreachable-hub
    // test reads as an error flag.
    std::vector<std::pair<QString, bool>> toasts;

    PendingOrdersState& open() {
        if (!provider) startStore();
        board = std::make_unique<PendingOrdersState>(*provider);
        QObject::connect(board.get(), &PendingOrdersState::toast,
                         [this](const QString& m, bool e) { toasts.emplace_back(m, e); });
        return *board;
    }
    // The board is destroyed here, before the base fixture resets the provider it was built on.
    ~BoardTest() override { board.reset(); }
    QString lastToast() const { return toasts.empty() ? QString() : toasts.back().first; }
    PreOrder saveOrder(const QString& number) {
        PreOrder o = makeOrder(number, QStringLiteral("Pending"));
        o.totalAmount = 100;
        // Saving through the provider fills in the id that the busy checks and status moves use.
        o.id = runTask(provider->savePreOrder(o));
        return o;
    }
};

TEST(BoardLayout, ColumnsAndScaleFollowTheWindowWidth) {
    struct Case {
        int width, columns;
        double scale;
        bool wide;
    };
    // Boundaries in the table: above 1400 there are 4 columns, 1051 to 1400 give 3, 801 to 1050
    // give 2, and 800 or less gives 3 again. The scale stays 1.0 down to 800, then 0.875 at 700
    // and 0.75 at 500. The layout counts as wide only above 900.
    for (const Case& c : {Case{1401, 4, 1.0, true}, Case{1400, 3, 1.0, true}, Case{1051, 3, 1.0, true},
                          Case{1050, 2, 1.0, true}, Case{901, 2, 1.0, true}, Case{900, 2, 1.0, false},
                          Case{801, 2, 1.0, false}, Case{800, 3, 1.0, false}, Case{700, 3, 0.875, false},
                          Case{500, 3, 0.75, false}}) {
        EXPECT_EQ(PendingOrdersState::columnsFor(c.width), c.columns) << c.width;
        EXPECT_DOUBLE_EQ(PendingOrdersState::scaleFor(c.width), c.scale) << c.width;
        EXPECT_EQ(PendingOrdersState::isWide(c.width), c.wide) << c.width;
    }
}

TEST(BoardLayout, CardTexts) {
    PreOrder o = makeOrder(QStringLiteral("ORD-20240305-HUB-A001"), QStringLiteral("Ready for Collection"));
    // The card shows only the tail of the order number after a #, while a short number such as AB
    // comes through whole.
    EXPECT_EQ(PendingOrdersState::shortNumber(o.orderBarcode), "#A001");
    EXPECT_EQ(PendingOrdersState::shortNumber("AB"), "#AB");
    EXPECT_EQ(PendingOrdersState::timeText(o), "14:30");
    EXPECT_EQ(PendingOrdersState::subtitle(o), "Mar 05, 14:30 • Guest");
    o.memberPhone = QStringLiteral("0712345678");
    EXPECT_EQ(PendingOrdersState::subtitle(o), "Mar 05, 14:30 • 0712345678");
    // Amounts are rounded to whole shillings with thousands separators, so 5678.5 shows as 5,679.
    EXPECT_EQ(PendingOrdersState::amountText(5678.5), "KSh 5,679");
    EXPECT_EQ(PendingOrdersState::amountText(0), "KSh 0");
    EXPECT_EQ(PendingOrdersState::pickupText(o), "");
    o.notes = QStringLiteral("4PM");
    EXPECT_EQ(PendingOrdersState::pickupText(o), "PICKUP: 4PM");
    PreOrderItem line;
    line.qty = 2;
    line.uom = QStringLiteral("pcs");
    // A whole quantity keeps one decimal (2.0), and a fractional one shows its own digits (0.75).
    EXPECT_EQ(PendingOrdersState::lineText(line, QStringLiteral("150.00")), "2.0 pcs x KSh 150.00");
    line.qty = 0.75;
    EXPECT_EQ(PendingOrdersState::lineText(line, QStringLiteral("150.00")), "0.75 pcs x KSh 150.00");

    struct Case {
        const char* status;
        std::optional<QString> advance;
        const char* checkout;
    };
    // Only Pending and Processing offer an advance step, PROCESS and READY. The checkout button
    // gets its full wording only when the order is Ready for Collection.
    for (const Case& c : {Case{"Pending", QStringLiteral("PROCESS"), "POS"},
                          Case{"Processing", QStringLiteral("READY"), "POS"},
                          Case{"Ready for Collection", std::nullopt, "CHECKOUT AT POS"},
                          Case{"Completed", std::nullopt, "POS"}}) {
        EXPECT_EQ(PendingOrdersState::advanceLabel(c.status), c.advance) << c.status;
        EXPECT_EQ(PendingOrdersState::checkoutLabel(c.status), c.checkout) << c.status;
    }
}

// A completed order was paid in full when collected: its card never shows money still owed.
TEST(BoardLayout, TheLastMoneyRowShowsWhatIsOwedUntilTheOrderIsCollected) {
    struct Case {
        const char* status;
        double total, deposit;
        const char* label;
        double amount;
        bool due;
    };
    // Worked cases: an unfinished order owes total minus deposit, 1255 − 0 = 1255, which is due.
    // An overpaid one shows −200 and is not due. A cancelled one still shows 1055 due. A completed
    // order is relabelled and shows total minus deposit floored at 0, so 500 − 700 shows 0, and it
    // is never due.
    for (const Case& c : {Case{"Pending", 1255, 0, "Balance Due", 1255, true},
                          Case{"Ready for Collection", 1600, 1600, "Balance Due", 0, false},
                          Case{"Processing", 500, 700, "Balance Due", -200, false},
                          Case{"Cancelled", 1255, 200, "Balance Due", 1055, true},
                          Case{"Completed", 1255, 0, "Paid at Collection", 1255, false},
                          Case{"Completed", 1600, 1600, "Paid at Collection", 0, false},
                          Case{"Completed", 500, 700, "Paid at Collection", 0, false}}) {
        PreOrder o = makeOrder(QStringLiteral("ORD-20240305-HUB-A001"), QString::fromLatin1(c.status));
        o.totalAmount = c.total;
        o.paidAmount = c.deposit;
        const auto row = PendingOrdersState::balanceRow(o);
        EXPECT_EQ(row.label, c.label) << c.status << " " << c.total;
        EXPECT_DOUBLE_EQ(row.amount, c.amount) << c.status << " " << c.total;
        EXPECT_EQ(row.due, c.due) << c.status << " " << c.total;
    }
}

// The filter runs over the list passed in rather than over the provider's orders.
TEST_F(BoardTest, TheFilterMatchesNumbersWithoutCaseAndPhonesAsTyped) {
    auto& b = open();
    const QList<PreOrder> orders{makeOrder("ORD-20240305-HUB-A001", "Pending", QStringLiteral("0712345678")),
                                 makeOrder("ORD-20240305-HUB-A002", "Processing"),
                                 makeOrder("ORD-20240305-HUB-B003", "Ready for Collection", QStringLiteral("0799000111"))};
    auto numbers = [&] {
        QStringList out;
        for (const auto& o : b._getFilteredOrders(orders)) out << o.orderBarcode.right(4);
        return out;
    };
    EXPECT_EQ(numbers(), (QStringList{"A001", "A002", "B003"}));
    // Lower-case a001 finds A001, and the phone prefix 0712 finds the order whose member phone
    // starts with it.
    b.setSearchQuery(QStringLiteral("a001"));
    EXPECT_EQ(numbers(), QStringList{"A001"});
    b.setSearchQuery(QStringLiteral("0712"));
    EXPECT_EQ(numbers(), QStringList{"A001"});
    b.setSearchQuery(QString());
    b.setStatusFilter(QStringLiteral("Ready for Collection"));
    EXPECT_EQ(numbers(), QStringList{"B003"});
    b.setStatusFilter(QStringLiteral("Completed"));
    EXPECT_TRUE(numbers().isEmpty());
    // With no search text the empty board offers a create button; once a query matches nothing,
    // the text changes and the button goes.
    EXPECT_EQ(b.emptyText(), "No pending pre-orders");
    EXPECT_TRUE(b.emptyShowsCreateButton());
    b.setSearchQuery(QStringLiteral("zzz"));
    EXPECT_EQ(b.emptyText(), "No matching orders found");
    EXPECT_FALSE(b.emptyShowsCreateButton());
}

TEST_F(BoardTest, ProcessAndReadyMoveTheOrderAndIgnoreTapsWhileBusy) {
    auto& b = open();
    PreOrder o = saveOrder(QStringLiteral("ORD-20240305-HUB-A001"));
    b.toggleCollapsed(o.orderBarcode);
    EXPECT_TRUE(b.isCollapsed(o.orderBarcode));

    // The first advance is held without being run to the end, so the card is still busy when the
    // second tap arrives.
    auto first = b.advance(o);
    if (b.isBusy(*o.id)) runTask(b.advance(o));  // a second tap while busy does nothing
    runTask(std::move(first));
    EXPECT_FALSE(b.isBusy(*o.id));
    EXPECT_EQ(lastToast(), "Order updated");
    ASSERT_EQ(provider->preOrders().size(), 1);
    // One advance moves the order exactly one step, from Pending to Processing, which shows the
    // ignored tap did not move it too.
    EXPECT_EQ(provider->preOrders()[0].status, "Processing");
    runTask(b.advance(provider->preOrders()[0]));
    EXPECT_EQ(provider->preOrders()[0].status, "Ready for Collection");
    EXPECT_TRUE(b.isCollapsed(o.orderBarcode));  // follows the number through reloads

    // Checkout makes this order the provider's active pre-order and announces it by number in a
    // toast.
    b.checkout(provider->preOrders()[0]);
    ASSERT_TRUE(provider->activePreOrder());
    EXPECT_EQ(provider->activePreOrder()->orderBarcode, o.orderBarcode);
    EXPECT_EQ(lastToast(), "Fulfilling order ORD-20240305-HUB-A001");

    // A successful cancel returns true and takes the order out of the provider's active list.
    EXPECT_TRUE(runTask(b.cancel(provider->preOrders()[0])));
    EXPECT_EQ(lastToast(), "Order cancelled");
    EXPECT_TRUE(provider->preOrders().isEmpty());
}

// Each filter lists the orders of its status: the ended ones come from this terminal's store,
// and an order that ends while its filter is chosen shows there at once.
TEST_F(BoardTest, EachStatusFilterListsThatStatussOrders) {
    auto& b = open();
    QMap<QString, qint64> id;
    for (const char* n : {"A001", "A002", "A003", "A004", "A005"})  // stored without the spoken announcement
        id[n] = DatabaseService::instance().insertPreOrder(makeOrder(QStringLiteral("ORD-20240305-HUB-") + n, "Pending"));
    // The direct inserts bypass the provider, so the list must be loaded before the status calls
    // can find the orders.
    runTask(provider->loadPreOrders());
    runTask(provider->completePreOrder(id["A001"]));
    runTask(provider->cancelPreOrder(id["A002"]));
    runTask(provider->markPreOrderAsProcessing(id["A003"]));
    runTask(provider->markPreOrderAsProcessing(id["A004"]));
    runTask(provider->markPreOrderAsReadyForCollection(id["A004"]));
    const auto shown = [&](const char* filter) {
        b.setStatusFilter(QString::fromLatin1(filter));
        QStringList out;
        for (const auto& o : b.shownOrders()) out << o.orderBarcode.right(4);
        out.sort();
        return out;
    };
    struct Case {
        const char* filter;
        QStringList numbers;
    };
    // All lists only the orders still open; the Completed and Cancelled filters are the only
    // places ended orders appear.
    for (const Case& c : {Case{"All", {"A003", "A004", "A005"}}, Case{"Pending", {"A005"}},
                          Case{"Processing", {"A003"}}, Case{"Ready for Collection", {"A004"}},
                          Case{"Completed", {"A001"}}, Case{"Cancelled", {"A002"}}})
        EXPECT_EQ(shown(c.filter), c.numbers) << c.filter;

    // Ended cards offer nothing more to do.
    EXPECT_FALSE(PendingOrdersState::hasActions(QStringLiteral("Completed")));
    EXPECT_FALSE(PendingOrdersState::hasActions(QStringLiteral("Cancelled")));
    EXPECT_TRUE(PendingOrdersState::hasActions(QStringLiteral("Ready for Collection")));

    b.setStatusFilter(QStringLiteral("Completed"));
    // A004 ends while the Completed filter is chosen and shows there with no new filter call.
    runTask(provider->completePreOrder(id["A004"]));
    QStringList now;
    for (const auto& o : b.shownOrders()) now << o.orderBarcode.right(4);
    now.sort();
    EXPECT_EQ(now, (QStringList{"A001", "A004"}));
    b.setSearchQuery(QStringLiteral("a004"));
    ASSERT_EQ(b.shownOrders().size(), 1);
    EXPECT_EQ(b.shownOrders()[0].status, "Completed");
}

TEST_F(BoardTest, AnUnreachableHubIsShownAndTheOrderKeepsItsStatus) {
    // As an ordering terminal, status changes go to the hub, so the hub's failure reaches the
    // board.
    useRole(TerminalRole::ordering);
    startStore();
    auto& b = open();
    PreOrder listed = makeOrder("ORD-20240305-HUB-A009", "Pending");
    listed.id = 41;
    hub->active = {listed};
    // Announcing gives the store the hub address before loading, so the load takes the hub's
    // active list, holding the single order with id 41.
    hub->announce();
    runTask(provider->loadPreOrders());
    ASSERT_EQ(provider->preOrders().size(), 1);
    const PreOrder o = provider->preOrders()[0];
    // From here every hub call throws, as a refused socket connection would.
    hub->mode = ScriptedHub::Mode::unreachable;
    runTask(b.advance(o));
    EXPECT_EQ(lastToast(), "Main Hub unreachable. Check WiFi.");
    EXPECT_TRUE(toasts.back().second);
    EXPECT_FALSE(b.isBusy(*o.id));
    // The failed advance ends with an error toast, the busy flag cleared, and the status left as
    // Pending.
    EXPECT_EQ(provider->preOrders()[0].status, "Pending");
    EXPECT_FALSE(runTask(b.cancel(o)));  // the dialog stays open
    EXPECT_EQ(lastToast(), "Main Hub unreachable. Check WiFi.");
}

}  // namespace
