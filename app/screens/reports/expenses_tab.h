#pragma once
#include <QCoro/QCoroTask>
#include <QDate>
#include <QWidget>
#include <utility>

#include "models/expense.h"

class InventoryProvider;
class CardListModel;
class QLabel;
class QListView;
class QPushButton;

// The back-office page "expenses": the period's expenses newest first with the total of the
// active ones, recording and voiding. The store state holds the period, so the list and the
// total stay the period's across its reloads.
class ExpensesTab : public QWidget {
    Q_OBJECT
public:
    explicit ExpensesTab(InventoryProvider& store, QWidget* parent = nullptr);
    ~ExpensesTab() override;

    QPushButton* periodButton() const { return period_; }
    QPushButton* recordButton() const { return record_; }
    QListView* list() const { return list_; }
    QLabel* totalLabel() const { return total_; }

    void applyRange(QDate first, QDate last);
    void openRecordForm();
    void openVoidConfirm(const Expense& expense);
    void loadMore();

private:
    void refresh();
    QCoro::Task<> runPickRange();

    InventoryProvider& store_;
    std::pair<QDate, QDate> range_;
    QPushButton* period_;
    QPushButton* record_;
    QLabel* total_;
    QListView* list_;
    CardListModel* model_;
    bool isLoadingMore_ = false;
};
