#pragma once
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include "services/network/http_client.h"
#include "support/json.h"
#include "support/owned_pauses.h"

// What the back end says of one payment prompt.
struct MpesaStatus {
    enum class State {
        paid,     // "completed" or "success"
        refused,  // "failed" or "cancelled": no money was taken
        pending,  // the back end answered and has no final word yet
        unknown,  // no readable answer, or polling stopped before the final word
    };
    State state = State::unknown;
    Json data;  // the status data when paid
};

// The reply of the cloud back end to a payment request.
struct MpesaResponse {
    bool success = false;
    QString message;
    std::optional<Json> data;  // on success holds "checkout_request_id"
    // The request went out and no answer came back (time-out, broken connection): unlike a
    // refusal, the prompt may still have reached the phone.
    bool mayHaveGone = false;

    // Throws AppError when "success", "message" or "data" has an unexpected type.
    static MpesaResponse fromJson(const Json& map);
};

// Client of the cloud back end's M-Pesa endpoint: pushes a payment prompt to the customer's
// phone and asks for its outcome. The terminal only names its branch; the back end holds the
// M-Pesa credentials. Keeps no state between calls, so calls may overlap.
class MpesaService : public QObject {
    Q_OBJECT
public:
    // Waits of the client; tests shorten them.
    struct Timings {
        std::chrono::milliseconds initiateLimit{45000};
        // Each status request is bounded too, so one hung request cannot stall the poller.
        std::chrono::milliseconds statusLimit{10000};
        std::chrono::milliseconds pollInterval{4000};
    };
    static constexpr int kPollAttempts = 15;
    // A payment reply is a few hundred bytes; anything past this is no reply of the cloud's.
    static constexpr qint64 kMaxReplyBytes = 1024 * 1024;

    explicit MpesaService(QObject* parent = nullptr);
    ~MpesaService() override;

    // The shared client, created at first use and owned by the application object.
    static MpesaService& instance();

    void setTimings(const Timings& timings) { timings_ = timings; }
    const Timings& timings() const { return timings_; }

    // Never throws: every failure comes back as success false with a message for the cashier.
    QCoro::Task<MpesaResponse> initiateStkPush(QString phone, QString reference, double amount);
    // The status data of a paid request, or nullopt when refused, cancelled, unanswered or
    // given up. isCancelled is asked at the start of each attempt. Never throws.
    QCoro::Task<std::optional<Json>> pollTransactionStatus(QString checkoutRequestId,
                                                           std::function<bool()> isCancelled);
    // The same polling, telling a refusal (refused) from giving up (unknown: the customer may
    // still pay, so a caller must ask again before it sends another prompt).
    QCoro::Task<MpesaStatus> followTransaction(QString checkoutRequestId, std::function<bool()> isCancelled);
    // Ends the pauses of the follows of that request now, so a cancelled one ends at once
    // instead of at its next poll. A follow that is not cancelled just asks again.
    void stopFollowing(const QString& checkoutRequestId);
    // One status request. Never throws.
    QCoro::Task<MpesaStatus> checkTransactionStatus(QString checkoutRequestId);

    // "0712345678" / "+254 712 345 678" -> "0712***678"; anything else unchanged.
    static QString maskPhone(const QString& phone);

private:
    // "<base URL>/mpesa.php", on the cloud client's base URL, read at every call.
    static QString _getHubUrl();

    QCoro::Task<HttpClient::Reply> post(QString url, QByteArray body, std::chrono::milliseconds limit);
    // "<hub>?endpoint=check_status"
    static QString _statusUrl();
    // One status request; errors and unreadable replies are unknown.
    QCoro::Task<MpesaStatus> _askStatus(QString url, QString checkoutRequestId, int attempt);

    HttpClient http_;
    Timings timings_;
    // The follows' pauses between polls; a service that ends ends them (see endAll).
    OwnedPauses pauses_;
};
