#include "providers/backoffice/bulk_purchase_form.h"

#include "providers/backoffice/item_form_state.h"
#include "support/number_text.h"

bool BulkPurchaseForm::addItem(const Item& item) {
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
    for (const auto& line : lines) sum += numberOrZero(line.qty) * numberOrZero(line.cost);
    return sum;
}

QString BulkPurchaseForm::stockText(const Item& item) {
    return QStringLiteral("Current Stock: %1 %2").arg(numberText(item.stockQuantity), item.unit());
}

BulkPurchaseForm::Outcome BulkPurchaseForm::check(const DateTime& now) const {
    Outcome out;
    if (!supplier) {
        out.message = QStringLiteral("Please select a supplier");
        return out;
    }
    if (lines.isEmpty()) {
        out.message = QStringLiteral("Add at least one item");
        return out;
    }
    for (const auto& line : lines) {
        const double qty = numberOrZero(line.qty);
        const double cost = numberOrZero(line.cost);
        if (!(qty > 0)) {
            out.message = QStringLiteral("Invalid quantity for ") + line.item.name;
            out.severity = Severity::error;
            out.records.clear();
            out.noteLines.clear();
            return out;
        }
        StockAdjustment a;
        a.itemId = line.item.id.value_or(0);
        a.itemName = line.item.name;
        a.quantity = qty;
        a.balanceBefore = line.item.stockQuantity;
        a.costPrice = cost;
        a.reason = QStringLiteral("Purchase");
        a.dateTime = now;
        a.supplierId = supplier->id;
        a.supplierName = supplier->name;
        out.records.append(a);
        out.noteLines.push_back({line.item.name, qty, cost});
    }
    out.ok = true;
    out.supplierName = supplier->name.isEmpty() ? QStringLiteral("Unknown") : supplier->name;
    out.total = total();
    return out;
}

QString BulkPurchaseForm::successText(const QString& supplierName) {
    return QStringLiteral("Bulk purchase from %1 recorded successfully. Print Goods Receipt Note?").arg(supplierName);
}
