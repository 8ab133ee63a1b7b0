#pragma once
#include <QByteArray>
#include <QString>

// Salted PBKDF2-HMAC-SHA256 hashes of secrets that must never be stored in the clear.
// A stored hash reads "pbkdf2-sha256$<iterations>$<salt, base64>$<hash, base64>".
namespace PasswordHash {

inline constexpr int kIterations = 120000;
inline constexpr int kSaltBytes = 16;
inline constexpr int kHashBytes = 32;

// RFC 8018 PBKDF2 with HMAC-SHA256.
QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int length);

// A new random salt each time.
QString make(const QString& password, int iterations = kIterations);
// False for a malformed stored text; the comparison takes the same time wherever the bytes differ.
bool verify(const QString& password, const QString& stored);
bool constantTimeEquals(const QByteArray& a, const QByteArray& b);

}  // namespace PasswordHash
