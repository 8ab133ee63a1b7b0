/*
 * Reads stock conversions and their output lines from database rows, and writes a conversion back.
 * The output lines are read separately and passed in, and toMap leaves them out. The sync flag
 * goes through the readFlag and jsonFlag helpers rather than a plain number.
 */
#include "conversion.h"

#include "models/map_read.h"

using namespace mapread;

ConversionOutput ConversionOutput::fromMap(const Json& row, std::optional<QString> itemName) {
    requireMap(row, "a conversion output");
    // The parent conversion id is only type-checked. The output does not keep it and belongs to
    // the list it is passed in.
    checkIntOrNull(row, "conversionId");
    ConversionOutput o;
    o.id = optInt(row, "id");
    o.itemId = requireInt(row, "itemId");
    o.itemName = std::move(itemName);
    o.quantity = requireReal(row, "quantity");
    o.costPrice = requireReal(row, "costPrice");
    return o;
}

Conversion Conversion::fromMap(const Json& row, QList<ConversionOutput> outputs) {
    requireMap(row, "a conversion");
    Conversion c;
    c.id = optInt(row, "id");
    c.dateTime = requireDateTime(row, "dateTime");
    // The cashier and the input item are required here, unlike the optional cashier of an audit
    // entry.
    c.cashierId = requireInt(row, "cashierId");
    c.inputItemId = requireInt(row, "inputItemId");
    c.inputQuantity = requireReal(row, "inputQuantity");
    c.inputCost = requireReal(row, "inputCost");
    // Spoilage is a quantity of its own next to the input quantity and cost; the outputs carry
    // their own quantities and cost prices.
    c.spoilageQuantity = requireReal(row, "spoilageQuantity");
    c.outputs = std::move(outputs);
    c.notes = optText(row, "notes");
    c.isSynced = readFlag(row, "isSynced");
    return c;
}

Json Conversion::toMap() const {
    return Json{{"id", jsonOpt(id)},
                {"dateTime", str(dateTime.toIso())},
                {"cashierId", cashierId},
                {"inputItemId", inputItemId},
                {"inputQuantity", inputQuantity},
                {"inputCost", inputCost},
                {"spoilageQuantity", spoilageQuantity},
                {"notes", jsonOpt(notes)},
                {"isSynced", jsonFlag(isSynced)}};
}
