/*
 * Records a sale and keeps the provider's loaded state in step with it. processSale resolves each
 * given line to a catalogue item: first by id, from the loaded page or one batched read, then by
 * exact name, and last as a placeholder with id 0. It then works out member points and commits the
 * sale, its items' selection counts and an audit entry in one transaction. Follow-up work starts
 * without blocking: a queued _afterSaleUpdate re-reads the affected page rows and the member list,
 * and backup, understock, display and uplink steps are started. voidSale, the sale queries and
 * canAutoBuild all go through the same DatabaseService singleton.
 */
#include <QDebug>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <functional>

#include "providers/store/inventory_provider.h"
#include "providers/store/write_rights.h"
#include "providers/store/inventory_provider_internal.h"
#include "services/cloud/cloud_service.h"
#include "services/database/database_service.h"
#include "support/async.h"
#include "support/clock.h"
#include "support/number_text.h"

using namespace inventorydetail;

namespace {

// Stands for a line that no catalogue item matches; the recording refuses it.
Item placeholderItem(const SaleItem& line) {
    Item item;
    // Id 0 falls below the >= 1 test that picks sold ids, so such a line is kept out of the
    // selection counts and the after-sale refresh.
    item.id = 0;
    item.name = line.itemName;
    item.price = line.price;
    return item;
}

// Runs a step that follows a stored sale: its failure must not undo or fail the sale.
template <typename F>
void afterSaleStep(const char* what, F&& step) {
    // Only exceptions derived from std::exception are caught; each is logged with the step's name
    // and then dropped, so the caller carries on.
    try {
        step();
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("InventoryProvider: %1 failed after a sale:").arg(QLatin1String(what))
                             << errorText(e);
    }
}

}  // namespace

// Looks in three places and stops at the first exact, case-sensitive match: the loaded page, then
// the top search result, then a direct equality query on the items table. Returns nullopt when no
// row carries the name.
std::optional<Item> InventoryProvider::_findItemByExactName(const QString& name) {
    for (const auto& item : items_)
        if (item.name == name) return item;
    auto& db = DatabaseService::instance();
    const auto found = db.getItems(1, ItemQuery{name, std::nullopt, std::nullopt, std::nullopt});
    if (!found.empty() && found.front().name == name) return found.front();
    // The search ranks by popularity, so a busier item containing the name can come first.
    const auto rows = db.safeQuery(QStringLiteral("items"), QStringLiteral("name = ?"), Json::array({str(name)}));
    if (!rows.empty()) return Item::fromMap(rows.front());
    return std::nullopt;
}

