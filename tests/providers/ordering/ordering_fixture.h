#pragma once
#include <QCoro/QCoroTimer>
#include <chrono>
#include <deque>

#include "models/enums.h"
#include "providers/store/provider_fixture.h"
#include "services/audio_alert_service.h"
#include "services/cloud/mpesa_service.h"
#include "support/app_error.h"
#include "testlib/fake_http_server.h"

using namespace std::chrono_literals;

// The main terminal's hub as an ordering or kiosk terminal sees it: it accepts, refuses or
// cannot be reached, and may take its time.
class ScriptedHub : public LocalNetworkService {
public:
    enum class Mode { accept, refuse, unreachable };
    Mode mode = Mode::accept;
    std::chrono::milliseconds delay{0};
    QStringList sent;  // order numbers the hub accepted
    int attempts = 0;

    ScriptedHub() { mainTerminalIp_ = QStringLiteral("127.0.0.1"); }
    void startDiscovery(const QString& branchId) override { discoveries << branchId; }
    QStringList discoveries;

    QCoro::Task<bool> sendPreOrderToMain(PreOrder order, QString) override {
        ++attempts;
        if (delay.count() > 0) co_await QCoro::sleepFor(delay);
        if (mode == Mode::unreachable) throw AppError(QStringLiteral("SocketException: Connection refused"));
        if (mode == Mode::refuse) co_return false;
        sent << order.orderBarcode;
        co_return true;
    }
    QCoro::Task<bool> updatePreOrderStatusOnMain(QString, QString, QString) override {
        if (mode == Mode::unreachable) throw AppError(QStringLiteral("SocketException: Connection refused"));
        co_return mode == Mode::accept;
    }
    QCoro::Task<bool> cancelPreOrderOnMain(QString, QString) override {
        if (mode == Mode::unreachable) throw AppError(QStringLiteral("SocketException: Connection refused"));
        co_return mode == Mode::accept;
    }
    void announce() { emit mainTerminalDiscovery(mainTerminalIp_); }
    QList<PreOrder> active;  // what the hub lists
    QCoro::Task<QList<PreOrder>> fetchActivePreOrders() override {
        QList<PreOrder> answer = active;
        co_return answer;
    }
    QCoro::Task<std::optional<QString>> fetchNextOrderSequence() override { co_return std::nullopt; }
    QCoro::Task<std::optional<QMap<QString, QString>>> fetchOrderStatuses(QStringList) override { co_return std::nullopt; }
};

inline QByteArray pushAccepted(const char* id) {
    return QByteArray(R"({"success":true,"message":"Accepted","data":{"checkout_request_id":")") + id + R"("}})";
}
inline QByteArray statusOf(const char* status, const char* receipt = "QWE123") {
    return QByteArray(R"({"success":true,"data":{"status":")") + status + R"(","mpesa_receipt":")" + receipt +
           R"(","phone":"254712345678"}})";
}

// Plays nothing; notes when it was last asked, so a test can wait for an announcement to end
// before the next test replaces the player.
class QuietPlayer : public AudioPlayer {
public:
    explicit QuietPlayer(std::shared_ptr<QElapsedTimer> last) : last_(std::move(last)) {}
    void setPlaybackRate(double) override {}
    QCoro::Task<> play(const QString&) override {
        last_->start();
        co_return;
    }

private:
    std::shared_ptr<QElapsedTimer> last_;
};

// A real store with the hub fake and a loopback M-Pesa back end; terminal role and P2P as asked.
struct OrderingTest : ProviderTest {
    std::shared_ptr<ScriptedHub> hub = std::make_shared<ScriptedHub>();
    FakeHttpServer cloudApi;
    MpesaService mpesa;
    std::shared_ptr<QElapsedTimer> lastSound = std::make_shared<QElapsedTimer>();

    OrderingTest() {
        LocalNetworkService::setInstance(hub);
        AudioAlertService::resetForTests(std::make_unique<QuietPlayer>(lastSound));
        env.prefs().setString("cloud_base_url", cloudApi.url("/api"));
        env.prefs().setString("cloud_branch_id", "BR-7");
        mpesa.setTimings({2000ms, 1000ms, 10ms});
        cloudApi.setFallback(FakeHttpServer::json(statusOf("pending")));
    }
    ~OrderingTest() override {
        // A saved order is announced; it pauses at most 300 ms between its sounds.
        waitFor([&] { return !lastSound->isValid() || lastSound->elapsed() > 400; });
        provider.reset();
        processEvents(5);
        LocalNetworkService::setInstance(nullptr);
    }

    void useRole(TerminalRole role, bool p2p = true) {
        setConfig(QStringLiteral("terminal_role"), QString::number(enumIndex(role)));
        setConfig(QStringLiteral("is_p2p_preorder_enabled"), p2p ? QStringLiteral("true") : QStringLiteral("false"));
    }
    InventoryProvider& startStore() {
        InventoryProvider::Timing timing;
        timing.hubSecondMs = 5;
        timing.hubPollMs = 60000;
        return start(timing);
    }
    Item item(qint64 id) { return *provider->findItemById(id); }
    qint64 storedOrders() { return value("SELECT COUNT(*) FROM pre_orders").get<qint64>(); }
    std::vector<FakeHttpServer::Request> requestsTo(const char* endpoint) {
        std::vector<FakeHttpServer::Request> out;
        for (const auto& r : cloudApi.requests())
            if (r.target.endsWith(endpoint)) out.push_back(r);
        return out;
    }
};
