/*
 * Builds recipes and their input lines from row maps. The joined item names and the input list
 * come from the caller, because the rows themselves do not carry them. toMap writes back only the
 * recipe's own columns.
 */
#include "recipe.h"

#include "models/map_read.h"

using namespace mapread;

RecipeInput RecipeInput::fromMap(const Json& row, std::optional<QString> itemName) {
    requireMap(row, "a recipe input");
    // The recipe key must be an integer or null, but it is not kept.
    checkIntOrNull(row, "recipeId");
    RecipeInput i;
    i.id = optInt(row, "id");
    i.itemId = requireInt(row, "itemId");
    i.itemName = std::move(itemName);
    i.quantity = requireReal(row, "quantity");
    return i;
}

Recipe Recipe::fromMap(const Json& row, QList<RecipeInput> inputs, std::optional<QString> outputItemName) {
    requireMap(row, "a recipe");
    Recipe r;
    r.id = optInt(row, "id");
    r.name = requireText(row, "name");
    r.outputItemId = requireInt(row, "outputItemId");
    r.outputItemName = std::move(outputItemName);
    r.defaultOutputQuantity = requireReal(row, "defaultOutputQuantity");
    r.notes = optText(row, "notes");
    // The sync state is read through readFlag, and toMap writes it back through jsonFlag.
    r.isSynced = readFlag(row, "isSynced");
    r.inputs = std::move(inputs);
    return r;
}

Json Recipe::toMap() const {
    return Json{{"id", jsonOpt(id)},
                {"name", str(name)},
                {"outputItemId", outputItemId},
                {"defaultOutputQuantity", defaultOutputQuantity},
                {"notes", jsonOpt(notes)},
                {"isSynced", jsonFlag(isSynced)}};
}
