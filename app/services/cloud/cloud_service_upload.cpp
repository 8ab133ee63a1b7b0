// Upload of one module's unsynced rows, 50 to a request.
#include <QDebug>
#include <QScopeGuard>
#include <algorithm>

#include "services/cloud/cloud_service.h"
#include "services/cloud/cloud_service_internal.h"
#include "services/database/database_service.h"
#include "support/app_error.h"

namespace {

// Decides how shapeRows reshapes a module's rows and which child tables childListsOf attaches to
// them.
enum class Shape { asStored, item, cashier, deviceId, sale, stockRequest, conversion, valueAddition };

struct Module {
    const char* name;
    const char* action;
    Shape shape;
};

// Each name is at once the table read, the key of the rows in the request body and the lookup key
// for findModule. A synced table missing from this list is still read, but syncModule then answers
// "Unknown module" before sending anything.
const Module kModules[] = {
    {"categories", "push_categories", Shape::asStored},
    {"items", "push_items", Shape::item},
    {"suppliers", "push_suppliers", Shape::asStored},
    {"cashiers", "push_cashiers", Shape::cashier},
    {"members", "push_members", Shape::asStored},
    {"member_transactions", "push_member_transactions", Shape::asStored},
    {"expenses", "push_expenses", Shape::deviceId},
    {"stock_adjustments", "push_adjustments", Shape::deviceId},
    {"sales", "push_sales", Shape::sale},
    {"stock_requests", "push_stock_requests", Shape::stockRequest},
    {"conversions", "push_conversions", Shape::conversion},
    {"value_additions", "push_value_additions", Shape::valueAddition},
    {"audit_logs", "push_audit_logs", Shape::deviceId},
    {"payment_methods", "push_payment_methods", Shape::asStored},
    {"item_components", "push_item_components", Shape::asStored},
};

// Linear scan; returns nullptr for a name not in kModules.
const Module* findModule(const QString& name) {
    for (const Module& m : kModules)
        if (name == QLatin1String(m.name)) return &m;
    return nullptr;
}

// Membership in DatabaseService's synced-table list is the only check made before the module name
// is handed to getUnsyncedRecords.
bool isSyncedTable(const QString& name) {
    const auto& tables = DatabaseService::syncedTables();
    return std::find(tables.begin(), tables.end(), str(name)) != tables.end();
}

// The child rows that travel inside a parent row, under the key they travel by.
struct ChildList {
    const char* key;
    const char* table;
    const char* parentColumn;
};

// Only sale, stockRequest, conversion and valueAddition carry children, and a sale carries two
// lists. The table and column names are fixed strings, which lets childrenOf splice them into its
// SQL.
std::vector<ChildList> childListsOf(Shape shape) {
    switch (shape) {
    case Shape::sale:
        return {{"items", "sale_items", "saleId"}, {"payments", "sale_payments", "saleId"}};
    case Shape::stockRequest:
        return {{"items", "stock_request_items", "requestId"}};
    case Shape::conversion:
        return {{"outputs", "conversion_outputs", "conversionId"}};
    case Shape::valueAddition:
        return {{"inputs", "value_addition_inputs", "valueAdditionId"}};
    default:
        return {};
    }
}

// A row as it was read for sending: the stored row and its child lists (key -> rows).
struct SentRow {
    Json row;
    Json children = Json::object();
};

// Every child list becomes an array under its key, empty ones included, so re-reading a parent
// with no lines compares equal in markBatch. A null parent id matches no rows, because SQL '=
// NULL' is never true.
Json childrenOf(SqliteDb& db, Shape shape, const Json& parentId) {
    Json out = Json::object();
    for (const ChildList& list : childListsOf(shape)) {
        Json rows = Json::array();
        const std::string sql = std::string("SELECT * FROM ") + list.table + " WHERE " + list.parentColumn + " = ?";
        for (auto& row : db.query(sql, {SqlValue(parentId)})) rows.push_back(std::move(row));
        out[list.key] = std::move(rows);
    }
    return out;
}

// Each unsynced row is paired with the child rows read right after it, so markBatch can later
// compare against exactly what was sent.
std::vector<SentRow> readBatch(const QString& module, Shape shape) {
    // A name that is no synchronised table has nothing to send.
    if (!isSyncedTable(module)) return {};
    SqliteDb& db = DatabaseService::instance().database();
    std::vector<SentRow> out;
    for (Json& row : DatabaseService::instance().getUnsyncedRecords(module)) {
        SentRow sent{std::move(row)};
        sent.children = childrenOf(db, shape, sent.row.value("id", Json(nullptr)));
        out.push_back(std::move(sent));
    }
    return out;
}

// Fills deviceId with this device's id only when the key is absent or null; a stored id is kept.
void fillDeviceId(Json& row, const QString& androidId) {
    const auto it = row.find("deviceId");
    if (it == row.end() || it->is_null()) row["deviceId"] = str(androidId);
}

// A missing source key still leaves the target key present, holding null.
void moveKey(Json& row, const char* from, const char* to) {
    Json value = row.contains(from) ? row[from] : Json(nullptr);
    row.erase(from);
    row[to] = std::move(value);
}

// The rows as the cloud takes them; the stored rows are not touched.
Json shapeRows(const Module& module, const std::vector<SentRow>& batch, const QString& androidId) {
    Json out = Json::array();
    for (const SentRow& sent : batch) {
        // Works on a copy, so the SentRow keeps matching the stored row for the later check in
        // markBatch.
        Json row = sent.row;
        switch (module.shape) {
        case Shape::asStored:
        case Shape::sale:
            break;
        case Shape::item:
            // Picture paths are local to this device, so an item is sent without either path.
            row.erase("imagePath");
            row.erase("remoteImagePath");
            break;
        case Shape::cashier:
            row.erase("imagePath");
            break;
        case Shape::deviceId:
        case Shape::conversion:
        case Shape::valueAddition:
            fillDeviceId(row, androidId);
            break;
        case Shape::stockRequest: {
            moveKey(row, "requestType", "request_type");
            moveKey(row, "sourceBranchId", "source_branch_id");
            moveKey(row, "transferId", "transfer_id");
            fillDeviceId(row, androidId);
            // A text such as 'YYYY-MM-DDThh:mm:ss.fff' becomes 'YYYY-MM-DD hh:mm:ss'. Everything
            // from the first dot onward is dropped, including any zone suffix after the fraction.
            const auto when = row.find("dateTime");
            if (when != row.end() && when->is_string()) {
                QString text = qstr(when->get<std::string>());
                text.replace(QLatin1Char('T'), QLatin1Char(' '));
                const auto dot = text.indexOf(QLatin1Char('.'));
                if (dot >= 0) text.truncate(dot);
                *when = str(text);
            }
            break;
        }
        }
        // Child lists are merged last, so a child key overwrites any stored column of the same
        // name, for example a sale's "items".
        for (auto it = sent.children.begin(); it != sent.children.end(); ++it) row[it.key()] = it.value();
        out.push_back(std::move(row));
    }
    return out;
}

// The rows travel under the module's own name. Without a branch, branch_id is sent as null.
QByteArray requestBody(const QString& module, const std::optional<QString>& branch, const QString& androidId,
                       Json rows) {
    Json body = Json::object();
    body["branch_id"] = branch ? Json(str(*branch)) : Json(nullptr);
    body["android_id"] = str(androidId);
    body[str(module)] = std::move(rows);
    return dumpJson(body).toUtf8();
}

// The verdict of an upload reply: nullopt for success, else the message to return.
struct UploadVerdict {
    std::optional<QString> failure;
    std::optional<Json> stockUpdates;
};

// A non-boolean "success" throws instead of counting as a failure, while a missing or null
// "success" is a failure. The failure text is the reply's message when present and not null, else
// "Sync failed". Stock updates are only read from "data" of a successful reply.
UploadVerdict readReply(const QString& text) {
    const Json reply = HttpClient::decodeObject(text.toUtf8());
    UploadVerdict verdict;
    const auto success = reply.find("success");
    if (success != reply.end() && !success->is_null() && !success->is_boolean())
        throw AppError(QStringLiteral("Unexpected reply: \"success\" is not a boolean"));
    if (success == reply.end() || success->is_null() || !success->get<bool>()) {
        const auto message = reply.find("message");
        verdict.failure = message != reply.end() && !message->is_null() ? qstr(cloud::textOf(reply, "message").get<std::string>())
                                                                         : QStringLiteral("Sync failed");
        return verdict;
    }
    const auto data = reply.find("data");
    if (data != reply.end() && data->is_object()) {
        const auto updates = data->find("branch_stock_updates");
        if (updates != data->end() && !updates->is_null()) verdict.stockUpdates = *updates;
    }
    return verdict;
}

// Marks the rows of an accepted batch, each only when it still is what was sent, its child
// rows included: a row or a line changed while the batch was on the way stays unsynced and
// goes again. Returns how many were marked.
int markBatch(const QString& module, Shape shape, const std::vector<SentRow>& batch) {
    const std::string table = str(module);
    return DatabaseService::instance().transaction([&](SqliteDb& db) {
        int marked = 0;
        // Both statements are built once per call, with the table name quoted through identifier.
        const std::string select = "SELECT * FROM " + SqliteDb::identifier(table) + " WHERE id = ?";
        const std::string mark = "UPDATE " + SqliteDb::identifier(table) + " SET isSynced = 1 WHERE id = ?";
        for (const SentRow& sent : batch) {
            const Json id = sent.row.value("id", Json(nullptr));
            const auto now = db.queryOne(select, {SqlValue(id)});
            // The whole re-read row, every column, is compared with what was read before sending,
            // and its children are re-read and compared the same way. A row deleted meanwhile (no
            // result) is skipped too.
            if (!now || *now != sent.row || childrenOf(db, shape, id) != sent.children) {
                qInfo().noquote() << QStringLiteral("CloudService: %1 row %2 changed during its upload; it goes again")
                                         .arg(module, dumpJson(id));
                continue;
            }
            db.execute(mark, {SqlValue(id)});
            ++marked;
        }
        return marked;
    });
}

}  // namespace

