/*
 * Holds two faces in a stacked widget: tiles for choosing a report type, and the report page with
 * its toolbar, a totals strip and one of three bodies (sale cards, summary cards, or an empty
 * label). Every control changes SalesReportState and then calls refresh, which reads the state
 * back into the widgets and picks the face and body. In the detailed view, scrolling near the
 * bottom loads another page, and refresh(false) appends it without rebuilding. Opened sales are
 * kept in expanded_, so that a rebuild can reopen them; handlers that change what the rows mean
 * clear it first. Voiding, exporting and picking a period run as detached coroutines that check a
 * QPointer before touching the tab.
 */
#include "screens/reports/sales_reports_tab.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "providers/backoffice/back_office_printing.h"
#include "providers/reports/report_text.h"
#include "providers/store/inventory_provider.h"
#include "screens/reports/report_dialogs.h"
#include "screens/reports/report_list.h"
#include "screens/reports/sale_card_list.h"
#include "services/report_helper.h"
#include "support/app_error.h"
#include "support/async.h"
#include "support/clock.h"
#include "widgets/app_dialog.h"
#include "widgets/back_office_style.h"
#include "widgets/date_range_picker.h"
#include "widgets/look.h"
#include "widgets/message_bar.h"
#include "widgets/shell_icons.h"
#include "widgets/ui_kit.h"

using ReportText::shillings;

namespace {

// Everything needed to build one tile on the choice face.
struct TypeCard {
    SalesReportType type;
    const char* title;
    const char* subtitle;
    ShellIcon icon;
};
// typeButtons_ is filled in this order, and typeButton looks it up by the enum's numeric value.
const TypeCard kTypes[] = {
    {SalesReportType::detailed, "DETAILED REPORT", "Complete list of all transactions", ShellIcon::receiptLong},
    {SalesReportType::dailySummary, "DAILY SUMMARY", "Daily totals for this week", ShellIcon::analytics},
    {SalesReportType::weeklySummary, "WEEKLY SUMMARY", "Weekly totals for this month", ShellIcon::trendingUp},
    {SalesReportType::productSales, "PRODUCT SALES", "Sales performance by item", ShellIcon::inventory2},
    {SalesReportType::cashierSummary, "CASHIER SUMMARY", "Sales performance by cashier", ShellIcon::people},
};

// A line under an opened sale: plain text, no card.
CardRow detailRow(const QString& left, const QString& right = {}, bool strong = false) {
    // Drawn as a heading, so it is one kLine high in the opened sale. strong uses the text colour;
    // otherwise the line is muted.
    CardRow r;
    r.heading = true;
    r.title = left;
    r.trailing = right;
    r.ring = strong ? &ColourRoles::text : &ColourRoles::muted;
    return r;
}

}  // namespace

