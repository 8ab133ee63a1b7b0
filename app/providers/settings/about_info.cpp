/*
 * Builds the ABOUT tab's texts: the version line, an architecture label mapped from the processor
 * name Qt reports, and the back office page cut from its base URL.
 */
#include "providers/settings/about_info.h"

#include <QSysInfo>

namespace AboutInfo {

QString versionLine(const QString& architecture) {
    return QStringLiteral("v") + kVersion + QStringLiteral(" (") + architecture + QLatin1Char(')');
}

QString architectureName(const QString& cpuArchitecture) {
    // An empty or "unknown" name gives "Error"; a name with no mapping of its own is shown
    // upper-cased, e.g. "arm64" → "ARM64".
    if (cpuArchitecture.isEmpty() || cpuArchitecture == QLatin1String("unknown")) return QStringLiteral("Error");
    if (cpuArchitecture == QLatin1String("x86_64")) return QStringLiteral("X64");
    if (cpuArchitecture == QLatin1String("i386")) return QStringLiteral("X86");
    return cpuArchitecture.toUpper();
}

QString detectArchitecture() { return architectureName(QSysInfo::currentCpuArchitecture()); }

QString updatePageUrl(const QString& baseUrl) {
    const qsizetype at = baseUrl.indexOf(QStringLiteral("/api"));
    return at < 0 ? baseUrl : baseUrl.left(at);
}

}  // namespace AboutInfo
