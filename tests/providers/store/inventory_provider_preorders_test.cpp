/*
 * Tests pre-order handling on standalone, main (hub) and ordering terminals. RecordingHub replaces
 * the LocalNetworkService singleton: it logs each request with a timestamp and answers from a
 * script. SilentPlayer replaces the audio player so announcements are recorded by asset name.
 * PreOrderTest installs both before the provider starts, and on teardown waits for sounds to go
 * quiet, destroys the provider, then detaches the hub. Tests pick a terminal role through config,
 * start with shortened hub timing, and check stored rows, reserved stock, hub calls, console notes
 * and played sounds.
 */
#include <QElapsedTimer>

#include "providers/store/pre_order_samples.h"
#include "providers/store/provider_fixture.h"
#include "services/audio_alert_service.h"
#include "support/app_error.h"
#include "testlib/console_capture.h"

namespace {

// What the silent player was asked to play, and when last.
struct PlayLog {
    // Asset names in the order they were requested.
    QStringList assets;
    // Restarted on every play; invalid until the first sound.
    QElapsedTimer sinceLast;
    // An announcement pauses at most 300 ms between its sounds.
    bool quiet() const { return !sinceLast.isValid() || sinceLast.elapsed() > 400; }
};

// Plays nothing; keeps the names of the sounds asked for.
class SilentPlayer : public AudioPlayer {
public:
    // The log is shared with the fixture, so the test can still read it after the audio service
    // takes ownership of the player.
    explicit SilentPlayer(std::shared_ptr<PlayLog> log) : log_(std::move(log)) {}
    void setPlaybackRate(double) override {}
    // Records the name and restarts the timer, then completes at once without waiting for any
    // playback.
    QCoro::Task<> play(const QString& asset) override {
        log_->assets.append(asset);
        log_->sinceLast.start();
        co_return;
    }

private:
    std::shared_ptr<PlayLog> log_;
};

// The hub as the store state sees it: records each request and answers from a script.
class RecordingHub : public LocalNetworkService {
public:
    // accept makes a request return true, reject makes it return false, and fail throws AppError
    // carrying `failure`.
    enum class Answer { accept, reject, fail };
    // atMs is the number of milliseconds since this hub was built, taken from clock_.
    struct Call {
        QString request;
        QString orderNumber;
        QString status;
        QString branchId;
        qint64 atMs;
    };

    QList<Call> calls;
    QList<Answer> script;  // one answer per request; then `otherwise`
    Answer otherwise = Answer::accept;
    // The message of every thrown AppError. Its default maps to the unreachable-hub text in the
    // error cases below.
    QString failure = QStringLiteral("Connection refused");
    // Returned by fetchActivePreOrders as the hub's current list.
    QList<PreOrder> active;
    // An empty optional stands for a hub that gives no answer.
    std::optional<QString> sequence;
    int sequenceAsks = 0;
    QMap<QString, QString> statuses;  // what the status query answers
    // Each list of numbers asked about, in order.
    QList<QStringList> statusAsks;
    // When true a ping succeeds and the pinged address becomes the hub address.
    bool answersPing = false;
    QStringList pinged, discoveries, serversStarted;
    int stops = 0;

    // Starts the clock that timestamps every call.
    RecordingHub() { clock_.start(); }
    // Stores the address in the inherited keyRefusedBy_; the key test sets it together with
    // forgetHub.
    void refuseKeyAt(const QString& address) { keyRefusedBy_ = address; }
    // Clears the inherited hub address, so the service knows no hub.
    void forgetHub() { mainTerminalIp_.clear(); }

    // Records the branch and marks the server running, which isServerRunning later reports.
    void startServer(const QString& branchId) override {
        serversStarted << branchId;
        serverRunning_ = true;
    }
    void stopServer() override {
        ++stops;
        serverRunning_ = false;
    }
    // Only records the branch; nothing is discovered until announce is called.
    void startDiscovery(const QString& branchId) override { discoveries << branchId; }
    // Every ping is logged, whether or not it succeeds.
    QCoro::Task<bool> testConnection(QString address) override {
        pinged << address;
        if (answersPing) mainTerminalIp_ = address;
        co_return answersPing;
    }
    // The save, status and cancel requests all go through answer with their kind, so they share
    // one script and one call log.
    QCoro::Task<bool> sendPreOrderToMain(PreOrder order, QString branchId) override {
        co_return answer("send", order.orderBarcode, {}, branchId);
    }
    QCoro::Task<bool> updatePreOrderStatusOnMain(QString number, QString status, QString branchId) override {
        co_return answer("status", number, status, branchId);
    }
    QCoro::Task<bool> cancelPreOrderOnMain(QString number, QString branchId) override {
        co_return answer("cancel", number, {}, branchId);
    }
    // Copies first: g++ 12 moves a member named in co_return.
    QCoro::Task<QList<PreOrder>> fetchActivePreOrders() override {
        QList<PreOrder> answer = active;
        co_return answer;
    }
    // Counts each request, including the ones answered with nothing.
    QCoro::Task<std::optional<QString>> fetchNextOrderSequence() override {
        ++sequenceAsks;
        std::optional<QString> answer = sequence;
        co_return answer;
    }
    // Unknown numbers are left out of the answer rather than reported as errors.
    QCoro::Task<std::optional<QMap<QString, QString>>> fetchOrderStatuses(QStringList numbers) override {
        statusAsks << numbers;
        QMap<QString, QString> answer;
        for (const auto& number : numbers)
            if (statuses.contains(number)) answer.insert(number, statuses.value(number));
        co_return answer;
    }

