/*
 * Implements the typed key-value store over one in-memory JSON object, plus its file-backed
 * variant. Every change builds a full copy of the object and hands it to the subclass's persist.
 * Only after persist returns does the copy become the held values, so a throwing write leaves
 * memory untouched. Readers look a key up and throw PreferenceTypeError when the stored JSON type
 * differs from the one asked for. The file variant loads once in its constructor and rewrites the
 * whole file on each change.
 */
#include "preferences.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "platform/app_paths.h"

namespace {
std::shared_ptr<Preferences>& current() {
    static std::shared_ptr<Preferences> prefs;
    return prefs;
}

[[noreturn]] void wrongType(const QString& key, const char* wanted) {
    throw PreferenceTypeError(QStringLiteral("The preference \"%1\" is not of type %2.").arg(key, QLatin1String(wanted)));
}
}  // namespace

// Built on first use as a file store at the preferences path; after setInstance(nullptr) the next
// call builds a new file store.
Preferences& Preferences::instance() {
    auto& p = current();
    if (!p) p = std::make_shared<FilePreferences>(AppPaths::preferencesFile());
    return *p;
}

void Preferences::setInstance(std::shared_ptr<Preferences> prefs) { current() = std::move(prefs); }

const Json* Preferences::find(const QString& key) const {
    const auto it = values_.find(str(key));
    return it == values_.end() ? nullptr : &*it;
}

// persist runs before the assignment, so if it throws, values_ still holds what was last written.
void Preferences::replace(Json values) {
    persist(values);
    values_ = std::move(values);
}

void Preferences::put(const QString& key, Json value) {
    Json next = values_;
    next[str(key)] = std::move(value);
    replace(std::move(next));
}

// Unlike a single set, an empty map skips the write entirely; keys already present are overwritten
// and all others are kept.
void Preferences::setValues(const Json& entries) {
    if (!entries.is_object()) throw AppError(QStringLiteral("Preferences: the values to set are not a map"));
    if (entries.empty()) return;
    Json next = values_;
    for (auto it = entries.begin(); it != entries.end(); ++it) next[it.key()] = it.value();
    replace(std::move(next));
}

std::optional<bool> Preferences::getBool(const QString& key) const {
    const Json* v = find(key);
    if (!v) return std::nullopt;
    if (!v->is_boolean()) wrongType(key, "bool");
    return v->get<bool>();
}

std::optional<qint64> Preferences::getInt(const QString& key) const {
    const Json* v = find(key);
    if (!v) return std::nullopt;
    if (!v->is_number_integer()) wrongType(key, "int");
    return v->get<qint64>();
}

// Only a stored floating number passes, so a value saved with setInt, such as 3, throws here
// rather than reading as 3.0.
std::optional<double> Preferences::getDouble(const QString& key) const {
    const Json* v = find(key);
    if (!v) return std::nullopt;
    if (!v->is_number_float()) wrongType(key, "double");
    return v->get<double>();
}

std::optional<QString> Preferences::getString(const QString& key) const {
    const Json* v = find(key);
    if (!v) return std::nullopt;
    if (!v->is_string()) wrongType(key, "String");
    return qstr(v->get<std::string>());
}

// Any element that is not a string fails the whole read: ["a", 1] throws instead of returning
// ["a"].
std::optional<QStringList> Preferences::getStringList(const QString& key) const {
    const Json* v = find(key);
    if (!v) return std::nullopt;
    if (!v->is_array()) wrongType(key, "List<String>");
    QStringList out;
    for (const auto& e : *v) {
        if (!e.is_string()) wrongType(key, "List<String>");
        out << qstr(e.get<std::string>());
    }
    return out;
}

bool Preferences::containsKey(const QString& key) const { return find(key) != nullptr; }

QStringList Preferences::keys() const {
    QStringList out;
    for (auto it = values_.begin(); it != values_.end(); ++it) out << qstr(it.key());
    return out;
}

void Preferences::setBool(const QString& key, bool value) { put(key, value); }
void Preferences::setInt(const QString& key, qint64 value) { put(key, value); }
void Preferences::setDouble(const QString& key, double value) { put(key, value); }
void Preferences::setString(const QString& key, const QString& value) { put(key, str(value)); }

void Preferences::setStringList(const QString& key, const QStringList& value) {
    Json arr = Json::array();
    for (const auto& s : value) arr.push_back(str(s));
    put(key, std::move(arr));
}

void Preferences::remove(const QString& key) {
    // Removing an absent key writes nothing.
    if (!find(key)) return;
    Json next = values_;
    next.erase(str(key));
    replace(std::move(next));
}

// Always writes, even when the store is already empty.
void Preferences::clear() { replace(Json::object()); }

FilePreferences::FilePreferences(QString path) : path_(std::move(path)) {
    QFile f(path_);
    // A missing file is a fresh store with no keys, and nothing is written until the first change.
    if (!f.exists()) return;
    if (!f.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "Preferences: cannot read" << path_ << f.errorString();
        return;
    }
    try {
        Json v = parseJson(f.readAll());
        // Any other value would be dropped silently and overwritten by the next write.
        if (!v.is_object()) throw AppError(QStringLiteral("FormatException: the preferences are not a JSON object"));
        load(std::move(v));
    } catch (const std::exception& e) {
        // A damaged file must not stop the till; keep a copy for the IT person and start empty.
        qWarning().noquote() << "Preferences: unreadable file kept as .corrupt:" << e.what();
        // QFile::copy does not overwrite an existing file, so an older .corrupt copy is removed
        // first; the damaged original stays in place until the next write replaces it.
        QFile::remove(path_ + QStringLiteral(".corrupt"));
        QFile::copy(path_, path_ + QStringLiteral(".corrupt"));
    }
}

void FilePreferences::persist(const Json& values) {
    // The parent folder may not exist on first run, and QSaveFile cannot open a file in a missing
    // folder.
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QSaveFile f(path_);
    if (!f.open(QIODevice::WriteOnly)) {
        throw AppError(QStringLiteral("Cannot write preferences: ") + f.errorString());
    }
    const std::string text = values.dump(1);
    f.write(text.data(), static_cast<qint64>(text.size()));
    // commit renames the temporary file over the old one; until then the old file is untouched, so
    // a failure leaves the previous preferences on disk.
    if (!f.commit()) throw AppError(QStringLiteral("Cannot write preferences: ") + f.errorString());
}
