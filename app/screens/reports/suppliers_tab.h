/*
 * Declares the supplier directory page and the per-supplier supply history sheet, both built over
 * the same InventoryProvider. The directory holds a search field, a card list model, an
 * empty-state label and an add button, and exposes them through accessors. The history sheet keeps
 * its supplier by value, a selected day and the loaded adjustments, and picks a day through a
 * coroutine. Both classes hold the provider by reference, so the provider must outlive every
 * instance.
 */
#pragma once
#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include "models/stock_adjustment.h"
#include "models/supplier.h"
#include "support/date_time.h"

class InventoryProvider;
class CardListModel;
class QLabel;
class QListView;
class QPushButton;
class AppTextField;

// The back-office page "suppliers": the directory with search and paging, the supplier form
// and each supplier's supply history.
class SuppliersTab : public QWidget {
    Q_OBJECT
public:
    explicit SuppliersTab(InventoryProvider& store, QWidget* parent = nullptr);
    ~SuppliersTab() override;

    QListView* list() const { return list_; }
    QPushButton* addButton() const { return add_; }
    AppTextField* searchField() const { return search_; }

    void openForm(const std::optional<Supplier>& supplier);
    void openHistory(const Supplier& supplier);
    void loadMore();

private:
    void refresh();

    // A reference member: the page cannot be rebound to another provider after construction.
    InventoryProvider& store_;
    AppTextField* search_;
    QListView* list_;
    CardListModel* model_;
    QLabel* empty_;
    QPushButton* add_;
    // Starts false; it is plain page state, not shared with the history sheet.
    bool isLoadingMore_ = false;
};

// The supply history of one supplier, one day at a time, with the goods receipt note's reprint.
class SupplierHistorySheet : public QWidget {
    Q_OBJECT
public:
    SupplierHistorySheet(InventoryProvider& store, Supplier supplier, QWidget* parent = nullptr);

    QPushButton* dateButton() const { return date_; }
    QPushButton* printButton() const { return print_; }
    QListView* list() const { return list_; }
    QLabel* totalLabel() const { return total_; }
    const QList<StockAdjustment>& history() const { return history_; }

    void showDay(const DateTime& day);
    void printNote();

private:
    // Returns a QCoro task, so picking a day can await a dialog without blocking the event loop.
    QCoro::Task<> runPickDay();

    // Held by reference, so the sheet must not outlive the provider it was given.
    InventoryProvider& store_;
    // A copy of the supplier, taken by value in the constructor, so later edits to the caller's
    // object do not reach the sheet.
    Supplier supplier_;
    DateTime selected_;
    QList<StockAdjustment> history_;
    QPushButton* date_;
    QPushButton* print_;
    QListView* list_;
    CardListModel* model_;
    QLabel* empty_;
    QLabel* total_;
};
