/*
 * Serves the store's item catalogue from the loaded page `items_`: in-memory views sort and filter
 * that page, while search, category and paging calls reload or extend it from DatabaseService.
 * Search text changes go through one debounce timer holding a single pending action, so
 * `_connectCatalogueTimers` must have run for a debounced reload to fire. Photos are copied into
 * `photoFolder()` before an item row is written, and a replaced photo is removed only after the
 * row update succeeds. Item and category writes hit the database first, then await
 * `_reloadAfterWrite`, which reloads and runs the chosen cloud step. `loadMoreItems` appends pages
 * after the last row it saw (`itemsPageEnd_`), guarded by `isLoadingMoreItems_`.
 */
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "providers/store/inventory_provider.h"
#include "platform/app_paths.h"
#include "providers/backoffice/back_office_rights.h"
#include "providers/store/inventory_provider_internal.h"
#include "providers/store/write_rights.h"
#include "services/cloud/cloud_service.h"
#include "services/database/database_service.h"
#include "support/app_error.h"
#include "support/async.h"
#include "support/clock.h"
#include "support/number_text.h"
#include "support/search_text.h"
#include "support/paged_rows.h"

using namespace inventorydetail;

namespace {

// Compares lowercased names so the order ignores case; callers use stable_sort, so items with
// equal names keep their loaded order.
bool byLowerName(const Item& a, const Item& b) { return a.name.toLower() < b.name.toLower(); }

// The source's extension from the last dot of its file name, dot included.
QString extensionOf(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    // Only the file name is searched, so a dot in a folder name never counts: "/a.b/photo.JPG"
    // gives ".JPG", and "/a.b/README" gives an empty string.
    const auto dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

// Current clock time in milliseconds as text, used to give each kept photo a new file name.
QString epochMillis() { return QString::number(Clock::instance().now().msecsSinceEpoch()); }

}  // namespace

QString InventoryProvider::photoFolder() { return QDir(AppPaths::documentsDir()).filePath(QStringLiteral("item_images")); }

void InventoryProvider::_connectCatalogueTimers() {
    connect(&searchDebounce_, &QTimer::timeout, this, [this] {
        // std::exchange empties the slot before the action runs, so each timeout runs the latest
        // action once, and a timeout with nothing stored does nothing.
        if (auto action = std::exchange(_searchDebounceAction, nullptr)) action();
    });
}

void InventoryProvider::_restartSearchDebounce(std::function<void()> action) {
    // Each call replaces the pending action and restarts the timer, so rapid typing reloads only
    // once, searchDebounceMs after the last keystroke.
    _searchDebounceAction = std::move(action);
    searchDebounce_.start(timing_.searchDebounceMs);
}

// ---- Views ----

QList<Item> InventoryProvider::posItems() const {
    QList<Item> out;
    for (const auto& item : items_)
        if (item.isPosItem) out.append(item);
    return out;
}

QList<Item> InventoryProvider::filteredItems() const {
    // No search or category filter is applied here; every loaded item is returned, sorted
    // case-insensitively by name.
    QList<Item> out = items_;
    std::stable_sort(out.begin(), out.end(), byLowerName);
    return out;
}

QList<Item> InventoryProvider::filteredStockItems() const {
    QList<Item> out;
    const QString needle = searchQuery_.toLower();
    for (const auto& item : items_) {
        // Matching is case-insensitive on name or code, and an empty query keeps every item; for
        // example, "ab" matches code "XAB1".
        if (needle.isEmpty() || item.name.toLower().contains(needle) || item.code.toLower().contains(needle))
            out.append(item);
    }
    // Stable sorts keep the loaded order among items with equal names or equal stock levels.
    switch (stockSortOrder_) {
    case StockSortOrder::name: std::stable_sort(out.begin(), out.end(), byLowerName); break;
    case StockSortOrder::levelAsc:
        std::stable_sort(out.begin(), out.end(),
                         [](const Item& a, const Item& b) { return a.stockQuantity < b.stockQuantity; });
        break;
    case StockSortOrder::levelDesc:
        std::stable_sort(out.begin(), out.end(),
                         [](const Item& a, const Item& b) { return a.stockQuantity > b.stockQuantity; });
        break;
    }
    return out;
}

// ---- Search, filter, paging ----

void InventoryProvider::setSearchQuery(const QString& text) {
    searchQuery_ = searchTextOf(text);
    // The reload waits for the debounce; the stored query changes at once.
    _restartSearchDebounce([this] { startDetached(loadData()); });
}

void InventoryProvider::setSelectedCategory(std::optional<qint64> categoryId) {
    selectedCategoryId_ = categoryId;
    // A category change reloads immediately, without the debounce.
    startDetached(loadData());
}

void InventoryProvider::clearSearch() {
    selectedCategoryId_.reset();
    clearSearchText();
}

void InventoryProvider::clearSearchText() {
    // The pending debounced reload is dropped so it cannot run later with the old search text.
    searchDebounce_.stop();
    _searchDebounceAction = nullptr;
    searchQuery_.clear();
    memberSearchQuery_.clear();
    supplierSearchQuery_.clear();
    startDetached(loadData());
}

void InventoryProvider::setStockSortOrder(StockSortOrder order) {
    stockSortOrder_ = order;
    notify();
}

void InventoryProvider::loadMoreItems() {
    // Re-entry is refused while a page loads; Release clears the flag on every exit, including the
    // empty-page return and an exception from getItems.
    if (isLoadingMoreItems_) return;
    isLoadingMoreItems_ = true;
    struct Release {
        bool& flag;
        ~Release() { flag = false; }
    } release{isLoadingMoreItems_};
    std::optional<ItemPageKey> after;
    // The next page is keyed after the last fetched row's (selectionCount, name, code), with the
    // current item count also passed. Before any page is appended, itemsPageEnd_ is empty and no
    // key is sent.
    if (itemsPageEnd_) after = ItemPageKey{itemsPageEnd_->selectionCount, itemsPageEnd_->name, itemsPageEnd_->code};
    auto page = DatabaseService::instance().getItems(
        kPageSize, ItemQuery{searchQuery_, selectedCategoryId_, static_cast<qint64>(items_.size()), after});
    // An empty page leaves items_ and itemsPageEnd_ unchanged and sends no notification.
    if (page.empty()) return;
    itemsPageEnd_ = page.back();
    reserveForAppendedPages(items_);
    items_.append(toList(std::move(page)));
    notify();
}

// ---- Look-ups ----

QList<Item> InventoryProvider::searchItemsForSelection(const QString& text, const std::optional<Item>& after, int limit) {
    const QString query = searchTextOf(text);
    ItemQuery filter;
    // Text that normalizes to empty leaves the query unset, so up to `limit` items of any name are
    // returned.
    if (!query.isEmpty()) filter.query = query;
    if (after) filter.after = ItemPageKey{after->selectionCount, after->name, after->code};
    return toList(DatabaseService::instance().getItems(limit, filter));
}

std::optional<Item> InventoryProvider::findItemById(qint64 id) {
    // The loaded page is searched first; items outside it are read from the database.
    for (const auto& item : items_)
        if (item.id == id) return item;
    return _readItemRow(id);
}

std::optional<Item> InventoryProvider::_readItemRow(qint64 id) {
    const auto rows = DatabaseService::instance().safeQuery(QStringLiteral("items"), QStringLiteral("id = ?"),
                                                            Json::array({id}));
    // A missing row gives nullopt; only the first row returned is used.
    if (rows.empty()) return std::nullopt;
    return Item::fromMap(rows.front());
}

std::optional<Item> InventoryProvider::findItemByBarcode(const QString& text) {
    return DatabaseService::instance().getItemByExactCodeOrBarcode(text);
}

bool InventoryProvider::checkItemCodeExists(const QString& code, std::optional<qint64> excludeId) {
    return DatabaseService::instance().checkItemCodeExists(code, excludeId);
}

QString InventoryProvider::getNextCode() { return DatabaseService::instance().generateNextItemCode(); }

QList<ItemComponent> InventoryProvider::getItemComponents(qint64 itemId) {
    return toList(DatabaseService::instance().getItemComponents(itemId));
}

// ---- Photos ----

std::optional<QString> InventoryProvider::_persistImage(const std::optional<QString>& sourcePath,
                                                        const QString& baseName) {
    // Gives nullopt for an absent or empty source, a source that is not a regular file, or a
    // failed copy. A file already inside the photo folder is returned as is, so re-saving an item
    // does not copy its own photo.
    if (!sourcePath || sourcePath->isEmpty()) return std::nullopt;
    const QString folder = photoFolder();
    QDir().mkpath(folder);
    if (isFileInFolder(*sourcePath, folder)) return sourcePath;
    if (!QFileInfo(*sourcePath).isFile()) return std::nullopt;
    // For example, base "item_42_1700000000000" and source "shot.png" give "<photo
    // folder>/item_42_1700000000000.png".
    const QString target = QDir(folder).filePath(baseName + extensionOf(*sourcePath));
    QFile source(*sourcePath);
    // QFile::copy does not overwrite an existing target; any failure is logged and the item is
    // saved without a photo.
    if (!source.copy(target)) {
        qDebug().noquote() << QStringLiteral("InventoryProvider: Error keeping photo %1: %2").arg(*sourcePath, source.errorString());
        return std::nullopt;
    }
    return target;
}

void InventoryProvider::_deleteKeptPhoto(const std::optional<QString>& path) {
    // Only files inside the photo folder are removed, so a path that points elsewhere is never
    // deleted.
    if (!path || path->isEmpty() || !isFileInFolder(*path, photoFolder())) return;
    QFile::remove(*path);
}

// ---- Item writes ----

QCoro::Task<qint64> InventoryProvider::addItem(Item item) {
    // The rights check comes before any photo copy or database insert.
    WriteRights::require(BackOfficeRights::canManage(currentCashier_, QStringLiteral("items")));
    if (item.imagePath && !item.imagePath->isEmpty())
        item.imagePath = _persistImage(item.imagePath, QStringLiteral("item_") + epochMillis());
    else
        item.imagePath.reset();
    // A new item starts with nothing reserved, no remote image and an unsynced flag, so the full
    // sync picks it up.
    item.reservedQuantity = 0;
    item.remoteImagePath.reset();
    item.isSynced = false;
    const qint64 id = DatabaseService::instance().insertItem(item);
    logAudit(AuditAction::itemCreated, QStringLiteral("Added item: %1 (%2)").arg(item.name, item.code));

    // The new id is returned only after the reload, the understock check and the scheduling of the
    // sync.
    QCoro::Task<> reloading = _reloadAfterWrite(AfterWrite::step(CloudStep::fullSync).checkingUnderstock());
    co_await std::move(reloading);
    co_return id;
}

QCoro::Task<> InventoryProvider::updateItem(Item item) {
    WriteRights::require(BackOfficeRights::canManage(currentCashier_, QStringLiteral("items")));
    // The stored version: the page's copy, else the row itself (never another item's row).
    std::optional<Item> stored;
    // If the page held duplicates, the last match wins.
    for (const auto& i : items_)
        if (i.id == item.id) stored = i;
    if (!stored && item.id) stored = _readItemRow(*item.id);
    // Falling back to the incoming item means no photo, price or name change is detected against
    // it.
    if (!stored) stored = item;

    std::optional<QString> replacedPhoto;
    // A photo is copied only when its path is set and differs from the stored one. The old photo
    // is marked for deletion only when the copy succeeded and the canonical paths differ, so
    // re-saving the same file never deletes it.
    if (item.imagePath && !item.imagePath->isEmpty() && item.imagePath != stored->imagePath) {
        const QString base = QStringLiteral("item_%1_%2").arg(item.id.value_or(0)).arg(epochMillis());
        item.imagePath = _persistImage(item.imagePath, base);
        if (item.imagePath && stored->imagePath && !stored->imagePath->isEmpty() &&
            QFileInfo(*item.imagePath).canonicalFilePath() != QFileInfo(*stored->imagePath).canonicalFilePath())
            replacedPhoto = stored->imagePath;
    } else if (item.imagePath && item.imagePath->isEmpty()) {
        // An empty path clears the photo; an unset path stays unset.
        item.imagePath.reset();
    }
    // Counters are carried over from the stored version so an edit never resets them.
    item.selectionCount = stored->selectionCount;
    item.lastSyncedAt = stored->lastSyncedAt;
    item.reservedQuantity = stored->reservedQuantity;
    item.remoteImagePath.reset();
    item.isSynced = false;

    QString notes;
    // The audit notes read, for example, "Price: 100 -> 120. Name changed. ".
    if (stored->price != item.price)
        notes += QStringLiteral("Price: %1 -> %2. ").arg(numberText(stored->price), numberText(item.price));
    if (stored->name != item.name) notes += QStringLiteral("Name changed. ");

    // The row keeps its own stock, reservation and selection count: the page copy may be stale.
    DatabaseService::instance().updateItemDetails(item);
    // The old photo is removed only after the row update returns.
    _deleteKeptPhoto(replacedPhoto);
    logAudit(AuditAction::itemUpdated, QStringLiteral("Updated item %1. ").arg(item.name) + notes);

    QCoro::Task<> reloading = _reloadAfterWrite(AfterWrite::step(CloudStep::fullSync).checkingUnderstock());
    co_await std::move(reloading);
}

QCoro::Task<> InventoryProvider::deleteItem(qint64 id) {
    // The page copy is taken before the row is deleted, because its name and photo path are needed
    // afterwards. An item not on the page is deleted without photo removal or an audit entry.
    std::optional<Item> onPage;
    for (const auto& i : items_)
        if (i.id == id) onPage = i;
    DatabaseService::instance().deleteItem(id);
    if (onPage) {
        _deleteKeptPhoto(onPage->imagePath);
        logAudit(AuditAction::itemDeleted, QStringLiteral("Deleted item: %1").arg(onPage->name));
    }
    QCoro::Task<> reloading = _reloadAfterWrite(AfterWrite::step(CloudStep::fullSync));
    co_await std::move(reloading);
}

void InventoryProvider::setItemComponents(qint64 itemId, const QList<ItemComponent>& components) {
    auto& db = DatabaseService::instance();
    // Clearing and re-adding inside one transaction replaces the whole component list at once.
    // Every row is tied to itemId and marked unsynced, whatever childItemId the given entry held.
    db.transaction([&](SqliteDb&) {
        db.clearItemComponents(itemId);
        for (const auto& given : components) {
            ItemComponent row;
            row.childItemId = itemId;
            row.componentItemId = given.componentItemId;
            row.ratio = given.ratio;
            row.isSynced = false;
            db.addItemComponent(row);
        }
    });
    notify();
    // Only the item_components module is uploaded; the item list is not reloaded.
    startDetached(cloud_.fastUplinkModule(QStringLiteral("item_components")));
}

// ---- Categories ----

QCoro::Task<> InventoryProvider::addCategory(QString name) {
    Category category;
    // The category is saved with only its name set.
    category.name = name;
    DatabaseService::instance().insertCategory(category);
    QCoro::Task<> reloading = _reloadAfterWrite(AfterWrite::step(CloudStep::fullSync));
    co_await std::move(reloading);
}

QCoro::Task<> InventoryProvider::deleteCategory(qint64 id) {
    // Category 1 takes the items of deleted categories; deleting it would take them along.
    if (id == 1) throw AppError(QStringLiteral("The default category cannot be deleted"));
    DatabaseService::instance().deleteCategory(id);
    QCoro::Task<> reloading = _reloadAfterWrite(AfterWrite::step(CloudStep::fullSync));
    co_await std::move(reloading);
}
