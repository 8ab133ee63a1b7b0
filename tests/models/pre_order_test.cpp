/*
 * Checks PreOrder and its PreOrderItem lines. It covers reading rows with defaults and strict
 * kinds, the thirteen-key row map, and the network map that nests the lines under "items" and is
 * read back by fromMapWithItems. Two helpers build a full order row and one weighed line, and each
 * test copies and edits them.
 */
#include <gtest/gtest.h>

#include "models/pre_order.h"
#include "models/record_error.h"

namespace {
Json orderRow() {
    // A full row: totalAmount is an integer so that widening to a real is checked.
    return Json::parse(R"({"id":14,"order_barcode":"ORD-20240305-HUB-A001","memberPhone":"0712345678",
        "dateTime":"2024-03-05T09:30:00.000","totalAmount":1500,"paidAmount":500.0,"status":"Processing",
        "notes":"KIOSK ORDER","cashierId":2,"cashierName":"Jane","terminalId":"dev-3","depositMethod":"M-Pesa",
        "depositReference":"QAB12"})");
}
Json lineRow() {
    return Json::parse(R"({"id":31,"preOrderId":14,"itemId":7,"itemName":"Beef","price":800,"qty":1.5,
        "isWeighted":1,"uom":"kg"})");
}
}  // namespace

TEST(PreOrder, ReadsRowAndDefaults) {
    // fromMap takes the lines as a separate argument; the order row itself holds none.
    const PreOrder o = PreOrder::fromMap(orderRow(), {PreOrderItem::fromMap(lineRow())});
    EXPECT_EQ(o.orderBarcode, "ORD-20240305-HUB-A001");
    EXPECT_DOUBLE_EQ(o.totalAmount, 1500.0);
    EXPECT_EQ(o.status, "Processing");
    EXPECT_EQ(o.depositMethod, "M-Pesa");
    ASSERT_EQ(o.items.size(), 1);
    EXPECT_TRUE(o.items[0].isWeighted);

    // With those keys removed, the barcode reads empty, status "Pending" and depositMethod "Cash",
    // while notes and id are absent.
    Json bare = orderRow();
    for (const char* key : {"order_barcode", "status", "depositMethod", "notes", "id"}) bare.erase(key);
    const PreOrder d = PreOrder::fromMap(bare);
    EXPECT_EQ(d.orderBarcode, "");
    EXPECT_EQ(d.status, "Pending");
    EXPECT_EQ(d.depositMethod, "Cash");
    EXPECT_EQ(d.notes, std::nullopt);
    EXPECT_EQ(d.id, std::nullopt);

    // A camelCase orderBarcode key is read when order_barcode is missing, but order_barcode wins
    // when both are present.
    bare["orderBarcode"] = "ORD-20240305-HUB-B002";
    EXPECT_EQ(PreOrder::fromMap(bare).orderBarcode, "ORD-20240305-HUB-B002");
    bare["order_barcode"] = "ORD-X";
    EXPECT_EQ(PreOrder::fromMap(bare).orderBarcode, "ORD-X");
}

TEST(PreOrder, RequiredKeysAndWrongTypes) {
    // dateTime, totalAmount and paidAmount are required.
    for (const char* key : {"dateTime", "totalAmount", "paidAmount"}) {
        Json row = orderRow();
        row.erase(key);
        EXPECT_THROW(PreOrder::fromMap(row), TypeError) << key;
    }
    // Optional keys still throw when present with the wrong kind: numbers given as text, numeric
    // notes or barcode, and a real id.
    const std::vector<std::pair<const char*, Json>> wrong = {
        {"totalAmount", "1500"}, {"cashierId", "2"}, {"notes", 5}, {"order_barcode", 12}, {"id", 14.0}};
    for (const auto& [key, value] : wrong) {
        Json row = orderRow();
        row[key] = value;
        EXPECT_THROW(PreOrder::fromMap(row), TypeError) << key;
    }
    for (const char* key : {"itemId", "itemName", "price", "qty"}) {
        Json row = lineRow();
        row.erase(key);
        EXPECT_THROW(PreOrderItem::fromMap(row), TypeError) << key;
    }
    // preOrderId is checked for kind when present but may be missing.
    Json line = lineRow();
    line["preOrderId"] = "14";
    EXPECT_THROW(PreOrderItem::fromMap(line), TypeError);
    line.erase("preOrderId");
    EXPECT_NO_THROW(PreOrderItem::fromMap(line));
}

