/*
 * Makes and checks salted PBKDF2-HMAC-SHA256 hashes stored as four '$'-separated fields. make
 * draws a random salt, derives kHashBytes bytes, and joins the scheme, the iteration count and
 * both base64 texts. verify splits a stored text and bounds its iteration count. It then derives a
 * key of the stored hash's length and compares the two with constantTimeEquals.
 */
#include "support/password_hash.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QStringList>

namespace PasswordHash {

namespace {
const QString kScheme = QStringLiteral("pbkdf2-sha256");
constexpr int kMaxIterations = 10'000'000;  // a stored text cannot make a check run for minutes
}  // namespace

QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int length) {
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
    QByteArray out;
    // Each block is the XOR of the chained HMACs. The first HMAC runs over the salt plus the block
    // number as four big-endian bytes. Blocks are appended until length is reached and the excess
    // is cut off, so 40 bytes take two blocks and keep 8 bytes of the second.
    for (quint32 block = 1; out.size() < length; ++block) {
        QByteArray first = salt;
        first.append(char(block >> 24)).append(char(block >> 16)).append(char(block >> 8)).append(char(block));
        mac.reset();
        mac.addData(first);
        QByteArray u = mac.result();
        QByteArray t = u;
        for (int i = 1; i < iterations; ++i) {
            mac.reset();
            mac.addData(u);
            u = mac.result();
            for (qsizetype j = 0; j < t.size(); ++j) t[j] = char(t[j] ^ u[j]);
        }
        out.append(t);
    }
    return out.left(length);
}

QString make(const QString& password, int iterations) {
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    // Each salt byte is drawn from the system generator in the range 0 to 255.
    for (auto& c : salt) c = char(QRandomGenerator::system()->bounded(256));
    const QByteArray hash = pbkdf2Sha256(password.toUtf8(), salt, iterations, kHashBytes);
    return QStringList{kScheme, QString::number(iterations), QString::fromLatin1(salt.toBase64()),
                       QString::fromLatin1(hash.toBase64())}
        .join(QLatin1Char('$'));
}

bool constantTimeEquals(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // Every byte pair is XORed and ORed in, whatever it holds, so the time depends only on the
    // length.
    for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

bool verify(const QString& password, const QString& stored) {
    const QStringList parts = stored.split(QLatin1Char('$'));
    // Anything other than exactly four fields under this scheme name fails, so a '$' inside any
    // field also fails.
    if (parts.size() != 4 || parts[0] != kScheme) return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < 1 || iterations > kMaxIterations) return false;
    const auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto hash = QByteArray::fromBase64Encoding(parts[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // An empty stored hash is refused: it would derive zero bytes and compare equal to any
    // password.
    if (!salt || !hash || hash.decoded.isEmpty()) return false;
    // The derived key has exactly as many bytes as the stored hash, so stored hashes of other
    // lengths still check.
    return constantTimeEquals(pbkdf2Sha256(password.toUtf8(), salt.decoded, iterations, int(hash.decoded.size())),
                              hash.decoded);
}

}  // namespace PasswordHash
