/*
 * Tests the login PIN pad, the limiter that pauses it after repeated wrong PINs, and the login
 * layout thresholds. LoginPinEntry collects digits and hands the PIN to a check function at the
 * fourth. The check's answer, or an exception from it, decides the outcome: accepted is emitted,
 * or the dots clear with an error, or the digits stay. The PinAttemptLimiter it is given counts
 * failures and sets pauses. Through load and save callbacks it can keep that state, so a new
 * limiter, as after a restart, picks up where the old one stopped. Time comes from the test
 * environment's manual clock.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "providers/start/login_pin_entry.h"
#include "providers/start/pin_attempt_limiter.h"
#include "services/database/database_service.h"
#include "testlib/test_env.h"

namespace {

// The pad over a fake store that knows one PIN, with the manual clock of the test.
struct PinEntryTest : ::testing::Test {
    // Declared before entry, so the environment and limiter exist when the pad is built and
    // outlive it.
    TestEnv env;
    PinAttemptLimiter limiter;
    QStringList tried;
    bool storeFails = false;
    // The check records every PIN it is asked about, so tests can see when the store was
    // consulted; only 1234 is right. The last callback supplies the message for a wrong PIN.
    LoginPinEntry entry{limiter,
                        [this](const QString& pin) {
                            tried << pin;
                            if (storeFails) throw std::runtime_error("database is locked");
                            return pin == "1234";
                        },
                        [] { return std::optional<QString>("Invalid PIN"); }};

    // Taps each digit in turn, as the pad's number keys would.
    void type(const QString& digits) {
        for (QChar d : digits) entry.onNumberTap(d);
    }
};

TEST_F(PinEntryTest, TheFourthDigitLogsInAndAFifthIsIgnored) {
    int accepted = 0;
    QObject::connect(&entry, &LoginPinEntry::accepted, [&] { ++accepted; });
    type("12");
    EXPECT_EQ(entry.enteredPin(), "12");
    EXPECT_TRUE(tried.isEmpty());
    // The fourth digit triggers the check at once, inside the tap.
    type("34");
    EXPECT_EQ(tried, QStringList{"1234"});
    EXPECT_EQ(accepted, 1);
    type("5");  // the PIN is full: nothing happens
    EXPECT_EQ(entry.enteredPin(), "1234");
    EXPECT_EQ(tried.size(), 1);
}

TEST_F(PinEntryTest, AWrongPinEmptiesTheDotsAndTheNextDigitHidesTheMessage) {
    type("9999");
    EXPECT_EQ(entry.enteredPin(), "");
    EXPECT_EQ(entry.errorText(), "Invalid PIN");
    // Backspace on an empty PIN leaves the error shown; only a new digit clears it.
    entry.onBackspace();  // nothing to remove, the message stays
    EXPECT_EQ(entry.errorText(), "Invalid PIN");
    type("1");
    EXPECT_EQ(entry.errorText(), "");
    EXPECT_EQ(entry.enteredPin(), "1");
}

TEST_F(PinEntryTest, BackspaceRemovesTheLastDigitAndLeavesTheErrorLine) {
    type("0000");
    type("12");
    entry.onBackspace();
    EXPECT_EQ(entry.enteredPin(), "1");
    // The wrong 0000 emptied the pad, so 12, a backspace and 234 give 1234.
    type("234");  // 1,2,3,4 after the backspace
    EXPECT_EQ(tried.last(), "1234");
}

TEST_F(PinEntryTest, AStoreFailureKeepsTheDigitsAndSaysSoWithoutCountingAnAttempt) {
    storeFails = true;
    type("1234");
    EXPECT_EQ(entry.enteredPin(), "1234");
    // A thrown check is not a wrong PIN. The digits remain for a retry, and the limiter's failure
    // count stays 0.
    EXPECT_EQ(entry.errorText(), "Login failed. Please try again.");
    EXPECT_EQ(limiter.failures(), 0);
}

TEST_F(PinEntryTest, FiveWrongPinsPauseThePadForThirtySeconds) {
    for (int i = 0; i < 4; ++i) type("9999");
    EXPECT_FALSE(entry.isLocked());
    EXPECT_EQ(entry.errorText(), "Invalid PIN");
    type("9999");
    // The fifth failure in a row starts the first pause, 30 seconds.
    EXPECT_TRUE(entry.isLocked());
    EXPECT_EQ(entry.errorText(), "Too many attempts. Try again in 30 s.");

    // Even the right PIN is refused during the pause, and the store is not asked.
    tried.clear();
    type("1234");
    // While the pad is locked, taps never reach the check and no digits are kept.
    EXPECT_TRUE(tried.isEmpty());
    EXPECT_EQ(entry.enteredPin(), "");

    env.clock().advanceSecs(12);
    entry.refreshLockout();
    // 12 s of the 30 have passed, leaving 18.
    EXPECT_EQ(entry.errorText(), "Too many attempts. Try again in 18 s.");
    env.clock().advanceMSecs(17500);
    entry.refreshLockout();
    // Remaining time is shown in whole seconds rounded up: after 29.5 s only 0.5 s are left, yet
    // the text says 1 s. At 30 s the pause ends and the message clears.
    EXPECT_EQ(entry.errorText(), "Too many attempts. Try again in 1 s.");
    env.clock().advanceMSecs(500);
    entry.refreshLockout();
    EXPECT_FALSE(entry.isLocked());
    EXPECT_EQ(entry.errorText(), "");

    // The count started again: one more wrong PIN does not pause.
    type("9999");
    EXPECT_FALSE(entry.isLocked());
    // The end of the pause reset the failure count, so this wrong PIN is the first of a new run.
    EXPECT_EQ(limiter.failures(), 1);
}

TEST_F(PinEntryTest, ASuccessResetsTheCountOfWrongPins) {
    for (int i = 0; i < 4; ++i) type("9999");
    type("1234");
    // A right PIN puts the count back to 0, so four more wrong ones stay below the limit of five.
    EXPECT_EQ(limiter.failures(), 0);
    for (int i = 0; i < 4; ++i) type("9999");
    EXPECT_FALSE(limiter.isLocked());
}

TEST_F(PinEntryTest, APadMadeDuringAPauseShowsItAtOnce) {
    for (int i = 0; i < 5; ++i) type("0000");
    // A pad built on a limiter already in a pause reads that state when constructed, before any
    // tap.
    LoginPinEntry another(limiter, [](const QString&) { return true; }, [] { return std::nullopt; });
    EXPECT_TRUE(another.isLocked());
    EXPECT_EQ(another.errorText(), "Too many attempts. Try again in 30 s.");
}

// A restart must win no guesses: the count and the pause live in the store, and each
// lockout in a row doubles the pause up to a quarter of an hour.
TEST(PinLimiterKeepingTest, ARestartKeepsThePauseAndPausesGrowUntilASuccess) {
    TestEnv env;
    std::optional<QString> kept;
    // Keeping is a pair of load and save callbacks. Here they read and write the local optional,
    // which plays the store across restarts.
    const PinAttemptLimiter::Keeping keeping{[&] { return kept; }, [&](const QString& t) { kept = t; }};
    auto lockOut = [&](PinAttemptLimiter& l) {
        for (int i = 0; i < PinAttemptLimiter::kMaxAttempts; ++i) l.recordFailure();
    };

    {
        // This limiter has saved its two failures by the time it goes out of scope, and the next
        // one loads them.
        PinAttemptLimiter before(keeping);
        before.recordFailure();
        before.recordFailure();
    }
    PinAttemptLimiter afterRestart(keeping);
    EXPECT_EQ(afterRestart.failures(), 2);

    // Each lockout in a row doubles the pause: 30, 60, 120, 240 and 480 seconds. The pause then
    // reaches the cap of 900, which holds for the next one too.
    const int pauses[] = {30, 60, 120, 240, 480, 900, 900};
    for (const int secs : pauses) {
        SCOPED_TRACE(secs);
        PinAttemptLimiter run(keeping);
        lockOut(run);
        EXPECT_TRUE(run.isLocked());
        // A limiter made mid-pause sees the full remaining time. Once the clock passes it, the
        // pause is over and failures are 0, while the lockout count carries into the next run.
        PinAttemptLimiter restarted(keeping);  // a restart in the middle of the pause
        EXPECT_TRUE(restarted.isLocked());
        EXPECT_EQ(restarted.remainingSecs(), secs);
        env.clock().advanceSecs(secs);
        EXPECT_FALSE(restarted.isLocked());
        EXPECT_EQ(restarted.failures(), 0);
    }

    PinAttemptLimiter success(keeping);
    success.recordSuccess();
    // A success clears the run of lockouts, so the next pause is back to 30 s.
    EXPECT_EQ(PinAttemptLimiter(keeping).lockouts(), 0);
    lockOut(success);
    EXPECT_EQ(PinAttemptLimiter(keeping).remainingSecs(), 30);

    // A clock set back a day does not stretch the pause past the longest one.
    env.clock().advanceSecs(-86400);
    // Moving the clock back makes the end of the pause look far off, yet the remaining time is
    // still capped at kMaxPauseSecs.
    EXPECT_LE(PinAttemptLimiter(keeping).remainingSecs(), PinAttemptLimiter::kMaxPauseSecs);
    // Text that is not ours counts as nothing kept.
    kept = QStringLiteral("garbage");
    // Unparseable kept text loads as an empty state, not as a lockout.
    EXPECT_FALSE(PinAttemptLimiter(keeping).isLocked());
}

TEST(PinLimiterKeepingTest, TheSharedLimiterKeepsItsStateInTheStore) {
    TestEnv env;
    auto& limiter = PinAttemptLimiter::instance();
    // A success first, so the run starts with no failures and no lockouts.
    limiter.recordSuccess();
    for (int i = 0; i < PinAttemptLimiter::kMaxAttempts; ++i) limiter.recordFailure();
    // The shared instance keeps its state in the system config under pin_attempt_limiter. After
    // five failures in a first lockout, the text begins with 5 and 1.
    const auto kept = DatabaseService::instance().getSystemConfig(QStringLiteral("pin_attempt_limiter"));
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->startsWith(QStringLiteral("5;1;")));
    EXPECT_TRUE(limiter.isLocked());
    limiter.recordSuccess();
    EXPECT_FALSE(limiter.isLocked());
}

TEST(LoginLayoutTest, WideOnlyStrictlyAbove950By600AndSmallBrandingOnlyFrom360By500) {
    struct Case {
        int w, h;
        bool wide;
        bool smallBranding;
    };
    const Case cases[] = {
        {951, 601, true, true},  {950, 601, false, true}, {951, 600, false, true}, {1920, 1080, true, true},
        {360, 500, false, true}, {359, 800, false, false}, {800, 499, false, false},
    };
    for (const Case& c : cases) {
        // Wide needs a width above 950 and a height above 600. With the first argument true,
        // branding needs at least 360 by 500; with it false, branding is always shown.
        EXPECT_EQ(LoginLayout::isWide(c.w, c.h), c.wide) << c.w << "x" << c.h;
        EXPECT_EQ(LoginLayout::showsBranding(true, c.w, c.h), c.smallBranding) << c.w << "x" << c.h;
        EXPECT_TRUE(LoginLayout::showsBranding(false, c.w, c.h));
    }
}

}  // namespace
