/*
 * Converts an audit trail entry between a database row map and the AuditLog model, reading each
 * column through the mapread helpers and writing the same columns back.
 */
#include "audit_log.h"

#include "models/map_read.h"

using namespace mapread;

AuditLog AuditLog::fromMap(const Json& row, std::optional<QString> cashierName) {
    requireMap(row, "an audit entry");
    AuditLog a;
    a.id = optInt(row, "id");
    a.dateTime = requireDateTime(row, "dateTime");
    a.action = requireText(row, "action");
    a.details = requireText(row, "details");
    a.cashierId = optInt(row, "cashierId");
    // The cashier name comes from the caller, not the row, and toMap leaves it out.
    a.cashierName = std::move(cashierName);
    a.deviceId = optText(row, "deviceId");
    return a;
}

Json AuditLog::toMap() const {
    return Json{{"id", jsonOpt(id)},
                {"dateTime", str(dateTime.toIso())},
                {"action", str(action)},
                {"details", str(details)},
                {"cashierId", jsonOpt(cashierId)},
                {"deviceId", jsonOpt(deviceId)}};
}
