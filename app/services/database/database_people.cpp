// Cashiers (PIN login), payment methods and the expense journal. Every write clears the
// row's isSynced flag so that the cloud client uploads it; failures reach the caller unlogged.
#include "models/cashier.h"
#include "models/expense.h"
#include "models/payment_method.h"
#include "services/database/database_service.h"
#include "services/database/store_reader.h"

namespace {

// Takes the map by value, so the caller's copy keeps its own isSynced.
Json unsynced(Json map) {
    map["isSynced"] = 0;
    return map;
}

// A missing id becomes null, and "id = ?" with null matches no row, so updating a record without
// an id changes nothing.
Json idOf(const std::optional<qint64>& id) { return id ? Json(*id) : Json(nullptr); }

// "dateTime BETWEEN start AND end" when both bounds are given, as ISO text.
void addDateRange(std::string& where, SqlParams& params, const std::optional<DateTime>& start,
                  const std::optional<DateTime>& end) {
    // One bound alone adds no condition: the range is then open on both sides. The prefix test
    // lets this follow an existing WHERE, as getTotalExpenses needs.
    if (!start || !end) return;
    where += where.empty() ? " WHERE " : " AND ";
    where += "dateTime BETWEEN ? AND ?";
    params.emplace_back(start->toIso());
    params.emplace_back(end->toIso());
}

}  // namespace

// A non-string value is returned as its JSON dump, so a stored number 42 gives "42". A null value
// gives nullopt.
std::optional<QString> DatabaseService::deviceIdentity(SqliteDb& db) {
    const Json v = db.queryValue("SELECT value FROM system_config WHERE key = ? LIMIT 1", {"app_instance_id"});
    if (v.is_null()) return std::nullopt;
    return v.is_string() ? qstr(v.get<std::string>()) : qstr(v.dump());
}

// ---- Cashiers ----

std::optional<Cashier> DatabaseService::login(const QString& pin) {
    // Compared as stored text: no trimming, no case or number conversion.
    const auto row = database().queryOne("SELECT * FROM cashiers WHERE pin = ? ORDER BY id ASC LIMIT 1", {pin});
    // No cashier with that PIN gives nullopt; when several share a PIN, the query picked the
    // lowest id.
    if (!row) return std::nullopt;
    return Cashier::fromMap(*row);
}

std::vector<Cashier> DatabaseService::getCashiers() {
    std::vector<Cashier> out;
    for (const auto& row : database().query("SELECT * FROM cashiers ORDER BY id ASC")) out.push_back(Cashier::fromMap(row));
    return out;
}

qint64 DatabaseService::insertCashier(const Cashier& cashier) {
    return database().insert("cashiers", unsynced(cashier.toMap()));
}

qint64 DatabaseService::updateCashier(const Cashier& cashier) {
    return database().update("cashiers", unsynced(cashier.toMap()), "id = ?", {idOf(cashier.id)});
}

// ---- Payment methods ----

std::vector<PaymentMethod> DatabaseService::getPaymentMethods() {
    std::vector<PaymentMethod> out;
    // Listed by orderIndex ascending, the order the methods are shown in.
    for (const auto& row : database().query("SELECT * FROM payment_methods ORDER BY orderIndex ASC"))
        out.push_back(PaymentMethod::fromMap(row));
    return out;
}

qint64 DatabaseService::insertPaymentMethod(const PaymentMethod& method) {
    return database().insert("payment_methods", unsynced(method.toMap()));
}

qint64 DatabaseService::updatePaymentMethod(const PaymentMethod& method) {
    return database().update("payment_methods", unsynced(method.toMap()), "id = ?", {idOf(method.id)});
}

// ---- Expenses ----

std::vector<Expense> DatabaseService::getExpenses(std::optional<qint64> limit, const ExpenseQuery& filter) {
    return StoreReads::expenses(database(), limit, filter);
}

// Conditions are appended in the same order as their parameters, so the placeholders line up.
// LIMIT and OFFSET are added only when one is given; an offset alone sends LIMIT -1, which SQLite
// reads as no limit (offset 20 gives LIMIT -1 OFFSET 20).
std::vector<Expense> StoreReads::expenses(SqliteDb& db, std::optional<qint64> limit, const ExpenseQuery& filter) {
    std::string where;
    SqlParams params;
    addDateRange(where, params, filter.start, filter.end);
    if (!filter.includeVoided) {
        // A row whose flag is null is left out as well.
        where += where.empty() ? " WHERE " : " AND ";
        where += "isVoided = 0";
    }
    std::string sql = "SELECT * FROM expenses" + where + " ORDER BY dateTime DESC";
    if (limit || filter.offset) {
        sql += " LIMIT ? OFFSET ?";
        params.emplace_back(limit.value_or(-1));
        params.emplace_back(filter.offset.value_or(0));
    }
    std::vector<Expense> out;
    for (const auto& row : db.query(sql, params)) out.push_back(Expense::fromMap(row));
    return out;
}

double DatabaseService::getTotalExpenses(const std::optional<DateTime>& start, const std::optional<DateTime>& end) {
    // Voided expenses are always excluded here, so addDateRange appends with AND.
    std::string where = " WHERE isVoided = 0";
    SqlParams params;
    addDateRange(where, params, start, end);
    const Json total = database().queryValue("SELECT SUM(amount) as total FROM expenses" + where, params);
    // SUM over no rows is NULL, which is reported as 0.0.
    return total.is_number() ? total.get<double>() : 0.0;
}

qint64 DatabaseService::insertExpense(const Expense& expense) {
    SqliteDb& db = database();
    Json row = unsynced(expense.toMap());
    // A device id carried by the expense is kept; only a missing or empty one is filled from this
    // terminal's identity.
    if (!expense.deviceId || expense.deviceId->isEmpty()) {
        const auto identity = deviceIdentity(db);
        row["deviceId"] = identity ? Json(str(*identity)) : Json(nullptr);
    }
    return db.insert("expenses", row);
}

void DatabaseService::voidExpense(qint64 id, const QString& reason) {
    transaction([&](SqliteDb& db) {
        const auto row = db.queryOne("SELECT isVoided FROM expenses WHERE id = ?", {id});
        // An unknown id does nothing and raises nothing.
        if (!row) return;
        const Json& flag = (*row)["isVoided"];
        // An expense already voided keeps its first reason and its isSynced flag, so voiding twice
        // changes nothing.
        if (flag.is_number() && flag.get<double>() == 1) return;
        db.execute("UPDATE expenses SET isVoided = 1, voidReason = ?, isSynced = 0 WHERE id = ?", {reason, id});
    });
}
