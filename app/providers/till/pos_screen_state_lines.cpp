/*
 * Removes cart lines and changes their prices, each in two steps. A const method builds the dialog
 * data for a line index, and a second method applies the answer by the line's key, so the right
 * line is found even if the cart changed while the dialog was open. For non-service lines, a new
 * price must stay between a minimum set by the maximum discount and a maximum set by the surcharge
 * settings.
 */
#include "providers/till/pos_screen_state.h"
#include "providers/store/inventory_provider.h"
#include "support/number_text.h"
#include "support/typed_number.h"

namespace {
// Typed prices that differ from a limit by less than this still count as on it.
constexpr double kPriceTolerance = 0.001;
}  // namespace

std::optional<LineRemovalDialog> PosScreenState::_voidItem(int index) const {
    // An out-of-range index gives no dialog.
    if (index < 0 || index >= cart_.size()) return std::nullopt;
    const auto& line = cart_.at(index);
    return LineRemovalDialog{line.key(), QStringLiteral("Remove Item?"),
                             QStringLiteral("Remove %1 from cart?").arg(line.name())};
}

void PosScreenState::removeLine(quint64 lineKey) {
    if (refuseWhilePaying()) return;
    const int index = indexOfLine(lineKey);
    if (index < 0) return;
    QList<CartLine> lines = cart_;
    // Works on a copy and replaces the whole cart through setCart.
    lines.removeAt(index);
    const bool emptied = lines.isEmpty();
    setCart(std::move(lines));
    // Removing the last line also collapses the cart view.
    if (emptied) setCartExpanded(false);
}

std::optional<PriceAdjustmentDialog> PosScreenState::_applyDiscount(int index) const {
    if (index < 0 || index >= cart_.size()) return std::nullopt;
    const auto& line = cart_.at(index);
    // Lines taken over from an order carry no base price; their price stands in for it.
    const double base = line.originalPrice().value_or(line.price());
    const double maxDiscount = store_.settings().maxDiscountPercentage;
    PriceAdjustmentDialog dialog;
    dialog.lineKey = line.key();
    dialog.title = QStringLiteral("Set Price: ") + line.name();
    dialog.originalPriceText = QStringLiteral("Original Price: KSh ") + store_.formatMoney(base);
    dialog.priceText = toFixed(line.price(), 2);
    dialog.originalPrice = base;
    // Example: a base of 200 with a 10% maximum discount gives a minimum of 180, rounded by
    // formatAmount.
    dialog.minPrice = store_.formatAmount(base * (1 - maxDiscount / 100));
    return dialog;
}

bool PosScreenState::updateLinePrice(const PriceAdjustmentDialog& dialog, const QString& text) {
    if (refuseWhilePaying()) return true;  // the dialog closes; the line keeps its price
    const int index = indexOfLine(dialog.lineKey);
    if (index < 0) return true;  // removed meanwhile: nothing left to price
    const auto& settings = store_.settings();
    const double base = dialog.originalPrice;
    double price = base;  // a cleared field puts the base price back
    if (!text.trimmed().isEmpty()) {
        const auto typed = TypedNumber::read(text, TypedNumber::money);
        if (!typed) {
            emit toast(kLinePriceError, true);
            return false;
        }
        price = *typed;
    }
    // Service lines skip both limits and are never flagged as discounted or surcharged.
    const bool isService = cart_.at(index).isService();

    if (!isService) {
        // Example: a minimum of 180 still accepts 179.9995 within the tolerance but refuses
        // 179.99.
        if (price < dialog.minPrice - kPriceTolerance) {
            emit toast(QStringLiteral("Price too low! Max discount is %1% (Min Price: KSh %2)")
                           .arg(numberText(settings.maxDiscountPercentage), store_.formatMoney(dialog.minPrice)),
                       true);
            return false;
        }
        if (price > base + kPriceTolerance) {
            if (!settings.allowSurcharge) {
                emit toast(QStringLiteral("Surcharging is disabled in settings"), true);
                return false;
            }
            // Example: a base of 200 with a 5% surcharge limit allows prices up to 210.
            const double maxPrice = store_.formatAmount(base * (1 + settings.maxSurchargePercentage / 100));
            if (price > maxPrice + kPriceTolerance) {
                emit toast(QStringLiteral("Price too high! Max surcharge is %1% (Max Price: KSh %2)")
                               .arg(numberText(settings.maxSurchargePercentage), store_.formatMoney(maxPrice)),
                           true);
                return false;
            }
        }
    }

    QList<CartLine> lines = cart_;
    CartLine& line = lines[index];
    // The limits were checked against the typed price; the line stores the rounded one.
    line.setPrice(store_.formatAmount(price));
    // Both flags compare against the dialog's base price, so a price within the tolerance of the
    // base clears both.
    line.setDiscounted(!isService && price < base - kPriceTolerance);
    line.setSurcharged(!isService && price > base + kPriceTolerance);
    setCart(std::move(lines));
    return true;
}
