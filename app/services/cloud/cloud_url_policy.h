#pragma once
#include <QString>
#include <QUrl>
#include <optional>

// Cloud calls go over https with checked certificates. A plain "http://" address is used only
// for a loopback host, or anywhere when KALVORO_ALLOW_HTTP_CLOUD=1 (a test cloud on a LAN).
// Returns the refusal text for an address that may not be used, else nothing.
std::optional<QString> insecureCloudUrlRefusal(const QUrl& url);

inline const QString kInsecureCloudRefusal = QStringLiteral("Insecure connection refused: use https://");
