#pragma once
#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "platform/audio_player.h"
#include "support/date_time.h"
#include "support/owned_pauses.h"

class AnnouncementEntry;

struct OrderAlertOptions {
    bool isUpdate = false;                // a changed order rather than a new one
    std::optional<double> overrideSpeed;  // the settings tab's test uses its slider speed
};

// Spoken order announcements: a chime, a phrase and the order number's last four
// characters spelled out. They play one after another through one player; the same
// announcement asked for again within 10 s is dropped. Settings are read from the
// preferences store as each one plays. Nothing fails towards the caller, who
// normally does not wait. A player that cannot play on this machine (no media backend)
// turns the alerts off for the run, with one log line.
class AudioAlertService {
public:
    static AudioAlertService& instance();
    // Ends what is still queued or playing: an ending program or a replaced instance leaves
    // no announcement suspended behind it.
    ~AudioAlertService();
    // A new instance with this player (null: the factory's).
    static void resetForTests(std::unique_ptr<AudioPlayer> player);
    // Makes the player of an instance made from now on (default: AudioPlayer::create). The
    // test environment installs a silent one, so no test builds a media player by accident.
    static void setPlayerFactory(std::function<std::unique_ptr<AudioPlayer>()> factory);

    QCoro::Task<> playOrderAlert(QString orderNumber, OrderAlertOptions options = {});
    QCoro::Task<> playReadyForCollectionAlert(QString orderNumber);

    static constexpr int kRepeatWindowSecs = 10;

private:
    explicit AudioAlertService(std::unique_ptr<AudioPlayer> player);  // _internal

    bool _isDuplicate(const QString& key);
    QCoro::Task<bool> _playerUsable();
    QCoro::Task<> _enqueue(std::function<QCoro::Task<>()> announcement);
    QCoro::Task<> _playOrder(QString orderNumber, OrderAlertOptions options);
    QCoro::Task<> _playReady(QString orderNumber);
    QCoro::Task<> _playSequence(QString characters);

    std::unique_ptr<AudioPlayer> player;
    QHash<QString, DateTime> lastPlayed;
    std::shared_ptr<AnnouncementEntry> queueTail;
    quint64 lastEntry_ = 0;
    // Pauses between sounds, and turns waiting for the announcement before (under its key).
    OwnedPauses pauses_;
    // Asked of the player before the first sound; when it cannot play, alerts are off for the run.
    std::optional<bool> usable_;
};
