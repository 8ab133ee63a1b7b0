#pragma once
#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>

#include "providers/backoffice/bulk_purchase_form.h"

class InventoryProvider;
class QComboBox;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;

// One supplier's delivery of several items, written together; offers the goods receipt
// note afterwards.
class BulkPurchaseDialog : public QWidget {
    Q_OBJECT
public:
    BulkPurchaseDialog(InventoryProvider& store, QWidget* page, QWidget* parent = nullptr);
    static BulkPurchaseDialog* open(InventoryProvider& store, QWidget* page);
    QSize sizeHint() const override { return QWidget::sizeHint().expandedTo(QSize(0, preferredHeight_)); }

    BulkPurchaseForm& form() { return form_; }
    QComboBox* supplierBox() const { return supplier_; }
    QPushButton* searchButton() const { return search_; }
    QPushButton* saveButton() const { return save_; }
    QLabel* totalLabel() const { return total_; }
    QLabel* countLabel() const { return count_; }
    QWidget* linesArea() const { return lines_; }

    // Adds an item as the search would; "Item already in list" when it is a line already.
    void addItem(const Item& item);
    void searchItem();
    void savePurchase();
    void refresh();

private:
    void rebuildLines();
    QCoro::Task<> runSearch();
    QCoro::Task<> runSave();

    InventoryProvider& store_;
    BulkPurchaseForm form_;
    QWidget* page_;
    QComboBox* supplier_;
    QPushButton* search_;
    QPushButton* save_;
    QLabel* count_;
    QLabel* total_;
    QLabel* totalCaption_;
    QWidget* lines_;
    QWidget* empty_;
    bool saving_ = false;
    int preferredHeight_ = 0;  // asked for, not insisted on
};

// The dialog after a saved purchase: "SKIP" or "PRINT GRN".
class PurchaseSavedDialog : public QWidget {
    Q_OBJECT
public:
    PurchaseSavedDialog(const QString& text, std::function<void()> print, QWidget* parent = nullptr);
    QPushButton* printButton() const { return print_; }
    QPushButton* skipButton() const { return skip_; }

private:
    QPushButton* print_;
    QPushButton* skip_;
};
