/*
 * Talks to the payment hub found under the cloud base URL. It starts a phone payment with a JSON
 * POST, then asks for that payment's status, either once or in a loop paced by pauses_ under the
 * checkout id. Replies are read into MpesaResponse or MpesaStatus. initiateStkPush turns every
 * failure into a response with success false, and a status query turns a standard exception into
 * an unknown state. stopFollowing wakes the pauses of one checkout, and the destructor ends all
 * pauses, so running loops stop.
 */
#include "services/cloud/mpesa_service.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QUrl>

#include "platform/preferences.h"
#include "services/cloud/cloud_service.h"
#include "services/cloud/cloud_url_policy.h"
#include "services/logger_service.h"
#include "support/app_error.h"
#include "support/number_text.h"
#include "support/phone_mask.h"

namespace {

const QString kHtmlMarker = QStringLiteral("<!DOCTYPE html>");

using State = MpesaStatus::State;

// A status reply as the back end words it; anything unexpected is unknown.
State readPaymentState(const Json& reply) {
    // "completed" and "success" mean paid; "failed" and "cancelled" mean refused; any other status
    // word means pending. A failed or malformed reply is unknown, never refused.
    if (!reply.is_object()) return State::unknown;
    const auto success = reply.find("success");
    if (success == reply.end() || !success->is_boolean() || !success->get<bool>()) return State::unknown;
    const auto data = reply.find("data");
    if (data == reply.end() || !data->is_object()) return State::unknown;
    const auto status = data->find("status");
    if (status == data->end() || !status->is_string()) return State::unknown;
    const std::string& word = status->get_ref<const std::string&>();
    if (word == "completed" || word == "success") return State::paid;
    if (word == "failed" || word == "cancelled") return State::refused;
    return State::pending;
}

}  // namespace

// Absent or null fields keep MpesaResponse's defaults. A present field of the wrong type throws,
// so a malformed reply is an error rather than a silent default.
MpesaResponse MpesaResponse::fromJson(const Json& map) {
    if (!map.is_object()) throw AppError(QStringLiteral("FormatException: the reply is not a JSON object"));
    MpesaResponse r;
    if (const auto it = map.find("success"); it != map.end() && !it->is_null()) {
        if (!it->is_boolean()) throw AppError(QStringLiteral("Unexpected reply: \"success\" is not a boolean"));
        r.success = it->get<bool>();
    }
    if (const auto it = map.find("message"); it != map.end() && !it->is_null()) {
        if (!it->is_string()) throw AppError(QStringLiteral("Unexpected reply: \"message\" is not a text"));
        r.message = qstr(it->get<std::string>());
    }
    if (const auto it = map.find("data"); it != map.end() && !it->is_null()) {
        if (!it->is_object()) throw AppError(QStringLiteral("Unexpected reply: \"data\" is not a map"));
        r.data = *it;
    }
    return r;
}

// The HTTP client is built with insecureCloudUrlRefusal, the same address rule the cloud calls
// follow.
MpesaService::MpesaService(QObject* parent) : QObject(parent), http_(this, insecureCloudUrlRefusal) {}

MpesaService::~MpesaService() { pauses_.endAll(); }

// wake is called until it returns false, so every pause waiting under this id is woken, not only
// the first.
void MpesaService::stopFollowing(const QString& checkoutRequestId) {
    while (pauses_.wake(checkoutRequestId)) {
    }
}

MpesaService& MpesaService::instance() {
    static QPointer<MpesaService> shared;
    // QPointer goes back to null when the object, a child of the application, is destroyed, and
    // the next call then creates a new one.
    if (!shared) shared = new MpesaService(QCoreApplication::instance());
    return *shared;
}

// The sync's own reading of the address: after a recovery only the store's copy may be left.
QString MpesaService::_getHubUrl() { return CloudService::instance().getBaseUrl() + QStringLiteral("/mpesa.php"); }

