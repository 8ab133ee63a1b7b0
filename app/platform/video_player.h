#pragma once
#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QString>
#include <memory>

// A player for one local video file.
class VideoPlayer : public QObject {
    Q_OBJECT
public:
    // Opens the file; throws AppError when it cannot be played.
    virtual QCoro::Task<> initialise() = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seekToStart() = 0;
    virtual void setLooping(bool looping) = 0;
    virtual void setVolume(double volume) = 0;  // 0 to 1
    virtual QCoro::Task<> release() = 0;

    virtual bool isInitialised() const = 0;
    virtual bool isPlaying() const = 0;
    virtual qint64 positionMs() const = 0;
    virtual qint64 durationMs() const = 0;
    virtual QImage currentFrame() const = 0;

signals:
    // Position, state or frame changed.
    void progressed();
};

// Makes players; none when this machine cannot play video.
class VideoPlayerFactory {
public:
    virtual ~VideoPlayerFactory() = default;
    virtual std::unique_ptr<VideoPlayer> create(const QString& path) = 0;

    static VideoPlayerFactory& instance();
    static void setInstance(std::shared_ptr<VideoPlayerFactory> factory);  // null restores Qt Multimedia
};

// Qt Multimedia, after its GStreamer elements for video were found: Qt 6.4 crashes when
// it builds a player without them. Without them it makes no player and says so once.
class QtVideoPlayerFactory : public VideoPlayerFactory {
public:
    std::unique_ptr<VideoPlayer> create(const QString& path) override;
    static QStringList requiredElements();
};
