/*
 * Converts pre-orders and their lines between Json maps and records. fromMapWithItems reads a
 * network map's "items" list one line at a time and passes the built lines to fromMap, which reads
 * the order's own keys. Writing runs the other way: toMap gives the order's row map, and
 * toNetworkMap adds each line's row map. Lines do not store their order's id, so "preOrderId" is
 * only checked when a line is read, and the caller supplies it when a line is written.
 */
#include "pre_order.h"

#include "models/map_read.h"

using namespace mapread;

PreOrderItem PreOrderItem::fromMap(const Json& map) {
    requireMap(map, "a pre-order line");
    // The order key must be an integer or null, but it is discarded; the caller ties the line to
    // its order.
    checkIntOrNull(map, "preOrderId");
    PreOrderItem i;
    i.id = optInt(map, "id");
    i.itemId = requireInt(map, "itemId");
    i.itemName = requireText(map, "itemName");
    i.price = requireReal(map, "price");
    i.qty = requireReal(map, "qty");
    i.isWeighted = readFlag(map, "isWeighted");
    // A row without "uom" is read as counted in pieces.
    i.uom = readText(map, "uom", QStringLiteral("pcs"));
    return i;
}

// The order id comes from the caller because the line does not hold one; an empty optional goes
// through jsonOpt like the line's own id.
Json PreOrderItem::toMap(const std::optional<qint64>& preOrderId) const {
    return Json{{"id", jsonOpt(id)},
                {"preOrderId", jsonOpt(preOrderId)},
                {"itemId", itemId},
                {"itemName", str(itemName)},
                {"price", price},
                {"qty", qty},
                {"isWeighted", jsonFlag(isWeighted)},
                {"uom", str(uom)}};
}

// "order_barcode" is tried first, and when that key is present it must hold text. Only without it
// is "orderBarcode" read, with an empty barcode when neither key exists. A map with both keys
// takes the snake-case value.
PreOrder PreOrder::fromMap(const Json& map, QList<PreOrderItem> lines) {
    requireMap(map, "a pre-order");
    PreOrder o;
    o.id = optInt(map, "id");
    // Some senders use the camel-case key for the order number.
    if (present(map, "order_barcode"))
        o.orderBarcode = requireText(map, "order_barcode");
    else
        o.orderBarcode = readText(map, "orderBarcode", QString());
    o.memberPhone = optText(map, "memberPhone");
    o.dateTime = requireDateTime(map, "dateTime");
    o.totalAmount = requireReal(map, "totalAmount");
    o.paidAmount = requireReal(map, "paidAmount");
    // Status and deposit method fall back to "Pending" and "Cash" when absent.
    o.status = readText(map, "status", QStringLiteral("Pending"));
    o.notes = optText(map, "notes");
    o.cashierId = optInt(map, "cashierId");
    o.cashierName = optText(map, "cashierName");
    o.terminalId = optText(map, "terminalId");
    o.depositMethod = readText(map, "depositMethod", QStringLiteral("Cash"));
    o.depositReference = optText(map, "depositReference");
    // The lines are taken from the argument, never from the map, so a plain row map gives an order
    // with no lines.
    o.items = std::move(lines);
    return o;
}

PreOrder PreOrder::fromMapWithItems(const Json& map) {
    requireMap(map, "a pre-order");
    QList<PreOrderItem> lines;
    if (const Json* list = present(map, "items")) {
        // An absent "items" key gives an order without lines, but a present key that is not a list
        // is rejected.
        if (!list->is_array()) throw TypeError(QStringLiteral("Type error: \"items\" must be a list"));
        // Every line is read before the order's own keys, so a bad line stops the whole order from
        // being built.
        for (const Json& line : *list) lines.push_back(PreOrderItem::fromMap(line));
    }
    return fromMap(map, std::move(lines));
}

Json PreOrder::toMap() const {
    return Json{{"id", jsonOpt(id)},
                {"order_barcode", str(orderBarcode)},
                {"memberPhone", jsonOpt(memberPhone)},
                {"dateTime", str(dateTime.toIso())},
                {"totalAmount", totalAmount},
                {"paidAmount", paidAmount},
                {"status", str(status)},
                {"notes", jsonOpt(notes)},
                {"cashierId", jsonOpt(cashierId)},
                {"cashierName", jsonOpt(cashierName)},
                {"terminalId", jsonOpt(terminalId)},
                {"depositMethod", str(depositMethod)},
                {"depositReference", jsonOpt(depositReference)}};
}

Json PreOrder::toNetworkMap() const {
    Json map = toMap();
    Json lines = Json::array();
    // An unsaved order has no id, so each line's "preOrderId" is written as 0 instead of null. For
    // example, an order with id 7 tags its lines with 7, and an order without an id tags them with
    // 0.
    for (const PreOrderItem& line : items) lines.push_back(line.toMap(id.value_or(0)));
    // "items" is added after toMap, so the row keys and their order are the same as in the stored
    // row map.
    map["items"] = std::move(lines);
    return map;
}