QCoro::Task<HttpClient::Reply> MpesaService::post(QString url, QByteArray body, std::chrono::milliseconds limit) {
    HttpClient::Request request;
    request.method = "POST";
    request.url = QUrl(url);
    request.body = std::move(body);
    request.headers = {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};
    request.limit = limit;
    // Replies larger than kMaxReplyBytes are bounded by the client rather than read whole.
    request.maxBytes = kMaxReplyBytes;
    co_return co_await http_.send(std::move(request));
}

QCoro::Task<MpesaResponse> MpesaService::initiateStkPush(QString phone, QString reference, double amount) {
    const QString amountText = numberText(amount);
    QString replyText;
    QString error;
    // Set only for a timeout, an unanswered request or a dropped connection, where the request may
    // already have reached the hub. The caller can then tell a payment that may have been sent
    // from other failures.
    bool mayHaveGone = false;
    try {
        const auto branchId = Preferences::instance().getString(QStringLiteral("cloud_branch_id"));
        const QString url = _getHubUrl() + QStringLiteral("?endpoint=initiate_payment");
        // The URL is built first, but nothing is sent when no branch id is stored or the stored
        // one is empty.
        if (!branchId || branchId->isEmpty())
            co_return MpesaResponse{false, QStringLiteral("Device not linked to an outlet"), std::nullopt};

        Json payload = Json::object();
        payload["branch_id"] = str(*branchId);
        payload["phone"] = str(phone);
        payload["amount"] = amount;
        payload["reference"] = str(reference);
        payload["account_number"] = nullptr;
        const QString payloadText = dumpJson(payload);
        qDebug().noquote() << "MPESA POST:" << url;
        qDebug().noquote() << "PAYLOAD:" << maskPhonesIn(payloadText);

        const HttpClient::Reply reply = co_await post(url, payloadText.toUtf8(), timings_.initiateLimit);
        qDebug().noquote() << "MPESA RESPONSE STATUS:" << reply.status;
        replyText = HttpClient::decodeText(reply.body, reply.contentType);
        qDebug().noquote() << "MPESA RESPONSE BODY:" << maskPhonesIn(replyText);

        // Only HTTP 200 is parsed. A throw from fromJson lands in the std::exception handler below
        // and yields a connection error.
        if (reply.status == 200) co_return MpesaResponse::fromJson(HttpClient::decodeObject(replyText.toUtf8()));

        LoggerService::instance().log(QStringLiteral("MPESA_STK_ERROR"), QStringLiteral("HTTP_%1").arg(reply.status),
                                      QStringLiteral("URL: %1\nPhone: %2\nAmount: %3\nBody: %4")
                                          .arg(url, maskPhone(phone), amountText, maskPhonesIn(replyText).left(200)),
                                      true);
        // An HTML page in a non-200 body is reported as a wrong endpoint. The logged body above is
        // masked and cut to 200 characters.
        if (replyText.contains(kHtmlMarker))
            co_return MpesaResponse{false,
                                    QStringLiteral("Server Error (404/500). The M-Pesa API endpoint was not found at the "
                                                   "configured URL. Check 'Cloud Link' settings."),
                                    std::nullopt};
        co_return MpesaResponse{false, QStringLiteral("Server Error: HTTP %1").arg(reply.status), std::nullopt};
    } catch (const HttpError& e) {
        error = errorText(e);
        const auto kind = e.kind();
        mayHaveGone = kind == HttpError::Kind::Timeout || kind == HttpError::Kind::Unanswered ||
                      kind == HttpError::Kind::Dropped;
    } catch (const std::exception& e) {
        error = errorText(e);
    } catch (...) {
        error = QStringLiteral("Unknown error");
    }

    qDebug().noquote() << "MPESA_INIT_ERROR:" << maskPhonesIn(error);
    LoggerService::instance().log(QStringLiteral("MPESA_STK_ERROR"), QStringLiteral("CONNECTION_EXCEPTION"),
                                  QStringLiteral("Error: %1\nPhone: %2\nAmount: %3")
                                      .arg(maskPhonesIn(error), maskPhone(phone), amountText),
                                  true);
    // A parser message does not quote the page, so the body read is checked as well.
    const bool html = error.contains(kHtmlMarker) || replyText.contains(kHtmlMarker);
    // The fourth field carries mayHaveGone; none of the earlier returns sets it.
    co_return MpesaResponse{false,
                            QStringLiteral("Connection Error: ") +
                                (html ? QStringLiteral("Received HTML instead of JSON. This usually means the API URL "
                                                       "in 'Cloud Link' is incorrect or the server is redirecting the "
                                                       "request.")
                                      : error),
                            std::nullopt, mayHaveGone};
}

