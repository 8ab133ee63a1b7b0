/*
 * Runs the watchdog for the main process given by parentPid: it opens a pidfd on that process,
 * connects to its watchdog socket, and reads newline-separated messages in watch(). Heartbeats
 * push back a silence deadline, and "shutdown" or an exit code of 0 end the watch. Silence, which
 * kills the main, or an ending without a code or with a non-zero one, leads to restart().
 * restart() starts a detached new main with --restart-count one higher, or reports the startup
 * error once the count passes kMaxRestartCount; heartbeats lasting healthyMs reset the count.
 * SIGPIPE stays ignored until the new main is started.
 */
#include "watchdog_run.h"

#include <QDebug>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <climits>
#include <cstring>
#include <optional>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <cerrno>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/runtime_folder.h"
#include "platform/watchdog_signals.h"

namespace {

// A handle on the process itself, so a reused process id is never the one ended.
int openProcess(std::uint32_t pid) {
    // Zero names no process and takes the same path as a failed pidfd_open.
    if (pid == 0) return -1;
    return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
}

bool processEnded(int pidfd, int timeoutMs) {
    pollfd p{pidfd, POLLIN, 0};
    // A pidfd turns readable when its process ends, so a positive poll means ended; timeout 0 only
    // checks, and a poll error counts as not ended.
    return ::poll(&p, 1, timeoutMs) > 0;
}

}  // namespace

