/*
 * Turns the one-item stock dialog's typed fields into one signed StockAdjustment, and picks the
 * dialog's texts by kind. title and quantityLabel compare kind_ with the four kind strings, and
 * any other text falls through to the stocktake wording. confirm reads the quantity first, then
 * the cost (purchases only), then runs the kind's own checks, and stops at the first refusal with
 * its message.
 */
#include "providers/backoffice/stock_adjustment_form.h"

#include "support/number_text.h"
#include "support/typed_number.h"

StockAdjustmentForm::StockAdjustmentForm(Item item, QString kind) : item_(std::move(item)), kind_(std::move(kind)) {
    // Because the cost field starts filled, a purchase confirmed without touching it records the
    // current cost price.
    unitCostText = numberText(item_.costPrice);
}

QString StockAdjustmentForm::title() const {
    if (kind_ == purchase) return QStringLiteral("Record Purchase: ") + item_.name;
    if (kind_ == ret) return QStringLiteral("Return to Supplier: ") + item_.name;
    if (kind_ == spoilage) return QStringLiteral("Record Spoilage: ") + item_.name;
    return QStringLiteral("Manual Stocktake: ") + item_.name;
}

QString StockAdjustmentForm::quantityLabel() const {
    if (kind_ == purchase) return QStringLiteral("Quantity Added");
    if (kind_ == ret) return QStringLiteral("Quantity Returned (Max: %1)").arg(numberText(item_.stockQuantity));
    if (kind_ == spoilage) return QStringLiteral("Quantity Spoiled");
    return QStringLiteral("Physical Count Found");
}

QString StockAdjustmentForm::confirmLabel() const {
    return kind_ == purchase ? QStringLiteral("UPDATE STOCK") : QStringLiteral("SAVE AUDIT");
}

QString StockAdjustmentForm::stockLabel(const QString& governanceMode) {
    return governanceMode == QLatin1String("unified") ? QStringLiteral("Branch Stock:") : QStringLiteral("Book Stock:");
}

StockAdjustmentForm::Outcome StockAdjustmentForm::confirm(const DateTime& now) const {
    Outcome out;
    const auto read = TypedNumber::read(quantityText, TypedNumber::quantity);
    // Written as !(x > 0), so a NaN is refused along with 0 and negatives. This also means a
    // stocktake count of 0 never gets past here.
    if (!read || !(*read > 0)) {
        out.message = QStringLiteral("Please enter a valid positive number");
        return out;
    }
    const double typed = *read;
    double quantity = typed;
    std::optional<double> cost;
    // Only purchases read a cost; every other kind leaves cost empty and falls back to the item's
    // cost price below.
    if (kind_ == purchase) {
        cost = TypedNumber::read(unitCostText, TypedNumber::money);
        if (!cost) {
            out.message = QStringLiteral("Please enter a valid unit cost");
            return out;
        }
    }
    QString reason;
    if (kind_ == purchase) {
        reason = purchase;
    } else if (kind_ == ret) {
        if (!supplier) {
            out.message = QStringLiteral("Select supplier");
            return out;
        }
        // Returns are capped by book stock: with stock 4, typing 5 is refused and typing 4 records
        // -4.
        if (typed > item_.stockQuantity) {
            out.message = QStringLiteral("Return quantity cannot exceed current stock");
            return out;
        }
        quantity = -typed;
        reason = QStringLiteral("Return to Supplier: ") + supplier->name;
        if (!reasonText.isEmpty()) reason += QStringLiteral(" (") + reasonText + QStringLiteral(")");
    } else if (kind_ == spoilage) {
        if (reasonText.isEmpty()) {
            out.message = QStringLiteral("Provide reason");
            return out;
        }
        quantity = -typed;
        reason = QStringLiteral("Spoilage: ") + reasonText;
    } else {
        // A stocktake records the difference, not the count: stock 10 with a count of 7 gives -3,
        // and a count of 12 gives +2. Equal figures end as noDiscrepancy with no adjustment.
        quantity = typed - item_.stockQuantity;
        reason = QStringLiteral("Stocktake Discrepancy");
        if (quantity == 0) {
            out.kind = Outcome::noDiscrepancy;
            out.message = QStringLiteral("No discrepancy found. Stock matches.");
            return out;
        }
    }
    StockAdjustment& a = out.adjustment;
    // An item without an id is recorded with item id 0.
    a.itemId = item_.id.value_or(0);
    a.itemName = item_.name;
    a.quantity = quantity;
    a.balanceBefore = item_.stockQuantity;
    a.costPrice = cost.value_or(item_.costPrice);
    a.reason = reason;
    a.dateTime = now;
    // The supplier is copied whenever one is set, whatever the kind.
    if (supplier) {
        a.supplierId = supplier->id;
        a.supplierName = supplier->name;
    }
    out.kind = Outcome::record;
    return out;
}
