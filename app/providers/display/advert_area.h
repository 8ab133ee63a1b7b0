#pragma once
#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QTimer>
#include <memory>
#include <optional>

class VideoPlayer;

// The advert shown on the customer display: a picture, or a video played once with or
// without sound whose end is reported once per play. Pictures are decoded off the UI
// thread at the size they are shown.
class AdvertArea : public QObject {
    Q_OBJECT
public:
    explicit AdvertArea(QObject* parent = nullptr);
    ~AdvertArea() override;

    // Switches to this advert (none: the placeholder). The same video again after its end
    // replays it; the same advert otherwise changes nothing.
    QCoro::Task<> updateAd(std::optional<QString> path);
    void setMuted(bool muted);
    // The size the picture is shown at; a new size decodes it again.
    void setTargetSize(QSize size);
    void setSwitchWaitMs(int ms) { switchWaitMs_ = ms; }
    // Releases the player (the screen is going).
    QCoro::Task<> disposeVideo();

    enum class Shown { placeholder, picture, brokenPicture, videoLoading, videoFrame };
    Shown shown() const;
    const std::optional<QString>& currentAdPath() const { return currentAdPath_; }
    const QImage& picture() const { return picture_; }
    QImage videoFrame() const;
    VideoPlayer* player() const { return player_.get(); }

signals:
    void changed();
    // A video played to its end.
    void adCompleted();

private:
    QCoro::Task<> _initVideo(QString path);
    void _decodePicture();
    QCoro::Task<> _decode(QString path, QSize bound, int generation);
    void _watch(VideoPlayer* player);

    std::optional<QString> currentAdPath_;
    // Shared: a player still opening keeps itself alive after the next advert replaced it.
    std::shared_ptr<VideoPlayer> player_;
    bool adCompletedSent_ = false;
    bool videoUnavailable_ = false;  // this machine makes no players
    bool muted_ = false;
    int switchWaitMs_ = 150;
    int decodeGeneration_ = 0;
    QSize targetSize_;
    QImage picture_;
    bool pictureFailed_ = false;
    QTimer pictureRetry_;
};
