// A small stand-in for the main process, watched by the real watchdog code. It plays one
// step of FAKE_MAIN_PLAN (comma-separated, one step per restart count, the last repeated;
// with FAKE_MAIN_BY_START set, one step per start instead) and writes what happens, with
// times, to FAKE_MAIN_LOG.
//   exit:N           tells the watchdog exit code N and exits with it
//   shutdown-exit:N  sends "shutdown", then exits with N
//   vanish:N         exits with N without telling the watchdog
//   early:N          exits with N right after starting the watchdog, before it connects
//   silent           sends nothing more and waits to be ended
//   beat:MS          sends a heartbeat every 100 ms for MS ms, then is killed (SIGKILL)
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTimer>
#include <csignal>
#include <unistd.h>

#include "platform/runner_arguments.h"
#include "platform/watchdog_run.h"
#include "platform/watchdog_signals.h"

namespace {

void logLine(const QString& line) {
    QFile f(qEnvironmentVariable("FAKE_MAIN_LOG"));
    if (!f.open(QIODevice::Append)) return;
    f.write((QString::number(QDateTime::currentMSecsSinceEpoch()) + ' ' + line + '\n').toUtf8());
}

// How many mains started before this one.
int startsSoFar() {
    QFile f(qEnvironmentVariable("FAKE_MAIN_LOG"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    int n = 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.split(' ').value(1) == "main") ++n;
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    const QStringList arguments = RunnerArguments::fromCommandLine(argc, argv);
    const RunnerArguments runner = RunnerArguments::parse(arguments);
    if (runner.watchdog) {
        WatchdogRun::Options options;
        options.parentPid = runner.parentPid;
        options.restartCount = runner.restartCount;
        options.silenceMs = qEnvironmentVariableIntValue("FAKE_SILENCE_MS");
        if (options.silenceMs <= 0) options.silenceMs = WatchdogRun::kSilenceMs;
        options.healthyMs = WatchdogRun::healthyMsFromEnvironment();
        options.showStartupError = [](const QString& title, const QString& text) {
            logLine(QStringLiteral("box ") + title + '|' + QString(text).replace('\n', QStringLiteral("\\n")));
        };
        WatchdogRun run(std::move(options));
        const int code = run.run();
        logLine(QStringLiteral("watchdog %1 exit %2 restarted %3")
                    .arg(runner.parentPid)
                    .arg(code)
                    .arg(run.restartStarted() ? 1 : 0));
        return code;
    }

    QCoreApplication app(argc, argv);
    const int place = qEnvironmentVariableIsSet("FAKE_MAIN_BY_START") ? startsSoFar() : runner.restartCount;
    logLine(QStringLiteral("main %1 [%2]").arg(QCoreApplication::applicationPid()).arg(arguments.join(' ')));
    const QStringList plan = qEnvironmentVariable("FAKE_MAIN_PLAN").split(',');
    const QString step = plan.value(std::min<int>(std::max(place, 0), plan.size() - 1));
    QTimer beats;

    auto& signals_ = WatchdogSignals::instance();
    QObject::connect(&signals_, &WatchdogSignals::watchdogConnected, [&] {
        const QString action = step.section(':', 0, 0);
        const int code = step.section(':', 1, 1).toInt();
        if (action == QLatin1String("silent")) {
            logLine(QStringLiteral("silent %1").arg(QCoreApplication::applicationPid()));
            return;
        }
        if (action == QLatin1String("beat")) {
            QObject::connect(&beats, &QTimer::timeout, &signals_, &WatchdogSignals::heartbeat);
            beats.start(100);
            QTimer::singleShot(step.section(':', 1, 1).toInt(), [] {
                logLine(QStringLiteral("end %1 crash").arg(QCoreApplication::applicationPid()));
                ::kill(::getpid(), SIGKILL);
            });
            return;
        }
        logLine(QStringLiteral("end %1 %2 %3").arg(QCoreApplication::applicationPid()).arg(action).arg(code));
        if (action == QLatin1String("vanish")) ::_exit(code);
        if (action == QLatin1String("shutdown-exit")) signals_.shutdown();
        signals_.sendExitCode(code);
        QCoreApplication::exit(code);
    });
    WatchdogSignals::startWatchdogProcess(runner.restartCount);
    if (step.section(':', 0, 0) == QLatin1String("early")) {
        logLine(QStringLiteral("end %1 early").arg(QCoreApplication::applicationPid()));
        ::_exit(step.section(':', 1, 1).toInt());
    }
    return app.exec();
}
