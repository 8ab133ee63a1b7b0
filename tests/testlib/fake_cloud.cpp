/*
 * Answers each request a FakeCloud receives, choosing by path and by the action query item.
 * auth.php checks the company and branch passwords, sync.php stores pushed rows and serves the
 * configured downloads, mpesa.php plays payment prompts, and other GETs come from the media
 * tables. Replies are JSON envelopes of success, message and data. The public fields are read at
 * request time, so a test can change them between calls.
 */
#include "fake_cloud.h"

#include <QDateTime>

#include <QUrl>
#include <QUrlQuery>

namespace {

FakeHttpServer::Reply jsonReply(const Json& body) { return FakeHttpServer::json(dumpJson(body).toUtf8()); }

// The envelope for an accepted call; data defaults to an empty object.
Json ok(Json data = Json::object()) { return Json{{"success", true}, {"message", "OK"}, {"data", std::move(data)}}; }

Json refused(const char* message) { return Json{{"success", false}, {"message", message}}; }

// Reads a URL-encoded form body. Pairs without "=" are skipped, and "+" in a value becomes a space
// before percent-decoding. A repeated name keeps its last value.
QHash<QString, QString> formFields(const QByteArray& body) {
    QHash<QString, QString> out;
    for (const QByteArray& pair : body.split('&')) {
        const auto eq = pair.indexOf('=');
        if (eq < 0) continue;
        QByteArray value = pair.mid(eq + 1);
        value.replace('+', ' ');
        out.insert(QUrl::fromPercentEncoding(pair.left(eq)), QUrl::fromPercentEncoding(value));
    }
    return out;
}

}  // namespace

QString actionOf(const QByteArray& target) {
    const QUrl url(QString::fromUtf8(target));
    return QUrlQuery(url).queryItemValue(QStringLiteral("action"));
}

FakeCloud::FakeCloud(quint16 port) : http_(port) {
    http_.setFallback(FakeHttpServer::html(404));
    // answer returns nullopt for paths it does not serve; the fallback set above is a 404 HTML
    // reply.
    http_.handler = [this](const FakeHttpServer::Request& request) { return answer(request); };
}

size_t FakeCloud::storedCount(const QString& module) const {
    const auto it = stored.find(module);
    return it == stored.end() ? 0 : it->second.size();
}

QStringList FakeCloud::actions() const {
    QStringList out;
    for (const auto& r : http_.requests()) {
        const QString action = actionOf(r.target);
        out << (action.isEmpty() ? QStringLiteral("GET ") + QString::fromUtf8(r.target) : action);
    }
    return out;
}

// For each logged request of the action, records the length of every array in its JSON body except
// those under branch_id and android_id. A push carrying two modules therefore adds two entries.
std::vector<size_t> FakeCloud::batchSizes(const QString& action) const {
    std::vector<size_t> out;
    for (const auto& r : http_.requests()) {
        if (actionOf(r.target) != action) continue;
        const Json body = parseJson(r.body);
        for (auto it = body.begin(); it != body.end(); ++it)
            if (it.key() != "branch_id" && it.key() != "android_id" && it.value().is_array()) out.push_back(it.value().size());
    }
    return out;
}

int FakeCloud::heartbeats() const { return int(actions().count(QStringLiteral("heartbeat"))); }

// Upserts each row of every array into stored[module], keyed by android_id and the row's id. A
// resent row replaces the earlier one, and a row without an id lands on id 0. Rows are stored
// before any dropped reply, so a retried upload finds its rows already held.
FakeHttpServer::Reply FakeCloud::push(const QString& action, const Json& body) {
    const QString androidId = qstr(body.value("android_id", std::string()));
    for (auto it = body.begin(); it != body.end(); ++it) {
        if (it.key() == "branch_id" || it.key() == "android_id" || !it.value().is_array()) continue;
        auto& rows = stored[qstr(it.key())];
        for (const Json& row : it.value()) rows[{androidId, row.value("id", qint64(0))}] = row;
    }
    Json data = Json::object();
    if (stockUpdatesInUploads) data["branch_stock_updates"] = stockUpdates;
    // Each dropped reply uses up one of the count: with 2, the first two uploads go unanswered and
    // the third is answered.
    if (dropUploadRepliesAfterStoring > 0) {
        --dropUploadRepliesAfterStoring;
        return FakeHttpServer::dropped();
    }
    return jsonReply(ok(data));
}

