// Branch listing and linking, the heartbeat and the error-log push.
#include <QDebug>
#include <QSysInfo>

#include "platform/preferences.h"
#include "services/cloud/cloud_service.h"
#include "services/cloud/cloud_service_internal.h"
#include "services/database/database_service.h"
#include "support/app_error.h"

namespace {

// Builds the failure reply that the branch fetch and link calls return when anything in their
// request throws, prefixing the message with "Connection error: ".
Json connectionError(const QString& error) { return resultMap(false, QStringLiteral("Connection error: ") + error); }

QString authUrl(const QString& base, const char* action) {
    return base + QStringLiteral("/auth.php?action=") + QLatin1String(action);
}

// The link is written to the preferences first, then to "system_config"; a failing store
// throws and leaves the keys written before it.
void storeLink(const QString& branchId, const Json& data) {
    // textOf turns a numeric company_id into its text. A missing or null name or company is stored
    // as empty text.
    const Json nameValue = cloud::textOf(data, "branch_name");
    const Json companyValue = cloud::textOf(data, "company_id");
    const QString name = nameValue.is_string() ? qstr(nameValue.get<std::string>()) : QString();
    const QString company = companyValue.is_string() ? qstr(companyValue.get<std::string>()) : QString();
    auto& prefs = Preferences::instance();
    prefs.setBool(QStringLiteral("is_cloud_linked"), true);
    prefs.setString(QStringLiteral("cloud_branch_id"), branchId);
    prefs.setString(QStringLiteral("cloud_branch_name"), name);
    prefs.setString(QStringLiteral("cloud_company_id"), company);
    auto& db = DatabaseService::instance();
    // The database keeps the linked flag as the text "true", while the preferences keep it as a
    // bool.
    db.saveSystemConfig(QStringLiteral("is_cloud_linked"), QStringLiteral("true"));
    db.saveSystemConfig(QStringLiteral("cloud_branch_id"), branchId);
    db.saveSystemConfig(QStringLiteral("cloud_branch_name"), name);
    db.saveSystemConfig(QStringLiteral("cloud_company_id"), company);
}

// branch_id is sent as JSON null when no branch is stored. The model falls back to "Unknown" when
// the product name is blank.
QByteArray heartbeatBody(const std::optional<QString>& branch, const QString& androidId) {
    Json body = Json::object();
    body["branch_id"] = branch ? Json(str(*branch)) : Json(nullptr);
    body["android_id"] = str(androidId);
    body["app_version"] = KALVORO_APP_VERSION;
    QString model = QSysInfo::prettyProductName();
    if (model.trimmed().isEmpty()) model = QStringLiteral("Unknown");
    body["model"] = str(model);
    return dumpJson(body).toUtf8();
}

// What a heartbeat reply asks to change: a new branch name and a new governance mode.
struct HeartbeatNews {
    // Both fields stay unset unless the reply succeeded and carried a non-null value for them.
    std::optional<QString> branchName;
    std::optional<QString> mode;
};

// Returns no news unless the reply is an object with a boolean success of true and an object
// "data". Null fields are skipped. A non-text field throws, which drops the whole reply, including
// a valid second field.
HeartbeatNews readHeartbeat(const QByteArray& body) {
    HeartbeatNews news;
    const Json reply = parseJson(body);
    if (!reply.is_object()) return news;
    const auto success = reply.find("success");
    if (success == reply.end() || !success->is_boolean() || !success->get<bool>()) return news;
    const auto data = reply.find("data");
    if (data == reply.end() || data->is_null() || !data->is_object()) return news;
    if (const auto name = data->find("branch_name"); name != data->end() && !name->is_null()) {
        if (!name->is_string()) throw AppError(QStringLiteral("branch_name is not a text"));
        news.branchName = qstr(name->get<std::string>());
    }
    if (const auto mode = data->find("stock_governance_mode"); mode != data->end() && !mode->is_null()) {
        if (!mode->is_string()) throw AppError(QStringLiteral("stock_governance_mode is not a text"));
        news.mode = qstr(mode->get<std::string>());
    }
    return news;
}

}  // namespace

// The error log and the failure reply below the try block are reached only when something inside
// it threw. Otherwise the parsed server reply is returned as is.
QCoro::Task<Json> CloudService::fetchBranches(QString companyId, QString password) {
    QString error;
    try {
        const QString url = authUrl(getBaseUrl(), "get_branches");
        const QByteArray form =
            cloud::encodePairs({{QStringLiteral("company_id"), companyId}, {QStringLiteral("password"), password}}).toUtf8();
        const QByteArray type = "application/x-www-form-urlencoded";
        const HttpReply reply = co_await httpPost(url, form, type, timing_.authLimit);
        co_return _safeParseJson(reply.status, reply.body);
    } catch (const std::exception& e) {
        error = errorText(e);
    }
    qInfo().noquote() << "FETCH_BRANCHES_ERROR: " + error;
    co_return connectionError(error);
}

