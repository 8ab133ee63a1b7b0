#pragma once
#include <QCoro/QCoroTask>

// The audible confirmation of an accepted scan.
class BeepService {
public:
    // Starts the system click sound; neither waits for it nor reports a failure.
    static QCoro::Task<> beep();
};
