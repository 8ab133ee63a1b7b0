/*
 * Shows one day's takings for each payment channel and keeps them current. The constructor builds
 * three channel cards (sales, expenses, net), a card for other channels and a total line, then
 * shows today's date. showDay sets selected_ and calls refresh, which starts runRead; if a read is
 * already running, refresh sets readAgain_ so that read loops once more. Reads and the CSV export
 * await Reconciliation::ofDayOnWorker and hold a QPointer so they stop if the tab is destroyed
 * meanwhile. showFigures writes figures_ into the labels, and print prints the figures_ of the
 * last read shown rather than reading again.
 */
#include "screens/reports/reconciliation_tab.h"

#include <QCoro/QCoroFuture>
#include <QGridLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "providers/backoffice/back_office_printing.h"
#include "providers/reports/report_text.h"
#include "providers/reports/report_periods.h"
#include "providers/store/inventory_provider.h"
#include "screens/reports/report_dialogs.h"
#include "services/report_helper.h"
#include "support/app_error.h"
#include "support/async.h"
#include "support/clock.h"
#include "widgets/back_office_style.h"
#include "widgets/look.h"
#include "widgets/message_bar.h"
#include "widgets/ui_kit.h"

namespace {

// Adds a caption on the left and an empty value label pushed to the right by a stretch, then
// appends the row to the column. Returns the value label so it can be filled later. bold enlarges
// both for a net line, and kind sets the value's colour role.
QLabel* amountRow(QWidget* card, QVBoxLayout* column, const QString& caption, const QString& kind, bool bold = false) {
    auto* row = new QHBoxLayout;
    auto* c = UiKit::label(caption, bold ? QStringLiteral("body") : QStringLiteral("muted"), card);
    auto* value = new QLabel(card);
    if (bold) {
        Look::setFont(c, 14, true);
        Look::setFont(value, 16, true);
    }
    Look::setKind(value, kind);
    row->addWidget(c);
    row->addStretch(1);
    row->addWidget(value);
    column->addLayout(row);
    return value;
}

}  // namespace

