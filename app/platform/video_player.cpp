/*
 * Provides the Qt Multimedia video player behind a replaceable factory. The factory probes once
 * per process for the GStreamer elements video needs, and returns null when they are missing. Each
 * QtVideoPlayer joins its QMediaPlayer to its own audio output and video sink. It turns position,
 * state, status and new frames into the one progressed signal and keeps the latest frame as a
 * QImage. Callers await initialise(), which waits out loading and throws AppError when the file
 * cannot play; release() stops playback and clears the source.
 */
#include "platform/video_player.h"

#include <QAudioOutput>
#include <QDebug>
#include <QMediaPlayer>
#include <QPointer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include "platform/audio_backend.h"
#include "support/app_error.h"
#include "support/signal_wait.h"

namespace {
std::shared_ptr<VideoPlayerFactory>& current() {
    static std::shared_ptr<VideoPlayerFactory> s;
    return s;
}

class QtVideoPlayer : public VideoPlayer {
public:
    explicit QtVideoPlayer(const QString& path) {
        // Outputs are attached before the source is set.
        player_.setAudioOutput(&audio_);
        player_.setVideoSink(&sink_);
        player_.setSource(QUrl::fromLocalFile(path));
        connect(&player_, &QMediaPlayer::positionChanged, this, &VideoPlayer::progressed);
        connect(&player_, &QMediaPlayer::playbackStateChanged, this, &VideoPlayer::progressed);
        // The end of the clip may be told after the player has already stopped.
        connect(&player_, &QMediaPlayer::mediaStatusChanged, this, &VideoPlayer::progressed);
        connect(&sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
            // Each frame is converted on arrival, so currentFrame() is a plain copy and still
            // shows the last frame after playback stops.
            frame_ = frame.toImage();
            emit progressed();
        });
    }
    QCoro::Task<> initialise() override {
        // The player may be destroyed while this coroutine waits; the QPointer then turns null,
        // and it is checked before members are touched.
        QPointer<QtVideoPlayer> self(this);
        while (self && player_.mediaStatus() == QMediaPlayer::LoadingMedia) {
            // Status is checked again after every change, since loading may pass through several
            // changes before it settles.
            auto next = waitForSignal(&player_, &QMediaPlayer::mediaStatusChanged);
            co_await std::move(next);
        }
        if (!self) throw AppError(QStringLiteral("player released"));
        if (player_.error() != QMediaPlayer::NoError) throw AppError(player_.errorString());
        // These statuses mean loading finished without anything playable.
        if (player_.mediaStatus() == QMediaPlayer::InvalidMedia || player_.mediaStatus() == QMediaPlayer::NoMedia)
            throw AppError(QStringLiteral("the file cannot be played"));
        initialised_ = true;
        emit progressed();
    }
    void play() override { player_.play(); }
    void pause() override { player_.pause(); }
    void seekToStart() override { player_.setPosition(0); }
    // A loop count of 1 plays the clip once.
    void setLooping(bool looping) override { player_.setLoops(looping ? QMediaPlayer::Infinite : 1); }
    // Narrowed to float for QAudioOutput, whose volume runs from 0 to 1.
    void setVolume(double volume) override { audio_.setVolume(float(volume)); }
    QCoro::Task<> release() override {
        player_.stop();
        player_.setSource(QUrl());
        co_return;
    }
    bool isInitialised() const override { return initialised_; }
    bool isPlaying() const override { return player_.playbackState() == QMediaPlayer::PlayingState; }
    qint64 positionMs() const override {
        // At the end the backend may stop a little short of the duration.
        return player_.mediaStatus() == QMediaPlayer::EndOfMedia ? player_.duration() : player_.position();
    }
    qint64 durationMs() const override { return player_.duration(); }
    QImage currentFrame() const override { return frame_; }

private:
    QMediaPlayer player_;
    QAudioOutput audio_;
    QVideoSink sink_;
    QImage frame_;
    bool initialised_ = false;
};
}  // namespace

VideoPlayerFactory& VideoPlayerFactory::instance() {
    if (!current()) current() = std::make_shared<QtVideoPlayerFactory>();
    return *current();
}

void VideoPlayerFactory::setInstance(std::shared_ptr<VideoPlayerFactory> factory) { current() = std::move(factory); }

QStringList QtVideoPlayerFactory::requiredElements() {
    return AudioBackend::requiredElements() +
           QStringList{QStringLiteral("videoscale"), QStringLiteral("capsfilter"), QStringLiteral("identity"),
                       QStringLiteral("tee")};
}

std::unique_ptr<VideoPlayer> QtVideoPlayerFactory::create(const QString& path) {
    // A function-local static: the probe runs on the first create() and its result is reused by
    // every later call.
    static const AudioBackend::Status status = AudioBackend::probe(requiredElements());
    if (!status.usable) {
        static bool said = false;
        // Logged only on the first refusal; later calls return null silently.
        if (!said) qWarning().noquote() << "Customer Display: video adverts are off, pictures only:" << status.reason;
        said = true;
        return nullptr;
    }
    return std::make_unique<QtVideoPlayer>(path);
}
