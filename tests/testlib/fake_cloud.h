#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <map>
#include <utility>

#include "fake_http_server.h"
#include "support/json.h"

// The cloud back end played on 127.0.0.1: one company with its branches, and an in-memory
// branch that stores uploaded rows (each row once, by terminal and local id), serves the
// download, the updates and media files, and answers heartbeats. A test's script of the
// underlying server goes first, so any call can be made to fail, hang or answer HTML.
class FakeCloud {
public:
    explicit FakeCloud(quint16 port = 0);

    FakeHttpServer& http() { return http_; }
    // "http://127.0.0.1:<port>/api", the base URL a terminal is given.
    QString baseUrl() const { return http_.url(QStringLiteral("/api")); }
    quint16 port() const { return http_.port(); }

    // ---- The company and its branches (auth.php) ----
    QString companyId = QStringLiteral("C-1");
    QString companyPassword = QStringLiteral("company-secret");
    QString branchPassword = QStringLiteral("branch-secret");
    Json branches = Json::array({Json{{"id", 7}, {"name", "Westlands"}}, Json{{"id", 8}, {"name", "Kilimani"}}});

    // ---- The branch ----
    // "data" of a pull_data reply; "server_time" is added when it has none.
    Json pullData = Json{{"items", Json::array()}};
    QString serverTime = QStringLiteral("2024-03-05 10:00:00");
    // Changes made in the cloud, each the "data" lists of its server time (as text that sorts by
    // time): a download since a time also gets the lists of every later change, and the reply's
    // "server_time" is the latest of them when that is after serverTime.
    std::vector<std::pair<QString, Json>> timedChanges;
    QString branchName = QStringLiteral("Westlands");
    QString governanceMode = QStringLiteral("isolated");
    Json stockUpdates = Json::array();     // get_stock_updates and upload replies' "branch_stock_updates"
    bool stockUpdatesInUploads = false;
    Json memberUpdates = Json::array();
    Json supplierUpdates = Json::array();
    // ---- Transfers between branches ----
    // Every transfer of the branch, newest first; get_transfer_history serves pages of it.
    Json transferHistory = Json::array();
    // "get_other_branches"' list.
    Json otherBranches = Json::array({Json{{"id", 8}, {"name", "Kilimani"}}});
    // initiate_transfer and receive_transfer reply with these stock levels when not null.
    Json transferStockUpdates = nullptr;

    // Media files by their path under the site root, without the leading "/".
    QHash<QString, QByteArray> media;
    // Media paths answered by a reply of their own (a stream, an error page) rather than bytes.
    QHash<QString, FakeHttpServer::Reply> mediaReplies;
    // A payment prompt stays "pending" this long after it was sent, then is paid: a customer who
    // answers late. 0: paid at the first status request.
    qint64 mpesaPaysAfterMs = 0;
    // How long the answer to a prompt's sending takes: a slow line, or the till closed mid-send.
    int mpesaSendTakesMs = 0;

    // The next N uploads are stored and then left without an answer.
    int dropUploadRepliesAfterStoring = 0;

    // Rows stored per module: (android_id, local id) -> the last row received.
    std::map<QString, std::map<std::pair<QString, qint64>, Json>> stored;
    size_t storedCount(const QString& module) const;
    // The action of every request to sync.php or auth.php, in order; media paths as "GET <path>".
    QStringList actions() const;
    // Rows per request of one action, in order.
    std::vector<size_t> batchSizes(const QString& action) const;
    int heartbeats() const;

private:
    std::optional<FakeHttpServer::Reply> answer(const FakeHttpServer::Request& request);
    FakeHttpServer::Reply push(const QString& action, const Json& body);

    FakeHttpServer http_;
    int mpesaPrompts_ = 0;  // mpesa.php accepts every prompt and reports it paid as "FAKE<n>"
    QHash<QString, qint64> mpesaSentAt_;  // prompt id -> when it was sent (ms since the epoch)
};

// The action of a request target ("/api/sync.php?action=push_sales&..." -> "push_sales").
QString actionOf(const QByteArray& target);
