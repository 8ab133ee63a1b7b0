/*
 * Reads and writes recipes and breakdown templates, together with their lines, on the shared store
 * connection. Each list reads the parent rows joined to items, then runs one query per parent for
 * its lines, also joined to items. Because both are inner joins, a parent or line whose item row
 * is gone drops out of the result. Inserts and updates run in one DatabaseService transaction: the
 * parent row is written first, then every line is keyed by the parent's id. Deletes touch only the
 * parent row.
 */
#include "models/breakdown_template.h"
#include "models/map_read.h"
#include "models/recipe.h"
#include "services/database/database_service.h"
#include "services/database/value_addition_db_helper.h"

namespace {

// A name is returned only when the joined column holds text; a missing or null name gives nullopt.
std::optional<QString> nameOf(const Json& row, const char* key) {
    const auto it = row.find(key);
    if (it != row.end() && it->is_string()) return qstr(it->get<std::string>());
    return std::nullopt;
}

// Inserts one recipe_inputs row per line, in list order, under recipeId. An empty list inserts
// nothing.
void insertRecipeInputs(SqliteDb& db, const std::optional<qint64>& recipeId, const QList<RecipeInput>& inputs) {
    for (const RecipeInput& in : inputs) {
        db.insert("recipe_inputs", Json{{"id", jsonOpt(in.id)},
                                        {"recipeId", jsonOpt(recipeId)},
                                        {"itemId", in.itemId},
                                        {"quantity", in.quantity}});
    }
}

// Inserts one row per output, carrying its default quantity and cost, under templateId.
void insertTemplateOutputs(SqliteDb& db, const std::optional<qint64>& templateId,
                           const QList<BreakdownTemplateOutput>& outputs) {
    for (const BreakdownTemplateOutput& out : outputs) {
        db.insert("conversion_template_outputs", Json{{"id", jsonOpt(out.id)},
                                                      {"templateId", jsonOpt(templateId)},
                                                      {"itemId", out.itemId},
                                                      {"defaultQty", out.defaultQty},
                                                      {"defaultCost", out.defaultCost}});
    }
}

// Every saved recipe row is marked unsynced, overriding any isSynced that toMap carried. Templates
// are saved as toMap gives them, with no such override.
Json recipeRow(const Recipe& recipe) {
    Json row = recipe.toMap();
    row["isSynced"] = 0;
    return row;
}

}  // namespace

QList<Recipe> ValueAdditionDbHelper::getRecipes() {
    SqliteDb& db = DatabaseService::instance().database();
    QList<Recipe> out;
    // N recipes cost N + 1 queries: this one plus one line query per recipe.
    for (const Json& row : db.query("SELECT r.*, i.name AS outputItemName FROM recipes r "
                                    "JOIN items i ON i.id = r.outputItemId")) {
        QList<RecipeInput> inputs;
        for (const Json& line : db.query("SELECT ri.*, i.name AS itemName FROM recipe_inputs ri "
                                         "JOIN items i ON i.id = ri.itemId WHERE ri.recipeId = ?",
                                         {row["id"]}))
            inputs.push_back(RecipeInput::fromMap(line, nameOf(line, "itemName")));
        out.push_back(Recipe::fromMap(row, std::move(inputs), nameOf(row, "outputItemName")));
    }
    return out;
}

qint64 ValueAdditionDbHelper::insertRecipe(const Recipe& recipe) {
    // The id that insert returns for the new recipe row keys every input inserted after it.
    return DatabaseService::instance().transaction([&](SqliteDb& db) {
        const qint64 id = db.insert("recipes", recipeRow(recipe));
        insertRecipeInputs(db, id, recipe.inputs);
        return id;
    });
}

void ValueAdditionDbHelper::updateRecipe(const Recipe& recipe) {
    DatabaseService::instance().transaction([&](SqliteDb& db) {
        db.update("recipes", recipeRow(recipe), "id = ?", {recipe.id});
        // Lines are replaced wholesale rather than matched. For example, saving a recipe that had
        // inputs A and B with only B deletes both rows and inserts B again, with the id B carries.
        db.execute("DELETE FROM recipe_inputs WHERE recipeId = ?", {recipe.id});
        insertRecipeInputs(db, recipe.id, recipe.inputs);
    });
}

void ValueAdditionDbHelper::deleteRecipe(qint64 id) {
    // Runs outside a transaction and deletes only the recipes row with that id.
    DatabaseService::instance().database().execute("DELETE FROM recipes WHERE id = ?", {id});
}

QList<BreakdownTemplate> ValueAdditionDbHelper::getBreakdownTemplates() {
    SqliteDb& db = DatabaseService::instance().database();
    QList<BreakdownTemplate> out;
    // A template's own item is its parentItemId, the item being broken down.
    for (const Json& row : db.query("SELECT t.*, i.name AS inputItemName FROM conversion_templates t "
                                    "JOIN items i ON i.id = t.parentItemId")) {
        QList<BreakdownTemplateOutput> outputs;
        for (const Json& line : db.query("SELECT o.*, i.name AS itemName FROM conversion_template_outputs o "
                                         "JOIN items i ON i.id = o.itemId WHERE o.templateId = ?",
                                         {row["id"]}))
            outputs.push_back(BreakdownTemplateOutput::fromMap(line, nameOf(line, "itemName")));
        out.push_back(BreakdownTemplate::fromMap(row, std::move(outputs), nameOf(row, "inputItemName")));
    }
    return out;
}

qint64 ValueAdditionDbHelper::insertBreakdownTemplate(const BreakdownTemplate& breakdownTemplate) {
    return DatabaseService::instance().transaction([&](SqliteDb& db) {
        const qint64 id = db.insert("conversion_templates", breakdownTemplate.toMap());
        insertTemplateOutputs(db, id, breakdownTemplate.outputs);
        return id;
    });
}

void ValueAdditionDbHelper::updateBreakdownTemplate(const BreakdownTemplate& breakdownTemplate) {
    DatabaseService::instance().transaction([&](SqliteDb& db) {
        db.update("conversion_templates", breakdownTemplate.toMap(), "id = ?", {breakdownTemplate.id});
        // Outputs are replaced wholesale, the same way as recipe inputs in updateRecipe.
        db.execute("DELETE FROM conversion_template_outputs WHERE templateId = ?", {breakdownTemplate.id});
        insertTemplateOutputs(db, breakdownTemplate.id, breakdownTemplate.outputs);
    });
}

void ValueAdditionDbHelper::deleteBreakdownTemplate(qint64 id) {
    // Deletes only the template row, outside a transaction.
    DatabaseService::instance().database().execute("DELETE FROM conversion_templates WHERE id = ?", {id});
}
