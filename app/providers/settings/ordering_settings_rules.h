#pragma once
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

#include "models/enums.h"

// The ORDERING SYSTEM tab's rules: the chimes, the manual hub address and the status block.
namespace OrderingSettings {

struct Chime {
    QString label;
    QString assetPath;
};
const QList<Chime>& chimes();
inline const QString kDefaultChime = QStringLiteral("audio/chime.mp3");

inline constexpr int kHubPort = 48080;
// None when the text is an IPv4 or IPv6 literal or a host name, as typed (no trimming);
// otherwise the message shown under the field.
std::optional<QString> hubAddressError(const QString& text);
// The hub's ping address, built from its parts (IPv6 literals bracketed by QUrl).
QUrl hubPingUrl(const QString& host);

enum class StatusTone { good, pending, idle };
struct NetworkStatus {
    QString text;
    StatusTone tone = StatusTone::idle;
};
NetworkStatus networkStatus(TerminalRole role, bool hubRunning, const QString& mainTerminalIp);

// The LOCAL NETWORK tab's line under the hub key field.
QString hubKeyStatus(bool keySet);

// "1.0x".
QString speedText(double speed);

}  // namespace OrderingSettings
