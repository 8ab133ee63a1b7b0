// Value additions: production runs that take input items out of stock when started and put the
// output item in when completed; cancelling gives the inputs back, reversing undoes the run.
#include "models/map_read.h"
#include "models/value_addition.h"
#include "services/database/database_service.h"
#include "services/database/stock_steps.h"
#include "services/database/value_addition_db_helper.h"

using namespace stocksteps;

namespace {

const QString kPending = QStringLiteral("PENDING");
const QString kCompleted = QStringLiteral("COMPLETED");
const QString kCancelled = QStringLiteral("CANCELLED");

SqliteDb& connection() { return DatabaseService::instance().database(); }

// Puts an input back into stock as a new batch at its recorded cost. A missing item is skipped.
void returnInput(SqliteDb& db, qint64 itemId, double quantity, double costPrice, const QString& reason,
                 std::optional<qint64> cashierId) {
    const auto item = readItem(db, itemId);
    if (!item) return;
    DatabaseService::addToStock(db, itemId, quantity);
    DatabaseService::insertBatch(db, itemId, quantity, costPrice);
    writeMovement(db, itemId, item->name, quantity, item->stock, costPrice, reason, cashierId);
}

std::optional<QString> nameOf(const Json& row) {
    const auto it = row.find("itemName");
    if (it != row.end() && it->is_string()) return qstr(it->get<std::string>());
    return std::nullopt;
}

}  // namespace

qint64 ValueAdditionDbHelper::startValueAddition(const ValueAddition& run) {
    return DatabaseService::instance().transaction([&](SqliteDb& db) {
        Json row = run.toMap();
        row["isSynced"] = 0;
        const qint64 id = db.insert("value_additions", row);
        // Each input costs what the stock it takes cost (its oldest batches, the item's cost
        // price for what they do not cover), not the price the form saw when it was picked.
        double totalCost = 0;
        for (const ValueAdditionInput& in : run.inputs) {
            double unitCost = in.costPrice;
            double cost = in.quantity * in.costPrice;
            if (const auto item = readItem(db, in.itemId)) {
                DatabaseService::addToStock(db, in.itemId, -in.quantity);
                const auto draws = DatabaseService::drawFromBatches(db, in.itemId, in.quantity);
                cost = DatabaseService::costOfDraws(draws, in.quantity, item->costPrice);
                unitCost = in.quantity > 0 ? cost / in.quantity : item->costPrice;
                writeMovement(db, in.itemId, item->name, -in.quantity, item->stock, unitCost,
                              QStringLiteral("Value Addition (In) - Pending"), run.cashierId);
            }
            totalCost += cost;
            db.insert("value_addition_inputs", Json{{"id", jsonOpt(in.id)},
                                                    {"valueAdditionId", id},
                                                    {"itemId", in.itemId},
                                                    {"quantity", in.quantity},
                                                    {"costPrice", unitCost}});
        }
        db.execute("UPDATE value_additions SET totalCost = ? WHERE id = ?", {totalCost, id});
        return id;
    });
}

void ValueAdditionDbHelper::completeValueAddition(qint64 id, double actualQuantity) {
    DatabaseService::instance().transaction([&](SqliteDb& db) {
        const auto run = db.queryOne("SELECT outputItemId, totalCost, cashierId, status FROM value_additions WHERE id = ?",
                                     {id});
        // Only a pending run completes: a cancelled one has its inputs back already.
        if (!run || mapread::optText(*run, "status") != kPending) return;
        const qint64 outputId = mapread::requireInt(*run, "outputItemId");
        const double totalCost = mapread::requireReal(*run, "totalCost");
        const std::optional<qint64> cashierId = mapread::optInt(*run, "cashierId");
        const double unitCost = actualQuantity > 0 ? totalCost / actualQuantity : 0;

        // A missing output item is refused by the foreign key of its new batch.
        const ItemLevel item = readItem(db, outputId).value_or(ItemLevel{QStringLiteral("Unknown")});
        DatabaseService::addToStock(db, outputId, actualQuantity);
        DatabaseService::markBatchMaker(db, DatabaseService::insertBatch(db, outputId, actualQuantity, unitCost),
                                        DatabaseService::BatchMaker::valueAddition, id);
        writeMovement(db, outputId, item.name, actualQuantity, item.stock, unitCost,
                      QStringLiteral("Value Addition (Out) - Completed"), cashierId);
        db.execute("UPDATE value_additions SET status = ?, actualOutputQuantity = ?, isSynced = 0 WHERE id = ?",
                   {kCompleted, actualQuantity, id});
    });
}

