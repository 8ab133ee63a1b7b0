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

    // The Qt Multimedia player.
    static std::unique_ptr<AudioPlayer> create();
};
