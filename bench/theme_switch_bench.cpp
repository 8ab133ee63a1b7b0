// A theme switch with the sale screen on the benchmark store, the settings screen and the label
// designer open, each in a window of its own at 1280x800, offscreen: from the switch until every
// window has painted its next frame. Target: at most 150 ms.
#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "bench_store_state.h"
#include "platform/click_sound.h"
#include "providers/devices/label_designer_provider.h"
#include "providers/devices/printer_test_provider.h"
#include "providers/shell/theme_provider.h"
#include "providers/store/inventory_provider.h"
#include "screens/devices/label_designer_screen.h"
#include "screens/settings/settings_screen.h"
#include "screens/till/pos_screen.h"
#include "services/cloud/mpesa_service.h"
#include "widgets/app_style.h"
#include "widgets/look.h"

namespace {

struct SilentClick : ClickSound {
    void play() override {}
};

// Notes whether a window's top widget has painted since it was last reset.
class PaintProbe : public QObject {
public:
    explicit PaintProbe(QWidget* w) : QObject(w) { w->installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) painted = true;
        return false;
    }
};

// Time this thread spent on the processor: on a shared machine it varies less than the wall clock.
double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(new AppStyle);
    Look::install();
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false\nqt.*=false"));
    ClickSound::setInstance(std::make_shared<SilentClick>());
    std::fprintf(stderr, "opening the benchmark store (generated on the first run)...\n");
    QString dataDir;
    auto provider = openBenchStoreState(dataDir);
    MpesaService mpesa;

    auto till = std::make_unique<QWidget>();
    till->resize(1280, 800);
    auto* pos = new PosScreen(*provider, mpesa, till.get());
    pos->setGeometry(till->rect());
    auto settings = std::make_unique<SettingsScreen>();
    settings->resize(1280, 800);
    LabelDesignerProvider designer(false, nullptr);
    PrinterTestProvider printer(PrinterTestProvider::Timing{}, false);
    designer.createNewTemplate();
    auto label = std::make_unique<LabelDesignerScreen>(
        LabelDesignerContext{&designer, &printer, [] { return QStringLiteral("Bench"); }, [] { return true; }});
    label->resize(1280, 800);
    const std::vector<QWidget*> windows{till.get(), settings.get(), label.get()};
    std::vector<PaintProbe*> probes;
    for (QWidget* w : windows) {
        w->show();
        probes.push_back(new PaintProbe(w));
    }
    settle();
    benchWaitForLoad(*provider);
    settle();
    std::printf("widgets open: %lld; items in the store's first page: %lld\n",
                static_cast<long long>(QApplication::allWidgets().size()),
                static_cast<long long>(provider->posItems().size()));

    const AppTheme themes[] = {AppTheme::dark, AppTheme::light, AppTheme::midnight, AppTheme::brilliantOrange,
                               AppTheme::forest, AppTheme::brilliantDeepOrange};
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 30;
    std::vector<double> switchMs, frameMs, cpuMs;
    for (int i = 0; i < rounds; ++i) {
        for (PaintProbe* p : probes) p->painted = false;
        QElapsedTimer t;
        const double cpu0 = threadCpuMs();
        t.start();
        ThemeProvider::instance().setAppTheme(themes[i % std::size(themes)]);
        const double applied = t.nsecsElapsed() / 1e6;
        // The next frame: every window repaints what the switch changed.
        while (std::any_of(probes.begin(), probes.end(), [](PaintProbe* p) { return !p->painted; }) &&
               t.elapsed() < 5000) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            for (QWidget* w : windows) w->repaint();  // offscreen windows have no vsync to wait for
        }
        const double framed = t.nsecsElapsed() / 1e6;
        const double cpu = threadCpuMs() - cpu0;
        if (i >= 2) {  // the first switches warm the caches up
            switchMs.push_back(applied);
            frameMs.push_back(framed);
            cpuMs.push_back(cpu);
        }
        settle();
    }
    const auto report = [](const char* name, std::vector<double> v) {
        std::sort(v.begin(), v.end());
        std::printf("%-48s n=%3zu  median %7.1f ms  p95 %7.1f ms  max %7.1f ms\n", name, v.size(), v[v.size() / 2],
                    v[std::min(v.size() - 1, v.size() * 95 / 100)], v.back());
    };
    report("theme switch: new sheet and palette applied", switchMs);
    report("theme switch -> next frame of all three windows (<= 150)", frameMs);
    report("  the same, processor time of the main thread", cpuMs);
    return 0;
}
