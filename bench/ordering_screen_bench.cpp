// The ordering terminal and the pre-order board on the default benchmark store, drawn offscreen at
// 1280x800: a search keystroke after the debounce until the first catalogue page is painted,
// scrolling the catalogue through 5,000 loaded items frame by frame, and a search keystroke on a
// board of 500 orders until the board is repainted.
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QListView>
#include <QLoggingCategory>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench_store.h"
#include "bench_store_state.h"
#include "platform/click_sound.h"
#include "providers/store/inventory_provider.h"
#include "screens/ordering/pending_orders_screen.h"
#include "screens/ordering/pre_order_screen.h"
#include "services/database/database_service.h"
#include "support/async.h"
#include "widgets/app_style.h"
#include "widgets/app_text_field.h"

namespace {

struct SilentClick : ClickSound {
    void play() override {}
};

// Notes the last paint of any widget, on its own clock.
class PaintProbe : public QObject {
public:
    PaintProbe() { clock.start(); }
    qint64 lastPaintNs = -1;
    int paints = 0;
    QElapsedTimer clock;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && o->isWidgetType()) {
            ++paints;
            lastPaintNs = clock.nsecsElapsed();
        }
        return false;
    }
};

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

// Runs the loop until a paint came and a further turn brought none: the frame is complete.
bool pumpUntilPainted(PaintProbe& probe, int paintsBefore, int limitMs = 2000) {
    if (!pumpUntil([&] { return probe.paints != paintsBefore; }, limitMs)) return false;
    for (;;) {
        const int seen = probe.paints;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (probe.paints == seen) return true;
    }
}

