// Paints the whole label designer page (rulers, grid, guide, the default design plus 200
// components) at 1920x1080 offscreen and reports the time per frame. Target: at most 8 ms.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTabWidget>
#include <functional>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "platform/app_paths.h"
#include "platform/install_settings.h"
#include "providers/devices/label_designer_provider.h"
#include "providers/devices/printer_test_provider.h"
#include "screens/devices/label_designer_canvas.h"
#include "screens/devices/label_designer_screen.h"
#include "widgets/screen_app_bar.h"
#include "widgets/app_style.h"

namespace {

// Reports CPU time of the calling thread in milliseconds. Set beside wall time, it shows how much
// of a frame was spent computing rather than waiting.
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

// The default design and 200 more components of every kind spread over the label.
void fill(LabelDesignerProvider& designer) {
    // Starts the default design that the 200 extra components are added to.
    designer.createNewTemplate();
    const LabelComponentType types[] = {LabelComponentType::text, LabelComponentType::barcode, LabelComponentType::line,
                                        LabelComponentType::rectangle, LabelComponentType::qrCode};
    const char* presets[] = {"product", "price_val", "sale_date", "footer", "code"};
    // Even steps add a bare component of type types[(i/2)%5], odd steps add a preset, so i=7 takes
    // presets[3], "footer". Over 200 steps each type and each preset is used 20 times.
    for (int i = 0; i < 200; ++i) {
        if (i % 2 == 0)
            designer.addComponent(types[(i / 2) % 5]);
        else
            designer.addNamedComponent(QString::fromLatin1(presets[(i / 2) % 5]));
        // Spreads the components by stepping multipliers, for example i=20 gives 740%400=340 and
        // 460%250=210.
        designer.moveComponent(designer.selectedComponent()->id, (i * 37) % 400, (i * 23) % 250);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Falls back to the offscreen platform only when the caller has not chosen one, so the bench
    // runs without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The temporary directory holds the program's data for this run and is removed when dir goes
    // out of scope at the end of main.
    QTemporaryDir dir;
    AppPaths::setDataDir(dir.path());
    InstallSettings::setInitialAdminPin(QStringLiteral("1234"));
    QApplication app(argc, argv);
    QApplication::setStyle(new AppStyle);  // as the program draws
    LabelDesignerProvider designer(false, nullptr);
    PrinterTestProvider printer(PrinterTestProvider::Timing{}, false);
    fill(designer);
    LabelDesignerScreen screen({&designer, &printer, [] { return QStringLiteral("Bench"); }, [] { return true; }});
    screen.resize(1920, 1080);
    screen.show();
    // Handles the events queued by show() so that layout and first paint are finished before
    // anything is timed.
    QApplication::processEvents();
    std::printf("Label designer paint at 1920x1080, %d components, offscreen (target: <= 8 ms)\n",
                screen.canvas()->itemCount());

    // One image is reused by every measurement, so no allocation falls inside a timed run.
    QImage frame(screen.size(), QImage::Format_ARGB32_Premultiplied);
    const int frames = 200;
    std::vector<double> ms, cpu, dragMs;
    // The first ten passes (i below 0) warm caches and are not recorded.
    for (int i = -10; i < frames; ++i) {
        QElapsedTimer t;
        const double cpuStart = threadCpuMs();
        t.start();
        screen.render(&frame);
        const double elapsed = double(t.nsecsElapsed()) / 1e6;
        if (i >= 0) {
            ms.push_back(elapsed);
            cpu.push_back(threadCpuMs() - cpuStart);
        }
    }
    std::printf("full page repaint     wall: median %.2f ms  p99 %.2f ms  max %.2f ms   cpu: median %.2f ms  max %.2f ms\n",
                percentile(ms, 0.5), percentile(ms, 0.99), percentile(ms, 1.0), percentile(cpu, 0.5),
                percentile(cpu, 1.0));

    // The drawing surface alone: canvas and both rulers.
    std::vector<double> surface;
    // Each of the three widgets is rendered into the same frame from its origin, one over the
    // other. Only the summed time matters.
    for (int i = -10; i < frames; ++i) {
        QElapsedTimer t;
        t.start();
        screen.canvas()->render(&frame);
        screen.horizontalRuler()->render(&frame);
        screen.verticalRuler()->render(&frame);
        if (i >= 0) surface.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::printf("canvas + rulers       wall: median %.2f ms  p99 %.2f ms  max %.2f ms\n", percentile(surface, 0.5),
                percentile(surface, 0.99), percentile(surface, 1.0));

    // Each part of the page alone, to see where a full repaint goes.
    {
        // Hidden or absent widgets are skipped. Otherwise five warm-up renders run, then 100
        // renders are timed and their median is printed.
        const auto part = [&](const char* name, QWidget* w) {
            if (!w || !w->isVisible()) return;
            std::vector<double> v;
            for (int i = -5; i < 100; ++i) {
                QElapsedTimer t;
                t.start();
                w->render(&frame);
                if (i >= 0) v.push_back(double(t.nsecsElapsed()) / 1e6);
            }
            std::printf("  part %-15s median %.2f ms\n", name, percentile(v, 0.5));
        };
        part("app bar", screen.findChild<ScreenAppBar*>());
        part("tools column", screen.toolsColumn());
        part("sidebar", screen.sidebar());
        part("canvas", screen.canvas());
        part("ruler (h)", screen.horizontalRuler());
    }

    // Each layer alone, painted straight into the frame.
    {
        const auto layer = [&](const char* name, const std::function<void(QPainter&)>& paint) {
            std::vector<double> v;
            for (int i = -5; i < 100; ++i) {
                // The painter is made before the timer starts, so its setup is not counted. The
                // call to end() is counted.
                QPainter p(&frame);
                QElapsedTimer t;
                t.start();
                paint(p);
                p.end();
                if (i >= 0) v.push_back(double(t.nsecsElapsed()) / 1e6);
            }
            std::printf("  layer %-14s median %.2f ms\n", name, percentile(v, 0.5));
        };
        const double ppm = screen.canvas()->pixelsPerMm();
        const QSizeF size = screen.canvas()->labelSize();
        // Uses the canvas's own scale and label size, so the layer is drawn as large as on screen.
        layer("grid", [&](QPainter& p) { GridPainter{60, 40, 1, ppm}.paint(p, size); });
        layer("guide", [&](QPainter& p) { GuidePainter{2, ppm}.paint(p, size); });
        layer("ruler", [&](QPainter& p) { screen.horizontalRuler()->painter().paint(p, QSizeF(1500, 30)); });
        std::vector<ComponentPreview> previews;
        // The previews are built outside the timed loop, so only their painting is measured.
        for (const auto& c : designer.selectedTemplate()->components) previews.emplace_back(c, c.data);
        layer("components", [&](QPainter& p) {
            for (const auto& pv : previews) pv.paint(p);
        });
        // A plain fill of the whole frame gives a baseline for the other layers.
        layer("fill", [&](QPainter& p) { p.fillRect(QRect(0, 0, 1920, 1080), Qt::gray); });
    }

    // One drag step: the move, the notification every part of the page follows, and the repaint.
    const QString id = designer.selectedComponent()->id;
    for (int i = -10; i < frames; ++i) {
        QElapsedTimer t;
        t.start();
        // The x argument alternates between -1 and 1. C++ keeps the sign of the remainder, so
        // i=-10 gives 0 and -1, and i=-9 gives -1, which is true, and so 1.
        designer.moveComponent(id, (i % 2) ? 1 : -1, 0);
        screen.render(&frame);
        if (i >= 0) dragMs.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::printf("drag step + repaint   wall: median %.2f ms  p99 %.2f ms  max %.2f ms\n", percentile(dragMs, 0.5),
                percentile(dragMs, 0.99), percentile(dragMs, 1.0));
    return 0;
}
