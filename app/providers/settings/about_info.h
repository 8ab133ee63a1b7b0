#pragma once
#include <QString>

// The ABOUT tab's texts.
namespace AboutInfo {

inline const QString kVersion = QStringLiteral(KALVORO_APP_VERSION);

// "v1.4.4+31 (X64)".
QString versionLine(const QString& architecture);
// "X64" on x86-64; "Error" when the processor cannot be told.
QString architectureName(const QString& cpuArchitecture);
QString detectArchitecture();
// The back office's page: the base URL up to its first "/api", or all of it.
QString updatePageUrl(const QString& baseUrl);

}  // namespace AboutInfo
