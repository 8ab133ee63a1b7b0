#pragma once
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <csignal>
#include <optional>

#include "testlib/wait_for.h"

// Processes of the program as /proc shows them, for what the tests cannot hold a handle on:
// watchdogs and restarted mains are not the test's children.
namespace RunnerProcesses {

struct Info {
    qint64 pid = 0;
    QStringList arguments;  // the program path left out
    QString dataDir;        // KALVORO_DATA_DIR in its environment
};

inline QList<QByteArray> nulSplit(const QByteArray& bytes) {
    QList<QByteArray> parts = bytes.split('\0');
    if (!parts.isEmpty() && parts.last().isEmpty()) parts.removeLast();
    return parts;
}

inline std::optional<Info> info(qint64 pid) {
    QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!cmd.open(QIODevice::ReadOnly)) return std::nullopt;
    const QList<QByteArray> argv = nulSplit(cmd.readAll());
    if (argv.isEmpty()) return std::nullopt;  // ended, not yet reaped
    Info i;
    i.pid = pid;
    for (qsizetype k = 1; k < argv.size(); ++k) i.arguments << QString::fromUtf8(argv[k]);
    QFile env(QStringLiteral("/proc/%1/environ").arg(pid));
    if (env.open(QIODevice::ReadOnly)) {
        for (const QByteArray& e : nulSplit(env.readAll())) {
            if (e.startsWith("KALVORO_DATA_DIR=")) i.dataDir = QString::fromUtf8(e.mid(17));
        }
    }
    return i;
}

// Every live process whose data folder is `dir`.
inline QList<Info> inDataDir(const QString& dir) {
    QList<Info> out;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok) continue;
        if (auto i = info(pid); i && i->dataDir == dir) out << *i;
    }
    return out;
}

inline QList<Info> watchdogsOf(const QString& dir, qint64 mainPid) {
    QList<Info> out;
    for (const Info& i : inDataDir(dir)) {
        if (i.arguments.contains(QStringLiteral("--parent-pid=%1").arg(mainPid))) out << i;
    }
    return out;
}

inline bool isGone(qint64 pid) { return !info(pid).has_value(); }

// Ends what a test left running in its folder, so no test leaves processes behind.
inline void killAllIn(const QString& dir) {
    for (const Info& i : inDataDir(dir)) ::kill(static_cast<pid_t>(i.pid), SIGKILL);
    waitFor([&] { return inDataDir(dir).isEmpty(); }, 5000);
}

}  // namespace RunnerProcesses
