/*
 * Reads value-addition runs and their inputs from row maps. The caller supplies the built inputs
 * and each input's joined item name. toMap writes back only the run's own columns, so inputs are
 * stored elsewhere.
 */
#include "value_addition.h"

#include "models/map_read.h"

using namespace mapread;

ValueAdditionInput ValueAdditionInput::fromMap(const Json& row, std::optional<QString> itemName) {
    requireMap(row, "a value addition input");
    // The parent key must be an integer or null, but it is not kept in the input.
    checkIntOrNull(row, "valueAdditionId");
    ValueAdditionInput i;
    i.id = optInt(row, "id");
    i.itemId = requireInt(row, "itemId");
    i.itemName = std::move(itemName);
    i.quantity = requireReal(row, "quantity");
    // Each input's cost price is required, unlike the defaulted costs of stock adjustments.
    i.costPrice = requireReal(row, "costPrice");
    return i;
}

ValueAddition ValueAddition::fromMap(const Json& row, QList<ValueAdditionInput> inputs) {
    requireMap(row, "a value addition");
    ValueAddition v;
    v.id = optInt(row, "id");
    v.dateTime = requireDateTime(row, "dateTime");
    // cashierId is required here, where other records keep it optional.
    v.cashierId = requireInt(row, "cashierId");
    v.outputItemId = requireInt(row, "outputItemId");
    v.expectedOutputQuantity = requireReal(row, "expectedOutputQuantity");
    // actualOutputQuantity stays empty when null or absent, and toMap writes it back as null.
    v.actualOutputQuantity = optReal(row, "actualOutputQuantity");
    v.status = requireText(row, "status");
    v.totalCost = requireReal(row, "totalCost");
    v.notes = optText(row, "notes");
    v.isSynced = readFlag(row, "isSynced");
    v.inputs = std::move(inputs);
    return v;
}

Json ValueAddition::toMap() const {
    return Json{{"id", jsonOpt(id)},
                {"dateTime", str(dateTime.toIso())},
                {"cashierId", cashierId},
                {"outputItemId", outputItemId},
                {"expectedOutputQuantity", expectedOutputQuantity},
                {"actualOutputQuantity", jsonOpt(actualOutputQuantity)},
                {"status", str(status)},
                {"totalCost", totalCost},
                {"notes", jsonOpt(notes)},
                {"isSynced", jsonFlag(isSynced)}};
}