SalesReportsTab::SalesReportsTab(InventoryProvider& store, QWidget* parent)
    : QWidget(parent), store_(store), state_(store) {
    BoStyle::fillPage(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Index 0 is the choice of type and index 1 is the report; refresh picks between them by
    // whether a type is set.
    faces_ = new QStackedWidget(this);
    outer->addWidget(faces_);

    // The choice of view.
    auto* choice = new QWidget(faces_);
    auto* choiceColumn = new QVBoxLayout(choice);
    choiceColumn->setContentsMargins(24, 20, 24, 20);
    choiceColumn->setSpacing(12);
    auto* heading = UiKit::label(QStringLiteral("SELECT REPORT TYPE"), QStringLiteral("heading"), choice);
    choiceColumn->addWidget(heading);
    for (const auto& t : kTypes) {
        // The icon is copied out so the painting lambda does not refer to the loop variable.
        const ShellIcon icon = t.icon;
        QPushButton* b = UiKit::tile(QString::fromLatin1(t.title), QString::fromLatin1(t.subtitle),
                                     [icon](const ColourRoles& r) { return ShellIcons::icon(icon, r.primaryText, 24); },
                                     choice);
        b->setObjectName(QStringLiteral("type_") + SalesReportState::typeName(t.type));
        const SalesReportType type = t.type;
        // A new type changes what each row is, so the opened rows are forgotten before the state
        // changes.
        connect(b, &QPushButton::clicked, this, [this, type] {
            expanded_.clear();
            state_.selectReportType(type);
            refresh();
        });
        typeButtons_ << b;
        choiceColumn->addWidget(b);
    }
    choiceColumn->addStretch(1);
    faces_->addWidget(choice);

    // The report.
    auto* report = new QWidget(faces_);
    auto* column = new QVBoxLayout(report);
    column->setContentsMargins(16, 10, 16, 10);
    auto* tools = new QHBoxLayout;
    back_ = BoStyle::button(QString(), QStringLiteral("icon"), report, BoIcon::close, &ColourRoles::text);
    back_->setToolTip(QStringLiteral("Back"));
    connect(back_, &QPushButton::clicked, this, [this] {
        // With no type set, refresh shows the choice face again.
        state_.clearType();
        refresh();
    });
    period_ = BoStyle::button(QStringLiteral("Filter Date"), QStringLiteral("outlined"), report, BoIcon::dateRange);
    // The picker is awaited inside runPickPeriod, so the click returns at once.
    connect(period_, &QPushButton::clicked, this, [this] { startDetached(runPickPeriod()); });
    mode_ = new QComboBox(report);
    // Its names are filled in each time the detailed view opens, after it may first have shown empty.
    mode_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    mode_->setPlaceholderText(QStringLiteral("Mode"));
    // activated fires only on user choice, not on refresh's own setCurrentIndex, so refilling the
    // box does not loop back here. Index 0 is "All Modes" and means no filter; -1 is treated the
    // same way.
    connect(mode_, &QComboBox::activated, this, [this](int i) {
        expanded_.clear();
        state_.setPaymentMode(i <= 0 ? std::nullopt : std::optional<QString>(mode_->itemText(i)));
        refresh();
    });
    share_ = BoStyle::button(QStringLiteral("Share CSV"), QStringLiteral("text"), report, BoIcon::share);
    connect(share_, &QPushButton::clicked, this, &SalesReportsTab::exportCsv);
    printSummary_ = BoStyle::button(QStringLiteral("Print Summary"), QStringLiteral("text"), report, BoIcon::print);
    connect(printSummary_, &QPushButton::clicked, this, &SalesReportsTab::printSummary);
    print_ = BoStyle::button(QStringLiteral("Print"), QStringLiteral("text"), report, BoIcon::print);
    connect(print_, &QPushButton::clicked, this, &SalesReportsTab::printReport);
    // A finger high, as the other report pages' header buttons are.
    for (QWidget* w : std::initializer_list<QWidget*>{period_, mode_, share_, printSummary_, print_})
        w->setMinimumHeight(Look::kFingerHeight);
    tools->addWidget(back_);
    tools->addWidget(period_);
    tools->addWidget(mode_);
    tools->addStretch(1);
    tools->addWidget(share_);
    tools->addWidget(printSummary_);
    tools->addWidget(print_);
    column->addLayout(tools);

    // The strip shows the type, the total revenue and the chosen period; refresh fills it.
    auto* strip = UiKit::card(report);
    auto* stripColumn = new QVBoxLayout(strip);
    stripColumn->setContentsMargins(14, 8, 14, 8);
    auto* stripRow = new QHBoxLayout;
    typeLabel_ = new QLabel(strip);
    Look::setFont(typeLabel_, 14, true, 1);
    Look::setKind(typeLabel_, QStringLiteral("primary"));
    revenue_ = new QLabel(strip);
    revenue_->setObjectName(QStringLiteral("revenue"));
    Look::setFont(revenue_, 15, true);
    Look::setKind(revenue_, QStringLiteral("success"));
    stripRow->addWidget(typeLabel_);
    stripRow->addStretch(1);
    stripRow->addWidget(revenue_);
    stripColumn->addLayout(stripRow);
    periodLabel_ = UiKit::label(QString(), QStringLiteral("muted"), strip);
    stripColumn->addWidget(periodLabel_);
    column->addWidget(strip);

    // Called only for sale rows of the model, whose count refresh sets from state_.sales().size(),
    // so the index stays in range.
    cards_ = new SaleCardModel(
        [this](int row) {
            const Sale& s = state_.sales()[row];
            CardRow r;
            r.title = QStringLiteral("Sale #") + QString::number(s.id.value_or(0)) + QStringLiteral(" - ") +
                      shillings(s.total);
            r.struck = s.isVoided;
            r.subtitle = s.paymentMode + QStringLiteral(" | ") + s.dateTime.format(QStringLiteral("MMM dd, HH:mm"));
            r.note = s.isSynced ? QStringLiteral("☁ Synced") : QStringLiteral("☁ Pending");
            r.noteRole = s.isSynced ? &ColourRoles::success : &ColourRoles::warning;
            // actionRoles runs parallel to actions: PRINT gets the primary text colour and any
            // other action gets danger.
            r.actions = saleActions(row);
            for (const auto& a : r.actions)
                r.actionRoles << (a == QLatin1String("PRINT") ? &ColourRoles::primaryText : &ColourRoles::danger);
            // A state, not something to tap: drawn as a button, shopkeepers tried to tap it.
            if (s.isVoided) r.badge = QStringLiteral("VOIDED");
            return r;
        },
        this);
    list_ = new SaleCardList(cards_, report);
    list_->setObjectName(QStringLiteral("saleList"));
    connect(list_, &SaleCardList::actionClicked, this, [this](int row, int action) {
        // Actions are worked out again at click time, and an index past them is ignored.
        const QStringList actions = saleActions(row);
        if (action >= actions.size()) return;
        if (actions[action] == QLatin1String("PRINT")) reprint(row);
        else if (actions[action] == QLatin1String("VOID")) openVoidDialog(row);
    });
    connect(list_, &SaleCardList::cardClicked, this, &SalesReportsTab::toggleSale);
    // Pages in more sales once the bar is within 200 px of its end. It does so only in the
    // detailed view, and only when more can come and no load is already running. refresh(false)
    // lets the new page be appended.
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        const QScrollBar* bar = list_->verticalScrollBar();
        if (state_.type() != SalesReportType::detailed || bar->value() < bar->maximum() - 200) return;
        if (!state_.hasMore() || state_.isLoadingMore()) return;
        state_.loadMore();
        refresh(false);
    });
    column->addWidget(list_, 1);

    // Reads rows_, which refresh fills for the summary types before it resets this model.
    summaryModel_ = new CardListModel([this] { return int(rows_.size()); },
                                      [this](int row) {
                                          const auto& src = rows_[size_t(row)];
                                          CardRow r;
                                          r.title = src.title;
                                          r.subtitle = src.subtitle;
                                          r.trailing = shillings(src.amount);
                                          r.trailingRole = &ColourRoles::success;
                                          return r;
                                      },
                                      this);
    summary_ = cardListView(summaryModel_,
                            new CardDelegate([this](const QModelIndex& i) { return summaryModel_->rowAt(i.row()); }),
                            report);
    summary_->setObjectName(QStringLiteral("summaryList"));
    column->addWidget(summary_, 1);
    empty_ = UiKit::label(QStringLiteral("No transactions found for this period."), QStringLiteral("muted"), report);
    empty_->setAlignment(Qt::AlignCenter);
    column->addWidget(empty_, 1);
    faces_->addWidget(report);
    // No type is chosen yet, so this shows the choice face.
    refresh();
}

