#pragma once
#include <QAbstractListModel>
#include <QWidget>

class InventoryProvider;
class QListView;
class QPushButton;

// The store's payment methods in their order; a row dragged to another place reorders them.
class PaymentMethodModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit PaymentMethodModel(InventoryProvider& store, QObject* parent = nullptr);
    void reload();
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    // The drop of a dragged row: row counts places before the dragged row is taken out.
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    bool moveRows(const QModelIndex& sourceParent, int sourceRow, int count, const QModelIndex& destinationParent,
                  int destinationChild) override;

private:
    InventoryProvider& store_;
    int rows_ = 0;
};

// The back-office page "payment_methods": the order the till offers the methods in, and
// methods added by the store.
class PaymentMethodsTab : public QWidget {
    Q_OBJECT
public:
    explicit PaymentMethodsTab(InventoryProvider& store, QWidget* parent = nullptr);
    ~PaymentMethodsTab() override;

    QListView* list() const { return list_; }
    PaymentMethodModel* model() const { return model_; }
    QPushButton* addButton() const { return add_; }
    void openAddDialog();

private:
    InventoryProvider& store_;
    QListView* list_;
    PaymentMethodModel* model_;
    QPushButton* add_;
};
