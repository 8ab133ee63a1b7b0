// The local hub under a branch's load on loopback: the hub runs on its own thread (as the main
// terminal's UI thread would), holding 200 active orders; 10 ordering terminals poll the active
// orders and, together, send 20 new orders a second for 10 s. Prints the reply times seen by the
// terminals (median, 99th percentile, slowest) and the errors.
//
//   bench_local_hub [seconds=10] [poll period ms=1000]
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

#include "services/network/local_network_service.h"
#include "support/async.h"

namespace {

constexpr int kClients = 10;
constexpr int kActiveOrders = 200;
constexpr int kOrdersPerSecond = 20;
// The branch's hub key: every request is signed and every success checked, as in a shop.
const QString kHubKey = QStringLiteral("7QK3M9XD2HRTCW8ZNB5FJYE4A6PV");

PreOrder order(int n) {
    PreOrder o;
    o.id = n;
    o.orderBarcode = QStringLiteral("ORD-20240305-T%1").arg(n, 5, 10, QLatin1Char('0'));
    o.dateTime = DateTime::local(2024, 3, 5, 9, 0, 0).addSecs(n);
    o.memberPhone = QStringLiteral("0712%1").arg(n, 6, 10, QLatin1Char('0'));
    o.totalAmount = 450.0 + n;
    o.paidAmount = 100.0;
    o.status = n % 3 == 0 ? QStringLiteral("Processing") : QStringLiteral("Pending");
    o.cashierName = QStringLiteral("Ann");
    o.terminalId = QStringLiteral("T-2");
    for (int i = 0; i < 3; ++i) {
        PreOrderItem line;
        line.itemId = 100 + i;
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
        if (orders.size() != kActiveOrders) ++f->pollErrors;
        const qint64 rest = periodMs - t.elapsed();
        if (rest > 0) co_await QCoro::sleepFor(std::chrono::milliseconds(rest));
    }
}

QCoro::Task<> sendOne(LocalNetworkService* client, PreOrder o, Figures* f, int* inFlight) {
    ++*inFlight;
    QElapsedTimer t;
    t.start();
    try {
        const bool accepted = co_await client->sendPreOrderToMain(o, QStringLiteral("LOCAL_SHOP"));
        if (!accepted) ++f->sendErrors;
    } catch (const std::exception&) {
        ++f->sendErrors;
    }
    f->sendMs.push_back(double(t.nsecsElapsed()) / 1e6);
    --*inFlight;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    const int periodMs = argc > 2 ? std::max(10, atoi(argv[2])) : 1000;

    LocalNetworkService::Config config;
    config.hubPort = 0;
    config.bindAddress = QHostAddress(QHostAddress::LocalHost);
    config.announceAddress = QHostAddress(QHostAddress::LocalHost);
    // The ten terminals share one loopback address here, where a shop's have one each.
    config.maxConnectionsPerAddress = config.maxConnections;

    QList<PreOrder> active;
    for (int i = 1; i <= kActiveOrders; ++i) active << order(i);

    QThread hubThread;
    hubThread.start();
    QObject anchor;
    anchor.moveToThread(&hubThread);
    LocalNetworkService* hub = nullptr;
    int received = 0;
    QMetaObject::invokeMethod(
        &anchor,
        [&] {
            hub = new LocalNetworkService(config);
            hub->setHubKey(kHubKey);
            hub->activeOrdersProvider = [&active] { return active; };
            QObject::connect(hub, &LocalNetworkService::onNewOrderReceived, hub, [&received] { ++received; });
            hub->startServer(QStringLiteral("LOCAL_SHOP"));
        },
        Qt::BlockingQueuedConnection);
    if (!hub->isServerRunning()) {
        std::fprintf(stderr, "The hub did not start\n");
        return 1;
    }

    LocalNetworkService::Config clientConfig = config;
    clientConfig.hubPort = hub->hubListeningPort();
    std::vector<std::unique_ptr<LocalNetworkService>> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<LocalNetworkService>(clientConfig));
        clients.back()->setBranchId(QStringLiteral("LOCAL_SHOP"));
        clients.back()->setHubKey(kHubKey);
        bool done = false;
        auto connect = [](LocalNetworkService* c, bool* d) -> QCoro::Task<> {
            co_await c->testConnection(QStringLiteral("127.0.0.1"));
            *d = true;
        };
        connect(clients.back().get(), &done);
        pumpUntil([&done] { return done; });
    }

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

    QMetaObject::invokeMethod(&anchor, [&] { delete hub; }, Qt::BlockingQueuedConnection);
    hubThread.quit();
    hubThread.wait();

    std::vector<double> all = f.pollMs;
    all.insert(all.end(), f.sendMs.begin(), f.sendMs.end());
    std::printf("bench_local_hub: %d s, %d terminals polling every %d ms, %d active orders, %d new orders/s\n", seconds,
                kClients, periodMs, kActiveOrders, kOrdersPerSecond);
    std::printf("  polls:      %zu, median %.2f ms, p99 %.2f ms, max %.2f ms, errors %d\n", f.pollMs.size(),
                percentile(f.pollMs, 0.5), percentile(f.pollMs, 0.99), percentile(f.pollMs, 1.0), f.pollErrors);
    std::printf("  new orders: %zu sent, %d received by the hub, median %.2f ms, p99 %.2f ms, max %.2f ms, errors %d\n",
                f.sendMs.size(), received, percentile(f.sendMs, 0.5), percentile(f.sendMs, 0.99), percentile(f.sendMs, 1.0),
                f.sendErrors);
    std::printf("  all replies: p99 %.2f ms (target <= 50 ms), errors %d (target 0)\n", percentile(all, 0.99),
                f.pollErrors + f.sendErrors);
    return 0;
}
