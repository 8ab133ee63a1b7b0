/*
 * Checks the fromMap and toMap pairs of StockAdjustment, Supplier, StockRequest and
 * StockRequestItem against fixed rows. Missing required keys throw TypeError, unreadable dates
 * throw FormatError, and absent numbers default to zero. Names passed to fromMap as arguments fill
 * fields that toMap doesn't write. Round trips go through dumpJson and parseJson, and copy that
 * name back before comparing because it isn't stored.
 */
#include <gtest/gtest.h>

#include "models/record_error.h"
#include "models/stock_adjustment.h"
#include "models/stock_request.h"
#include "models/supplier.h"

namespace {
// The date is space-separated with no milliseconds, and supplierId is null, so both the looser
// date form and a null id get read.
Json adjustmentRow() {
    return Json::parse(R"({"id":8,"itemId":3,"itemName":"Beef","quantity":-2,"balanceBefore":10.5,"costPrice":600,
        "reason":"Spoilage: heat","dateTime":"2024-03-05 09:15:00","supplierId":null,"cashierId":2,"isSynced":0})");
}
Json requestRow() {
    return Json::parse(R"({"id":4,"supplierId":6,"dateTime":"2024-03-05T08:00:00.000","status":"Partial",
        "cashierId":1,"cashierName":"Stored Name","requestType":"Internal","sourceBranchId":12,"transferId":null,
        "deviceId":"dev-7","isSynced":1})");
}
Json requestLineRow() {
    return Json::parse(R"({"id":1,"requestId":4,"itemId":3,"itemName":"Beef","orderedQty":10,"dispatchedQty":8,
        "dispatchedCost":590.5,"receivedQty":5,"returnedQty":1,"returnReason":"bad"})");
}
}  // namespace

TEST(StockAdjustment, ReadsDefaultsAndWritesWithoutSupplierName) {
    // The second argument is the joined supplier name; it is kept even though supplierId is null.
    const StockAdjustment a = StockAdjustment::fromMap(adjustmentRow(), QStringLiteral("Acme"));
    EXPECT_DOUBLE_EQ(a.quantity, -2.0);
    EXPECT_DOUBLE_EQ(a.costPrice, 600.0);
    EXPECT_EQ(a.dateTime, DateTime::local(2024, 3, 5, 9, 15));
    EXPECT_EQ(a.supplierName, "Acme");
    EXPECT_EQ(a.supplierId, std::nullopt);

    // toMap leaves out supplierName and isSynced, writes the numbers as doubles, and rewrites the
    // date in the T-separated form with milliseconds.
    const Json m = a.toMap();
    EXPECT_EQ(dumpJson(m),
              R"({"id":8,"itemId":3,"itemName":"Beef","quantity":-2.0,"balanceBefore":10.5,"costPrice":600.0,)"
              R"("reason":"Spoilage: heat","dateTime":"2024-03-05T09:15:00.000","supplierId":null,"cashierId":2})");
    // supplierName is copied over because toMap dropped it; all other fields must survive the dump
    // and parse unchanged.
    StockAdjustment back = StockAdjustment::fromMap(parseJson(dumpJson(m)));
    back.supplierName = a.supplierName;
    EXPECT_EQ(back, a);

    // Only itemId, itemName, reason and dateTime are needed; quantity, balanceBefore and costPrice
    // default to 0.
    const StockAdjustment bare = StockAdjustment::fromMap(
        Json{{"itemId", 3}, {"itemName", "Beef"}, {"reason", "Purchase"}, {"dateTime", "2024-03-05T09:15:00"}});
    EXPECT_EQ(bare.quantity, 0.0);
    EXPECT_EQ(bare.balanceBefore, 0.0);
    EXPECT_EQ(bare.costPrice, 0.0);
    EXPECT_EQ(bare.supplierName, std::nullopt);
}

// A missing required key throws TypeError, as does a quantity given as a string.
TEST(StockAdjustment, StrictFailures) {
    for (const char* key : {"itemId", "itemName", "reason", "dateTime"}) {
        Json row = adjustmentRow();
        row.erase(key);
        EXPECT_THROW(StockAdjustment::fromMap(row), TypeError) << key;
    }
    Json row = adjustmentRow();
    row["dateTime"] = "not a date";
    EXPECT_THROW(StockAdjustment::fromMap(row), FormatError);
    row = adjustmentRow();
    row["quantity"] = "2";
    EXPECT_THROW(StockAdjustment::fromMap(row), TypeError);
}

