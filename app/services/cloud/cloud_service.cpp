/*
 * Holds the cloud service singleton, its sync timers and its HTTP helpers. instance creates a
 * shared service on first use, setInstance swaps in another, and resetForTests stops every timer
 * and clears the sync state of the current one. httpGet and httpPost build a request with a time
 * limit and a reply size cap and await its send. _safeParseJson turns a reply into a JSON object
 * or a failure result map.
 */
#include "services/cloud/cloud_service.h"

#include <QDebug>
#include <QUrl>
#include <memory>

#include "platform/preferences.h"
#include "services/cloud/cloud_url_policy.h"
#include "support/app_error.h"

namespace {

std::shared_ptr<CloudService>& current() {
    static std::shared_ptr<CloudService> s;
    return s;
}

}  // namespace

// Module names in a fixed order; the static list is built on first call and shared afterwards.
const QStringList& CloudService::uploadOrder() {
    static const QStringList order = {
        QStringLiteral("categories"),      QStringLiteral("suppliers"),         QStringLiteral("cashiers"),
        QStringLiteral("members"),         QStringLiteral("expenses"),          QStringLiteral("audit_logs"),
        QStringLiteral("payment_methods"), QStringLiteral("item_components"),   QStringLiteral("stock_adjustments"),
        QStringLiteral("conversions"),     QStringLiteral("value_additions"),   QStringLiteral("sales"),
        QStringLiteral("stock_requests"),  QStringLiteral("member_transactions"), QStringLiteral("items")};
    return order;
}

// The HTTP client gets insecureCloudUrlRefusal as its URL check. The follow-up and debounce timers
// fire once per start.
CloudService::CloudService() : http_(this, insecureCloudUrlRefusal) {
    autoSyncTimer_.setObjectName(QStringLiteral("autoSyncTimer"));
    followUpSyncTimer_.setSingleShot(true);
    debounceTimer_.setSingleShot(true);
}

CloudService::~CloudService() = default;

CloudService& CloudService::instance() {
    auto& s = current();
    if (!s) s = std::make_shared<CloudService>();
    return *s;
}

QString CloudService::defaultBaseUrl() { return QStringLiteral(KALVORO_CLOUD_BASE_URL); }

void CloudService::setInstance(std::shared_ptr<CloudService> service) { current() = std::move(service); }

void CloudService::resetForTests() {
    CloudService* s = current().get();
    // Does nothing when no instance exists, and never creates one.
    if (!s) return;
    for (QTimer* t : {&s->autoSyncTimer_, &s->hourlySyncTimer_, &s->unifiedPollTimer_, &s->followUpSyncTimer_, &s->debounceTimer_})
        t->stop();
    s->cachedDeviceId_.clear();
    s->modulesInFlight_.clear();
    s->storeHolds_ = 0;
    s->isSyncing_ = false;
    s->syncStatus_.clear();
    s->syncProgress_ = 0.0;
}

QCoro::Task<CloudService::HttpReply> CloudService::httpGet(QString url, std::chrono::milliseconds limit,
                                                           qint64 maxBytes, QIODevice* sink) {
    // A GET may stream into sink and takes its own byte cap, whereas a POST always uses
    // kMaxReplyBytes.
    HttpClient::Request request;
    request.url = QUrl(url);
    request.limit = limit;
    request.maxBytes = maxBytes;
    request.sink = sink;
    co_return co_await http_.send(std::move(request));
}

QCoro::Task<CloudService::HttpReply> CloudService::httpPost(QString url, QByteArray body, QByteArray contentType,
                                                            std::chrono::milliseconds limit) {
    HttpClient::Request request;
    request.method = "POST";
    request.url = QUrl(url);
    request.body = std::move(body);
    request.headers = {{QByteArrayLiteral("Content-Type"), contentType}};
    request.limit = limit;
    request.maxBytes = kMaxReplyBytes;
    co_return co_await http_.send(std::move(request));
}

Json CloudService::_safeParseJson(int status, const QByteArray& body) {
    // Any status other than 200 becomes a failure map naming that status, and the body is not
    // read.
    if (status != 200)
        return resultMap(false, QStringLiteral("Cloud server error (HTTP %1). Please try again.").arg(status));
    QString text = QString::fromUtf8(body).trimmed();
    // Warnings printed around the object (or a byte-order mark) are not part of it.
    const auto open = text.indexOf(QLatin1Char('{'));
    const auto close = text.lastIndexOf(QLatin1Char('}'));
    // Keeps the text from the first { through the last }. Example: Notice: x followed by {"ok":1}
    // becomes {"ok":1}. Without braces in that order, the whole text is parsed.
    if (open >= 0 && close > open) text = text.mid(open, close - open + 1);
    try {
        Json parsed = parseJson(text);
        // Valid JSON that is not an object, such as an array, still counts as a failure.
        if (parsed.is_object()) return parsed;
        return resultMap(false, QStringLiteral("Invalid cloud server response."));
    } catch (const std::exception& e) {
        // Only the first 200 characters of an unparseable reply go to the log.
        const QString snippet = text.size() > 200 ? text.left(200) : text;
        qInfo().noquote() << QStringLiteral("SAFE_PARSE_JSON_ERROR: %1 | Response snippet: %2").arg(errorText(e), snippet);
        return resultMap(false, QStringLiteral("Cloud server returned an invalid response format. Please verify "
                                               "company ID and credentials."));
    }
}
