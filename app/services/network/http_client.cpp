#include "services/network/http_client.h"

#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QTimer>
#include <memory>

#include "support/signal_wait.h"
#include "support/task_limit.h"

namespace {

constexpr qint64 kReadAhead = 1024 * 1024;

// What the reply's handlers saw while it ran.
struct Progress {
    QByteArray body;
    qint64 received = 0;
    bool sent = false;
    bool connectTimedOut = false;
    bool timedOut = false;
    bool tooLarge = false;
    bool unwritable = false;
};

// A reply its handlers cut off: over the cap, or its sink refused the bytes.
void throwIfCut(const Progress& seen, qint64 cap, QIODevice* sink) {
    if (seen.tooLarge) throw HttpError(HttpError::Kind::TooLarge, QStringLiteral("The reply is larger than ") + HttpClient::sizeText(cap));
    if (seen.unwritable)
        throw HttpError(HttpError::Kind::Unwritable,
                        QStringLiteral("The reply could not be written: ") + (sink ? sink->errorString() : QString()));
}

}  // namespace

QByteArray HttpClient::Reply::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

HttpClient::HttpClient(QObject* owner, AddressRule rule) : owner_(owner), rule_(std::move(rule)) {}

QNetworkAccessManager& HttpClient::network() {
    if (!network_) network_ = new QNetworkAccessManager(owner_);
    return *network_;
}

QCoro::Task<HttpClient::Reply> HttpClient::send(Request request) {
    if (rule_)
        if (const auto refusal = rule_(request.url)) throw HttpError(HttpError::Kind::Refused, *refusal);
    QNetworkRequest out(request.url);
    // Redirects stay as safe as the address: a reply may not move a call to plain http.
    out.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    for (const auto& [name, value] : request.headers) out.setRawHeader(name, value);
    QNetworkAccessManager& manager = network();
    QPointer<QNetworkReply> reply;
    if (request.method == "GET" && request.body.isEmpty()) reply = manager.get(out);
    else if (request.method == "POST") reply = manager.post(out, request.body);
    else reply = manager.sendCustomRequest(out, request.method, request.body);
    const auto release = qScopeGuard([reply] {
        if (reply) reply->deleteLater();
    });

    auto seen = std::make_shared<Progress>();
    QNetworkReply* r = reply.data();
    // The network is read no further ahead than this: taken as it comes, a large body is held
    // once, not also queued on its way from the network thread.
    r->setReadBufferSize(kReadAhead);
    const qint64 cap = request.maxBytes;
    QIODevice* sink = request.sink;
    // The body is taken as it comes, so the reply never buffers more than one read of it.
    auto take = [r, seen, cap, sink] {
        if (seen->tooLarge || seen->unwritable) return;
        const QByteArray chunk = r->readAll();
        seen->received += chunk.size();
        if (cap >= 0 && seen->received > cap) {
            seen->tooLarge = true;
            r->abort();
            return;
        }
        if (sink) {
            if (sink->write(chunk) != chunk.size()) {
                seen->unwritable = true;
                r->abort();
            }
        } else {
            seen->body.append(chunk);
        }
    };
    QObject::connect(r, &QNetworkReply::metaDataChanged, r, [r, seen, cap, sink] {
        const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
        if (!length.isValid()) return;
        const qint64 announced = length.toLongLong();
        if (cap >= 0 && announced > cap) {
            seen->tooLarge = true;
            r->abort();
        } else if (!sink && cap >= 0 && announced > 0) {
            // Room for the announced body at once, never more than the cap.
            seen->body.reserve(announced);
        }
    });
    QObject::connect(r, &QNetworkReply::readyRead, r, take);
    if (request.connectLimit.count() > 0) {
        QObject::connect(r, &QNetworkReply::requestSent, r, [seen] { seen->sent = true; });
        QTimer::singleShot(request.connectLimit, r, [r, seen] {
            if (seen->sent || r->isFinished()) return;
            seen->connectTimedOut = true;
            r->abort();
        });
    }

    // The limit ends the exchange itself, so the call is resumed by `finished` alone: a wait with
    // a limit of its own could be resumed by its timer and then again by a finish queued in the
    // same turn, after this call had ended.
    const std::chrono::milliseconds limit =
        request.limit.count() > 0 ? request.limit : std::chrono::milliseconds(std::chrono::hours(24));
    QTimer::singleShot(limit, r, [r, seen] {
        if (r->isFinished()) return;  // it came in time; its finish is on its way
        seen->timedOut = true;
        r->abort();
    });
    if (!r->isFinished()) {
        auto finish = waitForSignal(r, &QNetworkReply::finished);
        co_await std::move(finish);
    }
    if (!reply) throw HttpError(HttpError::Kind::Dropped, QStringLiteral("The request was dropped"));
    throwIfCut(*seen, cap, sink);
    if (seen->connectTimedOut)
        throw HttpError(HttpError::Kind::ConnectTimeout, QStringLiteral("No connection within ") + limitText(request.connectLimit));
    if (seen->timedOut) throw HttpError(HttpError::Kind::Timeout, timedOutText(request.limit));
    Reply answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // No status: no answer at all. A 2xx with an error: the transfer broke off.
    if (answer.status == 0 || (answer.status / 100 == 2 && reply->error() != QNetworkReply::NoError))
        throw HttpError(HttpError::Kind::Unanswered, reply->errorString());
    take();
    throwIfCut(*seen, cap, sink);
    answer.body = std::move(seen->body);
    answer.contentType = QString::fromLatin1(reply->rawHeader("Content-Type"));
    for (const auto& [name, value] : reply->rawHeaderPairs()) answer.headers.append({name, value});
    co_return answer;
}

QString HttpClient::decodeText(const QByteArray& body, const QString& contentType) {
    const QStringList parts = contentType.split(QLatin1Char(';'));
    const QString mediaType = parts.value(0).trimmed().toLower();
    QString charset;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString param = parts[i].trimmed();
        const auto eq = param.indexOf(QLatin1Char('='));
        if (eq < 0 || param.left(eq).trimmed().compare(QLatin1String("charset"), Qt::CaseInsensitive) != 0) continue;
        charset = param.mid(eq + 1).trimmed();
        if (charset.size() >= 2 && charset.startsWith(QLatin1Char('"')) && charset.endsWith(QLatin1Char('"')))
            charset = charset.mid(1, charset.size() - 2);
    }
    std::optional<QStringConverter::Encoding> encoding;
    if (!charset.isEmpty())
        encoding = QStringConverter::encodingForName(charset.toLatin1().constData());
    else if (mediaType == QLatin1String("application/json"))
        encoding = QStringConverter::Utf8;
    // An unknown charset reads as Latin-1, which accepts every byte.
    if (!encoding || *encoding == QStringConverter::System || *encoding == QStringConverter::Latin1)
        return QString::fromLatin1(body);
    QStringDecoder decoder(*encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(body);
    if (decoder.hasError())
        throw AppError(QStringLiteral("FormatException: the reply is not valid %1 text")
                           .arg(charset.isEmpty() ? QStringLiteral("UTF-8") : charset));
    return text;
}

Json HttpClient::decodeObject(const QByteArray& body, const QString& notAnObject) {
    Json parsed = parseJson(body);
    if (!parsed.is_object()) throw AppError(notAnObject);
    return parsed;
}

QString HttpClient::sizeText(qint64 bytes) {
    constexpr qint64 kMega = 1024 * 1024;
    if (bytes > 0 && bytes % kMega == 0) return QStringLiteral("%1 MB").arg(bytes / kMega);
    return QStringLiteral("%1 bytes").arg(bytes);
}
