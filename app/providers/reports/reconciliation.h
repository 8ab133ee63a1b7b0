#pragma once
#include <QDate>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

#include "models/expense.h"
#include "models/sale.h"

class InventoryProvider;
class SqliteDb;

// What each payment channel should hold for one day: the day's sales by payment method, less
// the expenses paid in cash and by M-Pesa. Methods the store added count nowhere.
struct Reconciliation {
    double cashSales = 0;
    double mpesaSales = 0;
    double mpesaStkSales = 0;
    double cardSales = 0;
    double memberSales = 0;
    double pointSales = 0;
    double cashExpenses = 0;
    double mpesaExpenses = 0;
    // Cash, M-Pesa, STK, card and member sales less cash and M-Pesa expenses; points are not money.
    double totalExpected = 0;

    // Voided sales are skipped; a split sale counts by its parts. The expenses are the active ones.
    static Reconciliation of(const QList<Sale>& sales, const QList<Expense>& expenses);
    // The day's sales (with their parts) and active expenses, read from the store.
    static Reconciliation ofDay(InventoryProvider& store, const QDate& day);
    static Reconciliation ofDay(SqliteDb& db, const QDate& day);
    // The same on a worker with a connection of its own.
    static QFuture<Reconciliation> ofDayOnWorker(const QDate& day);

    QString csv() const;
    static QString csvName(const QDate& day);
    // The printed table's rows ("---" prints as a rule); headers CATEGORY and AMOUNT, widths 8 and 4.
    std::vector<QStringList> printRows() const;

    bool operator==(const Reconciliation&) const = default;
};
