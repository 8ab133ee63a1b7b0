// The download ("pull_data") and its merge into the local tables.
#include <QCoro/QCoroTimer>
#include <QDebug>
#include <QElapsedTimer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "models/member.h"
#include "platform/preferences.h"
#include "services/cloud/cloud_service.h"
#include "services/cloud/cloud_service_internal.h"
#include "services/database/database_service.h"
#include "services/database/value_addition_db_helper.h"
#include "support/app_error.h"
#include "support/clock.h"
#include "support/phone_mask.h"
#include "support/worker.h"

using namespace std::chrono_literals;
using cloud::flagOf;
using cloud::idOf;
using cloud::listOf;
using cloud::numberOf;
using cloud::textOf;

namespace {

const QString kSinceFirst = QStringLiteral("2000-01-01 00:00:00");
// Merging gives the event loop a turn after this long, so the screens stay responsive.
constexpr qint64 kSliceMs = 40;

using EntryStep = std::function<void(SqliteDb&, const Json&, size_t)>;

// Runs the step over entries from `from` in one transaction until a slice's time is used;
// returns the index of the first entry not yet merged.
size_t mergeSlice(const Json& list, size_t from, size_t end, const EntryStep& step) {
    return DatabaseService::instance().transaction([&](SqliteDb& db) {
        QElapsedTimer clock;
        clock.start();
        size_t i = from;
        while (i < end) {
            step(db, list[i], i);
            ++i;
            if (clock.elapsed() >= kSliceMs) break;
        }
        return i;
    });
}

// checkpoint runs after each turn of the event loop; it throws to stop the merge. Only the
// entries from `from` up to `end` are merged.
QCoro::Task<> mergeSliced(const Json* list, const EntryStep& step, const std::function<void()>& checkpoint, size_t from = 0,
                          size_t end = SIZE_MAX) {
    if (!list) co_return;
    end = std::min(end, list->size());
    size_t next = from;
    while (next < end) {
        next = mergeSlice(*list, next, end, step);
        if (next < end) {
            co_await QCoro::sleepFor(0ms);
            checkpoint();
        }
    }
}

bool exists(SqliteDb& db, const char* sql, const SqlParams& params) { return db.queryOne(sql, params).has_value(); }

// A row with local changes not yet uploaded keeps its values and its flag through every merge:
// it goes up with the next upload. Writes of the merge carry this condition.
constexpr const char* kClean = " AND isSynced IS NOT 0";

bool isUnsynced(const Json& row) { return row.value("isSynced", Json(nullptr)) == 0; }

// ---- Transaction 1: categories, suppliers, cashiers, payment methods ----

void mergeCategory(SqliteDb& db, const Json& e) {
    qint64 id = idOf(e, "local_id");
    if (id == 0) id = 1;
    const Json name = textOf(e, "name").is_null() ? Json("") : textOf(e, "name");
    db.insert("categories", Json{{"id", id}, {"name", name}, {"isSynced", 1}}, SqliteDb::Conflict::Ignore);
    db.update("categories", Json{{"name", name}, {"isSynced", 1}}, std::string("id = ?") + kClean, {id});
}

Json raw(const Json& e, const char* key) { return e.is_object() && e.contains(key) ? e[key] : Json(nullptr); }

void mergeSupplier(SqliteDb& db, const Json& e) {
    const qint64 id = idOf(e, "local_id");
    db.insert("suppliers",
              Json{{"id", id}, {"name", raw(e, "name")}, {"phone", raw(e, "phone")}, {"email", raw(e, "email")}, {"isSynced", 1}},
              SqliteDb::Conflict::Ignore);
    db.update("suppliers", Json{{"name", raw(e, "name")}, {"phone", raw(e, "phone")}, {"email", raw(e, "email")}, {"isSynced", 1}},
              std::string("id = ?") + kClean, {id});
}

// The role of a cashier entry; 1 when absent or not a whole number.
qint64 roleOf(const Json& e) {
    const Json text = textOf(e, "role");
    bool ok = false;
    const qint64 role = text.is_string() ? qstr(text.get<std::string>()).trimmed().toLongLong(&ok) : 0;
    return ok ? role : 1;
}

void mergeCashier(SqliteDb& db, const Json& e) {
    const qint64 id = idOf(e, "local_id");
    const qint64 role = roleOf(e);
    const Json permissions = raw(e, "permissions").is_null() ? Json("") : raw(e, "permissions");
    db.insert("cashiers",
              Json{{"id", id}, {"name", raw(e, "name")}, {"pin", raw(e, "pin")}, {"role", role}, {"permissions", permissions},
                   {"isSynced", 1}},
              SqliteDb::Conflict::Ignore);
    // The role column takes no null: an entry without one keeps the default role of the insert.
    db.execute(std::string("UPDATE cashiers SET name = ?, pin = ?, role = ?, permissions = ?, isSynced = 1 WHERE id = ?") + kClean,
               {raw(e, "name"), raw(e, "pin"), role, permissions, id});
}

void mergePaymentMethod(SqliteDb& db, const Json& e) {
    const qint64 id = idOf(e, "local_id");
    Json row{{"id", id}, {"name", raw(e, "name")}, {"isActive", raw(e, "isActive")}, {"isSystem", raw(e, "isSystem")},
             {"isSynced", 1}};
    if (e.contains("orderIndex")) row["orderIndex"] = e["orderIndex"];
    db.insert("payment_methods", row, SqliteDb::Conflict::Ignore);
    row.erase("id");
    db.update("payment_methods", row, std::string("id = ?") + kClean, {id});
}

// ---- Transaction 2: members by their local id ----

void mergeMemberFirstPass(SqliteDb& db, const Json& e) {
    const qint64 id = idOf(e, "local_id");
    if (id == 0) return;
    const Json phone = raw(e, "phone");
    // An id or a phone that belongs to another member is left to the second pass, by phone.
    const auto holder = db.queryOne("SELECT phone, isSynced FROM members WHERE id = ?", {id});
    if (holder && holder->value("phone", Json(nullptr)) != phone) {
        qInfo().noquote() << QStringLiteral("CloudService: Member id %1 belongs to another member; merged by phone instead").arg(id);
        return;
    }
    if (holder && isUnsynced(*holder)) return;
    if (!holder && exists(db, "SELECT 1 FROM members WHERE phone = ?", {SqlValue(phone)})) return;
    Json row{{"name", raw(e, "name")},
             {"phone", phone},
             {"points", numberOf(e, "points")},
             {"credit", numberOf(e, "credit")},
             {"creditLimit", numberOf(e, "creditLimit")},
             {"location_name", raw(e, "location_name")},
             {"google_pin", raw(e, "google_pin")},
             {"isSynced", 1}};
    if (holder) {
        db.update("members", row, "id = ?", {id});
    } else {
        row["id"] = id;
        db.insert("members", row);
    }
}

// ---- Transaction 3: the member ledger by local id; entries fail one by one ----

// Whether the entry stored under the id reads as the till reads its ledger (none stored reads).
bool readsAsEntry(SqliteDb& db, qint64 id) {
    const auto row = db.queryOne("SELECT * FROM member_transactions WHERE id = ?", {id});
    if (!row) return true;
    try {
        MemberTransaction::fromMap(*row);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// unreadable: why the entry does not read as the till reads its ledger, when it does not.
void mergeLedgerEntry(SqliteDb& db, const Json& e, const QString* unreadable) {
    try {
        const qint64 id = idOf(e, "local_id");
        if (id == 0) return;
        const Json phone = textOf(e, "memberPhone");
        const QString phoneText = phone.is_string() ? qstr(phone.get<std::string>()) : QString();
        if (!phoneText.isEmpty() && !exists(db, "SELECT 1 FROM members WHERE phone = ?", {phoneText})) {
            qInfo().noquote() << QStringLiteral("CloudService: Skipping member transaction %1 due to missing member phone reference: %2")
                                     .arg(id)
                                     .arg(maskPhone(phoneText));
            return;
        }
        const auto held =
            db.queryOne("SELECT memberPhone, type, amount, dateTime, isSynced FROM member_transactions WHERE id = ?", {id});
        // Stored, it would break the member's ledger and every later download.
        if (unreadable) {
            // An earlier download stored this one under its id before it was checked.
            if (held && !isUnsynced(*held) && !readsAsEntry(db, id))
                db.execute("DELETE FROM member_transactions WHERE id = ?", {id});
            qInfo().noquote() << "CloudService: Error syncing member transaction record: " + *unreadable;
            return;
        }
        Json row{{"id", id},
                       {"memberPhone", phone},
                       {"type", idOf(e, "type")},
                       {"amount", numberOf(e, "amount")},
                       {"dateTime", raw(e, "dateTime")},
                       {"paymentMethod", raw(e, "paymentMethod")},
                       {"reference", raw(e, "reference")},
                       {"cashierName", raw(e, "cashierName")},
                       {"isSynced", 1}};
        // The id of another entry is not taken over; the second pass adds this one under a new id.
        if (held && (held->value("memberPhone", Json(nullptr)) != row["memberPhone"] ||
                     held->value("type", Json(nullptr)) != row["type"] ||
                     numberOf(*held, "amount") != row["amount"].get<double>() ||
                     held->value("dateTime", Json(nullptr)) != row["dateTime"])) {
            qInfo().noquote() << QStringLiteral("CloudService: Member transaction id %1 belongs to another entry; added by its details instead").arg(id);
            return;
        }
        if (held && isUnsynced(*held)) return;
        db.insert("member_transactions", row, SqliteDb::Conflict::Replace);
    } catch (const std::exception& err) {
        qInfo().noquote() << "CloudService: Error syncing member transaction record: " + errorText(err);
    }
}

// ---- Transaction 4: dispatches of stock requests ----

void mergeDispatch(SqliteDb& db, const Json& e) {
    const qint64 id = idOf(e, "id");
    if (id == 0) return;
    const auto request = db.queryOne("SELECT status, isSynced FROM stock_requests WHERE id = ?", {id});
    if (request) {
        const Json status = request->value("status", Json(nullptr));
        if (status == "Received" || status == "Returned") return;
    }
    // A request received here but not yet uploaded keeps its status; the dispatched figures of
    // its lines are the cloud's own and are taken.
    const Json type = raw(e, "request_type").is_null() ? Json("External") : raw(e, "request_type");
    db.execute(std::string("UPDATE stock_requests SET status = ?, requestType = ?, sourceBranchId = ?, transferId = ?, "
                           "isSynced = 1 WHERE id = ?") + kClean,
               {raw(e, "status"), type, raw(e, "source_branch_id"), raw(e, "transfer_id"), id});
    db.execute("UPDATE stock_request_items SET dispatchedQty = ?, dispatchedCost = ? WHERE requestId = ? AND itemId = ?",
               {numberOf(e, "dispatchedQty"), numberOf(e, "dispatchedCost"), id, idOf(e, "itemId")});
}

bool itemExists(SqliteDb& db, qint64 id) { return exists(db, "SELECT 1 FROM items WHERE id = ?", {id}); }

// ---- Transaction 5: recipes ----

void mergeRecipe(SqliteDb& db, const Json& e) {
    try {
        const qint64 id = idOf(e, "id");
        if (id == 0) return;
        const qint64 output = idOf(e, "outputItemId");
        if (!itemExists(db, output)) {
            qInfo().noquote() << QStringLiteral("CloudService: Skipping recipe %1 due to missing output item %2").arg(id).arg(output);
            return;
        }
        db.insert("recipes",
                  Json{{"id", id}, {"name", raw(e, "name")}, {"outputItemId", output},
                       {"defaultOutputQuantity", raw(e, "defaultOutputQuantity")}, {"notes", raw(e, "notes")}, {"isSynced", 1}},
                  SqliteDb::Conflict::Replace);
        db.execute("DELETE FROM recipe_inputs WHERE recipeId = ?", {id});
        if (const Json* inputs = listOf(e, "inputs")) {
            for (const Json& input : *inputs) {
                const qint64 item = idOf(input, "itemId");
                if (!itemExists(db, item)) continue;
                db.insert("recipe_inputs", Json{{"recipeId", id}, {"itemId", item}, {"quantity", raw(input, "quantity")}});
            }
        }
    } catch (const std::exception& err) {
        qInfo().noquote() << "CloudService: Error syncing recipe record: " + errorText(err);
    }
}

// ---- Transaction 6: breakdown templates ----

void mergeTemplate(SqliteDb& db, const Json& e) {
    try {
        const qint64 id = idOf(e, "id");
        if (id == 0) return;
        const qint64 parent = idOf(e, "parent_item_id");
        if (!itemExists(db, parent)) {
            qInfo().noquote()
                << QStringLiteral("CloudService: Skipping breakdown template %1 due to missing parent item %2").arg(id).arg(parent);
            return;
        }
        db.insert("conversion_templates", Json{{"id", id}, {"parentItemId", parent}, {"name", raw(e, "name")}, {"isSynced", 1}},
                  SqliteDb::Conflict::Replace);
        db.execute("DELETE FROM conversion_template_outputs WHERE templateId = ?", {id});
        if (const Json* outputs = listOf(e, "outputs")) {
            for (const Json& output : *outputs) {
                const qint64 item = idOf(output, "item_id");
                if (!itemExists(db, item)) continue;
                db.insert("conversion_template_outputs",
                          Json{{"templateId", id}, {"itemId", item}, {"defaultQty", raw(output, "default_qty")},
                               {"defaultCost", raw(output, "default_cost")}});
            }
        }
    } catch (const std::exception& err) {
        qInfo().noquote() << "CloudService: Error syncing breakdown template: " + errorText(err);
    }
}

// ---- Transaction 7: items, then the stock calibration ----

Json offerPrice(const Json& e) {
    if (!e.contains("offerPrice") || e["offerPrice"].is_null()) return nullptr;
    const Json text = textOf(e, "offerPrice");
    bool ok = false;
    const double value = qstr(text.get<std::string>()).trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? Json(value) : Json(nullptr);
}

void mergeItem(SqliteDb& db, const Json& e, const QHash<QString, QString>& pictures) {
    const Json codeValue = textOf(e, "code");
    const QString code = codeValue.is_string() ? qstr(codeValue.get<std::string>()).trimmed() : QString();
    if (code.isEmpty()) return;
    qint64 category = e.contains("categoryId") && !e["categoryId"].is_null() ? idOf(e, "categoryId") : 1;
    if (!exists(db, "SELECT 1 FROM categories WHERE id = ?", {category})) category = 1;
    const Json name = textOf(e, "name").is_null() ? Json("Unnamed") : textOf(e, "name");
    Json row{{"code", str(code)},
             {"barcode", textOf(e, "barcode")},
             {"name", name},
             {"price", numberOf(e, "price")},
             {"costPrice", numberOf(e, "costPrice")},
             {"offerPrice", offerPrice(e)},
             {"categoryId", category},
             {"isWeighted", flagOf(e, "isWeighted")},
             {"allowUnderstock", flagOf(e, "allowUnderstock")},
             {"autoBuildEnabled", flagOf(e, "autoBuildEnabled")},
             {"grantPoints", flagOf(e, "grantPoints")},
             {"isService", flagOf(e, "isService")},
             {"isPosItem", !e.contains("is_pos_item") || e["is_pos_item"].is_null() || flagOf(e, "is_pos_item") == 1 ? 1 : 0},
             {"pointsPerUnit", numberOf(e, "pointsPerUnit")},
             {"isSynced", 1},
             {"remoteImagePath", textOf(e, "imagePath")}};
    if (const auto local = pictures.constFind(code); local != pictures.cend()) row["imagePath"] = str(*local);

    qint64 id = 0;
    if (const auto own = db.queryOne("SELECT id, isSynced FROM items WHERE code = ?", {code})) {
        id = own->at("id").get<qint64>();
        if (isUnsynced(*own)) {
            // Only the picture follows the cloud: it never goes up, so it holds no local change.
            Json picture{{"remoteImagePath", row["remoteImagePath"]}};
            if (row.contains("imagePath")) picture["imagePath"] = row["imagePath"];
            db.update("items", picture, "id = ?", {id});
            return;
        }
    } else {
        const qint64 wanted = idOf(e, "local_id");
        // An id held by an item with another code stays with that item; the new one takes a fresh id.
        if (wanted > 0 && !itemExists(db, wanted)) {
            Json insert = row;
            insert["id"] = wanted;
            db.insert("items", insert, SqliteDb::Conflict::Ignore);
            id = wanted;
        } else {
            if (wanted > 0)
                qInfo().noquote() << QStringLiteral("CloudService: Item id %1 belongs to another item; %2 takes a new id").arg(wanted).arg(code);
            id = db.insert("items", row);
        }
    }
    db.update("items", row, "id = ?", {id});
}

void calibrateStock(SqliteDb& db, const Json& e, const QString& now) {
    const qint64 id = idOf(e, "id");
    if (id < 1) return;
    // Local changes not yet uploaded keep their stock.
    db.execute("UPDATE items SET stockQuantity = ?, lastSyncedAt = ? WHERE id = ? AND isSynced = 1",
               {numberOf(e, "total_on_hand"), now, id});
}

// ---- Transaction 8: auto-build components ----

void mergeComponents(SqliteDb& db, const Json& list) {
    db.execute("DELETE FROM item_components WHERE isSynced = 1");
    for (const Json& e : list) {
        const qint64 child = idOf(e, "child_item_local_id");
        const qint64 component = idOf(e, "component_item_local_id");
        if (!itemExists(db, child) || !itemExists(db, component)) {
            qInfo().noquote() << QStringLiteral(
                                     "CloudService: Skipping orphan item component link (%1 -> %2) due to missing parent items.")
                                     .arg(child)
                                     .arg(component);
            continue;
        }
        // A link changed here and not yet uploaded stays as it is, and stays the only one.
        if (exists(db, "SELECT 1 FROM item_components WHERE childItemId = ? AND componentItemId = ? AND isSynced = 0",
                   {child, component}))
            continue;
        db.insert("item_components",
                  Json{{"childItemId", child}, {"componentItemId", component}, {"ratio", numberOf(e, "ratio", 1)}, {"isSynced", 1}},
                  SqliteDb::Conflict::Replace);
    }
}

// ---- Transaction 9: deletions ----

const char* deletionTable(const Json& type) {
    static const std::pair<const char*, const char*> kTables[] = {
        {"item", "items"},         {"member", "members"},     {"cashier", "cashiers"},
        {"category", "categories"}, {"supplier", "suppliers"}, {"payment_method", "payment_methods"}};
    if (!type.is_string()) return nullptr;
    for (const auto& [name, table] : kTables)
        if (type == name) return table;
    return nullptr;
}

void applyDeletions(const Json& list) {
    SqliteDb& db = DatabaseService::instance().database();
    db.exec("PRAGMA foreign_keys = OFF");
    try {
        DatabaseService::instance().transaction([&](SqliteDb& tx) {
            for (const Json& e : list) {
                const char* table = deletionTable(raw(e, "entity_type"));
                const qint64 id = idOf(e, "local_id");
                if (!table || id < 1) continue;
                tx.execute(std::string("DELETE FROM ") + table + " WHERE id = ?", {id});
            }
        });
    } catch (...) {
        db.exec("PRAGMA foreign_keys = ON");
        throw;
    }
    db.exec("PRAGMA foreign_keys = ON");
}

// The reply, decoded away from the UI thread.
std::shared_ptr<Json> decodeReply(const QByteArray& body) { return std::make_shared<Json>(HttpClient::decodeObject(body)); }

struct ReplyHead {
    std::optional<QString> failure;  // "Error: ..." when the cloud refused
};

ReplyHead readHead(const Json& reply) {
    const auto success = reply.find("success");
    if (success == reply.end() || !success->is_boolean())
        throw AppError(QStringLiteral("Unexpected reply: \"success\" is not a boolean"));
    ReplyHead head;
    if (!success->get<bool>()) {
        const Json message = textOf(reply, "message");
        head.failure = QStringLiteral("Error: ") +
                       (message.is_string() ? qstr(message.get<std::string>()) : QStringLiteral("Unknown Error"));
    }
    return head;
}

QString pullUrl(const QString& base, const std::optional<QString>& branch, const QString& androidId, const QString& since) {
    return cloud::syncUrl(base, QStringLiteral("pull_data")) + QLatin1Char('&') +
           cloud::encodePairs({{QStringLiteral("branch_id"), branch.value_or(QString())},
                               {QStringLiteral("android_id"), androidId},
                               {QStringLiteral("last_sync"), since}});
}

std::vector<InductionChannel> readChannels(const Json& list) {
    std::vector<InductionChannel> out;
    for (const Json& e : list) out.push_back(InductionChannel::fromMap(e));
    return out;
}

// A member whose downloaded id belongs to another member keeps the id it has here (or takes a
// new one), so that the other member is not overwritten.
std::vector<Member> withFreeIds(const std::vector<Member>& members) {
    SqliteDb& db = DatabaseService::instance().database();
    std::vector<Member> out = members;
    for (Member& m : out) {
        if (!m.id) continue;
        const auto holder = db.queryOne("SELECT phone FROM members WHERE id = ?", {*m.id});
        if (!holder || holder->value("phone", Json(nullptr)) == str(m.phone)) continue;
        const auto own = db.queryOne("SELECT id FROM members WHERE phone = ?", {m.phone});
        m.id = own ? std::optional<qint64>(own->at("id").get<qint64>()) : std::nullopt;
    }
    return out;
}

// Entries whose member is not stored are left out: the first pass skipped them with a line,
// and one of them would otherwise fail the whole second pass.
std::vector<MemberTransaction> withKnownMembers(const std::vector<MemberTransaction>& entries) {
    SqliteDb& db = DatabaseService::instance().database();
    std::vector<MemberTransaction> out;
    out.reserve(entries.size());
    for (const MemberTransaction& t : entries)
        if (exists(db, "SELECT 1 FROM members WHERE phone = ?", {t.memberPhone})) out.push_back(t);
    return out;
}

// The ledger entries that do not read, by index, with the reason.
using Unreadable = std::map<size_t, QString>;
// Entries read on a worker at a time.
constexpr size_t kLedgerPart = 4096;

// Reads the part of the ledger from `from` on a worker at the UI thread's own priority: the
// read takes process-wide locks (the time zone's among them) the UI thread may wait on, and a
// thread below the screen's priority holding one on a busy machine stalls the screen. It holds
// the reply while it runs.
QFuture<Unreadable> startLedgerCheck(const std::shared_ptr<Json>& reply, const Json* ledger, size_t from) {
    const size_t to = std::min(ledger->size(), from + kLedgerPart);
    return startOnWorker([reply, ledger, from, to] {
        Unreadable out;
        for (size_t i = from; i < to; ++i) {
            try {
                MemberTransaction::fromMap((*ledger)[i]);
            } catch (const std::exception& e) {
                out.emplace(i, errorText(e));
            }
        }
        return out;
    });
}

// skipUnreadable: an entry that does not read is left out instead of failing the download
// (its first pass has said so and stored nothing of it).
template <typename T, typename F>
QCoro::Task<> saveInSlices(const Json* list, F save, std::function<void()> checkpoint, bool skipUnreadable = false) {
    constexpr size_t kSlice = 1000;
    for (size_t from = 0; from < list->size(); from += kSlice) {
        const size_t to = std::min(list->size(), from + kSlice);
        auto read = [list, from, to, skipUnreadable] {
            std::vector<T> slice;
            slice.reserve(to - from);
            for (size_t i = from; i < to; ++i) {
                try {
                    slice.push_back(T::fromMap((*list)[i]));
                } catch (const std::exception&) {
                    if (!skipUnreadable) throw;
                }
            }
            return slice;
        };
        const std::vector<T> slice = co_await runOnWorker(std::move(read));
        checkpoint();
        save(slice);
    }
}

// A list of the reply that has been merged in full gives its memory back for the rest of the
// download (the pictures may take minutes).
void release(const Json* list) {
    if (list) *const_cast<Json*>(list) = Json::array();
}

}  // namespace

QCoro::Task<QString> CloudService::_performDownlinkInternal(bool forceMedia) {
    if (!cloud::isLinked()) co_return QStringLiteral("Error: Device not linked");
    if (isStoreHeld()) co_return QStringLiteral("Error: ") + storeHeldText();
    const StoreWork work(*this);
    // After every wait: a restore holding the store stops the download before it writes again.
    const std::function<void()> checkpoint = [this] { stopIfStoreHeld(); };
    QString error;
    try {
        setSyncProgress(0.0);
        setSyncStatus(QStringLiteral("Connecting..."));
        QString since = cloud::prefText(QStringLiteral("last_downlink_time")).value_or(kSinceFirst);
        if (forceMedia) {
            setSyncStatus(QStringLiteral("Fetching catalog manifest..."));
            since = kSinceFirst;
        }
        const QString base = getBaseUrl();
        const QString androidId = getAndroidId();
        const QString url = pullUrl(base, cloud::branchId(), androidId, since);
        // A reply over the cap is cut off as it arrives, before anything is written.
        std::shared_ptr<Json> decoded;
        {
            HttpReply reply = co_await httpGet(url, timing_.downloadLimit, kMaxReplyBytes);
            checkpoint();
            // The body goes with its decoding: from here on only the decoded reply is held.
            auto decode = [body = std::move(reply.body)] { return decodeReply(body); };
            decoded = co_await runOnWorker(std::move(decode));
        }
        checkpoint();
        const ReplyHead head = readHead(*decoded);
        if (head.failure) co_return *head.failure;

        static const Json kEmpty = Json::object();
        const Json& data = decoded->contains("data") && (*decoded)["data"].is_object() ? (*decoded)["data"] : kEmpty;
        const Json* ledger = listOf(data, "member_transactions");
        if (const Json* list = listOf(data, "internal_requests")) internalRequests.setValue(*list);
        if (const Json* list = listOf(data, "incoming_transfers")) incomingTransfers.setValue(*list);
        const Json branchName = textOf(data, "branch_name");
        if (branchName.is_string() && !branchName.get<std::string>().empty())
            Preferences::instance().setString(QStringLiteral("cloud_branch_name"), qstr(branchName.get<std::string>()));
        const Json mode = textOf(data, "stock_governance_mode");
        if (mode.is_string() && qstr(mode.get<std::string>()) != cloud::governanceMode()) {
            Preferences::instance().setString(QStringLiteral("stock_governance_mode"), qstr(mode.get<std::string>()));
            co_await restartAutoSync();
            checkpoint();
        }

        // Transaction 1: the catalogue basics.
        setSyncStatus(QStringLiteral("Downlink: Merging Categories..."));
        DatabaseService::instance().transaction([&](SqliteDb& db) {
            db.insert("categories", Json{{"id", 1}, {"name", "General"}, {"isSynced", 1}}, SqliteDb::Conflict::Ignore);
            if (const Json* list = listOf(data, "categories"))
                for (const Json& e : *list) mergeCategory(db, e);
            setSyncStatus(QStringLiteral("Downlink: Merging Suppliers..."));
            if (const Json* list = listOf(data, "suppliers"))
                for (const Json& e : *list) mergeSupplier(db, e);
            setSyncStatus(QStringLiteral("Downlink: Merging Cashiers..."));
            if (const Json* list = listOf(data, "cashiers"))
                for (const Json& e : *list) mergeCashier(db, e);
            setSyncStatus(QStringLiteral("Downlink: Merging Payments..."));
            if (const Json* list = listOf(data, "payment_methods"))
                for (const Json& e : *list) mergePaymentMethod(db, e);
        });

        const Json* members = listOf(data, "members");
        if (members) {
            setSyncStatus(QStringLiteral("Syncing Members..."));
            const EntryStep step = [](SqliteDb& db, const Json& e, size_t) { mergeMemberFirstPass(db, e); };
            co_await mergeSliced(members, step, checkpoint);
        }
        if (ledger) {
            setSyncStatus(QStringLiteral("Syncing Ledger..."));
            for (size_t from = 0; from < ledger->size(); from += kLedgerPart) {
                // Read while this thread waits, not while it merges: both take process-wide locks
                // (the time zone's among them), and a reader holding them in a tight loop kept a
                // merge slice waiting for as long as it ran.
                auto check = startLedgerCheck(decoded, ledger, from);
                const Unreadable unreadable = co_await std::move(check);
                checkpoint();
                const EntryStep step = [&unreadable](SqliteDb& db, const Json& e, size_t index) {
                    const auto why = unreadable.find(index);
                    mergeLedgerEntry(db, e, why == unreadable.end() ? nullptr : &why->second);
                };
                co_await mergeSliced(ledger, step, checkpoint, from, from + kLedgerPart);
            }
        }
        if (const Json* dispatches = listOf(data, "dispatches")) {
            setSyncStatus(QStringLiteral("Updating Dispatches..."));
            DatabaseService::instance().transaction([&](SqliteDb& db) {
                for (const Json& e : *dispatches) mergeDispatch(db, e);
            });
        }
        if (const Json* channels = listOf(data, "induction_channels"))
            DatabaseService::instance().saveInductionChannels(readChannels(*channels));
        if (members) {
            auto save = [](const std::vector<Member>& slice) {
                DatabaseService::instance().saveMembersFromSync(withFreeIds(slice));
            };
            co_await saveInSlices<Member>(members, save, checkpoint);
        }
        if (ledger) {
            auto save = [](const std::vector<MemberTransaction>& slice) {
                DatabaseService::instance().saveMemberTransactionsFromSync(withKnownMembers(slice));
            };
            co_await saveInSlices<MemberTransaction>(ledger, save, checkpoint, true);
        }
        release(members);
        release(ledger);
        // The production tables are made on first use; a download may come first.
        if (listOf(data, "recipes") || listOf(data, "conversion_templates")) ValueAdditionDbHelper::ensureTablesCreated();
        if (const Json* recipes = listOf(data, "recipes")) {
            setSyncStatus(QStringLiteral("Syncing Recipes..."));
            DatabaseService::instance().transaction([&](SqliteDb& db) {
                for (const Json& e : *recipes) mergeRecipe(db, e);
            });
        }
        if (const Json* templates = listOf(data, "conversion_templates")) {
            setSyncStatus(QStringLiteral("Syncing Breakdown Templates..."));
            DatabaseService::instance().transaction([&](SqliteDb& db) {
                for (const Json& e : *templates) mergeTemplate(db, e);
            });
        }

        const Json* items = listOf(data, "items");
        if (!items) throw AppError(QStringLiteral("The reply has no \"items\" list"));
        const Json* adverts = listOf(data, "adverts");
        const MediaOutcome media = co_await _runMediaPhase(*items, adverts, forceMedia);
        checkpoint();

        // Transaction 7: items, then the stock calibration.
        {
            const size_t total = items->size();
            const QHash<QString, QString> pictures = media.pictures;
            const EntryStep step = [this, total, &pictures](SqliteDb& db, const Json& e, size_t index) {
                const size_t count = index + 1;
                if (count % 20 == 0)
                    setSyncStatus(QStringLiteral("Downlink: Finalizing Items (%1/%2)...").arg(count).arg(total));
                mergeItem(db, e, pictures);
            };
            co_await mergeSliced(items, step, checkpoint);
        }
        if (const Json* inventory = listOf(data, "master_inventory")) {
            const size_t total = inventory->size();
            const QString now = Clock::instance().now().toIso();
            const EntryStep step = [this, total, now](SqliteDb& db, const Json& e, size_t index) {
                const size_t count = index + 1;
                if (count % 10 == 0)
                    setSyncStatus(QStringLiteral("Downlink: Calibrating Stock (%1/%2)...").arg(count).arg(total));
                calibrateStock(db, e, now);
            };
            co_await mergeSliced(inventory, step, checkpoint);
        }
        if (const Json* components = listOf(data, "item_components")) {
            setSyncStatus(QStringLiteral("Syncing Auto-Build Recipes..."));
            DatabaseService::instance().transaction([&](SqliteDb& db) { mergeComponents(db, *components); });
        }
        if (const Json* deletions = listOf(data, "deletions"); deletions && !deletions->empty()) {
            setSyncStatus(QStringLiteral("Cleaning up deleted records..."));
            applyDeletions(*deletions);
        }

        const auto serverTime = data.find("server_time");
        if (serverTime == data.end() || !serverTime->is_string())
            throw AppError(QStringLiteral("The reply has no \"server_time\" text"));
        Preferences::instance().setString(QStringLiteral("last_downlink_time"), qstr(serverTime->get<std::string>()));

        _finishMediaPhase(media);
        setSyncStatus(QStringLiteral("Downlink Complete"));
        setSyncProgress(1.0);
        co_return QStringLiteral("Successfully synchronized data and %1 product images.").arg(media.pictures.size());
    } catch (const std::exception& e) {
        error = errorText(e);
    } catch (...) {
        error = QStringLiteral("Unknown error");
    }
    qInfo().noquote() << "DOWNLINK_ERROR: " + error;
    setSyncStatus(QStringLiteral("Error: ") + error);
    co_return QStringLiteral("Error pulling data: ") + error;
}
