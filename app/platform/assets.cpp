/*
 * Finds a delivered file by its asset key, trying the running program's folder first and the
 * installed share folder second.
 */
#include "assets.h"

#include <QCoreApplication>
#include <QFileInfo>

QString Assets::path(const QString& key) {
    // Without an application object there is no program folder, so the key comes back unchanged.
    if (!QCoreApplication::instance()) return key;
    const QString dir = QCoreApplication::applicationDirPath();
    const QString beside = dir + QLatin1Char('/') + key;
    if (QFileInfo::exists(beside)) return beside;
    // Installed: bin/kalvoro_pos with its files in share/kalvoro_pos/assets.
    const QString installed = dir + QStringLiteral("/../share/kalvoro_pos/") + key;
    if (QFileInfo::exists(installed)) return QFileInfo(installed).absoluteFilePath();
    return beside;
}
