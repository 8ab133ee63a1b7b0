/*
 * Appends each entry, with phone numbers masked, as one line to a file named for today's date. The
 * first call of a run deletes dated log files older than thirty days. Crash entries go to the
 * cloud at once. Other flagged entries join a capped queue, and the first of them starts a
 * 30-second timer whose ticks send the whole queue as one batch. A tick that finds the queue empty
 * discards the timer, so the next flagged entry starts a new one. Every failure is caught and
 * printed.
 */
#include "logger_service.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "services/cloud/cloud_service.h"
#include "support/async.h"
#include "support/clock.h"
#include "support/phone_mask.h"

namespace {
const char* const kVersion = KALVORO_APP_VERSION;

std::unique_ptr<LoggerService>& current() {
    static std::unique_ptr<LoggerService> s;
    return s;
}
}  // namespace

LoggerService& LoggerService::instance() {
    auto& s = current();
    // Uses reset with new rather than make_unique, because the constructor is private.
    if (!s) s.reset(new LoggerService());
    return *s;
}

void LoggerService::resetForTests() { current().reset(); }

QString LoggerService::logDirectory() const {
    const QString fallback = AppPaths::documentsDir() + QStringLiteral("/Kalvoro_Logs");
    QString dir;
    try {
        dir = Preferences::instance().getString(QStringLiteral("backup_path")).value_or(QString());
    } catch (const std::exception&) {
        dir.clear();
    }
    if (dir.isEmpty()) dir = fallback;
    // A configured directory that neither exists nor can be made gives way to the fallback, which
    // is returned unchecked. The open in log() then reports any failure.
    if (!QFileInfo(dir).isDir() && !QDir().mkpath(dir)) return fallback;
    return dir;
}

QString LoggerService::logFile() const {
    return logDirectory() + QStringLiteral("/hardware_logs_") + Clock::instance().now().format(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral(".txt");
}

void LoggerService::log(const QString& level, const QString& message, const QString& details, bool pushToCloud) {
    try {
        if (!rotated_) {
            // Set before rotating, so rotation runs at most once per run, even when it fails.
            rotated_ = true;
            rotateLogs();
        }
        const QString time = Clock::instance().now().format(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // The file lies beside the backups and flagged entries go up to the cloud: whatever a
        // caller hands in (a query's arguments, a reply, an error text), no customer's phone
        // number is written whole.
        const QString text = maskPhonesIn(message);
        const QString more = maskPhonesIn(details);
        const QString line = QStringLiteral("[%1] [%2] [%3] %4\n").arg(time, level, text, more);
        const QString path = logFile();
        QFile f(path);
        // Open and write failures throw into the catch below, so a failed entry is printed and is
        // neither queued nor sent.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) throw AppError(f.errorString() + QStringLiteral(": ") + path);
        const QByteArray bytes = line.toUtf8();
        if (f.write(bytes) != bytes.size()) throw AppError(f.errorString() + QStringLiteral(": ") + path);
        f.close();
        qDebug().noquote() << "LOG SAVED TO:" << path;

        const bool crash = level == QLatin1String("CRITICAL_CRASH");
        if (!pushToCloud && !crash) return;
        Json entry = {{"logLevel", str(level)},
                      {"message", str(text)},
                      {"stackTrace", str(more)},
                      {"appVersion", kVersion},
                      {"dateTime", str(time)}};
        // A crash is sent alone and at once, bypassing the queue and its timer.
        if (crash) {
            startDetached(CloudService::instance().pushErrorLogs(Json::array({entry})),
                          QStringLiteral("Error sending crash log:"));
            return;
        }
        queue_.push_back(std::move(entry));
        // Over the cap, the oldest entry goes: the 101st push drops the front one.
        if (queue_.size() > kQueueLimit) queue_.erase(queue_.begin());
        if (!timer_) {
            timer_ = std::make_unique<QTimer>();
            timer_->setInterval(kFlushIntervalMs);
            QObject::connect(timer_.get(), &QTimer::timeout, this,
                             [this] { startDetached(processErrorQueue(), QStringLiteral("Failed to push error logs batch:")); });
            timer_->start();
        }
    } catch (const std::exception& e) {
        qWarning().noquote() << "Error writing to log file:" << e.what();
    } catch (...) {
        qWarning().noquote() << "Error writing to log file: unknown error";
    }
}

QCoro::Task<> LoggerService::processErrorQueue() {
    if (queue_.empty()) {
        if (timer_) {
            timer_->stop();
            // release() also nulls timer_, so flushTimerActive turns false and the next flagged
            // entry creates a new timer.
            timer_.release()->deleteLater();  // we may be inside its timeout signal
        }
        co_return;
    }
    // The queue is taken whole and replaced by an empty array, so entries logged while the push is
    // awaited collect in a fresh queue.
    Json batch = std::move(queue_);
    queue_ = Json::array();
    try {
        co_await CloudService::instance().pushErrorLogs(batch);
    } catch (const std::exception& e) {
        // The failed batch goes back in front of the entries logged meanwhile, which keeps the
        // oldest first, and the merge is cut to kQueueLimit.
        Json merged = std::move(batch);
        for (auto& e2 : queue_) merged.push_back(std::move(e2));
        while (merged.size() > kQueueLimit) merged.erase(merged.end() - 1);
        queue_ = std::move(merged);
        qWarning().noquote() << "Failed to push error logs batch:" << e.what();
    }
}

void LoggerService::rotateLogs() {
    try {
        const QString dirPath = logDirectory();
        QDir dir(dirPath);
        if (!dir.exists()) return;
        // 2592000 s is thirty days before now.
        const DateTime limit = Clock::instance().now().addSecs(-2592000);
        static const QRegularExpression datePattern(QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})$)"));
        const auto files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QFileInfo& fi : files) {
            const QString name = fi.fileName();
            if (!name.startsWith(QLatin1String("hardware_logs_")) || !name.endsWith(QLatin1String(".txt"))) continue;
            // Strips the 14-character prefix and the 4-character suffix, so a 28-character name
            // leaves the 10 characters of a yyyy-MM-dd date.
            const QString datePart = name.mid(14, name.size() - 14 - 4);
            const auto m = datePattern.match(datePart);
            if (!m.hasMatch()) continue;
            const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
            // The pattern lets impossible dates through, such as month 13. QDate marks them
            // invalid, so such a file is kept.
            if (!d.isValid()) continue;
            const DateTime day = DateTime::local(d.year(), d.month(), d.day());
            if (day < limit) {
                if (QFile::remove(fi.absoluteFilePath()))
                    qDebug().noquote() << "Deleted old log file:" << fi.absoluteFilePath();
            }
        }
    } catch (const std::exception& e) {
        qWarning().noquote() << "Error rotating logs:" << e.what();
    }
}

void LoggerService::clearLogs() {
    try {
        const QString path = logFile();
        // A day with no file yet is left alone rather than created empty.
        if (!QFile::exists(path)) return;
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw AppError(f.errorString());
    } catch (const std::exception& e) {
        qWarning().noquote() << "Error clearing logs:" << e.what();
    }
}
