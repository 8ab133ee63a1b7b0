#pragma once
#include <QAbstractListModel>
#include <QDate>
#include <QSet>
#include <QWidget>

#include "support/json.h"

class InventoryProvider;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QVBoxLayout;

// The store state's transfer history, one row per entry and a last row while more pages
// exist; an expanded row also lists its lines and note.
class TransferHistoryModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TransferHistoryModel(InventoryProvider& store, QObject* parent = nullptr);
    // Takes the store's rows: appended pages are inserted, anything else resets.
    void sync();
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool isSpinnerRow(int row) const { return row >= entries_; }
    const Json& entry(int row) const;
    bool isExpanded(int row) const;
    void toggle(int row);
    InventoryProvider& store() const { return store_; }

private:
    InventoryProvider& store_;
    int entries_ = 0;
    bool spinner_ = false;
    QString firstId_;
    QSet<int> expanded_;  // rows; a reset folds them all
};

// "INTER-STORE TRANSFERS": the branch's transfer history with a date filter and paging, the
// stock in transit to this branch, and the requests of sister branches to fulfil.
class InterStoreTransferScreen : public QWidget {
    Q_OBJECT
public:
    explicit InterStoreTransferScreen(InventoryProvider& store, QWidget* parent = nullptr);

    QTabBar* tabs() const { return tabs_; }
    QPushButton* newTransferButton() const { return newTransfer_; }
    QPushButton* dateChip() const { return dateChip_; }
    QToolButton* resetDates() const { return resetDates_; }
    QListView* historyList() const { return history_; }
    TransferHistoryModel* historyModel() const { return model_; }
    QLabel* historyEmpty() const { return historyEmpty_; }
    QWidget* incomingPanel() const { return incoming_; }
    QWidget* requestsPanel() const { return requests_; }

    // A picked range (first and last day) or none for all dates.
    void applyRange(std::optional<std::pair<QDate, QDate>> range);
    void reloadCurrentTab();

private:
    void onStoreChanged();
    void rebuildIncoming();
    void rebuildRequests();
    void checkScroll();
    void pickRange();

    InventoryProvider& store_;
    QTabBar* tabs_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QPushButton* newTransfer_ = nullptr;
    QPushButton* dateChip_ = nullptr;
    QToolButton* resetDates_ = nullptr;
    QListView* history_ = nullptr;
    TransferHistoryModel* model_ = nullptr;
    QLabel* historyEmpty_ = nullptr;
    QWidget* incoming_ = nullptr;
    QVBoxLayout* incomingList_ = nullptr;
    QWidget* requests_ = nullptr;
    QVBoxLayout* requestsList_ = nullptr;
    std::string incomingShown_;
    std::string requestsShown_;
    bool loadingMore_ = false;
};
