/*
 * Tests how ScaleConnection turns raw scale bytes into weights, and how ScaleConfig handles hex
 * commands and its JSON form. Most tests build a connection with slotWith, feed byte chunks
 * through handleData with a fixed time, and then check the state it leaves behind. That state
 * includes the buffered bytes, the last frame, the log lines, the gross weight and decimals, the
 * parse-error and overload flags, and the connection status. Later tests cover the notification
 * rate, the clamping of net weight, the Aclas map input, and the conversion of data values to
 * bytes.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "services/devices/scale_config.h"
#include "services/devices/scale_connection.h"
#include "services/devices/scale_frames.h"
#include "testlib/console_capture.h"

namespace {

// Made after the test main has set the time zone.
#define kNow DateTime::local(2024, 3, 5, 10, 0, 0)

// Builds connection index 0 for an enabled config named "Scale 1", which is the name the console
// messages later carry. The terminator is given as hex, and its default "0A" is a line feed.
ScaleConnection slotWith(ScaleParsingMethod method, const QString& terminator = QStringLiteral("0A")) {
    ScaleConfig c(QStringLiteral("Scale 1"), true);
    c.parsingMethod = method;
    c.terminatorHex = terminator;
    return ScaleConnection(0, c);
}

}  // namespace

TEST(ScaleFrameTest, CasFrameSplitOverTwoDeliveries) {
    ScaleConnection s = slotWith(ScaleParsingMethod::method2);
    s.handleData("ST,GS,00", kNow);
    // A chunk without the terminator stays in rxBuffer as an unfinished frame, so nothing counts
    // as flowing yet.
    EXPECT_FALSE(s.isDataFlowing);
    s.handleData("01.250,kg\r\n", kNow);
    EXPECT_DOUBLE_EQ(s.grossWeight, 1.25);
    // The decimals come from the digits after the point in "01.250", which are three.
    EXPECT_EQ(s.decimals, 3);
    EXPECT_EQ(s.rawData, QStringLiteral("ST,GS,0001.250,kg"));
    ASSERT_EQ(s.receivedData.size(), 1);
    // Log lines carry the delivery time as [hh:mm:ss] ahead of the trimmed frame.
    EXPECT_EQ(s.receivedData[0], QStringLiteral("[10:00:00] ST,GS,0001.250,kg"));
    EXPECT_TRUE(s.isDataFlowing);
    EXPECT_EQ(s.connectionStatus, QStringLiteral("Streaming Weight Data"));
    EXPECT_TRUE(s.rxBuffer.isEmpty());
}

TEST(ScaleFrameTest, WeightsAndUnitsByMethod) {
    struct Case {
        ScaleParsingMethod method;
        const char* frame;
        std::optional<double> kg;  // none: parseError
    };
    // Weights are expected in kilograms. "523g" becomes 0.523 after dividing by 1000, while frames
    // with no unit, such as "12.5" or "-0.25", keep their value.
    const Case cases[] = {
        {ScaleParsingMethod::method10, "523g", 0.523},
        {ScaleParsingMethod::method1, "1.200 kg", 1.2},
        {ScaleParsingMethod::method1, "523 G", 0.523},      // the unit is looked for in lower case
        {ScaleParsingMethod::method10, "523 G", std::nullopt},  // the pattern is not
        {ScaleParsingMethod::method2, "ST,GS,0001.500,lb", 0.0015},  // "g" of GS, no "kg"
        {ScaleParsingMethod::method1, "ERR", std::nullopt},
        {ScaleParsingMethod::method4, "S -0.25", -0.25},
        {ScaleParsingMethod::method3, "0.250kg", 0.25},
        {ScaleParsingMethod::method13, "N W 12.5", 12.5},
        {ScaleParsingMethod::aclas, "1.0", std::nullopt},  // the empty pattern has no group
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        ScaleConnection s = slotWith(c.method);
        // The seed of 9 makes a failed parse visible, because the weight must stay at 9 rather
        // than drop to 0.
        s.grossWeight = 9;
        s.handleData(QByteArray(c.frame) + '\n', kNow);
        // Even an unparsable frame counts as data flowing and is logged once.
        EXPECT_TRUE(s.isDataFlowing);
        EXPECT_EQ(s.receivedData.size(), 1);
        if (c.kg) {
            EXPECT_FALSE(s.parseError);
            EXPECT_NEAR(s.grossWeight, *c.kg, 1e-12);
        } else {
            EXPECT_TRUE(s.parseError);
            EXPECT_EQ(s.grossWeight, 9);
        }
    }
}

// Bytes above the printable range mean a wrong baud rate or a loose cable: the digits among
// them are noise. Control bytes below 32 are how scales frame and are only dropped. An
// overload frame's digits are a range marker. Neither changes the weight.
TEST(ScaleFrameTest, NoiseAndOverloadGiveNoWeight) {
    struct Case {
        const char* name;
        ScaleParsingMethod method;
        QByteArray frame;
        std::optional<double> kg;  // none: a parse error, the weight stays as it was
        bool overload;
    };
    // One DEL or high byte is enough to reject a frame that would otherwise read. Leading and
    // trailing framing bytes are stripped, so "1.250" still reads as 1.25.
    const Case cases[] = {
        {"high bytes around digits", ScaleParsingMethod::method1, QByteArray("\xb8\x37\x38\xf0", 4), std::nullopt, false},
        {"one DEL in a good frame", ScaleParsingMethod::method1, QByteArray("1.250\x7f", 6), std::nullopt, false},
        {"a high byte in a CAS frame", ScaleParsingMethod::method2, QByteArray("ST,GS,+0006.000,k\xe7", 18),
         std::nullopt, false},
        {"framing bytes are dropped", ScaleParsingMethod::method1, QByteArray("\x02 1.250\x03", 8), 1.25, false},
        {"CAS overload", ScaleParsingMethod::method2, QByteArray("OL,GS,+999999,kg"), std::nullopt, true},
        {"overload between blanks", ScaleParsingMethod::method1, QByteArray("  OL  kg"), std::nullopt, true},
        {"OL inside a word is not an overload", ScaleParsingMethod::method1, QByteArray("SOLD 2.0"), 2.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScaleConnection s = slotWith(c.method);
        s.grossWeight = 9;
        s.handleData(c.frame + '\n', kNow);
        EXPECT_TRUE(s.isDataFlowing);  // still counted and logged: the settings screen shows it
        EXPECT_EQ(s.receivedData.size(), 1);
        // The check runs on rawData, the trimmed frame. "SOLD" shows that OL must stand apart from
        // a word to mark an overload.
        EXPECT_EQ(isOverloadFrame(s.rawData), c.overload);
        if (c.kg) {
            EXPECT_FALSE(s.parseError);
            EXPECT_DOUBLE_EQ(s.grossWeight, *c.kg);
        } else {
            EXPECT_TRUE(s.parseError);
            EXPECT_EQ(s.grossWeight, 9);
        }
    }
}

TEST(ScaleFrameTest, TerminatorsAndTrimming) {
    ScaleConnection crlf = slotWith(ScaleParsingMethod::method1, QStringLiteral("0D0A"));
    // Two terminated frames arrive in one delivery and both are logged. The last one sets the
    // weight, and its "7.0" gives one decimal.
    crlf.handleData("12.5\r\n7.0\r\n", kNow);
    EXPECT_EQ(crlf.receivedData.size(), 2);
    EXPECT_DOUBLE_EQ(crlf.grossWeight, 7.0);
    EXPECT_EQ(crlf.decimals, 1);

    ScaleConnection lf = slotWith(ScaleParsingMethod::method1);
    lf.handleData("12.5\r\n", kNow);
    // With a line-feed terminator, the leftover carriage return is trimmed from the frame.
    EXPECT_EQ(lf.rawData, QStringLiteral("12.5"));

    // A terminator that is not hex falls back to line feed.
    ScaleConnection bad = slotWith(ScaleParsingMethod::method1, QStringLiteral("ZZ"));
    bad.handleData("3\n", kNow);
    EXPECT_DOUBLE_EQ(bad.grossWeight, 3);
}

TEST(ScaleFrameTest, BlankFramesChangeNothing) {
    for (const QByteArray& frame : {QByteArray("   \n"), QByteArray("\x01\x02\x1f\n", 4), QByteArray("\n")}) {
        ScaleConnection s = slotWith(ScaleParsingMethod::method1);
        // handleData returns false because there is nothing to announce, and blank or control-only
        // frames leave no trace.
        EXPECT_FALSE(s.handleData(frame, kNow));
        EXPECT_FALSE(s.isDataFlowing);
        EXPECT_TRUE(s.receivedData.isEmpty());
        // The status stays an empty optional, not an empty string.
        EXPECT_FALSE(s.connectionStatus.has_value());
    }
}

TEST(ScaleFrameTest, BufferKeepsTheNewest1024Bytes) {
    ScaleConnection s = slotWith(ScaleParsingMethod::method1);
    QByteArray bytes;
    for (int i = 0; i < 3000; ++i) bytes.append(static_cast<char>('a' + i % 26));
    s.handleData(bytes, kNow);
    // The 3000 bytes contain no terminator, so no frame completes. The buffer keeps only the last
    // 1024 and drops the oldest bytes.
    EXPECT_EQ(s.rxBuffer, bytes.right(1024));
    EXPECT_TRUE(s.receivedData.isEmpty());
}

TEST(ScaleFrameTest, LogKeepsTheNewest100Lines) {
    ScaleConnection s = slotWith(ScaleParsingMethod::method1);
    for (int i = 0; i < 150; ++i) s.handleData(QByteArray::number(i) + '\n', kNow);
    ASSERT_EQ(s.receivedData.size(), 100);
    // The log is newest first. Of the 150 lines, the oldest 50 (values 0 to 49) are dropped, which
    // leaves 149 at the front and 50 at the back.
    EXPECT_EQ(s.receivedData.first(), QStringLiteral("[10:00:00] 149"));
    EXPECT_EQ(s.receivedData.last(), QStringLiteral("[10:00:00] 50"));
}

TEST(ScaleFrameTest, CustomReplaceThenCustomPattern) {
    ScaleConnection s = slotWith(ScaleParsingMethod::method15);
    s.config.customReplacePattern = QStringLiteral(",");
    s.config.customReplaceWith = QStringLiteral(".");
    s.handleData("1,25\n", kNow);
    EXPECT_DOUBLE_EQ(s.grossWeight, 1.25);

    // The replacement is literal: "$1" is not a group reference.
    s.config.customReplacePattern = QStringLiteral("(W)");
    s.config.customReplaceWith = QStringLiteral("$1");
    // The literal replacement turns "W42" into "$142". The escaped pattern then matches "$1" and
    // captures 42. Had "$1" been read as a group reference, the text would stay "W42" and not
    // match.
    s.config.customRegex = QStringLiteral("\\$1(\\d+)");
    s.handleData("W42\n", kNow);
    EXPECT_DOUBLE_EQ(s.grossWeight, 42);

    // Replacement only applies to method15.
    ScaleConnection other = slotWith(ScaleParsingMethod::method1);
    other.config.customReplacePattern = QStringLiteral(",");
    other.config.customReplaceWith = QStringLiteral(".");
    other.handleData("1,25\n", kNow);
    // With method1 the comma is not replaced, so only the 1 before it is read.
    EXPECT_DOUBLE_EQ(other.grossWeight, 1);
}

TEST(ScaleFrameTest, BadCustomPatternsGoToTheConsole) {
    ConsoleCapture console;
    ScaleConnection s = slotWith(ScaleParsingMethod::method15);
    s.config.customReplacePattern = QStringLiteral("(");
    s.handleData("2.5\n", kNow);
    // A replace pattern that fails to compile is reported once and skipped, so the frame is parsed
    // as it came in.
    EXPECT_DOUBLE_EQ(s.grossWeight, 2.5);  // parsed unchanged
    EXPECT_EQ(console.startingWith(QStringLiteral("Regex Replace Error (Scale 1): ")).size(), 1);

    s.config.customReplacePattern.clear();
    s.config.customRegex = QStringLiteral("[");
    s.handleData("3.5\n", kNow);
    // A custom pattern that fails to compile leaves the weight at its earlier 2.5. rawData still
    // takes the new frame, because it is set before the parse.
    EXPECT_DOUBLE_EQ(s.grossWeight, 2.5);
    EXPECT_EQ(s.rawData, QStringLiteral("3.5"));  // what came before the parse stays
    EXPECT_EQ(console.startingWith(QStringLiteral("Message Parse Error (Scale 1): ")).size(), 1);

    s.config.customRegex = QStringLiteral("\\d+");  // no group
    // A pattern with no capture group matches but yields no weight, so it counts as a parse error.
    s.handleData("4\n", kNow);
    EXPECT_TRUE(s.parseError);
}

TEST(ScaleFrameTest, RunawayCustomPatternCountsAsNoMatch) {
    ScaleConnection s = slotWith(ScaleParsingMethod::method15);
    // Against 900 'a' characters followed by 'c', this alternation backtracks exponentially. The
    // parse must give up, count as no match, and keep the old weight.
    s.config.customRegex = QStringLiteral("^(a|aa)+$");
    s.grossWeight = 1;
    const QByteArray frame = QByteArray(900, 'a') + "c\n";
    QElapsedTimer t;
    t.start();
    s.handleData(frame, kNow);
    // The one-second bound asserts that the match is cut short rather than run to completion.
    EXPECT_LT(t.elapsed(), 1000);
    EXPECT_TRUE(s.parseError);
    EXPECT_EQ(s.grossWeight, 1);

    s.config.customRegex = QStringLiteral("(\\d+)");
    s.config.customReplacePattern = QStringLiteral("^(x|xx)+$");
    s.config.customReplaceWith = QStringLiteral("");
    t.restart();
    s.handleData(QByteArray(900, 'x') + "5\n", kNow);
    EXPECT_LT(t.elapsed(), 1000);
    // A replace pattern that runs away fails the whole parse, even though "5" would match (\d+). A
    // replace pattern that fails to compile, as shown above, falls back to the unchanged text
    // instead.
    EXPECT_TRUE(s.parseError);
}

TEST(ScaleFrameTest, SteadyWeightNotifiesEvery100Ms) {
    ScaleConnection s = slotWith(ScaleParsingMethod::method1);
    DateTime t = kNow;
    int notes = 0;
    for (int i = 0; i < 50; ++i) {  // one second at 50 frames a second
        if (s.handleData("1.000\n", t)) ++notes;
        t = t.addMSecs(20);
    }
    // 50 identical frames 20 ms apart span one second. At one note per 100 ms that makes about 10,
    // and the lower bound of 8 leaves room for where the window edges fall.
    EXPECT_LE(notes, 10);
    EXPECT_GE(notes, 8);
    // A changed weight returns true at once, whatever the time since the last note.
    EXPECT_TRUE(s.handleData("1.001\n", t));  // a change tells at once
}

TEST(ScaleFrameTest, NetWeightIsClamped) {
    ScaleConnection s;
    // Net is gross minus tare, as 2.0 − 2.5 = −0.5 shows. These cases show it held to at most
    // 999.9 and at least −99.9.
    const struct { double gross, tare, net; } cases[] = {{2.0, 2.5, -0.5}, {1200, 0, 999.9}, {-150, 0, -99.9}};
    for (const auto& c : cases) {
        s.grossWeight = c.gross;
        s.tareWeight = c.tare;
        EXPECT_DOUBLE_EQ(s.netWeight(), c.net);
    }
}

TEST(ScaleFrameTest, AclasData) {
    ScaleConnection s = slotWith(ScaleParsingMethod::aclas);
    // The weight string "0.350" gives both 0.35 and three decimals, and a boolean isStable is
    // taken as given.
    EXPECT_TRUE(s.handleAclasData(QVariantMap{{"weight", "0.350"}, {"isStable", true}, {"unit", "kg"}}, kNow));
    EXPECT_DOUBLE_EQ(s.grossWeight, 0.35);
    EXPECT_EQ(s.decimals, 3);
    EXPECT_TRUE(s.isStable);
    EXPECT_EQ(s.receivedData.size(), 1);

    // An isStable given as the string "true" reads as false, and a missing weight sets the gross
    // to 0. The call still returns true.
    EXPECT_TRUE(s.handleAclasData(QVariantMap{{"isStable", "true"}}, kNow));
    EXPECT_FALSE(s.isStable);
    EXPECT_EQ(s.grossWeight, 0);

    // A value that is not a map is rejected with false.
    EXPECT_FALSE(s.handleAclasData(QVariant(QStringLiteral("nope")), kNow));
}

TEST(ScaleFrameTest, DataValuesBecomeBytes) {
    EXPECT_EQ(scaleDataBytes(QByteArray("ab")), QByteArray("ab"));
    // List entries keep only their low byte, so 0x132 becomes 0x32, giving "1", "2" and a line
    // feed.
    EXPECT_EQ(scaleDataBytes(QVariantList{0x31, 0x132, 10}), QByteArray("12\n"));
    EXPECT_EQ(scaleDataBytes(QStringLiteral("1.5\n")), QByteArray("1.5\n"));
}

TEST(ScaleConfigTest, HexCommands) {
    // Spaces between pairs and 0x prefixes are accepted.
    EXPECT_EQ(hexToBytes(QStringLiteral("01 23 00")), QByteArray("\x01\x23\x00", 3));
    EXPECT_EQ(hexToBytes(QStringLiteral("0x1B 0x40")), QByteArray("\x1B\x40"));
    // An odd digit count, non-hex characters or a sign each give an empty result rather than a
    // partial one.
    EXPECT_TRUE(hexToBytes(QStringLiteral("ABC")).isEmpty());
    EXPECT_TRUE(hexToBytes(QStringLiteral("GG")).isEmpty());
    EXPECT_TRUE(hexToBytes(QStringLiteral("+1")).isEmpty());
    EXPECT_EQ(asciiToHex(QStringLiteral("T")), QStringLiteral("54"));
    EXPECT_EQ(asciiToHex(QStringLiteral("\n")), QStringLiteral("0A"));
    EXPECT_EQ(hexToDisplayText(QStringLiteral("54")), QStringLiteral("T"));
}

TEST(ScaleConfigTest, JsonRoundTripAndDefaults) {
    // An empty object falls back to defaults for every field, including a disabled scale named
    // "Scale 1" and an MTU of 23.
    const ScaleConfig empty = ScaleConfig::fromJson(Json::object());
    EXPECT_EQ(empty.name, QStringLiteral("Scale 1"));
    EXPECT_FALSE(empty.isEnabled);
    EXPECT_TRUE(empty.bleConfig.enableNotifications);
    EXPECT_EQ(empty.bleConfig.mtuSize, 23);
    EXPECT_FALSE(empty.bleConfig.writeCharacteristicUuid);

    ScaleConfig c(QStringLiteral("Deli"), true);
    c.parsingMethod = ScaleParsingMethod::method15;
    c.lastAddress = QStringLiteral("/dev/pts/3");
    c.lastType = ScaleType::windowsSerial;
    c.usbVid = 1234;
    c.lastSeen = DateTime::local(2024, 1, 2, 3, 4, 5);
    const Json j = c.toJson();
    // The test pins 22 top-level keys with "name" first and six keys inside ble_config. Adding a
    // field means updating these counts.
    EXPECT_EQ(j.size(), 22u);
    EXPECT_EQ(j.begin().key(), "name");
    EXPECT_EQ(j["ble_config"].size(), 6u);
    EXPECT_EQ(ScaleConfig::fromJson(j), c);
    // An unset last type is written as JSON null, not left out.
    EXPECT_TRUE(ScaleConfig().toJson()["last_type"].is_null());

    Json unreadable = j;
    unreadable["last_seen"] = "yesterday";
    // An unreadable date gives an empty lastSeen instead of throwing.
    EXPECT_FALSE(ScaleConfig::fromJson(unreadable).lastSeen);
}

TEST(ScaleConfigTest, WrongKindsAndIndexesFail) {
    const Json bad[] = {Json{{"parsing_method", 16}}, Json{{"last_type", 8}}, Json{{"usb_id_method", 4}},
                        Json{{"name", 5}}, Json{{"parsing_method", "1"}}, Json{{"is_enabled", 1}}};
    // Out-of-range enum indexes and values of the wrong JSON kind each make fromJson throw, unlike
    // the unreadable date above.
    for (const Json& j : bad) EXPECT_ANY_THROW(ScaleConfig::fromJson(j)) << j.dump();
}
