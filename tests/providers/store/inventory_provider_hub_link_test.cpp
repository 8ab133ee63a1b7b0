// The branch hub with a real store behind it: the main terminal's store state serves the hub on
// a free loopback port and the other terminals reach it as separate connections.
#include "providers/ordering/pending_orders_state.h"
#include "providers/store/pre_order_samples.h"
#include "providers/store/provider_fixture.h"
#include "services/network/hub_fixture.h"

namespace {

const QString kKey = QStringLiteral("7KQ2M9XD4PVAZ8TN3WCEH6RB5FJY");
const QString kShop = QStringLiteral("LOCAL_SHOP");

using pre_order_samples::line;

// The hub's orders are of its own day.
PreOrder orderOf(const QString& number, QList<PreOrderItem> lines, DateTime when = DateTime::local(2024, 4, 3, 9)) {
    return pre_order_samples::order(number, std::move(lines), when);
}

// What a terminal is told: "accepted", or the text of the error it throws.
QString outcome(QCoro::Task<bool>&& call) {
    try {
        return runTask(std::move(call)) ? QStringLiteral("accepted") : QStringLiteral("not accepted");
    } catch (const std::exception& e) {
        return errorText(e);
    }
}

struct HubLinkTest : ProviderTest {
    qint64 beef = 0, lamb = 0;
    std::vector<std::unique_ptr<LocalNetworkService>> terminals;

    HubLinkTest() {
        beef = addItem(QStringLiteral("Beef"), 50);
        lamb = addItem(QStringLiteral("Lamb"), 50);
        setConfig(QStringLiteral("is_p2p_preorder_enabled"), QStringLiteral("true"));
        setConfig(QStringLiteral("hub_key"), kKey);
    }
    ~HubLinkTest() override {
        terminals.clear();
        provider.reset();
        processEvents(5);
        LocalNetworkService::setInstance(nullptr);
    }

    // The main terminal: its store state runs the hub.
    InventoryProvider& startMain() {
        setConfig(QStringLiteral("terminal_role"), QString::number(enumIndex(TerminalRole::main)));
        LocalNetworkService::setInstance(std::make_shared<LocalNetworkService>(loopbackConfig()));
        auto& p = start();
        EXPECT_TRUE(waitFor([] { return LocalNetworkService::instance().isServerRunning(); }));
        return p;
    }
    quint16 hubPort() const { return LocalNetworkService::instance().hubListeningPort(); }

    // Another terminal of the branch, with its own connection to the hub.
    LocalNetworkService& terminal() {
        LocalNetworkService::Config c = loopbackConfig();
        c.hubPort = hubPort();
        auto t = std::make_unique<LocalNetworkService>(c);
        t->setBranchId(kShop);
        t->setHubKey(kKey);
        EXPECT_TRUE(runTask(t->testConnection(QStringLiteral("127.0.0.1"))));
        terminals.push_back(std::move(t));
        return *terminals.back();
    }

