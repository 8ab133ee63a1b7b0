/*
 * Talks to the cloud's transfer endpoints. It polls internal requests and incoming transfers into
 * two properties, pages through transfer history, lists other branches, and posts new transfers
 * and receipts. Each address is built with cloud::syncUrl, plus encoded query pairs or a JSON body
 * that carries the terminal's branch and device identity. Replies must decode as JSON objects.
 * Calls that return Json turn a std::exception into resultMap(false, text) instead of throwing;
 * the poll only logs.
 */
#include <QDebug>

#include "services/cloud/cloud_service.h"
#include "services/cloud/cloud_service_internal.h"
#include "support/app_error.h"
#include "support/clock.h"

namespace {

// A reply body as the object it holds; anything else is an error with the decoder's text.
Json replyObject(const QByteArray& body) {
    return HttpClient::decodeObject(body, QStringLiteral("The cloud's reply is not a JSON object"));
}

Json failure(const std::exception& e) { return resultMap(false, errorText(e)); }

// Sending and receiving a transfer may take twice as long as a query (30 s against 15 s).
std::chrono::milliseconds doubled(std::chrono::milliseconds limit) { return limit * 2; }

// The branch id as a query value: an unlinked terminal sends "null" and the cloud decides.
QString branchText() { return cloud::branchId().value_or(QStringLiteral("null")); }

}  // namespace

// Skipped when unlinked. last_sync is the clock's current time in ISO form, not a stored value.
QCoro::Task<> CloudService::fetchTransferUpdates() {
    if (!cloud::isLinked()) co_return;
    try {
        const QString androidId = getAndroidId();
        const QString url = cloud::syncUrl(getBaseUrl(), QStringLiteral("pull_data")) + QLatin1Char('&') +
                            cloud::encodePairs({{QStringLiteral("branch_id"), branchText()},
                                                {QStringLiteral("android_id"), androidId},
                                                {QStringLiteral("last_sync"), Clock::instance().now().toIso()}});
        const HttpReply reply = co_await httpGet(url, timing_.pollLimit);
        const Json decoded = replyObject(reply.body);
        const auto success = decoded.find("success");
        // A missing or non-boolean success is an error and is only logged. A false value ends
        // quietly, leaving both lists as they were.
        if (success == decoded.end() || !success->is_boolean())
            throw AppError(QStringLiteral("The reply's \"success\" is not a boolean"));
        if (!success->get<bool>()) co_return;
        const auto data = decoded.find("data");
        if (data == decoded.end() || !data->is_object()) co_return;
        // Each list is replaced only when cloud::listOf finds it, so a missing key keeps the
        // previous value.
        if (const Json* list = cloud::listOf(*data, "internal_requests")) internalRequests.setValue(*list);
        if (const Json* list = cloud::listOf(*data, "incoming_transfers")) incomingTransfers.setValue(*list);
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("Transfer updates failed: %1").arg(errorText(e));
    }
}

// The limit is fixed at 50, so callers step offset by 50 to page through the history.
QCoro::Task<Json> CloudService::fetchTransferHistory(std::optional<QString> start, std::optional<QString> end, int offset) {
    try {
        std::vector<std::pair<QString, QString>> query = {{QStringLiteral("branch_id"), branchText()},
                                                          {QStringLiteral("android_id"), getAndroidId()},
                                                          {QStringLiteral("limit"), QStringLiteral("50")},
                                                          {QStringLiteral("offset"), QString::number(offset)}};
        if (start) query.push_back({QStringLiteral("start"), *start});
        if (end) query.push_back({QStringLiteral("end"), *end});
        const QString url =
            cloud::syncUrl(getBaseUrl(), QStringLiteral("get_transfer_history")) + QLatin1Char('&') + cloud::encodePairs(query);
        const HttpReply reply = co_await httpGet(url, timing_.pollLimit);
        // The decoded object is returned as the cloud sent it; a failure becomes resultMap(false,
        // text) instead of an exception.
        co_return replyObject(reply.body);
    } catch (const std::exception& e) {
        co_return failure(e);
    }
}

QCoro::Task<Json> CloudService::fetchOtherBranches() {
    try {
        const QString androidId = getAndroidId();
        const QString url = cloud::syncUrl(getBaseUrl(), QStringLiteral("get_other_branches")) + QLatin1Char('&') +
                            cloud::encodePairs({{QStringLiteral("branch_id"), branchText()},
                                                {QStringLiteral("android_id"), androidId}});
        const HttpReply reply = co_await httpGet(url, timing_.pollLimit);
        co_return replyObject(reply.body);
    } catch (const std::exception& e) {
        co_return failure(e);
    }
}

namespace {
// The caller's map with the terminal's branch (null when unlinked) and identity added.
void addIdentity(Json& map, const QString& androidId) {
    const auto branch = cloud::branchId();
    // Keys the caller already set under these names are overwritten with the terminal's own
    // values.
    map["branch_id"] = branch ? Json(str(*branch)) : Json(nullptr);
    map["android_id"] = str(androidId);
}
}  // namespace

QCoro::Task<Json> CloudService::initiateTransfer(Json transfer) {
    try {
        // A non-object is refused before addIdentity touches it. The refusal comes back as a
        // failure map, like any network error.
        if (!transfer.is_object()) throw AppError(QStringLiteral("The transfer is not a map"));
        addIdentity(transfer, getAndroidId());
        const QString url = cloud::syncUrl(getBaseUrl(), QStringLiteral("initiate_transfer"));
        // Posted as a JSON body. The reply must decode to an object, or the call returns a failure
        // map.
        const HttpReply reply =
            co_await httpPost(url, dumpJson(transfer).toUtf8(), QByteArrayLiteral("application/json"), doubled(timing_.pollLimit));
        co_return replyObject(reply.body);
    } catch (const std::exception& e) {
        co_return failure(e);
    }
}

// Same flow as initiateTransfer, sent to receive_transfer.
QCoro::Task<Json> CloudService::receiveTransfer(Json receipt) {
    try {
        if (!receipt.is_object()) throw AppError(QStringLiteral("The receipt is not a map"));
        addIdentity(receipt, getAndroidId());
        const QString url = cloud::syncUrl(getBaseUrl(), QStringLiteral("receive_transfer"));
        const HttpReply reply =
            co_await httpPost(url, dumpJson(receipt).toUtf8(), QByteArrayLiteral("application/json"), doubled(timing_.pollLimit));
        co_return replyObject(reply.body);
    } catch (const std::exception& e) {
        co_return failure(e);
    }
}
