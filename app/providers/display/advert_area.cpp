/*
 * Shows one advert, either a picture or a video, and reports each visible change through
 * `changed`. `updateAd` waits `switchWaitMs_` before switching, then hands a picture to
 * `_decodePicture`, which decodes it on a worker at the target size, or hands a video to
 * `_initVideo`, which builds, starts and watches a player. A generation counter discards stale
 * decodes, and `QPointer` guards drop the work when the area is destroyed during an await.
 * `shown()` derives the display state from the path, the player and the failure flags.
 */
#include "providers/display/advert_area.h"

#include <QCoro/QCoroTimer>
#include <QDebug>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>

#include "platform/video_player.h"
#include "providers/settings/advert_media.h"
#include "support/async.h"
#include "support/worker.h"

AdvertArea::AdvertArea(QObject* parent) : QObject(parent) {
    // A failed decode restarts this single-shot timer, so the picture is retried every second for
    // as long as decoding fails.
    pictureRetry_.setSingleShot(true);
    pictureRetry_.setInterval(1000);
    connect(&pictureRetry_, &QTimer::timeout, this, &AdvertArea::_decodePicture);
}

AdvertArea::~AdvertArea() = default;

AdvertArea::Shown AdvertArea::shown() const {
    // A missing file shows the placeholder before the media type is checked, even for a video.
    if (!currentAdPath_ || !QFileInfo(*currentAdPath_).isFile()) return Shown::placeholder;
    if (AdvertMedia::isVideo(*currentAdPath_)) {
        if (videoUnavailable_) return Shown::placeholder;
        return player_ && player_->isInitialised() ? Shown::videoFrame : Shown::videoLoading;
    }
    if (pictureFailed_) return Shown::brokenPicture;
    return Shown::picture;
}

QImage AdvertArea::videoFrame() const { return player_ ? player_->currentFrame() : QImage(); }

void AdvertArea::setMuted(bool muted) {
    muted_ = muted;
    if (player_) player_->setVolume(muted ? 0 : 1);
}

// Only pictures are decoded again for a new size; a playing video is left alone.
void AdvertArea::setTargetSize(QSize size) {
    if (size == targetSize_) return;
    targetSize_ = size;
    if (currentAdPath_ && !AdvertMedia::isVideo(*currentAdPath_)) _decodePicture();
}

QCoro::Task<> AdvertArea::updateAd(std::optional<QString> path) {
    QPointer<AdvertArea> self(this);
    // With an unchanged path, a video restarts only if it has stopped or is within 200 ms of its
    // end. For example, with a duration of 10000 and a position of 9850, 9850 ≥ 9800 restarts it.
    // Clearing the flag lets `adCompleted` fire again.
    if (path == currentAdPath_) {
        if (path && AdvertMedia::isVideo(*path) && player_ &&
            (!player_->isPlaying() || player_->positionMs() >= player_->durationMs() - 200)) {
            adCompletedSent_ = false;
            player_->seekToStart();
            player_->play();
        }
        co_return;
    }
    co_await QCoro::sleepFor(std::chrono::milliseconds(switchWaitMs_));
    if (!self) co_return;
    currentAdPath_ = path;
    if (path && AdvertMedia::isVideo(*path)) {
        co_await _initVideo(*path);
        co_return;
    }
    co_await disposeVideo();
    if (!self) co_return;
    // The old image is dropped and the failure flag cleared, so `shown()` reports a picture while
    // the new decode runs.
    picture_ = QImage();
    pictureFailed_ = false;
    if (path) _decodePicture();
    emit changed();
}

void AdvertArea::_decodePicture() {
    if (!currentAdPath_ || !QFileInfo(*currentAdPath_).isFile()) {
        emit changed();
        return;
    }
    const QString path = *currentAdPath_;
    // Bumping the generation makes any decode still in flight for an earlier request get discarded
    // when it finishes.
    const int generation = ++decodeGeneration_;
    startDetached(_decode(path, targetSize_, generation));
}

namespace {
struct Decoded {
    QImage image;
    QString error;
};
}  // namespace

QCoro::Task<> AdvertArea::_decode(QString path, QSize bound, int generation) {
    QPointer<AdvertArea> self(this);
    // Started from a plain call: the lambda and its copy of the path never sit in a
    // coroutine's parameters.
    QFuture<Decoded> decoding = startOnWorker([path, bound] {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QSize full = reader.size();
        if (full.isValid() && bound.isValid() && !bound.isEmpty())
            reader.setScaledSize(full.scaled(bound, Qt::KeepAspectRatio));
        Decoded out;
        out.image = reader.read();
        if (out.image.isNull()) out.error = reader.errorString();
        return out;
    });
    const Decoded d = co_await decoding;
    // The result is discarded if the area is gone, a newer decode has started, or the advert has
    // changed meanwhile.
    if (!self || generation != decodeGeneration_ || currentAdPath_ != path) co_return;
    picture_ = d.image;
    pictureFailed_ = d.image.isNull();
    if (pictureFailed_) {
        qWarning().noquote() << "Image Load Error:" << d.error;
        pictureRetry_.start();  // tried again every second while it fails
    }
    emit changed();
}

QCoro::Task<> AdvertArea::_initVideo(QString path) {
    QPointer<AdvertArea> self(this);
    co_await disposeVideo();
    if (!self) co_return;
    adCompletedSent_ = false;
    std::shared_ptr<VideoPlayer> player = VideoPlayerFactory::instance().create(path);
    // A null player marks the video unavailable, so `shown()` falls back to the placeholder.
    videoUnavailable_ = !player;
    if (!player) {
        emit changed();
        co_return;
    }
    // The player is stored before initialising, so `shown()` reports `videoLoading` while it
    // starts.
    player_ = player;
    emit changed();
    QString failure;
    try {
        co_await player->initialise();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!failure.isEmpty()) {
        qWarning().noquote() << "Video Init Error:" << failure;
        // The player is cleared only if it is still the current one, since a newer advert may have
        // replaced it.
        if (self && player_ == player) player_.reset();
        co_await player->release();
        if (self) emit changed();
        co_return;
    }
    if (!self || player_ != player) {
        co_await player->release();  // another advert came meanwhile: never shown
        co_return;
    }
    _watch(player.get());
    player->setLooping(false);
    player->setVolume(muted_ ? 0 : 1);
    player->play();
    emit changed();
}

void AdvertArea::_watch(VideoPlayer* player) {
    connect(player, &VideoPlayer::progressed, this, [this, player] {
        // Progress from a replaced player is ignored, and `adCompletedSent_` limits `adCompleted`
        // to one emission per play.
        if (player_.get() != player) return;
        if (player->isInitialised() && player->durationMs() > 0 && player->positionMs() >= player->durationMs() &&
            !adCompletedSent_) {
            adCompletedSent_ = true;
            emit adCompleted();
        }
        emit changed();
    });
}

QCoro::Task<> AdvertArea::disposeVideo() {
    // Moving the player out first hides it from `shown()` and from the progress handler. Release
    // errors are only logged.
    std::shared_ptr<VideoPlayer> old = std::move(player_);
    if (!old) co_return;
    old->disconnect(this);
    try {
        if (old->isInitialised()) old->pause();
        co_await old->release();
    } catch (const std::exception& e) {
        qWarning().noquote() << "Error disposing video controller:" << e.what();
    }
}
