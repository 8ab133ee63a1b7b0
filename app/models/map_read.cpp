/*
 * Implements the strict row readers. Each public reader finds its value through present, then
 * passes it to a kind check (intOf, realOf or textOf) that throws TypeError naming the key, the
 * kind wanted and the kind found. Require readers add the missing-key error, opt readers return
 * nullopt, and read readers apply value_or. Flags and booleans follow their own rules, and
 * date-times are read as text and then parsed.
 */
#include "map_read.h"

#include <cmath>
#include <limits>

namespace mapread {
namespace {

// Names the JSON kind for error messages; signed and unsigned integers both read as "an integer".
QString kindOf(const Json& v) {
    switch (v.type()) {
    case Json::value_t::null: return QStringLiteral("null");
    case Json::value_t::boolean: return QStringLiteral("a boolean");
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return QStringLiteral("an integer");
    case Json::value_t::number_float: return QStringLiteral("a real number");
    case Json::value_t::string: return QStringLiteral("text");
    case Json::value_t::array: return QStringLiteral("a list");
    case Json::value_t::object: return QStringLiteral("a map");
    default: return QStringLiteral("an unreadable value");
    }
}

[[noreturn]] void wrongKind(const char* key, const char* wanted, const Json& found) {
    throw TypeError(QStringLiteral("Type error: \"%1\" must be %2, found %3")
                        .arg(QString::fromUtf8(key), QString::fromUtf8(wanted), kindOf(found)));
}

[[noreturn]] void missing(const char* key, const char* wanted) {
    throw TypeError(QStringLiteral("Type error: \"%1\" is missing (must be %2)")
                        .arg(QString::fromUtf8(key), QString::fromUtf8(wanted)));
}

// Large unsigned values are checked before the cast: 9223372036854775808 arrives unsigned and is
// one above the qint64 maximum, so it throws instead of wrapping to a negative number.
qint64 intOf(const char* key, const Json& v) {
    if (v.is_number_unsigned()) {
        const auto u = v.get<quint64>();
        if (u > static_cast<quint64>(std::numeric_limits<qint64>::max())) wrongKind(key, "a 64-bit integer", v);
        return static_cast<qint64>(u);
    }
    if (v.is_number_integer()) return v.get<qint64>();
    wrongKind(key, "an integer", v);
}

// Integers are accepted and widened to double; text such as "2.5" is not converted.
double realOf(const char* key, const Json& v) {
    if (v.is_number()) return v.get<double>();
    wrongKind(key, "a number", v);
}

QString textOf(const char* key, const Json& v) {
    if (v.is_string()) return qstr(v.get_ref<const std::string&>());
    wrongKind(key, "text", v);
}

}  // namespace

void requireMap(const Json& map, const char* what) {
    if (!map.is_object())
        throw TypeError(QStringLiteral("Type error: %1 must be read from a map, found %2")
                            .arg(QString::fromUtf8(what), kindOf(map)));
}

// A key holding null counts as missing, and a value that is not a map gives nullptr for every key.
// Opt and read readers on such a value therefore give nullopt or the fallback.
const Json* present(const Json& map, const char* key) {
    if (!map.is_object()) return nullptr;
    const auto it = map.find(key);
    if (it == map.end() || it->is_null()) return nullptr;
    return &*it;
}

qint64 requireInt(const Json& map, const char* key) {
    const Json* v = present(map, key);
    if (!v) missing(key, "an integer");
    return intOf(key, *v);
}

std::optional<qint64> optInt(const Json& map, const char* key) {
    const Json* v = present(map, key);
    if (!v) return std::nullopt;
    return intOf(key, *v);
}

qint64 readInt(const Json& map, const char* key, qint64 fallback) { return optInt(map, key).value_or(fallback); }

// Calls optInt only for its type check and discards the value.
void checkIntOrNull(const Json& map, const char* key) { (void)optInt(map, key); }

std::optional<qint64> optWholeNumber(const Json& map, const char* key) {
    const Json* v = present(map, key);
    if (!v) return std::nullopt;
    // Values that are not reals go through intOf, so an integer passes and text throws TypeError.
    if (!v->is_number_float()) return intOf(key, *v);
    // trunc rounds toward zero: 3.9 gives 3 and -2.5 gives -2.
    const double whole = std::trunc(v->get<double>());
    // 2^63 is exact as a double; anything from it up (or below -2^63), inf and NaN do not convert.
    constexpr double limit = 9223372036854775808.0;
    // The negated comparison also catches NaN, for which both tests are false.
    if (!(whole >= -limit && whole < limit))
        throw TypeError(QStringLiteral("Type error: \"%1\" is out of range: %2")
                            .arg(QString::fromUtf8(key), QString::number(v->get<double>())));
    return static_cast<qint64>(whole);
}

double requireReal(const Json& map, const char* key) {
    const Json* v = present(map, key);
    if (!v) missing(key, "a number");
    return realOf(key, *v);
}

std::optional<double> optReal(const Json& map, const char* key) {
    const Json* v = present(map, key);
    if (!v) return std::nullopt;
    return realOf(key, *v);
}

double readReal(const Json& map, const char* key, double fallback) { return optReal(map, key).value_or(fallback); }

QString requireText(const Json& map, const char* key) {
    const Json* v = present(map, key);
    if (!v) missing(key, "text");
    return textOf(key, *v);
}

std::optional<QString> optText(const Json& map, const char* key) {
    const Json* v = present(map, key);
    if (!v) return std::nullopt;
    return textOf(key, *v);
}

QString readText(const Json& map, const char* key, const QString& fallback) {
    return optText(map, key).value_or(fallback);
}

bool isOne(const Json& value) {
    // Booleans are not number kinds in this JSON library, so true reads as false here. The number
    // 1.0 reads as true, and 0.999 reads as false.
    if (value.is_number_integer()) return value.get<qint64>() == 1;  // unsigned included
    if (value.is_number_float()) return value.get<double>() == 1.0;
    return false;
}

bool readFlag(const Json& map, const char* key) {
    const Json* v = present(map, key);
    return v && isOne(*v);
}

bool readBool(const Json& map, const char* key, bool fallback) {
    const Json* v = present(map, key);
    if (!v) return fallback;
    // Unlike readFlag, this rejects the number 1 with TypeError.
    if (!v->is_boolean()) wrongKind(key, "a boolean", *v);
    return v->get<bool>();
}

DateTime requireDateTime(const Json& map, const char* key) {
    // Going through requireText first makes a missing, null or non-text value a TypeError before
    // any parsing is tried.
    const QString text = requireText(map, key);
    const auto parsed = DateTime::parse(text);
    if (!parsed)
        throw FormatError(QStringLiteral("Format error: \"%1\" is not an ISO-8601 date-time: \"%2\"")
                              .arg(QString::fromUtf8(key), text));
    return *parsed;
}

}  // namespace mapread
