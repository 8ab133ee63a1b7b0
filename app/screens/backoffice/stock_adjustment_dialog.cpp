/*
 * Builds a dialog for one stock movement of one item: purchase, return, spoilage or stocktake.
 * StockAdjustmentForm decides the title, labels, which fields appear, and what the input means.
 * The dialog only copies its field texts into the form and acts on the outcome the form returns.
 * Messages go to the page the dialog was opened from, because the dialog may already be closed
 * when they are shown. A write that goes ahead is started detached, and the dialog closes without
 * waiting for it.
 */
#include "screens/backoffice/stock_adjustment_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "providers/shell/virtual_keyboard_provider.h"
#include "providers/store/inventory_provider.h"
#include "support/async.h"
#include "support/clock.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text_field.h"
#include "widgets/back_office_style.h"
#include "widgets/message_bar.h"

namespace {
// Closing takes the on-screen keyboard of its fields with it; it stayed over the page.
void closeDialog(QWidget* content) {
    VirtualKeyboardProvider::instance().hide();
    if (auto* d = AppDialog::of(content)) d->done();
}
}  // namespace

namespace {

// The write runs on after the dialog has closed; its failure is shown on the page.
QCoro::Task<> record(InventoryProvider& store, StockAdjustment adjustment, QPointer<QWidget> page) {
    try {
        // The adjustment is moved into the coroutine, so it is still valid after the dialog that
        // built it has closed.
        co_await store.addAdjustment(std::move(adjustment));
    } catch (const std::exception& e) {
        // The QPointer is empty if the page was destroyed while the write ran, and then no message
        // is shown.
        if (page) MessageBar::error(page, QStringLiteral("Error: ") + QString::fromUtf8(e.what()));
    }
}

// Makes a labelled text field with preset text. With a number rule it also gets a decimal keyboard
// without a sign and the on-screen numeric keyboard.
AppTextField* field(const QString& label, const QString& text, std::optional<NumberRule> number, QWidget* parent) {
    AppTextFieldParams p;
    p.decoration.labelText = label;
    if (number) {
        p.keyboardType = TextInputType::numberWithOptions(false, true);
        p.virtualKeyboardType = KeyboardType::numeric;
        p.number = number;
    }
    auto* f = new AppTextField(p, parent);
    f->controller()->setText(text);
    return f;
}

}  // namespace

StockAdjustmentDialog* StockAdjustmentDialog::open(InventoryProvider& store, const Item& item, const QString& kind,
                                                   QWidget* page) {
    auto* dialog = new StockAdjustmentDialog(store, item, kind, page);
    AppDialogOptions options;
    options.maxWidth = 460;
    // The caller receives the dialog, not the AppDialog wrapping it.
    AppDialog::show(page, dialog, options);
    return dialog;
}