// Uploads a module in a loop. Each pass reads unsynced rows, shapes them and POSTs them, applies
// any stock updates in the reply, then marks the rows that are still unchanged. Results are
// returned as text, never thrown. An unlinked device, a module already uploading or a held store
// returns before anything is sent.
QCoro::Task<SyncResult> CloudService::syncModule(QString module) {
    if (!cloud::isLinked()) co_return SyncResult{QStringLiteral("Device not linked")};
    if (modulesInFlight_.contains(module))
        co_return SyncResult{QStringLiteral("Sync already in progress for ") + module};
    if (isStoreHeld()) co_return SyncResult{storeHeldText()};
    const StoreWork work(*this);
    modulesInFlight_.insert(module);
    // Removes the module from modulesInFlight_ on every exit, the co_returns inside the loop and
    // thrown errors included, so later calls for it are not refused forever.
    const auto leave = qScopeGuard([this, module] { modulesInFlight_.remove(module); });
    QString error;
    try {
        setSyncStatus(QStringLiteral("Uplink: Preparing ") + module + QStringLiteral("..."));
        const QString base = getBaseUrl();
        const QString androidId = getAndroidId();
        const std::optional<QString> branch = cloud::branchId();
        qint64 count = 0;
        const Module* m = findModule(module);
        const Shape shape = m ? m->shape : Shape::asStored;
        for (;;) {
            const std::vector<SentRow> batch = readBatch(module, shape);
            if (batch.empty()) break;
            setSyncStatus(QStringLiteral("Uplink: Sending %1 (%2)...").arg(module).arg(count));
            // The unknown-module check comes after the read, so an unknown name with nothing to
            // send reports "Up to date".
            if (!m) co_return SyncResult{QStringLiteral("Unknown module")};
            const QByteArray payload = requestBody(module, branch, androidId, shapeRows(*m, batch, androidId));
            const QString url = cloud::syncUrl(base, QLatin1String(m->action));
            const QByteArray type = "application/json";
            const HttpReply reply = co_await httpPost(url, payload, type, timing_.uploadLimit);
            // The store may be another by now: the batch stays unsynced and goes again.
            if (isStoreHeld()) co_return SyncResult{storeHeldText()};
            const QString text = HttpClient::decodeText(reply.body, reply.contentType);
            if (text.isEmpty()) co_return SyncResult{QStringLiteral("Empty server response")};
            const UploadVerdict verdict = readReply(text);
            if (verdict.failure) {
                setSyncStatus(QStringLiteral("Error (%1): %2").arg(module, *verdict.failure));
                co_return SyncResult{*verdict.failure};
            }
            if (verdict.stockUpdates) {
                const Json updates = *verdict.stockUpdates;
                // Stock updates are applied before marking, so an exception here leaves the whole
                // batch unsynced for the next upload.
                co_await applyStockUpdates(updates);
            }
            const int marked = markBatch(module, shape, batch);
            // Adds every row sent, including rows markBatch left unsynced, so "Synced N records"
            // counts rows sent rather than rows marked.
            count += qint64(batch.size());
            // A batch smaller than kSyncBatchSize ends the loop; a full one goes round and reads
            // again.
            if (batch.size() < size_t(DatabaseService::kSyncBatchSize)) break;
            // A full batch of rows that all changed meanwhile waits for the next upload.
            if (marked == 0) break;
        }
        co_return SyncResult{count == 0 ? QStringLiteral("Up to date") : QStringLiteral("Synced %1 records").arg(count)};
    } catch (const std::exception& e) {
        error = errorText(e);
    } catch (...) {
        error = QStringLiteral("Unknown error");
    }
    // Only thrown errors reach this point; every other path has already returned.
    qInfo().noquote() << "MODULE_SYNC_ERROR: " + error;
    co_return SyncResult{QStringLiteral("Network Error: ") + error};
}
