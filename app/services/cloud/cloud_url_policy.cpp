/*
 * Checks run in order: https passes, any other non-http scheme is refused, then the environment
 * switch is read, then a host named localhost or parsing as a loopback IP address passes.
 */
#include "services/cloud/cloud_url_policy.h"

#include <QHostAddress>

std::optional<QString> insecureCloudUrlRefusal(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) return std::nullopt;
    if (scheme != QLatin1String("http")) return kInsecureCloudRefusal;
    if (qgetenv("KALVORO_ALLOW_HTTP_CLOUD") == "1") return std::nullopt;
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost")) return std::nullopt;
    const QHostAddress address(host);
    if (!address.isNull() && address.isLoopback()) return std::nullopt;
    return kInsecureCloudRefusal;
}
