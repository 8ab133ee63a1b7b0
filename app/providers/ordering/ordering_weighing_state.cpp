/*
 * Backs the ordering terminal's weighing dialog. The weight comes from the selected scale only
 * when the store's scales system and the pre-order scale option are both on, else from the typed
 * text, and the prices, the estimate and the customer display all follow from it. confirm hands
 * the line to the pre-order screen once. close, also run by the destructor, sets the closing flag
 * so later display feeds stop, and hides the display's weight. The screen and the scale are
 * guarded pointers, so one that is destroyed reads as absent.
 */
#include "providers/ordering/ordering_weighing_state.h"

#include <algorithm>

#include "providers/devices/scale_test_provider.h"
#include "providers/ordering/pre_order_screen_state.h"
#include "providers/store/inventory_provider.h"
#include "providers/till/pos_screen_state.h"
#include "services/display/customer_display_service.h"
#include "support/async.h"
#include "support/number_text.h"
#include "support/typed_number.h"

OrderingWeighingState::OrderingWeighingState(PreOrderScreenState& screen, Item item, bool useScaleInPreOrder,
                                             ScaleTestProvider* scales, TillLabelPrinter* labels)
    : screen_(&screen), scales_(scales), labels_(labels), item_(std::move(item)),
      useScaleInPreOrder_(useScaleInPreOrder) {
    // The price field starts at the offer price when there is one, so a service item's editable
    // price defaults to it.
    priceController_.setText(numberText(unitPrice()));
}

OrderingWeighingState::~OrderingWeighingState() { close(); }

bool OrderingWeighingState::usesScale() const {
    return screen_ && screen_->store().settings().isScalesSystemEnabled && useScaleInPreOrder_;
}

double OrderingWeighingState::weight() const {
    // A scale in use but no scale provider reads as 0; a negative net weight, such as -0.02 after
    // a tare, is clamped to 0.
    if (usesScale()) return scales_ ? std::max(0.0, scales_->netWeight()) : 0.0;
    return TypedNumber::read(weightController_.text(), TypedNumber::quantity).value_or(0);
}

double OrderingWeighingState::linePrice() const {
    // Only service items take the typed price; text that does not read gives 0, so the estimate
    // then shows KSh 0.
    if (!item_.isService) return unitPrice();
    return TypedNumber::read(priceController_.text(), TypedNumber::money).value_or(0);
}

QString OrderingWeighingState::unitPriceText() const {
    return QStringLiteral("KSh ") + screen_->store().formatMoney(unitPrice()) + QStringLiteral(" per kg");
}

QString OrderingWeighingState::weightText() const {
    // Without a scale provider or live data the weight shows as dashes, even when a typed weight
    // exists.
    if (!scales_ || !scales_->isDataFlowing()) return QStringLiteral("----- kg");
    return toFixed(weight(), scales_->decimals()) + QStringLiteral(" kg");
}

bool OrderingWeighingState::isStable() const { return usesScale() && scales_ && scales_->isStable(); }

QString OrderingWeighingState::estimateText() const {
    return QStringLiteral("KSh ") + screen_->store().formatMoney(weight() * linePrice());
}

QString OrderingWeighingState::confirmText() const {
    return screen_->store().settings().labelPrintingMode ? QStringLiteral("PRINT LABEL(s)")
                                                          : QStringLiteral("CONFIRM ADD");
}

bool OrderingWeighingState::showsLabelButton() const {
    const auto& cashier = screen_->store().currentCashier();
    return usesScale() && cashier && cashier->role == CashierRole::admin;
}

bool OrderingWeighingState::canPrintLabel() const { return labels_ && labels_->isLabelConnected(); }

void OrderingWeighingState::setTypedWeight(const QString& text) {
    weightController_.setText(text);
    feedDisplay();
}

void OrderingWeighingState::feedDisplay() {
    if (isClosing_ || !screen_) return;
    const double w = weight();
    const double price = linePrice();
    CustomerDisplayService::showWeight(item_.name, toFixed(w, 3), screen_->store().formatMoney(price),
                                       screen_->store().formatMoney(w * price), true);
}

void OrderingWeighingState::hideDisplay() { CustomerDisplayService::showWeight({}, {}, {}, {}, false); }

bool OrderingWeighingState::confirm() {
    // The closing flag makes a second tap return false, so the line is added only once.
    if (isClosing_ || !canConfirm() || !screen_) return false;
    isClosing_ = true;
    hideDisplay();
    std::optional<double> customPrice;
    // A service line passes its typed price, which is none when the text does not read; other
    // items pass none.
    if (item_.isService) customPrice = TypedNumber::read(priceController_.text(), TypedNumber::money);
    screen_->_addToCart(item_, weight(), customPrice);
    return true;
}

void OrderingWeighingState::printLabel() {
    if (!labels_ || !screen_ || !scales_) return;
    // The label always uses the scale's net weight, even when the dialog works on a typed weight.
    const double w = std::max(0.0, scales_->netWeight());
    const double price = linePrice();
    // An absent or empty barcode falls back to the item code.
    const QString barcode = item_.barcode && !item_.barcode->isEmpty() ? *item_.barcode : item_.code;
    startDetached(labels_->printLabel(barcode, item_.code, item_.name, screen_->store().settings().storeName,
                                      QStringLiteral("kg"), w * price, price, w, false),
                  QStringLiteral("Label printing failed:"));
}

void OrderingWeighingState::close() {
    isClosing_ = true;
    hideDisplay();
}
