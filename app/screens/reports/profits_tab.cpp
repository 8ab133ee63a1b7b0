/*
 * Builds the profits page: five metric cards for one period, an audit list of yield by item or by
 * cost batch, and a printout of the same. Figures are read on a worker by runRead, a coroutine
 * that refresh starts on construction, on each store change and on each new period. While a read
 * runs, further refreshes only set readAgain_, so reads never overlap and the loop reads once more
 * at the end. A finished read is swapped into report_ only if the period has not changed
 * meanwhile, and showReport then paints the cards and resets the list. The grid of cards is laid
 * out again on every resize.
 */
#include "screens/reports/profits_tab.h"

#include <QCoro/QCoroFuture>
#include <QGridLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QThreadPool>
#include <QVBoxLayout>
#include <cmath>

#include "providers/backoffice/back_office_printing.h"
#include "providers/reports/report_text.h"
#include "providers/store/inventory_provider.h"
#include "screens/reports/report_dialogs.h"
#include "screens/reports/report_list.h"
#include "support/app_error.h"
#include "support/async.h"
#include "support/worker.h"
#include "support/clock.h"
#include "support/number_text.h"
#include "widgets/back_office_style.h"
#include "widgets/date_range_picker.h"
#include "widgets/look.h"
#include "widgets/message_bar.h"
#include "widgets/ui_kit.h"

