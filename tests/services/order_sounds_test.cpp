// The order announcements' sound files: every one the alerts and the ORDERING SYSTEM tab
// name is delivered beside the built program and plays through the real media player.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <set>

#include "platform/audio_backend.h"
#include "platform/audio_player.h"
#include "providers/settings/ordering_settings_rules.h"
#include "services/audio_alert_service.h"
#include "testlib/test_env.h"

namespace {

// Plays nothing; notes every asset asked for.
class ListingPlayer : public AudioPlayer {
public:
    explicit ListingPlayer(std::set<QString>& assets) : assets_(assets) {}
    void setPlaybackRate(double) override {}
    QCoro::Task<> play(const QString& asset) override {
        assets_.insert(asset);
        co_return;
    }

private:
    std::set<QString>& assets_;
};

// What the alerts ask for: new and changed orders and collections, with order numbers that
// spell every digit and letter, and each chime of the tab.
std::set<QString> namedSounds() {
    std::set<QString> assets;
    for (const auto& chime : OrderingSettings::chimes()) assets.insert(chime.assetPath);
    AudioAlertService::resetForTests(std::make_unique<ListingPlayer>(assets));
    auto& alerts = AudioAlertService::instance();
    const QStringList numbers = {"0123", "4567", "89AB", "CDEF", "GHIJ", "KLMN", "OPQR", "STUV", "WXYZ"};
    for (const QString& n : numbers) runTask(alerts.playOrderAlert(QStringLiteral("ORD-") + n));
    runTask(alerts.playOrderAlert(QStringLiteral("ORD-0001"), {.isUpdate = true}));
    runTask(alerts.playReadyForCollectionAlert(QStringLiteral("ORD-0001")));
    AudioAlertService::resetForTests(nullptr);
    return assets;
}

TEST(OrderSoundsTest, EverySoundTheAlertsNameIsBesideTheProgramAndPlays) {
    TestEnv env;
    const std::set<QString> assets = namedSounds();
    EXPECT_EQ(assets.size(), 4u + 4u + 36u);  // chimes, phrases, digits and letters

    const QString beside = QStringLiteral(KALVORO_PROGRAM_DIR) + QStringLiteral("/assets/");
    for (const QString& asset : assets)
        EXPECT_TRUE(QFileInfo(beside + asset).isFile()) << "missing beside the program: " << asset.toStdString();

    const AudioBackend::Status status = AudioBackend::probe();
    if (!status.usable) GTEST_SKIP() << "no media backend here: " << status.reason.toStdString();
    // The player looks beside the running program: this test's own folder.
    const QString mine = QCoreApplication::applicationDirPath() + QStringLiteral("/assets/");
    QDir().mkpath(mine + QStringLiteral("audio"));
    auto player = AudioPlayer::create();
    ASSERT_EQ(runTask(player->unplayableReason()), QString());
    player->setPlaybackRate(2.0);
    for (const QString& asset : assets) {
        SCOPED_TRACE(asset.toStdString());
        QFile::remove(mine + asset);
        ASSERT_TRUE(QFile::copy(beside + asset, mine + asset));
        EXPECT_NO_THROW(runTask(player->play(asset)));
        QFile::remove(mine + asset);
    }
}

}  // namespace
