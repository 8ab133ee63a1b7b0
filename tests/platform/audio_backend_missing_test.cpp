// Runs with GStreamer's plugins hidden: the real audio path must notice the missing
// backend before building a player, and turn the alerts off.
#include <gtest/gtest.h>

#include <QFile>

#include "platform/audio_backend.h"
#include "platform/audio_player.h"
#include "platform/click_sound.h"
#include "services/audio_alert_service.h"
#include "services/logger_service.h"
#include "support/app_error.h"
#include "testlib/test_env.h"

namespace {

// Before main, so before anything starts GStreamer: no plugins, a throwaway registry
// built in this process.
const bool pluginsHidden = [] {
    const QByteArray dir = HIDDEN_GSTREAMER_DIR;
    for (const char* name : {"GST_PLUGIN_SYSTEM_PATH", "GST_PLUGIN_SYSTEM_PATH_1_0", "GST_PLUGIN_PATH", "GST_PLUGIN_PATH_1_0"})
        qputenv(name, dir + "/plugins");
    qputenv("GST_REGISTRY", dir + "/registry.bin");
    qputenv("GST_REGISTRY_1_0", dir + "/registry.bin");
    qputenv("GST_REGISTRY_FORK", "no");
    return true;
}();

QStringList logLines() {
    QFile f(LoggerService::instance().logFile());
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

struct MissingBackendTest : ::testing::Test {
    TestEnv env;
    MissingBackendTest() {
        LoggerService::resetForTests();
        // The real player: this program means the machine's media backend.
        AudioAlertService::resetForTests(AudioPlayer::create());
    }
};

}  // namespace

TEST_F(MissingBackendTest, TheHiddenPluginsAreReportedMissing) {
    ASSERT_TRUE(pluginsHidden);
    const AudioBackend::Status status = AudioBackend::probe();
    EXPECT_FALSE(status.usable);
    EXPECT_TRUE(status.reason.contains("audioconvert")) << status.reason.toStdString();
    EXPECT_TRUE(status.reason.contains("autoaudiosink")) << status.reason.toStdString();
}

TEST_F(MissingBackendTest, AlertsTurnOffForTheRunWithOneLogLineAndNothingCrashes) {
    auto& audio = AudioAlertService::instance();
    runTask(audio.playOrderAlert("ORD-240305-B007"));
    runTask(audio.playOrderAlert("ORD-240305-B008", {.isUpdate = true}));
    runTask(audio.playReadyForCollectionAlert("ORD-240305-B009"));

    QStringList off;
    for (const QString& line : logLines())
        if (line.contains("[AUDIO_ALERTS] [ALERTS_OFF]")) off << line;
    ASSERT_EQ(off.size(), 1) << logLines().join('\n').toStdString();
    EXPECT_TRUE(off.front().contains("Order audio alerts are off for this run: GStreamer elements missing:"))
        << off.front().toStdString();
}

TEST_F(MissingBackendTest, PlayingASoundFailsInsteadOfBuildingAPlayer) {
    auto player = AudioPlayer::create();
    EXPECT_FALSE(runTask(player->unplayableReason()).isEmpty());
    EXPECT_THROW(runTask(player->play("audio/chime.mp3")), AppError);
}

TEST_F(MissingBackendTest, TheScanBeepStaysQuiet) {
    ClickSound::instance().play();
    processEvents(300);
    ClickSound::setInstance(nullptr);  // its sound effect must go before the application
}
