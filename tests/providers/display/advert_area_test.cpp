/*
 * Drives AdvertArea through its updateAd task with a fake video factory installed, and checks
 * which files become players, how a video's end is reported and replayed, how muting and the
 * target size reach what is shown, and what the area shows for missing, unreadable or unplayable
 * files. Each test gets a fresh fixture, so the factory, the temporary files and the completion
 * count start empty.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "fake_video_player.h"
#include "providers/display/advert_area.h"
#include "testlib/console_capture.h"
#include "testlib/test_env.h"
#include "testlib/wait_for.h"

namespace {
struct AdvertAreaTest : ::testing::Test {
    TestEnv env;
    // Installed as the VideoPlayerFactory instance, so every player the area creates can be read
    // back through it.
    std::shared_ptr<FakeVideoFactory> videos = std::make_shared<FakeVideoFactory>();
    AdvertArea area;
    int completed = 0;

    AdvertAreaTest() {
        VideoPlayerFactory::setInstance(videos);
        // One millisecond keeps any wait the area makes between adverts short in tests.
        area.setSwitchWaitMs(1);
        QObject::connect(&area, &AdvertArea::adCompleted, [this] { ++completed; });
    }
    // Uninstalls the fake factory before the fixture is destroyed.
    ~AdvertAreaTest() override { VideoPlayerFactory::setInstance(nullptr); }

    // Writes a real image for .png or .jpg names, matched case-insensitively, and plain text for
    // any other name, so only the extension can tell a video from a picture.
    QString file(const QString& name, const QSize& size = {40, 20}) {
        const QString path = env.path(name);
        QImage image(size, QImage::Format_RGB32);
        image.fill(0x336699);
        if (name.endsWith(".png", Qt::CaseInsensitive) || name.endsWith(".jpg", Qt::CaseInsensitive))
            image.save(path);
        else {
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write("not really a video");
        }
        return path;
    }
    // Runs the whole updateAd task before returning; nullopt asks for no advert.
    void show(const std::optional<QString>& path) { runTask(area.updateAd(path)); }
    bool playing() { return waitFor([&] { return videos->last() && videos->last()->playing; }); }
};
}  // namespace

TEST_F(AdvertAreaTest, WhatIsAVideo) {
    struct Case {
        const char* name;
        bool video;
    };
    for (const Case& c : {Case{"a.MP4", true}, {"a.webm", true}, {"a.mov", true}, {"a.mkv", true}, {"a.avi", true},
                          Case{"a.png", false}, {"a.mp4.jpg", false}}) {
        SCOPED_TRACE(c.name);
        // made is cleared per case so the count covers this file only, and the nullopt clears the
        // area before the next case.
        videos->made.clear();
        show(file(c.name));
        EXPECT_EQ(videos->made.size(), c.video ? 1u : 0u);
        show(std::nullopt);
    }
}

TEST_F(AdvertAreaTest, AVideoPlaysOnceReportsItsEndOnceAndReplaysWhenSentAgain) {
    const QString clip = file("clip.mp4");
    show(clip);
    ASSERT_TRUE(playing());
    FakeVideoPlayer* player = videos->last();
    // Played once and at full volume, unlike the fake's looping default of true.
    EXPECT_FALSE(player->looping);
    EXPECT_EQ(player->volume, 1.0);
    player->moveTo(5000);
    show(clip);  // still playing: not restarted
    EXPECT_EQ(player->seeks, 0);
    // Reaching the fake's 10000 ms duration stops it; a second progress at the end must not raise
    // completed past 1.
    player->moveTo(10000);
    player->moveTo(10000);  // more progress at the end: still one report
    EXPECT_EQ(completed, 1);

    // The same player is rewound with one seek and played again; no second player is made.
    show(clip);  // the till sends it again after its end
    EXPECT_EQ(player->seeks, 1);
    EXPECT_TRUE(player->playing);
    EXPECT_EQ(videos->made.size(), 1u);
    player->moveTo(10000);
    EXPECT_EQ(completed, 2);
}

TEST_F(AdvertAreaTest, MutingReachesThePlayingVideoAndANewOne) {
    area.setMuted(true);
    show(file("clip.mp4"));
    ASSERT_TRUE(playing());
    EXPECT_EQ(videos->last()->volume, 0.0);
    area.setMuted(false);
    EXPECT_EQ(videos->last()->volume, 1.0);
}

TEST_F(AdvertAreaTest, APictureReleasesTheVideoAndIsDecodedAtTheShownSize) {
    show(file("clip.mp4"));
    ASSERT_TRUE(playing());
    // QPointer because the area may delete the player; a null pointer then counts as released.
    QPointer<FakeVideoPlayer> video = videos->last();
    // An 800x400 picture keeps its 2:1 ratio inside a 100x100 target, so it is decoded at 100x50.
    area.setTargetSize({100, 100});
    show(file("big.png", {800, 400}));
    EXPECT_TRUE(!video || video->released);
    EXPECT_EQ(area.player(), nullptr);
    ASSERT_TRUE(waitFor([&] { return !area.picture().isNull(); }));
    EXPECT_EQ(area.picture().size(), QSize(100, 50));
    EXPECT_EQ(area.shown(), AdvertArea::Shown::picture);
    EXPECT_EQ(completed, 0);
}

TEST_F(AdvertAreaTest, PlaceholdersAndFailures) {
    ConsoleCapture console;
    show(env.path("gone.png"));
    EXPECT_EQ(area.shown(), AdvertArea::Shown::placeholder);
    show(std::nullopt);
    EXPECT_EQ(area.shown(), AdvertArea::Shown::placeholder);

    // A .png holding text is found but cannot be decoded, which shows brokenPicture and logs an
    // Image Load Error line.
    QFile junk(env.path("junk.png"));
    junk.open(QIODevice::WriteOnly);
    junk.write("no picture here");
    junk.close();
    show(env.path("junk.png"));
    ASSERT_TRUE(waitFor([&] { return area.shown() == AdvertArea::Shown::brokenPicture; }));
    EXPECT_FALSE(console.startingWith("Image Load Error:").isEmpty());

    // Players made from here throw from initialise; the area logs it, keeps no player and stays on
    // videoLoading.
    videos->failInit = true;
    show(file("bad.mp4"));
    ASSERT_TRUE(waitFor([&] { return !console.startingWith("Video Init Error:").isEmpty(); }));
    EXPECT_EQ(area.player(), nullptr);
    EXPECT_EQ(area.shown(), AdvertArea::Shown::videoLoading);  // until the next advert
    EXPECT_EQ(completed, 0);
}

TEST_F(AdvertAreaTest, APlayerReadyAfterTheNextAdvertArrivedIsReleasedUnseen) {
    const QString first = file("first.mp4");
    const QString picture = file("p.png");
    // Both tasks start before either runs, so the picture is already the latest advert when the
    // video's player becomes ready.
    auto a = area.updateAd(first);
    auto b = area.updateAd(picture);
    runTask(std::move(a));
    runTask(std::move(b));
    ASSERT_TRUE(waitFor([&] { return videos->log->contains("release " + first); }));
    EXPECT_FALSE(videos->log->contains("play " + first));  // never shown
    EXPECT_EQ(area.player(), nullptr);
    EXPECT_EQ(area.currentAdPath(), picture);
}

TEST_F(AdvertAreaTest, WithoutVideoSupportAVideoShowsThePlaceholderAndPicturesStillShow) {
    // create now returns nullptr for every path.
    videos->available = false;
    show(file("clip.mp4"));
    EXPECT_EQ(area.player(), nullptr);
    EXPECT_EQ(area.shown(), AdvertArea::Shown::placeholder);
    show(file("p.png"));
    ASSERT_TRUE(waitFor([&] { return !area.picture().isNull(); }));
    EXPECT_EQ(area.shown(), AdvertArea::Shown::picture);
}
