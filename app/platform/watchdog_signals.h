#pragma once
#include <QList>
#include <QObject>
#include <QPointer>

class QLocalServer;
class QLocalSocket;

// The main process's side of its watchdog: a local socket in the runtime folder, named after
// this process id, over which the watchdog child hears "heartbeat", "shutdown" and the exit
// code. The application reaches it through the watchdog method channel.
class WatchdogSignals : public QObject {
    Q_OBJECT
public:
    // Created (and listening) at the first call, kept until the process ends.
    static WatchdogSignals& instance();
    static QString socketPath(qint64 mainPid);

    // Serves the watchdog channel: "heartbeat" and "shutdown" answer true, others are
    // refused as not implemented. Sends one heartbeat.
    void registerChannel();
    void heartbeat();
    void shutdown();
    // Before an orderly exit: without it the watchdog counts the end as a failure. A watchdog
    // that was started but has not connected yet is waited for a little.
    void sendExitCode(int code);
    // Said once the watchdog process is started: from then on an exit waits for it.
    void expectWatchdog() { watchdogExpected_ = true; }

    // Starts the same executable as this process's watchdog. A failed start is ignored.
    static void startWatchdogProcess(int restartCount);

    bool isListening() const;
    int watchdogCount() const { return static_cast<int>(clients_.size()); }

signals:
    void watchdogConnected();

private:
    WatchdogSignals();
    void send(const QByteArray& line, bool wait);
    void onConnection();

    QLocalServer* server_ = nullptr;
    QList<QPointer<QLocalSocket>> clients_;
    bool heartbeatPending_ = true;  // set at creation, taken by the first watchdog that connects
    bool shutdownSet_ = false;
    bool watchdogExpected_ = false;
};
