/*
 * Turns a hardware log entry into a row map, with its time as ISO-8601 text.
 */
#include "hardware_log.h"

#include "models/map_read.h"

Json HardwareLog::toMap() const {
    return Json{{"id", jsonOpt(id)},
                {"dateTime", str(dateTime.toIso())},
                {"deviceType", str(deviceType)},
                {"event", str(event)},
                {"details", str(details)}};
}
