/*
 * Resolves every folder and file location the program uses from one shared data-folder setting
 * held in a function-local static. The setting starts from KALVORO_DATA_DIR when first read, and
 * configure or setDataDir replace it. Each getter checks the setting on every call, so a change
 * applies to all later lookups. When the setting is set, a getter joins a fixed subfolder onto it;
 * when it is empty, the getter uses the matching Qt standard location, falling back to a folder
 * under the home directory.
 */
#include "app_paths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cstring>

namespace {
QString& dataDirRef() {
    // Initialised once, on the first call, from the environment; configure and setDataDir
    // overwrite it afterwards.
    static QString dir = qEnvironmentVariable("KALVORO_DATA_DIR");
    return dir;
}

QString under(const QString& sub) {
    const QString base = dataDirRef();
    // cleanPath collapses doubled separators, so a base of "/srv/d/" with "store" gives
    // "/srv/d/store".
    return QDir::cleanPath(base + QLatin1Char('/') + sub);
}

QString userFolder(QStandardPaths::StandardLocation loc, const QString& fallbackSub) {
    QString p = QStandardPaths::writableLocation(loc);
    // When the platform reports no standard location, the path falls back to the home folder, e.g.
    // home plus "/.config".
    if (p.isEmpty()) p = QDir::homePath() + QLatin1Char('/') + fallbackSub;
    return p;
}
}  // namespace

void AppPaths::configure(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        // The prefix "--data-dir=" is 11 characters, so a + 11 is the value; each match calls
        // setDataDir, so the last switch on the command line wins.
        if (std::strncmp(a, "--data-dir=", 11) == 0) {
            setDataDir(QString::fromLocal8Bit(a + 11));
        } else if (std::strcmp(a, "--data-dir") == 0 && i + 1 < argc) {
            // The separate form consumes the next argument so the loop skips it; a trailing
            // "--data-dir" with nothing after it is ignored.
            setDataDir(QString::fromLocal8Bit(argv[++i]));
        }
    }
    // Processes started from this one (its watchdog, a restart, the customer display) are
    // given only their own switches: the folder reaches them through the environment.
    if (!dataDirRef().isEmpty()) qputenv("KALVORO_DATA_DIR", QFile::encodeName(dataDirRef()));
}

void AppPaths::setDataDir(const QString& dir) {
    // A relative folder is made absolute against the working folder at this moment, so later
    // changes of working folder do not move it.
    dataDirRef() = dir.isEmpty() ? QString() : QDir(dir).absolutePath();
}

QString AppPaths::dataDir() { return dataDirRef(); }

QString AppPaths::storeDir() {
    if (!dataDirRef().isEmpty()) return under(QStringLiteral("store"));
    return userFolder(QStandardPaths::GenericDataLocation, QStringLiteral(".local/share")) +
           QStringLiteral("/KalvoroPOS");
}

QString AppPaths::storeFallbackDir() {
    if (!dataDirRef().isEmpty()) return under(QStringLiteral("config/KalvoroPOS"));
    return userFolder(QStandardPaths::GenericConfigLocation, QStringLiteral(".config")) +
           QStringLiteral("/KalvoroPOS");
}

QString AppPaths::documentsDir() {
    if (!dataDirRef().isEmpty()) return under(QStringLiteral("documents"));
    return userFolder(QStandardPaths::DocumentsLocation, QStringLiteral("Documents"));
}

QString AppPaths::cashierPhotosDir() { return documentsDir() + QStringLiteral("/cashier_images"); }

QString AppPaths::logosDir() { return documentsDir() + QStringLiteral("/receipt_logo"); }

QString AppPaths::appSupportDir() {
    if (!dataDirRef().isEmpty()) return under(QStringLiteral("support"));
    return userFolder(QStandardPaths::GenericDataLocation, QStringLiteral(".local/share")) +
           QStringLiteral("/KalvoroPOS/support");
}

QString AppPaths::tempDir() {
    if (!dataDirRef().isEmpty()) return under(QStringLiteral("tmp"));
    // With USER unset this gives e.g. "/tmp/kalvoro_pos-user".
    return QDir::tempPath() + QStringLiteral("/kalvoro_pos-") + qEnvironmentVariable("USER", QStringLiteral("user"));
}

QString AppPaths::runtimeDir() {
    if (!dataDirRef().isEmpty()) return under(QStringLiteral("run"));
    QString p = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Without a runtime location the result becomes tempDir() + "/kalvoro_pos".
    if (p.isEmpty()) p = tempDir();
    return p + QStringLiteral("/kalvoro_pos");
}

QString AppPaths::preferencesFile() {
    if (!dataDirRef().isEmpty()) return under(QStringLiteral("config/preferences.json"));
    return userFolder(QStandardPaths::GenericConfigLocation, QStringLiteral(".config")) +
           QStringLiteral("/KalvoroPOS/preferences.json");
}
