#pragma once
#include <QWidget>

#include "providers/backoffice/stock_adjustment_form.h"

class AppTextField;
class InventoryProvider;
class QComboBox;
class QPushButton;

// Records one stock movement of one item: a purchase, a return, spoilage or a stocktake.
// It closes before the write ends; a failed write is shown on the page it was opened from.
class StockAdjustmentDialog : public QWidget {
    Q_OBJECT
public:
    StockAdjustmentDialog(InventoryProvider& store, const Item& item, const QString& kind, QWidget* page,
                          QWidget* parent = nullptr);

    const StockAdjustmentForm& form() const { return form_; }
    AppTextField* quantityField() const { return quantity_; }
    AppTextField* unitCostField() const { return unitCost_; }
    AppTextField* reasonField() const { return reason_; }
    QComboBox* supplierBox() const { return supplier_; }
    QPushButton* confirmButton() const { return confirm_; }
    void confirm();

    // Opens the dialog over the page; a tap outside closes it like "CANCEL".
    static StockAdjustmentDialog* open(InventoryProvider& store, const Item& item, const QString& kind, QWidget* page);

private:
    InventoryProvider& store_;
    StockAdjustmentForm form_;
    QWidget* page_;
    AppTextField* quantity_ = nullptr;
    AppTextField* unitCost_ = nullptr;
    AppTextField* reason_ = nullptr;
    QComboBox* supplier_ = nullptr;
    QPushButton* confirm_ = nullptr;
};
