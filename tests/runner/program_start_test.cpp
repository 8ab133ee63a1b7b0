/*
 * Launches the real program binary on fresh temporary data folders and checks, from its output and
 * from /proc, how its roles start and end. Each test reaches one of three roles: main, customer
 * display or watchdog. `Program` owns the folder and every process a test starts, appends
 * `--data-dir` to the arguments, and kills what is left in its destructor. Processes the test
 * never started, such as a watchdog or a restarted main, are found through `RunnerProcesses` by
 * the data folder in their environment. Waits poll merged output for a marker line or a process
 * state, with a timeout.
 */
#include <gtest/gtest.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <memory>

#include "runner_processes.h"
#include "testlib/wait_for.h"

// Starts the real program on a fresh data folder, waits for its window, and closes it
// the way a service manager would.
TEST(ProgramStart, ComesUpOnAFreshDataFolderAndClosesWithExitCodeZero) {
    QTemporaryDir dir;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the window come up with no display attached.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("KALVORO_INITIAL_ADMIN_PIN", "1234");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(KALVORO_PROGRAM, {"--data-dir", dir.path()});
    ASSERT_TRUE(p.waitForStarted(10000));
    QByteArray out;
    // Up to 300 waits of 100 ms each, about 30 seconds, for the start marker to appear.
    for (int i = 0; i < 300 && !out.contains("Kalvoro POS started"); ++i) {
        p.waitForReadyRead(100);
        out += p.readAll();
    }
    ASSERT_TRUE(out.contains("Kalvoro POS started")) << out.toStdString();
    // On Unix `terminate` sends SIGTERM, the orderly close that a service manager uses.
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(15000)) << out.toStdString();
    out += p.readAll();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << out.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
}

namespace {

// The real program on a fresh data folder, given only --data-dir: what it hands on to the
// processes it starts must come from there.
struct Program {
    QTemporaryDir dir;
    std::vector<std::unique_ptr<QProcess>> started;

    // A display of this test looks for its till on a port nobody serves: a main of another
    // test running beside it must not become its till, and end it by closing.
    quint16 displayPort = [] {
        // Port 0 lets the system pick a free port. The probe closes when the lambda returns, so
        // nothing serves that port afterwards.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }();

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // `RunnerProcesses` finds processes by KALVORO_DATA_DIR in their environment. With it
        // removed here, a process only shows up if the program itself exported the folder given by
        // `--data-dir`.
        env.remove("KALVORO_DATA_DIR");
        env.insert("KALVORO_DISPLAY_PORT", QString::number(displayPort));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("KALVORO_INITIAL_ADMIN_PIN", "1234");
        return env;
    }
    QProcess& start(QStringList arguments, bool withDataDir = true) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(environment());
        p->setProcessChannelMode(QProcess::MergedChannels);
        // The folder goes after the caller's arguments, so every case in a test shares one folder.
        if (withDataDir) arguments << "--data-dir" << dir.path();
        p->start(KALVORO_PROGRAM, arguments);
        // Kept in `started` so the destructor can kill it even when an assertion ends the test
        // early.
        started.push_back(std::move(p));
        return *started.back();
    }
    static bool waitForOutput(QProcess& p, QByteArray& out, const char* text, int ms = 30000) {
        return waitFor(
            [&] {
                out += p.readAll();
                return out.contains(text);
            },
            ms);
    }
    static bool waitForEnd(QProcess& p, int ms = 15000) {
        return waitFor([&] { return p.state() == QProcess::NotRunning; }, ms);
    }
    QList<RunnerProcesses::Info> mainsInFolder() const {
        QList<RunnerProcesses::Info> out;
        for (const auto& i : RunnerProcesses::inDataDir(dir.path())) {
            // Leaves out processes started with `--watchdog`, keeping only mains in the folder.
            if (!i.arguments.contains("--watchdog")) out << i;
        }
        return out;
    }
    qint64 lockHolder() const {
        QFile f(dir.filePath("run/main.lock"));
        // 0 when no lock file exists. Otherwise the holder's pid is read from the file's first
        // line.
        if (!f.open(QIODevice::ReadOnly)) return 0;
        return f.readLine().trimmed().toLongLong();
    }
    ~Program() {
        for (auto& p : started) {
            if (p->state() != QProcess::NotRunning) {
                // Kills the test's own children first, then anything in the folder that the test
                // never held a handle on.
                p->kill();
                p->waitForFinished(5000);
            }
        }
        RunnerProcesses::killAllIn(dir.path());
    }
};

}  // namespace

