// The local hub under a branch's load on loopback. The main terminal's store state runs the hub
// on its own thread (as the main terminal's UI thread would), on a fresh store holding 200
// active orders, and keeps every order before it answers.
//
// Steady run: 10 ordering terminals poll the active orders and, together, send 20 new orders a
// second for 10 s. Prints the reply times seen by the terminals (median, 99th percentile,
// slowest) and the errors.
//
// Burst run: 8 terminals each draw a number from the hub and post an order with it, 200 times,
// all at once. Prints whether every accepted order is stored exactly once under a number no
// other order got, and the reply times. A day has 234 numbers (A001 .. Z009); when the hub has
// none left the terminals' clock moves to the next day, as the shop's would.
//
//   bench_local_hub [seconds=10] [poll period ms=1000] [orders per burst terminal=200]
//
// The terminals poll every second, five times as often as the store state does, so the hub
// answers enough polls for a 99th percentile to mean something.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>
#include <QCoro/QCoroTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench_store.h"
#include "platform/preferences.h"
#include "platform/app_paths.h"
#include "providers/store/inventory_provider.h"
#include "services/audio_alert_service.h"
#include "services/database/database_service.h"
#include "services/network/local_network_service.h"
#include "support/async.h"
#include "support/clock.h"

namespace {

constexpr int kClients = 10;
constexpr int kActiveOrders = 200;
constexpr int kOrdersPerSecond = 20;
constexpr int kBurstTerminals = 8;
const QString kShop = QStringLiteral("LOCAL_SHOP");
const QString kKey = QStringLiteral("BENCH-HUB-KEY-7Q2M-9XD4-PLAZ");

// The wall clock, moved on by whole days when the bench runs out of a day's order numbers.
class DaySteppingClock : public Clock {
public:
    DateTime now() const override { return system_.now().addDays(days_.loadRelaxed()); }
    int days() const { return days_.loadRelaxed(); }
    // From `seen` to the next day, once however many terminals ask.
    void nextDayAfter(int seen) { days_.testAndSetOrdered(seen, seen + 1); }

private:
    SystemClock system_;
    QAtomicInt days_{0};
};

// The main terminal plays no sounds here.
class SilentPlayer : public AudioPlayer {
public:
    void setPlaybackRate(double) override {}
    QCoro::Task<> play(const QString&) override { co_return; }
};

PreOrder order(int n) {
    PreOrder o;
    o.id = n;
    o.orderBarcode = QStringLiteral("ORD-20240305-T%1").arg(n, 5, 10, QLatin1Char('0'));
    o.dateTime = DateTime::local(2024, 3, 5, 9, 0, 0).addSecs(n);
    o.totalAmount = 450.0 + n;
    o.paidAmount = 100.0;
    o.status = n % 3 == 0 ? QStringLiteral("Processing") : QStringLiteral("Pending");
    o.cashierName = QStringLiteral("Ann");
    o.terminalId = QStringLiteral("T-2");
    for (int i = 0; i < 3; ++i) {
        PreOrderItem line;
        line.itemId = 1 + i;
        line.itemName = QStringLiteral("Beef steak cut %1").arg(i);
        line.price = 650.0;
        line.qty = 1.25 + i;
        line.isWeighted = i == 0;
        line.uom = i == 0 ? QStringLiteral("kg") : QStringLiteral("pcs");
        o.items << line;
    }
    return o;
}

struct Figures {
    std::vector<double> pollMs;
    std::vector<double> sendMs;
    int pollErrors = 0;
    int sendErrors = 0;
};

// Runs the event loop until `done` holds; sleeps between events, so the terminals' thread does
// not spin on the two cores it shares with the hub. A heartbeat rechecks `done` on a quiet loop.
template <class Done>
void pumpUntil(Done done) {
    QTimer heartbeat;
    heartbeat.start(20);
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

QCoro::Task<> poller(LocalNetworkService* client, Figures* f, qint64 endAt, int periodMs, int offsetMs,
                     const QElapsedTimer* clock) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(offsetMs));
    while (clock->elapsed() < endAt) {
        QElapsedTimer t;
        t.start();
        const QList<PreOrder> orders = co_await client->fetchActivePreOrders();
        f->pollMs.push_back(double(t.nsecsElapsed()) / 1e6);
        if (orders.size() < kActiveOrders) ++f->pollErrors;  // the list only grows here
        const qint64 rest = periodMs - t.elapsed();
        if (rest > 0) co_await QCoro::sleepFor(std::chrono::milliseconds(rest));
    }
}

