#pragma once
#include <QByteArray>
#include <QString>
#include <QUrl>

// The shared hub key of a branch: requests, the hub's successful replies and announcements carry
// an HMAC-SHA256 of their content under it, so a terminal without the key can neither place
// orders on the hub nor pass itself off as the hub. An empty key signs and checks nothing.
namespace HubSignature {

inline constexpr qint64 kMaxAgeMs = 2 * 60 * 1000;

// The path and query of a request as both sides see it ("/api/ping?branchId=B1").
QByteArray pathAndQuery(const QUrl& url);
// "<ms>.<hex HMAC(key, method \n pathAndQuery \n ms \n body)>".
QByteArray signRequest(const QString& key, const QByteArray& method, const QByteArray& pathAndQuery, qint64 ms,
                       const QByteArray& body);
// The header is well formed, matches, and was made within kMaxAgeMs of nowMs.
bool checkRequest(const QString& key, const QByteArray& header, const QByteArray& method,
                  const QByteArray& pathAndQuery, const QByteArray& body, qint64 nowMs);

// The hub's reply to a signed request: hex HMAC(key, "reply" \n the request's header \n status \n body),
// bound to that request so an old reply cannot stand in for a new one.
QByteArray signReply(const QString& key, const QByteArray& requestHeader, int status, const QByteArray& body);
bool checkReply(const QString& key, const QByteArray& header, const QByteArray& requestHeader, int status,
                const QByteArray& body);

// The "sig" of an announcement: hex HMAC(key, type \n branchId \n port).
QString signAnnouncement(const QString& key, const QString& type, const QString& branchId, qint64 port);

}  // namespace HubSignature
