/*
 * Tests reading catalogue rows and writing them back out for items, categories and item
 * components. itemRow gives a full item row in the stored shape, and the item tests edit single
 * keys in it. They cover defaults, reading integers into real fields and 0/1 flags, falling back
 * to the snake_case key for the POS flag, refusing missing or mistyped keys, and toMap's fixed key
 * order and round trip through text.
 */
#include <gtest/gtest.h>

#include "models/category.h"
#include "models/item.h"
#include "models/item_component.h"
#include "models/record_error.h"

namespace {
// Whole numbers stand in real columns (price 120) and flags are 0/1, as they come back from a
// table row.
Json itemRow() {
    return Json::parse(R"({"id":5,"code":"ITM-0042","barcode":"6009876543210","name":"Beef Steak","price":120,
        "costPrice":80.5,"offerPrice":null,"categoryId":2,"imagePath":null,"remoteImagePath":"img/5.jpg",
        "isWeighted":1,"isService":0,"stockQuantity":12.5,"reservedQuantity":2,"allowUnderstock":0,
        "autoBuildEnabled":1,"isPosItem":1,"grantPoints":1,"pointsPerUnit":0.5,"selectionCount":9,
        "isSynced":1,"lastSyncedAt":"2024-03-05T10:00:00.000"})");
}
}  // namespace

TEST(Item, NewItemDefaults) {
    const Item i;
    EXPECT_FALSE(i.id.has_value());
    EXPECT_FALSE(i.isWeighted || i.isService || i.allowUnderstock || i.autoBuildEnabled || i.grantPoints || i.isSynced);
    EXPECT_TRUE(i.isPosItem);
    EXPECT_EQ(i.stockQuantity, 0.0);
    EXPECT_EQ(i.selectionCount, 0);
    EXPECT_EQ(i.unit(), "pcs");
}

TEST(Item, ReadsRowWithIntegerRealsAndFlags) {
    const Item i = Item::fromMap(itemRow());
    EXPECT_EQ(i.id, 5);
    EXPECT_DOUBLE_EQ(i.price, 120.0);
    EXPECT_EQ(i.offerPrice, std::nullopt);
    EXPECT_EQ(i.imagePath, std::nullopt);
    EXPECT_EQ(i.remoteImagePath, "img/5.jpg");
    EXPECT_TRUE(i.isWeighted);
    EXPECT_TRUE(i.autoBuildEnabled);
    EXPECT_DOUBLE_EQ(i.reservedQuantity, 2.0);
    EXPECT_EQ(i.selectionCount, 9);
    // The item is weighted, so its unit is "kg". The available quantity is 12.5 stock less 2
    // reserved, which is 10.5.
    EXPECT_EQ(i.unit(), "kg");
    EXPECT_DOUBLE_EQ(i.availableQuantity(), 10.5);

    // Only code, name and categoryId are needed. Every other field takes the same value as in a
    // default Item.
    const Item minimal = Item::fromMap(Json{{"code", "A"}, {"name", "B"}, {"categoryId", 1}});
    EXPECT_EQ(minimal, [] {
        Item e;
        e.code = "A";
        e.name = "B";
        e.categoryId = 1;
        return e;
    }());
}

TEST(Item, PosFlagFallsBackToSnakeCaseKey) {
    struct Case {
        Json camel;  // "absent" text: key not present
        Json snake;
        bool expected;
    };
    // Tracing the cases: when isPosItem is present and not null, it decides the result ({0,1}
    // gives false). When it is null or missing, is_pos_item decides ({null,0} gives false). When
    // both are missing or null, the result is true. An isPosItem of 2 or of JSON true reads as
    // false.
    const std::vector<Case> cases = {
        {"absent", "absent", true}, {nullptr, 0, false}, {nullptr, 1, true}, {0, 1, false},
        {"absent", 0, false},       {nullptr, nullptr, true}, {2, "absent", false}, {true, "absent", false},
    };
    for (const auto& c : cases) {
        Json row = itemRow();
        // The key is removed first so that only the case's values are present.
        row.erase("isPosItem");
        if (c.camel != "absent") row["isPosItem"] = c.camel;
        if (c.snake != "absent") row["is_pos_item"] = c.snake;
        EXPECT_EQ(Item::fromMap(row).isPosItem, c.expected) << c.camel.dump() << " / " << c.snake.dump();
    }
}

