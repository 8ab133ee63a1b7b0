#pragma once
#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QListView>
#include <QWidget>
#include <optional>
#include <utility>

class InventoryProvider;
class QLabel;
class QPushButton;

// The store state's adjustments, newest first, with a footer row while a page loads.
class AdjustmentListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit AdjustmentListModel(InventoryProvider& store, QObject* parent = nullptr);
    void reload();
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    InventoryProvider& store_;
    int rows_ = 0;
};

// The back-office page "adjustments": the history of every stock movement, with a date
// filter, paging, a CSV export and a printed list.
class AdjustmentsTab : public QWidget {
    Q_OBJECT
public:
    explicit AdjustmentsTab(InventoryProvider& store, QWidget* parent = nullptr);
    ~AdjustmentsTab() override;

    QPushButton* filterButton() const { return filter_; }
    QPushButton* exportButton() const { return export_; }
    QPushButton* printButton() const { return print_; }
    QListView* list() const { return list_; }
    QLabel* emptyLabel() const { return empty_; }

    void applyRange(QDate first, QDate last);
    void exportCsv();
    void printAdjustments();
    void loadMore();

private:
    void onProviderChanged();
    QCoro::Task<> runPickRange();
    QCoro::Task<> runExport();

    InventoryProvider& store_;
    std::optional<std::pair<QDate, QDate>> range_;
    QPushButton* filter_;
    QPushButton* export_;
    QPushButton* print_;
    QListView* list_;
    AdjustmentListModel* model_;
    QLabel* empty_;
    QLabel* loading_;
    bool isLoadingMore_ = false;
};
