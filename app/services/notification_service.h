#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <memory>

// The process-wide notification service. Desktop notifications are not shown on this
// system: every operation returns at once and never fails.
class NotificationService {
public:
    virtual ~NotificationService() = default;

    static NotificationService& instance();
    static void setInstance(std::shared_ptr<NotificationService> service);  // tests; null restores the default

    QCoro::Task<> init() { co_return; }
    virtual void showNotification(const QString& text) {}

protected:
    NotificationService() = default;
};
