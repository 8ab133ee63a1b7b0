#pragma once
#include <QCoro/QCoroTask>
#include <QString>

// The process-wide notification service. Desktop notifications are not shown on this
// system: every operation returns at once and never fails.
class NotificationService {
public:
    static NotificationService& instance();

    QCoro::Task<> init() { co_return; }
    void showNotification(const QString& text) {}

private:
    NotificationService() = default;
};
