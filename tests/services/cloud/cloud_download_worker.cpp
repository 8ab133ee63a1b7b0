// Runs one download into the store under --data-dir, as the terminal whose link and cloud address
// the preferences there hold, and prints each status line; the sync tests kill it part-way.
#include <QCoreApplication>
#include <cstdio>

#include "platform/app_paths.h"
#include "platform/install_settings.h"
#include "platform/preferences.h"
#include "services/cloud/cloud_service.h"
#include "services/database/database_service.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    AppPaths::configure(argc, argv);
    Preferences::setInstance(std::make_shared<FilePreferences>(AppPaths::preferencesFile()));
    InstallSettings::setInitialAdminPin(QStringLiteral("1234"));
    DatabaseService::instance().database();
    CloudService service;
    QObject::connect(&service, &CloudService::syncStateChanged, [&service] {
        std::puts(qPrintable(service.syncStatus()));
        std::fflush(stdout);
    });
    int code = 1;
    auto run = [&]() -> QCoro::Task<> {
        const QString result = co_await service._performDownlinkInternal(false);
        std::puts(qPrintable(result));
        code = result.startsWith(QStringLiteral("Successfully")) ? 0 : 1;
        app.quit();
    };
    auto task = run();
    app.exec();
    return code;
}
