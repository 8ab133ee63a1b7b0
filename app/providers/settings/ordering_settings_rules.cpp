/*
 * Checks and status texts for the ordering settings. hubAddressError takes a dotted IPv4 quad, a
 * bare IPv6 address or a host name. hubPingUrl builds the plain-HTTP ping address on kHubPort.
 * networkStatus picks a terminal's status line and tone from its role, the hub's state and the
 * key's state. hubTestMessage and hubKeyStatus word the connection test and the key hints.
 */
#include "providers/settings/ordering_settings_rules.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace OrderingSettings {

const QList<Chime>& chimes() {
    // Built once, on the first call; each entry pairs the name shown with its audio path.
    static const QList<Chime> list = {
        {QStringLiteral("Standard Chime"), QStringLiteral("audio/chime.mp3")},
        {QStringLiteral("Soft Notification"), QStringLiteral("audio/chime_soft.mp3")},
        {QStringLiteral("Community Bell"), QStringLiteral("audio/chime_bell.mp3")},
        {QStringLiteral("Double Ping"), QStringLiteral("audio/chime_ping.mp3")},
    };
    return list;
}

namespace {

bool isIpv4(const QString& text) {
    static const QRegularExpression quad(
        QStringLiteral("^(25[0-5]|2[0-4]\\d|1\\d\\d|[1-9]?\\d)(\\.(25[0-5]|2[0-4]\\d|1\\d\\d|[1-9]?\\d)){3}$"));
    return quad.match(text).hasMatch();
}

bool isIpv6(const QString& text) {
    if (!text.contains(QLatin1Char(':'))) return false;
    static const QRegularExpression chars(QStringLiteral("^[0-9A-Fa-f:.]+$"));
    if (!chars.match(text).hasMatch()) return false;  // no zone ids, brackets or ports
    QHostAddress address;
    // QHostAddress has the last word, so a text of hex digits and colons that does not make a
    // whole address is still refused.
    return address.setAddress(text) && address.protocol() == QAbstractSocket::IPv6Protocol;
}

bool isHostName(const QString& text) {
    // A host name is at most 253 characters. The pattern below takes labels of 1 to 63 characters
    // that start and end with a letter or digit, with hyphens only inside.
    if (text.size() > 253) return false;
    static const QRegularExpression name(
        QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"));
    if (!name.match(text).hasMatch()) return false;
    // A name whose last label is all digits is a mistyped address, not a host.
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    return !digits.match(text.section(QLatin1Char('.'), -1)).hasMatch();
}

}  // namespace

std::optional<QString> hubAddressError(const QString& text) {
    // An empty text matches none of the three patterns, so it gets the message.
    if (isIpv4(text) || isIpv6(text) || isHostName(text)) return std::nullopt;
    return QStringLiteral("Enter an IP address (e.g. 192.168.1.100) or a host name, without port or path.");
}

QUrl hubPingUrl(const QString& host) {
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host);
    url.setPort(kHubPort);
    url.setPath(QStringLiteral("/api/ping"));
    return url;
}

NetworkStatus networkStatus(TerminalRole role, bool hubRunning, const QString& mainTerminalIp,
                            const QString& keyRefusedBy, bool hasKey) {
    // The main terminal reports only whether its hub listens. Ordering terminals and kiosks report
    // a refused key first, then a missing key, then the search or the connection. Standalone falls
    // through to "Inactive".
    switch (role) {
    case TerminalRole::main:
        return hubRunning ? NetworkStatus{QStringLiteral("HUB ACTIVE (LISTENING)"), StatusTone::good}
                          : NetworkStatus{QStringLiteral("STARTING..."), StatusTone::pending};
    case TerminalRole::ordering:
    case TerminalRole::kiosk:
        // Found but refusing every request: "connected" would send the shopkeeper looking elsewhere.
        // Before any hub is adopted, the one that refused the key is the one to fix.
        if (!keyRefusedBy.isEmpty() && (mainTerminalIp.isEmpty() || mainTerminalIp == keyRefusedBy))
            return {QStringLiteral("HUB KEY MISMATCH WITH MAIN (") + keyRefusedBy + QLatin1Char(')'), StatusTone::pending};
        // Without a key no hub will ever answer: searching would go on for ever.
        if (!hasKey) return {QStringLiteral("NO HUB KEY (SET IT IN LOCAL NETWORK)"), StatusTone::pending};
        return mainTerminalIp.isEmpty()
                   ? NetworkStatus{QStringLiteral("SEARCHING FOR MAIN..."), StatusTone::pending}
                   : NetworkStatus{QStringLiteral("CONNECTED TO MAIN (") + mainTerminalIp + QLatin1Char(')'),
                                   StatusTone::good};
    case TerminalRole::standalone: break;
    }
    return {QStringLiteral("Inactive"), StatusTone::idle};
}

HubTestMessage hubTestMessage(bool answered, bool keyRefused) {
    // An answer wins over a key refusal; the second field is false only on success.
    if (answered) return {QStringLiteral("Hub Connection Successful! Main Terminal found."), false};
    if (keyRefused)
        return {QStringLiteral("Hub key mismatch. Check the hub key in LOCAL NETWORK."), true};
    return {QStringLiteral("Hub Connection Failed. Check IP and Network."), true};
}

// One decimal and then "x": 1.5 → "1.5x".
QString speedText(double speed) { return QString::number(speed, 'f', 1) + QLatin1Char('x'); }

QString hubKeyStatus(TerminalRole role, bool keySet) {
    // Only the main terminal makes the key; every other role is told to type in the one the main
    // terminal shows.
    if (role == TerminalRole::main)
        return keySet ? QStringLiteral("Type this key on every Ordering Terminal and Kiosk of this branch, in their "
                                       "LOCAL NETWORK tab. Keep it to yourselves: whoever has it can place orders.")
                      : QStringLiteral("The key is made when Terminal-to-Terminal Orders are switched on.");
    return keySet ? QStringLiteral("A hub key is set. Type the key again if the Main Terminal shows another one.")
                  : QStringLiteral("No hub key yet: type the key the Main Terminal shows in its LOCAL NETWORK tab.");
}

}  // namespace OrderingSettings