ProfitsTab::ProfitsTab(InventoryProvider& store, QWidget* parent)
    : QWidget(parent), store_(store), range_(ReportPeriods::profitsDefault(Clock::instance().now())) {
    BoStyle::fillPage(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    // Shown or hidden by refresh, depending on the store's stock governance mode.
    banner_ = UiKit::label(QStringLiteral("MODE: BRANCH UNIFIED REPORTING"), QStringLiteral("notice-info"), this);
    column->addWidget(banner_);
    auto* head = new QHBoxLayout;
    head->addWidget(ReportDialogs::heading(QStringLiteral("PROFIT ANALYSIS"), QStringLiteral("Yield and overhead tracking"), this), 1);
    period_ = BoStyle::button(QString(), QStringLiteral("outlined"), this, BoIcon::dateRange);
    period_->setObjectName(QStringLiteral("profitsPeriod"));
    // The picker is awaited in a detached task so the button's click returns at once.
    connect(period_, &QPushButton::clicked, this, [this] { startDetached(runPickRange()); });
    head->addWidget(period_);
    column->addLayout(head);
    grid_ = new QGridLayout;
    grid_->setSpacing(8);
    // The order of these names must match the figures array in showReport: index 2 and 3 are
    // expenses and shrinkage, 4 is net profit.
    for (const QString& name : {QStringLiteral("REVENUE"), QStringLiteral("GROSS MARGIN"), QStringLiteral("EXPENSES"),
                                QStringLiteral("SHRINKAGE"), QStringLiteral("NET PROFIT")}) {
        QFrame* cell = UiKit::card(this, QStringLiteral("raised-card"));
        cell->setFixedHeight(70);
        auto* c = new QVBoxLayout(cell);
        c->setContentsMargins(12, 8, 12, 8);
        c->addWidget(UiKit::label(name, QStringLiteral("muted"), cell));
        auto* v = new QLabel(cell);
        Look::setFont(v, 17, true);
        Look::setKind(v, QStringLiteral("body"));
        c->addWidget(v);
        // cells_ and values_ are filled in step, so index i names the same metric in both.
        cells_ << cell;
        values_ << v;
    }
    column->addLayout(grid_);
    auto* bar = new QHBoxLayout;
    bar->addWidget(UiKit::label(QStringLiteral("PERFORMANCE AUDIT"), QStringLiteral("muted"), this), 1);
    byItem_ = UiKit::chip(QStringLiteral("By Item"), this);
    byBatchButton_ = UiKit::chip(QStringLiteral("By Batch"), this);
    byBatchButton_->setObjectName(QStringLiteral("byBatch"));
    connect(byItem_, &QPushButton::clicked, this, [this] { setByBatch(false); });
    connect(byBatchButton_, &QPushButton::clicked, this, [this] { setByBatch(true); });
    bar->addWidget(byItem_);
    bar->addWidget(byBatchButton_);
    column->addLayout(bar);
    model_ = new CardListModel(
        [this] { return int(byBatch_ ? report_.batches.size() : report_.items.size()); },
        [this](int row) {
            const auto format = [this](double v) { return store_.formatMoney(v); };
            CardRow r;
            double yield = 0;
            if (byBatch_) {
                const auto& b = report_.batches[size_t(row)];
                r.title = b.itemName;
                r.subtitle = b.dateTime().format(QStringLiteral("MMM d, HH:mm"));
                yield = b.netYield;
            } else {
                const auto& f = report_.items[size_t(row)];
                r.title = f.name;
                r.subtitle = QStringLiteral("Vol: ") + toFixed(f.qty, 1) + QStringLiteral(" • Rev: ") +
                             ReportText::money(f.revenue, format);
                // For items the yield is computed from the item's figures, while a batch carries
                // its net yield already.
                yield = f.netYield();
            }
            r.trailing = ReportText::money(yield, format);
            // A zero yield counts as success; only negative yields are marked danger.
            r.trailingRole = yield >= 0 ? &ColourRoles::success : &ColourRoles::danger;
            return r;
        },
        this);
    // The delegate asks the model for the row, so cards and count come from the same report_.
    list_ = cardListView(model_, new CardDelegate([this](const QModelIndex& i) { return model_->rowAt(i.row()); }), this);
    list_->setObjectName(QStringLiteral("auditList"));
    // Every row is as tall as the next: a long period lists some hundred thousand items, and
    // measuring each one would hold the page when they arrive.
    list_->setUniformItemSizes(true);
    column->addWidget(list_, 1);
    empty_ = UiKit::label(QStringLiteral("No data captured for this period"), QStringLiteral("muted"), this);
    empty_->setAlignment(Qt::AlignCenter);
    column->addWidget(empty_, 1);
    // Neither the list nor "no data" until the first read is done.
    list_->hide();
    empty_->hide();
    QPushButton* print = BoStyle::button(QStringLiteral("GENERATE SYSTEM REPORT"), QStringLiteral("primary"), this,
                                         BoIcon::print, &ColourRoles::onPrimary);
    print->setMinimumHeight(44);
    connect(print, &QPushButton::clicked, this, &ProfitsTab::print);
    column->addWidget(print);
    // The first layout of the cards, before any resize event arrives.
    placeMetrics();
    connect(&store_, &InventoryProvider::changed, this, &ProfitsTab::refresh);
    refresh();
}

ProfitsTab::~ProfitsTab() { disconnect(&store_, nullptr, this, nullptr); }

void ProfitsTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeMetrics();
}

void ProfitsTab::placeMetrics() {
    // Columns by width. At 1000 px all five sit in one row. At 700 px cells 0–2 fill row 0 and 3–4
    // fill row 1. At 500 px they fall in rows 0, 0, 1, 1, 2.
    const int across = width() > 900 ? 5 : width() > 600 ? 3 : 2;
    // Each cell is taken out first so that it can be placed again in its new position.
    for (QWidget* c : cells_) grid_->removeWidget(c);
    for (int i = 0; i < cells_.size(); ++i) grid_->addWidget(cells_[i], i / across, i % across);
}

void ProfitsTab::setByBatch(bool on) {
    // No new read: report_ holds both the item and batch lists, so only the display changes.
    byBatch_ = on;
    showReport();
}

void ProfitsTab::applyRange(const QDate& first, const QDate& last) {
    range_ = ReportPeriods::profitsPicked(first, last);
    refresh();
}

void ProfitsTab::refresh() {
    // The banner and period chip update at once, even if a read is under way.
    banner_->setVisible(store_.settings().stockGovernanceMode == QLatin1String("unified"));
    period_->setText(range_.first.format(QStringLiteral("MMM d")) + QStringLiteral(" - ") +
                     range_.second.format(QStringLiteral("MMM d")));
    // A read is running, so the flag makes its loop go round again instead of starting a second
    // read. Several changes meanwhile still cause only one more read.
    if (reading_) {
        readAgain_ = true;
        return;
    }
    startDetached(runRead());
}