// QList::value gives nullptr for an out-of-range type.
QPushButton* SalesReportsTab::typeButton(SalesReportType type) const { return typeButtons_.value(int(type)); }

// A voided sale offers nothing. Otherwise the sale offers PRINT, followed by VOID when the state
// allows voiding; for example {"PRINT"} when canVoid is false.
QStringList SalesReportsTab::saleActions(int row) const {
    const Sale& s = state_.sales()[row];
    if (s.isVoided) return {};
    QStringList out{QStringLiteral("PRINT")};
    if (state_.canVoid()) out << QStringLiteral("VOID");
    return out;
}

// Reads everything shown back from state_. With rebuild false, the detailed list is only grown
// when the sales still start with what it already shows.
void SalesReportsTab::refresh(bool rebuild) {
    const auto type = state_.type();
    // Without a type, nothing else on the report face is updated.
    faces_->setCurrentIndex(type ? 1 : 0);
    if (!type) return;
    const bool detailed = *type == SalesReportType::detailed;
    typeLabel_->setText(SalesReportState::typeName(*type).toUpper());
    revenue_->setText(QStringLiteral("Total Revenue: ") + shillings(state_.revenue()));
    if (const auto& p = state_.period()) {
        period_->setText(p->first.format(QStringLiteral("MM/dd")) + QStringLiteral(" - ") +
                         p->second.format(QStringLiteral("MM/dd")));
        periodLabel_->setText(p->first.format(QStringLiteral("MMM dd")) + QStringLiteral(" - ") +
                              p->second.format(QStringLiteral("MMM dd, yyyy")));
    } else {
        period_->setText(QStringLiteral("Filter Date"));
        periodLabel_->clear();
    }
    mode_->setVisible(detailed);
    printSummary_->setVisible(detailed);
    // The payment methods are filled in again on each refresh. If the chosen mode is no longer a
    // method, findText gives -1 and the box shows its placeholder.
    if (detailed) {
        mode_->clear();
        mode_->addItem(QStringLiteral("All Modes"));
        for (const auto& m : store_.paymentMethods()) mode_->addItem(m.name);
        mode_->setCurrentIndex(state_.paymentMode() ? mode_->findText(*state_.paymentMode()) : 0);
    }
    const bool none = state_.sales().isEmpty();
    empty_->setVisible(none);
    list_->setVisible(!none && detailed);
    summary_->setVisible(!none && !detailed);
    // The list and summary models keep their old contents while the empty label is shown.
    if (none) return;
    if (detailed) {
        // A further page only adds its cards; anything else rebuilds the list.
        const auto& sales = state_.sales();
        // Appending needs all of these: no forced rebuild, something already shown, a list that
        // has not shrunk, a model that matches, and the last shown sale still at the same index
        // with the same id. Example: 20 shown, last id 57, and now 40 sales with sales[19] still
        // id 57, so grow is used.
        const bool appended = !rebuild && shownSales_ > 0 && shownSales_ <= sales.size() &&
                              cards_->sales() == shownSales_ && sales[shownSales_ - 1].id.value_or(0) == lastShownId_;
        shownSales_ = int(sales.size());
        // sales is not empty here, because of the return on none above.
        lastShownId_ = sales.last().id.value_or(0);
        if (appended) {
            cards_->grow(shownSales_, state_.hasMore());
        } else {
            // A rebuild closes every row, so the remembered ones are reopened. The set is copied
            // because expandSale inserts into expanded_.
            cards_->reset(shownSales_, state_.hasMore());
            list_->scrollToTop();
            const QSet<int> open = expanded_;
            for (int row : open) expandSale(row);
        }
    } else {
        switch (*type) {
        case SalesReportType::dailySummary: rows_ = state_.dailyRows(); break;
        case SalesReportType::weeklySummary: rows_ = state_.weeklyRows(); break;
        case SalesReportType::productSales: rows_ = state_.productRows(); break;
        // Covers cashierSummary; detailed never reaches this branch.
        default: rows_ = state_.cashierRows(); break;
        }
        summaryModel_->reset();
    }
}

