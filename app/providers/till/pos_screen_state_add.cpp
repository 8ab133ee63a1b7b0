/*
 * Adds catalogue items to the till's cart, or prints labels for them instead when label-printing
 * mode is on. _addToCart is the gate for adding. It refuses while paying or during pre-order
 * fulfilment, sends the item to _handleLabelPrinting in label mode, and checks stock before
 * putting a new line at the top of the cart. When only reserved stock stands in the way, it raises
 * a warning through _showReservedStockWarning, and _bypassReservationAndAddToCart adds the line
 * with no stock check. Label printing runs as a detached coroutine that checks, after every await,
 * that the state still exists.
 */
#include <QCoro/QCoroTimer>
#include <QPointer>
#include <chrono>
#include <cmath>
#include <limits>

#include "models/barcode_rule.h"
#include "providers/till/pos_screen_state.h"
#include "providers/store/inventory_provider.h"
#include "support/async.h"
#include "support/number_text.h"

namespace {

// The price a line sells at: the offer price when the item has one, otherwise its list price.
double unitPriceOf(const Item& item) { return item.offerPrice.value_or(item.price); }

}  // namespace

bool PosScreenState::_addToCart(const Item& item, double quantity, std::optional<double> customPrice) {
    // Recorded before any refusal, so even a refused add counts as till activity.
    store_.recordActivity();
    if (refuseWhilePaying()) return false;
    if (isFulfilmentMode()) {
        emit toast(QStringLiteral("Fulfillment mode: Only ordered items allowed"), true);
        return false;
    }
    if (store_.settings().labelPrintingMode) {
        // The label job runs detached and the cart is left alone, so false tells the caller that
        // nothing was added.
        startDetached(_handleLabelPrinting(item, quantity), QStringLiteral("Label printing failed:"));
        return false;
    }

    // Service items skip the stock check entirely.
    if (!item.isService) {
        // Lines are matched by name: two items sharing a name count together.
        double inCart = 0;
        for (const auto& line : cart_)
            if (line.name() == item.name) inCart += line.qty();
        // Example: 5 lines' worth of the same name already in the cart plus 3 more gives requested
        // 8. With available 7 the checks below run, and with stockQuantity 10 the sale is blocked
        // only by reserved stock.
        const double requested = inCart + quantity;
        const double available = item.availableQuantity();
        if (requested > available) {
            if (item.autoBuildEnabled) {
                // Auto-build items pass when the store can build the whole requested amount, not
                // only the new quantity; allowUnderstock is not consulted for them.
                if (!store_.canAutoBuild(item.id.value_or(0), requested)) {
                    emit toast(QStringLiteral("Insufficient components to build %1.").arg(item.name), true);
                    return false;
                }
            } else if (!item.allowUnderstock) {
                if (requested <= item.stockQuantity) {
                    // Only stock promised to pre-orders stands in the way: the cashier may use it.
                    _showReservedStockWarning(item, quantity);
                    return false;
                }
                emit toast(QStringLiteral("Insufficient stock for %1. Available: %2")
                               .arg(item.name, toFixed(available, item.isWeighted ? 3 : 0)),
                           true);
                return false;
            }
        }
    }

    const double unitPrice = unitPriceOf(item);
    // A custom price applies only to services and is rounded by formatAmount; goods always take
    // the unit price, whatever customPrice holds.
    const double price = item.isService && customPrice ? store_.formatAmount(*customPrice) : unitPrice;
    auto line = CartLine::fromItem(item, quantity, price);
    // The new line goes ahead of the existing ones, so the newest add shows at the top; lines for
    // the same item are not merged.
    QList<CartLine> lines;
    lines.reserve(cart_.size() + 1);
    lines.append(std::move(line));
    lines.append(cart_);
    setCart(std::move(lines));
    markAdded(item.id.value_or(0));
    emit toast(item.name + QStringLiteral(" added to cart"), false);
    return true;
}

void PosScreenState::_showReservedStockWarning(const Item& item, double quantity) {
    // The warning shows weighted quantities with three decimals and others with one, each followed
    // by the item's unit.
    const int decimals = item.isWeighted ? 3 : 1;
    const QString unit = item.unit();
    auto amount = [&](double q) { return toFixed(q, decimals) + QLatin1Char(' ') + unit; };
    ReservedStockWarning w;
    w.item = item;
    w.quantity = quantity;
    w.title = QStringLiteral("Reserved Stock Alert");
    w.heading = QStringLiteral("Insufficient AVAILABLE stock for %1.").arg(item.name);
    w.physicalStock = QStringLiteral("Physical Stock: ") + amount(item.stockQuantity);
    w.reserved = QStringLiteral("Reserved (Pre-Orders): ") + amount(item.reservedQuantity);
    w.availableToSell = QStringLiteral("Available to Sell: ") + amount(item.availableQuantity());
    w.note = QStringLiteral(
        "Selling this will dip into stock reserved for existing pre-orders. Do you wish to proceed?");
    // Nothing is added here; this method only emits the request.
    emit reservedStockWarningRequested(w);
}

