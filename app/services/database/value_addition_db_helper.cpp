/*
 * Creates the production tables on the store's shared connection, first dropping a "recipes" table
 * that lacks outputItemId, along with "recipe_inputs". Any failure inside the try block is printed
 * and not rethrown.
 */
#include "services/database/value_addition_db_helper.h"

#include <QDebug>
#include <algorithm>

#include "services/database/database_schema.h"
#include "services/database/database_service.h"

void ValueAdditionDbHelper::ensureTablesCreated() {
    SqliteDb& db = DatabaseService::instance().database();
    try {
        const auto columns = db.columnNames("recipes");
        // An empty column list means there is no recipes table yet, so nothing is dropped. Only an
        // existing table without outputItemId is dropped.
        if (!columns.empty() && std::find(columns.begin(), columns.end(), "outputItemId") == columns.end()) {
            // An older layout: its rows cannot be carried over.
            db.exec("DROP TABLE recipes");
            try {
                // recipe_inputs may not exist; its failed drop is swallowed so the create loop
                // below still runs.
                db.exec("DROP TABLE recipe_inputs");
            } catch (const std::exception&) {
            }
        }
        // IF NOT EXISTS leaves existing tables and their rows as they are, so a second call
        // changes nothing.
        for (const char* body : {schema::kRecipes, schema::kRecipeInputs, schema::kValueAdditions,
                                 schema::kValueAdditionInputs, schema::kConversionTemplates,
                                 schema::kConversionTemplateOutputs})
            db.exec(std::string("CREATE TABLE IF NOT EXISTS ") + body);
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("Error creating value addition tables: ") + errorText(e);
    }
}
