/*
 * Turns each playback of a sound asset into a task that completes or throws AppError. The file and
 * backend are checked before one shared media player is built. A fresh PlaybackEnd per playback
 * collects the end-of-media, error and timeout reports.
 */
#include "audio_player.h"

#include <QAudioOutput>
#include <QCoro/QCoroSignal>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>

#include "platform/assets.h"
#include "platform/audio_backend.h"
#include "support/app_error.h"

namespace {

// Collects the end of one playback, so it is not missed before the caller waits.
class PlaybackEnd : public QObject {
    Q_OBJECT
public:
    bool done = false;
    QString error;
    // Only the first report counts, so a timeout after the real end, or an error after an
    // invalid-media status, is dropped.
    void finish(const QString& failure) {
        if (done) return;
        done = true;
        error = failure;
        emit finished();
    }
signals:
    void finished();
};

constexpr int kLongestSoundMs = 30000;

class MultimediaAudioPlayer : public AudioPlayer {
public:
    void setPlaybackRate(double rate) override { rate_ = rate; }

    QCoro::Task<QString> unplayableReason() override {
        const AudioBackend::Status status = co_await AudioBackend::check();
        co_return status.usable ? QString() : status.reason;
    }

    QCoro::Task<> play(const QString& asset) override {
        const QString file = Assets::path(QStringLiteral("assets/") + asset);
        if (!QFileInfo::exists(file)) throw AppError(QStringLiteral("Sound not found: ") + asset);
        const QString unplayable = co_await unplayableReason();
        if (!unplayable.isEmpty()) throw AppError(unplayable);
        if (!player_) {
            player_ = std::make_unique<QMediaPlayer>();
            output_ = std::make_unique<QAudioOutput>();
            player_->setAudioOutput(output_.get());
        }
        QMediaPlayer& player = *player_;
        // Stops any earlier sound so this playback starts on the new source.
        player.stop();
        // Kept alive by shared_ptr across the co_await; the connections use it as context, so they
        // are cut when it is destroyed and never reach a later playback.
        auto end = std::make_shared<PlaybackEnd>();
        QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, end.get(), [e = end.get()](auto status) {
            if (status == QMediaPlayer::EndOfMedia) e->finish({});
            if (status == QMediaPlayer::InvalidMedia) e->finish(QStringLiteral("Invalid media"));
        });
        QObject::connect(&player, &QMediaPlayer::errorOccurred, end.get(),
                         [e = end.get()](auto, const QString& text) { e->finish(text); });
        player.setSource(QUrl::fromLocalFile(file));
        // The rate is applied on each play, so setPlaybackRate affects the next sound, not the one
        // playing.
        player.setPlaybackRate(rate_);
        player.play();
        // A pipeline that never ends (no output device answering) must not hold the queue.
        QTimer::singleShot(kLongestSoundMs, end.get(), [e = end.get()] {
            e->finish(QStringLiteral("The sound did not finish playing"));
        });
        // The end may already have been reported while starting, after its signal was emitted;
        // checking done avoids waiting for a signal that has passed.
        if (!end->done) co_await qCoro(end.get(), &PlaybackEnd::finished);
        if (!end->error.isEmpty()) throw AppError(end->error);
    }

private:
    // The output is destroyed after the player that uses it.
    std::unique_ptr<QAudioOutput> output_;
    std::unique_ptr<QMediaPlayer> player_;
    double rate_ = 1.0;
};

}  // namespace

std::unique_ptr<AudioPlayer> AudioPlayer::create() { return std::make_unique<MultimediaAudioPlayer>(); }

#include "audio_player.moc"
