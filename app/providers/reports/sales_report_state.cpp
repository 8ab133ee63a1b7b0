/*
 * Keeps a sales report page's state (the chosen report type, the period, an optional payment-mode
 * filter and the sales loaded so far) and turns it into grouped rows, print tables, CSV and
 * reprint requests. Choosing a type, period or mode starts again from the first page through
 * loadData, and loadMore appends pages of kPageSize while hasMore_ is set. Listed sales may lack
 * their lines: detailsAt and productRows fetch details through the store and keep them in sales_,
 * while detailedReport and reprintRequest fetch them for their own use only. Each state change
 * emits changed().
 */
#include "providers/reports/sales_report_state.h"

#include <QHash>
#include <algorithm>
#include <map>

#include "providers/backoffice/stock_reports.h"
#include "providers/devices/receipt_printing.h"
#include "providers/reports/report_text.h"
#include "providers/store/inventory_provider.h"
#include "support/clock.h"
#include "support/csv_text.h"
#include "support/json.h"

using ReportText::shillings;
using ReportText::whole;

SalesReportState::SalesReportState(InventoryProvider& store, QObject* parent) : QObject(parent), store_(store) {}

QString SalesReportState::typeName(SalesReportType type) {
    switch (type) {
    case SalesReportType::detailed: return QStringLiteral("detailed");
    case SalesReportType::dailySummary: return QStringLiteral("dailySummary");
    case SalesReportType::weeklySummary: return QStringLiteral("weeklySummary");
    case SalesReportType::productSales: return QStringLiteral("productSales");
    case SalesReportType::cashierSummary: return QStringLiteral("cashierSummary");
    }
    return {};
}

// Picking a type replaces any picked period with that type's default, taken from the clock's
// current time, and then reloads. The payment filter is kept.
void SalesReportState::selectReportType(SalesReportType type) {
    type_ = type;
    period_ = ReportPeriods::salesDefault(type, Clock::instance().now());
    emit changed();
    loadData();
}

// Only the type is cleared; the period and the loaded sales stay.
void SalesReportState::clearType() {
    type_.reset();
    emit changed();
}

// Both bounds are set at 00:00; page() extends the end so the last day counts whole.
void SalesReportState::setPeriod(const QDate& first, const QDate& last) {
    period_ = ReportPeriods::salesPicked(first, last);
    emit changed();
    loadData();
}

void SalesReportState::setPaymentMode(const std::optional<QString>& mode) {
    paymentMode_ = mode;
    emit changed();
    loadData();
}

// This needs period_ to be set, since it is dereferenced unchecked; loadData and loadMore check it
// first.
QList<Sale> SalesReportState::page(int offset) const {
    SalesFilter filter;
    filter.start = period_->first;
    filter.end = ReportPeriods::salesQueryEnd(period_->second);
    filter.paymentMode = paymentMode_;
    filter.limit = kPageSize;
    filter.offset = offset;
    return store_.getFilteredSales(false, filter);
}

// With no period nothing is loaded. A first page shorter than kPageSize ends paging, while a full
// page leaves hasMore_ set, so one further request may come back empty.
void SalesReportState::loadData() {
    if (!period_) return;
    offset_ = 0;
    hasMore_ = true;
    const QList<Sale> first = page(0);
    sales_ = first;
    if (first.size() < kPageSize) hasMore_ = false;
    emit changed();
}

void SalesReportState::loadMore() {
    if (loadingMore_ || !hasMore_ || !period_) return;
    loadingMore_ = true;
    offset_ += kPageSize;
    // A failed page leaves the flag set: no further page is asked for until a reload.
    const QList<Sale> next = page(offset_);
    sales_ += next;
    loadingMore_ = false;
    if (next.size() < kPageSize) hasMore_ = false;
    emit changed();
}

// This fills details into the caller's list only; sales_ is left as it was.
void SalesReportState::ensureDetails(QList<Sale>& list, int row) {
    if (list[row].detailsLoaded) return;
    list[row] = store_.loadSaleDetails(list[row]);
}

// row must index sales_; this is not checked. Loaded details replace the listed sale, so later
// calls skip the store.
const Sale& SalesReportState::detailsAt(int row) {
    if (!sales_[row].detailsLoaded) sales_[row] = store_.loadSaleDetails(sales_[row]);
    return sales_[row];
}

double SalesReportState::revenue() const {
    double sum = 0;
    for (const auto& s : sales_)
        if (!s.isVoided) sum += s.total;
    return sum;
}