TEST(PreOrderItem, WeighedOnlyForTheNumberOne) {
    struct Case {
        Json isWeighted;
        bool expected;
    };
    // Only integer 1 marks a line as weighed. Boolean true, the text "1", 0 and null read false.
    for (const Case& c : {Case{1, true}, Case{true, false}, Case{0, false}, Case{"1", false}, Case{nullptr, false}}) {
        Json row = lineRow();
        row["isWeighted"] = c.isWeighted;
        EXPECT_EQ(PreOrderItem::fromMap(row).isWeighted, c.expected) << c.isWeighted.dump();
    }
    Json row = lineRow();
    row.erase("uom");
    // A missing uom defaults to "pcs".
    EXPECT_EQ(PreOrderItem::fromMap(row).uom, "pcs");
    // toMap takes the parent id as an argument and writes it as preOrderId. The price is written
    // as a real and the flag as 1.
    EXPECT_EQ(dumpJson(PreOrderItem::fromMap(lineRow()).toMap(14)),
              R"({"id":31,"preOrderId":14,"itemId":7,"itemName":"Beef","price":800.0,"qty":1.5,"isWeighted":1,"uom":"kg"})");
}

TEST(PreOrder, RowMapHasThirteenKeysInOrder) {
    // All thirteen fields are written in fixed order, with totalAmount as a real.
    const Json m = PreOrder::fromMap(orderRow()).toMap();
    EXPECT_EQ(dumpJson(m),
              R"({"id":14,"order_barcode":"ORD-20240305-HUB-A001","memberPhone":"0712345678",)"
              R"("dateTime":"2024-03-05T09:30:00.000","totalAmount":1500.0,"paidAmount":500.0,"status":"Processing",)"
              R"("notes":"KIOSK ORDER","cashierId":2,"cashierName":"Jane","terminalId":"dev-3","depositMethod":"M-Pesa",)"
              R"("depositReference":"QAB12"})");
}

TEST(PreOrder, NetworkMapRoundTrip) {
    // The second line keeps the default id, isWeighted and uom.
    PreOrderItem second;
    second.itemId = 9;
    second.itemName = "Bread";
    second.price = 60;
    second.qty = 2;
    const PreOrder o = PreOrder::fromMap(orderRow(), {PreOrderItem::fromMap(lineRow()), second});
    const Json net = o.toNetworkMap();
    // The network map adds a fourteenth key, items, and places it last.
    ASSERT_EQ(net.size(), 14u);
    EXPECT_EQ(std::prev(net.end()).key(), "items");
    // Each line gets the order's id as preOrderId. An unsaved line has a null id, and an unweighed
    // line writes 0.
    EXPECT_EQ(net["items"][1]["preOrderId"], 14);
    EXPECT_TRUE(net["items"][1]["id"].is_null());
    EXPECT_EQ(net["items"][1]["isWeighted"], 0);

    // Reading the dumped network map back gives an equal order, lines included.
    const PreOrder back = PreOrder::fromMapWithItems(parseJson(dumpJson(net)));
    EXPECT_EQ(back, o);

    PreOrder fresh;
    fresh.dateTime = DateTime::local(2024, 3, 5, 9, 30);
    fresh.items = {second};
    const Json freshNet = fresh.toNetworkMap();
    EXPECT_TRUE(freshNet["id"].is_null());
    // An order without an id writes preOrderId 0 in its lines and still reads back equal.
    EXPECT_EQ(freshNet["items"][0]["preOrderId"], 0);
    EXPECT_EQ(PreOrder::fromMapWithItems(freshNet), fresh);

    fresh.items.clear();
    // An empty list is written as []. A row map with no items key reads back with no lines.
    EXPECT_EQ(dumpJson(fresh.toNetworkMap()["items"]), "[]");
    EXPECT_TRUE(PreOrder::fromMapWithItems(fresh.toMap()).items.isEmpty());  // no "items" key: no lines

    Json badLines = net;
    badLines["items"] = "none";
    // An items value that is not an array, or a line missing required keys, throws TypeError.
    EXPECT_THROW(PreOrder::fromMapWithItems(badLines), TypeError);
    badLines["items"] = Json::array({Json{{"itemName", "x"}}});
    EXPECT_THROW(PreOrder::fromMapWithItems(badLines), TypeError);
}