// Keeps expanded_ in step with the model, so that a rebuild reopens the same rows.
void SalesReportsTab::toggleSale(int row) {
    if (row < 0 || row >= cards_->sales()) return;
    if (cards_->isOpen(row)) {
        cards_->close(row);
        expanded_.remove(row);
    } else {
        expandSale(row);
    }
}

void SalesReportsTab::expandSale(int row) {
    // Checks against both the state and the model, since either can hold fewer sales than the
    // other between a load and a refresh.
    if (row < 0 || row >= state_.sales().size() || row >= cards_->sales()) return;
    const Sale& s = state_.detailsAt(row);
    QList<CardRow> lines;
    QString who = QStringLiteral("Device: ") + s.deviceId.value_or(QStringLiteral("Unknown"));
    if (s.cashierName) who += QStringLiteral("    Cashier: ") + *s.cashierName;
    lines << detailRow(who);
    // Each item line shows its quantity text and unit price, with the line total on the right.
    for (const auto& line : s.items)
        lines << detailRow(line.itemName + QStringLiteral("   ") + state_.quantityText(line.qty, line.itemName) +
                               QStringLiteral(" x ") + numberText(line.price),
                           shillings(line.total), true);
    lines << detailRow(QStringLiteral("PAYMENT DETAILS"));
    // With no split payments, a single line shows the sale's mode and total.
    if (s.payments.isEmpty()) {
        lines << detailRow(s.paymentMode, shillings(s.total));
    } else {
        for (const auto& part : s.payments) lines << detailRow(part.method, shillings(part.amount));
    }
    bool cash = s.paymentMode == QLatin1String("Cash");
    // Cash lines appear if the sale's mode, or any part of a split payment, is Cash.
    for (const auto& part : s.payments) cash = cash || part.method == QLatin1String("Cash");
    if (s.cashReceived && cash) {
        lines << detailRow(QStringLiteral("Cash Received"), shillings(*s.cashReceived));
        // Change is clamped at zero: received 500 against a total of 650 shows 0.
        lines << detailRow(QStringLiteral("Change"), shillings(std::max(0.0, *s.cashReceived - s.total)), true);
    }
    expanded_.insert(row);
    cards_->open(row, std::move(lines));
}