    // The address is set before the signal is emitted, so handlers that read it see the new hub.
    void announce(const QString& address) {
        mainTerminalIp_ = address;
        emit mainTerminalDiscovery(address);
    }
    // Milliseconds between consecutive requests.
    QList<qint64> gaps() const {
        QList<qint64> out;
        for (qsizetype i = 1; i < calls.size(); ++i) out << calls[i].atMs - calls[i - 1].atMs;
        return out;
    }

private:
    // The call is logged before the answer is chosen, so failed attempts are counted too. Scripted
    // answers are used front first; after they run out, `otherwise` applies.
    bool answer(const char* request, const QString& number, const QString& status, const QString& branchId) {
        calls.append({QString::fromLatin1(request), number, status, branchId, clock_.elapsed()});
        const Answer a = script.isEmpty() ? otherwise : script.takeFirst();
        if (a == Answer::fail) throw AppError(failure);
        return a == Answer::accept;
    }
    QElapsedTimer clock_;
};

using pre_order_samples::line;
using pre_order_samples::order;

// Each test gets a fresh hub, play log and stocked item, all in place before any start().
struct PreOrderTest : ProviderTest {
    std::shared_ptr<RecordingHub> hub = std::make_shared<RecordingHub>();
    std::shared_ptr<PlayLog> played = std::make_shared<PlayLog>();
    // Id of the Beef item whose reservedQuantity the tests follow.
    qint64 beef = 0;

    // The hub and silent player must be installed before start() so the provider uses them.
    PreOrderTest() {
        LocalNetworkService::setInstance(hub);
        AudioAlertService::resetForTests(std::make_unique<SilentPlayer>(played));
        beef = addItem(QStringLiteral("Beef"), 50);
    }
    // The provider is destroyed before the hub is detached, and the short event pass lets pending
    // events run while the hub is still installed.
    ~PreOrderTest() override {
        waitFor([&] { return played->quiet(); });  // the next test replaces the player
        provider.reset();
        processEvents(5);
        LocalNetworkService::setInstance(nullptr);
    }