QCoro::Task<> sendOne(LocalNetworkService* client, PreOrder o, Figures* f, int* inFlight) {
    ++*inFlight;
    QElapsedTimer t;
    t.start();
    try {
        const bool accepted = co_await client->sendPreOrderToMain(o, kShop);
        if (!accepted) ++f->sendErrors;
    } catch (const std::exception&) {
        ++f->sendErrors;
    }
    f->sendMs.push_back(double(t.nsecsElapsed()) / 1e6);
    --*inFlight;
}

struct Burst {
    std::vector<double> drawMs;
    std::vector<double> sendMs;
    QStringList accepted;
    QStringList failures;
    int done = 0;
};

QCoro::Task<> burstTerminal(LocalNetworkService* client, int terminal, int count, DaySteppingClock* clock, Burst* b) {
    for (int i = 0; i < count; ++i) {
        std::optional<QString> number;
        for (int attempt = 0; attempt < 3 && !number; ++attempt) {
            const int day = clock->days();
            QElapsedTimer t;
            t.start();
            QCoro::Task<std::optional<QString>> drawing = client->fetchNextOrderSequence();
            number = co_await std::move(drawing);
            b->drawMs.push_back(double(t.nsecsElapsed()) / 1e6);
            if (!number) clock->nextDayAfter(day);
        }
        if (!number) {
            b->failures << QStringLiteral("T%1: no number").arg(terminal);
            continue;
        }
        PreOrder o = order(1);
        o.id = i;
        o.orderBarcode = *number;
        o.dateTime = clock->now();
        o.terminalId = QStringLiteral("T%1").arg(terminal);
        // Up to three attempts, as the store state makes: a post signed just before the day moved
        // on is refused by the hub's clock and sent again.
        QString failure;
        for (int attempt = 0; attempt < 3; ++attempt) {
            QElapsedTimer t;
            t.start();
            try {
                QCoro::Task<bool> sending = client->sendPreOrderToMain(o, kShop);
                const bool accepted = co_await std::move(sending);
                b->sendMs.push_back(double(t.nsecsElapsed()) / 1e6);
                failure = accepted ? QString() : *number + QStringLiteral(" not accepted");
                if (accepted) b->accepted << *number;
                break;
            } catch (const std::exception& e) {
                b->sendMs.push_back(double(t.nsecsElapsed()) / 1e6);
                failure = *number + QStringLiteral(": ") + errorText(e);
            }
        }
        if (!failure.isEmpty()) b->failures << failure;
    }
    ++b->done;
}

