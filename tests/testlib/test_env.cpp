#include "test_env.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include "platform/app_paths.h"
#include "platform/install_settings.h"
#include "services/database/database_service.h"

TestEnv::TestEnv() : clock_(std::make_shared<ManualClock>()) {
    AppPaths::setDataDir(dir_.path());
    prefs_ = std::make_shared<FilePreferences>(AppPaths::preferencesFile());
    Preferences::setInstance(prefs_);
    Clock::setInstance(clock_);
    // Each test opens its own store in its own folder.
    DatabaseService::resetForTests();
    InstallSettings::setInitialAdminPin(QStringLiteral("1234"));
}

TestEnv::~TestEnv() {
    DatabaseService::resetForTests();
    InstallSettings::setInitialAdminPin(std::nullopt);
    Clock::setInstance(nullptr);
    Preferences::setInstance(nullptr);
    AppPaths::setDataDir(QString());
}

void processEvents(int ms) {
    QElapsedTimer t;
    t.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    } while (t.elapsed() < ms);
}
