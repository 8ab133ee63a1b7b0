/*
 * Tests the recipe and breakdown-template calls of ValueAdditionDbHelper on the production tables
 * that ProductionTest creates. Each test gets four plain items, saves a three-line sponge recipe
 * or a two-output template through the helper, and reads it back through the helper's lists or by
 * SQL on recipe_inputs, conversion_templates and conversion_template_outputs. The tests cover
 * several cases: lists read names from the current item rows, updates replace every line and clear
 * isSynced, a failed save leaves nothing behind, deletes remove the lines, an unnamed template
 * gets a default name, and lists skip rows whose items are gone.
 */
#include "models/breakdown_template.h"
#include "models/recipe.h"
#include "services/database/production_fixture.h"

namespace {

using Helper = ValueAdditionDbHelper;

// Base classes are built before members, so the tables already exist when these four items are
// added; they get their ids in declaration order.
struct RecipeStoreTest : ProductionTest {
    qint64 flour = addItem("Flour");
    qint64 sugar = addItem("Sugar");
    qint64 eggs = addItem("Eggs");
    qint64 cake = addItem("Cake");

    static RecipeInput input(qint64 itemId, double qty) {
        RecipeInput in;
        in.itemId = itemId;
        in.quantity = qty;
        return in;
    }
    static BreakdownTemplateOutput output(qint64 itemId, double qty, double cost) {
        BreakdownTemplateOutput out;
        out.itemId = itemId;
        out.defaultQty = qty;
        out.defaultCost = cost;
        return out;
    }
    // The recipe is marked synced on purpose: the listing test expects the saved row to read
    // unsynced anyway. Its three input lines are in a fixed order that the assertions index into.
    Recipe cakeRecipe() {
        Recipe r;
        r.name = QStringLiteral("Sponge");
        r.outputItemId = cake;
        r.defaultOutputQuantity = 2;
        r.notes = QStringLiteral("bake 40 min");
        r.isSynced = true;
        r.inputs = {input(flour, 1.5), input(sugar, 0.5), input(eggs, 6)};
        return r;
    }
    // Line ids in insert order. The update test compares them before and after to tell replaced
    // lines from lines edited in place.
    std::vector<qint64> inputIds(qint64 recipeId) {
        std::vector<qint64> ids;
        for (const Json& r : db().query("SELECT id FROM recipe_inputs WHERE recipeId = ? ORDER BY id", {recipeId}))
            ids.push_back(r["id"].get<qint64>());
        return ids;
    }
};

TEST_F(RecipeStoreTest, InsertedRecipeListsWithCurrentNamesAndUnsynced) {
    const qint64 id = Helper::insertRecipe(cakeRecipe());
    // The item is renamed after the recipe is saved, so the expected name shows the list reads it
    // from items at list time.
    db().execute("UPDATE items SET name = 'Victoria Sponge' WHERE id = ?", {cake});

    const auto recipes = Helper::getRecipes();
    ASSERT_EQ(recipes.size(), 1);
    const Recipe& r = recipes[0];
    EXPECT_EQ(r.id, id);
    EXPECT_EQ(r.outputItemName, "Victoria Sponge");
    EXPECT_EQ(r.notes, "bake 40 min");
    EXPECT_FALSE(r.isSynced);
    ASSERT_EQ(r.inputs.size(), 3);
    EXPECT_EQ(r.inputs[0].itemName, "Flour");
    EXPECT_EQ(r.inputs[0].quantity, 1.5);
    EXPECT_EQ(r.inputs[2].itemId, eggs);
}

TEST_F(RecipeStoreTest, UpdateReplacesEveryInputLine) {
    const qint64 id = Helper::insertRecipe(cakeRecipe());
    const auto before = inputIds(id);
    // Marking every recipe synced first makes the update's reset of the flag visible.
    db().execute("UPDATE recipes SET isSynced = 1");

    Recipe r = Helper::getRecipes()[0];
    r.name = QStringLiteral("Sponge v2");
    r.inputs = {input(flour, 2), input(eggs, 4)};
    Helper::updateRecipe(r);

    const auto after = inputIds(id);
    ASSERT_EQ(after.size(), 2);
    // Every new line id is above the highest old one, so the lines were deleted and written again,
    // not changed where they stood.
    for (qint64 lineId : after) EXPECT_GT(lineId, before.back());
    const Recipe back = Helper::getRecipes()[0];
    EXPECT_EQ(back.name, "Sponge v2");
    EXPECT_FALSE(back.isSynced);
    EXPECT_EQ(back.inputs[1].quantity, 4.0);
}

TEST_F(RecipeStoreTest, FailedSavesChangeNothing) {
    Recipe bad = cakeRecipe();
    // Item 9999 does not exist. The insert must throw and leave neither the recipe row nor its two
    // good lines behind.
    bad.inputs.push_back(input(9999, 1));
    EXPECT_THROW(Helper::insertRecipe(bad), SqliteError);
    EXPECT_EQ(count("recipes"), 0);
    EXPECT_EQ(count("recipe_inputs"), 0);

    const qint64 id = Helper::insertRecipe(cakeRecipe());
    Recipe r = Helper::getRecipes()[0];
    r.name = QStringLiteral("changed");
    r.inputs = {input(flour, 1), input(9999, 1)};
    // The update fails on its second line, yet the name change made before it is expected to be
    // gone as well.
    EXPECT_THROW(Helper::updateRecipe(r), SqliteError);
    EXPECT_EQ(Helper::getRecipes()[0].name, "Sponge");
    EXPECT_EQ(inputIds(id).size(), 3u);

    // Without an id there is no recipe to hang the lines on.
    Recipe orphan = cakeRecipe();
    EXPECT_THROW(Helper::updateRecipe(orphan), SqliteError);
    // The failed update without an id takes away none of the three lines already stored.
    EXPECT_EQ(count("recipe_inputs"), 3);
}

TEST_F(RecipeStoreTest, DeletingParentsTakesTheirLines) {
    const qint64 recipe = Helper::insertRecipe(cakeRecipe());
    BreakdownTemplate t;
    t.name = QStringLiteral("Template for Cake");
    t.inputItemId = cake;
    t.outputs = {output(flour, 1, 10), output(sugar, 2, 20)};
    const qint64 tmpl = Helper::insertBreakdownTemplate(t);

    Helper::deleteRecipe(recipe);
    Helper::deleteBreakdownTemplate(tmpl);
    // Deleting an id that has no recipe is expected to pass without an error.
    Helper::deleteRecipe(12345);
    // Deleting a parent takes its lines with it, so both tables of each pair end up empty.
    EXPECT_EQ(count("recipes") + count("recipe_inputs"), 0);
    EXPECT_EQ(count("conversion_templates") + count("conversion_template_outputs"), 0);
}

TEST_F(RecipeStoreTest, TemplatesListWithNamesAndDefaultName) {
    BreakdownTemplate t;
    t.name = QStringLiteral("Template for Cake");
    t.inputItemId = cake;
    t.outputs = {output(flour, 1, 10), output(sugar, 2, 20)};
    const qint64 id = Helper::insertBreakdownTemplate(t);
    // A template that came without a name (the cloud may send one).
    db().execute("INSERT INTO conversion_templates (parentItemId, name, isSynced) VALUES (?, NULL, 1)", {eggs});
    // The raw row's id is kept because the default name the list gives it is built from that id.
    const qint64 unnamed = db().lastInsertId();

    auto list = Helper::getBreakdownTemplates();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].id, id);
    EXPECT_EQ(list[0].inputItemName, "Cake");
    ASSERT_EQ(list[0].outputs.size(), 2);
    EXPECT_EQ(list[0].outputs[1].itemName, "Sugar");
    EXPECT_EQ(list[0].outputs[1].defaultCost, 20.0);
    // A template with a NULL name lists as "Template #" followed by its id, and it comes after the
    // one inserted first.
    EXPECT_EQ(list[1].name, QStringLiteral("Template #%1").arg(unnamed));

    BreakdownTemplate edited = list[0];
    edited.name = QStringLiteral("Cake cuts");
    edited.outputs = {output(eggs, 3, 5)};
    // Updating a template replaces its outputs. One output line is left in the table, not three.
    Helper::updateBreakdownTemplate(edited);
    list = Helper::getBreakdownTemplates();
    EXPECT_EQ(list[0].name, "Cake cuts");
    ASSERT_EQ(list[0].outputs.size(), 1);
    EXPECT_EQ(list[0].outputs[0].itemName, "Eggs");
    EXPECT_EQ(count("conversion_template_outputs"), 1);
}

TEST_F(RecipeStoreTest, ListsLeaveOutWhatNamesAMissingItem) {
    Helper::insertRecipe(cakeRecipe());
    Recipe other = cakeRecipe();
    other.name = QStringLiteral("Eggless");
    other.outputItemId = sugar;
    Helper::insertRecipe(other);
    // Items can vanish under the rows (a catalogue wipe runs without foreign keys).
    db().exec("PRAGMA foreign_keys = OFF");
    // Deleting sugar removes the output item of "Eggless", and deleting eggs removes one of the
    // inputs of "Sponge".
    db().execute("DELETE FROM items WHERE id IN (?, ?)", {sugar, eggs});
    db().exec("PRAGMA foreign_keys = ON");

    // The list drops the recipe whose output item is gone, and it drops every input line whose
    // item is gone. For Sponge, that leaves only the flour line.
    const auto recipes = Helper::getRecipes();
    ASSERT_EQ(recipes.size(), 1);
    EXPECT_EQ(recipes[0].name, "Sponge");
    ASSERT_EQ(recipes[0].inputs.size(), 1);
    EXPECT_EQ(recipes[0].inputs[0].itemId, flour);
}

}  // namespace