// This scans every store item on each call. An unknown name counts as not weighed and prints up to
// three decimals without trailing zeros.
QString SalesReportState::quantityText(double qty, const QString& itemName) const {
    bool weighed = false;
    for (const auto& item : store_.items()) {
        if (item.name == itemName && item.isWeighted) {
            weighed = true;
            break;
        }
    }
    return ReportText::quantity(qty, weighed);
}

namespace {

QDate dateOf(const DateTime& t) { return QDate(t.year(), t.month(), t.day()); }

// This is the number of whole weeks since 1 January of the sale's year, so weeks begin on that
// year's weekday of 1 January, not on Monday. A sale on 8 January gives 7 / 7 = 1, shown as "Week
// 2".
int weekKey(const DateTime& t) { return int(QDate(t.year(), 1, 1).daysTo(dateOf(t)) / 7); }

struct WeekGroup {
    DateTime first;  // the newest sale of the week, met first
    double sum = 0;
};

std::map<int, WeekGroup> weekGroups(const QList<Sale>& sales) {
    std::map<int, WeekGroup> groups;
    for (const auto& s : sales) {
        if (s.isVoided) continue;
        const int key = weekKey(s.dateTime);
        auto [it, fresh] = groups.try_emplace(key);
        if (fresh) it->second.first = s.dateTime;
        it->second.sum += s.total;
    }
    return groups;
}

// This steps back weekday() - 1 days and keeps the time of day.
DateTime weekStart(const DateTime& t) { return t.addDays(-(t.weekday() - 1)); }

}  // namespace

// Days are keyed by their yyyy-MM-dd text, so map order is date order, and reverse iteration lists
// the newest day first. The stored DateTime is the first sale met that day and serves only for the
// title.
std::vector<SalesReportState::Row> SalesReportState::dailyRows() const {
    std::map<QString, std::pair<DateTime, double>> days;
    for (const auto& s : sales_) {
        if (s.isVoided) continue;
        auto [it, fresh] = days.try_emplace(s.dateTime.format(QStringLiteral("yyyy-MM-dd")), s.dateTime, 0.0);
        it->second.second += s.total;
    }
    std::vector<Row> out;
    for (auto it = days.rbegin(); it != days.rend(); ++it) {
        Row row;
        row.title = it->second.first.format(QStringLiteral("EEEE, MMM dd"));
        row.key = it->first;
        row.amount = it->second.second;
        out.push_back(row);
    }
    return out;
}

// Newest week first. The title uses the week index plus one, and the date range runs from
// weekStart of the week's first-met sale to six days later.
std::vector<SalesReportState::Row> SalesReportState::weeklyRows() const {
    const auto groups = weekGroups(sales_);
    std::vector<Row> out;
    for (auto it = groups.rbegin(); it != groups.rend(); ++it) {
        const DateTime start = weekStart(it->second.first);
        out.push_back({QStringLiteral("Week ") + QString::number(it->first + 1),
                       start.format(QStringLiteral("MMM dd")) + QStringLiteral(" - ") +
                           start.addDays(6).format(QStringLiteral("MMM dd")),
                       0, it->second.sum});
    }
    return out;
}

// Cashiers appear in the order of their first non-voided sale. Sales with no cashier name pool
// under "Unknown".
std::vector<SalesReportState::Row> SalesReportState::cashierRows() const {
    std::vector<Row> out;
    QHash<QString, size_t> at;
    for (const auto& s : sales_) {
        if (s.isVoided) continue;
        const QString name = s.cashierName.value_or(QStringLiteral("Unknown"));
        auto it = at.find(name);
        if (it == at.end()) {
            it = at.insert(name, out.size());
            out.push_back({name, {}, 0, 0});
        }
        out[*it].amount += s.total;
    }
    return out;
}

// Every non-voided sale lacking details is loaded, with one store call each. Lines are summed by
// item name, and rows are then ordered by amount, highest first; stable_sort keeps first-seen
// order for equal amounts.
std::vector<SalesReportState::Row> SalesReportState::productRows() {
    std::vector<Row> out;
    QHash<QString, size_t> at;
    // A copy: the list may grow or be replaced while the page works on it.
    QList<Sale> list = sales_;
    bool loaded = false;
    for (int i = 0; i < list.size(); ++i) {
        if (list[i].isVoided) continue;
        if (!list[i].detailsLoaded) {
            ensureDetails(list, i);
            loaded = true;
        }
        for (const auto& line : list[i].items) {
            auto it = at.find(line.itemName);
            if (it == at.end()) {
                it = at.insert(line.itemName, out.size());
                out.push_back({line.itemName, {}, 0, 0});
            }
            out[*it].quantity += line.qty;
            out[*it].amount += line.total;
        }
    }
    // Details go back into sales_ only if it still holds as many sales. Otherwise they are dropped
    // and fetched again on the next call.
    if (loaded && list.size() == sales_.size()) sales_ = list;
    std::stable_sort(out.begin(), out.end(), [](const Row& a, const Row& b) { return a.amount > b.amount; });
    for (auto& row : out) row.subtitle = QStringLiteral("Quantity Sold: ") + quantityText(row.quantity, row.title);
    return out;
}

