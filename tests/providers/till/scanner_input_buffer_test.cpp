/*
 * Tests ScannerInputBuffer, which gathers keystrokes that arrive quickly one after another into a
 * scanned code ended by the main Enter key. The ScannerTest fixture moves the test clock forward
 * by a gap before each key and passes the key's time along with it, so each test controls timing
 * exactly. handleKey takes a key action, code, text and time, together with a Context saying what
 * the screen can accept. It reports whether it took the key and any code it finished. The cases
 * cover the gap limit, hand typing, keypad Enter, refused characters and screens that must not
 * receive keys.
 */
#include <gtest/gtest.h>

#include <Qt>

#include "providers/till/scanner_input_buffer.h"
#include "testlib/test_env.h"

namespace {

using Action = ScannerInputBuffer::KeyAction;

// Drives the buffer the way the sale screen does: times come from the (manual) clock.
struct ScannerTest : ::testing::Test {
    TestEnv env;
    ScannerInputBuffer scanner;
    // The default-constructed context lets the buffer take keys; tests replace it to check
    // refusal.
    ScannerInputBuffer::Context context;

    ScannerInputBuffer::Result key(const QString& text, qint64 afterMicros = 0, Action action = Action::Down) {
        env.clock().set(env.clock().now().addMicros(afterMicros));
        // A single character sends its upper-case code, as a key event would. Any other text,
        // including an empty one, sends code 0.
        const int code = text.size() == 1 ? text.at(0).toUpper().unicode() : 0;
        return scanner.handleKey({action, code, text, Clock::instance().now()}, context);
    }
    ScannerInputBuffer::Result enter(qint64 afterMicros = 0, Action action = Action::Down) {
        env.clock().set(env.clock().now().addMicros(afterMicros));
        return scanner.handleKey({action, Qt::Key_Return, "\r", Clock::instance().now()}, context);
    }
    ScannerInputBuffer::Result keypadEnter(qint64 afterMicros = 0) {
        env.clock().set(env.clock().now().addMicros(afterMicros));
        return scanner.handleKey({Action::Down, Qt::Key_Enter, "\r", Clock::instance().now()}, context);
    }
    // Types a code with the given gap (microseconds) before each key and Enter.
    std::optional<QString> scan(const QString& code, qint64 gap) {
        for (const QChar c : code) key(QString(c), gap);
        return enter(gap).code;
    }
};

}  // namespace

TEST_F(ScannerTest, KeysAtMost150MsApartFormACode) {
    const auto first = key("2");
    EXPECT_TRUE(first.handled);
    EXPECT_FALSE(first.code.has_value());
    // The earlier "2" is still buffered, so the code reads 2000123-Ab. Enter hands the code over
    // and empties the buffer.
    EXPECT_EQ(scan("000123-Ab", 150'000), "2000123-Ab");
    EXPECT_EQ(scanner.scanBuffer(), "");
    EXPECT_EQ(scan("ABC-123", 150'000), "ABC-123");
    // Whole milliseconds, truncated: 150.999 ms is still 150.
    EXPECT_EQ(scan("991", 150'999), "991");
}

TEST_F(ScannerTest, AGapOf151MsStartsAgain) {
    key("1");
    key("2", 100'000);
    // Arriving 151 ms after the previous key, "3" starts a new buffer instead of being appended.
    const auto late = key("3", 151'000);
    EXPECT_TRUE(late.handled);
    EXPECT_EQ(scanner.scanBuffer(), "3");
    const auto r = enter(10'000);
    EXPECT_TRUE(r.handled);
    EXPECT_EQ(r.code, "3");
}

TEST_F(ScannerTest, HandTypedKeysWithPausesAreNotACodeAndEnterGoesOn) {
    key("a");
    key("b", 300'000);
    // Enter after a 400 ms pause does not end a scan. It is left unhandled for the screen, and the
    // buffer is dropped.
    const auto r = enter(400'000);
    EXPECT_FALSE(r.handled);
    EXPECT_FALSE(r.code.has_value());
    EXPECT_EQ(scanner.scanBuffer(), "");
}

TEST_F(ScannerTest, KeypadEnterDoesNotEndACode) {
    key("4");
    key("2", 20'000);
    // Keypad Enter is left unhandled and keeps the buffer as it is.
    EXPECT_FALSE(keypadEnter(20'000).handled);
    EXPECT_EQ(scanner.scanBuffer(), "42");
    EXPECT_EQ(enter(20'000).code, "42");
}

TEST_F(ScannerTest, OtherCharactersAreLeftAloneButKeepTheTimingAlive) {
    key("1");
    // Refused keys are not handled, but each one still sets the last key time. That is why "2",
    // arriving 100 ms after the last refused key, joins "1".
    EXPECT_FALSE(key(".", 100'000).handled);
    EXPECT_FALSE(key("", 100'000).handled);  // a key without a character (Shift)
    EXPECT_FALSE(key(QString::fromUtf8("é"), 100'000).handled);
    EXPECT_TRUE(key("2", 100'000).handled);  // 100 ms after the refused key, 400 ms after "1"
    EXPECT_EQ(enter(50'000).code, "12");

    // A refused key after a pause still empties the buffer.
    key("3");
    // The refused key after a 200 ms gap clears "3", so only "4" ends up in the code.
    EXPECT_FALSE(key("/", 200'000).handled);
    key("4", 10'000);
    EXPECT_EQ(enter(10'000).code, "4");
}

TEST_F(ScannerTest, KeysAreNotTakenWhenTheScreenCannotHaveThem) {
    struct Case {
        const char* name;
        ScannerInputBuffer::Context context;
        Action action;
    };
    // Each case first feeds "7" under the default context, then tries "8" and Enter under the
    // case's context or action.
    const std::vector<Case> cases = {
        {"text field focused", {true, true, false}, Action::Down},
        {"dialog open", {false, false, false}, Action::Down},
        {"camera scanner", {true, false, true}, Action::Down},
        {"key repeat", {}, Action::Repeat},
        {"key up", {}, Action::Up},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scanner.clear();
        context = {};
        key("7");
        context = c.context;
        EXPECT_FALSE(key("8", 10'000, c.action).handled);
        EXPECT_FALSE(enter(10'000, c.action).handled);
        EXPECT_EQ(scanner.scanBuffer(), "7");
        // An ignored key does not count for the timing either.
        EXPECT_EQ(*scanner.lastKeyAt(), env.clock().now().addMicros(-20'000));
    }
}
