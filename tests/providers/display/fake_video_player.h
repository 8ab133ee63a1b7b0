#pragma once
#include <QCoro/QCoroTimer>

#include "platform/video_player.h"
#include "support/app_error.h"

// A player that plays nothing: tests move its position and read what it was told.
class FakeVideoPlayer : public VideoPlayer {
public:
    QString path;
    bool failInit = false;
    bool initialised = false, playing = false, released = false, looping = true;
    // Stays -1 until setVolume is called, so an unset volume can be told apart.
    double volume = -1;
    qint64 position = 0, duration = 10000;
    int plays = 0, seeks = 0;
    std::shared_ptr<QStringList> log;  // outlives the player: "play <path>", "release <path>"

    QCoro::Task<> initialise() override {
        // A 5 ms sleep so initialisation completes only after the caller has suspended.
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        if (failInit) throw AppError("cannot open " + path);
        initialised = true;
    }
    void play() override {
        playing = true;
        ++plays;
        if (log) log->append("play " + path);
    }
    void pause() override { playing = false; }
    void seekToStart() override {
        position = 0;
        ++seeks;
    }
    void setLooping(bool l) override { looping = l; }
    void setVolume(double v) override { volume = v; }
    QCoro::Task<> release() override {
        released = true;
        playing = false;
        if (log) log->append("release " + path);
        co_return;
    }
    bool isInitialised() const override { return initialised; }
    bool isPlaying() const override { return playing; }
    qint64 positionMs() const override { return position; }
    qint64 durationMs() const override { return duration; }
    QImage currentFrame() const override { return QImage(); }

    void moveTo(qint64 ms) {
        position = ms;
        // Reaching or passing duration stops playback before progressed is emitted, so listeners
        // already see a stopped player.
        if (position >= duration) playing = false;
        emit progressed();
    }
};

// Hands out fake players and keeps an eye on each.
class FakeVideoFactory : public VideoPlayerFactory {
public:
    std::vector<QPointer<FakeVideoPlayer>> made;
    bool available = true;
    bool failInit = false;
    std::shared_ptr<QStringList> log = std::make_shared<QStringList>();
    // Returns nullptr when unavailable, and then nothing is added to made.
    std::unique_ptr<VideoPlayer> create(const QString& path) override {
        if (!available) return nullptr;
        auto p = std::make_unique<FakeVideoPlayer>();
        p->path = path;
        p->failInit = failInit;
        p->log = log;
        made.emplace_back(p.get());
        return p;
    }
    FakeVideoPlayer* last() const { return made.empty() ? nullptr : made.back().data(); }
};
