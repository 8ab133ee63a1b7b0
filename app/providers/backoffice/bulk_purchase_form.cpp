/*
 * Holds the lines of one supplier delivery as typed text and turns them into purchase records.
 * Items are added once each with quantity 1 and their stored cost price. The texts are read as
 * numbers only when they are totalled or checked. The check needs a supplier and at least one
 * line, and either refuses the whole delivery or gives a stock adjustment and a goods receipt line
 * for every line.
 */
#include "providers/backoffice/bulk_purchase_form.h"

#include "support/number_text.h"
#include "support/typed_number.h"

namespace {
// Text that does not read as a number counts as 0, so a half-typed line adds nothing to the total
// instead of failing it.
double readOrZero(const QString& text, const NumberRule& rule) { return TypedNumber::read(text, rule).value_or(0); }
}  // namespace

bool BulkPurchaseForm::addItem(const Item& item) {
    // Two items without an id compare equal here, so only one of them can be added.
    for (const auto& line : lines)
        if (line.item.id == item.id) return false;
    lines.append(Line{item, QStringLiteral("1"), numberText(item.costPrice)});
    return true;
}

void BulkPurchaseForm::removeLine(int index) {
    if (index >= 0 && index < lines.size()) lines.removeAt(index);
}

double BulkPurchaseForm::total() const {
    double sum = 0;
    for (const auto& line : lines)
        sum += readOrZero(line.qty, TypedNumber::quantity) * readOrZero(line.cost, TypedNumber::money);
    return sum;
}

std::optional<QString> BulkPurchaseForm::qtyError(const QString& text) {
    const auto qty = TypedNumber::read(text, TypedNumber::quantity);
    if (qty && *qty > 0) return std::nullopt;
    return QStringLiteral("Enter a quantity above 0");
}

std::optional<QString> BulkPurchaseForm::costError(const QString& text) {
    if (TypedNumber::read(text, TypedNumber::money)) return std::nullopt;
    return QStringLiteral("Enter a valid unit cost");
}

QString BulkPurchaseForm::stockText(const Item& item) {
    return QStringLiteral("Current Stock: %1 %2").arg(numberText(item.stockQuantity), item.unit());
}

BulkPurchaseForm::Outcome BulkPurchaseForm::check(const DateTime& now) const {
    Outcome out;
    // The supplier check comes first, then the empty check, and both return with the default
    // warning severity and ok false.
    if (!supplier) {
        out.message = QStringLiteral("Please select a supplier");
        return out;
    }
    if (lines.isEmpty()) {
        out.message = QStringLiteral("Add at least one item");
        return out;
    }
    for (const auto& line : lines) {
        const auto qty = TypedNumber::read(line.qty, TypedNumber::quantity);
        const auto cost = TypedNumber::read(line.cost, TypedNumber::money);
        // A quantity that reads as 0 or less is refused in the same way as text that does not
        // read.
        if (!qty || !(*qty > 0) || !cost) {
            // The quantity is judged first: quantity "2" with cost "x" gives the cost message, and
            // quantity "0" gives the quantity message whatever the cost holds.
            out.message = (qty && *qty > 0 ? QStringLiteral("Invalid unit cost for ") : QStringLiteral("Invalid quantity for ")) +
                          line.item.name;
            out.severity = Severity::error;
            // Lines before the bad one have already added records, so these are cleared and a
            // refused outcome holds nothing to write.
            out.records.clear();
            out.noteLines.clear();
            return out;
        }
        StockAdjustment a;
        a.itemId = line.item.id.value_or(0);
        a.itemName = line.item.name;
        a.quantity = *qty;
        // The stock held by the item as it was when it was added to the form.
        a.balanceBefore = line.item.stockQuantity;
        a.costPrice = *cost;
        a.reason = QStringLiteral("Purchase");
        a.dateTime = now;
        a.supplierId = supplier->id;
        a.supplierName = supplier->name;
        out.records.append(a);
        out.noteLines.push_back({line.item.name, *qty, *cost});
    }
    out.ok = true;
    out.supplierName = supplier->name.isEmpty() ? QStringLiteral("Unknown") : supplier->name;
    // Every line has read by this point, so this total matches the records.
    out.total = total();
    return out;
}

QString BulkPurchaseForm::successText(const QString& supplierName) {
    return QStringLiteral("Bulk purchase from %1 recorded successfully. Print Goods Receipt Note?").arg(supplierName);
}