qint64 InventoryProvider::processSale(const Sale& sale) {
    recordActivity();

    // Memo of name lookups, misses included, so each distinct name reaches the database at most
    // once per sale, even though both line resolution and the points count ask for it.
    QHash<QString, std::optional<Item>> byName;
    auto itemNamed = [&](const QString& name) -> const std::optional<Item>& {
        auto it = byName.find(name);
        if (it == byName.end()) it = byName.insert(name, _findItemByExactName(name));
        return *it;
    };

    // The lines' items: from the loaded page, the others in one read.
    QHash<qint64, Item> byId;
    {
        QSet<qint64> wanted;
        for (const auto& given : sale.items)
            if (given.itemId && *given.itemId >= 1) wanted.insert(*given.itemId);
        // remove succeeds only for an id still wanted, so a page item listed twice is taken once,
        // and whatever is left in wanted is what the page lacks.
        for (const auto& item : items_)
            if (item.id && wanted.remove(*item.id)) byId.insert(*item.id, item);
        if (!wanted.isEmpty()) {
            // One placeholder per missing id: for ids 4 and 9 the filter reads "id IN (?,?)" with
            // [4, 9]. Ids with no row stay out of byId, and their lines fall back to the name
            // lookup.
            QStringList marks;
            Json ids = Json::array();
            for (const qint64 id : std::as_const(wanted)) {
                marks << QStringLiteral("?");
                ids.push_back(id);
            }
            const auto rows = DatabaseService::instance().safeQuery(
                QStringLiteral("items"), QStringLiteral("id IN (%1)").arg(marks.join(QLatin1Char(','))), ids);
            for (const auto& row : rows) {
                Item item = Item::fromMap(row);
                byId.insert(*item.id, std::move(item));
            }
        }
    }

    QList<SaleItem> lines;
    lines.reserve(sale.items.size());
    for (const auto& given : sale.items) {
        std::optional<Item> item;
        // Resolution order per line: the id, then the exact name (also when an id was given but
        // not found), then the placeholder, so item is always set below.
        if (given.itemId && *given.itemId >= 1)
            if (auto it = byId.constFind(*given.itemId); it != byId.constEnd()) item = *it;
        if (!item) item = itemNamed(given.itemName);
        if (!item) item = placeholderItem(given);

        // Price, quantity, total and discount fields come from the given line; cost price,
        // weighting and unit come from the resolved item, so a placeholder line gets the Item
        // defaults for those.
        SaleItem line;
        line.itemId = item->id.value_or(0);
        line.itemName = given.itemName;
        line.price = given.price;
        line.qty = given.qty;
        line.total = given.total;
        line.costPrice = item->costPrice;
        line.margin = 0;
        line.isWeighted = item->isWeighted;
        line.uom = item->unit();
        line.isDiscounted = given.isDiscounted;
        line.originalPrice = given.originalPrice;
        lines.append(line);
    }

    const bool hasMember = sale.memberPhone && !sale.memberPhone->isEmpty();
    const double pointWorth = settings_.pointWorth;
    double pointsEarned = 0;
    // No member earns nothing, and Member mode earns nothing. Paying in Points spends sale.total /
    // pointWorth, so a total of 250 at worth 1.0 gives -250. Any other mode earns qty ×
    // pointsPerUnit for items that grant points, less the Points parts of a split payment: 2 units
    // at 5 points with a Points part of 30 at worth 1.5 give 10 − 20 = −10.
    if (!hasMember) {
        pointsEarned = 0;
    } else if (sale.paymentMode == QLatin1String("Points")) {
        pointsEarned = -(sale.total / pointWorth);
    } else if (sale.paymentMode == QLatin1String("Member")) {
        pointsEarned = 0;
    } else {
        for (const auto& given : sale.items) {
            // Earned points look items up by the line's name, not by the id used to build the
            // lines.
            const auto& item = itemNamed(given.itemName);
            if (item && item->grantPoints) pointsEarned += given.qty * item->pointsPerUnit;
        }
        for (const auto& part : sale.payments)
            if (part.method == QLatin1String("Points")) pointsEarned -= part.amount / pointWorth;
    }

    // The stored record takes the given sale's header but the rebuilt lines. Cashier id and name
    // fall back to the signed-in cashier only when the sale carries none, and the record starts
    // unsynced.
    Sale record;
    record.dateTime = sale.dateTime;
    record.total = sale.total;
    record.paymentMode = sale.paymentMode;
    record.payments = sale.payments;
    record.memberPhone = sale.memberPhone;
    record.isVoided = sale.isVoided;
    record.mpesaReceipt = sale.mpesaReceipt;
    record.paymentPhone = sale.paymentPhone;
    record.cashReceived = sale.cashReceived;
    record.deviceId = sale.deviceId;
    record.items = lines;
    record.cashierId = sale.cashierId;
    if (!record.cashierId && currentCashier_) record.cashierId = currentCashier_->id;
    record.cashierName = sale.cashierName;
    if (!record.cashierName && currentCashier_) record.cashierName = currentCashier_->name;
    record.isSynced = false;
    record.isDiscounted = std::any_of(sale.items.begin(), sale.items.end(), [](const SaleItem& l) { return l.isDiscounted; });
    record.detailsLoaded = false;

    auto& db = DatabaseService::instance();
    // One entry per resolved line, so an item sold on two lines appears twice; placeholder lines
    // are left out.
    QList<qint64> soldIds;
    for (const auto& line : lines)
        if (line.itemId.value_or(0) >= 1) soldIds.append(*line.itemId);

    // The sale, its items' selection counts and its audit entry are one commit: a crash or a
    // failure in between leaves none of them.
    const qint64 id = db.transaction([&](SqliteDb&) {
        const qint64 saleId = db.recordSale(record, pointsEarned);
        db.incrementItemSelectionCounts(soldIds);
        AuditLog entry;
        entry.dateTime = Clock::instance().now();
        entry.action = enumName(AuditAction::saleCreated);
        entry.details = QStringLiteral("Sale #%1 created. Total: KSh %2").arg(saleId).arg(numberText(sale.total));
        if (currentCashier_) entry.cashierId = currentCashier_->id;
        db.insertAuditLog(entry, true);
        return saleId;
    });
    auditLogsStale_ = true;  // read when next asked for
    if (settings_.autoBackup) startDetached(backupNow(), QStringLiteral("InventoryProvider: backup after a sale failed:"));
    std::optional<QString> memberPhone;
    if (hasMember) memberPhone = sale.memberPhone;
    // Queued, so the refresh runs from the event loop after this call returns; the QPointer skips
    // it if the provider was destroyed before then. The ids and phone are captured by value
    // because the locals are gone by that time.
    QMetaObject::invokeMethod(this, [self = QPointer<InventoryProvider>(this), soldIds, memberPhone] {
        if (self) self->_afterSaleUpdate(soldIds, memberPhone);
    }, Qt::QueuedConnection);
    // These run after the commit and before the queued refresh, so listeners hear of the sale
    // before the page rows are re-read.
    notify();
    _checkUnderstock();
    startCustomerDisplay();
    startDetached(cloud_.fastUplinkModule(QStringLiteral("sales")));
    if (hasMember) {
        startDetached(cloud_.fastUplinkModule(QStringLiteral("members")));
        startDetached(cloud_.fastUplinkModule(QStringLiteral("member_transactions")));
    }
    // The id returned is the one recordSale produced inside the transaction.
    return id;
}

