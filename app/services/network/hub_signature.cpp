/*
 * Makes and checks the branch hub's HMAC-SHA256 signatures. A request header joins a millisecond
 * time, a random nonce and the hex MAC of method, path and query, time, nonce and body. A reply's
 * MAC is bound to the request's whole header, and an announcement's MAC covers its fields.
 * Checking rebuilds the expected text from the received parts and compares it with sameText, so
 * both sides must pass the same method, pathAndQuery text and body bytes.
 */
#include "services/network/hub_signature.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace HubSignature {

namespace {
QByteArray mac(const QString& key, const QByteArray& message) {
    // Hex output, so the MAC is 64 ASCII characters that can sit in a header beside the time and
    // nonce.
    return QMessageAuthenticationCode::hash(message, key.toUtf8(), QCryptographicHash::Sha256).toHex();
}
}  // namespace

bool sameText(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // Every byte's XOR is ORed in, so the loop runs to the end whatever byte first differs; only a
    // length difference returns early.
    for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

QByteArray pathAndQuery(const QUrl& url) {
    QByteArray out = url.path(QUrl::FullyEncoded).toUtf8();
    if (url.hasQuery()) out += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    return out;
}

QByteArray newNonce() {
    quint32 words[2];
    // Eight random bytes give a 16-character hex nonce, which holds no dot.
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex();
}

QByteArray signRequest(const QString& key, const QByteArray& method, const QByteArray& target, qint64 ms,
                       const QByteArray& nonce, const QByteArray& body) {
    const QByteArray stamp = QByteArray::number(ms);
    return stamp + '.' + nonce + '.' + mac(key, method + '\n' + target + '\n' + stamp + '\n' + nonce + '\n' + body);
}

std::optional<qint64> checkRequest(const QString& key, const QByteArray& header, const QByteArray& method,
                                   const QByteArray& target, const QByteArray& body, qint64 nowMs) {
    // Since neither the time nor the hex nonce holds a dot, a well-formed header splits into
    // exactly three parts.
    const QList<QByteArray> parts = header.split('.');
    if (parts.size() != 3 || parts[0].isEmpty() || parts[1].isEmpty()) return std::nullopt;
    bool ok = false;
    const qint64 ms = parts[0].toLongLong(&ok);
    // With kMaxAgeMs at 120000, a header stamped 121000 ms before or after nowMs fails here before
    // any MAC is computed.
    if (!ok || ms < 0 || nowMs - ms > kMaxAgeMs || ms - nowMs > kMaxAgeMs) return std::nullopt;
    // Re-signs with the received time and nonce and compares against the whole header, so the time
    // and nonce are covered by the check as well as the MAC.
    if (!sameText(signRequest(key, method, target, ms, parts[1], body), header)) return std::nullopt;
    return ms;
}

QByteArray signReply(const QString& key, const QByteArray& requestHeader, int status, const QByteArray& body) {
    return mac(key, "reply\n" + requestHeader + '\n' + QByteArray::number(status) + '\n' + body);
}

bool checkReply(const QString& key, const QByteArray& header, const QByteArray& requestHeader, int status,
                const QByteArray& body) {
    return sameText(signReply(key, requestHeader, status, body), header);
}

QByteArray signAnnouncement(const QString& key, const QString& type, const QString& branchId, qint64 port, qint64 time,
                            const QString& address) {
    return mac(key, (type + QLatin1Char('\n') + branchId + QLatin1Char('\n')).toUtf8() + QByteArray::number(port) + '\n' +
                        QByteArray::number(time) + '\n' + address.toUtf8());
}

}  // namespace HubSignature