    std::optional<PreOrder> stored(const QString& number) { return DatabaseService::instance().getPreOrderByBarcode(number); }
    double reserved(qint64 item) { return value("SELECT reservedQuantity FROM items WHERE id = ?", {item}).get<double>(); }
};

// ---- Every accepted order stored once ----

TEST_F(HubLinkTest, AnOrderIsStoredOrRefusedWithItsReasonBeforeTheTerminalIsAnswered) {
    startMain();
    addMember(QStringLiteral("0711000111"), QStringLiteral("Wanjiru"));
    auto& t = terminal();
    // The date holds "403": a refusal's reason is not taken for a branch mismatch.
    const QString a1 = QStringLiteral("ORD-20240403-HUB-A001"), a2 = QStringLiteral("ORD-20240403-HUB-A002");
    const PreOrder first = orderOf(a1, {line(beef, 2)});
    PreOrder completed = orderOf(a2, {line(lamb, 1)});

    struct Case {
        const char* what;
        PreOrder order;
        const char* told;  // "accepted" or the hub's reason
    };
    PreOrder member = orderOf(QStringLiteral("ORD-20240403-HUB-A003"), {line(beef, 1)});
    member.memberPhone = QStringLiteral("0711000111");
    PreOrder stranger = orderOf(QStringLiteral("ORD-20240403-HUB-A004"), {line(beef, 1)});
    stranger.memberPhone = QStringLiteral("0799999999");
    PreOrder clash = orderOf(a1, {line(lamb, 7)}, DateTime::local(2024, 4, 3, 9, 0, 1));
    PreOrder edit = orderOf(a1, {line(beef, 1), line(lamb, 3)});
    edit.notes = QStringLiteral("4PM");
    PreOrder lateEdit = orderOf(a2, {line(lamb, 5)});
    const Case cases[] = {
        {"a new order", first, "accepted"},
        {"an order of a known member", member, "accepted"},
        {"an order naming a member the main terminal does not know", stranger,
         "Hub error (422): Member 0799999999 is not known at the main terminal."},
        {"another order under a stored number", clash,
         "Hub error (409): Order number ORD-20240403-HUB-A001 is already used by another order."},
        {"an edit of the same order", edit, "accepted"},
        {"an order about to be completed", completed, "accepted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(outcome(t.sendPreOrderToMain(c.order, kShop)), c.told);
        const auto kept = stored(c.order.orderBarcode);
        if (QLatin1String(c.told) == QLatin1String("accepted")) {
            ASSERT_TRUE(kept.has_value());
            EXPECT_EQ(kept->dateTime, c.order.dateTime);
            EXPECT_EQ(kept->items.size(), c.order.items.size());
        } else {
            EXPECT_EQ(InventoryProvider::_handleP2PError(c.told), QString::fromLatin1(c.told).section(QStringLiteral(": "), 1));
        }
    }
    EXPECT_FALSE(stored(stranger.orderBarcode).has_value());
    const auto a1Kept = *stored(a1);
    EXPECT_EQ(a1Kept.notes, QStringLiteral("4PM"));  // the edit, not the other order
    EXPECT_EQ(reserved(beef), 1.0 + 1.0);             // A001's 1 and A003's 1
    EXPECT_EQ(reserved(lamb), 3.0 + 1.0);             // A001's 3 and A002's 1

    // The main terminal's list and its notices follow once the hub has answered.
    EXPECT_TRUE(waitFor([&] { return provider->preOrders().size() == 3; }));
    EXPECT_TRUE(waitFor([&] { return notices->shown.size() == 4; }));
    EXPECT_TRUE(notices->shown.contains("Order ORD-20240403-HUB-A001 updated from Ordering Terminal."));

    // A completed order is never changed from a terminal again.
    DatabaseService::instance().updatePreOrderStatus(*stored(a2)->id, QStringLiteral("Completed"));
    EXPECT_EQ(outcome(t.sendPreOrderToMain(lateEdit, kShop)), "Hub error (409): Order ORD-20240403-HUB-A002 is already Completed.");
    EXPECT_EQ(stored(a2)->items[0].qty, 1.0);
    EXPECT_EQ(reserved(lamb), 3.0);

}

// Eight terminals draw numbers and post their orders at the same time.
QCoro::Task<> placeOrders(LocalNetworkService* t, int terminal, int count, qint64 beefId, std::shared_ptr<QStringList> accepted,
                          std::shared_ptr<QStringList> failures, std::shared_ptr<int> done) {
    for (int i = 0; i < count; ++i) {
        QCoro::Task<std::optional<QString>> drawing = t->fetchNextOrderSequence();
        const std::optional<QString> number = co_await std::move(drawing);
        if (!number) {
            *failures << QStringLiteral("no number");
            continue;
        }
        PreOrder o = orderOf(*number, {line(beefId, 1)}, DateTime::local(2024, 4, 3, 9, terminal, i));
        o.terminalId = QStringLiteral("T%1").arg(terminal);
        try {
            QCoro::Task<bool> sending = t->sendPreOrderToMain(o, kShop);
            if (co_await std::move(sending)) *accepted << *number;
            else *failures << *number + QStringLiteral(" not accepted");
        } catch (const std::exception& e) {
            *failures << *number + QStringLiteral(": ") + errorText(e);
        }
    }
    ++*done;
}

TEST_F(HubLinkTest, EightTerminalsDrawingAndPostingAtOnceGetUniqueNumbersAndEveryOrderIsStoredOnce) {
    startMain();
    constexpr int kTerminals = 8, kEach = 25;
    auto accepted = std::make_shared<QStringList>();
    auto failures = std::make_shared<QStringList>();
    auto done = std::make_shared<int>(0);
    for (int i = 0; i < kTerminals; ++i) terminal();
    std::vector<QCoro::Task<>> running;
    for (int i = 0; i < kTerminals; ++i)
        running.push_back(placeOrders(terminals[i].get(), i, kEach, beef, accepted, failures, done));
    ASSERT_TRUE(waitFor([&] { return *done == kTerminals; }, 120000));

    EXPECT_TRUE(failures->isEmpty()) << failures->join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(accepted->size(), kTerminals * kEach);
    EXPECT_EQ(QSet<QString>(accepted->begin(), accepted->end()).size(), accepted->size()) << "a number was handed out twice";
    EXPECT_EQ(value("SELECT COUNT(*) FROM pre_orders").get<qint64>(), kTerminals * kEach);
    EXPECT_EQ(value("SELECT COUNT(DISTINCT order_barcode) FROM pre_orders").get<qint64>(), kTerminals * kEach);
    for (const QString& number : *accepted) ASSERT_TRUE(stored(number).has_value()) << number.toStdString();
    EXPECT_DOUBLE_EQ(reserved(beef), kTerminals * kEach);
}

// ---- Remote status changes only move forward ----

TEST_F(HubLinkTest, RemoteStatusChangesOnlyMoveAnOrderForward) {
    startMain();
    auto& t = terminal();
    struct Case {
        const char* from;
        const char* asked;  // a status, or "cancel"
        const char* told;
        const char* after;
    };
    const Case cases[] = {
        {"Pending", "Processing", "accepted", "Processing"},
        {"Pending", "Ready for Collection", "accepted", "Ready for Collection"},
        {"Ready for Collection", "Completed", "accepted", "Completed"},
        {"Processing", "Processing", "accepted", "Processing"},  // a repeat changes nothing
        {"Processing", "Pending", "Hub error (409): Order %1 is already Processing.", "Processing"},
        {"Ready for Collection", "Processing", "Hub error (409): Order %1 is already Ready for Collection.",
         "Ready for Collection"},
        {"Completed", "Pending", "Hub error (409): Order %1 is already Completed.", "Completed"},
        {"Completed", "Processing", "Hub error (409): Order %1 is already Completed.", "Completed"},
        {"Cancelled", "Ready for Collection", "Hub error (409): Order %1 is already Cancelled.", "Cancelled"},
        {"Cancelled", "Completed", "Hub error (409): Order %1 is already Cancelled.", "Cancelled"},
        {"Processing", "Cancelled", "accepted", "Processing"},  // a cancellation has its own request
        {"Processing", "cancel", "accepted", "Cancelled"},
        {"Cancelled", "cancel", "accepted", "Cancelled"},
        {"Completed", "cancel", "Hub error (409): Order %1 is already Completed.", "Completed"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString number = QStringLiteral("ORD-20240305-HUB-B%1").arg(++n, 3, 10, QLatin1Char('0'));
        SCOPED_TRACE(QStringLiteral("%1 then %2").arg(c.from, c.asked).toStdString());
        const qint64 id = DatabaseService::instance().insertPreOrder(orderOf(number, {line(beef, 2)}));
        DatabaseService::instance().updatePreOrderStatus(id, QString::fromLatin1(c.from));
        const double held = reserved(beef);
        const QString asked = QString::fromLatin1(c.asked);
        const QString told = asked == QLatin1String("cancel") ? outcome(t.cancelPreOrderOnMain(number, kShop))
                                                              : outcome(t.updatePreOrderStatusOnMain(number, asked, kShop));
        EXPECT_EQ(told, QString::fromLatin1(c.told).arg(number));
        EXPECT_EQ(stored(number)->status, c.after);
        // Only leaving the active statuses releases the stock; nothing reserves it again.
        const bool released = QLatin1String(c.after) != QLatin1String(c.from) &&
                              (QLatin1String(c.after) == QLatin1String("Completed") || QLatin1String(c.after) == QLatin1String("Cancelled"));
        EXPECT_EQ(reserved(beef), released ? held - 2 : held);
    }
}

// The main till's own list follows the stock other terminals' orders hold: its badges and its
// reserved-stock warning read that list.
TEST_F(HubLinkTest, TheMainTillsListCountsTheStockOrdersFromOtherTerminalsHold) {
    auto& p = startMain();
    auto& t = terminal();
    const auto shownReserve = [&p](qint64 id) {
        for (const auto& item : p.items())
            if (item.id == id) return item.reservedQuantity;
        return -1.0;
    };
    ASSERT_EQ(shownReserve(beef), 0.0);
    const QString number = QStringLiteral("ORD-20240403-HUB-C001");
    ASSERT_EQ(outcome(t.sendPreOrderToMain(orderOf(number, {line(beef, 2), line(lamb, 1.5)}), kShop)), "accepted");
    EXPECT_TRUE(waitFor([&] { return shownReserve(beef) == 2.0 && shownReserve(lamb) == 1.5; }));
    ASSERT_EQ(outcome(t.cancelPreOrderOnMain(number, kShop)), "accepted");
    EXPECT_TRUE(waitFor([&] { return shownReserve(beef) == 0.0 && shownReserve(lamb) == 0.0; }));
}

// ---- The ordering terminal's own copies ----

// A hub played by hand on a free port, and an ordering terminal whose store state follows it.
struct OrderingTerminalTest : HubLinkTest {
    std::unique_ptr<LocalNetworkService> hub;
    QMap<QString, PreOrder> held;  // what the main terminal holds

    InventoryProvider& startOrderingTerminal() {
        hub = std::make_unique<LocalNetworkService>(loopbackConfig());
        hub->setHubKey(kKey);
        hub->startServer(kShop);
        hub->orderReceiver = [this](const PreOrder& o) {
            PreOrder kept = o;
            kept.id = held.contains(o.orderBarcode) ? held[o.orderBarcode].id : std::optional<qint64>(900 + held.size());
            held.insert(o.orderBarcode, kept);
        };
        hub->activeOrdersProvider = [this] {
            QList<PreOrder> out;
            for (const auto& o : std::as_const(held))
                if (o.status != QLatin1String("Completed") && o.status != QLatin1String("Cancelled")) out << o;
            return out;
        };
        hub->orderStatusesProvider = [this](const QStringList& numbers) {
            QMap<QString, QString> out;
            for (const auto& n : numbers)
                if (held.contains(n)) out.insert(n, held[n].status);
            return out;
        };
        setConfig(QStringLiteral("terminal_role"), QString::number(enumIndex(TerminalRole::ordering)));
        setConfig(QStringLiteral("manual_main_terminal_ip"), QStringLiteral("127.0.0.1"));
        LocalNetworkService::Config c = loopbackConfig();
        c.hubPort = hub->hubListeningPort();
        LocalNetworkService::setInstance(std::make_shared<LocalNetworkService>(c));
        InventoryProvider::Timing timing;
        timing.hubPollMs = 40;
        auto& p = start(timing);
        EXPECT_TRUE(waitFor([&] { return p.mainTerminalIp() == QLatin1String("127.0.0.1"); }));
        return p;
    }
    double shownReserved(qint64 item) {
        for (const auto& i : provider->items())
            if (i.id == item) return i.reservedQuantity;
        return -1;
    }
};

TEST_F(OrderingTerminalTest, OrdersTheHubNoLongerListsLeaveTheTerminalsListAndItsReservations) {
    auto& p = startOrderingTerminal();
    const QStringList numbers{"ORD-20240305-HUB-C001", "ORD-20240305-HUB-C002", "ORD-20240305-HUB-C003",
                              "ORD-20240305-HUB-C004"};
    for (int i = 0; i < numbers.size(); ++i)
        runTask(p.savePreOrder(orderOf(numbers[i], {line(beef, 1.5, true)}, DateTime::local(2024, 3, 5, 9, i))));
    EXPECT_TRUE(waitFor([&] { return p.preOrders().size() == 4; }));
    EXPECT_DOUBLE_EQ(reserved(beef), 6.0);

    // At the main terminal: C001 collected at the till, C002 voided, C003 still waiting, and
    // C004 gone from its store (nothing to tell, so nothing is guessed).
    held[numbers[0]].status = QStringLiteral("Completed");
    held[numbers[1]].status = QStringLiteral("Cancelled");
    held.remove(numbers[3]);
    EXPECT_TRUE(waitFor([&] { return stored(numbers[0])->status == QLatin1String("Completed"); }));
    EXPECT_TRUE(waitFor([&] { return stored(numbers[1])->status == QLatin1String("Cancelled"); }));
    EXPECT_TRUE(waitFor([&] { return p.preOrders().size() == 1; }));
    EXPECT_EQ(p.preOrders()[0].orderBarcode, numbers[2]);
    EXPECT_EQ(stored(numbers[2])->status, "Pending");
    EXPECT_EQ(stored(numbers[3])->status, "Pending");
    EXPECT_DOUBLE_EQ(reserved(beef), 3.0);
    EXPECT_TRUE(waitFor([&] { return shownReserved(beef) == 3.0; }));  // the catalogue's "Res:"

    // The board's final filters list this terminal's ended orders; the others the hub's list.
    PendingOrdersState board(p);
    const auto shown = [&](const char* filter) {
        board.setStatusFilter(QString::fromLatin1(filter));
        QStringList out;
        for (const auto& o : board.shownOrders()) out << o.orderBarcode;
        return out;
    };
    EXPECT_EQ(shown("Completed"), QStringList{numbers[0]});
    EXPECT_EQ(shown("Cancelled"), QStringList{numbers[1]});
    EXPECT_EQ(shown("Pending"), QStringList{numbers[2]});
    EXPECT_EQ(shown("All"), QStringList{numbers[2]});

    // After a restart the ended orders hold nothing back.
    EXPECT_TRUE(waitFor([&] { return !p.isLoading(); }));  // the catalogue read that followed is over
    provider.reset();
    processEvents(5);
    auto& again = start();
    EXPECT_TRUE(waitFor([&] { return again.mainTerminalIp() == QLatin1String("127.0.0.1"); }));
    EXPECT_DOUBLE_EQ(shownReserved(beef), 3.0);
}

// A refusal is the main terminal's answer, not a fault of the network: the terminal shows its
// reason at once, without asking again, and keeps nothing.
TEST_F(OrderingTerminalTest, ARefusedOrderShowsTheReasonAtOnceAndIsNotKept) {
    auto& p = startOrderingTerminal();
    int asked = 0;
    hub->orderReceiver = [&](const PreOrder& o) {
        ++asked;
        throw HubRefusal(409, QStringLiteral("Order number %1 is already used by another order.").arg(o.orderBarcode));
    };
    const QString number = QStringLiteral("ORD-20240403-HUB-E001");
    QString told;
    try {
        runTask(p.savePreOrder(orderOf(number, {line(beef, 1)})));
    } catch (const AppError& e) {
        told = e.message();
    }
    EXPECT_EQ(told, "Order number ORD-20240403-HUB-E001 is already used by another order.");
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(stored(number).has_value());
    EXPECT_DOUBLE_EQ(reserved(beef), 0.0);
}

// While the hub cannot be reached nothing is taken for ended.
TEST_F(OrderingTerminalTest, AnUnreachableHubEndsNothing) {
    auto& p = startOrderingTerminal();
    const QString number = QStringLiteral("ORD-20240305-HUB-D001");
    runTask(p.savePreOrder(orderOf(number, {line(beef, 2)})));
    hub->stopServer();
    EXPECT_TRUE(waitFor([&] { return p.preOrders().isEmpty(); }));  // the poll finds no hub
    processEvents(200);
    EXPECT_EQ(stored(number)->status, "Pending");
    EXPECT_DOUBLE_EQ(reserved(beef), 2.0);
}

}  // namespace
