/*
 * Tests barcode rules, which build a code from segments read out of an item's data. The two
 * helpers build a single segment and a rule made only of the given segments. The tests cover the
 * check digit, the two default rules, each segment type's padding and cutting, how EAN-13 codes
 * are assembled, which inputs are refused, and reading and writing the JSON form.
 */
#include <gtest/gtest.h>

#include "models/barcode_rule.h"
#include "models/record_error.h"

namespace {
// Only constant segments carry a value, and isCheck is always false.
BarcodeSegment seg(BarcodeSegmentType type, int length, int decimals = 0, std::optional<QString> value = {}) {
    return BarcodeSegment{type, std::move(value), length, decimals, false};
}
QString compose(const QList<BarcodeSegment>& segments, const Json& data) {
    BarcodeRule r;
    r.segments = segments;
    return r.generate(data);
}
using T = BarcodeSegmentType;
}  // namespace

TEST(BarcodeRule, CheckDigit) {
    EXPECT_EQ(BarcodeRule::_calculateEan13Checksum("224681001375"), "7");
    EXPECT_EQ(BarcodeRule::_calculateEan13Checksum("400638133393"), "1");  // 4006381333931
    EXPECT_EQ(BarcodeRule::_calculateEan13Checksum("000000000000"), "0");
    // An 11-digit input and one that holds a letter both give "0".
    EXPECT_EQ(BarcodeRule::_calculateEan13Checksum("22468100137"), "0");
    EXPECT_EQ(BarcodeRule::_calculateEan13Checksum("22468100137A"), "0");
}

TEST(BarcodeRule, DefaultRules) {
    const BarcodeRule w = BarcodeRule::defaultWeighted();
    ASSERT_EQ(w.segments.size(), 8);
    EXPECT_EQ(w.segments[0], seg(T::constant, 1, 0, QStringLiteral("2")));
    EXPECT_EQ(w.segments[2], seg(T::weight, 5, 3));
    // The eighth segment of the default rule equals an empty, default-built segment.
    EXPECT_EQ(w.segments[7], BarcodeSegment{});
    // The result splits as "2" + "246810" + "01375" + "7". Weight 1.375 with 3 decimals becomes
    // 1375, padded to five digits. The check digit is the one tested for "224681001375" above.
    EXPECT_EQ(w.generate(Json{{"itemCode", "ITM-1"}, {"barcode", "246810"}, {"weight", 1.375}, {"totalPrice", 1100.0}}),
              "2246810013757");

    const BarcodeRule p = BarcodeRule::defaultPcs();
    ASSERT_EQ(p.segments.size(), 8);
    // With the same kind of data, the pieces rule gives an empty string.
    EXPECT_EQ(p.generate(Json{{"itemCode", "ITM-1"}, {"barcode", "246810"}, {"weight", 1.0}}), "");
}