// A main that crashes between starting its watchdog and being reached leaves its socket
// behind, in this user's own folder, with nobody listening: that main ended without a word.
bool WatchdogRun::endedBeforeWatched(const QString& socketPath) const {
    if (options_.parentPid == 0) return false;
    const QByteArray name = QFile::encodeName(socketPath);
    struct stat st {};
    // lstat does not follow a symlink at the path; only a real socket owned by this effective user
    // is considered.
    if (::lstat(name.constData(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) return false;
    const int probe = RuntimeFolder::connectLocal(socketPath);
    if (probe >= 0) {
        ::close(probe);
        return false;
    }
    // ECONNREFUSED means the socket file exists with nobody listening; other errors, such as a
    // permission refusal, prove nothing.
    if (errno != ECONNREFUSED) return false;
    ::unlink(name.constData());
    return true;
}

int WatchdogRun::restartUnwatched(const struct sigaction& pipeAction) {
    qWarning().noquote() << "Watchdog: process" << options_.parentPid << "ended before it could be watched";
    restart(pipeAction);
    // Answers 0, as a watch that ended normally does.
    return 0;
}

int WatchdogRun::run() {
    // The watchdog shares the main's standard error, which may be a pipe that goes with
    // the main: a diagnostic line must not end the watchdog.
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    const QString socketPath = WatchdogSignals::socketPath(options_.parentPid);
    const int pidfd = openProcess(options_.parentPid);
    if (pidfd < 0) {
        if (endedBeforeWatched(socketPath)) return restartUnwatched(previous);
        qWarning().noquote() << "Watchdog: no process" << options_.parentPid << "to watch";
        return 1;
    }
    const int socket = RuntimeFolder::connectLocal(socketPath);
    // Only the watched process itself, run by this user, may speak on its socket.
    if (socket >= 0 && RuntimeFolder::sameUserPeer(socket) != static_cast<pid_t>(options_.parentPid)) {
        qWarning().noquote() << "Watchdog: the socket of" << options_.parentPid << "is not the watched process's";
        ::close(socket);
        ::close(pidfd);
        return 1;
    }
    // The process exists but is not listening; it may have died before listening, which
    // endedBeforeWatched tells apart.
    if (socket < 0) {
        ::close(pidfd);
        if (endedBeforeWatched(socketPath)) return restartUnwatched(previous);
        qWarning().noquote() << "Watchdog: cannot reach process" << options_.parentPid;
        return 1;
    }
    const Outcome outcome = watch(pidfd, socket);
    ::close(socket);
    ::close(pidfd);
    if (outcome == Outcome::restart) restart(previous);
    return 0;
}

int WatchdogRun::healthyMsFromEnvironment() {
    bool ok = false;
    // "2500" gives 2500; "0", "-5" or "abc" give kHealthyMs.
    const int ms = qEnvironmentVariableIntValue(kHealthyMsVariable, &ok);
    return ok && ms > 0 ? ms : kHealthyMs;
}

WatchdogRun::Outcome WatchdogRun::watch(int pidfd, int socket) {
    QByteArray buffer;
    QDeadlineTimer silence(options_.silenceMs);
    QElapsedTimer answering;  // since the first heartbeat
    std::optional<int> exitCode;
    for (;;) {
        pollfd p{socket, POLLIN, 0};
        // Waits no longer than the silence deadline, clamped to the int that poll takes.
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<qint64>(silence.remainingTime(), INT_MAX)));
        // An interrupted poll is retried with the deadline unchanged.
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return Outcome::ended;
        if (ready == 0) {
            // A main that is already gone is not killed, and this path answers ended, not restart.
            if (processEnded(pidfd, 0)) return Outcome::ended;  // gone without a word while silent
            qWarning().noquote() << "Watchdog: process" << options_.parentPid << "terminated for silence (9999)";
            ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
            // The next main must not find this one still holding its lock.
            processEnded(pidfd, options_.endWaitMs);
            return Outcome::restart;
        }
        char chunk[256];
        const ssize_t n = ::read(socket, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        // A read of 0 is end of file; any other error ends the watch the same way.
        if (n <= 0) break;  // the process closed its end: it is ending
        buffer.append(chunk, n);
        // Only complete lines are handled: "heartbeat\nexit 3\nhea" handles two lines and keeps
        // "hea" for the next read.
        for (qsizetype eol; (eol = buffer.indexOf('\n')) >= 0; buffer.remove(0, eol + 1)) {
            const QByteArray line = buffer.left(eol);
            if (line == "heartbeat") {
                silence.setRemainingTime(options_.silenceMs);
                if (!answering.isValid()) answering.start();
                // ranWell_ is set once and never cleared, so the message is logged once.
                if (!ranWell_ && answering.elapsed() >= options_.healthyMs) {
                    ranWell_ = true;
                    qInfo().noquote() << "Watchdog: process" << options_.parentPid << "runs well; its restart count"
                                      << options_.restartCount << "starts again from 0";
                }
            } else if (line == "shutdown") {
                qInfo().noquote() << "Watchdog: process" << options_.parentPid << "closed by the user";
                return Outcome::ended;
            } else if (line.startsWith("exit ")) {
                bool ok = false;
                // "exit 3" gives 3, "exit x" is ignored, and a later exit line replaces an earlier
                // one.
                const int code = line.mid(5).toInt(&ok);
                if (ok) exitCode = code;
            }
        }
    }
    // Waits for the process to finish ending, so its lock is released before any restart.
    processEnded(pidfd, options_.endWaitMs);
    if (!exitCode) {
        qWarning().noquote() << "Watchdog: process" << options_.parentPid << "ended without an exit code";
        return Outcome::restart;
    }
    if (*exitCode == 0) return Outcome::ended;
    qWarning().noquote() << "Watchdog: process" << options_.parentPid << "ended with exit code" << *exitCode;
    return Outcome::restart;
}

void WatchdogRun::restart(const struct sigaction& pipeAction) {
    // With restartCount 2 and no healthy run, the new main gets --restart-count=3; after a healthy
    // run it gets --restart-count=1.
    const std::int32_t count = ranWell_ ? 0 : options_.restartCount;
    // The comparison is strict, so a count equal to kMaxRestartCount still restarts.
    if (count > kMaxRestartCount) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(kStartupErrorTitle), qPrintable(kStartupErrorText));
        std::fflush(stderr);
        if (options_.showStartupError) options_.showStartupError(kStartupErrorTitle, kStartupErrorText);
        return;
    }
    QThread::msleep(options_.restartPauseMs);
    QString program = options_.program;
    // An empty program reruns this same executable, as /proc/self/exe names it.
    if (program.isEmpty()) program = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    const QStringList arguments{QStringLiteral("--restart-count=") + QString::number(count + 1)};
    qInfo().noquote() << "Watchdog: restarting" << program << arguments.join(' ');
    ::sigaction(SIGPIPE, &pipeAction, nullptr);  // the new main starts as the first one did
    // Started detached in the current directory, so it outlives the watchdog.
    restartStarted_ = QProcess::startDetached(program, arguments, QDir::currentPath());
    if (!restartStarted_) qWarning().noquote() << "Watchdog: the restart could not be started";
}
