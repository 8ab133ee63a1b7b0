#include "audio_player.h"

#include <QAudioOutput>
#include <QCoro/QCoroSignal>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>

#include "platform/assets.h"
#include "support/app_error.h"

namespace {

// Collects the end of one playback, so it is not missed before the caller waits.
class PlaybackEnd : public QObject {
    Q_OBJECT
public:
    bool done = false;
    QString error;
    void finish(const QString& failure) {
        if (done) return;
        done = true;
        error = failure;
        emit finished();
    }
signals:
    void finished();
};

class MultimediaAudioPlayer : public AudioPlayer {
public:
    MultimediaAudioPlayer() { player_.setAudioOutput(&output_); }

    void setPlaybackRate(double rate) override { rate_ = rate; }

    QCoro::Task<> play(const QString& asset) override {
        const QString file = Assets::path(QStringLiteral("assets/") + asset);
        if (!QFileInfo::exists(file)) throw AppError(QStringLiteral("Sound not found: ") + asset);
        player_.stop();
        auto end = std::make_shared<PlaybackEnd>();
        QObject::connect(&player_, &QMediaPlayer::mediaStatusChanged, end.get(), [e = end.get()](auto status) {
            if (status == QMediaPlayer::EndOfMedia) e->finish({});
            if (status == QMediaPlayer::InvalidMedia) e->finish(QStringLiteral("Invalid media"));
        });
        QObject::connect(&player_, &QMediaPlayer::errorOccurred, end.get(),
                         [e = end.get()](auto, const QString& text) { e->finish(text); });
        player_.setSource(QUrl::fromLocalFile(file));
        player_.setPlaybackRate(rate_);
        player_.play();
        if (!end->done) co_await qCoro(end.get(), &PlaybackEnd::finished);
        if (!end->error.isEmpty()) throw AppError(end->error);
    }

private:
    QMediaPlayer player_;
    QAudioOutput output_;
    double rate_ = 1.0;
};

}  // namespace

std::unique_ptr<AudioPlayer> AudioPlayer::create() { return std::make_unique<MultimediaAudioPlayer>(); }

#include "audio_player.moc"
