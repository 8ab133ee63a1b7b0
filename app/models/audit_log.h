#pragma once
#include <QString>
#include <optional>

#include "support/date_time.h"
#include "support/json.h"

// One entry of the audit trail (a row of "audit_logs"). The action is kept as text: entries are
// shown with whatever text was stored, an AuditAction name when this system wrote it.
class AuditLog {
public:
    std::optional<qint64> id;
    DateTime dateTime;
    QString action;
    QString details;
    std::optional<qint64> cashierId;
    std::optional<QString> cashierName;  // joined by the query; not written
    std::optional<QString> deviceId;

    static AuditLog fromMap(const Json& row, std::optional<QString> cashierName = {});
    Json toMap() const;

    bool operator==(const AuditLog&) const = default;
};
