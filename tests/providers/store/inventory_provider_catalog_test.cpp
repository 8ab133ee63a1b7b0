/*
 * Tests the inventory provider's catalogue against a real store that the ProviderTest fixture
 * builds. The areas covered are the item page and its paging, debounced and sanitised search,
 * filtered views, lookups, the whole-store picker, item writes with photo copies, components and
 * categories, and the cloud stock step. CatalogTest adds helpers that write picture files, list
 * the photo folder, build valid items and read items back from the loaded page. Most tests seed
 * rows, call start() to build the provider, then check page contents, audit rows, files on disk
 * and the fake cloud's counters.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/app_paths.h"
#include "providers/store/item_picker_search.h"
#include "providers/store/provider_fixture.h"

// Forwards to two of the provider's underscore-prefixed members so a test can run the cloud stock
// step or the sync-and-reload directly, without waiting for their usual triggers.
struct InventoryProviderTestAccess {
    static void stockStep(InventoryProvider& p, const QStringList& modules) { p._stockCloudStep(modules); }
    static void syncAndReload(InventoryProvider& p) { p._syncAndReload(); }
};

namespace {

struct CatalogTest : ProviderTest {
    // The folder under the documents directory where the provider keeps its own copies of item
    // photos; the tests expect copies there and nowhere else.
    QString photoFolder() { return QDir(AppPaths::documentsDir()).filePath("item_images"); }
    // Writes a three-byte file so the provider has a real source to copy. The folder argument may
    // hold slashes, so a test can nest a path that merely contains the photo folder's text.
    QString picture(const QString& name, const QString& folder = "pictures") {
        // The parent must exist first, or opening the file for writing fails and no picture is
        // made.
        QDir().mkpath(env.path(folder));
        const QString path = env.path(folder + "/" + name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("img");
        return path;
    }
    // Plain files only, sorted by name, so a comparison with an expected QStringList does not
    // depend on directory order.
    QStringList photos() { return QDir(photoFolder()).entryList(QDir::Files, QDir::Name); }
    // Reads the loaded page, not the store. A missing item records a non-fatal failure and returns
    // a default Item, so the test goes on to report its other checks.
    Item pageItem(qint64 id) {
        for (const auto& i : provider->items())
            if (i.id == id) return i;
        ADD_FAILURE() << "item " << id << " not on the page";
        return {};
    }
    // A minimal item that the write paths accept; its code and name appear in the audit texts that
    // the tests check.
    Item newItem(const QString& name, const QString& code) {
        Item item;
        item.name = name;
        item.code = code;
        item.price = 100;
        item.categoryId = 1;
        item.stockQuantity = 10;
        return item;
    }
    QStringList names(const QList<Item>& items) {
        QStringList out;
        for (const auto& i : items) out << i.name;
        return out;
    }
};

// ---- Page, search and views ----

TEST_F(CatalogTest, ThePageHoldsTheFiftyMostChosenItemsAndFollowsTheCategory) {
    const qint64 fruit = db().insert("categories", Json{{"name", "Fruit"}});
    // Zero-padded names make text order match number order. With i % 3, selection counts cycle 0,
    // 1, 2, so 18 items have count 2, the highest.
    for (int i = 0; i < 55; ++i)
        addItem(QStringLiteral("Item %1").arg(i, 2, 10, QLatin1Char('0')), 10, 100, Json{{"selectionCount", i % 3}});
    addItem("Apple", 10, 100, Json{{"categoryId", fruit}});
    auto& p = start();
    ASSERT_EQ(p.items().size(), 50);
    // Items are ordered by selection count descending, then by name. "Item 02" is the lowest-named
    // item with count 2.
    EXPECT_EQ(p.items().first().name, "Item 02");  // selection count 2 first, then by name

    p.setSelectedCategory(fruit);
    processEvents();
    EXPECT_EQ(names(p.items()), QStringList{"Apple"});

    const int before = notifications;
    // Once the page holds every match, loading more changes nothing and sends no change
    // notification.
    p.loadMoreItems();  // past the end
    EXPECT_EQ(p.items().size(), 1);
    EXPECT_EQ(notifications, before);

    p.clearSearch();
    processEvents();
    EXPECT_EQ(p.items().size(), 50);
    p.loadMoreItems();
    // The second page adds the remaining 6 of the 56 items (55 numbered plus Apple).
    EXPECT_EQ(p.items().size(), 56);
}

// Emptying the search texts keeps the chosen category and reloads its page; clearing the
// search drops both.
TEST_F(CatalogTest, ClearingTheTextKeepsTheCategoryClearingTheSearchDropsIt) {
    const qint64 fruit = db().insert("categories", Json{{"name", "Fruit"}});
    addItem("Apple", 10, 100, Json{{"categoryId", fruit}});
    addItem("Avocado", 10, 100, Json{{"categoryId", fruit}});
    addItem("Bread");
    // A short debounce keeps the waits below brief.
    auto& p = start({.searchDebounceMs = 10});
    p.setSelectedCategory(fruit);
    p.setSearchQuery("avo");
    // "avo" matches only Avocado within Fruit; the wait also requires loading to be over.
    ASSERT_TRUE(waitFor([&] { return !p.isLoading() && p.items().size() == 1; }));

    p.clearSearchText();
    ASSERT_TRUE(waitFor([&] { return !p.isLoading(); }));
    EXPECT_EQ(p.searchQuery(), "");
    EXPECT_EQ(p.selectedCategoryId(), std::optional<qint64>(fruit));
    EXPECT_EQ(names(p.items()), (QStringList{"Apple", "Avocado"}));

    p.clearSearch();
    ASSERT_TRUE(waitFor([&] { return !p.isLoading(); }));
    EXPECT_EQ(p.selectedCategoryId(), std::nullopt);
    EXPECT_EQ(p.items().size(), 3);
}

// A sale between two page loads moves an item not yet loaded to the top; the next page still
// starts right after the last item read, so nothing already loaded comes twice.
TEST_F(CatalogTest, AFurtherPageFollowsTheLastItemReadEvenWhenTheOrderMoved) {
    // Every item starts with the same selection count, so the page order is by name alone: Items
    // 00 to 49 come first.
    for (int i = 0; i < 56; ++i) addItem(QStringLiteral("Item %1").arg(i, 2, 10, QLatin1Char('0')));
    auto& p = start();
    ASSERT_EQ(p.items().size(), 50);
    // Item 52 now sorts before every loaded item. A next page taken by position would repeat Item
    // 49 and drop another. Reading after the last item read yields 50, 51, 53, 54, 55.
    db().execute("UPDATE items SET selectionCount = 3 WHERE name = 'Item 52'");
    p.loadMoreItems();
    QSet<qint64> ids;
    for (const auto& item : p.items()) ids.insert(*item.id);
    // A repeated id would make the set smaller than the list.
    EXPECT_EQ(ids.size(), p.items().size());
    EXPECT_EQ(names(p.items().mid(50)), (QStringList{"Item 50", "Item 51", "Item 53", "Item 54", "Item 55"}));
}

TEST_F(CatalogTest, TypingReloadsOnceAfterTheDebounce) {
    addItem("Cabbage");
    addItem("Carrot");
    auto& p = start({.searchDebounceMs = 200});
    int loads = 0;
    bool wasLoading = false;
    // Counts each change from not loading to loading as one load, so repeated change signals
    // during one load count once.
    QObject::connect(&p, &InventoryProvider::changed, [&] {
        if (p.isLoading() && !wasLoading) ++loads;
        wasLoading = p.isLoading();
    });
    // Each edit comes 10 ms after the last, well inside the 200 ms debounce, so the timer restarts
    // and no load starts yet.
    p.setSearchQuery("c");
    processEvents(10);
    p.setSearchQuery("ca");
    processEvents(10);
    p.setSearchQuery("cab");
    // The query text updates at once; only the reload waits.
    EXPECT_EQ(p.searchQuery(), "cab");
    EXPECT_EQ(loads, 0);
    ASSERT_TRUE(waitFor([&] { return loads > 0 && !p.isLoading(); }));
    // Waits past another debounce window to show that no second load follows.
    processEvents(300);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(names(p.filteredItems()), QStringList{"Cabbage"});
}

// Pasted or hostile search texts: a NUL used to cut the index query short ("unterminated
// string"), long runs of wildcards were "too complex" for LIKE, and either failed the whole load.
TEST_F(CatalogTest, SearchTextsAreCleanedAndNeverFailTheLoad) {
    addItem("abcd");
    addItem("Cabbage");
    auto& p = start();
    struct Case {
        const char* name;
        QString typed;
        QString kept;
        QStringList found;
    };
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
    // Kept text is cut to 256 UTF-16 units: 60,000 underscores keep 256, and "ab" plus 9,998 x
    // keep "ab" plus 254. The results show that % still matches any name, while 256 underscores
    // match neither short name.
    const Case cases[] = {
        {"NUL inside", QString::fromUtf16(u"ab\0cd", 5), "abcd", {"abcd"}},
        {"NUL first and last", QString::fromUtf16(u"\0cab\0", 5), "cab", {"Cabbage"}},
        {"60,000 underscores", QString(60000, '_'), QString(256, '_'), {}},
        {"60,000 percent signs", QString(60000, '%'), QString(256, '%'), {"abcd", "Cabbage"}},
        {"10,000 characters", "ab" + QString(9998, 'x'), "ab" + QString(254, 'x'), {}},
        {"a character is not split", QString(255, 'a') + smile, QString(255, 'a'), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        p.setSearchQuery(c.typed);
        EXPECT_EQ(p.searchQuery(), c.kept);
        // Each case reloads, so a bad text would show up as a failed load or a search error rather
        // than only in the kept query.
        reload();
        EXPECT_EQ(logCount("LOAD_DATA_FAILED"), 0);
        EXPECT_FALSE(p.searchError().has_value()) << p.searchError()->toStdString();
        EXPECT_EQ(names(p.filteredItems()), c.found);
        // Cashiers are loaded even when the search finds nothing, so the rest of the load ran.
        EXPECT_FALSE(p.cashiers().isEmpty());
    }
    // The store's own readers clean what other callers pass too.
    auto& store = DatabaseService::instance();
    // Called with no provider in between, the store's own readers also cap and clean texts that
    // other callers pass.
    EXPECT_EQ(store.getItems(50, ItemQuery{QString(60000, '_') + QChar(u'\0') + "abc"}).size(), 0u);
    EXPECT_EQ(store.getMembers(MemberQuery{QString(60000, '%')}).size(), 0u);
    EXPECT_EQ(store.getSuppliers(QString(60000, '_')).size(), 0);
}

TEST_F(CatalogTest, AFailedSearchShowsItsErrorAndTheRestStillLoads) {
    addItem("Cabbage");
    auto& p = start();
    p.setSearchQuery("cab");
    // Dropping the search index table makes only the text search fail; the other reads in the same
    // load still work.
    db().exec("DROP TABLE items_search");  // the index query now fails
    reload();
    EXPECT_EQ(logCount("LOAD_DATA_FAILED"), 0);
    QFile log(LoggerService::instance().logFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The failure is logged exactly once as SEARCH_FAILED, not as LOAD_DATA_FAILED.
    EXPECT_EQ(QString::fromUtf8(log.readAll()).count("SEARCH_FAILED"), 1);
    ASSERT_TRUE(p.searchError().has_value());
    EXPECT_TRUE(p.searchError()->startsWith("Search failed: ")) << p.searchError()->toStdString();
    EXPECT_TRUE(p.items().isEmpty());
    EXPECT_FALSE(p.cashiers().isEmpty());
    EXPECT_FALSE(p.categories().isEmpty());
    // An empty query does not use the index, so the error clears and the plain page loads again.
    p.setSearchQuery("");
    reload();
    EXPECT_FALSE(p.searchError().has_value());
    EXPECT_EQ(names(p.items()), QStringList{"Cabbage"});
}

TEST_F(CatalogTest, ViewsFilterAndSortThePage) {
    // The second argument is the stock level, which the level sort below orders by: cabbage 3,
    // Banana 9, Onion 1.
    addItem("cabbage", 3);
    addItem("Banana", 9, 100, Json{{"code", "AB-7"}});
    addItem("Onion", 1, 100, Json{{"barcode", "ab123"}, {"isPosItem", 0}});
    auto& p = start();
    // Name order ignores case, so "cabbage" comes between Banana and Onion.
    EXPECT_EQ(names(p.filteredItems()), (QStringList{"Banana", "cabbage", "Onion"}));
    // Onion has isPosItem 0, so the point-of-sale view leaves it out.
    EXPECT_EQ(names(p.posItems()).size(), 2);
    EXPECT_FALSE(names(p.posItems()).contains("Onion"));

    // Banana matches by its code "AB-7" and cabbage by its name, with case ignored.
    p.setSearchQuery("ab");  // no reload yet: the stock view filters the page itself
    EXPECT_EQ(names(p.filteredStockItems()), (QStringList{"Banana", "cabbage"}));
    // Ascending level puts cabbage (3) before Banana (9); descending reverses it.
    p.setStockSortOrder(StockSortOrder::levelAsc);
    EXPECT_EQ(names(p.filteredStockItems()), (QStringList{"cabbage", "Banana"}));
    p.setStockSortOrder(StockSortOrder::levelDesc);
    EXPECT_EQ(names(p.filteredStockItems()), (QStringList{"Banana", "cabbage"}));
}

TEST_F(CatalogTest, LookUpsReadThePageThenTheStore) {
    const qint64 a = addItem("Milk", 10, 60, Json{{"barcode", "600123"}});
    auto& p = start();
    // Bread is added after start, so it exists only in the store and the lookups must fall back to
    // it.
    const qint64 b = addItem("Bread");
    ASSERT_TRUE(p.findItemById(a));
    ASSERT_TRUE(p.findItemById(b));
    EXPECT_EQ(p.findItemById(b)->name, "Bread");
    EXPECT_FALSE(p.findItemById(9999));
    EXPECT_EQ(p.findItemByBarcode("600123")->id, a);
    // The fixture's default code for Bread is "C-Bread"; the barcode lookup finds it by that code.
    EXPECT_EQ(p.findItemByBarcode("C-Bread")->id, b);
    // A prefix of a barcode is not a match.
    EXPECT_FALSE(p.findItemByBarcode("60012"));
    EXPECT_TRUE(p.checkItemCodeExists("C-Milk", std::nullopt));
    // Passing the item's own id leaves its own code out of the clash check.
    EXPECT_FALSE(p.checkItemCodeExists("C-Milk", a));
    EXPECT_EQ(p.searchItemsForSelection({}, std::nullopt, 50).size(), 2);
}

// Pickers search the whole store: past the first 2,000 items one is found by its name, code or
// barcode, a picker that leaves out services never offers one, and scrolling reads every kept
// item once, in the items page's order.
TEST_F(CatalogTest, APickerSearchesTheWholeStoreAPageAtATime) {
    {
        // One transaction for 2,600 inserts keeps the seeding fast.
        SqliteTransaction tx(db());
        for (int i = 1; i <= 2600; ++i) {
            // Items with i % 10 == 3 are services (260 of them), and selection counts cycle 0 to
            // 6, so the order is mixed across the whole range.
            addItem(QStringLiteral("Stock line %1").arg(i, 4, 10, QLatin1Char('0')), 1, 100,
                    Json{{"code", str(QStringLiteral("SL-%1").arg(i))},
                         {"barcode", str(QStringLiteral("77%1").arg(i, 6, 10, QLatin1Char('0')))},
                         {"isService", i % 10 == 3 ? 1 : 0},
                         {"selectionCount", i % 7}});
        }
        tx.commit();
    }
    auto& p = start(InventoryProvider::Timing{.searchDebounceMs = 1});
    // The picker keeps only non-service items.
    ItemPickerSearch search(p, [](const Item& i) { return !i.isService; });

    struct Case {
        const char* typed;
        QStringList found;
    } const cases[] = {
        {"stock line 2500", {"Stock line 2500"}},
        {"SL-2500", {"Stock line 2500"}},
        {"77002500", {"Stock line 2500"}},
        {"Stock line 2503", {}},  // a service
        {"no such thing", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        search.setQuery(c.typed);
        // A new query first puts the picker into a waiting state, and the search runs later.
        EXPECT_TRUE(search.isWaiting());
        ASSERT_TRUE(waitFor([&] { return !search.isWaiting(); }));
        EXPECT_EQ(names(search.items()), c.found);
        // One match fits on one page, so no further page is offered.
        EXPECT_FALSE(search.canLoadMore());
    }

    search.setQuery({});
    // flush runs the pending empty query at once instead of after the debounce.
    search.flush();
    EXPECT_GE(search.items().size(), ItemPickerSearch::kPageSize);  // a page of kept items at least
    int pages = 1;
    // The cap of 100 pages stops the loop if canLoadMore never turns false.
    while (search.canLoadMore() && pages < 100) {
        search.loadMore();
        ++pages;
    }
    const QList<Item>& all = search.items();
    // 2,600 items less the 260 services leaves 2,340 kept items.
    ASSERT_EQ(all.size(), 2600 - 260);
    QSet<qint64> ids;
    for (int i = 0; i < all.size(); ++i) {
        ids.insert(*all[i].id);
        EXPECT_FALSE(all[i].isService);
        if (i > 0) {
            const Item& a = all[i - 1];
            const Item& b = all[i];
            // Consecutive items follow the page order: higher selection count first, then name.
            // Zero-padded names make this a strict order with no ties.
            EXPECT_TRUE(a.selectionCount > b.selectionCount ||
                        (a.selectionCount == b.selectionCount && a.name < b.name))
                << a.name.toStdString() << " before " << b.name.toStdString();
        }
    }
    EXPECT_EQ(ids.size(), all.size());
}

// ---- Item writes and photos ----

TEST_F(CatalogTest, AddingAnItemKeepsACopyOfItsPhoto) {
    auto& p = start();
    loginAdmin();
    Item item = newItem("Sugar", "ITM-0001");
    item.imagePath = picture("sugar.JPG");
    const qint64 id = runTask(p.addItem(item));
    // The copy is named from the clock's milliseconds, and the original extension keeps its case
    // ("JPG").
    const QString expected = QStringLiteral("item_%1.JPG").arg(env.clock().now().msecsSinceEpoch());
    EXPECT_EQ(photos(), QStringList{expected});
    EXPECT_EQ(pageItem(id).imagePath, QDir(photoFolder()).filePath(expected));
    // A new row is written as not yet synced.
    EXPECT_EQ(value("SELECT isSynced FROM items WHERE id = ?", {id}), 0);
    EXPECT_EQ(auditRows().back()["details"], "Added item: Sugar (ITM-0001)");
    EXPECT_EQ(auditRows().back()["action"], "itemCreated");
    processEvents();
    // The full sync after the write runs only once events are processed.
    EXPECT_EQ(cloud->fullSyncs, 1);

    // Already kept: stored as it is. Missing: stored without a photo.
    Item kept = newItem("Salt", "ITM-0002");
    // A path already inside the photo folder is stored as it is, without a second copy.
    kept.imagePath = QDir(photoFolder()).filePath(expected);
    EXPECT_EQ(pageItem(runTask(p.addItem(kept))).imagePath, kept.imagePath);
    Item missing = newItem("Rice", "ITM-0003");
    missing.imagePath = env.path("nowhere.png");
    EXPECT_FALSE(pageItem(runTask(p.addItem(missing))).imagePath);
    // Only the first copy exists: the kept path was reused and the missing source produced
    // nothing.
    EXPECT_EQ(photos().size(), 1);
}

TEST_F(CatalogTest, APathThatOnlyNamesThePhotoFolderIsCopied) {
    auto& p = start();
    loginAdmin();
    // The folder's path as text inside another folder's path is not the folder.
    const QString lookalike = picture("x.png", "elsewhere" + photoFolder());
    Item item = newItem("Tea", "ITM-0009");
    item.imagePath = lookalike;
    const qint64 id = runTask(p.addItem(item));
    EXPECT_NE(pageItem(id).imagePath, lookalike);
    EXPECT_TRUE(pageItem(id).imagePath->startsWith(photoFolder() + "/item_"));
}

TEST_F(CatalogTest, UpdatingThePhotoReplacesTheOldFileOnlyOnceTheRowIsWritten) {
    auto& p = start();
    loginAdmin();
    Item item = newItem("Sugar", "ITM-0001");
    item.imagePath = picture("a.png");
    const qint64 id = runTask(p.addItem(item));
    const QString first = *pageItem(id).imagePath;

    // The same photo: nothing copied or deleted.
    Item same = pageItem(id);
    // An unchanged path copies nothing and deletes nothing.
    runTask(p.updateItem(same));
    EXPECT_EQ(photos().size(), 1);

    // A new photo: kept as item_<id>_<ms><ext>, the old file goes.
    env.clock().advanceMSecs(5);
    Item changed = pageItem(id);
    changed.imagePath = picture("shop.PNG");
    runTask(p.updateItem(changed));
    // Photos replaced on update are named with the item id as well as the time.
    const QString second = QStringLiteral("item_%1_%2.PNG").arg(id).arg(env.clock().now().msecsSinceEpoch());
    EXPECT_EQ(photos(), QStringList{second});
    EXPECT_FALSE(QFile::exists(first));

    // A new photo that cannot be kept: the row loses it, the old file stays.
    Item lost = pageItem(id);
    // This file is never created, so the copy cannot be made.
    lost.imagePath = env.path("gone.png");
    runTask(p.updateItem(lost));
    EXPECT_FALSE(pageItem(id).imagePath);
    EXPECT_EQ(photos(), QStringList{second});
}

TEST_F(CatalogTest, AFailedUpdateKeepsTheOldPhoto) {
    auto& p = start();
    loginAdmin();
    Item item = newItem("Sugar", "ITM-0001");
    item.imagePath = picture("a.png");
    const qint64 id = runTask(p.addItem(item));
    const QString old = *pageItem(id).imagePath;
    // The trigger aborts every update of an item row, so the write fails after the new photo was
    // chosen.
    db().execute("CREATE TRIGGER refuse BEFORE UPDATE ON items BEGIN SELECT RAISE(ABORT, 'refused'); END");
    Item changed = pageItem(id);
    changed.imagePath = picture("b.png");
    EXPECT_THROW(runTask(p.updateItem(changed)), std::exception);
    EXPECT_TRUE(QFile::exists(old));
    // Only the add's audit row exists; a failed update writes none.
    EXPECT_EQ(auditRows().size(), 1u);
}

TEST_F(CatalogTest, AnOldPhotoOutsideThePhotoFolderIsNeverDeleted) {
    const QString outside = picture("mine.png");
    const qint64 id = addItem("Sugar", 10, 100, Json{{"imagePath", str(outside)}});
    auto& p = start();
    loginAdmin();
    Item changed = pageItem(id);
    changed.imagePath = picture("new.png");
    runTask(p.updateItem(changed));
    EXPECT_TRUE(QFile::exists(outside));
    runTask(p.deleteItem(id));
    // The new photo was copied into the photo folder, so deleting the item leaves the user's
    // source file alone.
    EXPECT_TRUE(QFile::exists(changed.imagePath.value()));  // the source the user picked
}

TEST_F(CatalogTest, UpdateAuditTextsNameThePriceAndNameChanges) {
    // The seeded selection count and reservation must survive an update that sends other values.
    const qint64 id = addItem("Sugar", 10, 100, Json{{"selectionCount", 7}, {"reservedQuantity", 2.0}});
    auto& p = start();
    loginAdmin();
    Item stockOnly = pageItem(id);
    stockOnly.stockQuantity = 20;
    stockOnly.selectionCount = 0;
    stockOnly.reservedQuantity = 0;
    // The stock, selection count and reservation sent here are ignored by the update.
    runTask(p.updateItem(stockOnly));
    EXPECT_EQ(auditRows().back()["details"], "Updated item Sugar. ");
    EXPECT_EQ(auditRows().back()["action"], "itemUpdated");
    EXPECT_EQ(pageItem(id).stockQuantity, 10);  // stock moves only through stock movements
    EXPECT_EQ(pageItem(id).selectionCount, 7);
    EXPECT_EQ(pageItem(id).reservedQuantity, 2.0);

    Item renamed = pageItem(id);
    renamed.name = "Brown Sugar";
    renamed.price = 120;
    runTask(p.updateItem(renamed));
    // Prices appear with one decimal, and a rename is noted without the old name.
    EXPECT_EQ(auditRows().back()["details"], "Updated item Brown Sugar. Price: 100.0 -> 120.0. Name changed. ");
    processEvents();
    // Each of the two updates led to one full sync.
    EXPECT_EQ(cloud->fullSyncs, 2);
}

TEST_F(CatalogTest, DeletingAnItemOnThePageRemovesItsPhotoAndIsAudited) {
    auto& p = start();
    loginAdmin();
    Item item = newItem("Sugar", "ITM-0001");
    item.imagePath = picture("a.png");
    const qint64 id = runTask(p.addItem(item));
    runTask(p.deleteItem(id));
    EXPECT_TRUE(photos().isEmpty());
    EXPECT_EQ(auditRows().back()["details"], "Deleted item: Sugar");
    EXPECT_EQ(auditRows().back()["action"], "itemDeleted");

    const auto audits = auditRows().size();
    // A query that matches nothing leaves the page empty, so the next item is not on it.
    p.setSearchQuery("zzz");
    runTask(p.loadData());
    const qint64 hidden = addItem("Hidden");
    runTask(p.deleteItem(hidden));
    // Deleting an item that is not on the page removes its row but adds no audit row.
    EXPECT_EQ(auditRows().size(), audits);
    EXPECT_EQ(value("SELECT COUNT(*) FROM items WHERE id = ?", {hidden}), 0);
}

TEST_F(CatalogTest, ComponentsAndCategories) {
    const qint64 box = addItem("Box");
    const qint64 part = addItem("Part");
    auto& p = start();
    ItemComponent c;
    c.componentItemId = part;
    c.ratio = 2;
    p.setItemComponents(box, {c});
    ASSERT_EQ(p.getItemComponents(box).size(), 1);
    EXPECT_EQ(p.getItemComponents(box).first().ratio, 2);
    // Setting components uploads just the item_components module.
    EXPECT_EQ(cloud->uplinks, QStringList{"item_components"});
    p.setItemComponents(box, {});
    EXPECT_TRUE(p.getItemComponents(box).isEmpty());

    runTask(p.addCategory("Drinks"));
    ASSERT_EQ(p.categories().size(), 2);
    const qint64 drinks = *p.categories().last().id;
    // The item is moved into the new category so that the delete has an item to reassign.
    db().execute("UPDATE items SET categoryId = ? WHERE id = ?", {drinks, box});
    runTask(p.deleteCategory(drinks));
    EXPECT_EQ(p.categories().size(), 1);
    // Items of a deleted category fall back to category 1.
    EXPECT_EQ(value("SELECT categoryId FROM items WHERE id = ?", {box}), 1);
}

// ---- Cloud steps ----

TEST_F(CatalogTest, TheGovernanceModeDecidesTheStockStep) {
    auto& p = start();
    // In "unified" mode the stock step uploads the listed modules as given and starts no full
    // sync.
    env.prefs().setString("stock_governance_mode", "unified");
    reload();
    InventoryProviderTestAccess::stockStep(p, {"stock_adjustments", "items"});
    processEvents();
    EXPECT_EQ(cloud->uplinks, (QStringList{"stock_adjustments", "items"}));
    EXPECT_EQ(cloud->fullSyncs, 0);

    // The mode check is case-sensitive: "Unified" with a capital U acts like "isolated".
    for (const char* mode : {"isolated", "Unified"}) {
        SCOPED_TRACE(mode);
        env.prefs().setString("stock_governance_mode", mode);
        reload();
        // Cleared so that only uploads from this round are counted.
        cloud->uplinks.clear();
        const int syncs = cloud->fullSyncs;
        const int before = notifications;
        InventoryProviderTestAccess::stockStep(p, {"stock_adjustments"});
        processEvents();
        EXPECT_TRUE(cloud->uplinks.isEmpty());
        EXPECT_EQ(cloud->fullSyncs, syncs + 1);
        // A full sync here is followed by a full reload, which sends change notifications.
        EXPECT_GT(notifications, before);  // the full load that follows
    }
}

}  // namespace
