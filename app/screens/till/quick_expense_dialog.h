#pragma once
#include <QWidget>

#include "providers/shell/text_editing_controller.h"

class InventoryProvider;
class QComboBox;
class QPushButton;
class AppTextField;

// "Quick Expense": a small expense paid out of the till, posted without leaving the screen.
// Opened from the home screen's app bar and the ordering terminal's top bar.
class QuickExpenseDialog : public QWidget {
    Q_OBJECT
public:
    // Opens the dialog over the screen of `context`; a tap outside closes it without saving.
    static QuickExpenseDialog* show(QWidget* context, InventoryProvider& store);
    static QuickExpenseDialog* show(QWidget* context);

    explicit QuickExpenseDialog(InventoryProvider& store, QWidget* parent = nullptr);

    TextEditingController& description() { return description_; }
    TextEditingController& amount() { return amount_; }
    QComboBox* paymentModeBox() const { return modes_; }
    QPushButton* saveButton() const { return save_; }
    QString selectedPaymentMode() const { return selectedMode_; }
    // "Save Expense": nothing while the form is incomplete; otherwise the dialog closes with
    // the green notice once the expense is stored, or stays open with the error.
    void save();

signals:
    void saved();

private:
    InventoryProvider& store_;
    TextEditingController description_;
    TextEditingController amount_;
    QComboBox* modes_ = nullptr;
    AppTextField* amountField_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QString selectedMode_;
    bool saving_ = false;
};
