// The sale screen on the default benchmark store, drawn offscreen at 1280x800: a keyboard-wedge
// scan until its cart line is painted, a search keystroke after the debounce until the first
// grid page is painted, and scrolling the grid through 1,000 loaded cards frame by frame.
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QListView>
#include <QLoggingCategory>
#include <QScrollBar>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench_store.h"
#include "bench_store_state.h"
#include "platform/click_sound.h"
#include "providers/store/inventory_provider.h"
#include "screens/till/cart_panel.h"
#include "screens/till/pos_screen.h"
#include "screens/till/product_grid.h"
#include "services/cloud/mpesa_service.h"
#include "widgets/app_text_field.h"
#include "widgets/app_style.h"

namespace {

struct SilentClick : ClickSound {
    void play() override {}
};

// Notes when the watched widget has been painted, and when last (on the probe's clock).
class PaintProbe : public QObject {
public:
    explicit PaintProbe(QWidget* w) : QObject(w) {
        w->installEventFilter(this);
        clock.start();
    }
    bool painted = false;
    qint64 lastPaintNs = -1;
    QElapsedTimer clock;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            painted = true;
            lastPaintNs = clock.nsecsElapsed();
        }
        return false;
    }
};

// Runs the event loop until `done` holds (at most `limitMs`); false on the limit.
template <typename F>
bool pumpUntil(F done, int limitMs = 2000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs) return false;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

void key(QWindow* w, int k, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &press);
    QCoreApplication::sendEvent(w, &release);
}

void report(const char* name, std::vector<double> v, int missed) {
    if (v.empty()) {
        std::printf("%-44s no samples (%d missed)\n", name, missed);
        return;
    }
    std::sort(v.begin(), v.end());
    const auto at = [&](size_t pct) { return v[std::min(v.size() - 1, v.size() * pct / 100)]; };
    std::printf("%-44s n=%5zu  median %7.3f ms  p95 %7.3f ms  p99 %7.3f ms  max %7.3f ms  (missed %d)\n", name,
                v.size(), at(50), at(95), at(99), v.back(), missed);
}

}  // namespace

