#include "test_env.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include "platform/app_paths.h"
#include "platform/click_sound.h"
#include "platform/install_settings.h"
#include "services/audio_alert_service.h"
#include "services/cloud/cloud_service.h"
#include "services/display/customer_display_service.h"
#include "services/database/database_service.h"

namespace {

// Plays nothing at once; a test that means the real media backend installs it itself.
class SilentAudioPlayer : public AudioPlayer {
public:
    void setPlaybackRate(double) override {}
    QCoro::Task<> play(const QString&) override { co_return; }
};

class SilentClick : public ClickSound {
public:
    void play() override {}
};

}  // namespace

TestEnv::TestEnv() : clock_(std::make_shared<ManualClock>()) {
    AppPaths::setDataDir(dir_.path());
    prefs_ = std::make_shared<FilePreferences>(AppPaths::preferencesFile());
    Preferences::setInstance(prefs_);
    Clock::setInstance(clock_);
    // Each test opens its own store in its own folder.
    DatabaseService::resetForTests();
    CloudService::resetForTests();
    InstallSettings::setInitialAdminPin(QStringLiteral("1234"));
    AudioAlertService::setPlayerFactory([] { return std::make_unique<SilentAudioPlayer>(); });
    ClickSound::setInstance(std::make_shared<SilentClick>());
    // The store state starts the display link: on a free port, so that tests running at the
    // same time never share the till's fixed one.
    CustomerDisplayService::resetForTests(0);
}

TestEnv::~TestEnv() {
    ClickSound::setInstance(nullptr);
    DatabaseService::resetForTests();
    InstallSettings::setInitialAdminPin(std::nullopt);
    Clock::setInstance(nullptr);
    Preferences::setInstance(nullptr);
    AppPaths::setDataDir(QString());
}

void processEvents(int ms) {
    QElapsedTimer t;
    t.start();
    int rounds = 0;
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ++rounds;
    } while (t.elapsed() < ms || (ms > 0 && rounds < 5));
}