void type(QWidget* editor, QChar c) {
    QKeyEvent press(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(editor, &press);
    QKeyEvent release(QEvent::KeyRelease, c.toUpper().unicode(), Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(editor, &release);
}

void report(const char* name, std::vector<double> v, int missed) {
    if (v.empty()) {
        std::printf("%-48s no samples (%d missed)\n", name, missed);
        return;
    }
    std::sort(v.begin(), v.end());
    const auto at = [&](size_t pct) { return v[std::min(v.size() - 1, v.size() * pct / 100)]; };
    std::printf("%-48s n=%5zu  median %7.3f ms  p95 %7.3f ms  p99 %7.3f ms  max %7.3f ms  (missed %d)\n", name,
                v.size(), at(50), at(95), at(99), v.back(), missed);
}

// 500 open orders of the benchmark store's items, numbered and with customer phones.
void addBoardOrders(InventoryProvider& store) {
    auto& db = DatabaseService::instance();
    const QStringList statuses = {QStringLiteral("Pending"), QStringLiteral("Processing"),
                                  QStringLiteral("Ready for Collection")};
    // Every other order belongs to a member of the store (the phone is the member's key).
    QStringList phones;
    for (const Json& row : db.database().query("SELECT phone FROM members ORDER BY id LIMIT 250"))
        phones << qstr(row["phone"].get<std::string>());
    for (int n = 0; n < 500; ++n) {
        PreOrder o;
        o.orderBarcode = QStringLiteral("ORD-20240305-T1-%1").arg(n + 1, 4, 10, QLatin1Char('0'));
        o.dateTime = DateTime::local(2024, 3, 5, 8 + n % 10, n % 60);
        o.status = statuses.at(n % 3);
        if (n % 2 == 0 && n / 2 < phones.size()) o.memberPhone = phones.at(n / 2);
        if (n % 4 == 0) o.notes = QStringLiteral("4PM");
        for (int l = 0; l < 1 + n % 4; ++l) {
            const int id = benchCountedItemId(n * 4 + l);
            const auto item = store.findItemById(id);
            PreOrderItem line;
            line.itemId = id;
            line.itemName = item ? item->name : QStringLiteral("Item %1").arg(id);
            line.price = item ? item->price : 100;
            line.qty = 1 + l;
            o.items << line;
            o.totalAmount += line.price * line.qty;
        }
        db.insertPreOrder(o);
    }
    bool done = false;
    startDetached([](InventoryProvider& s, bool& d) -> QCoro::Task<> {
        QCoro::Task<> load = s.loadPreOrders();
        co_await std::move(load);
        d = true;
    }(store, done));
    pumpUntil([&] { return done; }, 20000);
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(new AppStyle);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false\nqt.*=false"));
    ClickSound::setInstance(std::make_shared<SilentClick>());
    std::fprintf(stderr, "opening the benchmark store (generated on the first run)...\n");
    InventoryProvider::Timing timing;
    timing.searchDebounceMs = 0;  // the measure starts where the debounce ends
    QString dataDir;
    auto provider = openBenchStoreState(dataDir, timing);
    InventoryProvider::setInstance(provider.get());  // the screens read the root's store
    benchWaitForLoad(*provider);
    PaintProbe probe;
    app.installEventFilter(&probe);

    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const auto runs = [&](const char* phase) { return only.isEmpty() || only == QLatin1String(phase); };

    auto window = std::make_unique<QWidget>();
    window->resize(1280, 800);
    auto* screen = new PreOrderScreen(std::nullopt, window.get());
    screen->setGeometry(window->rect());
    window->show();
    settle();
    benchWaitForLoad(*provider);
    settle();

    // ---- Search keystroke after the debounce to the first catalogue page painted ----
    if (runs("search")) {
        auto* editor = screen->searchField()->editor();
        const QStringList words = {"beef", "milk", "sugar", "kale", "soap", "rice", "tea", "onion", "honey", "lamb",
                                   "bread", "salt", "mango", "eggs", "juice", "goat", "pork", "oil", "beans", "lemon"};
        std::vector<double> times;
        int missed = 0;
        int alreadyShown = 0;
        int notices = 0;
        qint64 loadedNs = -1;  // when the store last said its load is done
        QObject::connect(provider.get(), &InventoryProvider::changed, [&] {
            ++notices;
            if (!provider->isLoading()) loadedNs = probe.clock.nsecsElapsed();
        });
        for (int round = 0; round < 3; ++round)
            for (const QString& word : words) {
                // As the field's clear button: a text set on the controller alone is no edit
                // and would leave the store searching the last word.
                screen->state().clearSearchField();
                benchWaitForLoad(*provider);
                settle();
                editor->setFocus();
                for (QChar c : word) {
                    const int before = notices;
                    loadedNs = -1;
                    const qint64 startNs = probe.clock.nsecsElapsed();
                    type(editor, c);
                    // The store reloads its first page once the (zero) debounce fires; the next
                    // frame shows it. A page equal to the one shown needs no frame: the wait
                    // ends with the load.
                    if (!pumpUntil([&] { return notices != before && !provider->isLoading() && loadedNs >= 0; })) {
                        ++missed;
                        continue;
                    }
                    const qint64 doneNs = loadedNs;
                    const bool painted = pumpUntil([&] { return probe.lastPaintNs >= doneNs; }, 200);
                    if (painted) pumpUntilPainted(probe, probe.paints, 50);
                    else ++alreadyShown;
                    const qint64 shownNs = painted ? probe.lastPaintNs : doneNs;
                    if (round > 0) times.push_back((shownNs - startNs) / 1e6);
                }
            }
        report("search keystroke -> catalogue page painted", times, missed);
        std::printf("keystrokes whose page needed no new frame: %d\n", alreadyShown);
        screen->state().clearSearchField();
        benchWaitForLoad(*provider);
        settle();
    }

    // ---- Scrolling 5,000 loaded items ----
    if (runs("scroll")) {
        for (int i = 0; i < 2000 && provider->posItems().size() < 5000; ++i) {
            provider->loadMoreItems();
            benchWaitForLoad(*provider);
            settle();
        }
        settle();
        QListView* grid = screen->grid();
        auto* bar = grid->verticalScrollBar();
        std::vector<double> times;
        int missed = 0;
        const int rows = grid->model()->rowCount();
        bar->setValue(0);
        settle();
        // Through the items loaded; the pages the end brings in are loaded on the way, not scrolled.
        const int end = bar->maximum();
        for (int value = 60; value <= end; value += 60) {
            const int paints = probe.paints;
            QElapsedTimer t;
            t.start();
            bar->setValue(value);
            if (!pumpUntilPainted(probe, paints, 500)) {
                ++missed;
                continue;
            }
            times.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf("catalogue items loaded: %d (scrolled in %zu frames)\n", rows, times.size());
        report("catalogue scroll frame", times, missed);
        const auto over = std::count_if(times.begin(), times.end(), [](double ms) { return ms > 16.0; });
        std::printf("frames over 16 ms: %ld; items at the end: %d\n", static_cast<long>(over),
                    grid->model()->rowCount());
    }
    delete screen;
    settle();

    // ---- Board of 500 orders: a search keystroke to the repainted board ----
    if (runs("board")) {
        addBoardOrders(*provider);
        std::printf("orders on the board: %lld\n", static_cast<long long>(provider->preOrders().size()));
        auto* board = new PendingOrdersScreen(window.get());
        board->setGeometry(window->rect());
        board->show();
        settle();
        auto* editor = board->searchField()->editor();
        // Order number endings and phone beginnings, typed one key at a time.
        const QStringList queries = {"0123", "0042", "0777", "0500", "0712", "0733", "t1-03", "0199"};
        std::vector<double> times;
        int missed = 0;
        for (int round = 0; round < 3; ++round)
            for (const QString& q : queries) {
                board->searchField()->controller()->setText(QString());
                settle();
                editor->setFocus();
                for (QChar c : q) {
                    const int paints = probe.paints;
                    const qint64 startNs = probe.clock.nsecsElapsed();
                    type(editor, c);
                    if (!pumpUntilPainted(probe, paints)) {
                        ++missed;
                        continue;
                    }
                    if (round > 0) times.push_back((probe.lastPaintNs - startNs) / 1e6);
                }
            }
        report("board search keystroke -> board repainted", times, missed);
        // The first key from an empty search filters all 500 cards.
        std::vector<double> first;
        for (int i = 0; i < 10; ++i) {
            board->searchField()->controller()->setText(QString());
            settle();
            const int paints = probe.paints;
            const qint64 startNs = probe.clock.nsecsElapsed();
            type(editor, QChar(u'0' + i));
            if (pumpUntilPainted(probe, paints)) first.push_back((probe.lastPaintNs - startNs) / 1e6);
        }
        report("board first keystroke (from 500 cards)", first, 10 - int(first.size()));
        delete board;
    }

    window.reset();
    InventoryProvider::setInstance(nullptr);
    provider.reset();
    removeBenchStore(dataDir);
    return 0;
}