StockAdjustmentDialog::StockAdjustmentDialog(InventoryProvider& store, const Item& item, const QString& kind,
                                             QWidget* page, QWidget* parent)
    : QWidget(parent), store_(store), form_(item, kind), page_(page) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    auto* title = new QLabel(form_.title(), this);
    title->setWordWrap(true);
    Look::setFont(title, 18, true);
    column->addWidget(title);

    auto* panel = new QWidget(this);
    panel->setAttribute(Qt::WA_StyledBackground);
    Look::setKind(panel, QStringLiteral("tonal"));
    auto* panelRow = new QHBoxLayout(panel);
    panelRow->setContentsMargins(14, 10, 14, 10);
    // The stock label's wording depends on the store's stock governance mode.
    panelRow->addWidget(new QLabel(StockAdjustmentForm::stockLabel(store_.settings().stockGovernanceMode), panel));
    panelRow->addStretch(1);
    auto* stock = new QLabel(store_.formatQty(item.stockQuantity) + QLatin1Char(' ') + item.unit(), panel);
    Look::setFont(stock, 16, true);
    panelRow->addWidget(stock);
    column->addWidget(panel);

    // The quantity field always starts empty and uses the quantity number rule.
    quantity_ = field(form_.quantityLabel(), {}, TypedNumber::quantity, this);
    quantity_->setObjectName(QStringLiteral("adjustQuantity"));
    column->addWidget(quantity_);
    if (form_.showsSupplier()) {
        // Kept (hidden) when costing is off, so a purchase carries the item's cost price.
        unitCost_ = field(QStringLiteral("Unit Cost Price"), form_.unitCostText, TypedNumber::money, this);
        unitCost_->setObjectName(QStringLiteral("adjustUnitCost"));
        unitCost_->setVisible(form_.showsUnitCost(store_.settings().isCostingEnabled));
        column->addWidget(unitCost_);
        // Only a return marks the supplier as required. Any rejection of a missing supplier
        // happens in the form when it confirms.
        column->addWidget(new QLabel(QStringLiteral("Supplier ") + (kind == StockAdjustmentForm::ret
                                                                           ? QStringLiteral("(Required)")
                                                                           : QStringLiteral("(Optional)")),
                                     this));
        supplier_ = new QComboBox(this);
        supplier_->setMinimumHeight(38);
        supplier_->setPlaceholderText(QStringLiteral("Choose a supplier..."));
        // Suppliers are added in the store's order, so a combo index is also an index into
        // store_.suppliers(). A supplier without an id is stored with the id 0.
        for (const auto& s : store_.suppliers()) supplier_->addItem(s.name, QVariant::fromValue(s.id.value_or(0)));
        // No supplier is chosen until the user picks one.
        supplier_->setCurrentIndex(-1);
        connect(supplier_, &QComboBox::activated, this, [this](int index) {
            // Only a user's pick sets form_.supplier, and an index outside the store's list is
            // ignored.
            if (index >= 0 && index < store_.suppliers().size()) form_.supplier = store_.suppliers()[index];
        });
        column->addWidget(supplier_);
    }
    if (form_.showsReturnReason()) {
        // A return and spoilage share reason_, so confirm reads a single reason field.
        reason_ = field(QStringLiteral("Return Reason (e.g. Defective, Wrong Item)"), {}, std::nullopt, this);
        column->addWidget(reason_);
    }
    if (form_.showsSpoilageReason()) {
        reason_ = field(QStringLiteral("Reason (Required: e.g. Expired, Broken)"), {}, std::nullopt, this);
        column->addWidget(reason_);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = BoStyle::button(QStringLiteral("CANCEL"), QStringLiteral("neutral-text"), this);
    confirm_ = BoStyle::button(form_.confirmLabel(), QStringLiteral("primary"), this);
    connect(cancel, &QPushButton::clicked, this, [this] {
        closeDialog(this);
    });
    connect(confirm_, &QPushButton::clicked, this, &StockAdjustmentDialog::confirm);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm_);
    column->addLayout(buttons);
}

void StockAdjustmentDialog::confirm() {
    // The form gets only text and does its own parsing and checks.
    form_.quantityText = quantity_->text();
    if (unitCost_) form_.unitCostText = unitCost_->text();
    // Kinds without a reason field send an empty reason.
    form_.reasonText = reason_ ? reason_->text() : QString();
    // The current time comes from Clock, so the adjustment carries the moment of confirmation.
    const auto outcome = form_.confirm(Clock::instance().now());
    // The page is read into a local before any closing, so the calls after closeDialog use no
    // member of this dialog.
    QWidget* page = page_;
    switch (outcome.kind) {
    case StockAdjustmentForm::Outcome::refused:
        // A refused input keeps the dialog open so the user can correct it.
        MessageBar::error(page, outcome.message);
        return;
    case StockAdjustmentForm::Outcome::noDiscrepancy:
        // When nothing would change, the dialog closes and the form's message is shown on the page
        // as information.
        closeDialog(this);
        MessageBar::info(page, outcome.message);
        return;
    case StockAdjustmentForm::Outcome::record:
        // The write starts before the dialog closes. Its errors reach the page only through the
        // guarded pointer.
        startDetached(record(store_, outcome.adjustment, QPointer<QWidget>(page)));
        closeDialog(this);
        return;
    }
}
