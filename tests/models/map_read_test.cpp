/*
 * Checks the mapread readers over JSON rows: flags, integers, reals, text and date-times, each in
 * a required, optional or with-default form. It also checks the TypeError or FormatError each
 * raises for a wrong kind, a missing key or a bad format, including the exact message text.
 */
#include <gtest/gtest.h>

#include "models/map_read.h"

using namespace mapread;

TEST(MapRead, FlagsAreTrueOnlyForTheNumberOne) {
    const Json row = Json::parse(R"({"a":1,"b":1.0,"c":0,"d":2,"e":true,"f":"1","g":null,"h":-1})");
    // Only a numeric one is true, as an integer or as 1.0. Zero, 2, -1, boolean true, the text
    // "1", null and a missing key all read false without throwing.
    EXPECT_TRUE(readFlag(row, "a"));
    EXPECT_TRUE(readFlag(row, "b"));
    for (const char* key : {"c", "d", "e", "f", "g", "h", "missing"}) EXPECT_FALSE(readFlag(row, key)) << key;
}

TEST(MapRead, NumbersKeepTheirKindRules) {
    const Json row = Json::parse(R"({"i":120,"r":2.5,"neg":-3,"t":"5","n":null})");
    EXPECT_EQ(requireInt(row, "i"), 120);
    EXPECT_EQ(requireInt(row, "neg"), -3);
    EXPECT_THROW(requireInt(row, "r"), TypeError);  // a real is no integer
    EXPECT_THROW(requireInt(row, "t"), TypeError);
    EXPECT_THROW(requireInt(row, "n"), TypeError);
    EXPECT_THROW(requireInt(row, "missing"), TypeError);
    // The optional form turns null into nullopt, and the default form returns its default for a
    // missing key.
    EXPECT_EQ(optInt(row, "n"), std::nullopt);
    EXPECT_EQ(readInt(row, "missing", 7), 7);

    // An integer widens to a real, while requireInt rejects a real.
    EXPECT_DOUBLE_EQ(requireReal(row, "i"), 120.0);
    EXPECT_DOUBLE_EQ(requireReal(row, "r"), 2.5);
    EXPECT_THROW(requireReal(row, "t"), TypeError);
    EXPECT_EQ(optReal(row, "n"), std::nullopt);
    EXPECT_THROW(readReal(row, "t", 0), TypeError);  // a default never hides a wrong kind
    // checkIntOrNull accepts null or a missing key and throws only when a value of another kind is
    // present.
    EXPECT_NO_THROW(checkIntOrNull(row, "n"));
    EXPECT_NO_THROW(checkIntOrNull(row, "missing"));
    EXPECT_THROW(checkIntOrNull(row, "t"), TypeError);
}

TEST(MapRead, TextsDatesAndMessages) {
    const Json row = {{"s", "x"}, {"num", 3}, {"when", "2024-03-05 14:07:09.250"}, {"bad", "yesterday"}};
    EXPECT_EQ(requireText(row, "s"), "x");
    EXPECT_EQ(readText(row, "missing", "fb"), "fb");
    EXPECT_THROW(optText(row, "num"), TypeError);
    // Text with a space between date and time and three fraction digits parses to a local
    // date-time. Unparseable text is a FormatError, but a non-text value is a TypeError.
    EXPECT_EQ(requireDateTime(row, "when"), DateTime::local(2024, 3, 5, 14, 7, 9, 250));
    EXPECT_THROW(requireDateTime(row, "bad"), FormatError);
    EXPECT_THROW(requireDateTime(row, "num"), TypeError);
    EXPECT_THROW(requireMap(Json::array(), "an item"), TypeError);
    try {
        requireText(row, "num");
        FAIL();
    } catch (const TypeError& e) {
        // The message quotes the key, names the kind required and names the kind found.
        EXPECT_EQ(e.message(), R"(Type error: "num" must be text, found an integer)");
    }
}
