#include "json.h"

#include <QMetaType>

#include "app_error.h"
#include "number_text.h"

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

}  // namespace

Json parseJson(const QByteArray& utf8) {
    checkNesting(utf8);
    try {
        return Json::parse(utf8.constBegin(), utf8.constEnd());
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