void ValueAdditionDbHelper::cancelValueAddition(qint64 id, qint64 cashierId) {
    DatabaseService::instance().transaction([&](SqliteDb& db) {
        const Json status = db.queryValue("SELECT status FROM value_additions WHERE id = ?", {id});
        if (!status.is_string() || qstr(status.get<std::string>()) != kPending) return;
        for (const Json& in : db.query("SELECT itemId, quantity, costPrice FROM value_addition_inputs "
                                       "WHERE valueAdditionId = ? ORDER BY id",
                                       {id})) {
            returnInput(db, in["itemId"].get<qint64>(), in["quantity"].get<double>(), in["costPrice"].get<double>(),
                        QStringLiteral("Value Addition Cancelled"), cashierId);
        }
        db.execute("UPDATE value_additions SET status = ?, isSynced = 0 WHERE id = ?", {kCancelled, id});
    });
}

void ValueAdditionDbHelper::unbuildValueAddition(const ValueAddition& run) {
    DatabaseService::instance().transaction([&](SqliteDb& db) {
        // A run reversed already (a stale copy of the list) must not move stock again.
        if (!db.queryOne("SELECT 1 FROM value_additions WHERE id = ?", {run.id})) return;
        if (run.status == kCompleted) {
            const double actual = run.actualOutputQuantity.value_or(0);
            const double unitCost = run.totalCost / (actual > 0 ? actual : 1);
            const ItemLevel item = readItem(db, run.outputItemId).value_or(ItemLevel{QStringLiteral("Unknown")});
            DatabaseService::addToStock(db, run.outputItemId, -actual);
            // The batch the run added goes back first: stock on hand before it keeps its cost,
            // and the movement costs what was taken.
            const auto draws = DatabaseService::drawBackFromBatches(db, run.outputItemId, actual,
                                                                    DatabaseService::BatchMaker::valueAddition, *run.id);
            const double taken = actual > 0 ? DatabaseService::costOfDraws(draws, actual, unitCost) / actual : unitCost;
            writeMovement(db, run.outputItemId, item.name, -actual, item.stock, taken,
                          QStringLiteral("Value Addition Reversal (Out)"), run.cashierId);
        }
        // A cancelled run's inputs came back at its cancellation.
        if (run.status == kCompleted || run.status == kPending) {
            for (const ValueAdditionInput& in : run.inputs)
                returnInput(db, in.itemId, in.quantity, in.costPrice, QStringLiteral("Value Addition Reversal (In)"),
                            run.cashierId);
        }
        db.execute("DELETE FROM value_additions WHERE id = ?", {run.id});
    });
}

QList<ValueAddition> ValueAdditionDbHelper::getValueAdditions(const std::optional<DateTime>& start,
                                                              const std::optional<DateTime>& end) {
    SqliteDb& db = connection();
    std::string sql = "SELECT * FROM value_additions";
    SqlParams params;
    if (start && end) {
        sql += " WHERE 1=1 AND dateTime BETWEEN ? AND ?";
        params = {start->toIso(), end->toIso()};
    }
    sql += " ORDER BY dateTime DESC";
    QList<ValueAddition> out;
    for (const Json& row : db.query(sql, params)) {
        QList<ValueAdditionInput> inputs;
        for (const Json& line : db.query("SELECT vi.*, i.name AS itemName FROM value_addition_inputs vi "
                                         "JOIN items i ON vi.itemId = i.id WHERE vi.valueAdditionId = ?",
                                         {row["id"]}))
            inputs.push_back(ValueAdditionInput::fromMap(line, nameOf(line)));
        out.push_back(ValueAddition::fromMap(row, std::move(inputs)));
    }
    return out;
}
