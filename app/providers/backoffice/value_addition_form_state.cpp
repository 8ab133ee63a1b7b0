#include "providers/backoffice/value_addition_form_state.h"

#include "support/number_text.h"

namespace {
const QString kDeleted = QStringLiteral("Deleted Item");
}

ValueAdditionFormState::ValueAdditionFormState() { addRow(); }

void ValueAdditionFormState::reset() {
    selectedRecipe.reset();
    outputItem.reset();
    expectedQty.clear();
    notes.clear();
    rows.clear();
    addRow();
}

void ValueAdditionFormState::applyRecipe(const Recipe& recipe, const Production::FindItem& findItem) {
    selectedRecipe = recipe;
    outputItem = findItem(recipe.outputItemId);
    if (!outputItem) outputItem = Production::placeholder(kDeleted);
    expectedQty = numberText(recipe.defaultOutputQuantity);
    rows.clear();
    for (const auto& input : recipe.inputs) {
        auto item = findItem(input.itemId);
        if (!item) item = Production::placeholder(kDeleted);
        rows.append(Production::Row{item, numberText(input.quantity)});
    }
    // A recipe without inputs still leaves one blank row.
    if (rows.isEmpty()) addRow();
}

double ValueAdditionFormState::totalCost() const {
    double total = 0;
    for (const auto& row : rows)
        if (row.item) total += Production::readQty(row.qty) * row.item->costPrice;
    return total;
}

ValueAdditionFormState::Outcome ValueAdditionFormState::build(const DateTime& now, qint64 cashierId) const {
    Outcome out;
    // Every refusal goes through fail, which clears inputs already appended, so an error never
    // comes with a partial run.
    auto fail = [&](QString message) {
        out.error = std::move(message);
        out.value = {};
        return out;
    };
    if (!Production::isReal(outputItem)) return fail(QStringLiteral("Please select an output item"));
    const double expected = Production::readQty(expectedQty);
    if (!(expected > 0)) return fail(QStringLiteral("Expected output quantity must be greater than zero"));
    // All quantities are checked before any stock test, so a zero quantity is reported even when
    // an earlier row lacks stock.
    for (const auto& row : rows)
        if (row.item && !(Production::readQty(row.qty) > 0))
            return fail(QStringLiteral("Input quantity for %1 must be greater than zero").arg(row.item->name));

    ValueAddition& run = out.value;
    for (const auto& row : rows) {
        if (!row.item) continue;
        const double qty = Production::readQty(row.qty);
        // A quantity equal to the stock passes: with stock 5, a quantity of 5 is accepted and 5.5
        // is refused.
        if (qty > row.item->stockQuantity)
            return fail(QStringLiteral("Insufficient stock for %1. Available: %2")
                            .arg(row.item->name, numberText(row.item->stockQuantity)));
        ValueAdditionInput input;
        input.itemId = row.item->id.value_or(0);
        input.itemName = row.item->name;
        input.quantity = qty;
        input.costPrice = row.item->costPrice;
        run.inputs.append(input);
        // The run's total is summed here over the same rows and products that totalCost() uses.
        run.totalCost += qty * row.item->costPrice;
    }
    if (run.inputs.isEmpty()) return fail(QStringLiteral("Add at least one valid input item"));
    run.dateTime = now;
    run.cashierId = cashierId;
    run.outputItemId = *outputItem->id;
    run.expectedOutputQuantity = expected;
    run.status = QStringLiteral("PENDING");
    run.notes = notes.trimmed();
    return out;
}

namespace CompleteValueAddition {

QString initialText(const ValueAddition& run) { return numberText(run.expectedOutputQuantity); }

Outcome read(const QString& text) {
    Outcome out;
    // Anything not above 0 sets the error, while actual still holds the value that was read.
    out.actual = Production::readQty(text);
    if (!(out.actual > 0)) out.error = QStringLiteral("Actual output must be > 0");
    return out;
}

}  // namespace CompleteValueAddition
