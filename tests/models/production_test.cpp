/*
 * Checks the production records: Conversion and BreakdownTemplate with their outputs, and Recipe
 * and ValueAddition with their inputs. Each goes through fromMap, toMap and a round trip through
 * dumped JSON. Parent readers take their child lines and any joined item name as extra arguments,
 * and the row maps they write hold only the parent's own columns, so round trips pass the lines
 * back in. Tests cover integer-to-real widening, flags true only for 1, defaults, and keys whose
 * absence or wrong kind throws.
 */
#include <gtest/gtest.h>

#include "models/breakdown_template.h"
#include "models/conversion.h"
#include "models/record_error.h"
#include "models/recipe.h"
#include "models/value_addition.h"

namespace {
Json conversionRow() {
    return Json::parse(R"({"id":3,"dateTime":"2024-03-05T10:00:00.000","cashierId":1,"inputItemId":7,
        "inputQuantity":5,"inputCost":450.5,"spoilageQuantity":0.25,"notes":"Auto-Build","isSynced":1})");
}
Json valueAdditionRow() {
    return Json::parse(R"({"id":9,"dateTime":"2024-03-05T10:00:00.000","cashierId":1,"outputItemId":4,
        "expectedOutputQuantity":10,"actualOutputQuantity":null,"status":"PENDING","totalCost":1200,
        "notes":null,"isSynced":0})");
}
}  // namespace

TEST(Conversion, ReadsIntegersAsRealsAndRoundTrips) {
    // The output's item name comes from the second argument, not the row. The integer cost is read
    // as 500.0.
    const ConversionOutput out = ConversionOutput::fromMap(
        Json{{"id", 1}, {"conversionId", 3}, {"itemId", 8}, {"quantity", 4}, {"costPrice", 500}}, QStringLiteral("Steak"));
    const Conversion c = Conversion::fromMap(conversionRow(), {out});
    EXPECT_DOUBLE_EQ(c.inputQuantity, 5.0);
    EXPECT_TRUE(c.isSynced);
    EXPECT_EQ(c.notes, "Auto-Build");
    ASSERT_EQ(c.outputs.size(), 1);
    EXPECT_EQ(c.outputs[0].itemName, "Steak");
    EXPECT_DOUBLE_EQ(c.outputs[0].costPrice, 500.0);

    const Json m = c.toMap();
    // toMap writes inputQuantity as 5.0 and isSynced as 1, and leaves out the outputs.
    EXPECT_EQ(dumpJson(m),
              R"({"id":3,"dateTime":"2024-03-05T10:00:00.000","cashierId":1,"inputItemId":7,"inputQuantity":5.0,)"
              R"("inputCost":450.5,"spoilageQuantity":0.25,"notes":"Auto-Build","isSynced":1})");
    EXPECT_EQ(Conversion::fromMap(parseJson(dumpJson(m)), c.outputs), c);

    // A default Conversion writes a null id and isSynced 0.
    Conversion fresh;
    fresh.dateTime = DateTime::local(2024, 3, 5, 10);
    EXPECT_TRUE(fresh.toMap()["id"].is_null());
    EXPECT_EQ(fresh.toMap()["isSynced"], 0);
}

TEST(Conversion, FlagsAndStrictFailures) {
    Json row = conversionRow();
    // isSynced 2 reads false and is written back as 0.
    row["isSynced"] = 2;
    const Conversion c = Conversion::fromMap(row);
    EXPECT_FALSE(c.isSynced);
    EXPECT_EQ(c.toMap()["isSynced"], 0);

    // Each of these keys is required.
    for (const char* key : {"dateTime", "cashierId", "inputItemId", "inputQuantity", "inputCost", "spoilageQuantity"}) {
        Json r = conversionRow();
        r.erase(key);
        EXPECT_THROW(Conversion::fromMap(r), TypeError) << key;
    }
    row = conversionRow();
    row["dateTime"] = "03/05/2024";
    // A dateTime in an unsupported layout throws FormatError.
    EXPECT_THROW(Conversion::fromMap(row), FormatError);

    // The parent key is checked although it is not kept.
    const Json line = {{"conversionId", "3"}, {"itemId", 8}, {"quantity", 4}, {"costPrice", 500}};
    // A text parent id throws TypeError, while a null one is accepted.
    EXPECT_THROW(ConversionOutput::fromMap(line), TypeError);
    Json nullParent = line;
    nullParent["conversionId"] = nullptr;
    EXPECT_NO_THROW(ConversionOutput::fromMap(nullParent));
}

