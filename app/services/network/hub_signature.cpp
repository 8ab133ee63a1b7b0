#include "services/network/hub_signature.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

namespace HubSignature {

namespace {
QByteArray mac(const QString& key, const QByteArray& message) {
    return QMessageAuthenticationCode::hash(message, key.toUtf8(), QCryptographicHash::Sha256).toHex();
}

// Equal texts in a time that does not depend on where they differ.
bool sameText(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}
}  // namespace

QByteArray pathAndQuery(const QUrl& url) {
    QByteArray out = url.path(QUrl::FullyEncoded).toUtf8();
    if (url.hasQuery()) out += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    return out;
}

QByteArray signRequest(const QString& key, const QByteArray& method, const QByteArray& target, qint64 ms,
                       const QByteArray& body) {
    const QByteArray stamp = QByteArray::number(ms);
    return stamp + '.' + mac(key, method + '\n' + target + '\n' + stamp + '\n' + body);
}

bool checkRequest(const QString& key, const QByteArray& header, const QByteArray& method, const QByteArray& target,
                  const QByteArray& body, qint64 nowMs) {
    const qsizetype dot = header.indexOf('.');
    if (dot <= 0) return false;
    bool ok = false;
    const qint64 ms = header.left(dot).toLongLong(&ok);
    if (!ok || ms < 0 || nowMs - ms > kMaxAgeMs || ms - nowMs > kMaxAgeMs) return false;
    return sameText(signRequest(key, method, target, ms, body), header);
}

QByteArray signReply(const QString& key, const QByteArray& requestHeader, int status, const QByteArray& body) {
    return mac(key, "reply\n" + requestHeader + '\n' + QByteArray::number(status) + '\n' + body);
}

bool checkReply(const QString& key, const QByteArray& header, const QByteArray& requestHeader, int status,
                const QByteArray& body) {
    return sameText(signReply(key, requestHeader, status, body), header);
}

QString signAnnouncement(const QString& key, const QString& type, const QString& branchId, qint64 port) {
    return QString::fromLatin1(mac(key, (type + QLatin1Char('\n') + branchId + QLatin1Char('\n')).toUtf8() +
                                            QByteArray::number(port)));
}

}  // namespace HubSignature
