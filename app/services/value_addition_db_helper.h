#pragma once

// The production store: recipes, value additions (production runs) and breakdown
// templates, on the shared connection of DatabaseService.
class ValueAdditionDbHelper {
public:
    // Makes the six production tables when missing; replaces a "recipes" table of the older
    // layout (no outputItemId) together with "recipe_inputs". Only a failed opening of the
    // connection reaches the caller; other failures are printed.
    static void ensureTablesCreated();
};
