/*
 * Wraps a till cart line as the JSON map a held cart stores, with typed getters and setters over
 * its keys. Lines are made either from a catalogue item, from a pre-order line, or from a stored
 * map; each of the three goes through the default constructor, which hands out a new key. Getters
 * never throw: a missing key or a value of the wrong kind gives 0, an empty text, none or false.
 */
#include "providers/till/cart_line.h"

#include <atomic>
#include <cmath>

#include "models/item.h"
#include "models/pre_order.h"

namespace {
quint64 nextLineKey() {
    // Atomic and pre-incremented, so the first key is 1 and no two lines get the same key,
    // whatever thread makes them.
    static std::atomic<quint64> counter{0};
    return ++counter;
}
}  // namespace

CartLine::CartLine() : key_(nextLineKey()) {}

CartLine CartLine::fromMap(Json map) {
    CartLine line;
    // A value that is not a JSON object is dropped, leaving an empty map whose getters all read as
    // none.
    if (map.is_object()) line.map_ = std::move(map);
    return line;
}

CartLine CartLine::fromItem(const Item& item, double qty, double price, bool withSurchargeFlag) {
    // The offer price wins over the list price; this goes to "originalPrice", while "price" holds
    // whatever the caller passes.
    const double unitPrice = item.offerPrice.value_or(item.price);
    const QString unit = item.unit();
    CartLine line;
    auto& m = line.map_;
    // An item with no id yet is stored with id 0, the same value id() gives for a missing key.
    m["id"] = item.id.value_or(0);
    m["name"] = str(item.name);
    m["imagePath"] = item.imagePath ? Json(str(*item.imagePath)) : Json();
    m["price"] = price;
    m["qty"] = qty;
    m["isWeighted"] = item.isWeighted;
    m["unit"] = str(unit);
    m["uom"] = str(unit);
    m["isDiscounted"] = false;
    if (withSurchargeFlag) m["isSurcharged"] = false;
    m["originalPrice"] = unitPrice;
    m["isService"] = item.isService;
    return line;
}

CartLine CartLine::fromPreOrderItem(const PreOrderItem& orderLine) {
    CartLine line;
    auto& m = line.map_;
    m["id"] = orderLine.itemId;
    m["name"] = str(orderLine.itemName);
    m["price"] = orderLine.price;
    m["qty"] = orderLine.qty;
    m["isWeighted"] = orderLine.isWeighted;
    m["uom"] = str(orderLine.uom);
    m["unit"] = str(orderLine.uom);
    return line;
}

qint64 CartLine::id() const {
    const auto it = map_.find("id");
    if (it == map_.end() || !it->is_number()) return 0;
    if (it->is_number_integer()) return it->get<qint64>();
    // A held cart read back from a file may hold any real; one that names no 64-bit id is none.
    const double whole = std::trunc(it->get<double>());
    // A real is cut to its whole part if it fits in 64 bits: 12.7 gives 12, while 1e20, infinity
    // or NaN (whose comparisons are false) give 0.
    return whole >= -9223372036854775808.0 && whole < 9223372036854775808.0 ? static_cast<qint64>(whole) : 0;
}

QString CartLine::name() const { return jsonText(map_, "name"); }

std::optional<QString> CartLine::imagePath() const {
    const auto it = map_.find("imagePath");
    if (it == map_.end() || !it->is_string()) return std::nullopt;
    return qstr(it->get<std::string>());
}

double CartLine::price() const { return jsonNumber(map_, "price").value_or(0); }
double CartLine::qty() const { return jsonNumber(map_, "qty").value_or(0); }
bool CartLine::isWeighted() const { return flag("isWeighted"); }
QString CartLine::unit() const { return jsonText(map_, "unit"); }
QString CartLine::uom() const { return jsonText(map_, "uom"); }
bool CartLine::isDiscounted() const { return flag("isDiscounted"); }
bool CartLine::isSurcharged() const { return flag("isSurcharged"); }
std::optional<double> CartLine::originalPrice() const { return jsonNumber(map_, "originalPrice"); }
bool CartLine::isService() const { return flag("isService"); }

void CartLine::setPrice(double price) { map_["price"] = price; }
void CartLine::setQty(double qty) { map_["qty"] = qty; }
void CartLine::setDiscounted(bool on) { map_["isDiscounted"] = on; }
void CartLine::setSurcharged(bool on) { map_["isSurcharged"] = on; }

bool CartLine::flag(const char* key) const {
    const auto it = map_.find(key);
    // True only for a JSON boolean true; a number 1 or the text "true" reads as false.
    return it != map_.end() && it->is_boolean() && it->get<bool>();
}
