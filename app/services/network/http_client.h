#pragma once
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>

#include "support/app_error.h"
#include "support/json.h"

class QIODevice;
class QNetworkAccessManager;
class QObject;

// Why an exchange failed. The text is the one the cloud and M-Pesa clients show; a caller
// with texts of its own words the kind its way.
class HttpError : public AppError {
public:
    enum class Kind {
        Refused,         // the address rule refused the address
        Unanswered,      // no connection, no status line, or a transfer that broke off
        ConnectTimeout,  // the request had not gone out within the connection limit
        Timeout,         // no complete reply within the limit
        TooLarge,        // the body is over the cap
        Dropped,         // the reply went away before it finished
        Unwritable,      // the body could not be written where it goes
    };
    HttpError(Kind kind, const QString& text) : AppError(text), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// The one HTTP client of the terminal's cloud, M-Pesa and hub calls: each exchange has a
// bound on its time and on the size of its reply, and the body is read as it arrives, so a
// reply over the cap is cut off at the cap rather than held whole.
class HttpClient {
public:
    struct Request {
        QByteArray method = "GET";
        QUrl url;
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers;
        std::chrono::milliseconds limit{0};         // the whole exchange; zero: none
        std::chrono::milliseconds connectLimit{0};  // until the request has gone out; zero: none
        qint64 maxBytes = -1;                       // the reply body; negative: no cap
        // The body is written here as it arrives instead of into Reply::body.
        QIODevice* sink = nullptr;
    };
    struct Reply {
        int status = 0;  // never 0: no answer is an HttpError
        QByteArray body;
        QString contentType;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray header(const QByteArray& name) const;  // empty when absent
    };
    // The reason an address may not be used, or none.
    using AddressRule = std::function<std::optional<QString>(const QUrl&)>;

    // The network manager is made at the first exchange, as a child of owner.
    explicit HttpClient(QObject* owner, AddressRule rule = {});

    // Throws HttpError; any status is an answer.
    QCoro::Task<Reply> send(Request request);

    // The text of a body: by the charset its content type names; without one, UTF-8 for
    // application/json and Latin-1 otherwise. Throws AppError on bytes the charset cannot read.
    static QString decodeText(const QByteArray& body, const QString& contentType);
    // The body (UTF-8 JSON) as the object it holds; other JSON throws AppError(notAnObject),
    // text that is no JSON the parser's "FormatException: ...".
    static Json decodeObject(const QByteArray& body,
                             const QString& notAnObject = QStringLiteral("FormatException: the reply is not a JSON object"));
    // "32 MB" for whole megabytes, else "<n> bytes".
    static QString sizeText(qint64 bytes);

private:
    QNetworkAccessManager& network();

    QObject* owner_;
    AddressRule rule_;
    QNetworkAccessManager* network_ = nullptr;
};
