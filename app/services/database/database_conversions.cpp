// Conversions (breakdowns): one input item taken out of stock, output items put in, and the reversal.
#include "models/conversion.h"
#include "models/map_read.h"
#include "services/database/database_service.h"
#include "services/database/stock_steps.h"

using namespace stocksteps;

namespace {

ItemLevel requireInputItem(SqliteDb& db, qint64 itemId) {
    auto item = readItem(db, itemId);
    if (!item) throw AppError(QStringLiteral("Input item not found"));
    return *item;
}

std::optional<QString> nameOf(const Json& row) {
    const auto it = row.find("itemName");
    if (it != row.end() && it->is_string()) return qstr(it->get<std::string>());
    return std::nullopt;
}

}  // namespace

qint64 DatabaseService::insertConversion(const Conversion& conversion) {
    return transaction([&](SqliteDb& db) {
        const qint64 inputId = conversion.inputItemId;
        const ItemLevel input = requireInputItem(db, inputId);
        addToStock(db, inputId, -conversion.inputQuantity);
        drawFromBatches(db, inputId, conversion.inputQuantity);
        writeMovement(db, inputId, input.name, -conversion.inputQuantity, input.stock, conversion.inputCost,
                      QStringLiteral("Conversion (Out)"), conversion.cashierId);

        Json row = conversion.toMap();
        row["isSynced"] = 0;
        const qint64 id = db.insert("conversions", row);

        for (const ConversionOutput& out : conversion.outputs) {
            // A missing output item is refused by the foreign key of its new batch.
            const ItemLevel item = readItem(db, out.itemId).value_or(ItemLevel{QStringLiteral("Unknown")});
            addToStock(db, out.itemId, out.quantity);
            insertBatch(db, out.itemId, out.quantity, out.costPrice);
            writeMovement(db, out.itemId, item.name, out.quantity, item.stock, out.costPrice,
                          QStringLiteral("Conversion (In)"), conversion.cashierId);
            db.insert("conversion_outputs", Json{{"id", jsonOpt(out.id)},
                                                 {"conversionId", id},
                                                 {"itemId", out.itemId},
                                                 {"quantity", out.quantity},
                                                 {"costPrice", out.costPrice}});
        }
        // The spoilage left stock with the input quantity; this only records the loss.
        if (conversion.spoilageQuantity > 0) {
            writeMovement(db, inputId, input.name, -conversion.spoilageQuantity, input.stock - conversion.inputQuantity,
                          conversion.inputCost, QStringLiteral("Conversion Spoilage"), conversion.cashierId);
        }
        return id;
    });
}

void DatabaseService::unbuildConversion(const Conversion& conversion) {
    transaction([&](SqliteDb& db) {
        const qint64 inputId = conversion.inputItemId;
        const ItemLevel input = requireInputItem(db, inputId);
        // A conversion reversed already (a stale copy of the list) must not move stock again.
        if (!db.queryOne("SELECT 1 FROM conversions WHERE id = ?", {conversion.id})) return;
        addToStock(db, inputId, conversion.inputQuantity);
        insertBatch(db, inputId, conversion.inputQuantity, conversion.inputCost);
        writeMovement(db, inputId, input.name, conversion.inputQuantity, input.stock, conversion.inputCost,
                      QStringLiteral("Conversion Reversal (In)"), conversion.cashierId);
        for (const ConversionOutput& out : conversion.outputs) {
            const ItemLevel item = readItem(db, out.itemId).value_or(ItemLevel{QStringLiteral("Unknown")});
            addToStock(db, out.itemId, -out.quantity);
            drawFromBatches(db, out.itemId, out.quantity);
            writeMovement(db, out.itemId, item.name, -out.quantity, item.stock, out.costPrice,
                          QStringLiteral("Conversion Reversal (Out)"), conversion.cashierId);
        }
        db.execute("DELETE FROM conversions WHERE id = ?", {conversion.id});
    });
}

QList<Conversion> DatabaseService::getConversions(const std::optional<DateTime>& start,
                                                  const std::optional<DateTime>& end, std::optional<int> offset) {
    SqliteDb& db = database();
    std::string sql = "SELECT * FROM conversions";
    SqlParams params;
    if (start && end) {
        sql += " WHERE 1=1 AND dateTime BETWEEN ? AND ?";
        params = {start->toIso(), end->toIso()};
    }
    sql += " ORDER BY dateTime DESC LIMIT 50";
    if (offset) sql += " OFFSET " + std::to_string(*offset);
    QList<Conversion> out;
    for (const Json& row : db.query(sql, params)) {
        QList<ConversionOutput> outputs;
        for (const Json& line : db.query("SELECT co.*, i.name AS itemName FROM conversion_outputs co "
                                         "JOIN items i ON co.itemId = i.id WHERE co.conversionId = ?",
                                         {row["id"]}))
            outputs.push_back(ConversionOutput::fromMap(line, nameOf(line)));
        out.push_back(Conversion::fromMap(row, std::move(outputs)));
    }
    return out;
}
