#include "json.h"

#include <QMetaType>
#include <unordered_map>

#include "app_error.h"
#include "number_text.h"
#include "json_members.h"

QString dumpJson(const Json& value) { return qstr(value.dump()); }

namespace {

// Deeper input is refused before it is parsed: copying, printing or storing a value walks it
// recursively, and a few thousand levels are enough to overflow the stack.
void checkNesting(const QByteArray& utf8) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : utf8) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth)
                throw AppError(QStringLiteral("FormatException: JSON nested deeper than %1 levels").arg(kMaxJsonDepth));
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
}

// Builds the parsed value as the library's own reader does (a repeated key keeps its first
// place and takes its last value), but finds the keys of a large object through an index: the
// ordered map looks each key up from the front, which makes 100,000 members take seconds.
// An object's members are gathered in a scratch list of its depth and moved into the object
// in one piece of exactly their size when it closes: grown member by member, each of a large
// download's objects held up to twice the room it needed.
class OrderedBuilder {
public:
    explicit OrderedBuilder(Json& root) : root_(root) {}

    bool null() { return done(place(nullptr)); }
    bool boolean(bool v) { return done(place(v)); }
    bool number_integer(Json::number_integer_t v) { return done(place(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return done(place(v)); }
    bool number_float(Json::number_float_t v, const Json::string_t&) { return done(place(v)); }
    bool string(Json::string_t& v) { return done(place(std::move(v))); }
    bool binary(Json::binary_t& v) { return done(place(Json::binary(std::move(v)))); }

    bool start_object(std::size_t) {
        frames_.push_back(&place(Json::object()));
        if (scratch_.size() < frames_.size()) scratch_.resize(frames_.size());
        Scratch& s = scratch_[frames_.size() - 1];
        s.members.clear();
        s.index.clear();
        return true;
    }
    bool key(Json::string_t& k) {
        Scratch& s = scratch_[frames_.size() - 1];
        auto& members = s.members;
        if (s.index.empty() && members.size() < kIndexFrom) {
            for (auto& m : members)
                if (m.first == k) return at(m.second);
        } else {
            if (s.index.empty())
                for (std::size_t i = 0; i < members.size(); ++i) s.index.emplace(members[i].first, i);
            if (const auto it = s.index.find(k); it != s.index.end()) return at(members[it->second].second);
            s.index.emplace(k, members.size());
        }
        members.emplace_back(std::move(k), nullptr);
        return at(members.back().second);
    }
    bool end_object() {
        Scratch& s = scratch_[frames_.size() - 1];
        auto& object = static_cast<Json::object_t::Container&>(*frames_.back()->get_ptr<Json::object_t*>());
        object.reserve(s.members.size());
        for (auto& [k, v] : s.members) object.emplace_back(std::move(k), std::move(v));
        s.members.clear();
        s.index.clear();
        frames_.pop_back();
        return true;
    }
    bool start_array(std::size_t) {
        frames_.push_back(&place(Json::array()));
        return true;
    }
    bool end_array() {
        frames_.pop_back();
        return true;
    }
    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& e) {
        throw e;
    }

private:
    static constexpr std::size_t kIndexFrom = 16;
    struct Scratch {
        std::vector<std::pair<std::string, Json>> members;
        std::unordered_map<std::string, std::size_t> index;  // of the keys, once the object is large
    };

    bool at(Json& slot) {
        slot_ = &slot;
        return true;
    }
    static bool done(const Json&) { return true; }
    // The value's place: the root, the end of the open list, or the slot of the last key.
    Json& place(Json&& v) {
        if (frames_.empty()) {
            root_ = std::move(v);
            return root_;
        }
        Json* open = frames_.back();
        if (open->is_array()) {
            open->get_ptr<Json::array_t*>()->push_back(std::move(v));
            return open->get_ptr<Json::array_t*>()->back();
        }
        *slot_ = std::move(v);
        return *slot_;
    }
    Json& root_;
    std::vector<Json*> frames_;     // the open lists and objects, innermost last
    std::vector<Scratch> scratch_;  // by depth; an object's members until it closes
    Json* slot_ = nullptr;
};

}  // namespace

