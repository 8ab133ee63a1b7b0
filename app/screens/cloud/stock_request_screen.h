#pragma once
#include <QAbstractListModel>
#include <QList>
#include <QRect>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QWidget>
#include <optional>

#include "models/stock_request.h"
#include "providers/cloud/stock_request_rules.h"

class InventoryProvider;
class QLabel;
class QListView;
class QPushButton;
class QToolButton;
class ScaleTestProvider;
class Spinner;

// The store's loaded requests in its order, read in place, and a last row while a further page
// loads; an expanded row also shows its lines and actions.
class StockRequestSourceModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit StockRequestSourceModel(InventoryProvider& store, QObject* parent = nullptr);
    // Takes the store's rows: an appended page is inserted, anything else resets.
    void sync();
    void setLoadingMore(bool loading);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool isSpinnerRow(int row) const { return row >= shown_; }
    const StockRequest& request(int row) const;
    bool isExpanded(int row) const;
    void toggle(int row);

private:
    InventoryProvider& store_;
    int shown_ = 0;
    std::optional<qint64> firstId_;
    std::optional<qint64> lastId_;
    bool spinner_ = false;
    QSet<qint64> expanded_;
};

// The requests the filters let through: a page appended is checked alone, and only a changed
// filter checks every loaded request again.
class StockRequestListModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit StockRequestListModel(StockRequestSourceModel* source, QObject* parent = nullptr);
    void setFilter(const StockRequestRules::Filter& filter);
    bool isSpinnerRow(int row) const;
    const StockRequest& request(int row) const;
    bool isExpanded(int row) const;
    void toggle(int row);
    // The rows that are requests.
    int requestCount() const;
    const StockRequestSourceModel* source() const { return source_; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    int sourceRow(int row) const;
    StockRequestSourceModel* source_;
    StockRequestRules::Filter filter_;
};

// "STOCK REQUESTS": requests to suppliers and sister branches with their filters, the actions
// each status allows, receiving, returning, finalizing and printing.
class StockRequestScreen : public QWidget {
    Q_OBJECT
public:
    // Where a click on an expanded row lands.
    enum class Target { none, header, print, receive, returnToSupplier, finalize };
    // `scales` feeds the receive and return dialogs (null: none).
    explicit StockRequestScreen(InventoryProvider& store, ScaleTestProvider* scales = nullptr, QWidget* parent = nullptr);

    const StockRequestRules::Filter& filter() const { return filter_; }
    void setFilter(const StockRequestRules::Filter& filter);
    QPushButton* statusChip() const { return statusChip_; }
    QPushButton* supplierChip() const { return supplierChip_; }
    QPushButton* dateChip() const { return dateChip_; }
    QToolButton* resetFilters() const { return reset_; }
    QPushButton* newRequestButton() const { return newRequest_; }
    QLabel* syncText() const { return syncText_; }
    QListView* list() const { return list_; }
    StockRequestListModel* model() const { return model_; }
    QLabel* emptyLabel() const { return empty_; }

    // What a click at `pos` inside a row's rectangle does.
    static Target targetAt(const QRect& row, const QPoint& pos, const StockRequest& request, bool expanded);
    void activate(int row, Target target);

    QWidget* _showReceiveStockDialog(const StockRequest& request);
    QWidget* _showReturnStockDialog(const StockRequest& request);
    QWidget* _confirmFinalizeRequest(const StockRequest& request);
    void _printStockRequest(const StockRequest& request);
    void _loadMore();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void refreshSync();
    void pickStatus();
    void pickSupplier();
    void pickDate();

    InventoryProvider& store_;
    ScaleTestProvider* scales_;
    StockRequestRules::Filter filter_;
    QPushButton* statusChip_ = nullptr;
    QPushButton* supplierChip_ = nullptr;
    QPushButton* dateChip_ = nullptr;
    QToolButton* reset_ = nullptr;
    QPushButton* newRequest_ = nullptr;
    QLabel* syncText_ = nullptr;
    Spinner* syncSpinner_ = nullptr;
    QListView* list_ = nullptr;
    StockRequestSourceModel* source_ = nullptr;
    StockRequestListModel* model_ = nullptr;
    QLabel* empty_ = nullptr;
    bool isLoadingMore_ = false;
};