// Skips every stock check and always uses the unit price. Only the payment guard is applied again;
// fulfilment and label modes are not checked.
void PosScreenState::_bypassReservationAndAddToCart(const Item& item, double quantity) {
    if (refuseWhilePaying()) return;
    QList<CartLine> lines;
    lines.reserve(cart_.size() + 1);
    lines.append(CartLine::fromItem(item, quantity, unitPriceOf(item), false));
    lines.append(cart_);
    setCart(std::move(lines));
    markAdded(item.id.value_or(0));
    emit toast(item.name + QStringLiteral(" added (Reserved stock used)"), true);
}

QCoro::Task<> PosScreenState::_handleLabelPrinting(Item item, double quantity) {
    // The state may be destroyed while the coroutine waits; self then turns null, and each step
    // after an await checks it before emitting.
    QPointer<PosScreenState> self(this);
    TillLabelPrinter* printer = labelPrinter_;
    if (!printer || !printer->isLabelConnected()) {
        emit toast(QStringLiteral("Label printer is not connected!"), true);
        co_return;
    }
    // A quantity no label count or weight can stand for (inf, NaN, past the int range) prints nothing.
    if (!std::isfinite(quantity) || (!item.isWeighted && std::trunc(quantity) > std::numeric_limits<int>::max())) {
        emit toast(QStringLiteral("Label printing failed: Quantity out of range: ") + QString::number(quantity), true);
        co_return;
    }
    // Counted items print one label per whole piece, with at least one: 3.7 prints 3 and 0.4
    // prints 1. Weighted items print a single label carrying the weight.
    const int count = item.isWeighted ? 1 : static_cast<int>(std::max(1.0, std::trunc(quantity)));
    const BarcodeRule rule = item.isWeighted ? printer->weightedBarcodeRule() : printer->pcsBarcodeRule();
    const double unitPrice = unitPriceOf(item);
    // A weighted label carries the price of the weighed amount, so 0.25 kg at 800 gives 200; a
    // counted label carries one piece's price.
    const double totalPrice = item.isWeighted ? unitPrice * quantity : unitPrice;
    const double weight = item.isWeighted ? quantity : 1.0;
    const Json values{{"itemCode", str(item.code)},
                      {"barcode", item.barcode ? Json(str(*item.barcode)) : Json()},
                      {"totalPrice", totalPrice},
                      {"weight", weight}};
    QString barcode;
    try {
        barcode = rule.generate(values);
    } catch (const BarcodeError&) {
        // A rule that cannot give a valid code for this item prints its own barcode instead.
        barcode.clear();
    }
    // An empty result falls back the same way as a failed rule: to the item's own barcode, or to
    // its code when the barcode is absent or empty.
    if (barcode.isEmpty()) {
        if (item.barcode && !item.barcode->isEmpty())
            barcode = *item.barcode;
        else
            barcode = item.code;
    }
    QString unit = QStringLiteral("PC");
    if (item.isWeighted) unit = QStringLiteral("kg");
    const QString storeName = store_.settings().storeName;

    for (int i = 0; i < count; ++i) {
        // The first label prints without the offset flag and every later one with it.
        const bool applyOffset = i > 0;
        try {
            co_await printer->printLabel(barcode, item.code, item.name, storeName, unit, totalPrice, unitPrice, weight,
                                         applyOffset);
        } catch (const std::exception& e) {
            // The cashier must see a label that did not print, not only the console.
            if (self) emit toast(QStringLiteral("Label printing failed: ") + QString::fromUtf8(e.what()), true);
            co_return;
        }
        if (!self) co_return;
        // With several labels, a 50 ms pause follows each one, the last included; a single label
        // gets no pause.
        if (count > 1) {
            const auto pause = std::chrono::milliseconds(50);
            co_await QCoro::sleepFor(pause);
            if (!self) co_return;
        }
    }
    // Reached only when every label has printed and the state still exists.
    const QString message = QStringLiteral("Printed %1 label(s) for %2").arg(count).arg(item.name);
    emit toast(message, false);
}
