#pragma once
#include <QCoro/QCoroTimer>
#include <chrono>
#include <functional>

#include "models/stock_request.h"
#include "providers/store/provider_fixture.h"

// A cloud fake that also answers the transfer calls: it records each request and gives the
// reply set up by the test.
class TransferCloud : public RecordingCloud {
public:
    struct HistoryCall {
        std::optional<QString> start;
        std::optional<QString> end;
        int offset = 0;
    };

    std::vector<Json> initiated;
    std::vector<Json> received;
    std::vector<HistoryCall> historyCalls;
    std::vector<Json> stockUpdates;
    int updateFetches = 0;
    int branchFetches = 0;
    Json transferReply = Json{{"success", true}, {"message", "Transfer recorded"}};
    Json historyReply = page(0);
    Json branchesReply = Json{{"success", false}, {"message", "offline"}};
    bool holdTransfers = false;             // the transfer calls wait while this is set
    std::function<void()> duringFullSync;  // plays the download of a full synchronisation

    static Json page(int rows, int first = 1) {
        Json transfers = Json::array();
        for (int i = 0; i < rows; ++i) transfers.push_back(Json{{"id", first + i}});
        return Json{{"success", true}, {"data", {{"transfers", transfers}}}};
    }

    QCoro::Task<QString> performFullSync(bool) override {
        ++fullSyncs;
        if (duringFullSync) duringFullSync();
        co_return QStringLiteral("Sync completed");
    }
    QCoro::Task<Json> initiateTransfer(Json transfer) override {
        initiated.push_back(transfer);
        const auto tick = std::chrono::milliseconds(2);
        while (holdTransfers) co_await QCoro::sleepFor(tick);
        Json reply = transferReply;  // g++ 12 moves from a member named in co_return
        co_return reply;
    }
    QCoro::Task<Json> receiveTransfer(Json receipt) override {
        received.push_back(receipt);
        Json reply = transferReply;
        co_return reply;
    }
    QCoro::Task<Json> fetchTransferHistory(std::optional<QString> start, std::optional<QString> end,
                                           int offset) override {
        historyCalls.push_back({start, end, offset});
        Json reply = historyReply;
        co_return reply;
    }
    QCoro::Task<> fetchTransferUpdates() override {
        ++updateFetches;
        co_return;
    }
    QCoro::Task<Json> fetchOtherBranches() override {
        ++branchFetches;
        Json reply = branchesReply;
        co_return reply;
    }
    // As the real client: only items without local changes take the cloud's level.
    QCoro::Task<> applyStockUpdates(Json updates) override {
        stockUpdates.push_back(updates);
        auto& db = DatabaseService::instance().database();
        for (const auto& u : updates)
            db.execute("UPDATE items SET stockQuantity = ? WHERE id = ? AND isSynced = 1", {u.at("qty"), u.at("id")});
        emit onStockUpdated();
        co_return;
    }
};

struct BackOfficeTest : ProviderTest {
    std::shared_ptr<TransferCloud> remote = std::make_shared<TransferCloud>();

    BackOfficeTest() {
        cloud = remote;
        CloudService::setInstance(remote);
    }

    InventoryProvider& startIn(const char* mode) {
        env.prefs().setString("stock_governance_mode", mode);
        return start();
    }
    double stock(qint64 itemId) { return value("SELECT stockQuantity FROM items WHERE id = ?", {itemId}).get<double>(); }
    std::string lastAudit() { return auditRows().back()["details"].get<std::string>(); }
    qint64 count(const std::string& table) { return value("SELECT COUNT(*) FROM " + table).get<qint64>(); }
    // The page of the store state holds only items whose name contains the text.
    void narrowPage(InventoryProvider& p, const QString& text) {
        p.setSearchQuery(text);
        reload();
    }
};