TEST(BarcodeRule, FieldSegments) {
    struct Case {
        BarcodeSegment segment;
        Json data;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {seg(T::itemCode, 3), {{"itemCode", "ITM-0042-K"}}, "042"},
        {seg(T::itemCode, 6), {{"itemCode", "ITM-0042-K"}}, "000042"},
        {seg(T::barcodePrefix, 6), {{"barcode", "6009876543210"}}, "600987"},
        {seg(T::barcodePrefix, 4), {{"barcode", "12"}}, "0012"},
        {seg(T::barcodePrefix, 4), Json::object(), "0000"},  // absent code: empty text
        {seg(T::weight, 5, 3), {{"weight", 0.5}}, "00500"},
        {seg(T::totalPrice, 5, 2), {{"totalPrice", 9876.54}}, "87654"},
        {seg(T::totalPrice, 4, 0), {{"totalPrice", 12.5}}, "0013"},  // halves away from zero
        {seg(T::totalPrice, 4, -1), {{"totalPrice", 1250}}, "0125"},
        {seg(T::weight, 3, 3), Json::object(), "000"},               // absent number: 0
        {seg(T::totalPrice, 0, 2), {{"totalPrice", 99.0}}, ""},
        {seg(T::constant, 0, 0, QStringLiteral("AB")), Json::object(), "AB"},
        {seg(T::constant, 5), Json::object(), ""},
        {seg(T::ean13Checksum, 1), Json::object(), "0000000000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compose({c.segment}, c.data), c.expected) << c.data.dump() << " type " << enumIndex(c.segment.type);
}

TEST(BarcodeRule, Ean13PadsCutsAndAppendsAtTheEnd) {
    const Json data = {{"itemCode", "12345678901234"}, {"barcode", "98765"}};
    // 14 digits: the last 12 stay.
    EXPECT_EQ(compose({seg(T::itemCode, 14), seg(T::ean13Checksum, 1)}, data), "3456789012340");
    // 5 digits: padded on the left to 12.
    EXPECT_EQ(compose({seg(T::barcodePrefix, 5), seg(T::ean13Checksum, 1)}, data),
              "000000098765" + BarcodeRule::_calculateEan13Checksum("000000098765"));
    // The check digit goes last even when its segment comes first.
    EXPECT_EQ(compose({seg(T::ean13Checksum, 1), seg(T::barcodePrefix, 5)}, data),
              compose({seg(T::barcodePrefix, 5), seg(T::ean13Checksum, 1)}, data));
}

TEST(BarcodeRule, RefusesCodesThatCannotBeValid) {
    // The negative weight is used by the second check. The price is used by the last two.
    const Json data = {{"barcode", "246810"}, {"weight", -0.5}, {"totalPrice", 100.0}};
    // Letters under an EAN-13 check digit.
    EXPECT_THROW(compose({seg(T::constant, 1, 0, QStringLiteral("A")), seg(T::barcodePrefix, 6), seg(T::ean13Checksum, 1)},
                         data),
                 BarcodeError);
    // A negative number has no digits-only form.
    EXPECT_THROW(compose({seg(T::weight, 5, 3)}, data), BarcodeError);
    // A negative length is refused, and so is a decimal count as large as 400.
    EXPECT_THROW(compose({seg(T::totalPrice, -2)}, data), BarcodeError);
    EXPECT_THROW(compose({seg(T::totalPrice, 5, 400)}, data), BarcodeError);
    // Letters without a check digit are the rule's own choice.
    EXPECT_EQ(compose({seg(T::constant, 1, 0, QStringLiteral("A")), seg(T::barcodePrefix, 6)}, data), "A246810");
}

TEST(BarcodeRule, JsonFormAndReadingErrors) {
    const BarcodeRule w = BarcodeRule::defaultWeighted();
    const Json j = w.toJson();
    // The type is written as its enum index. Non-constant segments write their value as null.
    EXPECT_EQ(dumpJson(j["segments"][0]), R"({"type":0,"value":"2","length":1,"decimalPlaces":0,"isCheck":false})");
    EXPECT_EQ(dumpJson(j["segments"][2]), R"({"type":4,"value":null,"length":5,"decimalPlaces":3,"isCheck":false})");
    // Writing the rule to text and reading it back gives an equal rule.
    EXPECT_EQ(BarcodeRule::fromJson(parseJson(dumpJson(j))), w);

    // A missing segments key gives an empty rule. An empty segment object reads as the default
    // segment, whose type is nullType.
    EXPECT_TRUE(BarcodeRule::fromJson(Json::object()).segments.isEmpty());
    const BarcodeSegment empty = BarcodeSegment::fromJson(Json::object());
    EXPECT_EQ(empty, BarcodeSegment{});
    EXPECT_EQ(empty.type, T::nullType);

    // Each entry has one bad part: type 7 is out of range, a length or type is given as text,
    // isCheck is a number, a value is a number, or segments is not an array.
    const std::vector<Json> unreadable = {
        {{"segments", {{{"type", 7}}}}},
        {{"segments", {{{"type", 1}, {"length", "5"}}}}},
        {{"segments", {{{"type", "1"}}}}},
        {{"segments", {{{"isCheck", 1}}}}},
        {{"segments", {{{"value", 2}}}}},
        {{"segments", "none"}},
    };
    // Every case is caught as AppError. The next two lines pin the exact kind for two of them.
    for (const auto& u : unreadable) EXPECT_THROW(BarcodeRule::fromJson(u), AppError) << u.dump();
    EXPECT_THROW(BarcodeRule::fromJson(Json{{"segments", {{{"type", 7}}}}}), RangeError);
    EXPECT_THROW(BarcodeRule::fromJson(Json{{"segments", {{{"type", 1}, {"length", "5"}}}}}), TypeError);
}
