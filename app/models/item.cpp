/*
 * Reads and writes catalogue items as row maps. fromMap demands code, name and categoryId and lets
 * every other column fall back to its default. For isPosItem, the camel-case key wins, then the
 * snake-case key, then true. A null isPosItem counts as missing, so {"isPosItem": null,
 * "is_pos_item": 0} gives false. toMap writes only the camel-case key.
 */
#include "item.h"

#include "models/map_read.h"

using namespace mapread;

Item Item::fromMap(const Json& row) {
    requireMap(row, "an item");
    Item i;
    i.id = optInt(row, "id");
    i.code = requireText(row, "code");
    i.barcode = optText(row, "barcode");
    i.name = requireText(row, "name");
    // Columns read with readReal accept a JSON integer or real, and missing or null gives 0; text
    // such as "12.50" throws TypeError.
    i.price = readReal(row, "price", 0);
    i.costPrice = readReal(row, "costPrice", 0);
    i.offerPrice = optReal(row, "offerPrice");
    i.categoryId = requireInt(row, "categoryId");
    i.imagePath = optText(row, "imagePath");
    i.remoteImagePath = optText(row, "remoteImagePath");
    // Flags are true only for the number 1, so a JSON true reads as false, and so does a missing
    // key.
    i.isWeighted = readFlag(row, "isWeighted");
    i.isService = readFlag(row, "isService");
    i.stockQuantity = readReal(row, "stockQuantity", 0);
    i.reservedQuantity = readReal(row, "reservedQuantity", 0);
    i.allowUnderstock = readFlag(row, "allowUnderstock");
    i.autoBuildEnabled = readFlag(row, "autoBuildEnabled");
    // Older peers send the snake-case key; an item shows at the till unless told otherwise.
    if (present(row, "isPosItem"))
        i.isPosItem = readFlag(row, "isPosItem");
    else if (present(row, "is_pos_item"))
        i.isPosItem = readFlag(row, "is_pos_item");
    else
        i.isPosItem = true;
    i.grantPoints = readFlag(row, "grantPoints");
    i.pointsPerUnit = readReal(row, "pointsPerUnit", 0);
    // selectionCount must be a JSON integer; a real such as 3.0 throws TypeError.
    i.selectionCount = readInt(row, "selectionCount", 0);
    i.isSynced = readFlag(row, "isSynced");
    i.lastSyncedAt = optText(row, "lastSyncedAt");
    return i;
}

// Flags are written as 1 or 0 and absent optionals as null, the forms fromMap reads back.
Json Item::toMap() const {
    return Json{{"id", jsonOpt(id)},
                {"code", str(code)},
                {"barcode", jsonOpt(barcode)},
                {"name", str(name)},
                {"price", price},
                {"costPrice", costPrice},
                {"offerPrice", jsonOpt(offerPrice)},
                {"categoryId", categoryId},
                {"imagePath", jsonOpt(imagePath)},
                {"remoteImagePath", jsonOpt(remoteImagePath)},
                {"isWeighted", jsonFlag(isWeighted)},
                {"isService", jsonFlag(isService)},
                {"stockQuantity", stockQuantity},
                {"reservedQuantity", reservedQuantity},
                {"allowUnderstock", jsonFlag(allowUnderstock)},
                {"autoBuildEnabled", jsonFlag(autoBuildEnabled)},
                {"isPosItem", jsonFlag(isPosItem)},
                {"grantPoints", jsonFlag(grantPoints)},
                {"pointsPerUnit", pointsPerUnit},
                {"selectionCount", selectionCount},
                {"isSynced", jsonFlag(isSynced)},
                {"lastSyncedAt", jsonOpt(lastSyncedAt)}};
}
