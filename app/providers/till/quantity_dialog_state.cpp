/*
 * Holds the state of the till's quantity dialog and turns its confirm into a cart add or an order
 * validation on the shared PosScreenState. The constructor fixes the unit price and fills both
 * fields. confirm reads the fields, sets a message for each one that does not read, and then acts
 * once: isProcessing_ stays set after a successful confirm, so a second press does nothing.
 */
#include "providers/till/quantity_dialog_state.h"

#include "providers/store/inventory_provider.h"
#include "providers/store/money_format.h"
#include "providers/till/pos_screen_state.h"
#include "services/beep_service.h"
#include "support/app_error.h"
#include "support/async.h"
#include "support/number_text.h"
#include "support/typed_number.h"

QuantityDialogState::QuantityDialogState(PosScreenState& pos, Item item, bool isValidation,
                                         std::optional<double> initialQty)
    : pos_(pos), item_(std::move(item)), isValidation_(isValidation) {
    // The same price rule as the cart uses: the offer price first, the list price otherwise.
    unitPrice_ = item_.offerPrice.value_or(item_.price);
    // Without an initial quantity, the field starts at 1.
    quantityController_.setText(initialQty ? formatQty(*initialQty) : QStringLiteral("1"));
    unitPriceController_.setText(numberText(unitPrice_));
}

QString QuantityDialogState::unitPriceText() const {
    return QStringLiteral("KSh ") + pos_.store().formatMoney(unitPrice_) + QStringLiteral(" per pc");
}

bool QuantityDialogState::showsLabelBox() const {
    return pos_.store().settings().labelPrintingMode && !isValidation_;
}

QString QuantityDialogState::quantityLabel() const {
    return isValidation_ ? QStringLiteral("Validate Quantity") : QStringLiteral("Enter Quantity");
}

QString QuantityDialogState::confirmText() const {
    if (isValidation_) return QStringLiteral("CONFIRM VALIDATION");
    // Label mode changes the wording only outside validation.
    if (pos_.store().settings().labelPrintingMode) return QStringLiteral("PRINT LABEL(s)");
    return QStringLiteral("ADD TO CART");
}

bool QuantityDialogState::confirm() {
    if (isProcessing_) return false;
    const QString quantityText = quantityController_.text();
    std::optional<double> quantity = TypedNumber::read(quantityText, TypedNumber::quantity);
    if (quantityText.trimmed().isEmpty()) quantity = 1;  // a cleared field counts one piece
    // Errors are worked out again on each confirm, so a field fixed since the last try loses its
    // message.
    quantityError_ = quantity ? QString() : kQuantityError;
    std::optional<double> customPrice;
    unitPriceError_.clear();
    if (showsUnitPriceField() && !unitPriceController_.text().trimmed().isEmpty()) {
        // A cleared price sells at the catalogue price.
        customPrice = TypedNumber::read(unitPriceController_.text(), TypedNumber::money);
        if (!customPrice) unitPriceError_ = kUnitPriceError;
    }
    if (!quantity || !unitPriceError_.isEmpty()) return false;
    // A zero, negative or NaN quantity keeps the dialog open without any message.
    if (!(*quantity > 0)) return false;

    isProcessing_ = true;
    try {
        if (isValidation_) {
            // A refusal shows in the cart line's validated figures, not here.
            pos_.store().validateScannedItem(item_.id.value_or(0), *quantity);
            startDetached(BeepService::beep());
        } else {
            // The add's own refusals show as toasts; the dialog closes either way.
            pos_._addToCart(item_, *quantity, customPrice);
        }
    } catch (const std::exception& e) {
        // The dialog must not stay locked: it closes and the failure is shown.
        isProcessing_ = false;
        emit pos_.toast(errorText(e), true);
    }
    return true;
}
