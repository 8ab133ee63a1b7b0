/*
 * Checks the announcements that AudioAlertService plays by swapping in FakePlayer through
 * resetForTests. FakePlayer records each asset together with the rate that was set when it was
 * asked to play it. TestEnv supplies the preferences the service reads at play time and a clock
 * the tests move forward to cross the repeat window. The fixture installs a fresh fake player in
 * its constructor, so every test starts with an empty log, and a test can call useFakePlayer again
 * to choose which assets fail.
 */
#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>
#include <set>

#include "services/audio_alert_service.h"
#include "support/app_error.h"
#include "testlib/test_env.h"
#include "testlib/wait_for.h"

namespace {

// rate is the rate that setPlaybackRate last set when play was called, so the tests can see which
// speed setting won.
struct Played {
    QString asset;
    double rate;
};

// Plays nothing; records what it was asked to play, taking a few milliseconds per sound.
class FakePlayer : public AudioPlayer {
public:
    // log_ is a reference, so the vector must outlive the player; the fixture's played member and
    // the test's later vector both do.
    explicit FakePlayer(std::vector<Played>& log, std::set<QString> failing = {}) : log_(log), failing_(std::move(failing)) {}
    void setPlaybackRate(double rate) override { rate_ = rate; }
    QCoro::Task<> play(const QString& asset) override {
        log_.push_back({asset, rate_});
        // The sleep makes each sound suspend, so announcements asked for together could interleave
        // unless the service runs them in turn. It also lets an announcement be caught mid-way.
        co_await QCoro::sleepFor(std::chrono::milliseconds(2));
        // Throws only after logging, so a failing asset still appears in the record.
        if (failing_.count(asset)) throw AppError("cannot play " + asset);
    }

private:
    std::vector<Played>& log_;
    std::set<QString> failing_;
    double rate_ = 1.0;
};

struct AudioAlertTest : ::testing::Test {
    TestEnv env;
    std::vector<Played> played;

    // Replaces the service's player; the played vector is reused, not cleared.
    void useFakePlayer(std::set<QString> failing = {}) {
        AudioAlertService::resetForTests(std::make_unique<FakePlayer>(played, std::move(failing)));
    }
    AudioAlertTest() { useFakePlayer(); }
    QStringList assets() const {
        QStringList out;
        for (const auto& p : played) out << p.asset;
        return out;
    }
};

}  // namespace

// The last four characters of "ORD-240305-B007" are B, 0, 0, 7, each played as its own lower-case
// asset after the chime and the phrase, at the default rate of 1.0.
TEST_F(AudioAlertTest, NewOrderPlaysChimePhraseAndSpellsTheLastFourCharacters) {
    runTask(AudioAlertService::instance().playOrderAlert("ORD-240305-B007"));
    EXPECT_EQ(assets(), (QStringList{"audio/chime.mp3", "audio/order_added.mp3", "audio/b.mp3", "audio/0.mp3",
                                     "audio/0.mp3", "audio/7.mp3"}));
    EXPECT_EQ(played.front().rate, 1.0);
}

TEST_F(AudioAlertTest, ShortNumbersAreNotSpelledAndSettingsAreReadWhenPlaying) {
    env.prefs().setString("selected_chime_path", "audio/bell.mp3");
    env.prefs().setDouble("voice_announcement_speed", 1.25);
    runTask(AudioAlertService::instance().playOrderAlert("A12", {.isUpdate = true}));
    EXPECT_EQ(assets(), (QStringList{"audio/bell.mp3", "audio/order_adjusted.mp3"}));
    for (const auto& p : played) EXPECT_EQ(p.rate, 1.25);

    played.clear();
    runTask(AudioAlertService::instance().playOrderAlert("TEST-1234", {.overrideSpeed = 1.5}));
    ASSERT_EQ(played.size(), 6u);
    for (const auto& p : played) EXPECT_EQ(p.rate, 1.5);
}

// The key is the kind plus the number. "123" is too short to spell, so each accepted alert adds
// two sounds: the one at 0 s plays, the one at 9 s is dropped, and the update at 9 s plays.
TEST_F(AudioAlertTest, RepeatWithinTenSecondsIsDroppedByKindAndNumber) {
    auto& audio = AudioAlertService::instance();
    runTask(audio.playOrderAlert("123"));
    env.clock().advanceSecs(9);
    runTask(audio.playOrderAlert("123"));
    EXPECT_EQ(played.size(), 2u);  // the second one played nothing

    runTask(audio.playOrderAlert("123", {.isUpdate = true}));  // another kind: played
    EXPECT_EQ(played.size(), 4u);

    env.clock().advanceMSecs(1999);  // 10.999 s after the first: still whole 10 s, so it plays
    runTask(audio.playOrderAlert("123"));
    EXPECT_EQ(played.size(), 6u);

    // Ready-for-collection is another kind, so it plays once and its immediate repeat is dropped,
    // leaving three assets from index 6.
    env.clock().advanceSecs(11);
    runTask(audio.playReadyForCollectionAlert("123"));
    runTask(audio.playReadyForCollectionAlert("123"));
    EXPECT_EQ(assets().mid(6), (QStringList{"audio/chime.mp3", "audio/order_number.mp3", "audio/ready_for_collection.mp3"}));
}