ReconciliationTab::ReconciliationTab(InventoryProvider& store, QWidget* parent) : QWidget(parent), store_(store) {
    BoStyle::fillPage(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 12, 16, 12);
    auto* head = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    auto* title = new QLabel(QStringLiteral("RECONCILIATION"), this);
    Look::setFont(title, 20, true, 1);
    Look::setKind(title, QStringLiteral("body"));
    dayLine_ = UiKit::label(QString(), QStringLiteral("muted"), this);
    titles->addWidget(title);
    titles->addWidget(dayLine_);
    head->addLayout(titles, 1);
    share_ = BoStyle::button(QString(), QStringLiteral("icon"), this, BoIcon::share);
    share_->setToolTip(QStringLiteral("Share CSV"));
    connect(share_, &QPushButton::clicked, this, &ReconciliationTab::exportCsv);
    day_ = BoStyle::button(QString(), QStringLiteral("outlined"), this, BoIcon::dateRange);
    day_->setObjectName(QStringLiteral("reconciliationDay"));
    // The picker runs as a coroutine; a day is applied through showDay only if one was chosen.
    connect(day_, &QPushButton::clicked, this, [this] { startDetached(runPickDay()); });
    head->addWidget(share_);
    head->addWidget(day_);
    outer->addLayout(head);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    BoStyle::fillPage(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(12);
    grid_ = new QGridLayout;
    grid_->setSpacing(12);
    // The cards are built in this order, and each adds three labels to cardLabels_. Card i's
    // sales, expenses and net end up at 3i, 3i+1 and 3i+2, the indexes showFigures uses with its
    // sales and expenses arrays.
    for (const QString& name : {QStringLiteral("CASH FLOW"), QStringLiteral("MPESA (MANUAL)"), QStringLiteral("MPESA STK")}) {
        QFrame* card = UiKit::card(content, QStringLiteral("raised-card"));
        card->setFixedHeight(130);
        auto* c = new QVBoxLayout(card);
        c->setContentsMargins(14, 10, 14, 10);
        auto* t = UiKit::label(name, QStringLiteral("primary"), card);
        c->addWidget(t);
        cardLabels_ << amountRow(card, c, QStringLiteral("Sales"), QStringLiteral("body"));
        cardLabels_ << amountRow(card, c, QStringLiteral("Expenses"), QStringLiteral("danger"));
        c->addWidget(UiKit::divider(card));
        cardLabels_ << amountRow(card, c, QStringLiteral("NET"), QStringLiteral("success"), true);
        cards_ << card;
    }
    // grid_ is still empty here; placeCards fills it from cards_ once the page is built, and again
    // on every resize.
    column->addLayout(grid_);
    column->addWidget(UiKit::label(QStringLiteral("OTHER PAYMENT CHANNELS"), QStringLiteral("muted"), content));
    QFrame* others = UiKit::card(content, QStringLiteral("raised-card"));
    auto* oc = new QVBoxLayout(others);
    oc->setContentsMargins(14, 10, 14, 10);
    card_ = amountRow(others, oc, QStringLiteral("Card Sales"), QStringLiteral("body"));
    member_ = amountRow(others, oc, QStringLiteral("Member (Credit) Sales"), QStringLiteral("body"));
    points_ = amountRow(others, oc, QStringLiteral("Points Redeemed"), QStringLiteral("body"));
    column->addWidget(others);
    QFrame* totalBox = UiKit::card(content, QStringLiteral("outlined-card"));
    auto* tb = new QHBoxLayout(totalBox);
    tb->setContentsMargins(16, 14, 16, 14);
    auto* tc = new QVBoxLayout;
    auto* tt = UiKit::label(QStringLiteral("TOTAL EXPECTED NET"), QStringLiteral("body"), totalBox);
    tc->addWidget(tt);
    tc->addWidget(UiKit::label(QStringLiteral("Aggregated revenue across all channels"), QStringLiteral("muted"), totalBox));
    tb->addLayout(tc, 1);
    total_ = new QLabel(totalBox);
    total_->setObjectName(QStringLiteral("totalExpected"));
    Look::setFont(total_, 26, true);
    Look::setKind(total_, QStringLiteral("success"));
    tb->addWidget(total_);
    column->addWidget(totalBox);
    print_ = BoStyle::button(QStringLiteral("GENERATE PRINT REPORT"), QStringLiteral("primary"), content, BoIcon::print,
                             &ColourRoles::onPrimary);
    print_->setMinimumHeight(44);
    connect(print_, &QPushButton::clicked, this, &ReconciliationTab::print);
    column->addWidget(print_);
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    // Lays the cards out for the current width, since no resize event has arrived yet.
    placeCards();
    // Any change in the store reruns the read for the selected day.
    connect(&store_, &InventoryProvider::changed, this, &ReconciliationTab::refresh);
    const DateTime now = Clock::instance().now();
    // Today, taken from the app clock; showDay also starts the first read through refresh.
    showDay(QDate(now.year(), now.month(), now.day()));
}

// Removes every connection from the store to this tab before the widget is torn down.
ReconciliationTab::~ReconciliationTab() { disconnect(&store_, nullptr, this, nullptr); }

void ReconciliationTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeCards();
}

void ReconciliationTab::placeCards() {
    // Sets the number of columns from the width: three above 900, two above 600, otherwise one. At
    // width 700, across is 2, so cards 0 and 1 fill row 0 and card 2 sits at row 1, column 0.
    const int across = width() > 900 ? 3 : width() > 600 ? 2 : 1;
    // Takes every card out first, so no card keeps its old cell when the number of columns
    // changes.
    for (QWidget* c : cards_) grid_->removeWidget(c);
    for (int i = 0; i < cards_.size(); ++i) grid_->addWidget(cards_[i], i / across, i % across);
}

void ReconciliationTab::showDay(const QDate& day) {
    selected_ = day;
    dayLine_->setText(ReportPeriods::atMidnight(day).format(QStringLiteral("EEEE, MMMM d, yyyy")));
    // A short form for the button, e.g. "Mar 05", while the line under the title shows the full
    // weekday and date.
    day_->setText(day.toString(QStringLiteral("MMM dd")));
    refresh();
}

void ReconciliationTab::refresh() {
    // Only one read runs at a time. A request during a read sets readAgain_, and the running loop
    // then reads the then-current selected_ instead of starting a second read.
    if (reading_) {
        readAgain_ = true;
        return;
    }
    startDetached(runRead());
}

