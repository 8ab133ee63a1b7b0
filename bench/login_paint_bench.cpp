// Paints the PIN login screen, moving background included, at 1920x1080 offscreen and
// reports the time per frame. Target: a median of at most 8 ms over 200 frames.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "platform/app_paths.h"
#include "platform/install_settings.h"
#include "providers/shell/theme_provider.h"
#include "providers/store/inventory_provider.h"
#include "screens/start/login_screen.h"
#include "widgets/app_style.h"

namespace {

// The paint's own processor time: on a busy machine the wall time also counts other programs.
double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

void run(const char* name, AppTheme theme, int frames) {
    ThemeProvider::instance().setAppTheme(theme);
    LoginScreen login;
    login.resize(1920, 1080);
    login.show();
    QApplication::processEvents();
    QImage frame(login.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> ms;
    std::vector<double> cpu;
    for (int i = -10; i < frames; ++i) {
        login.setBackgroundValue(double(std::max(i, 0)) / frames);
        QElapsedTimer t;
        const double cpuStart = threadCpuMs();
        t.start();
        login.render(&frame);
        const double elapsed = double(t.nsecsElapsed()) / 1e6;
        if (i >= 0) {  // the first ten frames warm the caches
            ms.push_back(elapsed);
            cpu.push_back(threadCpuMs() - cpuStart);
        }
    }
    std::printf("%-22s frames %d  wall: median %.2f ms  p99 %.2f ms  max %.2f ms   cpu: median %.2f ms  p99 %.2f ms\n",
                name, frames, percentile(ms, 0.5), percentile(ms, 0.99), percentile(ms, 1.0), percentile(cpu, 0.5),
                percentile(cpu, 0.99));
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    AppPaths::setDataDir(dir.path());
    InstallSettings::setInitialAdminPin(QStringLiteral("1234"));
    QApplication app(argc, argv);
    QApplication::setStyle(new AppStyle);  // as the program draws
    InventoryProvider::instance();
    QElapsedTimer wait;
    wait.start();
    while (!InventoryProvider::instance().isInitialized() && wait.elapsed() < 5000) QApplication::processEvents();
    std::printf("Login screen paint at 1920x1080, offscreen (target: median <= 8 ms)\n");
    run("light theme", AppTheme::light, 200);
    run("brilliant deep orange", AppTheme::brilliantDeepOrange, 200);
    run("dark theme", AppTheme::dark, 200);
    InventoryProvider::resetInstanceForTests();
    QApplication::processEvents();
    return 0;
}
