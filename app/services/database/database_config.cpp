// Configuration documents of the printers and scales ("hardware_configs") and the label
// designer's templates. The JSON texts belong to their services; this store neither reads
// nor checks them. Failures reach the caller unlogged.
#include "services/database/database_service.h"
#include "support/json_members.h"
#include "support/number_text.h"

namespace {

// The text an imported member value is stored as.
std::string configText(const Json& v) {
    // Strings come out without JSON quotes and floats go through numberText. Integers, booleans,
    // nulls, objects and arrays come out as their JSON dump, so the string "COM3" gives COM3 and
    // true gives "true".
    switch (v.type()) {
    case Json::value_t::string: return v.get<std::string>();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return v.dump();
    case Json::value_t::number_float: return str(numberText(v.get<double>()));
    default: return v.dump();
    }
}

}  // namespace

// INSERT OR REPLACE gives one row per key: saving a key again overwrites its earlier value.
void DatabaseService::saveHardwareConfig(const QString& key, const QString& value) {
    database().execute("INSERT OR REPLACE INTO hardware_configs (key, value) VALUES (?, ?)", {key, value});
}

// Yields nullopt both for a missing key and for a stored null, so the caller cannot tell the two
// apart.
std::optional<QString> DatabaseService::getHardwareConfig(const QString& key) {
    const auto row = database().queryOne("SELECT value FROM hardware_configs WHERE key = ? LIMIT 1", {key});
    if (!row) return std::nullopt;
    // The column may hold text or a number; configText turns either into text.
    const Json& v = (*row)["value"];
    if (v.is_null()) return std::nullopt;
    return qstr(configText(v));
}

// Builds an object from key to value text; a null value stays a JSON null rather than being
// dropped.
Json DatabaseService::getAllHardwareConfigs() {
    Json out = Json::object();
    for (const auto& row : database().query("SELECT key, value FROM hardware_configs")) {
        const Json& v = row["value"];
        // Keys are the table's primary key: each is new.
        appendNewMember(out, configText(row["key"]), v.is_null() ? Json(nullptr) : Json(configText(v)));
    }
    return out;
}

// A non-object is refused before any write. Each member is written in one transaction. Keys absent
// from configs keep their stored rows, and a nested value is stored as its JSON text.
void DatabaseService::importHardwareConfigs(const Json& configs) {
    if (!configs.is_object()) throw AppError(QStringLiteral("The peripheral settings are not a JSON object."));
    transaction([&](SqliteDb& db) {
        for (auto it = configs.begin(); it != configs.end(); ++it) {
            db.execute("INSERT OR REPLACE INTO hardware_configs (key, value) VALUES (?, ?)",
                       {it.key(), configText(it.value())});
        }
    });
}

// Largest id first.
std::vector<Json> DatabaseService::getLabelTemplates() {
    return database().query("SELECT * FROM label_templates ORDER BY id DESC");
}

std::optional<Json> DatabaseService::getLabelTemplate(qint64 id) {
    return database().queryOne("SELECT * FROM label_templates WHERE id = ?", {id});
}

// A new template starts unsynced; the returned value is the new row's id.
qint64 DatabaseService::insertLabelTemplate(const QString& name, const QString& design) {
    return database().insert("label_templates", Json{{"name", str(name)}, {"design", str(design)}, {"isSynced", 0}});
}

// Returns the number of rows changed, so 0 means no template has that id. A change also clears
// isSynced.
qint64 DatabaseService::updateLabelTemplate(qint64 id, const QString& name, const QString& design) {
    return database().execute("UPDATE label_templates SET name = ?, design = ?, isSynced = 0 WHERE id = ?",
                              {name, design, id})
        .changes;
}

// An id with no row deletes nothing and raises nothing.
void DatabaseService::deleteLabelTemplate(qint64 id) {
    database().execute("DELETE FROM label_templates WHERE id = ?", {id});
}
