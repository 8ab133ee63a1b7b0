#pragma once
#include <QString>
#include <optional>

#include "support/date_time.h"
#include "support/json.h"

// One printer, scale or system event (a row of "hardware_logs"); written only.
class HardwareLog {
public:
    std::optional<qint64> id;
    DateTime dateTime;
    QString deviceType;  // "printer", "scale" or "SYSTEM"
    QString event;       // e.g. "CRASH_RECOVERY"
    QString details;

    Json toMap() const;

    bool operator==(const HardwareLog&) const = default;
};