// Details are loaded for every sale, voided ones included, but into a copy, so repeated calls
// fetch them again. Voided sales are listed with a mark but left out of the grand total.
QStringList SalesReportState::detailedReport() {
    QStringList lines;
    QString period;
    if (period_)
        period = period_->first.format(QStringLiteral("MMM dd")) + QStringLiteral(" - ") +
                 period_->second.format(QStringLiteral("MMM dd"));
    lines << QStringLiteral("Period: ") + period << QStringLiteral("---");
    QList<Sale> list = sales_;
    double grand = 0;
    for (int i = 0; i < list.size(); ++i) ensureDetails(list, i);
    for (const Sale& s : list) {
        const QString id = s.id ? QString::number(*s.id) : QString();
        lines << QStringLiteral("Sale #") + id + (s.isVoided ? QStringLiteral(" (VOIDED)") : QString()) +
                     (s.isSynced ? QStringLiteral(" [SYNCED]") : QStringLiteral(" [PENDING]"));
        lines << QStringLiteral("Device: ") + s.deviceId.value_or(QStringLiteral("N/A"));
        lines << s.dateTime.format(QStringLiteral("MM/dd HH:mm")) + QStringLiteral(" | ") + s.paymentMode;
        for (const auto& line : s.items) {
            lines << QStringLiteral(" - ") + line.itemName;
            lines << QStringLiteral("   ") + quantityText(line.qty, line.itemName) + QStringLiteral(" x ") +
                         numberText(line.price) + QStringLiteral(" = ") + whole(line.total);
        }
        for (const auto& part : s.payments)
            lines << QStringLiteral("   * ") + part.method + QStringLiteral(": ") + shillings(part.amount);
        lines << QStringLiteral("TOTAL: ") + shillings(s.total);
        // A change line appears only when more cash was received than the total.
        if (s.cashReceived) {
            lines << QStringLiteral("CASH RECEIVED: ") + shillings(*s.cashReceived);
            if (*s.cashReceived > s.total) lines << QStringLiteral("CHANGE: ") + shillings(*s.cashReceived - s.total);
        }
        lines << QStringLiteral("---");
        if (!s.isVoided) grand += s.total;
    }
    lines << QStringLiteral("GRAND TOTAL: ") + shillings(grand);
    return lines;
}

// With no type chosen, or the detailed type, the table stays empty. The product case may load sale
// details through productRows.
SalesReportState::Table SalesReportState::summaryTable() {
    Table t;
    switch (type_.value_or(SalesReportType::detailed)) {
    case SalesReportType::productSales:
        for (const auto& r : productRows()) t.rows.push_back({r.title, quantityText(r.quantity, r.title), whole(r.amount)});
        t.headers = {QStringLiteral("PRODUCT"), QStringLiteral("QTY"), QStringLiteral("TOTAL")};
        t.colWidths = {6, 2, 4};
        t.title = QStringLiteral("PRODUCT SALES REPORT");
        break;
    case SalesReportType::dailySummary:
        for (const auto& r : dailyRows()) {
            // The day key is parsed back for a shorter label; if parsing fails, the raw key is
            // shown.
            const auto day = DateTime::parse(r.key);
            t.rows.push_back({day ? day->format(QStringLiteral("EEE, MMM dd")) : r.key, whole(r.amount)});
        }
        t.headers = {QStringLiteral("DATE"), QStringLiteral("TOTAL")};
        t.colWidths = {7, 5};
        t.title = QStringLiteral("DAILY SALES SUMMARY");
        break;
    case SalesReportType::weeklySummary: {
        const auto groups = weekGroups(sales_);
        for (auto it = groups.rbegin(); it != groups.rend(); ++it) {
            const DateTime start = weekStart(it->second.first);
            // The label repeats only the end's day number, so a week crossing months reads with
            // the first month alone.
            t.rows.push_back({start.format(QStringLiteral("MMM dd")) + QLatin1Char('-') +
                                  start.addDays(6).format(QStringLiteral("dd")),
                              whole(it->second.sum)});
        }
        t.headers = {QStringLiteral("WEEK"), QStringLiteral("TOTAL")};
        t.colWidths = {7, 5};
        t.title = QStringLiteral("WEEKLY SALES SUMMARY");
        break;
    }
    case SalesReportType::cashierSummary:
        for (const auto& r : cashierRows()) t.rows.push_back({r.title, whole(r.amount)});
        t.headers = {QStringLiteral("CASHIER"), QStringLiteral("TOTAL")};
        t.colWidths = {8, 4};
        t.title = QStringLiteral("CASHIER SALES SUMMARY");
        break;
    case SalesReportType::detailed:
        break;
    }
    return t;
}

