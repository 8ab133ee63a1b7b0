/*
 * Plays spoken order alerts one at a time through a single player. playOrderAlert and
 * playReadyForCollectionAlert first drop repeats through _isDuplicate, then pass a closure for
 * _playOrder or _playReady to _enqueue. _enqueue chains entries through queueTail and makes each
 * wait under the previous entry's key in pauses_. Each announcement reads the settings as it
 * plays, asks once per instance whether the player can play, and spells the order number's last
 * four characters through _playSequence. The same pauses_ also time the gaps between sounds; once
 * it is ending, the waits return false and playback stops.
 */
#include "audio_alert_service.h"

#include <QDebug>

#include "platform/preferences.h"
#include "services/logger_service.h"
#include "support/app_error.h"
#include "support/clock.h"

using namespace std::chrono_literals;

// One queued announcement; the next one waits for its end, parked under its key.
class AnnouncementEntry {
public:
    // done is set once the entry's announcement has finished or been skipped. key is the name its
    // successor waits under.
    bool done = false;
    QString key;
};

namespace {

// Holds the singleton. instance fills it on first use, and resetForTests replaces it, which
// destroys the old service.
std::unique_ptr<AudioAlertService>& current() {
    static std::unique_ptr<AudioAlertService> s;
    return s;
}

struct AlertSettings {
    bool enabled = true;
    double speed = 1.0;
    QString chime = QStringLiteral("audio/chime.mp3");
};

// Each missing preference falls back to its default: alerts on, speed 1.0 and the default chime
// path.
AlertSettings readSettings() {
    const Preferences& p = Preferences::instance();
    AlertSettings s;
    s.enabled = p.getBool(QStringLiteral("order_audio_alerts_enabled")).value_or(true);
    s.speed = p.getDouble(QStringLiteral("voice_announcement_speed")).value_or(1.0);
    s.chime = p.getString(QStringLiteral("selected_chime_path")).value_or(s.chime);
    return s;
}

QString failureText(const std::exception& e) { return errorText(e); }

// Built outside the coroutines: g++ 12 destroys class temporaries of a ?: inside a
// coroutine twice.
QString alertKey(const QString& orderNumber, bool isUpdate) {
    return (isUpdate ? QStringLiteral("update_") : QStringLiteral("new_")) + orderNumber;
}

QString orderPhrase(bool isUpdate) {
    return isUpdate ? QStringLiteral("audio/order_adjusted.mp3") : QStringLiteral("audio/order_added.mp3");
}

}  // namespace

AudioAlertService::AudioAlertService(std::unique_ptr<AudioPlayer> p) : player(std::move(p)) {}

AudioAlertService::~AudioAlertService() { pauses_.endAll(); }

static std::function<std::unique_ptr<AudioPlayer>()>& playerFactory() {
    static std::function<std::unique_ptr<AudioPlayer>()> f = [] { return AudioPlayer::create(); };
    return f;
}

AudioAlertService& AudioAlertService::instance() {
    auto& s = current();
    if (!s) s.reset(new AudioAlertService(playerFactory()()));
    return *s;
}

void AudioAlertService::resetForTests(std::unique_ptr<AudioPlayer> p) {
    current().reset(new AudioAlertService(p ? std::move(p) : playerFactory()()));
}

void AudioAlertService::setPlayerFactory(std::function<std::unique_ptr<AudioPlayer>()> factory) {
    playerFactory() = std::move(factory);
}

bool AudioAlertService::_isDuplicate(const QString& key) {
    const DateTime now = Clock::instance().now();
    const auto it = lastPlayed.constFind(key);
    // A key played under 10 s ago counts as a duplicate and does not refresh its time, so the
    // window runs from the first play. Example: played at t=0 and asked again at 9.9 s, the
    // seconds divide down to 9 and it is dropped; at 10 s it plays and restarts the window.
    if (it != lastPlayed.constEnd() && (now.msecsSinceEpoch() - it->msecsSinceEpoch()) / 1000 < kRepeatWindowSecs) {
        return true;
    }
    lastPlayed.insert(key, now);
    // Beyond 50 keys, entries older than 60 s are pruned. The map can stay above 50 when every
    // entry is recent.
    if (lastPlayed.size() > 50) {
        for (auto i = lastPlayed.begin(); i != lastPlayed.end();) {
            if ((now.msecsSinceEpoch() - i->msecsSinceEpoch()) / 1000 > 60) i = lastPlayed.erase(i);
            else ++i;
        }
    }
    return false;
}

