#pragma once
#include <QCoro/QCoroTask>
#include <QString>

// Tells the host program's watchdog that the UI thread is alive, and that the
// application ends on purpose. A silent UI thread for 30 s gets the program restarted.
class WindowsWatchdogService {
public:
    static inline const QString kChannel = QStringLiteral("com.kalvoro.pos/watchdog");
    static constexpr int kHeartbeatIntervalMs = 2500;

    // One heartbeat now, then one every 2500 ms; a second call keeps a single timer.
    static void start();
    // Stops the heartbeat and sends "shutdown"; a failure is only printed.
    static QCoro::Task<> shutdown();
    static bool isRunning();
};
