/*
 * Keeps the process-wide service in one shared slot; instance() fills an empty slot with a default
 * service, so setInstance(nullptr) falls back to it.
 */
#include "notification_service.h"

namespace {
std::shared_ptr<NotificationService>& current() {
    static std::shared_ptr<NotificationService> s;
    return s;
}
}  // namespace

NotificationService& NotificationService::instance() {
    auto& s = current();
    if (!s) s.reset(new NotificationService());
    return *s;
}

void NotificationService::setInstance(std::shared_ptr<NotificationService> service) { current() = std::move(service); }