void InventoryProvider::_afterSaleUpdate(const QList<qint64>& soldIds, const std::optional<QString>& memberPhone) {
    afterSaleStep("refresh", [&] {
        auto& db = DatabaseService::instance().database();
        // The page's rows the sale changed: its items and, through automatic builds, their
        // components (and theirs). Each is read again in place; rows gone drop out.
        if (!soldIds.isEmpty() && !items_.isEmpty()) {
            // Both id lists are joined as plain comma-separated numbers, e.g. sold ids 7 and 12
            // give "7,12".
            std::string sold;
            for (const qint64 id : soldIds) sold += (sold.empty() ? "" : ",") + std::to_string(id);
            std::string shown;
            for (const auto& item : items_)
                if (item.id) shown += (shown.empty() ? "" : ",") + std::to_string(*item.id);
            // Both lists are numbers of this process; they differ from call to call, so the
            // statement is not cached.
            const std::string sql =
                "WITH RECURSIVE touched(id) AS (SELECT id FROM items WHERE id IN (" + sold +
                ") UNION SELECT ic.componentItemId FROM item_components ic JOIN touched t ON ic.childItemId = t.id) "
                "SELECT * FROM items WHERE id IN (" + shown + ") AND id IN (SELECT id FROM touched)";
            QHash<qint64, Item> fresh;
            SqliteStatement st = db.prepare(sql);
            while (st.step()) {
                Item item = Item::fromMap(st.row());
                fresh.insert(*item.id, std::move(item));
            }
            QSet<qint64> touchedIds(soldIds.cbegin(), soldIds.cend());
            QList<Item> page;
            page.reserve(items_.size());
            for (auto& item : items_) {
                // Page rows without an id are dropped from the rebuilt page.
                if (!item.id) continue;
                if (auto it = fresh.constFind(*item.id); it != fresh.constEnd()) {
                    page.append(*it);
                } else if (!touchedIds.contains(*item.id)) {
                    page.append(std::move(item));  // not changed by the sale (a sold row not found is gone)
                }
            }
            items_ = std::move(page);
            // Bumped so consumers comparing the serial see the page as changed.
            ++itemsSerial_;
        }
        // A sale to a member changed their points or credit: the list is read again for the
        // current search from its first page. Other sales leave every member as it was.
        if (memberPhone) {
            // hasMoreMembers_ is set only when the first page came back full.
            memberOffset_ = 0;
            members_ = _readMembers(memberSearchQuery_, 0);
            hasMoreMembers_ = members_.size() == kPageSize;
        }
    });
    notify();
}

