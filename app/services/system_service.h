#pragma once
#include <QCoro/QCoroTask>

// A start-up service of the service group; it has nothing to do on this platform.
class SystemService {
public:
    QCoro::Task<> init() { co_return; }
};