QCoro::Task<Json> CloudService::linkBranch(QString branchId, QString branchPassword) {
    QString error;
    try {
        const QString base = getBaseUrl();
        const QString androidId = getAndroidId();
        const QString url = authUrl(base, "link_branch");
        // The branch password is sent under both "branch_password" and "password".
        const QByteArray form = cloud::encodePairs({{QStringLiteral("branch_id"), branchId},
                                                    {QStringLiteral("branch_password"), branchPassword},
                                                    {QStringLiteral("password"), branchPassword},
                                                    {QStringLiteral("android_id"), androidId}})
                                    .toUtf8();
        // The passwords stay out of every line.
        qInfo().noquote() << QStringLiteral("LINK_BRANCH_REQUEST: URL=%1 branch_id=%2 android_id=%3").arg(url, branchId, androidId);
        const QByteArray type = "application/x-www-form-urlencoded";
        const HttpReply reply = co_await httpPost(url, form, type, timing_.authLimit);
        // The raw response body is logged as received.
        qInfo().noquote() << "LINK_BRANCH_RESPONSE: " + QString::fromUtf8(reply.body);
        Json parsed = _safeParseJson(reply.status, reply.body);
        const auto success = parsed.find("success");
        const auto data = parsed.find("data");
        // The link is stored only when "success" is boolean true and "data" is present and not
        // null. If storeLink throws, the caller receives a connection error, and the keys written
        // before the failure stay.
        if (success != parsed.end() && success->is_boolean() && success->get<bool>() && data != parsed.end() &&
            !data->is_null())
            storeLink(branchId, *data);
        co_return parsed;
    } catch (const std::exception& e) {
        error = errorText(e);
    }
    qInfo().noquote() << "LINK_BRANCH_ERROR: " + error;
    co_return connectionError(error);
}

// Does nothing on an unlinked terminal and ignores any status other than 200. A changed governance
// mode is saved before restartAutoSync is awaited. The comparison uses governanceMode(), so a
// reply of "isolated" on a terminal with no stored mode triggers no restart.
QCoro::Task<> CloudService::sendHeartbeat() {
    if (!cloud::isLinked()) co_return;
    try {
        const QString base = getBaseUrl();
        const QString androidId = getAndroidId();
        const std::optional<QString> branch = cloud::branchId();
        const QString url = cloud::syncUrl(base, QStringLiteral("heartbeat"));
        const QByteArray body = heartbeatBody(branch, androidId);
        const QByteArray type = "application/json";
        const HttpReply reply = co_await httpPost(url, body, type, timing_.heartbeatLimit);
        if (reply.status != 200) co_return;
        const HeartbeatNews news = readHeartbeat(reply.body);
        if (news.branchName) Preferences::instance().setString(QStringLiteral("cloud_branch_name"), *news.branchName);
        if (news.mode && *news.mode != cloud::governanceMode()) {
            Preferences::instance().setString(QStringLiteral("stock_governance_mode"), *news.mode);
            co_await restartAutoSync();
        }
    } catch (...) {
        // The heartbeat reports nothing; the next one tries again.
    }
}

// Entries that are not a JSON array are sent as an empty array. The reply is not examined, and
// every failure is only logged.
QCoro::Task<> CloudService::pushErrorLogs(Json entries) {
    if (!cloud::isLinked()) co_return;
    try {
        const QString base = getBaseUrl();
        const std::optional<QString> branch = cloud::branchId();
        const QString androidId = getAndroidId();
        Json body = Json::object();
        body["branch_id"] = branch ? Json(str(*branch)) : Json(nullptr);
        body["android_id"] = str(androidId);
        body["error_logs"] = entries.is_array() ? entries : Json::array();
        const QString url = cloud::syncUrl(base, QStringLiteral("push_error_logs"));
        const QByteArray payload = dumpJson(body).toUtf8();
        const QByteArray type = "application/json";
        co_await httpPost(url, payload, type, timing_.errorLogLimit);
    } catch (const std::exception& e) {
        qInfo().noquote() << "PUSH_ERROR_LOGS_ERROR: " + errorText(e);
    } catch (...) {
        qInfo().noquote() << "PUSH_ERROR_LOGS_ERROR: unknown error";
    }
}
