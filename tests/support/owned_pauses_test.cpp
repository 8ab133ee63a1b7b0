#include <gtest/gtest.h>

#include <memory>

#include "support/owned_pauses.h"
#include "testlib/test_env.h"

using namespace std::chrono_literals;

namespace {

struct Outcome {
    bool ended = false;
    bool goOn = false;
};

QCoro::Task<> pauseOnce(OwnedPauses& pauses, std::optional<std::chrono::milliseconds> length, QString key,
                        std::shared_ptr<Outcome> outcome) {
    outcome->goOn = co_await pauses.pause(length, std::move(key));
    outcome->ended = true;
}

}  // namespace

// A pause ends at its time, when woken by its key, or with false when its owner ends; the
// owner's end needs no event loop, so nothing is left parked behind an owner that is gone.
TEST(OwnedPausesTest, APauseEndsAtItsTimeWhenWokenOrWhenItsOwnerEnds) {
    TestEnv env;
    auto pauses = std::make_unique<OwnedPauses>();
    auto timed = std::make_shared<Outcome>(), woken = std::make_shared<Outcome>(), left = std::make_shared<Outcome>();
    auto a = pauseOnce(*pauses, 20ms, QString(), timed);
    auto b = pauseOnce(*pauses, std::nullopt, QStringLiteral("B"), woken);
    auto c = pauseOnce(*pauses, 60000ms, QStringLiteral("C"), left);
    EXPECT_FALSE(timed->ended || woken->ended || left->ended);

    EXPECT_FALSE(pauses->wake(QStringLiteral("nobody")));
    EXPECT_TRUE(pauses->wake(QStringLiteral("B")));
    EXPECT_TRUE(woken->ended && woken->goOn);
    EXPECT_FALSE(pauses->wake(QStringLiteral("B")));  // once only

    processEvents(100);
    EXPECT_TRUE(timed->ended && timed->goOn);
    EXPECT_FALSE(left->ended);

    pauses.reset();  // no event loop runs from here
    EXPECT_TRUE(left->ended);
    EXPECT_FALSE(left->goOn);
    EXPECT_TRUE(a.isReady() && b.isReady() && c.isReady());
}
