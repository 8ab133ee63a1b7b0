/*
 * Starts each start-up service as its own coroutine without awaiting it. A shared GroupState
 * counts the services still running, and a single-shot timer reads it after the time-out to decide
 * whether to print a notice. Each service's failure goes to the error hook on its own, so one
 * failure does not stop the others.
 */
#include "startup_services.h"

#include <QCoro/QCoroTimer>
#include <QDebug>
#include <QTimer>
#include <memory>

#include "platform/error_hooks.h"
#include "services/cloud/cloud_service.h"
#include "services/display/customer_display_service.h"
#include "services/notification_service.h"
#include "services/system_service.h"

namespace {

struct GroupState {
    int running = 0;
    bool finished = false;
};

QCoro::Task<> runService(StartupServices::Service service, std::shared_ptr<GroupState> group) {
    try {
        co_await service();
    } catch (...) {
        ErrorHooks::reportAsyncError(CaughtError::from(std::current_exception()));
    }
    // The last service to end, failed or not, marks the group finished; the timer only reads this
    // flag.
    if (--group->running == 0) group->finished = true;
}

}  // namespace

void StartupServices::start(std::vector<Service> services, int timeoutMs) {
    auto group = std::make_shared<GroupState>();
    group->running = int(services.size());
    // An empty list is finished at once, since no runService would ever set the flag.
    group->finished = services.empty();
    // The lambda holds the group through its shared_ptr, so the state lives until the timer fires
    // even after start() returns.
    QTimer::singleShot(timeoutMs, [group] {
        if (!group->finished) qInfo().noquote() << "Startup services timed out, proceeding to UI...";
    });
    for (auto& service : services) runService(std::move(service), group);
}

std::vector<StartupServices::Service> StartupServices::defaultServices() {
    return {
        []() -> QCoro::Task<> { co_await NotificationService::instance().init(); },
        []() -> QCoro::Task<> {
            SystemService system;
            co_await system.init();
        },
        []() -> QCoro::Task<> { co_await CloudService::instance().recoverSettingsFromDatabase(); },
        []() -> QCoro::Task<> {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));  // a later turn of the event loop
            co_await CustomerDisplayService::init();
        },
    };
}