void appendNewMember(Json& object, std::string key, Json value) {
    if (!object.is_object()) object = Json::object();
    static_cast<Json::object_t::Container&>(*object.get_ptr<Json::object_t*>())
        .emplace_back(std::move(key), std::move(value));
}

// Reads in time linear in the text; a repeated key keeps its first place and takes its last value.
Json parseJson(const QByteArray& utf8) {
    checkNesting(utf8);
    try {
        Json root;
        OrderedBuilder builder(root);
        Json::sax_parse(utf8.constBegin(), utf8.constEnd(), &builder);
        return root;
    } catch (const std::exception& e) {
        throw AppError(QStringLiteral("FormatException: ") + QString::fromUtf8(e.what()));
    }
}

Json parseJson(const QString& text) { return parseJson(text.toUtf8()); }

QVariant jsonToVariant(const Json& v) {
    switch (v.type()) {
    case Json::value_t::null: return {};
    case Json::value_t::boolean: return v.get<bool>();
    case Json::value_t::number_integer: return QVariant::fromValue<qlonglong>(v.get<qint64>());
    case Json::value_t::number_unsigned: return QVariant::fromValue<qlonglong>(static_cast<qint64>(v.get<quint64>()));
    case Json::value_t::number_float: return v.get<double>();
    case Json::value_t::string: return qstr(v.get<std::string>());
    case Json::value_t::array: {
        QVariantList list;
        for (const auto& e : v) list.push_back(jsonToVariant(e));
        return list;
    }
    case Json::value_t::object: {
        QVariantMap map;  // ordered by key; use Json where order matters
        for (auto it = v.begin(); it != v.end(); ++it) map.insert(qstr(it.key()), jsonToVariant(it.value()));
        return map;
    }
    case Json::value_t::binary: {
        const auto& b = v.get_binary();
        return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
    }
    default: return {};
    }
}

Json variantToJson(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return nullptr;
    switch (v.metaType().id()) {
    case QMetaType::Bool: return v.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long: return v.toLongLong();
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::ULong: return v.toULongLong();
    case QMetaType::Double:
    case QMetaType::Float: return v.toDouble();
    case QMetaType::QString: return str(v.toString());
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        Json arr = Json::array();
        for (char c : b) arr.push_back(static_cast<int>(static_cast<unsigned char>(c)));
        return arr;
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        Json arr = Json::array();
        for (const auto& e : v.toList()) arr.push_back(variantToJson(e));
        return arr;
    }
    case QMetaType::QVariantMap: {
        Json obj = Json::object();
        const auto map = v.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) obj[str(it.key())] = variantToJson(it.value());
        return obj;
    }
    default: return str(v.toString());
    }
}

bool hasKey(const Json& map, const char* key) { return map.is_object() && map.contains(key); }

QString jsonText(const Json& map, const char* key, const QString& fallback) {
    if (!hasKey(map, key)) return fallback;
    const Json& v = map.at(key);
    if (v.is_string()) return qstr(v.get<std::string>());
    if (v.is_number_integer()) return QString::number(v.get<qint64>());
    if (v.is_number_float()) return numberText(v.get<double>());
    if (v.is_boolean()) return v.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.is_null()) return fallback;
    return qstr(v.dump());
}

std::optional<double> jsonNumber(const Json& map, const char* key) {
    if (!hasKey(map, key)) return std::nullopt;
    const Json& v = map.at(key);
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) {
        bool ok = false;
        const double d = parseNumber(qstr(v.get<std::string>()), &ok);
        if (ok) return d;
    }
    return std::nullopt;
}

Json resultMap(bool success, const QString& message) {
    return Json{{"success", success}, {"message", str(message)}};
}