void SalesReportsTab::reprint(int row) {
    auto& printing = BackOfficePrinting::instance();
    if (!printing.isReceiptConnected()) {
        MessageBar::info(this, QStringLiteral("Printer not connected"));
        return;
    }
    try {
        // Print errors are reported to the user instead of being thrown out of the click.
        printing.printReceipt(state_.reprintRequest(state_.sales()[row]));
    } catch (const std::exception& e) {
        MessageBar::error(this, errorText(e));
    }
}

void SalesReportsTab::openVoidDialog(int row) {
    if (!state_.canVoid() || row >= state_.sales().size()) return;
    // Copied, because confirming reloads the state and its list.
    const Sale sale = state_.sales()[row];
    QVBoxLayout* column = nullptr;
    QWidget* body = ReportDialogs::body(QStringLiteral("Void Sale #") + QString::number(sale.id.value_or(0)), &column);
    body->setObjectName(QStringLiteral("voidSaleDialog"));
    auto* text = UiKit::label(QStringLiteral("Are you sure you want to void this sale? Stock will be returned."),
                              QStringLiteral("body"), body);
    text->setWordWrap(true);
    column->addWidget(text);
    column->addWidget(UiKit::label(QStringLiteral("Reason"), QStringLiteral("muted"), body));
    auto* reasons = new QComboBox(body);
    reasons->setObjectName(QStringLiteral("voidReason"));
    reasons->setMinimumHeight(36);
    reasons->addItems(SalesReportState::voidReasons());
    column->addWidget(reasons);
    // A plain field: the reason is typed on the physical keyboard.
    auto* other = new QLineEdit(body);
    other->setObjectName(QStringLiteral("otherReason"));
    other->setPlaceholderText(QStringLiteral("Input Reason"));
    other->setMinimumHeight(36);
    other->hide();
    column->addWidget(other);
    // The free text field appears only for "Other", and the dialog refits its height.
    connect(reasons, &QComboBox::currentTextChanged, body, [body, other](const QString& choice) {
        other->setVisible(choice == QLatin1String("Other"));
        if (auto* d = AppDialog::of(body)) d->fitContent();
    });
    QPushButton* confirm = ReportDialogs::actions(body, column, QStringLiteral("VOID SALE"), QStringLiteral("danger"));
    connect(confirm, &QPushButton::clicked, body, [this, body, reasons, other, sale] {
        // voidReason combines the chosen reason with the typed text.
        const QString reason = SalesReportState::voidReason(reasons->currentText(), other->text());
        QPointer<SalesReportsTab> self(this);
        // The values are passed as parameters, not captured, so they live in the coroutine frame
        // after this lambda returns.
        startDetached([](QPointer<SalesReportsTab> self, InventoryProvider* store, qint64 id, QString reason) -> QCoro::Task<> {
            try {
                QCoro::Task<> voiding = store->voidSale(id, reason);
                co_await std::move(voiding);
            } catch (const std::exception& e) {
                // The tab may be gone by the time the void fails.
                if (self) MessageBar::error(self, errorText(e));
            }
        }(self, &store_, sale.id.value_or(0), reason));
        // The dialog closes and the state reloads right after the task is started.
        ReportDialogs::close(body);
        expanded_.clear();
        state_.loadData();
        refresh();
    });
    AppDialog::show(this, body, {.maxWidth = 460});
}

