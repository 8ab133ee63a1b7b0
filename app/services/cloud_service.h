#pragma once
#include <QCoro/QCoroTask>
#include <QObject>
#include <memory>

#include "support/json.h"

// The cloud back-end client of the terminal. Until a terminal is linked to a branch it
// sends nothing; the operations the rest of the system relies on are declared here.
class CloudService : public QObject {
    Q_OBJECT
public:
    ~CloudService() override = default;

    static CloudService& instance();
    static void setInstance(std::shared_ptr<CloudService> service);  // tests; null restores the default

    // The API base URL used while none is configured (a build setting).
    static QString defaultBaseUrl();

    // Sends application-log entries to the branch; never throws for its own failures.
    virtual QCoro::Task<> pushErrorLogs(Json entries);
};
