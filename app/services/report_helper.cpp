#include "report_helper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

#include "platform/app_paths.h"
#include "platform/share_sheet.h"
#include "support/app_error.h"
#include "support/clock.h"

namespace {

// The temporary folder, made when missing; it must be a real folder of this user, so that a
// folder or link planted under the same name cannot receive the exports.
QString ownTempDir() {
    const QString dir = AppPaths::tempDir();
    if (!QDir().mkpath(dir)) throw AppError(QStringLiteral("Cannot create the temporary folder %1").arg(dir));
    const QFileInfo info(dir);
    if (info.isSymLink() || !info.isDir() || info.ownerId() != static_cast<uint>(::getuid())) {
        throw AppError(QStringLiteral("The temporary folder %1 is not the program's own").arg(dir));
    }
    return dir;
}

}  // namespace

QString ReportHelper::writeCSV(const QString& csvText, const QString& reportName) {
    // The name is the screen's own, but it must never reach outside the folder.
    if (reportName.contains(QLatin1Char('/')) || reportName.contains(QLatin1Char('\\')) ||
        reportName.contains(QChar(0))) {
        throw AppError(QStringLiteral("Invalid report name: %1").arg(reportName));
    }
    const QString dir = ownTempDir();
    const qint64 ms = Clock::instance().now().msecsSinceEpoch();
    const QString path = dir + QLatin1Char('/') + reportName + QLatin1Char('_') + QString::number(ms) + QStringLiteral(".csv");

    // A second export within the same millisecond replaces the first: the old entry (file or
    // link) is removed, never written through, and the file is then created anew.
    const QFileInfo existing(path);
    if (existing.isSymLink() || existing.exists()) {
        if (existing.isDir() && !existing.isSymLink()) throw AppError(QStringLiteral("Cannot write %1: it is a folder").arg(path));
        if (!QFile::remove(path)) throw AppError(QStringLiteral("Cannot replace %1").arg(path));
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        throw AppError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    }
    const QByteArray bytes = csvText.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        throw AppError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    }
    file.close();
    return path;
}

QCoro::Task<> ReportHelper::shareCSV(QString csvText, QString reportName) {
    const QString path = writeCSV(csvText, reportName);
    const QString subject = reportName + QLatin1String(" Export");
    QStringList files;
    files.append(path);
    co_await ShareSheet::instance().shareFiles(files, subject);
}
