// Conversions (breakdowns): one input item taken out of stock, output items put in, and the reversal.
#include <QHash>

#include "models/conversion.h"
#include "models/map_read.h"
#include "services/database/database_service.h"
#include "services/database/store_reader.h"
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
        const double drawn = conversion.inputQuantity;
        addToStock(db, inputId, -drawn);
        // The input costs what the stock it takes cost (its oldest batches, the item's cost price
        // for what they do not cover), whatever cost the record hands in: an item made in the
        // shop has no cost price of its own.
        const double cost = costOfDraws(drawFromBatches(db, inputId, drawn), drawn, input.costPrice);
        const double inputCost = drawn > 0 ? cost / drawn : input.costPrice;
        writeMovement(db, inputId, input.name, -drawn, input.stock, inputCost, QStringLiteral("Conversion (Out)"),
                      conversion.cashierId);

        Json row = conversion.toMap();
        row["inputCost"] = inputCost;
        row["isSynced"] = 0;
        const qint64 id = db.insert("conversions", row);

        // The whole cost, the spoiled part's included, is shared over the outputs by quantity.
        double outputQuantity = 0;
        for (const ConversionOutput& out : conversion.outputs) outputQuantity += out.quantity;
        const double outputCost = outputQuantity > 0 ? cost / outputQuantity : 0;
        for (ConversionOutput out : conversion.outputs) {
            out.costPrice = outputCost;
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
                          inputCost, QStringLiteral("Conversion Spoilage"), conversion.cashierId);
        }
        return id;
    });
}

void DatabaseService::unbuildConversion(const Conversion& conversion) {
    transaction([&](SqliteDb& db) {
        const qint64 inputId = conversion.inputItemId;
        const ItemLevel input = requireInputItem(db, inputId);
        // A conversion reversed already (a stale copy of the list) must not move stock again.
        const auto stored = db.queryOne("SELECT inputCost FROM conversions WHERE id = ?", {conversion.id});
        if (!stored) return;
        // The input comes back at what it cost when it was taken, as stored.
        const double inputCost = mapread::requireReal(*stored, "inputCost");
        addToStock(db, inputId, conversion.inputQuantity);
        insertBatch(db, inputId, conversion.inputQuantity, inputCost);
        writeMovement(db, inputId, input.name, conversion.inputQuantity, input.stock, inputCost,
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
                                                  const std::optional<DateTime>& end,
                                                  const std::optional<ConversionPageEnd>& after) {
    return StoreReads::conversions(database(), start, end, after);
}

QList<Conversion> StoreReads::conversions(SqliteDb& db, const std::optional<DateTime>& start,
                                          const std::optional<DateTime>& end,
                                          const std::optional<ConversionPageEnd>& after) {
    std::string sql = "SELECT * FROM conversions WHERE 1=1";
    SqlParams params;
    if (start && end) {
        sql += " AND dateTime BETWEEN ? AND ?";
        params = {start->toIso(), end->toIso()};
    }
    // Paged by the last record listed, not by a count: an offset would repeat or skip records
    // when one is written or removed between two pages.
    // The stored text of the last one is compared, as it may be written otherwise than
    // toIso() (a download); the time given stands for a record removed since.
    if (after) {
        sql += " AND (dateTime, id) < (COALESCE((SELECT dateTime FROM conversions WHERE id = ?), ?), ?)";
        params.emplace_back(after->id);
        params.push_back(after->dateTime.toIso());
        params.emplace_back(after->id);
    }
    sql += " ORDER BY dateTime DESC, id DESC LIMIT " + std::to_string(DatabaseService::kConversionPage);
    QList<Conversion> out;
    std::string ids = "[";
    for (const Json& row : db.query(sql, params)) {
        out.push_back(Conversion::fromMap(row));
        if (ids.size() > 1) ids += ',';
        ids += std::to_string(*out.back().id);
    }
    ids += ']';
    if (out.isEmpty()) return out;
    // The outputs of the whole page in one query.
    QHash<qint64, qsizetype> at;
    for (qsizetype i = 0; i < out.size(); ++i) at.insert(*out[i].id, i);
    for (const Json& line : db.query("SELECT co.*, i.name AS itemName FROM conversion_outputs co "
                                     "JOIN items i ON co.itemId = i.id "
                                     "WHERE co.conversionId IN (SELECT value FROM json_each(?)) "
                                     "ORDER BY co.conversionId, co.id",
                                     {ids}))
        out[at.value(line["conversionId"].get<qint64>())].outputs.push_back(ConversionOutput::fromMap(line, nameOf(line)));
    return out;
}
