// The report pages on the benchmark store (300,000 sales), offscreen:
//   product view   the sales reports' product view of the busiest month (its first page of sales
//                  and their lines)
//   profits        the profit statement of the busiest month (every sale with its lines,
//                  expenses, shrinkage, batches and movements)
//   detailed scroll  the detailed view scrolled frame by frame through 10,000 sales, pages
//                  loading as it goes; the frames that took a page apart; the same with the
//                  first sale open
//   profits page   the profits page given a period of 100,000 sales: the read alone (here, and
//                  on a worker as the page reads it), the time to its figures on the page, and
//                  the frames drawn meanwhile
#include <QApplication>
#include <QLabel>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench_store.h"
#include "bench_store_state.h"
#include "providers/reports/profits_report.h"
#include "providers/reports/sales_report_state.h"
#include "providers/store/inventory_provider.h"
#include "screens/reports/profits_tab.h"
#include "screens/reports/sale_card_list.h"
#include "screens/reports/sales_reports_tab.h"
#include "services/database/database_service.h"
#include "widgets/app_style.h"

namespace {

void report(const char* what, std::vector<double> ms, const char* unit = "ms") {
    std::sort(ms.begin(), ms.end());
    const auto over = std::count_if(ms.begin(), ms.end(), [](double v) { return v > 16.0; });
    std::printf("%-22s n=%zu median %.1f %s, p90 %.1f, max %.1f, over 16 ms: %ld\n", what, ms.size(), ms[ms.size() / 2],
                unit, ms[ms.size() * 9 / 10], ms.back(), long(over));
}

template <typename F>
double timed(F&& f) {
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(new AppStyle);  // as the program draws
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false\nqt.*=false"));
    QString dataDir;
    auto store = openBenchStoreState(dataDir);

    const std::optional<Json> busiest = DatabaseService::instance().database().queryOne(
        "SELECT substr(dateTime, 1, 7) AS month, COUNT(*) AS n FROM sales GROUP BY month ORDER BY n DESC LIMIT 1");
    const QString month = qstr(busiest->at("month").get<std::string>());
    const QDate first = QDate::fromString(month + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
    const QDate last = first.addMonths(1).addDays(-1);
    std::printf("busiest month %s: %lld sales\n", qPrintable(month), (long long)busiest->at("n").get<qint64>());

    std::vector<double> product, profits;
    for (int i = 0; i < 7; ++i) {
        SalesReportState state(*store);
        state.setPeriod(first, last);
        product.push_back(timed([&] { state.productRows(); }));
        const auto [from, to] = ReportPeriods::profitsPicked(first, last);
        size_t items = 0;
        profits.push_back(timed([&] { items = ProfitsReport::read(*store, from, to).items.size(); }));
        if (i == 0) std::printf("profits: %zu items\n", items);
    }
    std::vector<double> monthOnWorker;
    for (int i = 0; i < 7; ++i) {
        const auto [from, to] = ReportPeriods::profitsPicked(first, last);
        monthOnWorker.push_back(timed([&] { ProfitsReport::readOnWorker(from, to).waitForFinished(); }));
    }
    report("product view", product);
    report("profits (month)", profits);
    report("profits (month, worker)", monthOnWorker);

    for (const bool open : {false, true}) {
        SalesReportsTab tab(*store);
        tab.resize(1280, 800);
        tab.show();
        benchPump();
        tab.typeButton(SalesReportType::detailed)->click();
        tab.state().setPeriod(QDate(2020, 1, 1), QDate::currentDate());
        tab.refresh();
        benchPump();
        if (open) {
            // The first sale opened: its lines and payments are rows of their own height.
            tab.toggleSale(0);
            benchPump();
        }
        QScrollBar* bar = tab.saleList()->verticalScrollBar();
        std::vector<double> frames, pages;
        while (tab.state().sales().size() < 10000 && frames.size() < 100000) {
            const qsizetype before = tab.state().sales().size();
            frames.push_back(timed([&] {
                bar->setValue(bar->value() + 120);
                tab.saleList()->viewport()->repaint();
                benchPump();
            }));
            if (tab.state().sales().size() != before) pages.push_back(frames.back());
        }
        std::printf("detailed view%s: %lld sales loaded\n", open ? ", a sale open" : "",
                    (long long)tab.state().sales().size());
        report(open ? "open: scroll frame" : "detailed scroll frame", frames);
        report(open ? "open: page frame" : "detailed page frame", pages);
    }
    {
        // The earliest day from which on 100,000 sales have been made.
        const std::optional<Json> nth = DatabaseService::instance().database().queryOne(
            "SELECT dateTime FROM sales ORDER BY dateTime LIMIT 1 OFFSET 99999");
        const std::optional<Json> firstSale =
            DatabaseService::instance().database().queryOne("SELECT dateTime FROM sales ORDER BY dateTime LIMIT 1");
        const QDate from = QDate::fromString(qstr(firstSale->at("dateTime").get<std::string>()).left(10), Qt::ISODate);
        const QDate to = QDate::fromString(qstr(nth->at("dateTime").get<std::string>()).left(10), Qt::ISODate);
        const auto [rangeStart, rangeEnd] = ReportPeriods::profitsPicked(from, to);
        const qint64 inRange = DatabaseService::instance()
                                   .database()
                                   .queryValue("SELECT COUNT(*) FROM sales WHERE dateTime BETWEEN ? AND ?",
                                               {rangeStart.toIso(), rangeEnd.toIso()})
                                   .get<qint64>();
        std::printf("profits page period: %lld sales\n", (long long)inRange);
        std::vector<double> direct, worker;
        for (int i = 0; i < 3; ++i)
            direct.push_back(timed([&] { ProfitsReport::read(*store, rangeStart, rangeEnd); }));
        report("profits (100k, here)", direct);
        // As the page reads it: on a worker, with the batches on a second connection meanwhile.
        for (int i = 0; i < 5; ++i)
            worker.push_back(timed([&] { ProfitsReport::readOnWorker(rangeStart, rangeEnd).waitForFinished(); }));
        report("profits (100k sales)", worker);
        ProfitsTab tab(*store);
        int shown = 0;
        QObject::connect(&tab, &ProfitsTab::figuresShown, [&] { ++shown; });
        tab.resize(1280, 800);
        tab.show();
        while (tab.isReading()) benchPump();
        std::vector<double> toFigures, frames;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer total;
            total.start();
            const int before = shown;
            tab.applyRange(from, to);
            // A frame: the events of the moment and a repaint of the page.
            while (shown == before) {
                frames.push_back(timed([&] {
                    benchPump();
                    tab.repaint();
                }));
            }
            toFigures.push_back(total.nsecsElapsed() / 1e6);
            if (i == 0)
                std::printf("profits page %s to %s: %s, revenue %s\n", qPrintable(from.toString(Qt::ISODate)),
                            qPrintable(to.toString(Qt::ISODate)), qPrintable(tab.periodButton()->text()),
                            qPrintable(tab.metric(0)->text()));
            tab.applyRange(first, last);  // another period between rounds
            while (tab.isReading()) benchPump();
        }
        report("profits page, figures", toFigures);
        report("profits page, frames", frames);
    }
    store.reset();
    removeBenchStore(dataDir);
    return 0;
}