QCoro::Task<> ReconciliationTab::runRead() {
    // self becomes null if the tab is destroyed while a read is awaited, so each resumption checks
    // it before touching any member.
    QPointer<ReconciliationTab> self(this);
    reading_ = true;
    do {
        readAgain_ = false;
        // The day is captured before the await because showDay can change selected_ while the
        // worker reads.
        const QDate asked = selected_;
        try {
            QFuture<Reconciliation> reading = Reconciliation::ofDayOnWorker(asked);
            Reconciliation fresh = co_await reading;
            if (!self) co_return;
            // Figures of another day are dropped; after a change of the store they still show
            // and the next round follows.
            if (asked == selected_) {
                figures_ = fresh;
                showFigures();
                // Emitted only when the figures match the day still on the button.
                emit figuresShown();
            }
        } catch (const std::exception& e) {
            if (!self) co_return;
            if (asked == selected_) MessageBar::error(this, errorText(e));
        }
    } while (readAgain_);
    // Cleared only after the loop, so a refresh that arrives between rounds is absorbed by
    // readAgain_.
    reading_ = false;
}

void ReconciliationTab::showFigures() {
    // Every amount is formatted by ReportText::money using the store's own money formatter.
    auto money = [this](double v) { return ReportText::money(v, [this](double a) { return store_.formatMoney(a); }); };
    const double sales[] = {figures_.cashSales, figures_.mpesaSales, figures_.mpesaStkSales};
    // MPESA STK has no expense figure, so its expenses show zero and its net equals its sales.
    const double expenses[] = {figures_.cashExpenses, figures_.mpesaExpenses, 0};
    for (int i = 0; i < 3; ++i) {
        cardLabels_[i * 3]->setText(money(sales[i]));
        cardLabels_[i * 3 + 1]->setText(money(expenses[i]));
        const double net = sales[i] - expenses[i];
        cardLabels_[i * 3 + 2]->setText(money(net));
        // The net label turns danger when negative: sales 1500 and expenses 2000 give -500 in
        // danger. Zero counts as success.
        Look::setKind(cardLabels_[i * 3 + 2], net >= 0 ? QStringLiteral("success") : QStringLiteral("danger"));
    }
    card_->setText(money(figures_.cardSales));
    member_->setText(money(figures_.memberSales));
    points_->setText(money(figures_.pointSales));
    total_->setText(money(figures_.totalExpected));
}

void ReconciliationTab::print() {
    // Prints figures_ as last shown, so the printout matches the page even if the store changed
    // since.
    BackOfficePrinting::instance().printTableReport(figures_.printRows(), {QStringLiteral("CATEGORY"), QStringLiteral("AMOUNT")},
                                                    QStringLiteral("DAILY RECONCILIATION"), {8, 4});
}

void ReconciliationTab::exportCsv() { startDetached(runExport()); }

// The export reads the day again on its own instead of using figures_, so it reflects the store at
// export time and does not wait on reading_.
QCoro::Task<> ReconciliationTab::runExport() {
    QPointer<ReconciliationTab> self(this);
    // Captured at the click, so choosing another day during the export changes neither the content
    // nor the file name.
    const QDate day = selected_;
    try {
        QFuture<Reconciliation> reading = Reconciliation::ofDayOnWorker(day);
        const Reconciliation fresh = co_await reading;
        if (!self) co_return;
        const QString csv = fresh.csv();
        const QString name = Reconciliation::csvName(day);
        QCoro::Task<> sharing = ReportHelper::shareCSV(csv, name);
        // If sharing throws a std::exception, it lands in the same catch as a failed read.
        co_await std::move(sharing);
    } catch (const std::exception& e) {
        if (self) MessageBar::error(this, errorText(e));
    }
}

QCoro::Task<> ReconciliationTab::runPickDay() {
    QPointer<ReconciliationTab> self(this);
    const DateTime now = Clock::instance().now();
    // Limits the choice to the range from 1 January 2020 to today and opens on the selected day.
    const auto day = co_await ReportDialogs::pickDay(this, QDate(2020, 1, 1), QDate(now.year(), now.month(), now.day()), selected_);
    // A cancelled picker yields no day, which leaves the page unchanged.
    if (!self || !day) co_return;
    showDay(*day);
}
