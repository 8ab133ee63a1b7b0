/*
 * Checks that Sale, SaleItem and SalePayment fromMap read JSON rows strictly. Some keys are read
 * as stored, some fall back to defaults when null or absent, and a wrong type or missing required
 * key throws TypeError, or FormatError for a date that can't be parsed. Each test starts from a
 * complete row built by the helpers below and changes one key at a time, so a failure points at
 * that key. SalePayment is also written with toMap and read back to check the round trip.
 */
#include <gtest/gtest.h>

#include <limits>

#include "models/record_error.h"
#include "models/sale.h"

namespace {
// A complete sale row in Split mode, with a combined receipt string and a cash amount; the tests
// below edit one key of it at a time.
Json saleRow() {
    return Json::parse(R"({"id":202403051001,"dateTime":"2024-03-05T14:07:09.250","total":1500,
        "paymentMode":"Split","memberPhone":"0712345678","isVoided":0,"voidReason":null,"cashierId":3,
        "mpesaReceipt":"QAB12, QAB13","paymentPhone":"254712345678","cashReceived":500.0,"deviceId":"dev-1",
        "isSynced":1,"isDiscounted":1})");
}
// A complete weighted line; its numbers agree with each other (1000 − 600.5 × 1.25 = 249.375 for
// margin), though fromMap is only checked to read margin as given.
Json lineRow() {
    return Json{{"id", 11}, {"saleId", 5}, {"itemId", 7}, {"itemName", "Beef"}, {"price", 800},
                {"costPrice", 600.5}, {"qty", 1.25}, {"total", 1000}, {"margin", 249.375},
                {"isDiscounted", 1}, {"originalPrice", 850}, {"isWeighted", 1}, {"uom", "kg"}};
}
}  // namespace

TEST(Sale, ReadsAFullRow) {
    SaleItem line;
    line.itemName = "Milk";
    // The joined lines, the cashier name and a true flag are passed in, and the flag reads back as
    // detailsLoaded.
    const Sale s = Sale::fromMap(saleRow(), {line}, QStringLiteral("Jane"), true, {});
    EXPECT_EQ(s.id, 202403051001);
    // The stored text has no zone, so it is read as local time, and its milliseconds are kept.
    EXPECT_EQ(s.dateTime, DateTime::local(2024, 3, 5, 14, 7, 9, 250));
    EXPECT_DOUBLE_EQ(s.total, 1500.0);
    EXPECT_EQ(s.paymentMode, "Split");
    EXPECT_EQ(s.memberPhone, "0712345678");
    // Flags are stored as 0/1 integers and read as bools.
    EXPECT_FALSE(s.isVoided);
    EXPECT_EQ(s.voidReason, std::nullopt);
    EXPECT_EQ(s.cashierId, 3);
    // cashierName comes only from the argument, since the row has no such key.
    EXPECT_EQ(s.cashierName, "Jane");
    EXPECT_EQ(s.mpesaReceipt, "QAB12, QAB13");
    EXPECT_EQ(s.cashReceived, 500.0);
    EXPECT_TRUE(s.isSynced);
    EXPECT_TRUE(s.isDiscounted);
    EXPECT_TRUE(s.detailsLoaded);
    ASSERT_EQ(s.items.size(), 1);
    EXPECT_EQ(s.items[0].itemName, "Milk");
}

TEST(Sale, DefaultsAndFallbacks) {
    Json row = saleRow();
    row["paymentMode"] = nullptr;
    row["cashReceived"] = nullptr;
    row["isVoided"] = 1.0;
    row.erase("isSynced");
    row["id"] = 77.9;  // composed ids keep their whole part
    const Sale s = Sale::fromMap(row);
    EXPECT_EQ(s.paymentMode, "Cash");
    EXPECT_EQ(s.cashReceived, std::nullopt);
    EXPECT_TRUE(s.isVoided);
    EXPECT_FALSE(s.isSynced);
    // 77.9 is cut toward zero, giving 77.
    EXPECT_EQ(s.id, 77);
    EXPECT_FALSE(s.detailsLoaded);
    EXPECT_TRUE(s.items.isEmpty());
    EXPECT_EQ(s.cashierName, std::nullopt);

    // id is optional, so a row without it gives nullopt, not an error.
    row.erase("id");
    EXPECT_EQ(Sale::fromMap(row).id, std::nullopt);
}

// Only the unparseable date string is a FormatError; every other case here is a wrong JSON type or
// a missing required key, which throws TypeError.
TEST(Sale, StrictFailures) {
    struct Case {
        const char* key;
        Json value;  // null value: key removed
        bool format;
    };
    // No value is converted between JSON types: numeric strings for total, id or cashReceived
    // throw, and so does a number for memberPhone. cashierId must be an integer even as the whole
    // double 3.0, although id accepts doubles.
    const std::vector<Case> cases = {
        {"total", nullptr, false},          {"total", "1500", false},   {"dateTime", nullptr, false},
        {"dateTime", 20240305, false},      {"dateTime", "5/3/2024", true}, {"id", "12", false},
        {"cashierId", 3.0, false},          {"memberPhone", 712345678, false}, {"cashReceived", "500", false},
    };
    for (const auto& c : cases) {
        Json row = saleRow();
        if (c.value.is_null())
            row.erase(c.key);
        else
            row[c.key] = c.value;
        // The key, and for type errors the dumped value, go into the failure message so the
        // failing case can be named.
        if (c.format)
            EXPECT_THROW(Sale::fromMap(row), FormatError) << c.key;
        else
            EXPECT_THROW(Sale::fromMap(row), TypeError) << c.key << " " << c.value.dump();
    }
}

