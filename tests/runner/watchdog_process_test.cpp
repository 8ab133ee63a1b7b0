/*
 * Drives the WATCHDOG_FAKE_MAIN binary as a real process tree and reads back the timestamped log
 * that it and each watchdog it starts append to. FakeMainRun owns a temporary folder for that log.
 * start puts the plan and settings into the environment and launches only the first main; every
 * later main and watchdog is started by the code under test. The query helpers re-read the whole
 * file on every call, so waitFor polls see lines as soon as any process writes them. Each test
 * waits for a number of watchdog end lines, then compares the arguments each main got and how each
 * watchdog ended.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "platform/watchdog_run.h"
#include "runner_processes.h"
#include "testlib/wait_for.h"

// The real watchdog code over a small fake main process: what it restarts, when, and with
// which arguments.
namespace {

// ms is the epoch-millisecond stamp at the front of a log line; text is everything after the first
// space.
struct LogLine {
    qint64 ms = 0;
    QString text;
};

// Member order matters: dir is declared first, so logPath, built from it in a default member
// initializer, sees an already created folder.
struct FakeMainRun {
    QTemporaryDir dir;
    QString logPath = dir.filePath(QStringLiteral("fake.log"));
    QProcess first;
    // Starts from the system environment so a test can add variables, such as FAKE_MAIN_BY_START,
    // before start copies it into the first process.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    // A silenceMs of 0 leaves FAKE_SILENCE_MS unset, and the fake main then falls back to
    // WatchdogRun::kSilenceMs.
    void start(const QString& plan, const QStringList& arguments = {}, int silenceMs = 0) {
        env.insert("KALVORO_DATA_DIR", dir.path());
        env.insert("FAKE_MAIN_LOG", logPath);
        env.insert("FAKE_MAIN_PLAN", plan);
        if (silenceMs > 0) env.insert("FAKE_SILENCE_MS", QString::number(silenceMs));
        first.setProcessEnvironment(env);
        // Merged, so dump can append everything the first process printed, stdout and stderr
        // together, to a failure message.
        first.setProcessChannelMode(QProcess::MergedChannels);
        first.start(WATCHDOG_FAKE_MAIN, arguments);
        // ASSERT_TRUE in a void helper only returns from start, so the calling test carries on
        // after a failed launch.
        ASSERT_TRUE(first.waitForStarted(10000));
    }

    // Returns an empty list while nothing has been logged yet. For example, "123456 main 77
    // [--restart-count=1]" gives ms 123456 and the text "main 77 [--restart-count=1]".
    QList<LogLine> log() const {
        QFile f(logPath);
        QList<LogLine> out;
        if (!f.open(QIODevice::ReadOnly)) return out;
        for (const QString& line : QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)) {
            out.append({line.section(' ', 0, 0).toLongLong(), line.section(' ', 1)});
        }
        return out;
    }
    // Used only as a failure message, so a log that fails to open is ignored and only the process
    // output is shown. The const_cast is needed because QProcess::readAll is not const.
    std::string dump() const {
        QFile f(logPath);
        f.open(QIODevice::ReadOnly);
        return (f.readAll() + const_cast<QProcess&>(first).readAll()).toStdString();
    }
    // Matching the kind plus a space keeps the kinds apart. The texts come back without their
    // timestamps.
    QStringList lines(const QString& kind) const {
        QStringList out;
        for (const LogLine& l : log()) {
            if (l.text.startsWith(kind + ' ')) out << l.text;
        }
        return out;
    }
    // Same filter as lines, but it keeps the timestamps, for the timing checks.
    QList<LogLine> entries(const QString& kind) const {
        QList<LogLine> out;
        for (const LogLine& l : log()) {
            if (l.text.startsWith(kind + ' ')) out << l;
        }
        return out;
    }
    // Every main process's arguments, in the order they started.
    QStringList mainArguments() const {
        QStringList out;
        // A main started with no arguments logs "[]", so its capture is the empty string that the
        // tests expect for the first main.
        static const QRegularExpression re(QStringLiteral("^main \\d+ \\[(.*)\\]$"));
        for (const QString& l : lines(QStringLiteral("main"))) out << re.match(l).captured(1);
        return out;
    }
    // The watchdogs that have ended, as "exit <code> restarted <0|1>".
    QStringList watchdogEnds() const {
        QStringList out;
        // Drops the "watchdog <pid>" prefix, so "watchdog 77 exit 0 restarted 1" becomes "exit 0
        // restarted 1".
        for (const QString& l : lines(QStringLiteral("watchdog"))) out << l.section(' ', 2);
        return out;
    }

    ~FakeMainRun() {
        // Only the first main is a QProcess of the test. Restarted mains and watchdogs are handled
        // by passing the folder to RunnerProcesses::killAllIn.
        first.kill();
        first.waitForFinished(5000);
        RunnerProcesses::killAllIn(dir.path());
    }
};

}  // namespace

TEST(WatchdogProcess, WhatTheMainsEndLeadsTo) {
    struct Case {
        const char* name;
        QString plan;
        QStringList mains;         // arguments of every main started, the first included
        QStringList watchdogEnds;  // each watchdog's end, in order
    };
    // In the watchdog end lines, "exit 0" is the watchdog's own return code, not the main's. For
    // "exit:3,exit:0", the first main (count 0) exits with 3, its watchdog restarts with
    // --restart-count=1, and that main plays step 1, exit:0.
    const std::vector<Case> cases = {
        {"exit code 0: nothing restarted", "exit:0", {""}, {"exit 0 restarted 0"}},
        {"an error exit: restarted with only the next count", "exit:3,exit:0", {"", "--restart-count=1"},
         {"exit 0 restarted 1", "exit 0 restarted 0"}},
        {"shutdown, then an error exit: no restart", "shutdown-exit:1", {""}, {"exit 0 restarted 0"}},
        {"gone without its exit code, even 0: restarted", "vanish:0,exit:0", {"", "--restart-count=1"},
         {"exit 0 restarted 1", "exit 0 restarted 0"}},
        {"gone before its watchdog reached it: restarted", "early:0,exit:0", {"", "--restart-count=1"},
         {"exit 0 restarted 1", "exit 0 restarted 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMainRun run;
        run.start(c.plan);
        ASSERT_TRUE(waitFor([&] { return run.watchdogEnds().size() == c.watchdogEnds.size(); }, 20000)) << run.dump();
        // A watchdog logs its end as soon as run returns, which can come before the main it
        // restarted has written its "main" line, so the main count is waited for separately.
        ASSERT_TRUE(waitFor([&] { return run.mainArguments().size() >= c.mains.size(); }, 10000));
        EXPECT_EQ(run.mainArguments(), c.mains);
        EXPECT_EQ(run.watchdogEnds(), c.watchdogEnds);
    }
}

// The first main gets extra arguments, yet the restart carries only the next count. The gap runs
// from the first main's "end" line to the second main's "main" line.
TEST(WatchdogProcess, ARestartComesHalfASecondAfterTheFailureAndHandsOnNoOtherArgument) {
    FakeMainRun run;
    run.start("exit:3,exit:0", {"--restart-count=0", "--data-dir", "/elsewhere", "--customer-display=no"});
    ASSERT_TRUE(waitFor([&] { return run.watchdogEnds().size() == 2; }, 20000)) << run.dump();
    EXPECT_EQ(run.mainArguments(),
              (QStringList{"--restart-count=0 --data-dir /elsewhere --customer-display=no", "--restart-count=1"}));
    const auto ends = run.entries("end");
    const auto mains = run.entries("main");
    ASSERT_EQ(ends.size(), 2);
    ASSERT_EQ(mains.size(), 2);
    // For example, an end at 1000 and the next main at 1620 give a gap of 620, inside the 500 to
    // 5000 window.
    const qint64 gap = mains[1].ms - ends[0].ms;
    EXPECT_GE(gap, 500);
    EXPECT_LT(gap, 5000);
}

TEST(WatchdogProcess, ASilentMainIsEndedAndRestarted) {
    FakeMainRun run;
    // With a silence limit of 300 ms, the silent main connects, sends nothing, and is ended by its
    // watchdog; step 1 then lets the restart exit cleanly.
    run.start("silent,exit:0", {}, 300);
    ASSERT_TRUE(run.first.waitForFinished(10000));
    EXPECT_EQ(run.first.exitStatus(), QProcess::CrashExit);  // killed, as a hung process must be
    ASSERT_TRUE(waitFor([&] { return run.watchdogEnds().size() == 2; }, 20000)) << run.dump();
    EXPECT_EQ(run.mainArguments(), (QStringList{"", "--restart-count=1"}));
    EXPECT_EQ(run.watchdogEnds(), (QStringList{"exit 0 restarted 1", "exit 0 restarted 0"}));
}

// The single step "exit:1" is repeated for every restart count. The main started with count 3 is
// the fourth failure, and its watchdog reports through showStartupError, which the fake main logs
// as a "box" line with newlines written as \n.
TEST(WatchdogProcess, TheFourthFailureInAChainShowsTheStartupErrorAndStartsNothing) {
    FakeMainRun run;
    run.start("exit:1");
    ASSERT_TRUE(waitFor([&] { return run.watchdogEnds().size() == 4; }, 30000)) << run.dump();
    EXPECT_EQ(run.mainArguments(), (QStringList{"", "--restart-count=1", "--restart-count=2", "--restart-count=3"}));
    EXPECT_EQ(run.watchdogEnds(),
              (QStringList{"exit 0 restarted 1", "exit 0 restarted 1", "exit 0 restarted 1", "exit 0 restarted 0"}));
    EXPECT_EQ(run.lines("box"),
              QStringList{"box Startup Error|Kalvoro POS failed to start after multiple attempts.\\n\\n"
                          "Please check your system configuration or restart your computer."});
}

// The count starts again once a main has answered heartbeats for the healthy time (600 ms
// here): a till that crashes now and then after running well is always started again, while
// one that keeps failing before it runs well still ends with the startup error.
TEST(WatchdogProcess, TheRestartCountStartsAgainAfterAMainRanWell) {
    struct Case {
        const char* name;
        QString plan;  // one step per start
        QStringList mains;
        // How many watchdog end lines to wait for; all but the last must report a restart.
        int watchdogs;
    };
    // With FAKE_MAIN_BY_START, the step is picked by the number of earlier "main" lines. In the
    // first case, mains 0 to 3 heartbeat for 1.5 s, past the 600 ms healthy time, and are killed,
    // so each restart gets count 1 again. Main 4 plays vanish:9 with count 1, and the repeated
    // last step fails mains 5 and 6 with counts 2 and 3, which ends the chain. In the second case,
    // 200 ms of heartbeats never reaches 600 ms, so the counts climb straight to 3.
    const std::vector<Case> cases = {
        {"four crashes after running well, then three in a row",
         "beat:1500,beat:1500,beat:1500,beat:1500,vanish:9",
         {"", "--restart-count=1", "--restart-count=1", "--restart-count=1", "--restart-count=1",
          "--restart-count=2", "--restart-count=3"},
         7},
        {"heartbeats for less than the healthy time count as failing in a row", "beat:200",
         {"", "--restart-count=1", "--restart-count=2", "--restart-count=3"}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMainRun run;
        // Needed because restart counts repeat here (1, 1, 1, 1), so indexing by count could not
        // move through the plan.
        run.env.insert("FAKE_MAIN_BY_START", "1");
        // Shortens the healthy time through the variable that
        // WatchdogRun::healthyMsFromEnvironment reads in each watchdog.
        run.env.insert(WatchdogRun::kHealthyMsVariable, "600");
        run.start(c.plan);
        // The long limit covers seven mains, four of which live 1.5 s each, plus the restart
        // pauses.
        ASSERT_TRUE(waitFor([&] { return run.watchdogEnds().size() == c.watchdogs; }, 60000)) << run.dump();
        EXPECT_EQ(run.mainArguments(), c.mains);
        QStringList ends(c.watchdogs - 1, QStringLiteral("exit 0 restarted 1"));
        ends << QStringLiteral("exit 0 restarted 0");
        EXPECT_EQ(run.watchdogEnds(), ends);
        EXPECT_EQ(run.lines("box").size(), 1);
    }
}