TEST(Item, StrictFailures) {
    // Each of the three required keys, when missing, throws TypeError.
    for (const char* key : {"code", "name", "categoryId"}) {
        Json row = itemRow();
        row.erase(key);
        EXPECT_THROW(Item::fromMap(row), TypeError) << key;
    }
    const std::vector<std::pair<const char*, Json>> wrong = {
        {"price", "120"}, {"categoryId", 2.0}, {"barcode", 6009876543210}, {"selectionCount", 1.5},
        {"offerPrice", "none"}, {"id", "5"},
    };
    for (const auto& [key, value] : wrong) {
        Json row = itemRow();
        row[key] = value;
        EXPECT_THROW(Item::fromMap(row), TypeError) << key;
    }
}

TEST(Item, ToMapWritesAllColumnsInOrderAndRoundTrips) {
    Item i = Item::fromMap(itemRow());
    const Json m = i.toMap();
    ASSERT_EQ(m.size(), 22u);
    const std::vector<std::string> order = {
        "id", "code", "barcode", "name", "price", "costPrice", "offerPrice", "categoryId", "imagePath",
        "remoteImagePath", "isWeighted", "isService", "stockQuantity", "reservedQuantity", "allowUnderstock",
        "autoBuildEnabled", "isPosItem", "grantPoints", "pointsPerUnit", "selectionCount", "isSynced", "lastSyncedAt"};
    size_t k = 0;
    // The keys are walked in order, so the Json object's iteration order must follow the column
    // order.
    for (auto it = m.begin(); it != m.end(); ++it, ++k) EXPECT_EQ(it.key(), order[k]);
    EXPECT_TRUE(m["offerPrice"].is_null());  // an update clears a stored offer
    EXPECT_TRUE(m["price"].is_number_float());
    EXPECT_TRUE(m["selectionCount"].is_number_integer());
    EXPECT_EQ(m["isWeighted"], 1);
    EXPECT_EQ(m["isService"], 0);
    // A whole-number price is written as a real, "120.0", in the dumped text.
    EXPECT_NE(dumpJson(m).indexOf(R"("price":120.0)"), -1);

    EXPECT_EQ(Item::fromMap(m), i);
    // The round trip works both on the map itself and after writing it to text and reading it
    // back.
    EXPECT_EQ(Item::fromMap(parseJson(dumpJson(m))), i);

    Item fresh;
    fresh.code = "X";
    fresh.name = "Y";
    fresh.categoryId = 1;
    fresh.offerPrice = 99.0;
    const Json f = fresh.toMap();
    // An unsaved item writes a null id. Its default POS flag is written as 1.
    EXPECT_TRUE(f["id"].is_null());
    EXPECT_EQ(f["isPosItem"], 1);
    EXPECT_EQ(Item::fromMap(parseJson(dumpJson(f))), fresh);
}

TEST(Category, ReadsAndWrites) {
    const Category c = Category::fromMap(Json{{"id", 1}, {"name", "General"}, {"isSynced", 1}});
    // toMap writes only id and name, so isSynced is dropped. The name is required, and its absence
    // throws.
    EXPECT_EQ(dumpJson(c.toMap()), R"({"id":1,"name":"General"})");
    EXPECT_EQ(Category::fromMap(Json{{"name", "Meat"}}).id, std::nullopt);
    EXPECT_THROW(Category::fromMap(Json{{"id", 2}}), TypeError);
}

TEST(ItemComponent, DefaultsAndMap) {
    const ItemComponent c =
        ItemComponent::fromMap(Json{{"id", 3}, {"childItemId", 10}, {"componentItemId", 11}, {"componentName", "Flour"}});
    // A missing ratio defaults to 1.0, and a missing isSynced defaults to false.
    EXPECT_DOUBLE_EQ(c.ratio, 1.0);
    EXPECT_EQ(c.componentName, "Flour");
    EXPECT_FALSE(c.isSynced);
    // componentName is read but not written, and isSynced is written as 0.
    EXPECT_EQ(dumpJson(c.toMap()), R"({"id":3,"childItemId":10,"componentItemId":11,"ratio":1.0,"isSynced":0})");

    const ItemComponent r = ItemComponent::fromMap(
        Json{{"childItemId", 10}, {"componentItemId", 11}, {"ratio", 2}, {"isSynced", 1}});
    // The integer ratio 2 is read as 2.0.
    EXPECT_DOUBLE_EQ(r.ratio, 2.0);
    EXPECT_TRUE(r.isSynced);
    EXPECT_EQ(ItemComponent::fromMap(parseJson(dumpJson(r.toMap()))), r);
    // With only childItemId given, reading throws TypeError.
    EXPECT_THROW(ItemComponent::fromMap(Json{{"childItemId", 10}}), TypeError);
}