// Only a paid state yields data. Refused, unknown, cancelled and exhausted polls all give nullopt,
// so callers of this method cannot tell them apart.
QCoro::Task<std::optional<Json>> MpesaService::pollTransactionStatus(QString checkoutRequestId,
                                                                     std::function<bool()> isCancelled) {
    const MpesaStatus status = co_await followTransaction(std::move(checkoutRequestId), std::move(isCancelled));
    if (status.state != State::paid) co_return std::nullopt;
    co_return status.data;
}

// Makes up to kPollAttempts queries, pausing timings_.pollInterval between them. isCancelled is
// checked before each query, and a callback that throws counts as cancelled. Pending and unknown
// answers keep the loop going; cancelling, ending the service or running out of attempts returns a
// default MpesaStatus.
QCoro::Task<MpesaStatus> MpesaService::followTransaction(QString checkoutRequestId, std::function<bool()> isCancelled) {
    const QString url = _statusUrl();
    for (int attempt = 0; attempt < kPollAttempts; ++attempt) {
        bool cancelled = false;
        try {
            cancelled = isCancelled && isCancelled();
        } catch (...) {
            cancelled = true;
        }
        if (cancelled) {
            qDebug().noquote() << "MPESA POLL: Cancelled by user/system";
            co_return MpesaStatus{};
        }
        MpesaStatus status = co_await _askStatus(url, checkoutRequestId, attempt);
        if (status.state == State::paid || status.state == State::refused) co_return status;
        const bool goOn = co_await pauses_.pause(timings_.pollInterval, checkoutRequestId);
        if (!goOn) break;  // the service is ending
    }
    co_return MpesaStatus{};
}

QCoro::Task<MpesaStatus> MpesaService::checkTransactionStatus(QString checkoutRequestId) {
    const QString url = _statusUrl();
    // A single query; the attempt number 0 only labels the log line.
    co_return co_await _askStatus(url, std::move(checkoutRequestId), 0);
}

QString MpesaService::_statusUrl() { return _getHubUrl() + QStringLiteral("?endpoint=check_status"); }

QCoro::Task<MpesaStatus> MpesaService::_askStatus(QString url, QString checkoutRequestId, int attempt) {
    MpesaStatus status;
    try {
        Json payload = Json::object();
        payload["checkout_request_id"] = str(checkoutRequestId);
        qDebug().noquote() << QStringLiteral("MPESA POLL (%1):").arg(attempt) << url;
        const HttpClient::Reply http = co_await post(url, dumpJson(payload).toUtf8(), timings_.statusLimit);
        const QString text = HttpClient::decodeText(http.body, http.contentType);
        qDebug().noquote() << "MPESA POLL RESPONSE:" << maskPhonesIn(text);
        const Json reply = parseJson(text);
        status.state = readPaymentState(reply);
        // data is kept only when paid. at() finds it because readPaymentState already saw "data"
        // as an object.
        if (status.state == State::paid) status.data = reply.at("data");
    } catch (const std::exception& e) {
        qDebug().noquote() << "MPESA_POLL_ERROR:" << maskPhonesIn(errorText(e));
        // Any failure reads as unknown, which followTransaction treats like pending, so it keeps
        // asking.
        status.state = State::unknown;
    }
    co_return status;
}

// Forwards to the global maskPhone.
QString MpesaService::maskPhone(const QString& phone) { return ::maskPhone(phone); }
