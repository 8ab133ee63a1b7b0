/*
 * Tests the logger. Each call appends a line to a per-day file, and the first call of a run prunes
 * old day files. Crash entries are pushed to the cloud at once, while flagged entries wait in a
 * queue bounded at 100 that a timer flushes. The fixture pins the clock two seconds before
 * midnight, installs a recording cloud and resets the logger before and after each test, so every
 * test starts with an empty queue and a fresh run.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QCoro/QCoroTimer>

#include "platform/app_paths.h"
#include "services/cloud/cloud_service.h"
#include "services/logger_service.h"
#include "testlib/test_env.h"

namespace {

// Records every batch it is handed, failed ones too. When fail is set it sleeps 5 ms before
// throwing, so the send is still pending while a test logs more entries.
class RecordingCloud : public CloudService {
public:
    QCoro::Task<> pushErrorLogs(Json entries) override {
        batches.push_back(entries);
        if (fail) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            throw AppError("offline");
        }
        co_return;
    }
    std::vector<Json> batches;
    bool fail = false;
};

// Gives an empty string when the file cannot be opened, so existence must be checked apart from
// content.
QString readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

struct LoggerTest : ::testing::Test {
    TestEnv env;
    std::shared_ptr<RecordingCloud> cloud = std::make_shared<RecordingCloud>();
    LoggerTest() {
        // Two seconds before midnight, so a three-second advance crosses into the next day's file:
        // 23:59:58 + 3 s is 00:00:01 on 03-06.
        env.clock().set(DateTime::local(2024, 3, 5, 23, 59, 58));
        CloudService::setInstance(cloud);
        LoggerService::resetForTests();
    }
    ~LoggerTest() override {
        LoggerService::resetForTests();
        CloudService::setInstance(nullptr);
    }
    // The folder used while no backup_path preference is set.
    QString logsDir() const { return AppPaths::documentsDir() + "/Kalvoro_Logs"; }
};

}  // namespace

TEST_F(LoggerTest, AppendsLinesToTheDayFileAndStartsANewOneAfterMidnight) {
    auto& log = LoggerService::instance();
    log.log("DATABASE", "GET_DATABASE", "disk full");
    log.log("scale", "Connected", "COM3\nline two");
    const QString day1 = logsDir() + "/hardware_logs_2024-03-05.txt";
    EXPECT_EQ(readAll(day1),
              "[2024-03-05 23:59:58] [DATABASE] [GET_DATABASE] disk full\n"
              "[2024-03-05 23:59:58] [scale] [Connected] COM3\nline two\n");
    env.clock().advanceSecs(3);
    log.log("printer", "Printed", "ok");
    EXPECT_EQ(readAll(logsDir() + "/hardware_logs_2024-03-06.txt"), "[2024-03-06 00:00:01] [printer] [Printed] ok\n");
}

TEST_F(LoggerTest, BackupPathSetPutsTheFileThere) {
    const QString dir = env.path("backups");
    QDir().mkpath(dir);
    env.prefs().setString("backup_path", dir);
    LoggerService::instance().log("scale", "e", "d");
    EXPECT_TRUE(QFile::exists(dir + "/hardware_logs_2024-03-05.txt"));
}

TEST_F(LoggerTest, FirstCallOfARunDeletesFilesOlderThanThirtyDays) {
    QDir().mkpath(logsDir());
    const QStringList names = {"hardware_logs_2024-01-01.txt", "hardware_logs_2024-02-04.txt",
                               "hardware_logs_2024-02-05.txt", "hardware_logs_notadate.txt", "other_2020-01-01.txt"};
    for (const auto& n : names) {
        QFile f(logsDir() + "/" + n);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    LoggerService::instance().log("scale", "e", "d");
    EXPECT_FALSE(QFile::exists(logsDir() + "/hardware_logs_2024-01-01.txt"));
    EXPECT_FALSE(QFile::exists(logsDir() + "/hardware_logs_2024-02-04.txt"));
    // 2024-02-05 00:00 lies after 2024-03-05 23:59:58 minus 30 days.
    EXPECT_TRUE(QFile::exists(logsDir() + "/hardware_logs_2024-02-05.txt"));
    // Files whose name does not parse as a date, or lacks the hardware_logs_ prefix, are never
    // pruned.
    EXPECT_TRUE(QFile::exists(logsDir() + "/hardware_logs_notadate.txt"));
    EXPECT_TRUE(QFile::exists(logsDir() + "/other_2020-01-01.txt"));
}

TEST_F(LoggerTest, CrashGoesOutAtOnceOthersAreQueuedAndBounded) {
    auto& log = LoggerService::instance();
    log.log("CRITICAL_CRASH", "StateError", "trace");
    processEvents();
    ASSERT_EQ(cloud->batches.size(), 1u);
    EXPECT_EQ(dumpJson(cloud->batches[0]),
              R"([{"logLevel":"CRITICAL_CRASH","message":"StateError","stackTrace":"trace","appVersion":"1.4.4+31","dateTime":"2024-03-05 23:59:58"}])");
    EXPECT_TRUE(log.queue().empty());

    // An entry not flagged for the cloud only reaches the file; it neither queues nor starts the
    // flush timer.
    log.log("scale", "not flagged", "");
    EXPECT_TRUE(log.queue().empty());
    EXPECT_FALSE(log.flushTimerActive());
    // 101 flagged entries against a bound of 100: the oldest, "0", is dropped, so the front
    // becomes "1".
    for (int i = 0; i < 101; ++i) log.log("DATABASE", QString::number(i), "", true);
    ASSERT_EQ(log.queue().size(), 100u);
    EXPECT_EQ(log.queue().front()["message"], "1");
    EXPECT_TRUE(log.flushTimerActive());
}

TEST_F(LoggerTest, FailedBatchGoesBackInFrontAndKeepsTheFirstHundred) {
    auto& log = LoggerService::instance();
    for (int i = 0; i < 80; ++i) log.log("DATABASE", QString("old%1").arg(i), "", true);
    cloud->fail = true;
    // New entries arrive while the batch is being sent.
    auto task = log.processErrorQueue();
    for (int i = 0; i < 30; ++i) log.log("DATABASE", QString("new%1").arg(i), "", true);
    runTask(std::move(task));
    // The 80 failed entries return in front of the 30 new ones, and the total of 110 is cut back
    // to the first 100: old0..old79, then new0..new19, with new20..new29 lost.
    ASSERT_EQ(log.queue().size(), 100u);
    EXPECT_EQ(log.queue()[0]["message"], "old0");
    EXPECT_EQ(log.queue()[79]["message"], "old79");
    EXPECT_EQ(log.queue()[80]["message"], "new0");
    EXPECT_EQ(log.queue()[99]["message"], "new19");
}

TEST_F(LoggerTest, EmptyTickStopsTheTimerAndTheNextEntryStartsIt) {
    auto& log = LoggerService::instance();
    log.log("DATABASE", "x", "", true);
    // The first tick sends the single entry but leaves the timer running; only a tick that finds
    // the queue empty stops it.
    runTask(log.processErrorQueue());
    EXPECT_TRUE(log.queue().empty());
    EXPECT_TRUE(log.flushTimerActive());
    runTask(log.processErrorQueue());
    EXPECT_FALSE(log.flushTimerActive());
    log.log("DATABASE", "y", "", true);
    EXPECT_TRUE(log.flushTimerActive());
}

TEST_F(LoggerTest, NeverThrowsAndSkipsTheCloudWhenTheFileCannotBeWritten) {
    // The documents folder is a file: neither the folder nor the fallback can be made.
    QDir().mkpath(env.dataDir());
    QFile blocker(AppPaths::documentsDir());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The flagged entry is not queued either, because a line that could not be written is not sent
    // to the cloud.
    EXPECT_NO_THROW(LoggerService::instance().log("DATABASE", "x", "", true));
    EXPECT_TRUE(LoggerService::instance().queue().empty());
    EXPECT_NO_THROW(LoggerService::instance().clearLogs());
}

TEST_F(LoggerTest, ClearLogsEmptiesTodayOnlyWhenItExists) {
    auto& log = LoggerService::instance();
    // With no file for today, clearing creates none; once a line exists, clearing leaves the file
    // in place but empty.
    log.clearLogs();
    EXPECT_FALSE(QFile::exists(logsDir() + "/hardware_logs_2024-03-05.txt"));
    log.log("scale", "e", "d");
    log.clearLogs();
    EXPECT_EQ(readAll(logsDir() + "/hardware_logs_2024-03-05.txt"), "");
}