std::optional<FakeHttpServer::Reply> FakeCloud::answer(const FakeHttpServer::Request& request) {
    const QUrl url(QString::fromUtf8(request.target));
    const QString path = url.path();
    const QString action = actionOf(request.target);
    if (path.endsWith(QLatin1String("/auth.php"))) {
        const auto form = formFields(request.body);
        if (action == QLatin1String("get_branches")) {
            if (form.value(QStringLiteral("company_id")) != companyId || form.value(QStringLiteral("password")) != companyPassword)
                return jsonReply(refused("Invalid company ID or password"));
            return jsonReply(ok(branches));
        }
        if (action == QLatin1String("link_branch")) {
            if (form.value(QStringLiteral("branch_password")) != branchPassword)
                return jsonReply(refused("Invalid branch password"));
            return jsonReply(ok(Json{{"branch_name", str(branchName)}, {"company_id", str(companyId)}}));
        }
        return jsonReply(refused("Unknown action"));
    }
    if (path.endsWith(QLatin1String("/sync.php"))) {
        if (action.startsWith(QLatin1String("push_"))) {
            if (action == QLatin1String("push_error_logs")) return jsonReply(ok());
            return push(action, parseJson(request.body));
        }
        if (action == QLatin1String("heartbeat"))
            return jsonReply(ok(Json{{"branch_name", str(branchName)}, {"stock_governance_mode", str(governanceMode)}}));
        // Starts from pullData and appends the lists of each timed change later than last_sync,
        // compared as text. A change stamped exactly at last_sync is skipped. The latest taken
        // change becomes server_time when it sorts after serverTime.
        if (action == QLatin1String("pull_data")) {
            Json data = pullData;
            QString now = serverTime;
            const QString since = QUrlQuery(url).queryItemValue(QStringLiteral("last_sync"), QUrl::FullyDecoded);
            for (const auto& [when, change] : timedChanges) {
                if (when <= since) continue;
                for (auto it = change.begin(); it != change.end(); ++it) {
                    // A key missing from pullData, or holding something other than an array, is
                    // started as an empty list before appending.
                    if (!data.contains(it.key()) || !data[it.key()].is_array()) data[it.key()] = Json::array();
                    for (const Json& entry : it.value()) data[it.key()].push_back(entry);
                }
                now = std::max(now, when);
            }
            // A server_time already present in pullData wins over the computed one.
            if (!data.contains("server_time")) data["server_time"] = str(now);
            return jsonReply(ok(data));
        }
        if (action == QLatin1String("get_transfer_history")) {
            const QUrlQuery query(url);
            // toLongLong gives 0 for an absent or non-numeric item, so a request without a limit
            // gets an empty page. Offset 20 with limit 10 serves entries 20 to 29.
            const auto offset = size_t(query.queryItemValue(QStringLiteral("offset")).toLongLong());
            const auto limit = size_t(query.queryItemValue(QStringLiteral("limit")).toLongLong());
            Json page = Json::array();
            for (size_t i = offset; i < transferHistory.size() && i < offset + limit; ++i) page.push_back(transferHistory[i]);
            return jsonReply(ok(Json{{"transfers", page}}));
        }
        if (action == QLatin1String("get_other_branches")) return jsonReply(ok(Json{{"branches", otherBranches}}));
        if (action == QLatin1String("initiate_transfer") || action == QLatin1String("receive_transfer")) {
            if (transferStockUpdates.is_null()) return jsonReply(ok());
            return jsonReply(ok(Json{{"branch_stock_updates", transferStockUpdates}}));
        }
        if (action == QLatin1String("get_stock_updates")) return jsonReply(ok(Json{{"branch_stock_updates", stockUpdates}}));
        if (action == QLatin1String("get_member_updates")) return jsonReply(ok(Json{{"member_updates", memberUpdates}}));
        if (action == QLatin1String("get_supplier_updates"))
            return jsonReply(ok(Json{{"supplier_updates", supplierUpdates}}));
        return jsonReply(refused("Unknown action"));
    }
    if (path.endsWith(QLatin1String("/mpesa.php"))) {
        // Every payment prompt is accepted and paid, at the first status request or once
        // mpesaPaysAfterMs have passed.
        const QString endpoint = QUrlQuery(url).queryItemValue(QStringLiteral("endpoint"));
        if (endpoint == QLatin1String("initiate_payment")) {
            const QString id = QStringLiteral("ws_CO_%1").arg(++mpesaPrompts_);
            mpesaSentAt_.insert(id, QDateTime::currentMSecsSinceEpoch());
            FakeHttpServer::Reply reply = jsonReply(ok(Json{{"checkout_request_id", str(id)}}));
            reply.delayMs = mpesaSendTakesMs;
            return reply;
        }
        if (endpoint == QLatin1String("check_status")) {
            const QString id = qstr(parseJson(request.body).value("checkout_request_id", std::string()));
            if (!mpesaSentAt_.contains(id)) return jsonReply(refused("Unknown checkout"));
            // For example, with mpesaPaysAfterMs at 3000, a check 1000 ms after sending is
            // pending, while one at 3000 ms or later is completed.
            if (QDateTime::currentMSecsSinceEpoch() - mpesaSentAt_.value(id) < mpesaPaysAfterMs)
                return jsonReply(ok(Json{{"status", "pending"}}));
            // mid(6) drops the "ws_CO_" prefix, and the number is zero-padded to six digits, so
            // ws_CO_12 gives FAKE000012.
            return jsonReply(ok(Json{{"status", "completed"},
                                     {"mpesa_receipt", str(QStringLiteral("FAKE%1").arg(id.mid(6).toInt(), 6, 10, QLatin1Char('0')))},
                                     {"phone", "254712345678"}}));
        }
        return jsonReply(refused("Unknown endpoint"));
    }
    // Paths are looked up without the leading "/". mediaReplies is checked first, so it overrides
    // bytes stored for the same path, and only GET requests are served.
    const QString file = path.mid(1);
    if (request.method == "GET" && mediaReplies.contains(file)) return mediaReplies.value(file);
    if (request.method == "GET" && media.contains(file)) {
        FakeHttpServer::Reply reply;
        reply.contentType = "application/octet-stream";
        reply.body = media.value(file);
        return reply;
    }
    return std::nullopt;
}
