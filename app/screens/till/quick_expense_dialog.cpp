/*
 * Builds a small form for an expense paid out of the till (description, signed money amount, and a
 * payment mode taken from the store's active methods) and posts it through the inventory provider.
 * show wraps a new instance in an AppDialog capped at 420 wide, and returns nullptr when
 * AppDialog::show reports false. save validates the amount and builds the expense from the typed
 * texts, the chosen mode, the current cashier's id and the clock's time. It then awaits the
 * store's write in a detached coroutine, which reports the outcome only if the dialog still
 * exists. The saving_ flag and the disabled buttons keep at most one write in flight.
 */
#include "screens/till/quick_expense_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/look.h"
#include "widgets/ui_kit.h"
#include "providers/store/inventory_provider.h"
#include "providers/till/quick_expense_form.h"
#include "support/app_error.h"
#include "support/async.h"
#include "support/clock.h"
#include "widgets/app_alert.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text_field.h"

// The one-argument form posts through the shared InventoryProvider instance.
QuickExpenseDialog* QuickExpenseDialog::show(QWidget* context) { return show(context, InventoryProvider::instance()); }

QuickExpenseDialog* QuickExpenseDialog::show(QWidget* context, InventoryProvider& store) {
    auto* dialog = new QuickExpenseDialog(store);
    AppDialogOptions options;
    options.maxWidth = 420;
    return AppDialog::show(context, dialog, options) ? dialog : nullptr;
}

QuickExpenseDialog::QuickExpenseDialog(InventoryProvider& store, QWidget* parent) : QWidget(parent), store_(store) {
    setObjectName(QStringLiteral("quickExpenseDialog"));
    setMinimumWidth(360);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("Quick Expense"), this);
    QFont titleFont = title->font();
    titleFont.setPointSize(16);
    titleFont.setBold(true);
    title->setFont(titleFont);
    layout->addWidget(title);

    AppTextFieldParams d;
    d.controller = &description_;
    d.decoration.labelText = QStringLiteral("Description (e.g. Lunch, Fare)");
    d.keyboardType = TextInputType{TextInputType::name};
    layout->addWidget(new AppTextField(d, this));
    AppTextFieldParams a;
    a.controller = &amount_;
    a.decoration.labelText = QStringLiteral("Amount");
    a.keyboardType = TextInputType::numberWithOptions(true, true);
    a.number = TypedNumber::signedMoney;
    amountField_ = new AppTextField(a, this);
    amountField_->setObjectName(QStringLiteral("expenseAmount"));
    layout->addWidget(amountField_);
    layout->addWidget(new QLabel(QStringLiteral("Payment Mode"), this));
    modes_ = new QComboBox(this);
    modes_->setMinimumHeight(36);
    const auto methods = store_.activePaymentMethods();
    for (const auto& m : methods) modes_->addItem(m.name);
    // findText gives -1 when the initial name is not among the items, which leaves the combo with
    // no current item while selectedMode_ still holds that name.
    selectedMode_ = quick_expense::initialPaymentMode(methods);
    modes_->setCurrentIndex(modes_->findText(selectedMode_));
    // activated fires only on a user's choice, so selectedMode_ follows the user and is not
    // touched by programmatic index changes.
    connect(modes_, &QComboBox::activated, this, [this](int i) { selectedMode_ = modes_->itemText(i); });
    layout->addWidget(modes_);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    cancel_ = UiKit::button(QStringLiteral("Cancel"), QStringLiteral("neutral-outlined"), this);
    cancel_->setMinimumHeight(40);
    cancel_->setMinimumWidth(96);
    // The same buttons as the till's other dialogs.
    connect(cancel_, &QPushButton::clicked, this, [this] {
        // Closes with no result; when the widget is not inside an AppDialog the click does
        // nothing.
        if (auto* d = AppDialog::of(this)) d->done();
    });
    save_ = UiKit::button(QStringLiteral("Save Expense"), QStringLiteral("primary"), this);
    save_->setObjectName(QStringLiteral("saveExpense"));
    save_->setMinimumHeight(40);
    connect(save_, &QPushButton::clicked, this, &QuickExpenseDialog::save);
    buttons->addWidget(cancel_);
    buttons->addWidget(save_);
    layout->addLayout(buttons);
}

void QuickExpenseDialog::save() {
    // Clicks that arrive while a write is pending are ignored until the coroutine clears the flag
    // on failure.
    if (saving_) return;
    const auto amountError = quick_expense::amountError(amount_.text());
    // The error text is set on every attempt and cleared with an empty string when the amount
    // passes, so a message left from an earlier try goes away.
    amountField_->setErrorText(amountError.value_or(QString()));
    if (amountError) return;
    const auto& cashier = store_.currentCashier();
    const auto expense = quick_expense::build(description_.text(), amount_.text(), selectedMode_,
                                              cashier ? cashier->id : std::nullopt, Clock::instance().now());
    // When build yields no expense the click stops here, with no message and with the buttons left
    // enabled.
    if (!expense) return;
    saving_ = true;
    save_->setEnabled(false);
    cancel_->setEnabled(false);
    // The notice comes only once the expense is stored; a refused write keeps the dialog open.
    startDetached([](QPointer<QuickExpenseDialog> self, InventoryProvider* store, Expense e) -> QCoro::Task<> {
        QString error;
        try {
            co_await store->addExpense(e);
        } catch (const std::exception& ex) {
            error = errorText(ex);
        }
        // A dialog destroyed during the write gets neither the toast nor the notice.
        if (!self) co_return;
        QWidget* context = self->parentWidget() ? self->parentWidget() : self.data();
        // On a refused write the flag and both buttons are restored so the user can try again, and
        // the error appears as a toast over the dialog.
        if (!error.isEmpty()) {
            self->saving_ = false;
            self->save_->setEnabled(true);
            self->cancel_->setEnabled(true);
            AppAlert::showToast(self, error, {.isError = true});
            co_return;
        }
        emit self->saved();
        // The host window is read before done(true), so the snack bar does not depend on the
        // dialog once it is closed.
        QWidget* host = context->window();
        if (auto* d = AppDialog::of(self)) d->done(true);
        AppAlert::showSnackBar(host, QStringLiteral("Expense recorded successfully"), Look::roles().success, 4000);
    }(this, &store_, *expense));
}