    // Stores the role as its enum index and the link flag as "true" or "false". The provider reads
    // both when it starts, so this call has to come before start().
    void useRole(TerminalRole role, bool p2p = true) {
        setConfig(QStringLiteral("terminal_role"), QString::number(enumIndex(role)));
        setConfig(QStringLiteral("is_p2p_preorder_enabled"), p2p ? QStringLiteral("true") : QStringLiteral("false"));
    }
    // hubSecondMs sets how long one second of retry pause lasts, and hubPollMs sets the status
    // poll interval.
    InventoryProvider& startWithFastHub(int secondMs = 1000) {
        InventoryProvider::Timing timing;
        timing.hubSecondMs = secondMs;
        timing.hubPollMs = 30;
        return start(timing);
    }
    // An ordering terminal that has found its hub and shows the hub's list.
    InventoryProvider& startConnectedOrderingTerminal(int secondMs = 1000) {
        useRole(TerminalRole::ordering);
        auto& p = startWithFastHub(secondMs);
        // The hub is announced before loading, so the list comes from hub->active.
        hub->announce(QStringLiteral("192.168.1.10"));
        runTask(p.loadPreOrders());
        return p;
    }
    qint64 storedOrders() { return value("SELECT COUNT(*) FROM pre_orders").get<qint64>(); }
    QString storedStatus(const QString& number) {
        // Empty text does not come back; the status is read by order number.
        return qstr(value("SELECT status FROM pre_orders WHERE order_barcode = ?", {number}).get<std::string>());
    }
    double reserved(qint64 item) { return value("SELECT reservedQuantity FROM items WHERE id = ?", {item}).get<double>(); }
    bool announced(const QString& asset) { return played->assets.contains(asset); }
};

// Unlike PeopleTest's helper, this one catches only AppError, so any other exception fails the
// test. A task that succeeds yields "(no failure)".
template <typename T>
QString failureOf(QCoro::Task<T>&& task) {
    try {
        runTask(std::move(task));
    } catch (const AppError& e) {
        return e.message();
    }
    return QStringLiteral("(no failure)");
}

// ---- Standalone and main terminals ----

TEST_F(PreOrderTest, AStandaloneSaveStoresReservesAnnouncesAndIsIdempotent) {
    // On the default standalone role, a save stores the order, reserves 2 Beef, lists it, counts
    // it as pending and plays the added sound, with no hub request. Saving the same order again
    // returns the same id without a second row or a second reservation.
    auto& p = startWithFastHub();
    const PreOrder o = order(QStringLiteral("ORD-20240305-HUB-A001"), {line(beef, 2)});
    const qint64 id = runTask(p.savePreOrder(o));
    EXPECT_GT(id, 0);
    EXPECT_EQ(reserved(beef), 2.0);
    ASSERT_EQ(p.preOrders().size(), 1);
    EXPECT_EQ(p.preOrders()[0].id, id);
    EXPECT_EQ(p.pendingPreOrderCount(), 1);
    EXPECT_TRUE(waitFor([&] { return announced("audio/order_added.mp3"); }));
    EXPECT_TRUE(hub->calls.isEmpty());

    EXPECT_EQ(runTask(p.savePreOrder(o)), id);  // the same order again
    EXPECT_EQ(storedOrders(), 1);
    EXPECT_EQ(reserved(beef), 2.0);
}

// The same number with different lines is refused instead of being treated as a repeat, and the
// first reservation of 2 stays.
TEST_F(PreOrderTest, AnotherOrderWithAStoredNumberIsRefusedNotDropped) {
    auto& p = startWithFastHub();
    runTask(p.savePreOrder(order(QStringLiteral("ORD-20240305-HUB-A001"), {line(beef, 2)})));
    const QString error =
        failureOf(p.savePreOrder(order(QStringLiteral("ORD-20240305-HUB-A001"), {line(beef, 5)})));
    EXPECT_EQ(error, "Order number ORD-20240305-HUB-A001 is already used by another order.");
    EXPECT_EQ(storedOrders(), 1);
    EXPECT_EQ(reserved(beef), 2.0);
}

// Pending, Processing and Ready all count as pending. The list is sorted newest first by order
// time: b (9:00), a (8:00), c (7:00). Completing b and cancelling a release their reservations, so
// 3 − 1 − 1 = 1 remains.
TEST_F(PreOrderTest, PendingCountsEveryActiveStatusNewestFirst) {
    auto& p = startWithFastHub();
    const qint64 a = runTask(p.savePreOrder(order("ORD-1", {line(beef, 1)}, DateTime::local(2024, 3, 5, 8))));
    const qint64 b = runTask(p.savePreOrder(order("ORD-2", {line(beef, 1)}, DateTime::local(2024, 3, 5, 9))));
    const qint64 c = runTask(p.savePreOrder(order("ORD-3", {line(beef, 1)}, DateTime::local(2024, 3, 5, 7))));
    runTask(p.markPreOrderAsProcessing(a));
    runTask(p.markPreOrderAsReadyForCollection(c));
    ASSERT_EQ(p.pendingPreOrderCount(), 3);
    EXPECT_EQ(p.preOrders()[0].id, b);
    EXPECT_EQ(p.preOrders()[2].id, c);
    runTask(p.completePreOrder(b));
    runTask(p.cancelPreOrder(a));
    EXPECT_EQ(p.pendingPreOrderCount(), 1);
    EXPECT_EQ(reserved(beef), 1.0);

    // Already ready: nothing happens.
    ConsoleCapture console;
    runTask(p.markPreOrderAsReadyForCollection(c));
    EXPECT_TRUE(console.has("Order ORD-3 is already ready. Skipping."));
}

// ---- Networked terminals: attempts, pauses and user texts ----

struct HubCase {
    const char* operation;
    int attempts;
    int pauseUnits;  // seconds of pause between attempts
    const char* note;
};

// Each task is held in a local and moved into co_await. Any name that is not listed runs cancel.
QCoro::Task<> runOperation(InventoryProvider& p, QString operation, PreOrder o, qint64 id) {
    if (operation == "save") {
        QCoro::Task<qint64> t = p.savePreOrder(o);
        co_await std::move(t);
    } else if (operation == "update") {
        QCoro::Task<> t = p.updatePreOrder(o);
        co_await std::move(t);
    } else if (operation == "processing") {
        QCoro::Task<> t = p.markPreOrderAsProcessing(id);
        co_await std::move(t);
    } else if (operation == "ready") {
        QCoro::Task<> t = p.markPreOrderAsReadyForCollection(id);
        co_await std::move(t);
    } else if (operation == "complete") {
        QCoro::Task<> t = p.completePreOrder(id);
        co_await std::move(t);
    } else {
        QCoro::Task<> t = p.cancelPreOrder(id);
        co_await std::move(t);
    }
}

// With every request failing, each operation is tried a fixed number of times with a fixed pause
// between tries. With unitMs 300, a two-unit pause must fall between 540 ms (2 × 300 × 9/10) and
// just under 900 ms ((2 + 1) × 300). "ready" makes two attempts one unit apart, and neither
// "processing" nor "ready" prints a note.
TEST_F(PreOrderTest, AnUnreachableHubIsTriedWithEachOperationsAttemptsAndPauses) {
    constexpr int unitMs = 300;  // wide enough that a loaded machine's late timers stay inside one unit
    PreOrder listed = order(QStringLiteral("ORD-20240305-HUB-C003"), {line(beef, 1)});
    // 77 is the hub's id for this order; the operations that work by id use it.
    listed.id = 77;
    hub->active = {listed};
    auto& p = startConnectedOrderingTerminal(unitMs);
    ASSERT_EQ(p.preOrders().size(), 1);
    hub->otherwise = RecordingHub::Answer::fail;

    const HubCase cases[] = {
        {"save", 3, 2, "P2P Save Attempt %1 failed, retrying in 2s..."},
        {"update", 3, 2, "P2P Update Attempt %1 failed, retrying in 2s..."},
        {"processing", 3, 2, nullptr},
        {"ready", 2, 1, nullptr},
        {"complete", 3, 2, nullptr},
        {"cancel", 3, 2, "P2P Cancel Attempt %1 failed, retrying in 2s..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        hub->calls.clear();
        ConsoleCapture console;
        // Each thrown "Connection refused" ends as the unreachable-hub text.
        EXPECT_EQ(failureOf(runOperation(p, QString::fromLatin1(c.operation), listed, 77)),
                  "Main Hub unreachable. Check WiFi.");
        ASSERT_EQ(hub->calls.size(), c.attempts);
        for (const qint64 gap : hub->gaps()) {
            EXPECT_GE(gap, c.pauseUnits * unitMs * 9 / 10);
            EXPECT_LT(gap, (c.pauseUnits + 1) * unitMs);
        }
        for (const auto& call : hub->calls) {
            EXPECT_EQ(call.orderNumber, "ORD-20240305-HUB-C003");
            EXPECT_EQ(call.branchId, "LOCAL_SHOP");
        }
        // Notes are printed after attempts 1 and 2 only; the last failure starts no retry.
        if (c.note) {
            const QString note = QString::fromLatin1(c.note);
            EXPECT_TRUE(console.has(note.arg(1)));
            EXPECT_TRUE(console.has(note.arg(2)));
            EXPECT_FALSE(console.has(note.arg(3)));
        }
    }
    EXPECT_EQ(hub->calls.last().request, "cancel");
    EXPECT_EQ(storedOrders(), 0);  // nothing reached this terminal's store
    EXPECT_EQ(reserved(beef), 0.0);
}

// A refusal is retried with no pause. QCoro tasks start eagerly, so all three calls are recorded
// before the task is awaited.
TEST_F(PreOrderTest, ARejectionIsAskedAgainAtOnceAndTheLastRefusalIsShown) {
    auto& p = startConnectedOrderingTerminal();
    hub->otherwise = RecordingHub::Answer::reject;
    const PreOrder o = order(QStringLiteral("ORD-20240305-HUB-A002"), {line(beef, 1)});
    QCoro::Task<qint64> save = p.savePreOrder(o);
    EXPECT_EQ(hub->calls.size(), 3);  // all three before any timer could run
    EXPECT_EQ(failureOf(std::move(save)), "P2P Sync Error: Main Terminal rejected the order.");
    EXPECT_EQ(storedOrders(), 0);

    // A refusal followed by acceptance stores the terminal's own copy.
    hub->calls.clear();
    // One refusal then acceptance takes two calls, and only after acceptance is a local copy
    // stored.
    hub->script = {RecordingHub::Answer::reject, RecordingHub::Answer::accept};
    const qint64 id = runTask(p.savePreOrder(o));
    EXPECT_EQ(hub->calls.size(), 2);
    EXPECT_EQ(storedOrders(), 1);
    EXPECT_EQ(p.findPreOrderByBarcode(o.orderBarcode)->id, id);
    EXPECT_FALSE(announced("audio/order_added.mp3"));  // an ordering terminal does not announce
}

// The key set on this terminal only: the hub refused it, so no hub address was ever adopted and
// the link sends nothing; the user is told about the key, not about a rejected order.
TEST_F(PreOrderTest, WithoutAHubBecauseTheKeyWasRefusedTheKeyIsNamed) {
    auto& p = startConnectedOrderingTerminal();
    const PreOrder o = order(QStringLiteral("ORD-20240305-HUB-A002"), {line(beef, 1)});
    hub->otherwise = RecordingHub::Answer::reject;
    hub->forgetHub();
    hub->refuseKeyAt(QStringLiteral("192.168.1.10"));
    // With no known hub and a refused key, the rejection is reported as the key problem.
    EXPECT_EQ(failureOf(p.savePreOrder(o)), "Hub key mismatch. Check the hub key in LOCAL NETWORK.");
    // A hub that is known and rejects the order is not about the key.
    hub->announce(QStringLiteral("192.168.1.10"));
    EXPECT_EQ(failureOf(p.savePreOrder(o)), "P2P Sync Error: Main Terminal rejected the order.");
    EXPECT_EQ(storedOrders(), 0);
}

// Status-500 messages keep the text after the prefix, with a leading "Exception: " removed. A 403
// or "Branch Mismatch" becomes a branch conflict unless the text names the key. Socket and refused
// connections become unreachable, and timeouts have their own text. Other hub errors get a generic
// text, and any remaining text gets the "P2P Sync Error: " prefix.
TEST_F(PreOrderTest, HubErrorsBecomeUserTexts) {
    const std::pair<const char*, const char*> cases[] = {
        {"Exception: Hub error (500): Request failed", "Request failed"},
        {"Hub error (500): Stock: 2 left (ask)", "Stock: 2 left (ask)"},
        {"Hub error (403): Forbidden", "Conflicting branch setup."},
        {"Branch Mismatch", "Conflicting branch setup."},
        {"Hub error (403): Hub key mismatch", "Hub key mismatch. Check the hub key in LOCAL NETWORK."},
        {"SocketException: Connection failed", "Main Hub unreachable. Check WiFi."},
        {"Connection refused", "Main Hub unreachable. Check WiFi."},
        {"TimeoutException after 0:00:05", "Connection timed out."},
        {"hub error without status", "Main Hub returned an error."},
        {"Hub error: the reply from 192.168.1.10 is over 16 MB", "Main Hub returned an error."},
        {"Main Terminal rejected the order.", "P2P Sync Error: Main Terminal rejected the order."},
        {"Main Terminal IP unknown", "P2P Sync Error: Main Terminal IP unknown"},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(InventoryProvider::_handleP2PError(error), text) << error;
}

// The hub's id can equal a local id of a different order. Operations must therefore find this
// terminal's own copy by order number; the local order ORD-OTHER holds the hub's id to catch a
// lookup by id.
TEST_F(PreOrderTest, ANetworkedTerminalChangesItsOwnCopyFoundByNumberNeverAnotherOrderWithTheHubsId) {
    auto& p = startConnectedOrderingTerminal();
    const PreOrder mine = order(QStringLiteral("ORD-20240305-HUB-B004"), {line(beef, 2)});
    const qint64 ownId = runTask(p.savePreOrder(mine));
    // An unrelated local order that happens to carry the id the hub uses for ours.
    db().insert("pre_orders", Json{{"id", ownId + 40}, {"order_barcode", "ORD-OTHER"}, {"dateTime", "2024-03-05T08:00:00.000"},
                                   {"totalAmount", 1.0}, {"status", "Pending"}});
    PreOrder atHub = mine;
    atHub.id = ownId + 40;
    hub->active = {atHub};
    runTask(p.loadPreOrders());
    ASSERT_EQ(p.preOrders().size(), 1);

    // The status change lands on the copy with the same number; ORD-OTHER stays Pending.
    runTask(p.markPreOrderAsProcessing(ownId + 40));
    EXPECT_EQ(storedStatus("ORD-20240305-HUB-B004"), "Processing");
    EXPECT_EQ(storedStatus("ORD-OTHER"), "Pending");
    EXPECT_EQ(hub->calls.last().status, "Processing");

    PreOrder edited = atHub;
    edited.items = {line(beef, 3)};
    // Editing raises the reservation from 2 to 3 and keeps the local id.
    runTask(p.updatePreOrder(edited));
    EXPECT_EQ(reserved(beef), 3.0);
    EXPECT_EQ(p.findPreOrderByBarcode("ORD-20240305-HUB-B004")->id, ownId);
    EXPECT_EQ(p.findPreOrderByBarcode("ORD-OTHER")->items.size(), 0);

    // Cancelling releases all 3 reserved Beef.
    runTask(p.cancelPreOrder(ownId + 40));
    EXPECT_EQ(storedStatus("ORD-20240305-HUB-B004"), "Cancelled");
    EXPECT_EQ(storedStatus("ORD-OTHER"), "Pending");
    EXPECT_EQ(reserved(beef), 0.0);
}

// ---- Order numbers ----

TEST_F(PreOrderTest, TheLocalCounterRunsNineNumbersALetterAndStartsEachDayAtA001) {
    // When the stored day is missing or older, the counter restarts at A001. On the same day it
    // counts up: C004 becomes C005, A009 becomes B001, J009 becomes K001 and Y009 becomes Z001.
    // The stored day, letter and number follow each result; the letter sits at index 17, right
    // after the 17-character prefix.
    auto& p = startWithFastHub();
    struct Case {
        std::optional<const char*> day;
        const char* letter;
        int number;
        const char* expected;
    };
    const Case cases[] = {
        {std::nullopt, "C", 4, "ORD-20240305-HUB-A001"},
        {"20240304", "C", 4, "ORD-20240305-HUB-A001"},
        {"20240305", "C", 4, "ORD-20240305-HUB-C005"},
        {"20240305", "A", 9, "ORD-20240305-HUB-B001"},
        // A001 was handed out earlier today: the counter goes on past "J", never round.
        {"20240305", "J", 9, "ORD-20240305-HUB-K001"},
        {"20240305", "Y", 9, "ORD-20240305-HUB-Z001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // Removed first so the case with no stored day really has none.
        env.prefs().remove("last_ord_seq_date");
        if (c.day) env.prefs().setString("last_ord_seq_date", *c.day);
        env.prefs().setString("last_ord_seq_letter", c.letter);
        env.prefs().setInt("last_ord_seq_number", c.number);
        const QString number = runTask(p.generateNextOrderSequence());
        EXPECT_EQ(number, c.expected);
        EXPECT_EQ(env.prefs().getString("last_ord_seq_date"), "20240305");
        EXPECT_EQ(env.prefs().getString("last_ord_seq_letter"), number.mid(17, 1));
        EXPECT_EQ(env.prefs().getInt("last_ord_seq_number"), number.right(3).toInt());
    }
    // Returns only the letter and number, and advances the counter from Z001 to Z002.
    EXPECT_EQ(p._generateLocalSequenceOnly(), "Z002");
    // A new day starts again at A001.
    env.clock().advanceSecs(24 * 3600);
    EXPECT_EQ(runTask(p.generateNextOrderSequence()), "ORD-20240306-HUB-A001");
}

// Numbers held by stored orders are skipped. From C004, C005 and C006 are taken, so the result is
// C007. From J009, K001 is taken, so the result is K002 and the counter stores K and 2.
TEST_F(PreOrderTest, TheCounterPassesOverNumbersThatStoredOrdersHold) {
    auto& p = startWithFastHub();
    auto& store = DatabaseService::instance();
    for (const char* n : {"ORD-20240305-HUB-C005", "ORD-20240305-HUB-C006", "ORD-20240305-HUB-A001"})
        store.insertPreOrder(order(n, {}));
    env.prefs().setString("last_ord_seq_date", "20240305");
    env.prefs().setString("last_ord_seq_letter", "C");
    env.prefs().setInt("last_ord_seq_number", 4);
    EXPECT_EQ(runTask(p.generateNextOrderSequence()), "ORD-20240305-HUB-C007");
    store.insertPreOrder(order("ORD-20240305-HUB-K001", {}));
    env.prefs().setString("last_ord_seq_letter", "J");
    env.prefs().setInt("last_ord_seq_number", 9);
    EXPECT_EQ(runTask(p.generateNextOrderSequence()), "ORD-20240305-HUB-K002");
    EXPECT_EQ(env.prefs().getString("last_ord_seq_letter"), "K");
    EXPECT_EQ(env.prefs().getInt("last_ord_seq_number"), 2);

    // Past "Z009" the day has no number left, not even one whose order never came.
    env.prefs().setString("last_ord_seq_letter", "Z");
    env.prefs().setInt("last_ord_seq_number", 8);
    // Z008 moves on to Z009; after that no number is left for the day, and only a new day yields
    // A001 again.
    EXPECT_EQ(runTask(p.generateNextOrderSequence()), "ORD-20240305-HUB-Z009");
    EXPECT_EQ(failureOf(p.generateNextOrderSequence()), "No order number is left for today.");
    env.clock().advanceSecs(24 * 3600);
    EXPECT_EQ(runTask(p.generateNextOrderSequence()), "ORD-20240306-HUB-A001");
}

// A full order number from the hub is used as it is and leaves the local counter alone. A short
// answer is given the date prefix. With no answer, the local counter supplies the next number
// after the A001 already handed out.
TEST_F(PreOrderTest, AConnectedTerminalTakesTheHubsNumberOnlyWhenItIsAnOrderNumber) {
    auto& p = startConnectedOrderingTerminal();
    hub->sequence = QStringLiteral("ORD-20240305-HUB-D004");
    EXPECT_EQ(runTask(p.generateNextOrderSequence()), "ORD-20240305-HUB-D004");
    EXPECT_FALSE(env.prefs().containsKey("last_ord_seq_date"));  // own counter untouched

    hub->sequence = QStringLiteral("A001");  // a hub without an answer function
    EXPECT_EQ(runTask(p.generateNextOrderSequence()), "ORD-20240305-HUB-A001");
    hub->sequence.reset();  // no answer
    EXPECT_EQ(runTask(p.generateNextOrderSequence()), "ORD-20240305-HUB-A002");
    // The hub is asked on every call, even after one gave no answer.
    EXPECT_EQ(hub->sequenceAsks, 3);
}

// ---- Fulfilment checks ----

TEST_F(PreOrderTest, ScansAreCappedAtTenPercentOverForWeighedAndExactlyForCountedLines) {
    auto& p = startWithFastHub();
    // With no active order every scan is refused.
    EXPECT_FALSE(p.validateScannedItem(beef, 1));
    EXPECT_FALSE(p.isOrderFullyValidated());

    PreOrder o = order("ORD-9", {line(1, 2.0, true), line(2, 3), line(3, 1.0, true), line(3, 2.0, true)});
    p.activatePreOrderFulfillment(o);
    EXPECT_EQ(p.scannedQuantities().size(), 3);
    EXPECT_TRUE(p.validateScannedItem(1, 1.5));
    EXPECT_TRUE(p.validateScannedItem(1, 1.0));
    // 1.5 + 1.0 would be 2.5, clipped to the 2.2 cap.
    EXPECT_DOUBLE_EQ(p.scannedQuantities()[1], 2.2);
    EXPECT_FALSE(p.validateScannedItem(1, 0.1));

    for (int i = 0; i < 3; ++i) EXPECT_TRUE(p.validateScannedItem(2, 1));
    EXPECT_FALSE(p.validateScannedItem(2, 1));
    EXPECT_EQ(p.scannedQuantities()[2], 3.0);
    EXPECT_FALSE(p.validateScannedItem(99, 1));  // not ordered
    EXPECT_FALSE(p.scannedQuantities().contains(99));

    // Two weighings of one item count together: 1 kg and 2 kg make 3 kg (3.3 kg at most).
    EXPECT_TRUE(p.validateScannedItem(3, 2.5));
    EXPECT_FALSE(p.isOrderFullyValidated());
    EXPECT_TRUE(p.validateScannedItem(3, 0.5));
    EXPECT_TRUE(p.isOrderFullyValidated());
    // Accepted and clipped to 3.3 (3.0 × 1.1).
    EXPECT_TRUE(p.validateScannedItem(3, 5));
    EXPECT_DOUBLE_EQ(p.scannedQuantities()[3], 3.3);

    // Activating another order replaces the previous scans; 9 against 5 ordered is clipped to 5.
    p.activatePreOrderFulfillment(order("ORD-10", {line(2, 5)}));
    EXPECT_TRUE(p.validateScannedItem(2, 9));
    EXPECT_EQ(p.scannedQuantities()[2], 5.0);
    p.clearActivePreOrder();
    EXPECT_FALSE(p.activePreOrder());
    EXPECT_TRUE(p.scannedQuantities().isEmpty());
    EXPECT_FALSE(p.isOrderFullyValidated());
}

// ---- The main terminal's hub ----

TEST_F(PreOrderTest, TheMainTerminalServesTheHubAndAppliesWhatOtherTerminalsSendOnce) {
    useRole(TerminalRole::main);
    DisplayProbe display;
    auto& p = startWithFastHub();
    EXPECT_EQ(hub->serversStarted, QStringList({"LOCAL_SHOP"}));
    for (int i = 0; i < 10; ++i) reload();
    EXPECT_EQ(hub->serversStarted.size(), 1);  // still running

    const QString number = QStringLiteral("ORD-20240305-HUB-A001");
    // The fixture invokes the hub's receiver as if another terminal sent the order. The main
    // terminal stores it, reserves stock, shows a notice and pushes the order to the status board.
    hub->orderReceiver(order(number, {line(beef, 2)}));
    ASSERT_TRUE(waitFor([&] { return !notices->shown.isEmpty(); }));
    processEvents(20);
    EXPECT_EQ(notices->shown, QStringList({"Order ORD-20240305-HUB-A001 received from Ordering Terminal."}));
    const qint64 id = *p.findPreOrderByBarcode(number)->id;
    EXPECT_EQ(reserved(beef), 2.0);
    const auto boards = display.withMethod("updateStatusBoard");
    ASSERT_FALSE(boards.empty());
    EXPECT_EQ(boards.back()["orders"][0]["order_barcode"], str(number));

    // The same number arriving again updates the existing order under the same id, with the new
    // status and reservation, and plays the adjusted sound.
    PreOrder edit = order(number, {line(beef, 4)});
    edit.status = QStringLiteral("Processing");
    hub->orderReceiver(edit);
    ASSERT_TRUE(waitFor([&] { return notices->shown.size() == 2; }));
    EXPECT_EQ(notices->shown.last(), "Order ORD-20240305-HUB-A001 updated from Ordering Terminal.");
    EXPECT_EQ(p.findPreOrderByBarcode(number)->id, id);
    EXPECT_EQ(storedStatus(number), "Processing");
    EXPECT_EQ(reserved(beef), 4.0);
    EXPECT_TRUE(waitFor([&] { return announced("audio/order_adjusted.mp3"); }));

    // A Cancelled status through the status receiver is ignored; Ready for Collection is stored
    // and announced.
    hub->statusReceiver(number, QStringLiteral("Cancelled"));
    processEvents(20);
    EXPECT_EQ(storedStatus(number), "Processing");
    hub->statusReceiver(number, QStringLiteral("Ready for Collection"));
    EXPECT_TRUE(waitFor([&] { return storedStatus(number) == "Ready for Collection"; }));
    EXPECT_TRUE(waitFor([&] { return announced("audio/ready_for_collection.mp3"); }));

    // The hub's answers come from this terminal's store and counter.
    EXPECT_EQ(hub->nextSequenceProvider(), "ORD-20240305-HUB-A002");  // A001 is taken
    // Only numbers this terminal stores are answered.
    const auto statuses = hub->orderStatusesProvider({number, "ORD-NONE"});
    EXPECT_EQ(statuses.size(), 1);
    EXPECT_EQ(statuses.value(number), "Ready for Collection");
    EXPECT_EQ(hub->activeOrdersProvider().size(), 1);

    // Cancelling an unknown number shows no notice. The real cancellation releases the reservation
    // and removes the order from the list.
    hub->cancellationReceiver(QStringLiteral("ORD-NONE"));
    hub->cancellationReceiver(number);
    ASSERT_TRUE(waitFor([&] { return notices->shown.size() == 3; }));
    processEvents(20);
    EXPECT_EQ(notices->shown.last(), "Order ORD-20240305-HUB-A001 was cancelled from Ordering Terminal.");
    EXPECT_EQ(storedStatus(number), "Cancelled");
    EXPECT_EQ(reserved(beef), 0.0);
    EXPECT_TRUE(p.preOrders().isEmpty());

    // Switching to an ordering role stops the hub.
    p.setTerminalRole(TerminalRole::ordering);
    EXPECT_TRUE(waitFor([&] { return !hub->isServerRunning(); }));
    // The role is stored as its enum index.
    EXPECT_EQ(config("terminal_role"), "2");
}

// ---- Ordering terminals finding and following the hub ----

TEST_F(PreOrderTest, AnOrderingTerminalFollowsTheHubItFindsAndEmptiesItsListWhenTheHubHasNone) {
    useRole(TerminalRole::ordering);
    setConfig(QStringLiteral("manual_main_terminal_ip"), QStringLiteral("10.0.0.9"));
    auto& p = startWithFastHub();
    EXPECT_EQ(hub->pinged, QStringList({"10.0.0.9"}));
    EXPECT_TRUE(p.mainTerminalIp().isEmpty());
    EXPECT_FALSE(p.isStatusPollActive());
    EXPECT_EQ(hub->discoveries, QStringList({"LOCAL_SHOP"}));
    EXPECT_GE(hub->stops, 1);

    hub->active = {order("ORD-H1", {line(beef, 1)})};
    // An announced hub is adopted and polling starts. The local list then follows the hub's list,
    // down to empty.
    hub->announce(QStringLiteral("10.0.0.7"));
    EXPECT_EQ(p.mainTerminalIp(), "10.0.0.7");
    EXPECT_TRUE(p.isStatusPollActive());
    EXPECT_TRUE(waitFor([&] { return p.preOrders().size() == 1; }));
    hub->active.clear();
    EXPECT_TRUE(waitFor([&] { return p.preOrders().isEmpty(); }));

    // A manual address that answers is kept; reloads keep one discovery listener.
    hub->answersPing = true;
    EXPECT_TRUE(runTask(p.testLocalHubConnection(QStringLiteral("10.0.0.8"))));
    EXPECT_EQ(config("manual_main_terminal_ip"), "10.0.0.8");
    // After two reloads, one announcement raises exactly one notification.
    reload();
    reload();
    const int before = notifications;
    hub->announce(QStringLiteral("10.0.0.6"));
    EXPECT_EQ(notifications - before, 1);
}

// With the link off at start no server runs. Turning it on starts the server and stores "true";
// turning it off stops the server at once and stores "false".
TEST_F(PreOrderTest, SwitchingTheLinkOnStartsTheSetUpAndOffStopsTheHub) {
    useRole(TerminalRole::main, false);
    auto& p = startWithFastHub();
    EXPECT_TRUE(hub->serversStarted.isEmpty());
    p.setP2PEnabled(true);
    EXPECT_TRUE(waitFor([&] { return hub->isServerRunning(); }));
    EXPECT_EQ(config("is_p2p_preorder_enabled"), "true");
    p.setP2PEnabled(false);
    EXPECT_FALSE(hub->isServerRunning());
    EXPECT_EQ(config("is_p2p_preorder_enabled"), "false");
}

}  // namespace
