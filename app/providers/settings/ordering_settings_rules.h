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
// `keyRefusedBy`: the hub address that last refused this terminal's hub key, if any; `hasKey`:
// this terminal holds a hub key.
NetworkStatus networkStatus(TerminalRole role, bool hubRunning, const QString& mainTerminalIp,
                            const QString& keyRefusedBy = QString(), bool hasKey = true);

// The toast after the manual hub address's TEST (60 characters at most: the toast cuts longer ones).
struct HubTestMessage {
    QString text;
    bool isError = false;
};
// `keyRefused`: the tested hub answered but refused the hub key.
HubTestMessage hubTestMessage(bool answered, bool keyRefused);

// The LOCAL NETWORK tab's line about the hub key: on the main terminal under the key it shows,
// elsewhere under the field the key is typed into.
QString hubKeyStatus(TerminalRole role, bool keySet);

// "1.0x".
QString speedText(double speed);

}  // namespace OrderingSettings