TEST(BreakdownTemplate, NameFallbackAndAlwaysUnsynced) {
    const BreakdownTemplateOutput out = BreakdownTemplateOutput::fromMap(
        Json{{"id", 2}, {"templateId", 6}, {"itemId", 8}, {"defaultQty", 3}, {"defaultCost", 120.5}});
    EXPECT_DOUBLE_EQ(out.defaultQty, 3.0);
    // The item name stays absent when none is passed.
    EXPECT_EQ(out.itemName, std::nullopt);

    const BreakdownTemplate t = BreakdownTemplate::fromMap(
        Json{{"id", 6}, {"name", nullptr}, {"parentItemId", 7}, {"isSynced", 1}}, {out}, QStringLiteral("Carcass"));
    // A null name becomes "Template #" followed by the id, so id 6 gives "Template #6".
    // parentItemId is read into inputItemId.
    EXPECT_EQ(t.name, "Template #6");
    EXPECT_EQ(t.inputItemId, 7);
    EXPECT_EQ(t.inputItemName, "Carcass");
    // isSynced is written as 0 although it was read as 1, and the input item is written back under
    // parentItemId.
    EXPECT_EQ(dumpJson(t.toMap()), R"({"id":6,"name":"Template #6","parentItemId":7,"isSynced":0})");

    EXPECT_EQ(BreakdownTemplate::fromMap(Json{{"id", 6}, {"name", "Quarter"}, {"parentItemId", 7}}).name, "Quarter");
    // parentItemId is required, and a real templateId throws.
    EXPECT_THROW(BreakdownTemplate::fromMap(Json{{"id", 6}, {"name", "Q"}}), TypeError);
    EXPECT_THROW(BreakdownTemplateOutput::fromMap(Json{{"templateId", 1.5}, {"itemId", 8}, {"defaultQty", 3},
                                                       {"defaultCost", 1}}),
                 TypeError);
}

TEST(Recipe, ReadsAndWrites) {
    // A null recipeId is accepted.
    const RecipeInput in = RecipeInput::fromMap(Json{{"id", 1}, {"recipeId", nullptr}, {"itemId", 5}, {"quantity", 2}},
                                                QStringLiteral("Flour"));
    const Recipe r = Recipe::fromMap(Json{{"id", 2}, {"name", "Bread"}, {"outputItemId", 9}, {"defaultOutputQuantity", 10},
                                          {"notes", nullptr}, {"isSynced", 1}},
                                     {in}, QStringLiteral("Loaf"));
    EXPECT_DOUBLE_EQ(r.defaultOutputQuantity, 10.0);
    EXPECT_EQ(r.outputItemName, "Loaf");
    // The integer quantity is written as 10.0, and null notes stay null.
    EXPECT_EQ(dumpJson(r.toMap()),
              R"({"id":2,"name":"Bread","outputItemId":9,"defaultOutputQuantity":10.0,"notes":null,"isSynced":1})");
    EXPECT_EQ(Recipe::fromMap(parseJson(dumpJson(r.toMap())), r.inputs, r.outputItemName), r);
    // A recipe row holding only the output item and quantity is rejected, as is an input row
    // holding only itemId.
    EXPECT_THROW(Recipe::fromMap(Json{{"outputItemId", 9}, {"defaultOutputQuantity", 1}}), TypeError);
    EXPECT_THROW(RecipeInput::fromMap(Json{{"itemId", 5}}), TypeError);
}

TEST(ValueAddition, ActualQuantityStaysAbsentAndRoundTrips) {
    const ValueAdditionInput in = ValueAdditionInput::fromMap(
        Json{{"id", 1}, {"valueAdditionId", 9}, {"itemId", 5}, {"quantity", 2}, {"costPrice", 600}});
    const ValueAddition v = ValueAddition::fromMap(valueAdditionRow(), {in});
    // A null actual quantity stays absent rather than zero, and toMap keeps the key with a null
    // value.
    EXPECT_EQ(v.actualOutputQuantity, std::nullopt);
    EXPECT_DOUBLE_EQ(v.totalCost, 1200.0);
    EXPECT_EQ(v.status, "PENDING");
    const Json m = v.toMap();
    ASSERT_TRUE(m.contains("actualOutputQuantity"));
    EXPECT_TRUE(m["actualOutputQuantity"].is_null());
    EXPECT_EQ(dumpJson(m),
              R"({"id":9,"dateTime":"2024-03-05T10:00:00.000","cashierId":1,"outputItemId":4,)"
              R"("expectedOutputQuantity":10.0,"actualOutputQuantity":null,"status":"PENDING","totalCost":1200.0,)"
              R"("notes":null,"isSynced":0})");
    EXPECT_EQ(ValueAddition::fromMap(parseJson(dumpJson(m)), v.inputs), v);

    Json done = valueAdditionRow();
    done["actualOutputQuantity"] = 9;
    done["status"] = "COMPLETED";
    // An integer actual quantity is read as a real, 9 as 9.0.
    EXPECT_EQ(ValueAddition::fromMap(done).actualOutputQuantity, 9.0);

    // Each of these keys is required.
    for (const char* key : {"status", "totalCost", "expectedOutputQuantity", "outputItemId"}) {
        Json r = valueAdditionRow();
        r.erase(key);
        EXPECT_THROW(ValueAddition::fromMap(r), TypeError) << key;
    }
    // A text parent id on an input line throws TypeError.
    EXPECT_THROW(ValueAdditionInput::fromMap(Json{{"valueAdditionId", "9"}, {"itemId", 5}, {"quantity", 2},
                                                  {"costPrice", 6}}),
                 TypeError);
}
