/*
 * Routes scanned codes either to the cart or, while a pre-order is being fulfilled, to order
 * validation. Key events go to scanner_, and each completed code runs dispatchCode inside a
 * detached task that turns exceptions into toasts. dispatchCode tries an order barcode first, then
 * a weight barcode, then a plain item code or barcode; the first match ends the dispatch.
 * Fulfilment mode means only that the store has an active pre-order, and it switches scans from
 * adding lines to validating them.
 */
#include <QDebug>

#include "models/pre_order.h"
#include "providers/till/pos_screen_state.h"
#include "providers/store/inventory_provider.h"
#include "providers/till/weight_barcode.h"
#include "services/beep_service.h"
#include "support/app_error.h"
#include "support/async.h"
#include "support/number_text.h"

bool PosScreenState::isFulfilmentMode() const { return store_.activePreOrder().has_value(); }

bool PosScreenState::_handleGlobalKeyEvent(const ScannerInputBuffer::KeyEvent& event,
                                           ScannerInputBuffer::Context context) {
    // The scanner type always comes from settings, whatever the caller put in the context.
    context.cameraScanner = store_.settings().barcodeScannerType == BarcodeScannerType::camera;
    const auto result = scanner_.handleKey(event, context);
    // A code comes back only when the buffer holds a complete scan; handled tells whether the
    // scanner used the key.
    if (result.code) startDetached(_processScannedBarcode(*result.code));
    return result.handled;
}

QCoro::Task<> PosScreenState::_processScannedBarcode(QString code) {
    // The look-ups are plain calls on the synchronous store, so the dispatch runs to its end here.
    try {
        dispatchCode(code);
    } catch (const std::exception& e) {
        qWarning().noquote() << "Scan dispatch failed:" << e.what();
        emit toast(errorText(e), true);
    } catch (...) {
        emit toast(QStringLiteral("Unknown error"), true);
    }
    co_return;
}

void PosScreenState::beep() { startDetached(BeepService::beep()); }

std::optional<Item> PosScreenState::findItemForCode(const QString& code) {
    // A local catalogue item that matches by code or barcode wins; the store's barcode lookup is
    // used only when none matches.
    for (const auto& item : store_.items())
        if (item.code == code || (item.barcode && *item.barcode == code)) return item;
    return store_.findItemByBarcode(code);
}

void PosScreenState::attachOrderMember(const PreOrder& order) {
    // An order without a phone leaves the selected member unchanged.
    if (!order.memberPhone || order.memberPhone->isEmpty()) return;
    setSelectedMember(store_.findMemberByPhone(*order.memberPhone));
}

void PosScreenState::dispatchCode(const QString& code) {
    if (refuseWhilePaying()) return;
    // An ORD- code that finds no order is not refused; it falls through to the weight and item
    // lookups below.
    if (code.startsWith(QLatin1String("ORD-"))) {
        if (const auto order = store_.findPreOrderByBarcode(code)) {
            if (order->status == QLatin1String("Completed")) {
                emit toast(QStringLiteral("Order already completed"), true);
                return;
            }
            if (order->status == QLatin1String("Cancelled")) {
                emit toast(QStringLiteral("Order was cancelled"), true);
                return;
            }
            beep();
            // Fulfilment is activated first, then the order's lines are copied into the cart and
            // its member is selected.
            store_.activatePreOrderFulfillment(*order);
            takeOverPreOrderLines(*order);
            attachOrderMember(*order);
            emit toast(QStringLiteral("Order %1 activated for validation").arg(order->orderBarcode), false);
            return;
        }
    }

    // A weight barcode whose item is unknown returns false, so the whole code is still tried as an
    // item code.
    if (dispatchWeightBarcode(code)) return;

    const auto item = findItemForCode(code);
    if (!item) {
        emit toast(QStringLiteral("Product not found: ") + code, true);
        return;
    }
    beep();
    // Outside fulfilment, weighted items open the weighing dialog and counted items add one piece.
    if (!isFulfilmentMode()) {
        if (item->isWeighted)
            emit weighingRequested(*item, false);
        else if (_addToCart(*item, 1.0))
            emit toast(QStringLiteral("Added: ") + item->name, false);
        return;
    }
    // A counted item is validated one piece per scan; a weighted one is validated with 0 here, and
    // its weight is taken in the weighing dialog opened below.
    if (!store_.validateScannedItem(item->id.value_or(0), item->isWeighted ? 0.0 : 1.0)) {
        emit toast(QStringLiteral("Item not in order or already validated"), true);
        return;
    }
    if (item->isWeighted)
        emit weighingRequested(*item, true);
    else
        emit toast(QStringLiteral("Validated: ") + item->name, false);
}

bool PosScreenState::dispatchWeightBarcode(const QString& code) {
    const auto barcode = WeightBarcode::parse(code);
    if (!barcode) return false;
    const auto item = findItemForCode(barcode->itemKey);
    if (!item) return false;  // looked up whole
    // The quantity encoded in the barcode is used as is, with no weighing dialog.
    const double quantity = barcode->quantity();
    beep();
    if (!isFulfilmentMode()) {
        if (_addToCart(*item, quantity)) {
            const QString amount = item->isWeighted ? toFixed(quantity, 3) + QStringLiteral(" kg")
                                                    : toFixed(quantity, 0) + QStringLiteral(" pcs");
            emit toast(QStringLiteral("Added: %1 (%2)").arg(item->name, amount), false);
        }
        return true;
    }
    if (store_.validateScannedItem(item->id.value_or(0), quantity))
        emit toast(QStringLiteral("Validated: ") + item->name, false);
    else
        emit toast(QStringLiteral("Item not in order or already validated"), true);
    return true;
}

bool PosScreenState::takeOverActivePreOrder() {
    const auto& active = store_.activePreOrder();
    // Takes over only when an order is active and the cart is empty, so existing lines are never
    // mixed with the order's.
    if (!active || !cart_.isEmpty()) return false;
    const PreOrder order = *active;
    takeOverPreOrderLines(order);
    attachOrderMember(order);
    return true;
}
