#pragma once
#include <QCoro/QCoroTask>
#include <functional>
#include <vector>

// The services the main process starts at launch and never waits for. A service that
// fails goes to the asynchronous error hook; a group still running after the time-out
// only gets a console notice, nothing is cancelled.
class StartupServices {
public:
    using Service = std::function<QCoro::Task<>()>;
    static constexpr int kTimeoutMs = 8000;

    // Starts every service at once and returns.
    static void start(std::vector<Service> services, int timeoutMs = kTimeoutMs);

    // Notification, system and cloud-settings recovery now; the customer-display link in
    // the next turn of the event loop.
    static std::vector<Service> defaultServices();
};
