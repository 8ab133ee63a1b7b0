#include "notification_service.h"

NotificationService& NotificationService::instance() {
    static NotificationService service;
    return service;
}
