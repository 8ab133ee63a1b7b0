#include "services/cloud/cloud_service.h"

#include <QCoro/QCoroNetworkReply>
#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <memory>

#include "platform/preferences.h"
#include "services/cloud/cloud_url_policy.h"
#include "support/app_error.h"

namespace {

std::shared_ptr<CloudService>& current() {
    static std::shared_ptr<CloudService> s;
    return s;
}

QString timeoutText(std::chrono::milliseconds limit) {
    const auto ms = limit.count();
    if (ms % 1000 == 0) return QStringLiteral("Timed out after %1 s").arg(ms / 1000);
    return QStringLiteral("Timed out after %1 ms").arg(ms);
}
}  // namespace

const QStringList& CloudService::uploadOrder() {
    static const QStringList order = {
        QStringLiteral("categories"),      QStringLiteral("suppliers"),         QStringLiteral("cashiers"),
        QStringLiteral("members"),         QStringLiteral("expenses"),          QStringLiteral("audit_logs"),
        QStringLiteral("payment_methods"), QStringLiteral("item_components"),   QStringLiteral("stock_adjustments"),
        QStringLiteral("conversions"),     QStringLiteral("value_additions"),   QStringLiteral("sales"),
        QStringLiteral("stock_requests"),  QStringLiteral("member_transactions"), QStringLiteral("items")};
    return order;
}

CloudService::CloudService() {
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

QNetworkAccessManager& CloudService::network() {
    if (!network_) network_ = new QNetworkAccessManager(this);
    return *network_;
}

QCoro::Task<CloudService::HttpReply> CloudService::httpGet(QString url, std::chrono::milliseconds limit,
                                                           qint64 maxBytes) {
    QNetworkRequest request{QUrl(url)};
    QByteArray none;
    co_return co_await send(request, none, false, limit, maxBytes);
}

QCoro::Task<CloudService::HttpReply> CloudService::httpPost(QString url, QByteArray body, QByteArray contentType,
                                                            std::chrono::milliseconds limit) {
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("Content-Type", contentType);
    co_return co_await send(request, body, true, limit, -1);
}

QCoro::Task<CloudService::HttpReply> CloudService::send(QNetworkRequest request, QByteArray body, bool post,
                                                        std::chrono::milliseconds limit, qint64 maxBytes) {
    if (const auto refusal = insecureCloudUrlRefusal(request.url())) throw AppError(*refusal);
    // Redirects stay on https: a reply may not move a call to plain http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QPointer<QNetworkReply> reply = post ? network().post(request, body) : network().get(request);
    const auto release = qScopeGuard([reply] {
        if (reply) reply->deleteLater();
    });
    auto tooLarge = std::make_shared<bool>(false);
    if (maxBytes >= 0) {
        // A body over the limit is dropped as soon as it says or shows its size.
        QNetworkReply* r = reply.data();
        auto check = [r, maxBytes, tooLarge] {
            const qint64 announced = r->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            if (announced > maxBytes || r->bytesAvailable() > maxBytes) {
                *tooLarge = true;
                r->abort();
            }
        };
        QObject::connect(r, &QNetworkReply::metaDataChanged, r, check);
        QObject::connect(r, &QNetworkReply::readyRead, r, check);
    }
    const std::chrono::milliseconds wait = limit.count() > 0 ? limit : std::chrono::milliseconds(std::chrono::hours(24));
    const bool finished = co_await qCoro(reply.data()).waitForFinished(wait);
    if (!reply) throw AppError(QStringLiteral("The request was dropped"));
    if (*tooLarge) throw AppError(QStringLiteral("The reply is larger than %1 bytes").arg(maxBytes));
    if (!finished) {
        reply->abort();
        throw AppError(timeoutText(limit));
    }
    HttpReply out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // No status: no answer at all. A 2xx with an error: the transfer broke off.
    if (out.status == 0 || (out.status / 100 == 2 && reply->error() != QNetworkReply::NoError))
        throw AppError(reply->errorString());
    out.body = reply->readAll();
    out.contentType = QString::fromLatin1(reply->rawHeader("Content-Type"));
    co_return out;
}

Json CloudService::_safeParseJson(int status, const QByteArray& body) {
    if (status != 200)
        return resultMap(false, QStringLiteral("Cloud server error (HTTP %1). Please try again.").arg(status));
    QString text = QString::fromUtf8(body).trimmed();
    // Warnings printed around the object (or a byte-order mark) are not part of it.
    const auto open = text.indexOf(QLatin1Char('{'));
    const auto close = text.lastIndexOf(QLatin1Char('}'));
    if (open >= 0 && close > open) text = text.mid(open, close - open + 1);
    try {
        Json parsed = parseJson(text);
        if (parsed.is_object()) return parsed;
        return resultMap(false, QStringLiteral("Invalid cloud server response."));
    } catch (const std::exception& e) {
        const QString snippet = text.size() > 200 ? text.left(200) : text;
        qInfo().noquote() << QStringLiteral("SAFE_PARSE_JSON_ERROR: %1 | Response snippet: %2").arg(errorText(e), snippet);
        return resultMap(false, QStringLiteral("Cloud server returned an invalid response format. Please verify "
                                               "company ID and credentials."));
    }
}