// A real id beyond 64 bits, or not a number at all, used to become the smallest integer.
TEST(Sale, RealIdsOutOfRangeAreRefused) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        Json id;
        std::optional<qint64> read;  // nullopt: refused with a TypeError
    } cases[] = {
        {9.3e18, std::nullopt},
        {1e19, std::nullopt},
        {1e300, std::nullopt},
        {-1e300, std::nullopt},
        {inf, std::nullopt},
        {-inf, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {9223372036854775808.0, std::nullopt},
        {-9223372036854775808.0, std::numeric_limits<qint64>::min()},
        {9223372036854774784.0, 9223372036854774784LL},  // the largest double below 2^63
        {-77.9, -77},
        {std::numeric_limits<quint64>::max(), std::nullopt},
    };
    // Doubles at or above 2^63, below −2^63, infinities and NaN are refused. −2^63 is exact and
    // fits qint64, so it reads as the minimum, and 2^63 − 1024 still fits. The unsigned integer
    // 2^64 − 1 is refused as well.
    for (const auto& c : cases) {
        // The trace shows each id as a double, the unsigned case included, so a failing case can
        // be told apart.
        SCOPED_TRACE(std::to_string(c.id.get<double>()));
        Json row = saleRow();
        row["id"] = c.id;
        if (c.read)
            EXPECT_EQ(Sale::fromMap(row).id, c.read);
        else
            EXPECT_THROW(Sale::fromMap(row), TypeError);
    }
}

// With uom absent, only isWeighted equal to 1 gives kg; 0, null and the JSON boolean true all give
// pcs.
TEST(SaleItem, ReadsLinesAndTheirFallbacks) {
    const SaleItem full = SaleItem::fromMap(lineRow());
    EXPECT_EQ(full.id, 11);
    EXPECT_EQ(full.itemId, 7);
    EXPECT_DOUBLE_EQ(full.price, 800.0);
    EXPECT_DOUBLE_EQ(full.costPrice, 600.5);
    EXPECT_DOUBLE_EQ(full.margin, 249.375);
    EXPECT_TRUE(full.isDiscounted);
    EXPECT_DOUBLE_EQ(full.originalPrice, 850.0);
    EXPECT_EQ(full.uom, "kg");

    struct Case {
        Json isWeighted;
        const char* uom;
    };
    // Each case removes uom, so the result shows only what isWeighted selects.
    for (const Case& c : {Case{1, "kg"}, Case{0, "pcs"}, Case{nullptr, "pcs"}, Case{true, "pcs"}}) {
        Json row = lineRow();
        row.erase("uom");
        row["isWeighted"] = c.isWeighted;
        EXPECT_EQ(SaleItem::fromMap(row).uom, c.uom) << c.isWeighted.dump();
    }

    // Older rows with null or absent cost, margin, originalPrice or itemId read the numbers as 0
    // and itemId as nullopt instead of failing.
    Json old = lineRow();
    old["costPrice"] = nullptr;
    old["margin"] = nullptr;
    old.erase("originalPrice");
    old["itemId"] = nullptr;
    const SaleItem o = SaleItem::fromMap(old);
    EXPECT_EQ(o.costPrice, 0.0);
    EXPECT_EQ(o.margin, 0.0);
    EXPECT_EQ(o.originalPrice, 0.0);
    EXPECT_EQ(o.itemId, std::nullopt);
}

// saleId, itemName, price, qty and total are required. A whole double for saleId and a numeric
// string for qty still throw TypeError.
TEST(SaleItem, RequiresItsSaleKeyAndValues) {
    for (const char* key : {"saleId", "itemName", "price", "qty", "total"}) {
        Json row = lineRow();
        row.erase(key);
        EXPECT_THROW(SaleItem::fromMap(row), TypeError) << key;
    }
    Json row = lineRow();
    row["saleId"] = 5.0;
    EXPECT_THROW(SaleItem::fromMap(row), TypeError);
    row = lineRow();
    row["qty"] = "1.25";
    EXPECT_THROW(SaleItem::fromMap(row), TypeError);
}

// toMap takes the sale id as its argument and writes keys in a fixed order. Amounts are written as
// doubles (250 becomes 250.0), and an unset id or reference becomes null.
TEST(SalePayment, ReadsAndWritesTheRow) {
    const Json row = Json::parse(R"({"id":4,"saleId":9,"method":"MPESA STK","amount":250,"reference":"ws_CO_1"})");
    const SalePayment p = SalePayment::fromMap(row);
    EXPECT_EQ(p.method, "MPESA STK");
    EXPECT_DOUBLE_EQ(p.amount, 250.0);
    EXPECT_EQ(dumpJson(p.toMap(9)),
              R"({"id":4,"saleId":9,"method":"MPESA STK","amount":250.0,"reference":"ws_CO_1"})");
    // Reading the written map back gives an equal payment.
    EXPECT_EQ(SalePayment::fromMap(p.toMap(9)), p);

    SalePayment fresh;
    fresh.method = "Cash";
    fresh.amount = 100;
    EXPECT_EQ(dumpJson(fresh.toMap(12)), R"({"id":null,"saleId":12,"method":"Cash","amount":100.0,"reference":null})");

    // saleId and amount are required, unlike id and reference.
    EXPECT_THROW(SalePayment::fromMap(Json{{"method", "Cash"}, {"amount", 1}}), TypeError);  // no saleId
    EXPECT_THROW(SalePayment::fromMap(Json{{"saleId", 1}, {"method", "Cash"}}), TypeError);  // no amount
}
