#pragma once
#include <QList>
#include <optional>

class Recipe;
class BreakdownTemplate;

// The production store: recipes, value additions (production runs) and breakdown
// templates, on the shared connection of DatabaseService.
class ValueAdditionDbHelper {
public:
    // Makes the six production tables when missing; replaces a "recipes" table of the older
    // layout (no outputItemId) together with "recipe_inputs". Only a failed opening of the
    // connection reaches the caller; other failures are printed.
    static void ensureTablesCreated();

    // ---- Recipes and breakdown templates (value_addition_recipes.cpp) ----
    // The lists leave out a recipe or template whose own item is gone, and lines whose item is gone.
    // Saving rewrites every line (lines without an id get new keys).
    static QList<Recipe> getRecipes();
    static qint64 insertRecipe(const Recipe& recipe);
    static void updateRecipe(const Recipe& recipe);
    static void deleteRecipe(qint64 id);
    static QList<BreakdownTemplate> getBreakdownTemplates();
    static qint64 insertBreakdownTemplate(const BreakdownTemplate& breakdownTemplate);
    static void updateBreakdownTemplate(const BreakdownTemplate& breakdownTemplate);
    static void deleteBreakdownTemplate(qint64 id);
};
