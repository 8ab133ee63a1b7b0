/*
 * Tests the Json helpers. Dumping and parsing keep members in insertion order and keep integers
 * apart from reals, and a round trip through QVariant keeps those types. The reading helpers fall
 * back or return nothing for missing, null or non-numeric members, and parseJson throws AppError
 * on malformed text. Further tests bound nesting depth at 64 levels, fix how repeated keys
 * resolve, and time the reading and building of objects with 100,000 members.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "support/app_error.h"
#include "support/json.h"
#include "support/json_members.h"

TEST(Json, KeepsKeyOrderAndIntegersApartFromReals) {
    Json body;
    body["phone"] = "254700000000";
    body["amount"] = 150.0;
    body["count"] = 150;
    // amount, set from 150.0, dumps as 150.0, and count, set from 150, dumps as 150, so a reader
    // can still tell the real from the integer.
    EXPECT_EQ(dumpJson(body), R"({"phone":"254700000000","amount":150.0,"count":150})");
    const Json back = parseJson(dumpJson(body));
    EXPECT_TRUE(back["amount"].is_number_float());
    EXPECT_TRUE(back["count"].is_number_integer());
    EXPECT_EQ(back.begin().key(), "phone");
}

TEST(Json, VariantRoundTripKeepsTypes) {
    const Json in = {{"a", 1}, {"b", 2.5}, {"c", "x"}, {"d", true}, {"e", nullptr}, {"f", {1, 2.0}}};
    const Json out = variantToJson(jsonToVariant(in));
    EXPECT_TRUE(out["a"].is_number_integer());
    EXPECT_TRUE(out["b"].is_number_float());
    EXPECT_TRUE(out["f"][1].is_number_float());
    EXPECT_TRUE(out["e"].is_null());
}

TEST(Json, ReadingHelpersAndErrors) {
    const Json m = {{"n", "12.5"}, {"i", 3}, {"r", 2.0}, {"s", "t"}, {"z", nullptr}};
    EXPECT_EQ(jsonText(m, "i"), "3");
    // jsonText renders numbers as their JSON text, so 2.0 keeps its ".0"; a null or missing member
    // gives the fallback.
    EXPECT_EQ(jsonText(m, "r"), "2.0");
    EXPECT_EQ(jsonText(m, "z", "fb"), "fb");
    EXPECT_EQ(jsonText(m, "missing", "fb"), "fb");
    EXPECT_EQ(jsonNumber(m, "n"), 12.5);
    // Numeric text such as "12.5" converts to a number, while other text gives no value.
    EXPECT_FALSE(jsonNumber(m, "s").has_value());
    EXPECT_THROW(parseJson(QStringLiteral("{nope")), AppError);
    const Json r = resultMap(false, QStringLiteral("Invalid PIN"));
    EXPECT_EQ(dumpJson(r), R"({"success":false,"message":"Invalid PIN"})");
}

namespace {
// depth levels of lists or maps around a number.
QByteArray nested(int depth, bool maps) {
    // Depth 2 gives {"k":{"k":1}} with maps and [[1]] with lists.
    QByteArray open, close;
    for (int i = 0; i < depth; ++i) {
        open += maps ? "{\"k\":" : "[";
        close += maps ? "}" : "]";
    }
    return open + "1" + close;
}
}  // namespace

// Deep input used to overflow the stack when copied or printed; it is refused like any
// other malformed text, while brackets inside strings do not count.
TEST(Json, NestingDeeperThanTheLimitIsRefused) {
    struct Case {
        const char* name;
        QByteArray text;
        bool reads;
    };
    // This is one string holding 10,000 open brackets, an escaped quote and three braces, inside a
    // one-level list, so its depth is 1.
    const QByteArray bracketsInText = "[\"" + QByteArray(10000, '[') + "\\\"{{{\"]";
    // The limit is 64: 64 levels read and 65 do not. Two 60-deep siblings in one list reach 61
    // along either path, so depth is counted along each path rather than summed.
    const Case cases[] = {
        {"64 lists", nested(64, false), true},
        {"64 maps", nested(64, true), true},
        {"65 lists", nested(65, false), false},
        {"65 maps", nested(65, true), false},
        {"75,000 lists", nested(75000, false), false},
        {"75,000 maps", nested(75000, true), false},
        {"deep but unclosed", QByteArray(150000, '['), false},
        {"brackets inside a text", bracketsInText, true},
        {"siblings do not add up", "[" + nested(60, false) + "," + nested(60, true) + "]", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.reads) {
            const Json v = parseJson(c.text);
            // Dumping and reading back must give an equal value, so depths up to the limit also
            // survive dumping.
            EXPECT_EQ(parseJson(QByteArray::fromStdString(v.dump())), v);
        } else {
            try {
                (void)parseJson(c.text);
                ADD_FAILURE() << "read";
            } catch (const AppError& e) {
                EXPECT_TRUE(e.message().startsWith("FormatException: ")) << e.message().toStdString();
            }
        }
    }
}

// A repeated key keeps its first place and takes its last value, in small objects and in the
// large ones whose keys are found through an index.
TEST(Json, RepeatedKeysKeepTheirFirstPlace) {
    // Forty distinct members k0 to k39 are followed by repeats of k3, k39 and k0 and one new key,
    // giving 41 distinct keys.
    QByteArray many = "{";
    for (int i = 0; i < 40; ++i) many += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ",";
    many += R"("k3":"again","k39":[1],"new":true,"k0":{"a":1,"a":2}})";
    struct Case {
        QByteArray text;
        const char* dumped;
    } cases[] = {
        {R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},
        {R"({"a":{"x":1},"a":[2]})", R"({"a":[2]})"},
        {R"([{"b":1,"a":2,"b":null}])", R"([{"b":null,"a":2}])"},
        {R"({"":1,"":2})", R"({"":2})"},
    };
    for (const auto& c : cases) EXPECT_EQ(dumpJson(parseJson(c.text)), QString::fromLatin1(c.dumped)) << c.text.toStdString();
    const Json big = parseJson(many);
    ASSERT_EQ(big.size(), 41u);
    EXPECT_EQ(big.begin().key(), "k0");
    // k0 keeps first place but takes the later object as its value, and that object's own repeated
    // "a" resolves to 2.
    EXPECT_EQ(dumpJson(big["k0"]), R"({"a":2})");
    EXPECT_EQ(big["k3"], "again");
    EXPECT_EQ(big["k39"], Json::array({1}));
    EXPECT_EQ(std::prev(big.end()).key(), "new");
    // The result must also equal what the Json type's own parse makes of the same text.
    EXPECT_EQ(big, Json::parse(many.constBegin(), many.constEnd()));
}

// The members of a large object are read in time linear in their number: a file of 100,000
// members used to take the better part of a minute.
TEST(Json, LargeObjectsReadInLinearTime) {
    QByteArray text = "{";
    for (int i = 0; i < 100000; ++i) text += (i ? ",\"m" : "\"m") + QByteArray::number(i, 36) + "\":" + QByteArray::number(i);
    text += "}";
    QElapsedTimer t;
    t.start();
    const Json v = parseJson(text);
    // The 3-second bound leaves room for slow machines.
    EXPECT_LT(t.elapsed(), 3000);
    ASSERT_EQ(v.size(), 100000u);
    // Keys are i in base 36, so "m2bi" is 2×1296 + 11×36 + 18 = 3006.
    EXPECT_EQ(v["m2bi"], 3006);
    EXPECT_EQ(std::prev(v.end()).value(), 99999);
    Json built = Json::object();
    t.restart();
    // Building is timed separately: appending 100,000 new members one by one must also stay within
    // the bound.
    for (int i = 0; i < 100000; ++i) appendNewMember(built, "m" + std::to_string(i), i);
    EXPECT_LT(t.elapsed(), 3000);
    EXPECT_EQ(built.size(), 100000u);
}