QCoro::Task<bool> AudioAlertService::_playerUsable() {
    // The player is asked only once, and the cached answer, a refusal included, holds for this
    // instance's lifetime.
    if (!usable_) {
        const QString reason = co_await player->unplayableReason();
        usable_ = reason.isEmpty();
        if (!*usable_) {
            qWarning().noquote() << "Order audio alerts are off: " + reason;
            LoggerService::instance().log(QStringLiteral("AUDIO_ALERTS"), QStringLiteral("ALERTS_OFF"),
                                          QStringLiteral("Order audio alerts are off for this run: ") + reason);
        }
    }
    co_return *usable_;
}

QCoro::Task<> AudioAlertService::_enqueue(std::function<QCoro::Task<>()> announcement) {
    // Each call becomes the new tail. It waits only when the entry before it is still unfinished,
    // under that entry's key.
    auto previous = queueTail;
    auto mine = std::make_shared<AnnouncementEntry>();
    mine->key = QString::number(++lastEntry_);
    queueTail = mine;
    // While pauses_ is ending, the announcement is skipped, but the entry still completes and
    // wakes its successor.
    bool go = !pauses_.ending();
    if (go && previous && !previous->done) go = co_await pauses_.pause(std::nullopt, previous->key);
    if (go) {
        try {
            co_await announcement();
        } catch (...) {
            // each announcement reports its own failure
        }
    }
    // Marking done and waking the successor run on every path, so no successor waits on an
    // announcement that was skipped or threw.
    mine->done = true;
    pauses_.wake(mine->key);
    // Only the last entry clears the tail, so the next call starts without waiting.
    if (queueTail == mine) queueTail.reset();
}

QCoro::Task<> AudioAlertService::playOrderAlert(QString orderNumber, OrderAlertOptions options) {
    // Locals, not temporaries, around co_return and co_await (see alertKey).
    const bool duplicate = _isDuplicate(alertKey(orderNumber, options.isUpdate));
    if (duplicate) co_return;
    // The closure copies the number and options so they stay alive until the queued announcement
    // runs.
    std::function<QCoro::Task<>()> announcement = [this, orderNumber, options] { return _playOrder(orderNumber, options); };
    co_await _enqueue(std::move(announcement));
}

QCoro::Task<> AudioAlertService::playReadyForCollectionAlert(QString orderNumber) {
    const bool duplicate = _isDuplicate(QStringLiteral("ready_") + orderNumber);
    if (duplicate) co_return;
    std::function<QCoro::Task<>()> announcement = [this, orderNumber] { return _playReady(orderNumber); };
    co_await _enqueue(std::move(announcement));
}

QCoro::Task<> AudioAlertService::_playOrder(QString orderNumber, OrderAlertOptions options) {
    try {
        const AlertSettings s = readSettings();
        if (!s.enabled) co_return;
        const bool usable = co_await _playerUsable();
        if (!usable) co_return;
        // A speed given in the options takes priority over the stored speed.
        player->setPlaybackRate(options.overrideSpeed.value_or(s.speed));
        co_await player->play(s.chime);
        // A false result means pauses are ending, so the announcement stops here.
        const bool go = co_await pauses_.pause(300ms);
        if (!go) co_return;
        co_await player->play(orderPhrase(options.isUpdate));
        // Only numbers of four or more characters are spelled, using their last four: A10234
        // spells 0, 2, 3, 4.
        if (orderNumber.size() > 3) co_await _playSequence(orderNumber.right(4));
    } catch (const std::exception& e) {
        qWarning().noquote() << "Audio Alert Error: " + failureText(e);
    }
}

QCoro::Task<> AudioAlertService::_playReady(QString orderNumber) {
    try {
        const AlertSettings s = readSettings();
        if (!s.enabled) co_return;
        const bool usable = co_await _playerUsable();
        if (!usable) co_return;
        player->setPlaybackRate(s.speed);
        co_await player->play(s.chime);
        const bool go = co_await pauses_.pause(300ms);
        if (!go) co_return;
        co_await player->play(QStringLiteral("audio/order_number.mp3"));
        if (orderNumber.size() > 3) co_await _playSequence(orderNumber.right(4));
        const bool goOn = co_await pauses_.pause(200ms);
        if (!goOn) co_return;
        co_await player->play(QStringLiteral("audio/ready_for_collection.mp3"));
    } catch (const std::exception& e) {
        qWarning().noquote() << "Ready for Collection Alert Error: " + failureText(e);
    }
}

// Each character maps to a lower-cased sound file, with 100 ms between sounds. A failing character
// is logged and the remaining ones still play.
QCoro::Task<> AudioAlertService::_playSequence(QString characters) {
    for (const QChar c : characters) {
        try {
            co_await player->play(QStringLiteral("audio/") + c.toLower() + QStringLiteral(".mp3"));
            const bool go = co_await pauses_.pause(100ms);
            if (!go) co_return;
        } catch (const std::exception& e) {
            qWarning().noquote() << QStringLiteral("Error playing character ") + c + QStringLiteral(": ") + failureText(e);
        }
    }
}

