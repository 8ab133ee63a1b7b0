#include "providers/backoffice/recipe_editor_state.h"

#include "support/number_text.h"

namespace {
Item gone(const std::optional<QString>& name) {
    // An absent or empty recorded name falls back to "Deleted Item".
    return Production::placeholder(name && !name->isEmpty() ? *name : QStringLiteral("Deleted Item"));
}
}  // namespace

RecipeEditorState::RecipeEditorState() { addRow(); }

void RecipeEditorState::loadTexts(const Recipe& recipe) {
    name = recipe.name;
    outputQty = numberText(recipe.defaultOutputQuantity);
    notes = recipe.notes.value_or(QString());
}

void RecipeEditorState::loadItems(const Recipe& recipe, const Production::FindItem& findItem) {
    outputItem = findItem(recipe.outputItemId);
    // The missing output keeps its recorded name but has no id, so build asks for an output until
    // one is picked.
    if (!outputItem) outputItem = gone(recipe.outputItemName);
    rows.clear();
    for (const auto& input : recipe.inputs) {
        auto item = findItem(input.itemId);
        if (!item) item = gone(input.itemName);
        rows.append(Production::Row{item, numberText(input.quantity)});
    }
    // A recipe with no inputs still leaves one empty row to type into.
    if (rows.isEmpty()) addRow();
}

void RecipeEditorState::reset() {
    name.clear();
    outputItem.reset();
    outputQty.clear();
    notes.clear();
    rows.clear();
    addRow();
}

RecipeEditorState::Outcome RecipeEditorState::build(std::optional<qint64> recipeId) const {
    Outcome out;
    // Each refusal clears the value, so an outcome with an error carries no partial recipe.
    auto fail = [&](QString message) {
        out.error = std::move(message);
        out.value = {};
        return out;
    };
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return fail(QStringLiteral("Please enter a recipe name"));
    if (!Production::isReal(outputItem)) return fail(QStringLiteral("Please select an output item"));
    const double qty = Production::readQty(outputQty);
    if (!(qty > 0)) return fail(QStringLiteral("Output quantity must be greater than zero"));
    Recipe& recipe = out.value;
    for (const auto& row : rows) {
        const double rowQty = Production::readQty(row.qty);
        // Rows that are unpicked, gone or not above 0 are skipped without an error. Only when
        // every row is skipped does the build fail.
        if (!Production::isReal(row.item) || !(rowQty > 0)) continue;
        RecipeInput input;
        input.itemId = *row.item->id;
        input.itemName = row.item->name;
        input.quantity = rowQty;
        recipe.inputs.append(input);
    }
    if (recipe.inputs.isEmpty()) return fail(QStringLiteral("Add at least one valid input item"));
    recipe.id = recipeId;
    recipe.name = trimmed;
    // This dereference cannot fail, because isReal has already checked the id.
    recipe.outputItemId = *outputItem->id;
    recipe.outputItemName = outputItem->name;
    recipe.defaultOutputQuantity = qty;
    // The notes are set even when blank, as an empty text.
    recipe.notes = notes.trimmed();
    return out;
}
