// The PIN login left waiting, as a till sits at it for hours: the processor time the program
// spends over a stretch of wall time, as a share of one core. Target: at most 5 %.
// Usage: bench_login_idle [seconds=10] [width=1280] [height=800]
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <ctime>

#include "platform/app_paths.h"
#include "platform/install_settings.h"
#include "providers/shell/theme_provider.h"
#include "providers/store/inventory_provider.h"
#include "screens/start/login_screen.h"
#include "widgets/app_style.h"

namespace {

double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The event loop as the program runs it: asleep until something is due.
void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double measure(const char* name, AppTheme theme, int seconds, QSize size) {
    ThemeProvider::instance().setAppTheme(theme);
    LoginScreen login;
    login.resize(size);
    login.show();
    runFor(2000);  // past the logo's fade-in: the waiting state is what is measured
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = processCpuSeconds();
    runFor(seconds * 1000);
    const double share = (processCpuSeconds() - cpu0) / (double(wall.elapsed()) / 1000.0) * 100.0;
    std::printf("%-22s %dx%d over %d s: %.1f %% of a core (target <= 5 %%)%s\n", name, size.width(), size.height(),
                seconds, share, login.isAnimating() ? "" : "  [background not running]");
    std::fflush(stdout);
    return share;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    const QSize size(argc > 2 ? atoi(argv[2]) : 1280, argc > 3 ? atoi(argv[3]) : 800);
    QTemporaryDir dir;
    AppPaths::setDataDir(dir.path());
    InstallSettings::setInitialAdminPin(QStringLiteral("1234"));
    QApplication app(argc, argv);
    QApplication::setStyle(new AppStyle);  // as the program draws
    InventoryProvider::instance();
    QElapsedTimer wait;
    wait.start();
    while (!InventoryProvider::instance().isInitialized() && wait.elapsed() < 5000) QApplication::processEvents();
    std::printf("Waiting login, processor time of the whole program (platform: %s)\n",
                qPrintable(QGuiApplication::platformName()));
    double worst = 0;
    worst = std::max(worst, measure("light theme", AppTheme::light, seconds, size));
    worst = std::max(worst, measure("dark theme", AppTheme::dark, seconds, size));
    InventoryProvider::resetInstanceForTests();
    QApplication::processEvents();
    return worst <= 5.0 ? 0 : 1;
}
