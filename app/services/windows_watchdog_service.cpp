/*
 * Sends a repeating heartbeat to the host watchdog over a method channel. The timer lives in a
 * function-local slot, and a set slot is what isRunning() reports. Each heartbeat is a separate
 * coroutine that is started and not awaited.
 */
#include "windows_watchdog_service.h"

#include <QDebug>
#include <QTimer>
#include <memory>

#include "platform/method_channel.h"

namespace {

std::unique_ptr<QTimer>& heartbeatTimer() {
    static std::unique_ptr<QTimer> timer;
    return timer;
}

QCoro::Task<> sendHeartbeat() {
    try {
        co_await MethodChannel(WindowsWatchdogService::kChannel).invokeMethod(QStringLiteral("heartbeat"));
    } catch (const std::exception& e) {
        qWarning().noquote() << "WindowsWatchdog error sending heartbeat: " + errorText(e);
    }
}

}  // namespace

void WindowsWatchdogService::start() {
    sendHeartbeat();
    auto& timer = heartbeatTimer();
    // Assigning a new timer destroys any earlier one, so a second start() leaves one timer.
    timer = std::make_unique<QTimer>();
    timer->setInterval(kHeartbeatIntervalMs);
    QObject::connect(timer.get(), &QTimer::timeout, [] { sendHeartbeat(); });
    timer->start();
}

QCoro::Task<> WindowsWatchdogService::shutdown() {
    // Dropping the timer first stops further heartbeats before "shutdown" is sent, and makes
    // isRunning() false.
    heartbeatTimer().reset();
    try {
        co_await MethodChannel(kChannel).invokeMethod(QStringLiteral("shutdown"));
    } catch (const std::exception& e) {
        qWarning().noquote() << "WindowsWatchdog error sending shutdown: " + errorText(e);
    }
}

bool WindowsWatchdogService::isRunning() { return heartbeatTimer() != nullptr; }
