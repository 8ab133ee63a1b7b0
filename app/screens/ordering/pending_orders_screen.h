#pragma once
#include <QWidget>
#include <optional>

#include "models/pre_order.h"
#include "providers/ordering/pending_orders_state.h"
#include "screens/ordering/pending_orders_board.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class AppTextField;

// The pre-order board: the store's active pre-orders as ticket cards with their actions, painted
// by a view over the shown orders.
class PendingOrdersScreen : public QWidget {
    Q_OBJECT
public:
    explicit PendingOrdersScreen(QWidget* parent = nullptr);

    PendingOrdersState& state() { return state_; }
    AppTextField* searchField() const { return search_; }
    PendingOrdersBoardView* board() const { return board_; }
    // Where a shown order's card, or a part of it, sits in the board's viewport; empty when the
    // order is not shown.
    QRect cardOf(const QString& orderNumber) const;
    QRect partOf(const QString& orderNumber, PendingOrderCardDelegate::Part part) const;
    int columns() const { return columns_; }
    QScrollArea* chipStrip() const { return chipScroll_; }
    const QList<QPushButton*>& chips() const { return chips_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void onCardPart(const PreOrder& order, PendingOrderCardDelegate::Part part);
    void openOrdering(std::optional<PreOrder> order);
    void confirmCancel(const PreOrder& order);
    void toast(const QString& message, bool isError);

    PendingOrdersState state_;
    AppTextField* search_ = nullptr;
    QScrollArea* chipScroll_ = nullptr;
    QList<QPushButton*> chips_;
    QPushButton* create_ = nullptr;
    QPushButton* fab_ = nullptr;
    QLabel* storeName_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QLabel* emptyText_ = nullptr;
    QPushButton* emptyCreate_ = nullptr;
    PendingOrdersBoardView* board_ = nullptr;
    int columns_ = 3;
    bool refreshedOnce_ = false;
};
