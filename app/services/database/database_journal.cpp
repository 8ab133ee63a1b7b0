// The two journals in the store: the audit trail (uploaded like other tables) and the
// hardware log (written only). Both trim themselves on a sample of inserts, chosen by the
// clock's millisecond, so the cost of the deletions is spread.
#include <QCoreApplication>

#include "models/audit_log.h"
#include "models/hardware_log.h"
#include "services/database/database_service.h"
#include "support/clock.h"

namespace {

// Drops entries older than maxAgeSecs, then all but the maxRows newest (ties ranked freely).
void trim(SqliteDb& db, const char* table, qint64 maxAgeSecs, qint64 maxRows) {
    const QString cutoff = Clock::instance().now().addSecs(-maxAgeSecs).toIso();
    const std::string t(table);
    SqliteTransaction tx(db);
    db.execute("DELETE FROM " + t + " WHERE dateTime < ?", {cutoff});
    db.execute("DELETE FROM " + t + " WHERE id NOT IN (SELECT id FROM " + t + " ORDER BY dateTime DESC LIMIT ?)",
               {maxRows});
    tx.commit();
}

}  // namespace

qint64 DatabaseService::insertAuditLog(const AuditLog& entry, bool rotateLater) {
    if (Clock::instance().now().millisecond() % kAuditRotationEveryMs == 0) {
        if (rotateLater && QCoreApplication::instance()) {
            rotationDue_ = true;
            _scheduleHousekeeping();
        } else {
            rotateAuditLogs();
        }
    }

    SqliteDb& db = database();
    Json row = entry.toMap();
    if (!entry.deviceId || entry.deviceId->isEmpty()) {
        const auto identity = deviceIdentity(db);
        row["deviceId"] = identity ? Json(str(*identity)) : Json(nullptr);
    }
    row["isSynced"] = 0;
    // An entry is never lost because its cashier was deleted or never existed on this terminal.
    if (entry.cashierId && !db.queryOne("SELECT id FROM cashiers WHERE id = ?", {*entry.cashierId})) {
        row["cashierId"] = nullptr;
    }
    try {
        return db.insert("audit_logs", row);
    } catch (const SqliteError& e) {
        if (!errorText(e).contains(QLatin1String("FOREIGN KEY"))) throw;
        row["cashierId"] = nullptr;
        return db.insert("audit_logs", row);
    }
}

void DatabaseService::rotateAuditLogs() { trim(database(), "audit_logs", kAuditMaxAgeSecs, kAuditMaxRows); }

std::vector<AuditLog> DatabaseService::getAuditLogs(const std::optional<DateTime>& start,
                                                    const std::optional<DateTime>& end, std::optional<qint64> offset) {
    std::string sql = "SELECT a.*, c.name AS cashierName FROM audit_logs a LEFT JOIN cashiers c ON a.cashierId = c.id";
    SqlParams params;
    if (start && end) {
        sql += " WHERE a.dateTime BETWEEN ? AND ?";
        params = {start->toIso(), end->toIso()};
    }
    sql += " ORDER BY a.dateTime DESC LIMIT ? OFFSET ?";
    params.emplace_back(kAuditPageSize);
    params.emplace_back(offset.value_or(0));

    std::vector<AuditLog> out;
    for (auto& row : database().query(sql, params)) {
        const Json name = row["cashierName"];
        row.erase("cashierName");
        out.push_back(AuditLog::fromMap(row, name.is_string() ? std::optional(qstr(name.get<std::string>())) : std::nullopt));
    }
    return out;
}

qint64 DatabaseService::insertHardwareLog(const HardwareLog& entry) {
    if (Clock::instance().now().millisecond() % kHardwareRotationEveryMs == 0) rotateHardwareLogs();
    return database().insert("hardware_logs", entry.toMap());
}

void DatabaseService::rotateHardwareLogs() {
    trim(database(), "hardware_logs", kHardwareMaxAgeSecs, kHardwareMaxRows);
}
