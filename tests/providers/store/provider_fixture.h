/*
 * Provides test doubles and a fixture for store-state tests. RecordingCloud and
 * RecordingNotifications replace the cloud and notification services, so tests can read what was
 * asked of them. DisplayProbe hands one end of a loopback connection to the customer display
 * service and parses the other end's newline-separated JSON. ProviderTest installs the fakes
 * before anything else, starts an InventoryProvider on demand and seeds rows straight into the
 * database through its helpers. On teardown it destroys the provider before removing the fakes.
 */
#pragma once
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

#include "providers/store/inventory_provider.h"
#include "services/cloud/cloud_service.h"
#include "services/display/customer_display_service.h"
#include "services/database/database_service.h"
#include "services/network/local_network_service.h"
#include "services/logger_service.h"
#include "services/notification_service.h"
#include "testlib/test_env.h"

// Records what the store state asks of the cloud client.
class RecordingCloud : public CloudService {
public:
    // Module names are kept in call order, so a test can compare the whole list.
    QStringList uplinks;
    int fullSyncs = 0;
    int selfAudits = 0;
    int autoSyncs = 0;

    QCoro::Task<> startAutoSync() override {
        ++autoSyncs;
        co_return;
    }
    QCoro::Task<> performCatalogueSelfAudit() override {
        ++selfAudits;
        co_return;
    }
    QCoro::Task<> fastUplinkModule(QString module) override {
        uplinks << module;
        co_return;
    }
    // The flag is ignored, and every call returns the same success text.
    QCoro::Task<QString> performFullSync(bool) override {
        ++fullSyncs;
        co_return QStringLiteral("Sync completed");
    }
};

class RecordingNotifications : public NotificationService {
public:
    QStringList shown;
    void showNotification(const QString& text) override { shown << text; }
};

// A customer display connected over loopback: it receives what the service sends.
class DisplayProbe {
public:
    // Port 0 lets the system pick a free port. The accepted server-side socket goes to the display
    // service, so whatever the service writes arrives at client_. Each wait gives up after 2000
    // ms.
    DisplayProbe() {
        server_.listen(QHostAddress::LocalHost, 0);
        client_.connectToHost(QHostAddress::LocalHost, server_.serverPort());
        client_.waitForConnected(2000);
        server_.waitForNewConnection(2000);
        CustomerDisplayService::addDisplayConnection(server_.nextPendingConnection());
    }
    // Every message received so far, oldest first.
    const std::vector<Json>& messages() {
        // Events are pumped first so that written bytes arrive. A trailing partial line stays in
        // buffer_ until a later call completes it.
        processEvents(30);
        buffer_ += client_.readAll();
        qsizetype end;
        while ((end = buffer_.indexOf('\n')) >= 0) {
            received_.push_back(parseJson(buffer_.left(end)));
            buffer_.remove(0, end + 1);
        }
        return received_;
    }
    std::vector<Json> withMethod(const char* method) {
        std::vector<Json> out;
        for (const auto& m : messages())
            if (m.value("method", "") == method) out.push_back(m.at("data"));
        return out;
    }
    void clear() {
        // Reading first means messages still in flight are dropped too, instead of turning up in
        // the next call.
        messages();
        received_.clear();
    }

private:
    QTcpServer server_;
    QTcpSocket client_;
    QByteArray buffer_;
    std::vector<Json> received_;
};

// A fresh store and folder, fake cloud and notices, and a store state started on them.
struct ProviderTest : ::testing::Test {
    TestEnv env;
    std::shared_ptr<RecordingCloud> cloud = std::make_shared<RecordingCloud>();
    std::shared_ptr<RecordingNotifications> notices = std::make_shared<RecordingNotifications>();
    std::unique_ptr<InventoryProvider> provider;
    int notifications = 0;

    ProviderTest() {
        CloudService::setInstance(cloud);
        NotificationService::setInstance(notices);
        LoggerService::resetForTests();
    }
    ~ProviderTest() override {
        // The provider goes first so that its teardown still reaches the fake services. Pumping
        // events then lets any deferred work run before the instances are cleared.
        provider.reset();
        processEvents();
        NotificationService::setInstance(nullptr);
        CloudService::setInstance(nullptr);
        LoggerService::resetForTests();
    }