void SalesReportsTab::printReport() {
    auto& printing = BackOfficePrinting::instance();
    try {
        // The detailed view prints the full report; any other type prints its summary table.
        if (state_.type() == SalesReportType::detailed) {
            printing.printReport(state_.detailedReport(), QStringLiteral("DETAILED SALES REPORT"));
        } else {
            const auto t = state_.summaryTable();
            printing.printTableReport(t.rows, t.headers, t.title, t.colWidths);
        }
    } catch (const std::exception& e) {
        MessageBar::error(this, errorText(e));
    }
}

// Prints the compact table, and only when the receipt printer is connected.
void SalesReportsTab::printSummary() {
    auto& printing = BackOfficePrinting::instance();
    if (!printing.isReceiptConnected()) {
        MessageBar::info(this, QStringLiteral("Printer not connected"));
        return;
    }
    const auto t = state_.compactTable();
    printing.printTableReport(t.rows, t.headers, t.title, t.colWidths);
}

void SalesReportsTab::exportCsv() { startDetached(runExport()); }

// The CSV is built from the current state and handed to ReportHelper::shareCSV.
QCoro::Task<> SalesReportsTab::runExport() {
    QPointer<SalesReportsTab> self(this);
    try {
        const QString csv = state_.csv();
        const QString name = SalesReportState::csvName();
        QCoro::Task<> sharing = ReportHelper::shareCSV(csv, name);
        co_await std::move(sharing);
    } catch (const std::exception& e) {
        // Errors are shown only if the tab still exists.
        if (self) MessageBar::error(this, errorText(e));
    }
}

QCoro::Task<> SalesReportsTab::runPickPeriod() {
    QPointer<SalesReportsTab> self(this);
    const QDate today = Clock::instance().now().toQDateTime().date();
    // Dates from 2020-01-01 up to today can be picked; a cancelled pick gives no value.
    const auto picked = co_await DateRangePicker::pick(this, QDate(2020, 1, 1), today);
    // The tab is checked again after the await, before any member is touched.
    if (!self || !picked) co_return;
    expanded_.clear();
    state_.setPeriod(picked->first, picked->second);
    refresh();
}
