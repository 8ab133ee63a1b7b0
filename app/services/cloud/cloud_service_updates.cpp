// The cloud's stock levels, member balances and suppliers applied to the local tables, and
// the catalogue self-audit of missing pictures.
#include <QDebug>
#include <QFileInfo>

#include "services/cloud/cloud_service.h"
#include "services/cloud/cloud_service_internal.h"
#include "services/database/database_service.h"
#include "support/app_error.h"
#include "support/clock.h"

using cloud::idOf;
using cloud::numberOf;

namespace {

// Writes each update's "qty" into the item's stockQuantity inside one transaction, but only when
// the local row has isSynced equal to 1. Every row written by one call gets the same lastSyncedAt,
// taken before the transaction starts.
void writeStockLevels(const Json& updates) {
    const QString now = Clock::instance().now().toIso();
    DatabaseService::instance().transaction([&](SqliteDb& db) {
        for (const Json& e : updates) {
            const qint64 id = idOf(e, "id");
            // Entries whose id comes out as 0 are skipped quietly, unlike the logged skip below.
            if (id == 0) continue;
            const auto item = db.queryOne("SELECT isSynced FROM items WHERE id = ?", {id});
            // An item with no local row also takes the else branch, so the log line calls it dirty
            // even though nothing exists here to overwrite.
            if (item && (*item)["isSynced"] == 1) {
                db.execute("UPDATE items SET stockQuantity = ?, lastSyncedAt = ? WHERE id = ?", {numberOf(e, "qty"), now, id});
            } else {
                qInfo().noquote() << QStringLiteral("CloudService: Skipping stock overwrite for dirty item ID %1 (Local changes pending uplink)").arg(id);
            }
        }
    });
}

// The "data" list under key of a poll reply whose "success" is true, else nothing.
std::optional<Json> pollList(const QByteArray& body, const char* key) {
    const Json reply = parseJson(body);
    // Each check returns nothing rather than throwing, so a failed reply, a malformed reply and a
    // reply without the list all read the same to the pollers. A present list of any JSON type is
    // returned, and the apply steps check that it is an array.
    if (!reply.is_object()) return std::nullopt;
    const auto success = reply.find("success");
    if (success == reply.end() || !success->is_boolean() || !success->get<bool>()) return std::nullopt;
    const auto data = reply.find("data");
    if (data == reply.end() || !data->is_object()) return std::nullopt;
    const auto list = data->find(key);
    // Only a null list counts as absent. An empty array is returned and applies nothing.
    if (list == data->end() || list->is_null()) return std::nullopt;
    return *list;
}

// The branch and device pair is joined to syncUrl's result after '&'. An unlinked branch sends an
// empty branch_id value, not a missing one.
QString pollUrl(const QString& base, const char* action, const QString& androidId) {
    return cloud::syncUrl(base, QLatin1String(action)) + QLatin1Char('&') +
           cloud::encodePairs({{QStringLiteral("branch_id"), cloud::branchId().value_or(QString())},
                               {QStringLiteral("android_id"), androidId}});
}

// Counts each item that has a remote picture but no usable local file. A non-string path, an empty
// path and a path to a file that does not exist each count as missing. Items without
// remoteImagePath are never checked.
int countMissingPictures() {
    int missing = 0;
    const auto rows = DatabaseService::instance().database().query(
        "SELECT imagePath FROM items WHERE remoteImagePath IS NOT NULL AND remoteImagePath != ''");
    for (const Json& row : rows) {
        const Json path = row["imagePath"];
        if (!path.is_string() || path.get<std::string>().empty() || !QFileInfo::exists(qstr(path.get<std::string>())))
            ++missing;
    }
    return missing;
}

}  // namespace

// Non-array input returns without a signal. Otherwise onStockUpdated is emitted after the writes,
// even when every entry was skipped.
QCoro::Task<> CloudService::applyStockUpdates(Json updates) {
    if (!updates.is_array()) co_return;
    writeStockLevels(updates);
    emit onStockUpdated();
}

QCoro::Task<> CloudService::_fetchLatestStockLevels() {
    // The StoreWork object lives across the request, and the store hold is checked again after the
    // await. If the store was held while the reply was on its way, the reply is dropped.
    if (!cloud::isLinked() || isStoreHeld()) co_return;
    const StoreWork work(*this);
    try {
        const QString url = pollUrl(getBaseUrl(), "get_stock_updates", getAndroidId());
        const HttpReply reply = co_await httpGet(url, timing_.pollLimit);
        if (isStoreHeld()) co_return;
        const std::optional<Json> list = pollList(reply.body, "branch_stock_updates");
        if (list) {
            // The list is copied here because applyStockUpdates takes its Json by value.
            const Json updates = *list;
            co_await applyStockUpdates(updates);
        }
    } catch (...) {
        // The next poll tries again.
    }
}

