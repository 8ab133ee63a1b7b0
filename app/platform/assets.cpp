#include "assets.h"

#include <QCoreApplication>
#include <QFileInfo>

QString Assets::path(const QString& key) {
    if (QCoreApplication::instance()) {
        const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/') + key;
        if (QFileInfo::exists(beside)) return beside;
    }
    return QStringLiteral(KALVORO_SOURCE_DIR) + QLatin1Char('/') + key;
}
