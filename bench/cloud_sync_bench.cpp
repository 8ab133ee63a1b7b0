// The cloud client against the fake cloud on loopback (served from its own thread, so the
// figures are the client's): a download of 20,000 items, 5,000 members and 50,000 ledger
// entries into a fresh store, the same download again onto the filled store, an upload of
// 10,000 sales (3 lines and a payment each), and a download of the largest reply the cap
// admits. For each: wall time, and the longest gap between ticks of a 5 ms timer on the UI
// thread (the longest time the screens would have frozen); for the downloads, the peak of
// resident memory over what the program held before.
#include <malloc.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "platform/install_settings.h"
#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "services/cloud/cloud_service.h"
#include "services/database/database_service.h"
#include "support/clock.h"
#include "testlib/fake_cloud.h"

namespace {

// Row counts at scale 1. branchData scales the first three, and addSales uses kSales and kItems as
// they stand.
constexpr int kItems = 20000;
constexpr int kMembers = 5000;
constexpr int kLedger = 50000;
constexpr int kSales = 10000;

// The branch's data; scale multiplies every list.
Json branchData(double scale = 1) {
    // These locals shadow the file constants, so every loop below runs on the scaled counts; at
    // scale 2.3, qRound(2.3 * 20000) gives 46000 items.
    const int kItems = qRound(scale * ::kItems);
    const int kMembers = qRound(scale * ::kMembers);
    const int kLedger = qRound(scale * ::kLedger);
    Json items = Json::array();
    Json stock = Json::array();
    // Item i gets price 100 + i % 900, cost 80 + i % 700 and category 1 + i % 12, and every fifth
    // item is weighted. Its stock row shares the same id.
    for (int i = 1; i <= kItems; ++i) {
        items.push_back(Json{{"local_id", i}, {"code", "CODE" + std::to_string(i)}, {"barcode", std::to_string(6001000000000 + i)},
                             {"name", "Item " + std::to_string(i)}, {"price", 100 + i % 900}, {"costPrice", 80 + i % 700},
                             {"categoryId", 1 + i % 12}, {"isWeighted", i % 5 == 0 ? 1 : 0}, {"is_pos_item", 1}});
        stock.push_back(Json{{"id", i}, {"total_on_hand", i % 300}});
    }
    Json categories = Json::array();
    for (int c = 1; c <= 12; ++c) categories.push_back(Json{{"local_id", c}, {"name", "Category " + std::to_string(c)}});
    Json members = Json::array();
    for (int m = 1; m <= kMembers; ++m)
        members.push_back(Json{{"local_id", m}, {"name", "Member " + std::to_string(m)}, {"phone", "07" + std::to_string(10000000 + m)},
                               {"points", m % 50}, {"credit", m % 7 * 100}, {"creditLimit", 5000}});
    Json ledger = Json::array();
    for (int t = 1; t <= kLedger; ++t) {
        // Entry t belongs to member 1 + t % kMembers and names that member by the phone string the
        // member list builds, so every entry points at a listed member. For example, t = 5001 at
        // scale 1 gives member 2.
        const int m = 1 + t % kMembers;
        char when[32];
        // Months run 1 to 12 and days 1 to 28, so every date is valid; t = 13 gives month 2, day
        // 14 at 13:13.
        std::snprintf(when, sizeof when, "2024-%02d-%02dT%02d:%02d:00.000", 1 + t % 12, 1 + t % 28, t % 24, t % 60);
        ledger.push_back(Json{{"local_id", t}, {"memberPhone", "07" + std::to_string(10000000 + m)}, {"type", t % 2},
                              {"amount", 50 + t % 400}, {"dateTime", when}, {"paymentMethod", "Cash"}});
    }
    return Json{{"categories", categories}, {"members", members}, {"member_transactions", ledger},
                {"items", items},           {"master_inventory", stock}};
}

// Resident memory in MiB: now, and the peak since the last resetPeak.
qint64 statusMiB(const char* key) {
    // Reads the Linux process status file and returns 0 when it cannot be opened or the key is
    // absent.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLongLong() / 1024;
    return 0;
}
void resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // Writing 5 resets the peak resident size, so the next VmHWM reading counts only from here.
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

// The longest gap between ticks of a 5 ms timer while it runs.
class StallProbe {
public:
    StallProbe() {
        // Each tick records the time since the previous tick (or since start) and restarts the
        // clock, so longest_ holds the widest gap seen.
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            longest_ = std::max(longest_, clock_.restart());
        });
    }
    void start() {
        longest_ = 0;
        clock_.start();
        timer_.start(5);
    }
    qint64 stop() {
        timer_.stop();
        // The time since the last tick counts as well, so a freeze that lasts until stop, with no
        // tick after it, is still reported.
        return std::max(longest_, clock_.elapsed());
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longest_ = 0;
};

