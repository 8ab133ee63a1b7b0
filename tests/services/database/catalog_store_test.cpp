/*
 * Tests the catalog side of the records store: item pages and text search, the items_search index
 * with its triggers and its rebuild when the store opens, exact look-ups, writes and deletes,
 * generated item codes, categories, components, and searches fed random text. Pages are ordered by
 * selectionCount descending, then name, then code. They are read either by offset or by keyset
 * from an ItemPageKey built from the last item of the previous page. The indexed search is
 * compared against plain LIKE queries on the items table, and the query plan is checked so that
 * one selectionCount index serves every page order. CatalogTest adds category and item helpers on
 * top of RecordsStoreTest.
 */
#include <QRandomGenerator>

#include "models/category.h"
#include "models/item.h"
#include "models/item_component.h"
#include "models/member.h"
#include "models/supplier.h"
#include "services/database/records_store_fixture.h"
#include "testlib/fuzz.h"

namespace {

// The price is fixed at 100. sold becomes selectionCount, which decides page order, and the
// barcode stays empty unless one is given.
Item makeItem(const QString& code, const QString& name, qint64 categoryId = 1, qint64 sold = 0,
              std::optional<QString> barcode = std::nullopt) {
    Item i;
    i.code = code;
    i.name = name;
    i.price = 100;
    i.categoryId = categoryId;
    i.selectionCount = sold;
    i.barcode = std::move(barcode);
    return i;
}

// Keeps names in the order the store returned them, so expectations check order as well as
// content.
std::vector<std::string> namesOf(const std::vector<Item>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(str(i.name));
    return out;
}

struct CatalogTest : RecordsStoreTest {
    qint64 addCategory(const QString& name) {
        Category c;
        c.name = name;
        return store().insertCategory(c);
    }
    // Goes through insertItem, so the store's own insert path is what is tested.
    qint64 add(const Item& i) { return store().insertItem(i); }
};

// ---- Search and paging ----

TEST_F(CatalogTest, PageIsMostSoldFirstThenByNameAndPagesDoNotOverlap) {
    add(makeItem("A1", "Pears", 1, 5));
    add(makeItem("A2", "apples", 1, 9));
    add(makeItem("A3", "Bananas", 1, 5));
    add(makeItem("A4", "Beans", 1, 5));
    add(makeItem("A5", "Beans", 1, 5));
    add(makeItem("A6", "Cabbage", 1, 0));

    // apples leads on its count of 9. The items with count 5 follow by name, and Cabbage comes
    // last with 0.
    EXPECT_EQ(namesOf(store().getItems(50)),
              (std::vector<std::string>{"apples", "Bananas", "Beans", "Beans", "Pears", "Cabbage"}));
    const auto first = store().getItems(3);
    const auto second = store().getItems(3, {.offset = 3});
    EXPECT_EQ(namesOf(first), (std::vector<std::string>{"apples", "Bananas", "Beans"}));
    EXPECT_EQ(namesOf(second), (std::vector<std::string>{"Beans", "Pears", "Cabbage"}));
    // Both Beans items tie on count and name, so code (A4 before A5) decides which one ends page
    // one and which one starts page two.
    EXPECT_NE(first[2].id, second[0].id);  // the two items named Beans land on different pages
    // An offset equal to the item count gives an empty page, not an error.
    EXPECT_TRUE(store().getItems(3, {.offset = 6}).empty());

    // From the key of a page's last item: the same pages, ties on count and name included.
    const auto keyOf = [](const Item& i) { return ItemPageKey{i.selectionCount, i.name, i.code}; };
    std::vector<std::string> walked;
    std::optional<ItemPageKey> after;
    // The cap of 10 pages ends the loop even if the key never moves past the last page.
    for (int pages = 0; pages < 10; ++pages) {
        const auto page = store().getItems(2, {.after = after});
        if (page.empty()) break;
        for (const auto& item : namesOf(page)) walked.push_back(item);
        after = keyOf(page.back());
    }
    EXPECT_EQ(walked, (std::vector<std::string>{"apples", "Bananas", "Beans", "Beans", "Pears", "Cabbage"}));
    // Starting after the key of A5 skips A4 as well, although A4 ties on count and name, because
    // code is part of the key.
    EXPECT_EQ(namesOf(store().getItems(50, {.after = keyOf(second[0])})), (std::vector<std::string>{"Pears", "Cabbage"}));
}

TEST_F(CatalogTest, SearchFiltersByTextAndCategory) {
    const qint64 veg = addCategory("Veg");
    const qint64 meat = addCategory("Meat");
    add(makeItem("VEG-1", "Cabbage", veg));
    add(makeItem("VEG-2", "Carrots", veg, 0, QStringLiteral("600ab1")));
    add(makeItem("AB-7", "Onions", veg));
    add(makeItem("MT-1", "Beef Fillet", meat));
    add(makeItem("MT-2", "Kebab 50%", meat));
    add(makeItem("GEN-1", "Salt", 1));

    // A missing query and an empty query differ: the rows below show that the category filter
    // applies only when a query is given.
    struct Case {
        std::optional<QString> query;
        std::optional<qint64> category;
        std::vector<std::string> expected;  // by name (all counts are 0)
    };
    // For "ab" without a category, Cabbage and Kebab match by name, Carrots by barcode 600ab1 and
    // Onions by code AB-7.
    const std::vector<Case> cases = {
        {std::nullopt, veg, {"Beef Fillet", "Cabbage", "Carrots", "Kebab 50%", "Onions", "Salt"}},  // category unused
        {QString(), veg, {"Cabbage", "Carrots", "Onions"}},
        {QString(), std::nullopt, {"Beef Fillet", "Cabbage", "Carrots", "Kebab 50%", "Onions", "Salt"}},
        {QStringLiteral("ab"), std::nullopt, {"Cabbage", "Carrots", "Kebab 50%", "Onions"}},  // name, barcode, code
        {QStringLiteral("ab"), veg, {"Cabbage"}},                                            // names only
        {QStringLiteral("CABB"), std::nullopt, {"Cabbage"}},                                 // ASCII case ignored
        {QStringLiteral("c_b"), std::nullopt, {"Cabbage"}},                                  // "_" is one character
        {QStringLiteral("b%f"), std::nullopt, {"Beef Fillet"}},                              // "%" is any run
        {QStringLiteral("50%"), meat, {"Kebab 50%"}},
        {QStringLiteral("fillet"), veg, {}},
        {QStringLiteral("zzz"), std::nullopt, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(namesOf(store().getItems(50, {.query = c.query, .categoryId = c.category})), c.expected)
            << (c.query ? str(*c.query) : "<none>") << " in " << (c.category ? *c.category : 0);
    }
}

// The trigram index only narrows the rows that are read; the result must be exactly what the
// LIKE filter on the table gives, in the same order, whichever way the search goes.
TEST_F(CatalogTest, IndexedSearchReturnsExactlyTheTableResult) {
    // Items spread over category 1 and two added categories.
    const qint64 cats[] = {1, addCategory("Two"), addCategory("Three")};
    // The word parts mix case, accented letters, ß, quotes, the LIKE wildcards "%" and "_", and a
    // double space, so three-word names cover the cases an index of text fragments could get
    // wrong.
    const QStringList parts = {"Beef", "beef", "Élan", "élan", "Straße", "Mince", "STEAK", "Ribs", "Kale",
                               "Mango", "tea", "50%", "a_b", "Quote\"d", "  ", "Ng'ombe", "Maziwa"};
    QRandomGenerator gen(42);
    {
        // One transaction holds the 3000 inserts, written straight into the items table through
        // toMap rather than insertItem, so the search index has to follow rows the store's insert
        // path never saw.
        SqliteTransaction tx(db());
        for (int i = 1; i <= 3000; ++i) {
            QString name;
            for (int w = 0; w < 3; ++w) name += parts[gen.bounded(parts.size())] + QLatin1Char(' ');
            // About one item in four gets no barcode; the rest get a nine-digit number.
            const QString barcode = gen.bounded(4) == 0 ? QString() : QString::number(gen.bounded(100000000, 999999999));
            // Codes are padded to four digits, from ITM-0001 to ITM-3000, so "itm-00" matches only
            // part of them.
            Item it = makeItem(QStringLiteral("ITM-%1").arg(i, 4, 10, QLatin1Char('0')), name.trimmed(),
                               cats[gen.bounded(3)], gen.bounded(6),
                               barcode.isEmpty() ? std::nullopt : std::optional(barcode));
            db().insert("items", it.toMap());
        }
        tx.commit();
    }

    // Builds the expected ids with plain LIKE and the same order as the store. With a category,
    // only names are matched; without one, name, code and barcode are matched, as in the cases of
    // the previous test.
    const auto reference = [&](const QString& q, std::optional<qint64> cat, qint64 limit, qint64 offset) {
        const QString p = QLatin1Char('%') + q + QLatin1Char('%');
        const std::string order = " ORDER BY selectionCount DESC, name ASC, code ASC LIMIT ? OFFSET ?";
        const auto rows = cat ? db().query("SELECT * FROM items WHERE name LIKE ? AND categoryId = ?" + order,
                                           {p, *cat, limit, offset})
                              : db().query("SELECT * FROM items WHERE name LIKE ? OR code LIKE ? OR barcode LIKE ?" + order,
                                           {p, p, p, limit, offset});
        std::vector<qint64> ids;
        for (const auto& r : rows) ids.push_back(r["id"].get<qint64>());
        return ids;
    };
    const auto ids = [](const std::vector<Item>& items) {
        std::vector<qint64> out;
        for (const auto& i : items) out.push_back(*i.id);
        return out;
    };
    // The queries include ones shorter than three characters, an empty one, wildcards, quotes,
    // non-ASCII case variants and a two-word phrase, so each kind of input is checked against what
    // LIKE itself gives.
    const QStringList queries = {"ITM", "itm-00", "bee", "BEEF", "b_e", "ee%f", "éla", "ÉLAN", "straße", "STRASSE",
                                 "123", "9%9", "50%", "a_b", "\"d", "quote\"", "ng'", "  k", "ste", "ab", "",
                                 "zzz", "anm", "Maziwa Kale"};
    for (const QString& q : queries) {
        for (const std::optional<qint64> cat : {std::optional<qint64>(), std::optional<qint64>(cats[1])}) {
            // These are a first page, a second page right after it, and one page large enough to
            // hold most matches.
            for (const auto& [limit, offset] : {std::pair<qint64, qint64>{50, 0}, {50, 50}, {2000, 0}}) {
                EXPECT_EQ(ids(store().getItems(limit, {.query = q, .categoryId = cat, .offset = offset})),
                          reference(q, cat, limit, offset))
                    << str(q) << " category " << (cat ? *cat : 0) << " limit " << limit << " offset " << offset;
            }
            // Walked page by page from each page's last item: every match once, in order.
            std::vector<qint64> walked;
            std::optional<ItemPageKey> after;
            // A page size of 97 does not divide evenly into the match counts, so the walk also
            // crosses ties between pages; the reference limit of 100000 covers all 3000 rows.
            while (true) {
                const auto page = store().getItems(97, {.query = q, .categoryId = cat, .after = after});
                if (page.empty()) break;
                for (const auto& i : page) walked.push_back(*i.id);
                after = ItemPageKey{page.back().selectionCount, page.back().name, page.back().code};
            }
            EXPECT_EQ(walked, reference(q, cat, 100000, 0)) << str(q) << " category " << (cat ? *cat : 0);
        }
    }
}

// The index must follow the store's insert, update and delete and also plain SQL on items, which
// only table-level triggers can see.
TEST_F(CatalogTest, SearchIndexFollowsEveryWayItemsChange) {
    const qint64 id = add(makeItem("K-1", "Kale bunch"));
    const auto found = [&](const QString& q) { return namesOf(store().getItems(50, {.query = q})); };
    using Names = std::vector<std::string>;
    EXPECT_EQ(found("bunch"), Names{"Kale bunch"});

    Item renamed = *store().getItemByExactCodeOrBarcode("K-1");
    renamed.name = QStringLiteral("Spinach bunch");
    renamed.barcode = QStringLiteral("5012345");
    // Both name and barcode change, so the old name must leave the index and the new barcode must
    // enter it.
    store().updateItem(renamed);
    EXPECT_EQ(found("kale"), Names{});
    EXPECT_EQ(found("spinach"), Names{"Spinach bunch"});
    EXPECT_EQ(found("2345"), Names{"Spinach bunch"});

    // Rows the cloud client writes with its own statements.
    db().execute("INSERT INTO items (code, name, price, categoryId) VALUES ('C-9', 'Cloud cabbage', 10, 1)");
    EXPECT_EQ(found("cabbage"), Names{"Cloud cabbage"});
    // INSERT OR REPLACE removes the old row before writing the new one, so the earlier name
    // "spinach" must no longer be found.
    db().execute("INSERT OR REPLACE INTO items (id, code, name, price, categoryId) VALUES (?, 'K-1', 'Sukuma wiki', 10, 1)",
                 {id});
    EXPECT_EQ(found("spinach"), Names{});
    EXPECT_EQ(found("sukuma"), Names{"Sukuma wiki"});
    // An update that touches no searched column must leave the row findable.
    db().execute("UPDATE items SET stockQuantity = 5, selectionCount = 3 WHERE id = ?", {id});
    EXPECT_EQ(found("sukuma"), Names{"Sukuma wiki"});

    store().deleteItem(id);
    EXPECT_EQ(found("sukuma"), Names{});
    // Only the Cloud cabbage row is left in items_search after the delete.
    EXPECT_EQ(db().queryValue("SELECT COUNT(*) FROM items_search").get<qint64>(), 1);
}

TEST_F(CatalogTest, StoreWithoutTheSearchIndexGetsItFilledAtOpening) {
    add(makeItem("K-1", "Kale bunch"));
    // Drops the search table, its three triggers and the selection index, as a store that never
    // had them would look.
    db().exec("DROP TRIGGER items_search_insert; DROP TRIGGER items_search_update; DROP TRIGGER items_search_delete; "
              "DROP TABLE items_search; DROP INDEX idx_items_selection;");
    // Written by a program that does not know the index.
    db().execute("INSERT INTO items (code, name, price, categoryId) VALUES ('M-1', 'Mango', 10, 1)");
    // The row for Mango is written while no trigger exists, so it is found below only if opening
    // refills the index from the table.
    DatabaseService::resetForTests();

    EXPECT_EQ(namesOf(store().getItems(50, {.query = QStringLiteral("bunch")})), std::vector<std::string>{"Kale bunch"});
    EXPECT_EQ(namesOf(store().getItems(50, {.query = QStringLiteral("mango")})), std::vector<std::string>{"Mango"});
    EXPECT_EQ(count("items_search"), 2);
    EXPECT_EQ(count("sqlite_master", "type = 'trigger' AND name LIKE 'items_search_%'"), 3);
    EXPECT_EQ(count("sqlite_master", "type = 'index' AND name = 'idx_items_selection'"), 1);

    // Only the triggers lost (the items table rebuilt by an older program): index refilled.
    db().exec("DROP TRIGGER items_search_update;");
    db().execute("UPDATE items SET name = 'Ripe mango' WHERE code = 'M-1'");
    DatabaseService::resetForTests();
    EXPECT_EQ(namesOf(store().getItems(50, {.query = QStringLiteral("ripe")})), std::vector<std::string>{"Ripe mango"});
}

// Every index holding the count is rewritten by each sale: one serves the page order, the
// searches and the category, whatever indexes the store had before.
TEST_F(CatalogTest, OneIndexHoldsTheCountAndServesEveryPageWithoutASort) {
    const qint64 fruit = addCategory(QStringLiteral("Fruit"));
    add(makeItem("A1", "Pears", fruit, 5));
    add(makeItem("A2", "apples", fruit, 9));
    add(makeItem("A3", "Pear drops", 1, 7));
    // As an earlier program left it: a narrow count index and two order indexes of its own.
    db().exec("DROP INDEX idx_items_selection; CREATE INDEX idx_items_selection ON items(selectionCount); "
              "CREATE INDEX items_search_by_count ON items (selectionCount DESC, name, code, barcode); "
              "CREATE INDEX items_search_by_category ON items (categoryId, selectionCount DESC, name, code);");
    DatabaseService::resetForTests();
    EXPECT_EQ(namesOf(store().getItems(50, {.query = QStringLiteral("pear")})),
              (std::vector<std::string>{"Pear drops", "Pears"}));

    // Exactly one index on items may contain selectionCount once the store is opened again.
    EXPECT_EQ(count("pragma_index_list('items') AS l",
                    "EXISTS (SELECT 1 FROM pragma_index_info(l.name) WHERE name = 'selectionCount')"),
              1);
    const std::string order = " ORDER BY items.selectionCount DESC, items.name ASC, items.code ASC LIMIT 50";
    // Covers the unfiltered page, the text search, the search in one category and a filter on the
    // count itself.
    for (const std::string where : {"1", "items.name LIKE '%e%' OR items.code LIKE '%e%' OR items.barcode LIKE '%e%'",
                                     "items.name LIKE '%e%' AND items.categoryId = 2", "items.selectionCount < 6"}) {
        SCOPED_TRACE(where);
        std::string plan;
        for (const auto& row : db().query("EXPLAIN QUERY PLAN SELECT items.* FROM items WHERE " + where + order))
            plan += row["detail"].get<std::string>() + "; ";
        EXPECT_NE(plan.find("idx_items_selection"), std::string::npos) << plan;
        // A plan without TEMP B-TREE reads rows in index order and needs no separate sort step for
        // ORDER BY.
        EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
    }
}

// The triggers travel in backups; a restore accepts them only with their own text.
TEST_F(CatalogTest, BackupsCarryTheSearchIndexAndRestoreRefusesAlteredTriggers) {
    add(makeItem("K-1", "Kale bunch"));
    // The backup holds only Kale bunch, so Mango must disappear from search after the restore.
    const QString backup = runTask(store().backupDatabase(env.path("backups")));
    add(makeItem("M-1", "Mango"));
    runTask(store().restoreDatabase(backup));
    EXPECT_EQ(namesOf(store().getItems(50, {.query = QStringLiteral("mango")})), std::vector<std::string>{});
    // An item added after the restore is found, which shows the restored triggers are in place.
    add(makeItem("M-2", "Ripe mango"));
    EXPECT_EQ(namesOf(store().getItems(50, {.query = QStringLiteral("mango")})), std::vector<std::string>{"Ripe mango"});
    EXPECT_EQ(namesOf(store().getItems(50, {.query = QStringLiteral("bunch")})), std::vector<std::string>{"Kale bunch"});

    {
        SqliteDb file(backup);
        // Replaces the delete trigger in the backup file with one of the same name and different
        // body; the scope closes the file before the restore.
        file.exec("DROP TRIGGER items_search_delete; CREATE TRIGGER items_search_delete AFTER DELETE ON items BEGIN "
                  "DELETE FROM sales; END");
    }
    EXPECT_THROW(runTask(store().restoreDatabase(backup)), AppError);
    // The refused restore leaves the current two items, Kale bunch and Ripe mango, in place.
    EXPECT_EQ(count("items"), 2);
}

// ---- Single look-ups and writes ----

TEST_F(CatalogTest, ExactLookupByCodeOrBarcode) {
    add(makeItem("ITM-0001", "Milk", 1, 0, QStringLiteral("6001234")));
    EXPECT_EQ(store().getItemByExactCodeOrBarcode("ITM-0001")->name, "Milk");
    EXPECT_EQ(store().getItemByExactCodeOrBarcode("6001234")->name, "Milk");
    // A prefix of the barcode does not match, and neither does the code in other letter case.
    EXPECT_FALSE(store().getItemByExactCodeOrBarcode("600123").has_value());
    EXPECT_FALSE(store().getItemByExactCodeOrBarcode("itm-0001").has_value());
}

TEST_F(CatalogTest, WritesClearTheSyncFlagAndUpdateRewritesTheWholeRow) {
    Item milk = makeItem("M-1", "Milk");
    // isSynced is set to true on purpose; the insert still stores 0.
    milk.isSynced = true;
    milk.offerPrice = 90;
    const qint64 id = add(milk);
    EXPECT_EQ(db().queryValue("SELECT isSynced FROM items WHERE id = ?", {id}), 0);

    db().execute("UPDATE items SET isSynced = 1 WHERE id = ?", {id});
    Item changed = *store().getItemByExactCodeOrBarcode("M-1");
    // Clearing offerPrice and changing the counters checks that updateItem writes every column,
    // nulls included.
    changed.offerPrice.reset();
    changed.stockQuantity = 12.5;
    changed.reservedQuantity = 2;
    changed.selectionCount = 7;
    EXPECT_EQ(store().updateItem(changed), 1);
    Item back = *store().getItemByExactCodeOrBarcode("M-1");
    EXPECT_FALSE(back.offerPrice.has_value());
    EXPECT_EQ(back.stockQuantity, 12.5);
    EXPECT_EQ(back.reservedQuantity, 2);
    EXPECT_EQ(back.selectionCount, 7);
    EXPECT_FALSE(back.isSynced);

    Item ghost = makeItem("G-1", "Ghost");
    ghost.id = 999;
    // An id with no row gives 0 rows changed and raises no error.
    EXPECT_EQ(store().updateItem(ghost), 0);
}

TEST_F(CatalogTest, ADetailsUpdateLeavesTheCountersMovedByOthers) {
    const qint64 id = add(makeItem("M-1", "Milk"));
    // The counters and sync flag are moved as other writers would move them, before the edit below
    // sends different values.
    db().execute("UPDATE items SET stockQuantity = 9, reservedQuantity = 2, selectionCount = 5, isSynced = 1 WHERE id = ?",
                 {id});
    Item edited = makeItem("M-1", "Fresh milk");
    edited.id = id;
    edited.price = 120;
    edited.stockQuantity = 1;
    edited.reservedQuantity = 0;
    edited.selectionCount = 0;
    // updateItemDetails takes name and price from the item, keeps stock, reserved and count as
    // stored, and clears isSynced.
    EXPECT_EQ(store().updateItemDetails(edited), 1);
    const auto row = db().queryOne("SELECT * FROM items WHERE id = ?", {id});
    EXPECT_EQ((*row)["name"], "Fresh milk");
    EXPECT_EQ((*row)["price"].get<double>(), 120);
    EXPECT_EQ((*row)["stockQuantity"].get<double>(), 9);
    EXPECT_EQ((*row)["reservedQuantity"].get<double>(), 2);
    EXPECT_EQ((*row)["selectionCount"].get<qint64>(), 5);
    EXPECT_EQ((*row)["isSynced"].get<int>(), 0);
}

TEST_F(CatalogTest, DuplicateCodeFailsAndIsLogged) {
    add(makeItem("M-1", "Milk"));
    EXPECT_THROW(add(makeItem("M-1", "Other milk")), SqliteError);
    // The failed insert leaves one "INSERT" log entry and no row.
    EXPECT_EQ(loggedTags(), std::vector<std::string>{"INSERT"});
    EXPECT_EQ(count("items"), 1);
}

TEST_F(CatalogTest, DeleteTakesDependentRowsOrIsRefusedWhileProductionNamesTheItem) {
    const qint64 beef = add(makeItem("B-1", "Beef"));
    const qint64 mince = add(makeItem("B-2", "Mince"));
    store().addItemComponent(ItemComponent{std::nullopt, mince, beef, 1.2, std::nullopt, false});
    // Gives the beef a batch and a component link, both of which the delete is expected to remove.
    db().execute("INSERT INTO stock_batches (itemId, initialQuantity, quantity, costPrice, dateTime) "
                 "VALUES (?, 5, 5, 400, '2024-03-01T08:00:00.000')", {beef});

    // A conversion that names the beef as its input blocks the delete.
    db().execute("INSERT INTO conversions (dateTime, cashierId, inputItemId, inputQuantity, inputCost) "
                 "VALUES ('2024-03-01T09:00:00.000', 1, ?, 1, 400)", {beef});
    EXPECT_THROW(store().deleteItem(beef), SqliteError);
    EXPECT_EQ(loggedTags(), std::vector<std::string>{"DELETE"});
    EXPECT_EQ(count("items"), 2);
    // The refused delete also leaves the component row, so nothing is removed in part.
    EXPECT_EQ(count("item_components"), 1);

    db().execute("DELETE FROM conversions");
    EXPECT_EQ(store().deleteItem(beef), 1);
    EXPECT_EQ(count("stock_batches"), 0);
    EXPECT_EQ(count("item_components"), 0);
    // A second delete of the same id changes 0 rows.
    EXPECT_EQ(store().deleteItem(beef), 0);
}

TEST_F(CatalogTest, CodeExistsCheckHonoursTheExcludedItem) {
    const qint64 five = add(makeItem("C-5", "Five"));
    const qint64 six = add(makeItem("C-6", "Six"));
    EXPECT_TRUE(store().checkItemCodeExists("C-5", std::nullopt));
    // Excluding the item that owns the code reports it as free; excluding a different item does
    // not.
    EXPECT_FALSE(store().checkItemCodeExists("C-5", five));
    EXPECT_TRUE(store().checkItemCodeExists("C-5", six));
    // The code check is case-sensitive.
    EXPECT_FALSE(store().checkItemCodeExists("c-5", std::nullopt));
}

TEST_F(CatalogTest, GeneratedCodesTakeTheDeviceSuffixAndSkipTakenOnes) {
    struct Case {
        std::optional<QString> instanceId;
        const char* expected;
    };
    // Each case fixes which app_instance_id gives which code; with no id saved, or ids such as
    // "abc" and "abc_", the code has no suffix.
    for (const Case& c : std::vector<Case>{{QStringLiteral("PC01_ab12"), "ITM-0001-AB12"},
                                           {QStringLiteral("pos_a_b_x7k2"), "ITM-0001-X7K2"},
                                           {QStringLiteral("abc"), "ITM-0001"},
                                           {QStringLiteral("device9f3c"), "ITM-0001-9F3C"},
                                           {QStringLiteral("abc_"), "ITM-0001"},
                                           {std::nullopt, "ITM-0001"}}) {
        if (c.instanceId) {
            store().saveSystemConfig("app_instance_id", *c.instanceId);
        } else {
            store().removeSystemConfig("app_instance_id");
        }
        EXPECT_EQ(store().generateNextItemCode(), c.expected) << (c.instanceId ? str(*c.instanceId) : "<none>");
    }

    store().saveSystemConfig("app_instance_id", "PC01_ab12");
    Item taken = makeItem("ITM-0042-AB12", "Taken");
    taken.id = 7;
    add(taken);
    Item last = makeItem("X-41", "Last");
    last.id = 41;
    add(last);
    // The highest id is 41, which gives 42, but ITM-0042-AB12 is taken, so the next one, 43, is
    // used.
    EXPECT_EQ(store().generateNextItemCode(), "ITM-0043-AB12");

    Item big = makeItem("X-9999", "Big");
    big.id = 9999;
    add(big);
    // Id 9999 leads to 10000, and the four-digit padding is only a minimum width.
    EXPECT_EQ(store().generateNextItemCode(), "ITM-10000-AB12");
}

// ---- Categories and components ----

TEST_F(CatalogTest, DeletingACategoryMovesItsItemsToCategoryOne) {
    const qint64 veg = addCategory("Veg");
    const qint64 kale = add(makeItem("V-1", "Kale", veg));
    add(makeItem("V-2", "Salt", 1));
    db().execute("UPDATE items SET isSynced = 1");

    // Kale moves to category 1 and is marked unsynced, while Salt, already in category 1, keeps
    // its flag of 1.
    EXPECT_EQ(store().deleteCategory(veg), 1);
    EXPECT_EQ(count("items"), 2);
    EXPECT_EQ(db().queryValue("SELECT categoryId FROM items WHERE id = ?", {kale}), 1);
    EXPECT_EQ(db().queryValue("SELECT isSynced FROM items WHERE id = ?", {kale}), 0);
    EXPECT_EQ(db().queryValue("SELECT isSynced FROM items WHERE code = 'V-2'"), 1);
    std::vector<std::string> names;
    for (const auto& c : store().getCategories()) names.push_back(str(c.name));
    // Only category 1, named General, is left.
    EXPECT_EQ(names, std::vector<std::string>{"General"});

    // Deleting a category that is already gone changes 0 rows.
    EXPECT_EQ(store().deleteCategory(veg), 0);
    // Category 1 would take every item in it along.
    EXPECT_THROW(store().deleteCategory(1), AppError);
    EXPECT_EQ(count("items"), 2);
    EXPECT_EQ(count("categories"), 1);
}

TEST_F(CatalogTest, NewCategoryIsUnsyncedAndListed) {
    const qint64 id = addCategory("Butchery");
    EXPECT_EQ(db().queryValue("SELECT isSynced FROM categories WHERE id = ?", {id}), 0);
    // The new category comes last in the list, and isSynced is stored as 0.
    EXPECT_EQ(store().getCategories().back(), (Category{id, QStringLiteral("Butchery")}));
}

TEST_F(CatalogTest, ComponentsAreListedWithTheirItemNamesAndCleared) {
    const qint64 burger = add(makeItem("P-1", "Burger pack"));
    const qint64 mince = add(makeItem("P-2", "Mince"));
    const qint64 bun = add(makeItem("P-3", "Bun"));
    const qint64 other = add(makeItem("P-4", "Other pack"));
    // isSynced is passed as true, yet the listing below reports it false.
    ItemComponent c{std::nullopt, burger, mince, 0.25, std::nullopt, true};
    store().addItemComponent(c);
    store().addItemComponent(ItemComponent{std::nullopt, burger, bun, 2, std::nullopt, false});
    store().addItemComponent(ItemComponent{std::nullopt, other, bun, 1, std::nullopt, false});

    const auto parts = store().getItemComponents(burger);
    ASSERT_EQ(parts.size(), 2u);
    // Components come back in the order they were added, with the component item's name joined in.
    EXPECT_EQ(parts[0].componentName, "Mince");
    EXPECT_EQ(parts[0].ratio, 0.25);
    EXPECT_FALSE(parts[0].isSynced);
    EXPECT_EQ(parts[1].componentName, "Bun");

    store().clearItemComponents(burger);
    EXPECT_TRUE(store().getItemComponents(burger).empty());
    // Clearing the burger's components leaves the other pack's link to the bun.
    EXPECT_EQ(store().getItemComponents(other).size(), 1u);
    // A component naming item 999, which does not exist, is refused with SqliteError.
    EXPECT_THROW(store().addItemComponent(ItemComponent{std::nullopt, burger, 999, 1, std::nullopt, false}), SqliteError);
}

}  // namespace

// Typed, pasted or scanned search texts of any content reach the store's searches, which answer
// each one instead of failing.
TEST_F(CatalogTest, RandomSearchTextsNeverFailTheSearches) {
    // The names hold "_" and "%", which are also LIKE wildcards, so random text meets rows where
    // wildcards match literal characters.
    for (int i = 0; i < 300; ++i) add(makeItem(QStringLiteral("C%1").arg(i), QStringLiteral("Item %1 abc_%%").arg(i)));
    Fuzz fuzz;
    for (int i = 0; i < 400; ++i) {
        // Every 40th text is 60000 random bytes read as UTF-8; the rest are 30 bytes.
        QString text = QString::fromUtf8(fuzz.bytes(i % 40 == 0 ? 60000 : 30));
        // Every fifth text gets "ab", a NUL character and "cd" inserted at a random position, so
        // the search must handle an embedded NUL.
        if (i % 5 == 0) text.insert(fuzz.below(static_cast<int>(text.size()) + 1), QStringLiteral("ab") + QChar(u'\0') + "cd");
        SCOPED_TRACE(i);
        // The second ItemQuery adds category 1, which moves the search to names only.
        EXPECT_NO_THROW(store().getItems(50, ItemQuery{text}));
        EXPECT_NO_THROW(store().getItems(50, ItemQuery{text, 1}));
        EXPECT_NO_THROW(store().getMembers(MemberQuery{text, 20}));
        EXPECT_NO_THROW(store().getSuppliers(text, 0));
    }
}
