#pragma once
#include <QCoro/QCoroTask>
#include <QWidget>
#include <optional>

#include "providers/backoffice/conversions_report.h"

class InventoryProvider;
class ListEditorSplit;
class ProductionCardList;
class ProductionPeriodBar;
class QLabel;
struct ProductionCard;

// The breakdown history of the period, in pages of 50, with the new-breakdown form beside it
// on a wide window or in a dialog.
class InventoryBreakdownTab : public QWidget {
    Q_OBJECT
public:
    explicit InventoryBreakdownTab(InventoryProvider& store, QWidget* parent = nullptr);

    ProductionCardList* list() const { return list_; }
    QLabel* emptyLabel() const { return empty_; }
    ProductionPeriodBar* periodBar() const { return period_; }
    ListEditorSplit* split() const { return split_; }
    // While a further page is read; the list scrolls on meanwhile.
    bool isLoadingMore() const { return loadingMore_; }
    void showNewConversionDialog();
    void loadMore();

private:
    void onProviderChanged();
    void onScroll();
    QCoro::Task<> runLoadMore();
    ProductionCard cardAt(int row) const;

    InventoryProvider& store_;
    ProductionNames names_;
    // What the list shows of the store's records, read from the store's list itself: a copy
    // here would make each further page copy the whole list.
    qsizetype shownCount_ = 0;
    std::optional<qint64> shownFirst_;
    std::optional<qint64> shownLast_;
    ProductionPeriodBar* period_;
    ProductionCardList* list_;
    QLabel* empty_;
    QLabel* loadingLine_;
    ListEditorSplit* split_;
    bool loadingMore_ = false;
    bool listedWhileLoading_ = false;
};