// toMap writes phone and email as null when unset and leaves out isSynced; a row without name
// throws.
TEST(Supplier, ReadsAndWrites) {
    const Supplier s = Supplier::fromMap(Json{{"id", 2}, {"name", "Acme"}, {"phone", nullptr}, {"isSynced", 1}});
    EXPECT_EQ(dumpJson(s.toMap()), R"({"id":2,"name":"Acme","phone":null,"email":null})");
    EXPECT_EQ(Supplier::fromMap(s.toMap()), s);
    EXPECT_THROW(Supplier::fromMap(Json{{"id", 2}}), TypeError);
}

// A cashier name passed in overrides the stored one, and supplierName comes only from its
// argument.
TEST(StockRequest, ReadsJoinedValuesAndDefaults) {
    const StockRequestItem line = StockRequestItem::fromMap(requestLineRow());
    const StockRequest r = StockRequest::fromMap(requestRow(), {line}, QStringLiteral("Jane"), QStringLiteral("Acme"));
    EXPECT_EQ(r.cashierName, "Jane");  // the joined name wins over the stored one
    EXPECT_EQ(r.supplierName, "Acme");
    EXPECT_EQ(r.requestType, "Internal");
    EXPECT_EQ(r.sourceBranchId, 12);
    EXPECT_EQ(r.transferId, std::nullopt);
    EXPECT_EQ(r.sourceBranchName, std::nullopt);
    ASSERT_EQ(r.items.size(), 1);

    // With no name passed, the stored cashierName is kept; a missing requestType defaults to
    // External, while a missing status throws.
    Json old = requestRow();
    old.erase("requestType");
    const StockRequest o = StockRequest::fromMap(old);
    EXPECT_EQ(o.requestType, "External");
    EXPECT_EQ(o.cashierName, "Stored Name");

    old.erase("status");
    EXPECT_THROW(StockRequest::fromMap(old), TypeError);
}

// toMap writes the stored cashierName but not supplierName, sourceBranchName or isSynced.
TEST(StockRequest, ToMapKeysAndRoundTrip) {
    const StockRequest r = StockRequest::fromMap(requestRow(), {}, std::nullopt, QStringLiteral("Acme"));
    const Json m = r.toMap();
    EXPECT_EQ(dumpJson(m),
              R"({"id":4,"supplierId":6,"dateTime":"2024-03-05T08:00:00.000","status":"Partial","cashierId":1,)"
              R"("cashierName":"Stored Name","requestType":"Internal","sourceBranchId":12,"transferId":null,)"
              R"("deviceId":"dev-7"})");
    StockRequest back = StockRequest::fromMap(parseJson(dumpJson(m)));
    back.supplierName = r.supplierName;
    EXPECT_EQ(back, r);
}

// itemId, itemName, orderedQty and receivedQty are required. Dispatched and returned amounts
// default to 0, and requestId may be absent.
TEST(StockRequestItem, RequiredQuantitiesAndOldRows) {
    const StockRequestItem i = StockRequestItem::fromMap(requestLineRow());
    EXPECT_DOUBLE_EQ(i.orderedQty, 10.0);
    EXPECT_DOUBLE_EQ(i.dispatchedCost, 590.5);
    EXPECT_EQ(i.returnReason, "bad");

    // Null and absent are both tried, and each reads as the default.
    Json old = requestLineRow();
    old["returnedQty"] = nullptr;
    old.erase("dispatchedQty");
    old.erase("dispatchedCost");
    old.erase("returnReason");
    old.erase("requestId");
    const StockRequestItem o = StockRequestItem::fromMap(old);
    EXPECT_EQ(o.returnedQty, 0.0);
    EXPECT_EQ(o.dispatchedQty, 0.0);
    EXPECT_EQ(o.requestId, std::nullopt);

    for (const char* key : {"itemId", "itemName", "orderedQty", "receivedQty"}) {
        Json row = requestLineRow();
        row.erase(key);
        EXPECT_THROW(StockRequestItem::fromMap(row), TypeError) << key;
    }
}
