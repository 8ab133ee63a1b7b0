#pragma once
#include <QList>
#include <optional>

#include "support/date_time.h"

class BreakdownTemplate;
class Recipe;
class ValueAddition;

// The production store: recipes, value additions (production runs) and breakdown
// templates, on the shared connection of DatabaseService.
class ValueAdditionDbHelper {
public:
    // Makes the six production tables when missing; replaces a "recipes" table of the older
    // layout (no outputItemId) together with "recipe_inputs". Only a failed opening of the
    // connection reaches the caller; other failures are printed.
    static void ensureTablesCreated();

    // ---- Production runs (value_addition_runs.cpp) ----
    // Stores the run and takes its inputs out of stock (inputs of a missing item only get a row).
    // Each input is costed at what it draws, first in first out, and the run's total cost is
    // the sum of those, whatever costs the record hands in.
    static qint64 startValueAddition(const ValueAddition& run);
    // A pending run only: the output enters stock as one batch at totalCost / actual.
    static void completeValueAddition(qint64 id, double actualQuantity);
    // A pending run only: its stored inputs come back as new batches at their recorded cost.
    static void cancelValueAddition(qint64 id, qint64 cashierId);
    // Takes a completed run's output back and returns the inputs of a completed or pending run,
    // then removes the run. Works from the record as listed; a run no longer stored changes nothing.
    static void unbuildValueAddition(const ValueAddition& run);
    // Newest first, unpaged; the range applies only when both bounds are given.
    static QList<ValueAddition> getValueAdditions(const std::optional<DateTime>& start = std::nullopt,
                                                  const std::optional<DateTime>& end = std::nullopt);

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
