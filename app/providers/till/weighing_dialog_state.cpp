/*
 * Works out what the weighing dialog shows and allows for one item, reading the store settings and
 * cashier through PosScreenState and the live weight through an optional scale provider.
 * effectiveWeight feeds the panel, the estimate, the confirm rule and the customer display mirror.
 * confirm sets the processing flag and closes before adding, so a second press does nothing and
 * the display stops mirroring.
 */
#include "providers/till/weighing_dialog_state.h"

#include <algorithm>

#include "providers/devices/scale_test_provider.h"
#include "providers/store/inventory_provider.h"
#include "providers/till/pos_screen_state.h"
#include "providers/till/till_view_rules.h"
#include "services/devices/scale_frames.h"
#include "services/display/customer_display_service.h"
#include "support/app_error.h"
#include "support/async.h"
#include "support/number_text.h"
#include "support/typed_number.h"

WeighingDialogState::WeighingDialogState(PosScreenState& pos, Item item, bool isValidation, ScaleTestProvider* scales)
    : pos_(pos), scales_(scales), item_(std::move(item)), isValidation_(isValidation) {
    // Read once, so a settings change while the dialog is open does not switch between the scale
    // panel and a typed weight.
    scalesOn_ = pos_.store().settings().isScalesSystemEnabled;
    // The price field starts at the catalogue price, so an untouched service item sells at that
    // price.
    priceController_.setText(numberText(catalogueUnitPrice()));
}

ScaleTestProvider* WeighingDialogState::scales() const { return scales_; }

QString WeighingDialogState::unitPriceText() const {
    return QStringLiteral("KSh ") + pos_.store().formatMoney(catalogueUnitPrice()) + QStringLiteral(" per kg");
}

double WeighingDialogState::unitPriceForTotals() const {
    // Only a service item takes the typed price; every other item ignores the field.
    if (!item_.isService) return catalogueUnitPrice();
    return TypedNumber::read(priceController_.text(), TypedNumber::money).value_or(0);
}

QString WeighingDialogState::weightError() const {
    // With scales on there is no typed weight to complain about.
    if (scalesOn_) return {};
    const QString& text = weightController_.text();
    return text.trimmed().isEmpty() || TypedNumber::read(text, TypedNumber::quantity) ? QString() : kWeightError;
}

QString WeighingDialogState::unitPriceError() const {
    const QString& text = priceController_.text();
    // Only a non-empty service price that does not read gives a message.
    if (!item_.isService || text.trimmed().isEmpty()) return {};
    return TypedNumber::read(text, TypedNumber::money) ? QString() : kUnitPriceError;
}

bool WeighingDialogState::hasLiveWeight() const {
    // An overloaded scale keeps sending frames, but none holds a load that can be sold.
    return scales_ && scales_->isDataFlowing() && !isOverloadFrame(scales_->rawData());
}

double WeighingDialogState::effectiveWeight() const {
    if (scalesOn_) {
        // A silent scale's last reading is not what lies on it now; a negative net (a tare with
        // the load taken off) counts as nothing.
        if (!hasLiveWeight()) return 0;
        return std::max(0.0, scales_->netWeight());
    }
    // Without scales the typed weight is used, and 0 when it does not read, which keeps confirm
    // off.
    return TypedNumber::read(weightController_.text(), TypedNumber::quantity).value_or(0);
}

QString WeighingDialogState::estimateText() const {
    return QStringLiteral("ESTIMATED TOTAL\nKSh ") + pos_.store().formatMoney(estimatedTotal());
}

bool WeighingDialogState::countsOnePiece() const {
    return pos_.store().settings().labelPrintingMode && !item_.isWeighted;
}

QString WeighingDialogState::panelDigits() const {
    if (countsOnePiece()) return QStringLiteral("1 PC");
    // With scales off there is no provider to read, so this also shows dashes unless one piece is
    // counted.
    if (!hasLiveWeight()) return QStringLiteral("-----");
    return toFixed(effectiveWeight(), scales_->decimals());
}

// False with scales off or no scale provider.
bool WeighingDialogState::isStable() const { return scalesOn_ && scales_ && scales_->isStable(); }

