/*
 * Totals one day's takings per payment channel and renders them as CSV text and as print rows. The
 * ofDay overloads take the day's bounds from ReportPeriods, read that day's sales with their
 * details (so split parts are present) and its expenses through StoreReads, and pass both lists to
 * of. ofDayOnWorker runs the same read through readStoreOnWorker. The tally in of depends only on
 * its two arguments, so the reading and the arithmetic can be changed separately.
 */
#include "providers/reports/reconciliation.h"

#include "providers/reports/report_periods.h"
#include "providers/reports/report_text.h"
#include "services/database/database_service.h"
#include "services/database/store_reader.h"
#include "support/number_text.h"

namespace {

// Method names must match exactly, case included; any other method text adds nothing, so a sale
// paid by an unlisted method appears in no total.
void addSale(Reconciliation& r, const QString& method, double amount) {
    if (method == QLatin1String("Cash")) r.cashSales += amount;
    else if (method == QLatin1String("Mpesa")) r.mpesaSales += amount;
    else if (method == QLatin1String("MPESA STK")) r.mpesaStkSales += amount;
    else if (method == QLatin1String("Card")) r.cardSales += amount;
    else if (method == QLatin1String("Member")) r.memberSales += amount;
    else if (method == QLatin1String("Points")) r.pointSales += amount;
}

}  // namespace

Reconciliation Reconciliation::of(const QList<Sale>& sales, const QList<Expense>& expenses) {
    Reconciliation r;
    for (const auto& sale : sales) {
        if (sale.isVoided) continue;
        // A split sale's own total is not used; its parts count by method. For example, a 1000
        // sale split 600 Cash and 400 Mpesa adds 600 to cashSales and 400 to mpesaSales. The parts
        // exist only if details were loaded, which is why ofDay sets loadDetails.
        if (sale.paymentMode == QLatin1String("Split")) {
            for (const auto& part : sale.payments) addSale(r, part.method, part.amount);
        } else {
            addSale(r, sale.paymentMode, sale.total);
        }
    }
    // Expenses paid by any mode other than Cash or Mpesa are skipped.
    for (const auto& e : expenses) {
        if (e.isVoided) continue;
        if (e.paymentMode == QLatin1String("Cash")) r.cashExpenses += e.amount;
        else if (e.paymentMode == QLatin1String("Mpesa")) r.mpesaExpenses += e.amount;
    }
    // pointSales is left out of the sum. For example, cash 5000, mpesa 3000 and card 1000 with 500
    // of cash expenses give 8500.
    r.totalExpected = r.cashSales + r.mpesaSales + r.mpesaStkSales + r.cardSales + r.memberSales - r.cashExpenses -
                      r.mpesaExpenses;
    return r;
}

// The store argument is unused; the read goes through DatabaseService's shared database.
Reconciliation Reconciliation::ofDay(InventoryProvider&, const QDate& day) {
    return ofDay(DatabaseService::instance().database(), day);
}

Reconciliation Reconciliation::ofDay(SqliteDb& db, const QDate& day) {
    const auto [start, end] = ReportPeriods::reconciliationDay(day);
    SalesQuery sales;
    sales.start = start;
    sales.end = end;
    sales.loadDetails = true;
    const std::vector<Expense> expenses =
        StoreReads::expenses(db, std::nullopt, ExpenseQuery{start, end, std::nullopt, false});
    return of(StoreReads::sales(db, std::nullopt, sales), QList<Expense>(expenses.begin(), expenses.end()));
}

QFuture<Reconciliation> Reconciliation::ofDayOnWorker(const QDate& day) {
    return readStoreOnWorker([day](SqliteDb& db) { return ofDay(db, day); });
}

// Only the cash and M-Pesa lines and the total are written. Card and member sales reach the file
// only through Total Expected.
QString Reconciliation::csv() const {
    QString t = QStringLiteral("Category,Amount\n");
    t += QStringLiteral("Cash Sales,") + numberText(cashSales) + QLatin1Char('\n');
    t += QStringLiteral("Cash Expenses,") + numberText(cashExpenses) + QLatin1Char('\n');
    t += QStringLiteral("Mpesa Sales,") + numberText(mpesaSales) + QLatin1Char('\n');
    t += QStringLiteral("Mpesa STK Sales,") + numberText(mpesaStkSales) + QLatin1Char('\n');
    t += QStringLiteral("Mpesa Expenses,") + numberText(mpesaExpenses) + QLatin1Char('\n');
    t += QStringLiteral("Total Expected,") + numberText(totalExpected) + QLatin1Char('\n');
    return t;
}

// The name has no extension; the day is written as eight digits, year first.
QString Reconciliation::csvName(const QDate& day) {
    return QStringLiteral("reconciliation_") + day.toString(QStringLiteral("yyyyMMdd"));
}

std::vector<QStringList> Reconciliation::printRows() const {
    using ReportText::whole;
    const QStringList rule{QStringLiteral("---"), QStringLiteral("---")};
    return {{QStringLiteral("CASH SALES"), whole(cashSales)},
            {QStringLiteral("CASH EXP"), whole(cashExpenses)},
            {QStringLiteral("CASH NET"), whole(cashSales - cashExpenses)},
            rule,
            {QStringLiteral("MPESA SALES"), whole(mpesaSales)},
            {QStringLiteral("MPESA EXP"), whole(mpesaExpenses)},
            {QStringLiteral("MPESA NET"), whole(mpesaSales - mpesaExpenses)},
            rule,
            {QStringLiteral("MPESA STK"), whole(mpesaStkSales)},
            rule,
            {QStringLiteral("TOTAL NET"), whole(totalExpected)}};
}
