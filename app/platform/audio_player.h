#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <memory>

// Plays one sound asset at a time ("audio/chime.mp3", under the program's "assets/").
class AudioPlayer {
public:
    virtual ~AudioPlayer() = default;
    virtual void setPlaybackRate(double rate) = 0;
    // Completes when the sound has finished; fails when it cannot be played.
    virtual QCoro::Task<> play(const QString& asset) = 0;
    // Empty when sounds can be played, else why not; asked once before the first sound.
    virtual QCoro::Task<QString> unplayableReason() { co_return QString(); }

    // The Qt Multimedia player. Nothing of Qt's backend is built until a sound is played
    // and the backend was found usable (see AudioBackend).
    static std::unique_ptr<AudioPlayer> create();
};
