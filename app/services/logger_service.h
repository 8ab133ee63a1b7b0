#pragma once
#include <QObject>
#include <QString>
#include <QTimer>
#include <QCoro/QCoroTask>
#include <memory>

#include "support/json.h"

// The application log: one text file a day, and a copy of flagged entries for the cloud.
// No call ever throws.
class LoggerService : public QObject {
    Q_OBJECT
public:
    static LoggerService& instance();
    static void resetForTests();  // forgets the queue, the timer and the once-a-run rotation

    void log(const QString& level, const QString& message, const QString& details = {}, bool pushToCloud = false);
    void clearLogs();
    void rotateLogs();

    // The cloud queue, oldest first (at most 100).
    const Json& queue() const { return queue_; }
    bool flushTimerActive() const { return timer_ != nullptr; }
    // One flush, as the 30-second timer runs it.
    QCoro::Task<> processErrorQueue();

    QString logDirectory() const;
    QString logFile() const;

    static constexpr int kQueueLimit = 100;
    static constexpr int kFlushIntervalMs = 30000;

private:
    LoggerService() = default;
    std::unique_ptr<QTimer> timer_;
    Json queue_ = Json::array();
    bool rotated_ = false;
};