QCoro::Task<> CloudService::_fetchLatestMemberBalances() {
    if (!cloud::isLinked() || isStoreHeld()) co_return;
    const StoreWork work(*this);
    try {
        const QString url = pollUrl(getBaseUrl(), "get_member_updates", getAndroidId());
        const HttpReply reply = co_await httpGet(url, timing_.pollLimit);
        if (isStoreHeld()) co_return;
        // Same guards as the stock poll, but the member list is applied synchronously, without a
        // signal.
        if (const std::optional<Json> list = pollList(reply.body, "member_updates")) _applyMemberUpdates(*list);
    } catch (...) {
    }
}

// The WHERE clause leaves two kinds of rows unchanged: members with isSynced not equal to 1, and
// ids with no local row, since UPDATE creates no row.
void CloudService::_applyMemberUpdates(const Json& updates) {
    if (!updates.is_array()) return;
    DatabaseService::instance().transaction([&](SqliteDb& db) {
        for (const Json& e : updates) {
            const qint64 id = idOf(e, "id");
            if (id == 0) continue;
            // A member with changes not yet uploaded keeps them, as items keep their stock.
            db.execute("UPDATE members SET points = ?, credit = ?, isSynced = 1 WHERE id = ? AND isSynced = 1",
                       {numberOf(e, "points"), numberOf(e, "credit"), id});
        }
    });
}

QCoro::Task<> CloudService::_fetchLatestSuppliers() {
    if (!cloud::isLinked() || isStoreHeld()) co_return;
    const StoreWork work(*this);
    try {
        const QString url = pollUrl(getBaseUrl(), "get_supplier_updates", getAndroidId());
        const HttpReply reply = co_await httpGet(url, timing_.pollLimit);
        if (isStoreHeld()) co_return;
        if (const std::optional<Json> list = pollList(reply.body, "supplier_updates")) _applySupplierUpdates(*list);
    } catch (...) {
    }
}

// Suppliers are keyed by the cloud's "local_id". The ignore-on-conflict insert first creates a
// missing supplier as synced. The update then overwrites name, phone and email on every row whose
// isSynced is not 0, which includes a NULL isSynced. A field absent from the entry becomes null in
// both steps, so the update can blank a stored value.
void CloudService::_applySupplierUpdates(const Json& updates) {
    if (!updates.is_array()) return;
    DatabaseService::instance().transaction([&](SqliteDb& db) {
        for (const Json& e : updates) {
            const qint64 id = idOf(e, "local_id");
            if (id == 0) continue;
            const Json name = e.value("name", Json(nullptr));
            const Json phone = e.value("phone", Json(nullptr));
            const Json email = e.value("email", Json(nullptr));
            db.insert("suppliers", Json{{"id", id}, {"name", name}, {"phone", phone}, {"email", email}, {"isSynced", 1}},
                      SqliteDb::Conflict::Ignore);
            // A supplier edited here and not yet uploaded keeps the edit, as members and stock do.
            db.update("suppliers", Json{{"name", name}, {"phone", phone}, {"email", email}, {"isSynced", 1}},
                      "id = ? AND isSynced IS NOT 0", {id});
        }
    });
}

// Does nothing while isSyncing_ is set. If any item lacks its picture, it runs
// performFullSync(true) and waits for it. Standard exceptions from the count or the sync are
// logged, not rethrown.
QCoro::Task<> CloudService::performCatalogueSelfAudit() {
    if (isSyncing_) co_return;
    try {
        qInfo().noquote() << "CloudService: Starting Automated Catalogue Self-Audit...";
        const int missing = countMissingPictures();
        if (missing == 0) {
            qInfo().noquote() << "CloudService: Catalogue Self-Audit Complete. All media verified.";
            co_return;
        }
        qInfo().noquote() << QStringLiteral("CloudService: Audit found %1 missing images. Triggering recovery sync...").arg(missing);
        co_await performFullSync(true);
    } catch (const std::exception& e) {
        qInfo().noquote() << "CloudService: Error during self-audit: " + errorText(e);
    }
}