// Every loaded sale is listed, voided ones marked "(V)", but the TOTAL row comes from revenue(),
// which skips voided sales. The mode is cut to five characters.
SalesReportState::Table SalesReportState::compactTable() const {
    Table t;
    for (const auto& s : sales_) {
        t.rows.push_back({(s.id ? QString::number(*s.id) : QString()) + (s.isVoided ? QStringLiteral("(V)") : QString()),
                          s.dateTime.format(QStringLiteral("HH:mm")), s.paymentMode.left(5), whole(s.total)});
    }
    t.rows.push_back({QStringLiteral("---"), QString(), QString(), QString()});
    t.rows.push_back({QStringLiteral("TOTAL"), QString(), QString(), whole(revenue())});
    t.headers = {QStringLiteral("ID"), QStringLiteral("TIME"), QStringLiteral("MODE"), QStringLiteral("AMT")};
    t.colWidths = {3, 2, 4, 3};
    t.title = QStringLiteral("SALES SUMMARY");
    return t;
}

QString SalesReportState::csv() const {
    QString text = QStringLiteral("ID,Total,Mode,Date,Status,CashReceived,DeviceId,Synced\n");
    for (const auto& s : sales_) {
        text += csvRow({CsvCell::number(s.id ? QString::number(*s.id) : QString()), CsvCell::number(numberText(s.total)),
                        s.paymentMode, CsvCell::number(StockReports::csvDateTime(s.dateTime)),
                        s.isVoided ? "Voided" : "Paid",
                        CsvCell::number(s.cashReceived ? numberText(*s.cashReceived) : QString()),
                        s.deviceId.value_or(QString()), s.isSynced ? "Yes" : "No"}) +
                QLatin1Char('\n');
    }
    return text;
}

// Details are loaded here if missing but are not kept in sales_. A member is looked up only for a
// non-empty phone, and their points go on the receipt.
printdocs::ReceiptRequest SalesReportState::reprintRequest(const Sale& listed) {
    const Sale sale = listed.detailsLoaded ? listed : store_.loadSaleDetails(listed);
    std::optional<Member> member;
    if (sale.memberPhone && !sale.memberPhone->isEmpty()) member = store_.findMemberByPhone(*sale.memberPhone);
    const auto& settings = store_.settings();
    // The till's receipt of the sale; amounts go out without decimals (no formatter).
    printdocs::ReceiptRequest r = receiptRequestOf(
        ReceiptJob::of(sale, settings.storeName, member ? std::optional<double>(member->points) : std::nullopt,
                       std::nullopt, settings.showDiscountOnReceipt),
        {});
    r.cashierName = sale.cashierName;
    if (member) {
        r.memberName = member->name;
        r.memberLocation = member->locationName;
    }
    r.printMemberDetails = settings.printMemberDetailsOnReceipt;
    // The sale keeps its own cashier name; the current cashier, if any, is recorded as the one
    // reprinting.
    if (store_.currentCashier()) r.reprintedBy = store_.currentCashier()->name;
    r.isReprint = true;
    return r;
}

bool SalesReportState::canVoid() const {
    const auto& cashier = store_.currentCashier();
    return cashier && cashier->hasPermission(QStringLiteral("can_void_sale"));
}

const QStringList& SalesReportState::voidReasons() {
    static const QStringList reasons{QStringLiteral("Mistake"), QStringLiteral("Customer Cancelled"),
                                     QStringLiteral("Duplicate"), QStringLiteral("Incorrect Items"),
                                     QStringLiteral("Other")};
    return reasons;
}

// An empty choice falls back to "Mistake". "Other" returns the typed text, or "Other" if nothing
// was typed, and any other choice is returned unchanged.
QString SalesReportState::voidReason(const QString& choice, const QString& typed) {
    if (choice.isEmpty()) return QStringLiteral("Mistake");
    if (choice == QLatin1String("Other")) return typed.isEmpty() ? QStringLiteral("Other") : typed;
    return choice;
}