QString WeighingDialogState::confirmText() const {
    if (pos_.store().settings().labelPrintingMode) return QStringLiteral("PRINT LABEL(s)");
    if (isValidation_) return QStringLiteral("VALIDATE ITEM");
    return QStringLiteral("CONFIRM ADD");
}

// Example: a weight of 0.004 kg keeps the button off, unless label printing mode counts a
// non-weighted item as one piece.
bool WeighingDialogState::canConfirm() const {
    return !isProcessing_ && unitPriceError().isEmpty() &&
           till_view::canConfirmWeight(effectiveWeight(), pos_.store().settings().labelPrintingMode, item_.isWeighted);
}

bool WeighingDialogState::showsLabelButton() const {
    const auto& cashier = pos_.store().currentCashier();
    // Needs scales on when the dialog opened and an administrator logged in; a guest never sees
    // LABEL.
    return scalesOn_ && cashier && cashier->role == CashierRole::admin;
}

bool WeighingDialogState::canPrintLabel() const {
    TillLabelPrinter* printer = pos_.labelPrinter();
    return scales_ && printer && printer->isLabelConnected();
}

std::optional<QString> WeighingDialogState::orderedQuantityText() const {
    const auto& order = pos_.store().activePreOrder();
    // The first line matching the item is used: a weighted line shows 3 decimals, a counted one
    // shows a whole number.
    if (!isValidation_ || !order) return std::nullopt;
    for (const auto& line : order->items) {
        if (line.itemId != item_.id) continue;
        return QStringLiteral("ORDERED QUANTITY: ") + (item_.isWeighted ? toFixed(line.qty, 3) : toFixed(line.qty, 0)) +
               QLatin1Char(' ') + line.uom;
    }
    return std::nullopt;
}

void WeighingDialogState::close() {
    isClosed_ = true;
    // Empty fields with the flag off take the weight view off the customer display.
    CustomerDisplayService::showWeight({}, {}, {}, {}, false);  // the display's weight view goes
}

void WeighingDialogState::mirrorOnDisplay() const {
    if (isClosed_) return;
    const double weight = effectiveWeight();
    const double unitPrice = unitPriceForTotals();
    const auto& store = pos_.store();
    // The total uses the same weight and price as estimatedTotal, so the display agrees with the
    // dialog's estimate.
    CustomerDisplayService::showWeight(item_.name, toFixed(weight, 3), store.formatMoney(unitPrice),
                                       store.formatMoney(weight * unitPrice), true);
}

bool WeighingDialogState::confirm() {
    if (!canConfirm()) return false;
    // Set before anything else, so a repeated confirm fails canConfirm and canCancel turns false.
    isProcessing_ = true;
    close();
    std::optional<double> customPrice;
    // A cleared price sells at the catalogue price.
    if (item_.isService) customPrice = TypedNumber::read(priceController_.text(), TypedNumber::money);
    // A counted item always adds one piece, whatever the scale reads.
    const double quantity = item_.isWeighted ? effectiveWeight() : 1;
    try {
        if (isValidation_)
            pos_.store().validateScannedItem(item_.id.value_or(0), quantity);
        else
            pos_._addToCart(item_, quantity, customPrice);
    } catch (const std::exception& e) {
        // The dialog must not stay locked: it closes and the failure is shown.
        emit pos_.toast(errorText(e), true);
    }
    // True even when the add threw, because the dialog has already closed.
    return true;
}

void WeighingDialogState::printLabel() {
    if (!scales_) return;
    TillLabelPrinter* printer = pos_.labelPrinter();
    if (!printer) return;
    // The weight on the scale now, by the same rule as a confirm.
    const double weight = hasLiveWeight() ? std::max(0.0, scales_->netWeight()) : 0.0;
    const double unitPrice = unitPriceForTotals();
    // Same code choice as the product card: a non-empty barcode, else the item code.
    const QString barcode = item_.barcode && !item_.barcode->isEmpty() ? *item_.barcode : item_.code;
    // The print task is handed to startDetached with the text that heads its failure message, so
    // the dialog does not wait for it.
    startDetached(printer->printLabel(barcode, item_.code, item_.name, pos_.store().settings().storeName,
                                      QStringLiteral("kg"), weight * unitPrice, unitPrice, weight, false),
                  QStringLiteral("Label printing failed:"));
}
