/*
 * Turns a held till cart to and from a JSON map, and to and from JSON text through dumpJson and
 * parseJson. Reading checks every field and throws TypeError or FormatError, so a cart that does
 * come back is a map with an id, a valid date and a list of map lines. Writing puts "name" and
 * "memberPhone" as null when they are none, and leaves "paymentPhone" out; reading takes absent
 * and null alike as none.
 */
#include "providers/store/pending_cart.h"

#include "models/record_error.h"

namespace {

std::optional<QString> optionalText(const Json& map, const char* key) {
    const auto it = map.find(key);
    // An absent key and a JSON null both read as none; only a value of any other kind that is not
    // a string throws.
    if (it == map.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw TypeError(QStringLiteral("held cart: \"%1\" is not a text").arg(QLatin1String(key)));
    return qstr(it->get<std::string>());
}

const std::string& requiredText(const Json& map, const char* key) {
    const auto it = map.find(key);
    if (it == map.end() || !it->is_string())
        throw TypeError(QStringLiteral("held cart: \"%1\" is not a text").arg(QLatin1String(key)));
    // The reference points into `map`, so callers turn it into a QString at once while the map
    // still lives.
    return it->get_ref<const std::string&>();
}

}  // namespace

Json PendingCart::toMap() const {
    Json map{{"id", str(id)},
             {"name", name ? Json(str(*name)) : Json(nullptr)},
             {"createdAt", str(createdAt.toIso())},
             {"items", items},
             {"memberPhone", memberPhone ? Json(str(*memberPhone)) : Json(nullptr)}};
    // Left out rather than written as null; fromMap still reads a map without it.
    if (paymentPhone) map["paymentPhone"] = str(*paymentPhone);
    return map;
}

QString PendingCart::toJson() const { return dumpJson(toMap()); }

PendingCart PendingCart::fromMap(const Json& map) {
    if (!map.is_object()) throw TypeError(QStringLiteral("held cart: not a map"));
    PendingCart cart;
    cart.id = qstr(requiredText(map, "id"));
    const QString created = qstr(requiredText(map, "createdAt"));
    const auto when = DateTime::parse(created);
    // A date that does not parse stops the whole read, so a cart never comes back with a made-up
    // time.
    if (!when) throw FormatError(QStringLiteral("held cart: invalid date \"%1\"").arg(created));
    cart.createdAt = *when;
    cart.name = optionalText(map, "name");
    cart.memberPhone = optionalText(map, "memberPhone");
    cart.paymentPhone = optionalText(map, "paymentPhone");
    const auto lines = map.find("items");
    if (lines == map.end() || !lines->is_array()) throw TypeError(QStringLiteral("held cart: \"items\" is not a list"));
    // Every line is checked before any is taken, and the list is then copied whole, keys and
    // values untouched.
    for (const auto& line : *lines)
        if (!line.is_object()) throw TypeError(QStringLiteral("held cart: a line is not a map"));
    cart.items = *lines;
    return cart;
}

PendingCart PendingCart::fromJson(const QString& text) { return fromMap(parseJson(text)); }