QCoro::Task<> ProfitsTab::runRead() {
    // The page can be destroyed while the coroutine waits on the worker, so each resumption checks
    // this pointer before touching members.
    QPointer<ProfitsTab> self(this);
    reading_ = true;
    do {
        readAgain_ = false;
        // The period is copied so that the result can be checked against a period picked during
        // the read.
        const ReportPeriods::Range asked = range_;
        try {
            QFuture<std::shared_ptr<ProfitsReport>> reading = ProfitsReport::readOnWorker(asked.first, asked.second);
            std::shared_ptr<ProfitsReport> fresh = co_await reading;
            if (!self) co_return;
            // Figures of another period are dropped. After a change of the store they still
            // show, and the next round follows: a busy till changes the store more often than
            // a long period can be read.
            if (asked == range_) {
                // After the swap, fresh holds the previous figures, and those are what the
                // background task frees.
                std::swap(report_, *fresh);
                showReport();
                emit figuresShown();
            }
            // The figures replaced (or dropped) are freed in the background, where the reads
            // run: freeing a long period's report touches each of its names (some 30 ms on
            // this thread), and beside the next read it took a core from it. The future lets
            // go of its share first.
            reading = {};
            startInBackground([old = std::move(fresh)] {});
        } catch (const std::exception& e) {
            if (!self) co_return;
            // An error is shown only for the current period. The loop still goes round if another
            // read was asked for.
            if (asked == range_) MessageBar::error(this, errorText(e));
        }
    } while (readAgain_);
    // Reached only if the page outlived every round.
    reading_ = false;
}

void ProfitsTab::showReport() {
    byItem_->setChecked(!byBatch_);
    byBatchButton_->setChecked(byBatch_);
    // Same order as the card names built in the constructor.
    const double figures[] = {report_.revenue, report_.margin, report_.expenses, report_.shrinkage, report_.netProfit()};
    for (int i = 0; i < 5; ++i) {
        const double v = figures[i];
        values_[i]->setText(ReportText::money(v, [this](double a) { return store_.formatMoney(a); }));
        QString kind = QStringLiteral("body");
        // Net profit is always drawn in the success kind, whatever its sign. Expenses and
        // shrinkage turn danger only when non-zero.
        if (i == 4) kind = QStringLiteral("success");
        else if ((i == 2 || i == 3) && v != 0) kind = QStringLiteral("danger");
        Look::setKind(values_[i], kind);
    }
    // Makes the list read its count and rows again from the new report or mode.
    model_->reset();
    // The empty label reflects the list of the current mode only: items may be empty while batches
    // are not.
    const bool none = byBatch_ ? report_.batches.empty() : report_.items.empty();
    list_->setVisible(!none);
    empty_->setVisible(none);
}

void ProfitsTab::print() {
    auto& printing = BackOfficePrinting::instance();
    // Without a connected receipt printer nothing is built or sent.
    if (!printing.isReceiptConnected()) {
        MessageBar::error(this, QStringLiteral("Connect a printer first!"));
        return;
    }
    // Prints the mode on screen from the last finished read. The batch table formats amounts with
    // the store's decimal places, the item table as money.
    const auto t = byBatch_ ? report_.batchTable([this](double v) { return store_.formatAmount(v); }, store_.settings().decimalPlaces)
                            : report_.itemTable([this](double v) { return store_.formatMoney(v); });
    printing.printTableReport(t.rows, t.headers, t.title, {});
}

QCoro::Task<> ProfitsTab::runPickRange() {
    QPointer<ProfitsTab> self(this);
    const DateTime now = Clock::instance().now();
    // Picks are limited to the span from the start of 2020 to today by the clock.
    const auto picked = co_await DateRangePicker::pick(this, QDate(2020, 1, 1), QDate(now.year(), now.month(), now.day()));
    // Nothing happens if the page is gone or the picker returned no range.
    if (!self || !picked) co_return;
    applyRange(picked->first, picked->second);
}
