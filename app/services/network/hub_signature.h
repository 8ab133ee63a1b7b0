#pragma once
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

// The shared hub key of a branch: requests, the hub's successful replies and announcements carry
// an HMAC-SHA256 of their content under it, so a terminal without the key can neither place
// orders on the hub nor pass itself off as the hub.
namespace HubSignature {

inline constexpr qint64 kMaxAgeMs = 2 * 60 * 1000;

// The path and query of a request as both sides see it ("/api/ping?branchId=B1").
QByteArray pathAndQuery(const QUrl& url);
// A fresh random text that makes two otherwise equal requests sign differently.
QByteArray newNonce();
// "<ms>.<nonce>.<hex HMAC(key, method \n pathAndQuery \n ms \n nonce \n body)>".
QByteArray signRequest(const QString& key, const QByteArray& method, const QByteArray& pathAndQuery, qint64 ms,
                       const QByteArray& nonce, const QByteArray& body);
// The time the header was made at, when it is well formed, matches and was made within
// kMaxAgeMs of nowMs either way.
std::optional<qint64> checkRequest(const QString& key, const QByteArray& header, const QByteArray& method,
                                   const QByteArray& pathAndQuery, const QByteArray& body, qint64 nowMs);

// The hub's reply to a signed request: hex HMAC(key, "reply" \n the request's header \n status \n body),
// bound to that request so an old reply cannot stand in for a new one.
QByteArray signReply(const QString& key, const QByteArray& requestHeader, int status, const QByteArray& body);
bool checkReply(const QString& key, const QByteArray& header, const QByteArray& requestHeader, int status,
                const QByteArray& body);

// The "sig" of an announcement: hex HMAC(key, type \n branchId \n port \n time \n address).
QByteArray signAnnouncement(const QString& key, const QString& type, const QString& branchId, qint64 port, qint64 time,
                            const QString& address);

// Equal texts, compared in a time that does not depend on where they differ.
bool sameText(const QByteArray& a, const QByteArray& b);

}  // namespace HubSignature
