#pragma once
#include <QHash>
#include <QPointer>
#include <QWidget>

#include "models/pre_order.h"
#include "providers/ordering/pending_orders_state.h"

class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class AppTextField;

// The pre-order board: the store's active pre-orders as ticket cards with their actions.
class PendingOrdersScreen : public QWidget {
    Q_OBJECT
public:
    explicit PendingOrdersScreen(QWidget* parent = nullptr);

    PendingOrdersState& state() { return state_; }
    AppTextField* searchField() const { return search_; }
    // The card of a shown order, or null.
    QWidget* cardOf(const QString& orderNumber) const;
    int columns() const { return columns_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    QWidget* buildCard(const PreOrder& order, bool collapsed);
    void openOrdering(std::optional<PreOrder> order);
    void confirmCancel(const PreOrder& order);
    void toast(const QString& message, bool isError);

    PendingOrdersState state_;
    AppTextField* search_ = nullptr;
    QList<QPushButton*> chips_;
    QPushButton* create_ = nullptr;
    QPushButton* fab_ = nullptr;
    QLabel* storeName_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QLabel* emptyText_ = nullptr;
    QPushButton* emptyCreate_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* grid_ = nullptr;
    QGridLayout* gridLayout_ = nullptr;
    // Built cards by order number, with what they were built from.
    struct Built {
        QPointer<QWidget> card;
        PreOrder order;
        bool collapsed = false;
        bool busy = false;
    };
    QHash<QString, Built> cards_;
    int columns_ = 3;
    bool refreshedOnce_ = false;
};