TEST(ProgramStart, TheWatchdogGetsTheCountAndTheFolderAndEndsWithAnOrderlyClose) {
    Program program;
    QProcess& main = program.start({"--restart-count=2"});
    QByteArray out;
    ASSERT_TRUE(Program::waitForOutput(main, out, "Kalvoro POS started")) << out.toStdString();
    QList<RunnerProcesses::Info> watchdogs;
    // Assigning inside the lambda keeps the last list found, so it can be inspected once the wait
    // succeeds.
    ASSERT_TRUE(waitFor([&] { return !(watchdogs = RunnerProcesses::watchdogsOf(program.dir.path(), main.processId())).isEmpty(); }));
    ASSERT_EQ(watchdogs.size(), 1);
    // The watchdog carries the main's pid and its restart count, but no `--data-dir`. The folder
    // reaches it through the environment, as the next check shows.
    EXPECT_EQ(watchdogs[0].arguments,
              (QStringList{"--watchdog", QStringLiteral("--parent-pid=%1").arg(main.processId()), "--restart-count=2"}));
    EXPECT_EQ(watchdogs[0].dataDir, program.dir.path());

    main.terminate();
    ASSERT_TRUE(Program::waitForEnd(main));
    EXPECT_EQ(main.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(main.exitCode(), 0);
    // Nothing left behind and nothing started again: the folder holds no process at all.
    EXPECT_TRUE(waitFor([&] { return RunnerProcesses::isGone(watchdogs[0].pid); }));
    EXPECT_TRUE(RunnerProcesses::inDataDir(program.dir.path()).isEmpty());
}

TEST(ProgramStart, ASecondMainBringsTheFirstForwardAndEndsWithoutAWatchdog) {
    Program program;
    QProcess& first = program.start({});
    QByteArray out;
    ASSERT_TRUE(Program::waitForOutput(first, out, "Kalvoro POS started")) << out.toStdString();
    QProcess& second = program.start({});
    ASSERT_TRUE(Program::waitForEnd(second, 10000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_FALSE(second.readAll().contains("Kalvoro POS started"));
    EXPECT_TRUE(Program::waitForOutput(first, out, "Brought forward by a second start", 5000));
    EXPECT_TRUE(RunnerProcesses::watchdogsOf(program.dir.path(), second.processId()).isEmpty());
    // The only process left in the folder is the first main's watchdog, since the main itself was
    // not started with the folder in its environment.
    EXPECT_EQ(RunnerProcesses::inDataDir(program.dir.path()).size(), 1);  // the first's watchdog
    EXPECT_EQ(program.lockHolder(), first.processId());
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST(ProgramStart, ASecondCustomerDisplayEndsAtOnceAndAMainRunsBesideTheFirst) {
    Program program;
    QProcess& display = program.start({"--customer-display"});
    QByteArray out;
    ASSERT_TRUE(Program::waitForOutput(display, out, "Kalvoro POS started")) << out.toStdString();
    QProcess& second = program.start({"--customer-display"});
    ASSERT_TRUE(Program::waitForEnd(second, 10000));
    EXPECT_EQ(second.exitCode(), 0);
    // The display takes neither the main's lock nor a watchdog.
    QProcess& main = program.start({});
    QByteArray mainOut;
    EXPECT_TRUE(Program::waitForOutput(main, mainOut, "Kalvoro POS started")) << mainOut.toStdString();
    EXPECT_TRUE(RunnerProcesses::watchdogsOf(program.dir.path(), display.processId()).isEmpty());
    EXPECT_EQ(display.state(), QProcess::Running);
}

TEST(ProgramStart, TheWatchdogRoleStartsNoWindowAndNeedsAProcessToWatch) {
    Program program;
    // Each case lacks a usable parent pid, whether none is given, it is not a number, or it is 0.
    // `start` still appends `--data-dir`.
    const std::vector<QStringList> cases = {
        {"--watchdog"},
        {"--watchdog", "--customer-display"},
        {"--customer-display", "--watchdog", "--restart-count=1"},
        {"--watchdog", "--parent-pid=abc"},
        {"--watchdog", "--parent-pid=0"},
    };
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        QProcess& p = program.start(arguments);
        ASSERT_TRUE(Program::waitForEnd(p, 10000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 1);
        EXPECT_FALSE(p.readAll().contains("Kalvoro POS started"));
    }
}

TEST(ProgramStart, AWatchdogObeysOnlyTheProcessItWatches) {
    Program program;
    // A process of the watched id, and somebody else listening on its watchdog socket.
    QProcess target;
    // A real process whose pid the watchdog can be pointed at.
    target.start("sleep", {"30"});
    ASSERT_TRUE(target.waitForStarted());
    QDir().mkpath(program.dir.filePath("run"));
    QLocalServer squatter;
    // Listens on the socket path built from the target's pid under run/, so the watchdog's
    // connection reaches the squatter.
    ASSERT_TRUE(squatter.listen(program.dir.filePath(QStringLiteral("run/watchdog-%1").arg(target.processId()))));
    QObject::connect(&squatter, &QLocalServer::newConnection, [&] {
        QLocalSocket* s = squatter.nextPendingConnection();
        s->write("shutdown\n");
        s->flush();
    });
    // Expected to end with code 1 rather than act on the squatter's shutdown line.
    QProcess& watchdog = program.start({"--watchdog", QStringLiteral("--parent-pid=%1").arg(target.processId())});
    ASSERT_TRUE(Program::waitForEnd(watchdog, 10000));
    EXPECT_EQ(watchdog.exitCode(), 1);
    target.kill();
    target.waitForFinished();
}

TEST(ProgramStart, AKilledMainReturnsWithOnlyItsCountAndItsFolder) {
    Program program;
    QProcess& main = program.start({});
    QByteArray out;
    ASSERT_TRUE(Program::waitForOutput(main, out, "Kalvoro POS started")) << out.toStdString();
    ASSERT_TRUE(waitFor([&] { return !RunnerProcesses::watchdogsOf(program.dir.path(), main.processId()).isEmpty(); }));
    main.kill();
    ASSERT_TRUE(Program::waitForEnd(main));

    QList<RunnerProcesses::Info> mains;
    ASSERT_TRUE(waitFor([&] { return !(mains = program.mainsInFolder()).isEmpty(); }, 15000));
    // The restarted main gets only the count, raised from 0 to 1. It gets no `--data-dir` and none
    // of the killed main's other arguments.
    EXPECT_EQ(mains[0].arguments, QStringList{"--restart-count=1"});
    // It is the one running: it holds the lock and has its own watchdog, with its count.
    ASSERT_TRUE(waitFor([&] { return program.lockHolder() == mains[0].pid; }, 15000));
    QList<RunnerProcesses::Info> watchdogs;
    ASSERT_TRUE(waitFor([&] { return !(watchdogs = RunnerProcesses::watchdogsOf(program.dir.path(), mains[0].pid)).isEmpty(); }, 15000));
    EXPECT_TRUE(watchdogs[0].arguments.contains("--restart-count=1"));

    // Closed in order, the restarted one stays closed.
    ::kill(static_cast<pid_t>(mains[0].pid), SIGTERM);
    QStringList left;
    EXPECT_TRUE(waitFor(
        [&] {
            left.clear();
            for (const auto& i : RunnerProcesses::inDataDir(program.dir.path())) left << i.arguments.join(' ');
            return left.isEmpty();
        },
        15000))
        << "still running: " << left.join(" | ").toStdString();
}

TEST(ProgramStart, ARestartedMainWaitsForTheLockOfTheOneItReplaces) {
    Program program;
    QProcess& first = program.start({});
    QByteArray out;
    ASSERT_TRUE(Program::waitForOutput(first, out, "Kalvoro POS started")) << out.toStdString();
    QProcess& restarted = program.start({"--restart-count=1"});
    QByteArray restartedOut;
    // A start with a restart count waits for the lock instead of handing over to the running main
    // as a plain second start does.
    ASSERT_TRUE(Program::waitForOutput(restarted, restartedOut, "Waiting for the Kalvoro POS being replaced to end"))
        << restartedOut.toStdString();
    first.terminate();
    // Once the first main closes, the waiting one takes the lock and finishes starting.
    EXPECT_TRUE(Program::waitForOutput(restarted, restartedOut, "Kalvoro POS started")) << restartedOut.toStdString();
    EXPECT_EQ(program.lockHolder(), restarted.processId());
}

TEST(ProgramStart, WithoutADisplayTheWindowRolesEndWithOneAndSayWhyOnlyForTheMain) {
    Program program;
    struct Case {
        QStringList arguments;
        bool toldOnStandardError;
    };
    const std::vector<Case> cases = {{{}, true}, {{"--customer-display"}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QProcessEnvironment env = program.environment();
        // With no platform override and no display variables, no window can be created.
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(name);
        QProcess p;
        p.setProcessEnvironment(env);
        // Started without `Program::start`, so the channels stay separate and standard error can
        // be read on its own.
        p.start(KALVORO_PROGRAM, c.arguments + QStringList{"--data-dir", program.dir.path()});
        ASSERT_TRUE(Program::waitForEnd(p, 10000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 1);
        const QByteArray err = p.readAllStandardError();
        EXPECT_EQ(err.contains("Startup Failure: Critical Error: Failed to create main application window."),
                  c.toldOnStandardError)
            << err.toStdString();
        // Nothing started that could outlive it.
        EXPECT_TRUE(RunnerProcesses::inDataDir(program.dir.path()).isEmpty());
    }
}