    // Each start replaces the provider. The loop waits up to 3000 ms for initialisation and
    // returns the provider either way, so a caller cannot tell from the return that the time ran
    // out.
    InventoryProvider& start(InventoryProvider::Timing timing = InventoryProvider::Timing()) {
        provider = std::make_unique<InventoryProvider>(timing);
        QObject::connect(provider.get(), &InventoryProvider::changed, [this] { ++notifications; });
        QElapsedTimer t;
        t.start();
        while (!provider->isInitialized() && t.elapsed() < 3000) processEvents(5);
        processEvents();
        return *provider;
    }
    void reload() { runTask(provider->loadData()); }
    // Runs the event loop until the condition holds (true) or the time is up (false).
    template <typename F>
    bool waitFor(F&& condition, int ms = 3000) {
        QElapsedTimer t;
        t.start();
        while (!condition()) {
            if (t.elapsed() > ms) return false;
            processEvents(2);
        }
        return true;
    }

    SqliteDb& db() { return DatabaseService::instance().database(); }
    Json value(const std::string& sql, const SqlParams& params = {}) { return db().queryValue(sql, params); }
    std::vector<Json> rows(const std::string& sql, const SqlParams& params = {}) { return db().query(sql, params); }
    std::optional<QString> config(const QString& key) { return DatabaseService::instance().getSystemConfig(key); }
    void setConfig(const QString& key, const QString& v) { DatabaseService::instance().saveSystemConfig(key, v); }

    // Keys in extra overwrite or add to the default row. For example, {"price", 50} replaces the
    // default price. The inserted row's id is returned.
    qint64 addItem(const QString& name, double stock = 10, double price = 100, Json extra = Json::object()) {
        Json row{{"code", str("C-" + name)}, {"name", str(name)}, {"price", price},   {"costPrice", 40.0},
                 {"categoryId", 1},          {"stockQuantity", stock}, {"isPosItem", 1}, {"isSynced", 1}};
        for (auto it = extra.begin(); it != extra.end(); ++it) row[it.key()] = it.value();
        return db().insert("items", row);
    }
    qint64 addCashier(const QString& name, const QString& pin, CashierRole role = CashierRole::regular) {
        return db().insert("cashiers", Json{{"name", str(name)}, {"pin", str(pin)}, {"role", enumIndex(role)},
                                            {"permissions", ""}, {"isSynced", 1}});
    }
    // A new cashier of that role and permission list ("items,settings"), logged in.
    void loginAs(CashierRole role, const QString& permissions = QString()) {
        // The counter is static, so it carries across tests in one process. Each call therefore
        // gets a new pin: 7100, then 7101, and so on.
        static int next = 0;
        const QString pin = QString::number(7100 + next++);
        db().insert("cashiers", Json{{"name", str("User " + pin)}, {"pin", str(pin)}, {"role", enumIndex(role)},
                                     {"permissions", str(permissions)}, {"isSynced", 1}});
        // A failed login ends only this helper, not the calling test body.
        ASSERT_TRUE(provider->login(pin));
        // Only the writes under test leave audit entries.
        db().execute("DELETE FROM audit_logs WHERE action = 'login'");
    }
    void loginAdmin() { loginAs(CashierRole::admin); }
    void addMember(const QString& phone, const QString& name) {
        db().insert("members", Json{{"name", str(name)}, {"phone", str(phone)}, {"isSynced", 1}});
    }
    // Counts the log queue's entries whose message matches exactly.
    qint64 logCount(const QString& message) {
        qint64 n = 0;
        for (const auto& e : LoggerService::instance().queue())
            if (e.value("message", "") == str(message)) ++n;
        return n;
    }
    std::vector<Json> auditRows() { return rows("SELECT action, details, cashierId FROM audit_logs ORDER BY id"); }
};