int main(int argc, char** argv) {
    // Figures go out line by line, so a run that is stopped still shows what it measured.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(new AppStyle);  // as the program draws
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false\nqt.*=false"));
    ClickSound::setInstance(std::make_shared<SilentClick>());
    QElapsedTimer phase;
    phase.start();
    std::fprintf(stderr, "opening the benchmark store (generated on the first run)...\n");
    InventoryProvider::Timing timing;
    timing.searchDebounceMs = 0;  // the measure starts where the debounce ends
    QString dataDir;
    auto provider = openBenchStoreState(dataDir, timing);
    std::fprintf(stderr, "store state ready in %lld ms: %lld items on the first page\n",
                 static_cast<long long>(phase.elapsed()), static_cast<long long>(provider->posItems().size()));
    MpesaService mpesa;

    auto window = std::make_unique<QWidget>();
    window->resize(1280, 800);
    auto* screen = new PosScreen(*provider, mpesa, window.get());
    screen->setGeometry(window->rect());
    window->show();
    settle();
    benchWaitForLoad(*provider);
    settle();
    QWindow* w = window->windowHandle();

    // One phase alone when named on the command line (wedge, search, scroll), for profiling.
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const auto runs = [&](const char* phase) { return only.isEmpty() || only == QLatin1String(phase); };

    // ---- Wedge scan to the painted cart line ----
    if (runs("wedge")) {
        auto* lines = screen->sideCart()->lineList()->viewport();
        auto* probe = new PaintProbe(lines);
        QStringList codes;
        for (int n = 0; codes.size() < 600; ++n) {
            const int id = benchCountedItemId(n);
            const auto item = provider->findItemById(id);
            if (item && !item->isService && item->availableQuantity() >= 1 && !item->autoBuildEnabled)
                codes << benchItemBarcode(id);
        }
        std::vector<double> times;
        int missed = 0;
        for (int i = 0; i < codes.size(); ++i) {
            if (screen->state().cart().size() >= 30) {
                screen->state().setCart({});
                settle();
            }
            const QString code = codes.at(i);
            const auto before = screen->state().cart().size();
            probe->painted = false;
            QElapsedTimer t;
            t.start();
            for (QChar c : code) key(w, Qt::Key_0 + c.digitValue(), QString(c));
            key(w, Qt::Key_Return, QStringLiteral("\r"));
            const bool added = pumpUntil([&] { return screen->state().cart().size() == before + 1; });
            probe->painted = false;
            const bool painted = added && pumpUntil([&] { return probe->painted; });
            const double ms = t.nsecsElapsed() / 1e6;
            if (!painted)
                ++missed;
            else if (i >= 20)  // the first ones warm up
                times.push_back(ms);
        }
        report("wedge scan -> cart line painted", times, missed);
    }
    screen->state().setCart({});
    settle();

    // ---- Search keystroke after the debounce to the first grid page painted ----
    if (runs("search")) {
        auto* grid = screen->grid();
        auto* probe = new PaintProbe(grid->view()->viewport());
        auto* editor = grid->searchField()->editor();
        const QStringList words = {"beef", "milk", "sugar", "kale", "soap", "rice", "tea", "onion", "honey", "lamb",
                                   "bread", "salt", "mango", "eggs", "juice", "goat", "pork", "oil", "beans", "lemon"};
        std::vector<double> times;
        int missed = 0;
        int alreadyShown = 0;
        int notices = 0;
        qint64 loadedNs = -1;  // when the store last said it is done (probe clock)
        QObject::connect(provider.get(), &InventoryProvider::changed, [&] {
            ++notices;
            if (!provider->isLoading()) loadedNs = probe->clock.nsecsElapsed();
        });
        for (int round = 0; round < 3; ++round)
            for (const QString& word : words) {
                grid->searchField()->controller()->setText(QString());
                benchWaitForLoad(*provider);
                settle();
                editor->setFocus();
                for (QChar c : word) {
                    const int before = notices;
                    const qint64 startNs = probe->clock.nsecsElapsed();
                    loadedNs = -1;
                    QKeyEvent press(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
                    QCoreApplication::sendEvent(editor, &press);
                    QKeyEvent release(QEvent::KeyRelease, c.toUpper().unicode(), Qt::NoModifier, QString(c));
                    QCoreApplication::sendEvent(editor, &release);
                    // The store reloads its first page once the (zero) debounce fires; then the grid paints.
                    const bool loaded =
                        pumpUntil([&] { return notices != before && !provider->isLoading(); });
                    if (!loaded) {
                        ++missed;
                        continue;
                    }
                    const qint64 doneNs = loadedNs;
                    // The page is on screen at the first paint after the load. When the load
                    // brought what the grid already showed (painted from the page in hand
                    // before the load ended), there is nothing left to paint: the cashier
                    // waited for the load.
                    const bool repainted = pumpUntil([&] { return probe->lastPaintNs >= doneNs; }, 200);
                    qint64 shownNs = probe->lastPaintNs;
                    if (!repainted) {
                        ++alreadyShown;
                        shownNs = doneNs;
                    }
                    times.push_back((shownNs - startNs) / 1e6);
                }
            }
        report("search keystroke -> first grid page painted", times, missed);
        std::printf("searches whose page was on screen before the load ended: %d\n", alreadyShown);
        grid->searchField()->controller()->setText(QString());
        benchWaitForLoad(*provider);
        settle();
    }

    // ---- Scrolling 1,000 loaded cards ----
    if (runs("scroll")) {
        auto* grid = screen->grid();
        for (int i = 0; i < 60 && provider->posItems().size() < 1000; ++i) {
            provider->loadMoreItems();
            benchWaitForLoad(*provider);
            settle();
        }
        settle();
        auto* viewport = grid->view()->viewport();
        auto* probe = new PaintProbe(viewport);
        auto* bar = grid->view()->verticalScrollBar();
        std::vector<double> times;
        int missed = 0;
        int slowWithLoad = 0;
        const int rows = grid->model()->rowCount();
        bar->setValue(0);
        settle();
        // Fixed steps, as a fling moves the grid: the load-more listener stays attached, so the
        // last pages may still grow the grid while scrolling.
        for (int value = 60; value <= bar->maximum(); value += 60) {
            probe->painted = false;
            const auto loadedBefore = provider->items().size();
            QElapsedTimer t;
            t.start();
            bar->setValue(value);
            if (!pumpUntil([&] { return probe->painted; }, 500)) {
                ++missed;
                continue;
            }
            times.push_back(t.nsecsElapsed() / 1e6);
            if (times.back() > 16.0 && provider->items().size() != loadedBefore) ++slowWithLoad;
        }
        std::printf("grid cards loaded: %d (scrolled in %zu frames)\n", rows, times.size());
        report("grid scroll frame", times, missed);
        const auto over = std::count_if(times.begin(), times.end(), [](double ms) { return ms > 16.0; });
        std::printf("frames over 16 ms: %ld (%d of them loaded a page); cards at the end: %d\n",
                    static_cast<long>(over), slowWithLoad, grid->model()->rowCount());
    }

    delete screen;
    window.reset();
    provider.reset();
    removeBenchStore(dataDir);
    return 0;
}