// Terminals of the branch that hold the key and have found the hub.
std::vector<std::unique_ptr<LocalNetworkService>> terminals(int count, const LocalNetworkService::Config& config) {
    std::vector<std::unique_ptr<LocalNetworkService>> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(std::make_unique<LocalNetworkService>(config));
        out.back()->setBranchId(kShop);
        out.back()->setHubKey(kKey);
        bool done = false;
        auto connect = [](LocalNetworkService* c, bool* d) -> QCoro::Task<> {
            co_await c->testConnection(QStringLiteral("127.0.0.1"));
            *d = true;
        };
        startDetached(connect(out.back().get(), &done));
        pumpUntil([&done] { return done; });
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    const int periodMs = argc > 2 ? std::max(10, atoi(argv[2])) : 1000;
    const int burstEach = argc > 3 ? std::max(1, atoi(argv[3])) : 200;

    LocalNetworkService::Config config;
    config.hubPort = 0;
    config.discoveryPort = 0;
    config.bindAddress = QHostAddress(QHostAddress::LocalHost);
    config.announceAddress = QHostAddress(QHostAddress::LocalHost);

    // A small store of its own (the hub reads only orders, items and members), with the order
    // counter in the preferences file as on a real terminal.
    BenchStoreParams params;
    params.items = 2000;
    params.autoBuildItems = 20;
    params.batches = 2000;
    params.sales = 1000;
    params.saleLines = 2000;
    params.members = 200;
    params.ledgerEntries = 200;
    params.auditRows = 200;
    const QString dataDir = ensureBenchStore(params);
    Preferences::setInstance(std::make_shared<FilePreferences>(AppPaths::preferencesFile()));
    auto days = std::make_shared<DaySteppingClock>();
    Clock::setInstance(days);
    {
        auto& db = DatabaseService::instance();
        db.saveSystemConfig(QStringLiteral("terminal_role"), QString::number(int(TerminalRole::main)));
        db.saveSystemConfig(QStringLiteral("is_p2p_preorder_enabled"), QStringLiteral("true"));
        db.saveSystemConfig(QStringLiteral("hub_key"), kKey);
        for (int i = 1; i <= kActiveOrders; ++i) db.insertPreOrder(order(i));
    }
    AudioAlertService::resetForTests(std::make_unique<SilentPlayer>());

    QThread hubThread;
    hubThread.start();
    QObject anchor;
    anchor.moveToThread(&hubThread);
    std::unique_ptr<InventoryProvider> mainTerminal;
    quint16 hubPort = 0;
    QMetaObject::invokeMethod(
        &anchor,
        [&] {
            LocalNetworkService::setInstance(std::make_shared<LocalNetworkService>(config));
            mainTerminal = std::make_unique<InventoryProvider>();
            QElapsedTimer t;
            t.start();
            while ((!mainTerminal->isInitialized() || !LocalNetworkService::instance().isServerRunning()) &&
                   t.elapsed() < 20000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // The store state's first loads are over before the terminals start.
            while (mainTerminal->isLoading() && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            hubPort = LocalNetworkService::instance().hubListeningPort();
        },
        Qt::BlockingQueuedConnection);
    if (hubPort == 0) {
        std::fprintf(stderr, "The hub did not start\n");
        return 1;
    }

    LocalNetworkService::Config clientConfig = config;
    clientConfig.hubPort = hubPort;
    std::vector<std::unique_ptr<LocalNetworkService>> clients = terminals(kClients, clientConfig);

    Figures f;
    QElapsedTimer clock;
    clock.start();
    const qint64 endAt = qint64(seconds) * 1000;
    for (int i = 0; i < kClients; ++i)
        startDetached(poller(clients[size_t(i)].get(), &f, endAt, periodMs, i * periodMs / kClients, &clock));
    int sent = 0;
    int inFlight = 0;
    QTimer sender;
    sender.setTimerType(Qt::PreciseTimer);
    QObject::connect(&sender, &QTimer::timeout, [&] {
        // Sends as many as are due by now, so a late tick does not lower the rate.
        while (sent < clock.elapsed() * kOrdersPerSecond / 1000 && clock.elapsed() < endAt) {
            ++sent;
            startDetached(sendOne(clients[size_t(sent % kClients)].get(), order(10000 + sent), &f, &inFlight));
        }
        if (clock.elapsed() >= endAt) sender.stop();
    });
    sender.start(5);
    pumpUntil([&] { return clock.elapsed() >= endAt && inFlight == 0 && f.pollMs.size() >= size_t(kClients); });
    // The last polls end within one period.
    const qint64 settle = clock.elapsed() + periodMs + 2000;
    pumpUntil([&] { return clock.elapsed() >= settle; });

    std::vector<double> all = f.pollMs;
    all.insert(all.end(), f.sendMs.begin(), f.sendMs.end());
    std::printf("bench_local_hub: %d s, %d terminals polling every %d ms, %d active orders at the start, %d new orders/s\n",
                seconds, kClients, periodMs, kActiveOrders, kOrdersPerSecond);
    std::printf("  polls:      %zu, median %.2f ms, p99 %.2f ms, max %.2f ms, errors %d\n", f.pollMs.size(),
                percentile(f.pollMs, 0.5), percentile(f.pollMs, 0.99), percentile(f.pollMs, 1.0), f.pollErrors);
    std::printf("  new orders: %zu sent, median %.2f ms, p99 %.2f ms, max %.2f ms, errors %d\n", f.sendMs.size(),
                percentile(f.sendMs, 0.5), percentile(f.sendMs, 0.99), percentile(f.sendMs, 1.0), f.sendErrors);
    std::printf("  all replies: p99 %.2f ms (target <= 50 ms), errors %d (target 0)\n", percentile(all, 0.99),
                f.pollErrors + f.sendErrors);

    // The burst: eight terminals draw and post at once.
    std::vector<std::unique_ptr<LocalNetworkService>> burstClients = terminals(kBurstTerminals, clientConfig);
    Burst b;
    QElapsedTimer burstClock;
    burstClock.start();
    for (int i = 0; i < kBurstTerminals; ++i)
        startDetached(burstTerminal(burstClients[size_t(i)].get(), i, burstEach, days.get(), &b));
    pumpUntil([&] { return b.done == kBurstTerminals; });
    const double burstSecs = double(burstClock.elapsed()) / 1000;

    qint64 storedOnce = 0, storedRows = 0;
    QMetaObject::invokeMethod(
        &anchor,
        [&] {
            auto& db = DatabaseService::instance();
            for (const QString& number : std::as_const(b.accepted)) {
                const qint64 rows = db.database()
                                        .queryValue("SELECT COUNT(*) FROM pre_orders WHERE order_barcode = ?", {number})
                                        .get<qint64>();
                storedRows += rows;
                if (rows == 1) ++storedOnce;
            }
        },
        Qt::BlockingQueuedConnection);
    const qsizetype unique = QSet<QString>(b.accepted.begin(), b.accepted.end()).size();
    std::vector<double> burstAll = b.drawMs;
    burstAll.insert(burstAll.end(), b.sendMs.begin(), b.sendMs.end());
    std::printf("burst: %d terminals x %d orders at once in %.1f s (%d day(s) of numbers)\n", kBurstTerminals, burstEach,
                burstSecs, days->days() + 1);
    std::printf("  accepted %lld of %d, unique numbers %lld, stored exactly once %lld (rows %lld), failures %lld\n",
                (long long)b.accepted.size(), kBurstTerminals * burstEach, (long long)unique, (long long)storedOnce,
                (long long)storedRows, (long long)b.failures.size());
    for (const QString& failure : std::as_const(b.failures).mid(0, 5)) std::printf("    %s\n", qPrintable(failure));
    std::printf("  draws:  median %.2f ms, p99 %.2f ms, max %.2f ms\n", percentile(b.drawMs, 0.5),
                percentile(b.drawMs, 0.99), percentile(b.drawMs, 1.0));
    std::printf("  posts:  median %.2f ms, p99 %.2f ms, max %.2f ms\n", percentile(b.sendMs, 0.5),
                percentile(b.sendMs, 0.99), percentile(b.sendMs, 1.0));
    std::printf("  all replies: p99 %.2f ms\n", percentile(burstAll, 0.99));

    QMetaObject::invokeMethod(
        &anchor,
        [&] {
            mainTerminal.reset();
            LocalNetworkService::setInstance(nullptr);
        },
        Qt::BlockingQueuedConnection);
    hubThread.quit();
    hubThread.wait();
    removeBenchStore(dataDir);
    const bool whole = b.failures.isEmpty() && unique == b.accepted.size() && storedOnce == b.accepted.size() &&
                       storedRows == b.accepted.size();
    return whole ? 0 : 2;
}
