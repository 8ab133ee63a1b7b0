#pragma once
#include <QWidget>
#include <optional>

#include "models/cashier.h"

class InventoryProvider;
class CardListModel;
class QLabel;
class QListView;
class QPushButton;

// The back-office page "cashiers": the till users with their role and rights, and the form
// that registers or updates one.
class CashiersTab : public QWidget {
    Q_OBJECT
public:
    explicit CashiersTab(InventoryProvider& store, QWidget* parent = nullptr);
    ~CashiersTab() override;

    QListView* list() const { return list_; }
    QPushButton* addButton() const { return add_; }
    QLabel* emptyLabel() const { return empty_; }

    void openForm(const std::optional<Cashier>& cashier);

private:
    void refresh();

    InventoryProvider& store_;
    QListView* list_;
    CardListModel* model_;
    QLabel* empty_;
    QPushButton* add_;
};