// An alert made while switched off still starts the 10 s window, so the same number 5 s later is
// dropped even after switching back on.
TEST_F(AudioAlertTest, SwitchedOffPlaysNothingButStillCountsTheRepeat) {
    env.prefs().setBool("order_audio_alerts_enabled", false);
    auto& audio = AudioAlertService::instance();
    runTask(audio.playOrderAlert("B007"));
    EXPECT_TRUE(played.empty());
    env.prefs().setBool("order_audio_alerts_enabled", true);
    env.clock().advanceSecs(5);
    runTask(audio.playOrderAlert("B007"));
    EXPECT_TRUE(played.empty());
}

// All three are requested before any is run. Whole announcements come out in request order, so
// Z003, which is run first, still plays last.
TEST_F(AudioAlertTest, AnnouncementsRequestedTogetherPlayOneAfterTheOther) {
    auto& audio = AudioAlertService::instance();
    auto first = audio.playOrderAlert("X001");
    auto second = audio.playReadyForCollectionAlert("Y002");
    runTask(audio.playOrderAlert("Z003", {.isUpdate = true}));
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_EQ(assets(), (QStringList{"audio/chime.mp3", "audio/order_added.mp3", "audio/x.mp3", "audio/0.mp3", "audio/0.mp3",
                                     "audio/1.mp3", "audio/chime.mp3", "audio/order_number.mp3", "audio/y.mp3",
                                     "audio/0.mp3", "audio/0.mp3", "audio/2.mp3", "audio/ready_for_collection.mp3",
                                     "audio/chime.mp3", "audio/order_adjusted.mp3", "audio/z.mp3", "audio/0.mp3",
                                     "audio/0.mp3", "audio/3.mp3"}));
}

TEST_F(AudioAlertTest, AMissingCharacterIsSkippedAndAFailedChimeEndsOnlyThatAnnouncement) {
    // The failing set covers the default chime and the q character, so Q100 fails at its first
    // sound and Q200 shows how a missing character is handled.
    useFakePlayer({"audio/q.mp3", "audio/chime.mp3"});
    auto& audio = AudioAlertService::instance();
    auto failing = audio.playOrderAlert("Q100");
    env.prefs().setString("selected_chime_path", "audio/bell.mp3");  // read when the next one plays
    // Q100's failed chime ends that announcement. Q200 then plays the bell chosen after Q100 was
    // requested, its phrase, and the failing q, which is skipped before 2, 0 and 0.
    runTask(audio.playOrderAlert("Q200"));
    runTask(std::move(failing));
    EXPECT_EQ(assets(), (QStringList{"audio/chime.mp3", "audio/bell.mp3", "audio/order_added.mp3", "audio/q.mp3",
                                     "audio/2.mp3", "audio/0.mp3", "audio/0.mp3"}));
}

// The service is replaced (or the program ends) while one announcement is parked in a pause
// and another waits for its turn: both end there and then, with no event loop running, and
// nothing of theirs plays after.
TEST_F(AudioAlertTest, AnEndingServiceEndsItsParkedAnnouncementsAtOnce) {
    auto& audio = AudioAlertService::instance();
    auto first = audio.playOrderAlert("ORD-1001");
    auto second = audio.playReadyForCollectionAlert("ORD-1002");
    ASSERT_TRUE(waitFor([&] { return played.size() == 1; }, 2000));  // the chime, then the pause
    // Lets the events run a little longer, so the assert below confirms the first announcement is
    // held in its pause rather than playing on.
    processEvents(20);
    ASSERT_EQ(assets(), QStringList{"audio/chime.mp3"});

    std::vector<Played> later;
    // Replacing the service ends the old one; later collects anything the new service plays, which
    // must stay empty.
    AudioAlertService::resetForTests(std::make_unique<FakePlayer>(later));
    EXPECT_TRUE(first.isReady());
    EXPECT_TRUE(second.isReady());
    if (!first.isReady() || !second.isReady()) return;  // resuming them now would reach a freed service
    // Runs the loop for 500 ms, so that any leftover timer from the ended service would have fired
    // by now.
    processEvents(500);
    EXPECT_EQ(assets(), QStringList{"audio/chime.mp3"});
    EXPECT_TRUE(later.empty());
}
