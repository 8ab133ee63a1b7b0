// The sale screen on the default benchmark store, drawn offscreen at 1280x800: a keyboard-wedge
// scan until its cart line is painted, a search keystroke after the debounce until the first
// grid page is painted, and scrolling the grid through 1,000 loaded cards frame by frame.
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QScrollBar>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench_store.h"
#include "platform/click_sound.h"
#include "providers/store/inventory_provider.h"
#include "screens/till/pos_screen.h"
#include "screens/till/product_grid.h"
#include "services/cloud/mpesa_service.h"
#include "widgets/app_text_field.h"

namespace {

struct SilentClick : ClickSound {
    void play() override {}
};

// Runs what is queued, paints included.
void frame() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void key(QWindow* w, int k, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &press);
    QCoreApplication::sendEvent(w, &release);
}

struct Stats {
    double median, p95, p99, max;
};
Stats stats(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[v.size() * 95 / 100], v[v.size() * 99 / 100], v.back()};
}
void report(const char* name, const std::vector<double>& v) {
    const Stats s = stats(v);
    std::printf("%-44s n=%5zu  median %7.3f ms  p95 %7.3f ms  p99 %7.3f ms  max %7.3f ms\n", name, v.size(), s.median,
                s.p95, s.p99, s.max);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false\nqt.*=false"));
    ClickSound::setInstance(std::make_shared<SilentClick>());
    const QString dataDir = ensureBenchStore();
    InventoryProvider::Timing timing;
    timing.searchDebounceMs = 0;  // the measure starts where the debounce ends
    auto provider = std::make_unique<InventoryProvider>(timing);
    QElapsedTimer wait;
    wait.start();
    while (!provider->isInitialized() && wait.elapsed() < 20000) frame();
    MpesaService mpesa;

    auto window = std::make_unique<QWidget>();
    window->resize(1280, 800);
    auto* screen = new PosScreen(*provider, mpesa, window.get());
    screen->setGeometry(window->rect());
    window->show();
    for (int i = 0; i < 20; ++i) frame();
    QWindow* w = window->windowHandle();

    // ---- Wedge scan to the painted cart line ----
    {
        QStringList codes;
        for (int n = 0; codes.size() < 600; ++n) {
            const int id = benchCountedItemId(n);
            const auto item = provider->findItemById(id);
            if (item && !item->isService && item->stockQuantity >= 1) codes << benchItemBarcode(id);
        }
        std::vector<double> times;
        for (int i = 0; i < codes.size(); ++i) {
            if (screen->state().cart().size() >= 30) {
                screen->state().setCart({});
                frame();
            }
            const QString code = codes.at(i);
            const auto before = screen->state().cart().size();
            QElapsedTimer t;
            t.start();
            for (QChar c : code) key(w, Qt::Key_0 + c.digitValue(), QString(c));
            key(w, Qt::Key_Return, QStringLiteral("\r"));
            frame();
            const double ms = t.nsecsElapsed() / 1e6;
            if (i >= 20 && screen->state().cart().size() == before + 1) times.push_back(ms);  // first ones warm up
        }
        report("wedge scan -> cart line painted", times);
    }
    screen->state().setCart({});
    frame();

    // ---- Search keystroke after the debounce to the first grid page painted ----
    {
        auto* grid = screen->grid();
        auto* editor = grid->searchField()->editor();
        editor->setFocus();
        const QStringList words = {"beef", "milk", "sugar", "kale", "soap", "rice", "tea", "onion", "honey", "lamb",
                                   "bread", "salt", "mango", "eggs", "juice", "goat", "pork", "oil", "beans", "lemon"};
        std::vector<double> times;
        int notices = 0;
        QObject::connect(provider.get(), &InventoryProvider::changed, [&] { ++notices; });
        for (int round = 0; round < 3; ++round)
            for (const QString& word : words) {
                grid->searchField()->controller()->setText(QString());
                screen->state().setSearchText(QString());
                provider->clearSearch();
                for (int i = 0; i < 5; ++i) frame();
                for (QChar c : word) {
                    const int before = notices;
                    QElapsedTimer t;
                    t.start();
                    QKeyEvent press(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
                    QCoreApplication::sendEvent(editor, &press);
                    // The store reloads its first page once the (zero) debounce fires; then the grid paints.
                    while (notices == before && t.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents);
                    frame();
                    times.push_back(t.nsecsElapsed() / 1e6);
                }
            }
        report("search keystroke -> first grid page painted", times);
        grid->searchField()->controller()->setText(QString());
        screen->state().setSearchText(QString());
        provider->clearSearch();
        for (int i = 0; i < 5; ++i) frame();
    }

    // ---- Scrolling 1,000 loaded cards ----
    {
        auto* grid = screen->grid();
        for (int i = 0; i < 40 && provider->posItems().size() < 1000; ++i) {
            provider->loadMoreItems();
            for (int k = 0; k < 3; ++k) frame();
        }
        for (int i = 0; i < 5; ++i) frame();
        auto* bar = grid->view()->verticalScrollBar();
        std::vector<double> times;
        const int rows = grid->model()->rowCount();
        bar->setValue(0);
        frame();
        // Fixed steps, as a fling moves the grid: the load-more listener stays attached, so the
        // last pages may still grow the grid while scrolling.
        for (int value = 0; value <= bar->maximum(); value += 60) {
            QElapsedTimer t;
            t.start();
            bar->setValue(value);
            frame();
            times.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf("grid cards loaded: %d (rows scrolled in %zu frames)\n", rows, times.size());
        report("grid scroll frame", times);
        const auto over = std::count_if(times.begin(), times.end(), [](double ms) { return ms > 16.0; });
        std::printf("frames over 16 ms: %ld\n", static_cast<long>(over));
    }

    delete screen;
    window.reset();
    provider.reset();
    removeBenchStore(dataDir);
    return 0;
}
