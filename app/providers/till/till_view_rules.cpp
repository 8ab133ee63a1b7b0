/*
 * Turns window sizes, settings and item data into what the sale screen draws, with no state of its
 * own, so each answer depends only on its arguments. Callers work out isWideLayout and isTablet
 * first and pass those flags into gridColumns and cardAspect. ProductCard::of gathers a card's
 * stock, price and offer texts in one call, and preOrderButtons decides which floating buttons
 * show.
 */
#include "providers/till/till_view_rules.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "support/number_text.h"

namespace till_view {

bool isWideLayout(int width, bool useExtractableCart) { return width > 950 && !useExtractableCart; }

bool isTablet(int width, int height) { return std::min(width, height) > 600; }

int gridColumns(int gridCountSetting, double uiScale, bool wide, bool tablet) {
    if (gridCountSetting >= 1) return gridCountSetting;
    // Example: wide at scale 1.25 gives 6 / 1.25 = 4.8, plus 0.5 floored to 5 columns; a phone at
    // scale 0.4 gives 7.5 floored to 7, then clamped to 6.
    const double base = wide ? 6 : (tablet ? 5 : 3);
    // A zero or negative scale counts as 1 so the division stays finite.
    const double scale = uiScale > 0 ? uiScale : 1.0;
    const int n = static_cast<int>(std::floor(base / scale + 0.5));
    return std::clamp(n, 1, 6);
}

double cardAspect(double uiScale, bool wide) { return (wide ? 0.75 : 0.72) * uiScale; }

QString quantityText(double qty, bool weighted) {
    if (weighted) return toFixed(qty, 3);
    // The 1e15 bound keeps the cast inside qint64's range; 2.0 prints as "2".
    if (qty == std::floor(qty) && std::abs(qty) < 1e15) return QString::number(static_cast<qint64>(qty));
    static const QRegularExpression trailing(QStringLiteral("\\.?0+$"));
    // Example: 2.5 becomes "2.500", then "2.5" once the trailing zeros go.
    return toFixed(qty, 3).remove(trailing);
}

ProductCard ProductCard::of(const Item& item, bool labelPrintingMode, const MoneyFormat& money) {
    ProductCard card;
    // Any one of a service item, allowed understock, label printing mode or auto build keeps the
    // card sellable at zero stock.
    card.outOfStock = !item.isService && item.stockQuantity <= 0 && !item.allowUnderstock && !labelPrintingMode &&
                      !item.autoBuildEnabled;
    // An offer equal to or above the price does not count as a sale and shows no offer text.
    card.onSale = item.offerPrice.has_value() && *item.offerPrice < item.price;
    if (!item.isService) {
        const double available = item.availableQuantity();
        const auto amount = [&](double q) {
            return item.isWeighted ? toFixed(q, 1) + QStringLiteral(" kg") : toFixed(q, 0) + QStringLiteral(" ");
        };
        // The badge uses availableQuantity rather than stockQuantity, and a reserved amount gets
        // its own line.
        card.stockBadge = amount(available);
        card.stockBadgeWarn = available <= 0;
        if (item.reservedQuantity > 0) card.reservedLine = QStringLiteral("Res: ") + amount(item.reservedQuantity);
    }
    // A barcode is shown only when present and non-empty; otherwise the item code is shown.
    card.codeBadge = item.barcode && !item.barcode->isEmpty() ? *item.barcode : item.code;
    const QString unit = item.isWeighted ? QStringLiteral("/kg") : QStringLiteral("/pc");
    card.priceText = QStringLiteral("KSh ") + money.formatMoney(item.price) + unit;
    if (card.onSale) card.offerText = QStringLiteral("KSh ") + money.formatMoney(*item.offerPrice) + unit;
    return card;
}

QString storeNameLine(const QString& storeName) { return storeName.toUpper(); }

QString cashierLine(const std::optional<QString>& cashierName) {
    return cashierName ? cashierName->toUpper() : QStringLiteral("GUEST");
}

bool canConfirmWeight(double effectiveWeight, bool labelPrintingMode, bool itemWeighted) {
    return effectiveWeight > 0.005 || (labelPrintingMode && !itemWeighted);
}

PreOrderButtons preOrderButtons(bool systemEnabled, int pendingOrders, bool fulfilling, bool wide,
                                const PreOrderPages& pages) {
    PreOrderButtons b;
    // The offset is set before the early return, so it holds even with the pre-order system off.
    b.bottom = wide ? 20 : 100;
    if (!systemEnabled) return b;
    b.newOrder = pages.ordering;
    b.kiosk = pages.kiosk;
    // Example: board page on, 3 pending orders, none being fulfilled gives the board button with
    // badge "3".
    b.orderBoard = pages.board && pendingOrders > 0 && !fulfilling;
    if (b.orderBoard) b.badge = QString::number(pendingOrders);
    return b;
}

}  // namespace till_view
