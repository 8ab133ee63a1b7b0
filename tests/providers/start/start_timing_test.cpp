/*
 * Tests timed start-up and home-screen behaviour with real Qt timers at shortened intervals, plus
 * the pure helpers for the landing cards and the animated login background. StartupWait polls a
 * readiness function at a fixed interval until it returns true or a limit passes, then emits
 * finished. HomeTimers runs a count of unsynced items and a heartbeat while someone is logged in,
 * taking the count as a QFuture so it can complete later. The tests pump the event loop with
 * processEvents while waiting, and bound every wait with a time limit.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPromise>
#include <memory>
#include <stdexcept>
#include <cmath>

#include "providers/start/home_timers.h"
#include "providers/start/landing_setups.h"
#include "providers/start/login_background.h"
#include "providers/start/startup_wait.h"
#include "testlib/test_env.h"

namespace {

// Counts a signal's emissions.
struct Counter {
    // Connects on construction, so it must be made before the action that emits.
    int count = 0;
    template <typename Sender, typename Signal>
    Counter(Sender* sender, Signal signal) {
        QObject::connect(sender, signal, [this] { ++count; });
    }
    // Pumps events in 2 ms steps until the count rises or ms pass, then reports whether a new
    // emission arrived.
    bool wait(int ms) {
        QElapsedTimer t;
        t.start();
        const int before = count;
        while (count == before && t.elapsed() < ms) processEvents(2);
        return count > before;
    }
};

// ---- Start-up wait (times shortened 40-fold: 5 ms pauses, 200 ms limit) ----

TEST(StartupWaitTest, AStoreThatIsReadyLeadsOnWithoutAPause) {
    // The pair is the poll interval and the overall limit, in milliseconds.
    StartupWait wait([] { return true; }, {5, 200});
    Counter finished(&wait, &StartupWait::finished);
    wait.start();
    // A store that is already ready finishes synchronously inside start.
    EXPECT_EQ(finished.count, 1);  // within the call
    EXPECT_FALSE(wait.timedOut());
}

TEST(StartupWaitTest, AStoreThatNeverGetsReadyLeadsOnAtTheLimit) {
    StartupWait wait([] { return false; }, {5, 200});
    Counter finished(&wait, &StartupWait::finished);
    QElapsedTimer t;
    t.start();
    wait.start();
    ASSERT_TRUE(finished.wait(2000));
    EXPECT_TRUE(wait.timedOut());
    // 195 rather than 200 allows a timer to fire slightly early.
    EXPECT_GE(t.elapsed(), 195);  // a timer may fire a hair early
    EXPECT_EQ(finished.count, 1);
}

TEST(StartupWaitTest, AStoreThatGetsReadyDuringTheWaitLeadsOnAtTheNextTest) {
    bool ready = false;
    StartupWait wait([&] { return ready; }, {5, 5000});
    Counter finished(&wait, &StartupWait::finished);
    wait.start();
    processEvents(30);
    // After 30 ms of not being ready, and several polls, there is still no finish.
    EXPECT_EQ(finished.count, 0);
    ready = true;
    // Readiness is seen at the next poll, well before the 5 s limit.
    ASSERT_TRUE(finished.wait(500));
    EXPECT_FALSE(wait.timedOut());
}

// ---- Home timers (30 s and 300 s shortened to 40 ms and 100 ms) ----

struct HomeTimersTest : ::testing::Test {
    bool loggedIn = true;
    int counts = 0;
    int heartbeats = 0;
    int unsynced = 4;
    QFuture<int> countNow() {
        ++counts;
        return QtFuture::makeReadyFuture(unsynced);
    }
    // The callbacks are the logged-in test, the count and the heartbeat. The pair is the count
    // interval then the heartbeat interval, in ms.
    HomeTimers timers{{[this] { return loggedIn; }, [this] { return countNow(); }, [this] { ++heartbeats; }},
                      {40, 100}};
};

TEST_F(HomeTimersTest, TheCountIsReadAtOnceAndTheHeartbeatOnlyAtItsFirstTick) {
    // The heartbeat far behind the count, so a loaded machine cannot bring them together.
    HomeTimers apart{{[this] { return loggedIn; }, [this] { return countNow(); }, [this] { ++heartbeats; }},
                     {40, 1500}};
    Counter changed(&apart, &HomeTimers::unsyncedCountChanged);
    apart.start();
    // start asks for the count synchronously, but the change arrives later through the event loop.
    // If it were emitted inside start, the wait below would see no rise and fail.
    EXPECT_EQ(counts, 1);
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_EQ(apart.unsyncedCount(), 4);
    EXPECT_EQ(changed.count, 1);
    EXPECT_EQ(heartbeats, 0);
    QElapsedTimer waited;
    waited.start();
    while (counts < 2 && waited.elapsed() < 5000) processEvents(2);
    EXPECT_GE(counts, 2);
    // A second count tick comes after 40 ms, while the heartbeat, at 1500 ms, has not fired yet.
    EXPECT_EQ(heartbeats, 0);
    while (heartbeats < 1 && waited.elapsed() < 10000) processEvents(5);
    EXPECT_GE(heartbeats, 1);
}

TEST_F(HomeTimersTest, BothTimersStopAtTheirNextTickOnceNobodyIsLoggedIn) {
    timers.start();
    loggedIn = false;
    processEvents(130);
    // Each timer checks the login at its tick and stops itself when nobody is logged in; by 130 ms
    // both have ticked.
    EXPECT_FALSE(timers.isSyncCheckActive());
    EXPECT_FALSE(timers.isHeartbeatActive());
    EXPECT_EQ(counts, 1);  // only the first count, made at the start
    EXPECT_EQ(heartbeats, 0);
    // Once stopped, the timers stay stopped even after a later login.
    loggedIn = true;  // a new login does not restart them
    processEvents(130);
    EXPECT_EQ(counts, 1);
}

// The count is made elsewhere and arrives later: starting it returns at once, a tick while it
// runs starts no second one, and a failed count leaves the last one shown.
TEST_F(HomeTimersTest, TheCountArrivesLaterAndATickWhileItRunsStartsNoOther) {
    int ticks = 0;
    std::vector<std::unique_ptr<QPromise<int>>> running;
    // ticks counts calls of the login test, one per sync tick. The count returns the future of an
    // unfinished promise, kept in running so the test can finish it.
    HomeTimers slow{{[&] { ++ticks; return loggedIn; },
                     [&] {
                         running.push_back(std::make_unique<QPromise<int>>());
                         running.back()->start();
                         return running.back()->future();
                     },
                     [] {}},
                    {20, 600000}};
    Counter changed(&slow, &HomeTimers::unsyncedCountChanged);
    slow.start();
    ASSERT_EQ(running.size(), 1u);
    EXPECT_TRUE(slow.isCounting());
    EXPECT_EQ(changed.count, 0);
    QElapsedTimer t;
    t.start();
    while (ticks < 3 && t.elapsed() < 5000) processEvents(2);
    ASSERT_GE(ticks, 3);
    // Three ticks passed while the first count ran, and none of them started another.
    EXPECT_EQ(running.size(), 1u);

    running.back()->addResult(7);
    running.back()->finish();
    // Finishing the promise with 7 delivers the count through the event loop and clears the
    // counting flag.
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_EQ(slow.unsyncedCount(), 7);
    EXPECT_FALSE(slow.isCounting());

    t.restart();
    while (running.size() < 2 && t.elapsed() < 5000) processEvents(2);
    ASSERT_EQ(running.size(), 2u);
    // The second count ends in an exception. Counting stops, the shown count stays 7, and no
    // change is signalled.
    running.back()->setException(std::make_exception_ptr(std::runtime_error("disk gone")));
    running.back()->finish();
    t.restart();
    while (slow.isCounting() && t.elapsed() < 5000) processEvents(2);
    EXPECT_FALSE(slow.isCounting());
    EXPECT_EQ(slow.unsyncedCount(), 7);
    EXPECT_EQ(changed.count, 1);
}

// ---- Landing cards ----

TEST(LandingSetupsTest, EightCardsWithTheirLabelsAndTheButtonText) {
    const auto& setups = LandingSetups::setups();
    ASSERT_EQ(setups.size(), 8);
    // typeLabel numbers cards from 1 with two digits out of the total, so index 3 gives TYPE 04 /
    // 08.
    EXPECT_EQ(LandingSetups::typeLabel(setups[3]), "TYPE 04 / 08");
    EXPECT_EQ(setups[4].title, "Butchery.");
    // The second card's description contains an em dash.
    EXPECT_TRUE(setups[1].description.contains(QChar(0x2014)));
    EXPECT_EQ(LandingSetups::buttonLabel(0, 8), "NEXT");
    EXPECT_EQ(LandingSetups::buttonLabel(6, 8), "NEXT");
    // Only the last card's button says GET STARTED.
    EXPECT_EQ(LandingSetups::buttonLabel(7, 8), "GET STARTED");
}

// ---- Login background ----

TEST(LoginBackgroundTest, TheBlobsAreAtTheSamePlacesWhenTheCycleRestarts) {
    const QSizeF area(1920, 1080);
    for (int i = 0; i < LoginBackground::kBlobCount; ++i) {
        // Positions at cycle phase 0 and 1 coincide, so the loop has no jump.
        const QPointF a = LoginBackground::blobCentre(i, 0.0, area);
        const QPointF b = LoginBackground::blobCentre(i, 1.0, area);
        EXPECT_NEAR(a.x(), b.x(), 1e-6);
        EXPECT_NEAR(a.y(), b.y(), 1e-6);
    }
    EXPECT_NEAR(LoginBackground::blobCentre(0, 0.0, area).x(), 960, 1e-9);
    EXPECT_NEAR(LoginBackground::blobCentre(0, 0.0, area).y(), 1080 * 0.9, 1e-9);
    // For a 1920 by 1080 area, the first blob starts at the horizontal centre and 90 % down, with
    // a radius of 1728.
    EXPECT_DOUBLE_EQ(LoginBackground::blobRadius(area), 1728);
}

TEST(LoginBackgroundTest, AParticleLeavingTheTopComesBackAtTheBottom) {
    Particle p;
    p.y = 0.01;
    p.speed = 0.04;
    EXPECT_NEAR(LoginBackground::particleY(p, 0.0), 0.01, 1e-12);
    // This matches y falling by speed times t and wrapping into 0 to 1: 0.01 minus 0.75 × 0.04 is
    // −0.02, which wraps to 0.98.
    EXPECT_NEAR(LoginBackground::particleY(p, 0.75), 0.98, 1e-12);
    for (double t : {0.0, 0.25, 0.5, 1.0}) {
        const double v = LoginBackground::particleY(p, t);
        EXPECT_GE(v, 0.0);
        EXPECT_LT(v, 1.0);
    }
}

TEST(LoginBackgroundTest, ParticlesStayInTheirRanges) {
    // Two hundred particles sample the random ranges widely, and each value must fall in its
    // half-open range; the default count is 15.
    for (const Particle& p : LoginBackground::makeParticles(200)) {
        EXPECT_GE(p.x, 0);
        EXPECT_LT(p.x, 1);
        EXPECT_GE(p.size, 20);
        EXPECT_LT(p.size, 50);
        EXPECT_GE(p.speed, 0.01);
        EXPECT_LT(p.speed, 0.04);
        EXPECT_GE(p.opacity, 0.02);
        EXPECT_LT(p.opacity, 0.10);
        EXPECT_GE(p.icon, 0);
        EXPECT_LE(p.icon, 3);
    }
    EXPECT_EQ(LoginBackground::makeParticles().size(), 15);
}

TEST(LoginBackgroundTest, ADarkThemeStrengthensTheBlobsAndWhitensTheIcons) {
    const QColor primary(0xF2, 0x65, 0x22), secondary(0x2E, 0x31, 0x92), background(0xFA, 0xFA, 0xFA);
    // The first blob is primary at 0.2 alpha in a dark theme and 0.05 in a light one. The second
    // blob is 0.1 in dark, and the third is the background colour itself.
    EXPECT_NEAR(LoginBackground::blobColour(0, true, primary, secondary, background).alphaF(), 0.2, 0.01);
    EXPECT_NEAR(LoginBackground::blobColour(0, false, primary, secondary, background).alphaF(), 0.05, 0.01);
    EXPECT_NEAR(LoginBackground::blobColour(1, true, primary, secondary, background).alphaF(), 0.1, 0.01);
    EXPECT_EQ(LoginBackground::blobColour(2, true, primary, secondary, background), background);
    Particle p;
    p.opacity = 0.05;
    // Particle icons are white in a dark theme and the primary colour otherwise, with the
    // particle's own opacity as their alpha.
    EXPECT_EQ(LoginBackground::particleColour(p, true, primary).rgb(), QColor(Qt::white).rgb());
    EXPECT_EQ(LoginBackground::particleColour(p, false, primary).rgb(), primary.rgb());
    EXPECT_NEAR(LoginBackground::particleColour(p, false, primary).alphaF(), 0.05, 0.01);
}

}  // namespace