template <typename T>
T runToEnd(QCoro::Task<T>&& task) {
    std::optional<T> out;
    auto wrap = [&](QCoro::Task<T> t) -> QCoro::Task<> { out.emplace(co_await std::move(t)); };
    auto running = wrap(std::move(task));
    while (!out) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return std::move(*out);
}

void addSales() {
    // All sales go into one transaction. Each sale's three lines of 150 and its one payment add up
    // to its total of 450. Line items use 1 + (s * 3 + l) % kItems, so sale 1 takes items 4, 5 and
    // 6.
    DatabaseService::instance().transaction([](SqliteDb& db) {
        for (int s = 1; s <= kSales; ++s) {
            const qint64 id = db.insert("sales", Json{{"dateTime", "2024-03-05T10:00:00.000"}, {"total", 450.0}, {"paymentMode", "Cash"},
                                                      {"cashierId", 1}, {"deviceId", "bench"}});
            for (int l = 0; l < 3; ++l)
                db.insert("sale_items", Json{{"saleId", id}, {"itemId", 1 + (s * 3 + l) % kItems}, {"itemName", "Item"},
                                             {"price", 150.0}, {"qty", 1.0}, {"total", 150.0}});
            db.insert("sale_payments", Json{{"saleId", id}, {"method", "Cash"}, {"amount", 450.0}});
        }
    });
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Debug and info logging is silenced, so the printed figures are not buried in log lines.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    QTemporaryDir dir;
    // The data folder and the preferences file live in the temporary folder, which is removed when
    // dir goes out of scope.
    AppPaths::setDataDir(dir.path());
    Preferences::setInstance(std::make_shared<FilePreferences>(AppPaths::preferencesFile()));
    InstallSettings::setInitialAdminPin(QStringLiteral("1234"));

    // The fake cloud answers from a thread of its own.
    QThread cloudThread;
    cloudThread.start();
    QObject home;
    // home lives on cloudThread. BlockingQueuedConnection runs each lambda there and waits for it,
    // so the fake cloud is created, queried and destroyed only on that thread, and cloud is set
    // once the call returns.
    home.moveToThread(&cloudThread);
    std::unique_ptr<FakeCloud> cloud;
    QMetaObject::invokeMethod(&home, [&] { cloud = std::make_unique<FakeCloud>(); }, Qt::BlockingQueuedConnection);

    auto& prefs = Preferences::instance();
    // These preferences point the client at the fake cloud's address and mark the till as linked
    // to branch 7.
    prefs.setString(QStringLiteral("cloud_base_url"), cloud->baseUrl());
    prefs.setBool(QStringLiteral("is_cloud_linked"), true);
    prefs.setString(QStringLiteral("cloud_branch_id"), QStringLiteral("7"));
    prefs.setString(QStringLiteral("app_instance_id"), QStringLiteral("bench-till"));
    // Opens the database before any pass is timed.
    DatabaseService::instance().database();

    CloudService service;
    StallProbe probe;
    std::printf("bench_cloud_sync: loopback, fresh store in %s\n", qPrintable(dir.path()));

    // The replies are sent from files, so that the memory figure is the client's alone.
    auto writeReply = [&](double scale, const QString& name) {
        Json data = branchData(scale);
        data["server_time"] = "2024-03-05 10:00:00";
        const QByteArray reply = dumpJson(Json{{"success", true}, {"data", data}}).toUtf8();
        const QString path = dir.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write(reply);
        std::printf("%s: %.1f MB (the cap is %.1f MB)\n", qPrintable(name), double(reply.size()) / 1e6,
                    double(CloudService::kMaxReplyBytes) / 1e6);
        return path;
    };
    auto download = [&](const char* pass, const QString& reply) {
        // Queues the reply file on the fake server's thread, one reply for this one download.
        QMetaObject::invokeMethod(&home, [&] { cloud->http().enqueue(FakeHttpServer::file(reply)); }, Qt::BlockingQueuedConnection);
        // Freed heap goes back to the system before the baseline is read, so the baseline reflects
        // only the memory still in use.
        malloc_trim(0);
        const qint64 before = statusMiB("VmRSS:");
        resetPeak();
        QElapsedTimer t;
        probe.start();
        t.start();
        const QString result = runToEnd(service._performDownlinkInternal(false));
        const qint64 ms = t.elapsed();
        const qint64 stall = probe.stop();
        // The peak since resetPeak minus the baseline gives the growth during this download alone.
        const qint64 peak = statusMiB("VmHWM:") - before;
        const qint64 items = DatabaseService::instance().database().queryValue("SELECT COUNT(*) FROM items").get<qint64>();
        const qint64 members = DatabaseService::instance().database().queryValue("SELECT COUNT(*) FROM members").get<qint64>();
        const qint64 ledger =
            DatabaseService::instance().database().queryValue("SELECT COUNT(*) FROM member_transactions").get<qint64>();
        std::printf("%-32s %6lld ms (target <= 10000), longest UI stall %4lld ms (target <= 200), memory +%lld MiB "
                    "(target <= 150); items %lld, members %lld, ledger %lld; %s\n",
                    pass, (long long)ms, (long long)stall, (long long)peak, (long long)items, (long long)members,
                    (long long)ledger, qPrintable(result));
        // Clears the stored last-downlink time after each pass, so every download starts without
        // one.
        prefs.remove(QStringLiteral("last_downlink_time"));
    };
    const QString branch = writeReply(1, QStringLiteral("branch.json"));
    // The largest reply the cap admits: every list 2.3 times as long.
    const QString largest = writeReply(2.3, QStringLiteral("largest.json"));
    download("download into a fresh store", branch);
    download("download onto the filled store", branch);

    // Sales are added only after both downloads, so the upload pass sends exactly these 10,000.
    addSales();
    QElapsedTimer t;
    probe.start();
    t.start();
    const SyncResult result = runToEnd(service.syncModule(QStringLiteral("sales")));
    const qint64 ms = t.elapsed();
    const qint64 stall = probe.stop();
    size_t stored = 0;
    // The stored count is read on the cloud thread, where the fake cloud lives.
    QMetaObject::invokeMethod(&home, [&] { stored = cloud->storedCount(QStringLiteral("sales")); }, Qt::BlockingQueuedConnection);
    std::printf("%-32s %6lld ms (target <= 5000), longest UI stall %4lld ms; cloud stored %zu; %s\n", "upload of 10,000 sales",
                (long long)ms, (long long)stall, stored, qPrintable(result.message));

    // Runs after the upload, onto the filled store.
    download("the largest reply, filled store", largest);

    // The fake cloud is destroyed on its own thread before that thread is stopped and joined.
    QMetaObject::invokeMethod(&home, [&] { cloud.reset(); }, Qt::BlockingQueuedConnection);
    cloudThread.quit();
    cloudThread.wait();
    return 0;
}
