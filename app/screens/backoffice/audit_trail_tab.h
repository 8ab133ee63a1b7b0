/*
 * Declares the audit trail page and the list model behind it. AuditLogModel keeps only a row count
 * of the store's audit entries, refreshed by reload(). The page calls reload on each store change,
 * and its delegate reads entries from the store directly. Both hold the store by reference, so it
 * must outlive them.
 */
#pragma once
#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QListView>
#include <QWidget>
#include <optional>

class InventoryProvider;
class QLabel;
class QPushButton;
class QToolButton;

class AuditLogModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit AuditLogModel(InventoryProvider& store, QObject* parent = nullptr);
    void reload();
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    InventoryProvider& store_;
    // Only changes in reload(), between the begin and end of a model reset.
    int rows_ = 0;
};

// The back-office page "audit_trail": the store's audit entries of a chosen range.
class AuditTrailTab : public QWidget {
    Q_OBJECT
public:
    explicit AuditTrailTab(InventoryProvider& store, QWidget* parent = nullptr);

    QLabel* rangeLabel() const { return range_; }
    QPushButton* filterButton() const { return filter_; }
    QToolButton* clearButton() const { return clear_; }
    QListView* list() const { return list_; }
    QWidget* emptyView() const { return empty_; }

    void applyRange(QDate first, QDate last);
    void clearFilters();
    void loadMore();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void onProviderChanged();
    void refreshHeader();
    QCoro::Task<> runPickRange();

    InventoryProvider& store_;
    // The header's day range; an empty start means no filter is shown.
    std::optional<QDate> startDate_;
    std::optional<QDate> endDate_;
    QLabel* range_;
    QPushButton* filter_;
    QToolButton* clear_;
    QListView* list_;
    AuditLogModel* model_;
    QWidget* empty_;
    QLabel* loading_;
    // True only while loadMore is running.
    bool isLoadingMore_ = false;
};