QCoro::Task<> InventoryProvider::voidSale(qint64 saleId, QString reason) {
    // The right is checked first, before the void, the audit entry and the reload that follow.
    WriteRights::require(WriteRights::holds(currentCashier_, QStringLiteral("can_void_sale")));
    DatabaseService::instance().voidSale(saleId, reason);
    logAudit(AuditAction::saleVoided, QStringLiteral("Sale #%1 was VOIDED. Reason: %2").arg(saleId).arg(reason));
    const QStringList modules{QStringLiteral("sales")};
    // The reload is asked to upload the sales module and to check understock once the store has
    // changed.
    QCoro::Task<> reloading = _reloadAfterWrite(AfterWrite::step(CloudStep::upload, modules).checkingUnderstock());
    co_await std::move(reloading);
}

QList<Sale> InventoryProvider::getFilteredSales(bool loadDetails, const SalesFilter& filter) {
    // loadDetails overrides whatever the filter carried, and the filter's limit is passed
    // separately as the row count.
    SalesQuery query = filter;
    query.loadDetails = loadDetails;
    return toList(DatabaseService::instance().getSales(filter.limit, query));
}

Sale InventoryProvider::loadSaleDetails(const Sale& sale) {
    // A sale whose details are already loaded is returned as given, sparing a read.
    if (sale.detailsLoaded) return sale;
    return DatabaseService::instance().getSaleDetails(sale);
}

bool InventoryProvider::canAutoBuild(qint64 itemId, double quantity) {
    // Items on the current build path: an item among its own components can never be
    // built (the sale would refuse it), and following it would recurse without end.
    QSet<qint64> path;
    // Returns true when the item's stock covers the wanted amount within 0.0001, or when every
    // component can cover its share of the shortfall from stock or by being built in turn.
    // Example: want 5 of an item holding 2 with a component ratio of 0.5; need is 0.5 × 3 = 1.5,
    // met by a part holding 1.5 or one that can be built up to it.
    std::function<bool(qint64, double)> check = [&](qint64 id, double wanted) {
        const auto item = findItemById(id);
        if (!item || !item->autoBuildEnabled) return false;
        if (item->stockQuantity >= wanted - 0.0001) return true;
        // The path test follows the stock test, so an item already on the path still passes when
        // its stock is enough.
        if (path.contains(id)) return false;
        const auto components = getItemComponents(id);
        if (components.isEmpty()) return false;
        path.insert(id);
        bool all = true;
        for (const auto& component : components) {
            const auto part = findItemById(component.componentItemId);
            // A missing component item fails the whole build.
            if (!part) { all = false; break; }
            const double need = component.ratio * (wanted - item->stockQuantity);
            const bool sufficient = part->stockQuantity >= need - 0.0001 ||
                                    (part->autoBuildEnabled && check(component.componentItemId, need));
            if (!sufficient) { all = false; break; }
        }
        // Removed on every exit from the loop, breaks included, so a sibling branch may pass
        // through the same item again.
        path.remove(id);
        return all;
    };
    return check(itemId, quantity);
}
