#pragma once
#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QSet>
#include <QWidget>
#include <vector>

#include "models/item.h"
#include "support/json.h"

class AppTextField;
class CategoryFilterBar;
class InventoryProvider;
class QLabel;
class QPushButton;
class QToolButton;

// The stock list: the store state's filteredStockItems, each row unfoldable to its active
// cost batches. A row's batches are read when it first comes into view and again only when
// its stock or cost changes; until the new ones arrive the previous ones stay.
class StockItemModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit StockItemModel(InventoryProvider& store, QObject* parent = nullptr);
    void reload();
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const Item& itemAt(int row) const { return items_[row]; }

    struct Batches {
        double stock = 0;
        double cost = 0;
        bool loaded = false;
        std::vector<Json> rows;
    };
    // Asks for the row's batches (read on the next turn of the event loop when missing or stale).
    const Batches* batches(int row) const;
    bool isExpanded(int row) const;
    void toggle(int row);
    int batchLoads() const { return batchLoads_; }
    void loadPendingBatches();

private:
    InventoryProvider& store_;
    QList<Item> items_;
    mutable QHash<qint64, Batches> batches_;
    mutable QSet<qint64> pending_;
    mutable bool loadQueued_ = false;
    QSet<qint64> expanded_;
    int batchLoads_ = 0;
};

class StockItemList : public QListView {
    Q_OBJECT
public:
    explicit StockItemList(InventoryProvider& store, QWidget* parent = nullptr);
    StockItemModel* stockModel() const { return model_; }
    void setCanAdjust(bool canAdjust);
    bool canAdjust() const { return canAdjust_; }
    QRect menuButtonRect(int row) const;

signals:
    void adjustRequested(const Item& item, const QPoint& globalPos);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    StockItemModel* model_;
    bool canAdjust_ = false;
};

// The back-office page "stock_levels".
class StockLevelsTab : public QWidget {
    Q_OBJECT
public:
    explicit StockLevelsTab(InventoryProvider& store, QWidget* parent = nullptr);
    ~StockLevelsTab() override;

    AppTextField* searchField() const { return search_; }
    StockItemList* list() const { return list_; }
    QLabel* banner() const { return banner_; }
    QLabel* searchErrorLabel() const { return searchError_; }
    QPushButton* bulkButton() const { return bulk_; }
    QPushButton* printButton() const { return print_; }

    void showAdjustmentDialog(const Item& item, const QString& kind);
    void showBulkPurchaseDialog();
    void printBalances();
    void loadMore();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void onProviderChanged();
    void placeButtons();

    InventoryProvider& store_;
    QLabel* banner_;
    AppTextField* search_;
    QLabel* searchError_;
    QToolButton* sort_;
    CategoryFilterBar* categories_;
    StockItemList* list_;
    QLabel* loading_;
    QPushButton* bulk_;
    QPushButton* print_;
    bool isLoadingMore_ = false;
};
