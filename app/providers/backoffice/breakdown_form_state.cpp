/*
 * Holds the new-breakdown form's text fields and rows, checks them, and turns them into a
 * Conversion record. check() tests in order: a source is chosen; the input quantity is positive
 * and within the picked item's stock; each row with an item is positive; at least one such row
 * exists; the output total is not above the input. Its remainder tells the caller whether to ask
 * with remainderPrompt before build(). build() then works out the input consumed and the unit
 * cost, and record() stores the conversion and, if asked, the template, turning an exception into
 * text.
 */
#include "providers/backoffice/breakdown_form_state.h"

#include "providers/store/inventory_provider.h"
#include "support/app_error.h"
#include "support/number_text.h"

BreakdownFormState::BreakdownFormState() { addRow(); }

void BreakdownFormState::reset() {
    sourceItem.reset();
    inputQty.clear();
    rows.clear();
    // The form always keeps at least one row; isLoadingTemplate is left as it is.
    addRow();
    notes.clear();
    saveAsTemplate = false;
}

double BreakdownFormState::totalOutputQty() const {
    double total = 0;
    for (const auto& row : rows)
        if (row.item) total += Production::readQty(row.qty);
    return total;
}

bool BreakdownFormState::loadTemplate(const QList<BreakdownTemplate>& templates, qint64 inputItemId,
                                      const Production::FindItem& findItem) {
    // The first template whose parentItemId matches wins.
    const auto found = std::find_if(templates.begin(), templates.end(),
                                    [&](const BreakdownTemplate& t) { return t.parentItemId() == inputItemId; });
    if (found == templates.end()) return false;
    rows.clear();
    for (const auto& output : found->outputs) {
        auto item = findItem(output.itemId);
        // An output that is no longer in the catalogue becomes a placeholder with the template's
        // name (or "Unknown Item"), its id and its default cost, so the row still shows.
        if (!item)
            item = Production::placeholder(output.itemName.value_or(QStringLiteral("Unknown Item")), output.itemId,
                                           output.defaultCost);
        rows.append(Production::Row{item, QString()});
    }
    // A template with no outputs leaves one empty row and still returns true.
    if (rows.isEmpty()) addRow();
    return true;
}

void BreakdownFormState::chooseTemplate(const BreakdownTemplate& chosen, const QList<BreakdownTemplate>& templates,
                                        const Production::FindItem& findItem) {
    sourceItem = findItem(chosen.inputItemId);
    if (!sourceItem)
        sourceItem = Production::placeholder(chosen.inputItemName.value_or(QStringLiteral("Unknown")), chosen.inputItemId);
    loadTemplate(templates, chosen.inputItemId, findItem);
}

BreakdownFormState::Check BreakdownFormState::check() const {
    Check out;
    auto fail = [&](QString message) {
        out.error = std::move(message);
        return out;
    };
    if (!sourceItem) return fail(QStringLiteral("Please select an item to convert"));
    const double q = inputQuantity();
    // Written as !(q > 0), so a NaN quantity also fails.
    if (!(q > 0)) return fail(QStringLiteral("Quantity must be greater than zero"));
    // Compared with the stock as it was when the item was picked.
    if (q > sourceItem->stockQuantity) return fail(QStringLiteral("Insufficient stock for ") + sourceItem->name);
    bool anyValid = false;
    for (const auto& row : rows) {
        if (!row.item) continue;
        if (!(Production::readQty(row.qty) > 0))
            return fail(QStringLiteral("Output quantity for %1 must be greater than zero").arg(row.item->name));
        anyValid = true;
    }
    if (!anyValid) return fail(QStringLiteral("Add at least one valid output item"));
    const double t = totalOutputQty();
    if (t > q)
        return fail(
            QStringLiteral("Total output (%1) cannot exceed input quantity (%2)").arg(numberText(t), numberText(q)));
    // Input 10 with outputs 6 and 3 gives a remainder of 1.
    out.remainder = q - t;
    return out;
}

QString BreakdownFormState::remainderPrompt(double remainder) {
    return QStringLiteral("Remainder of %1 units. How should this be handled?").arg(numberText(remainder));
}

Conversion BreakdownFormState::build(Remainder choice, const DateTime& now, qint64 cashierId) const {
    const double q = inputQuantity();
    const double t = totalOutputQty();
    // Precondition: check() passed, so sourceItem is set and t > 0. With q 10 and t 9, returning
    // the remainder consumes 9 with no spoilage; marking it as spoilage consumes 10 with spoilage
    // 1; with no remainder, q is consumed.
    const bool spoiled = q - t > 0 && choice == Remainder::markAsSpoilage;
    const double consumed = spoiled || !(q - t > 0) ? q : t;

    Conversion c;
    c.dateTime = now;
    c.cashierId = cashierId;
    // An item without an id is recorded as 0.
    c.inputItemId = sourceItem->id.value_or(0);
    c.inputQuantity = consumed;
    // Only an estimate at the item's cost price, for a saved template's default costs: the store
    // costs the input at the batches it draws when it records the breakdown.
    c.inputCost = sourceItem->costPrice;
    c.spoilageQuantity = spoiled ? q - t : 0;
    c.notes = notes;
    // The spoiled part's cost is spread over the outputs; unrounded, as the batches keep it.
    const double unitCost = sourceItem->costPrice * consumed / t;
    for (const auto& row : rows) {
        if (!row.item) continue;
        ConversionOutput output;
        output.itemId = row.item->id.value_or(0);
        output.itemName = row.item->name;
        output.quantity = Production::readQty(row.qty);
        output.costPrice = unitCost;
        c.outputs.append(output);
    }
    return c;
}

QCoro::Task<std::optional<QString>> BreakdownFormState::record(InventoryProvider& store, Conversion conversion,
                                                               bool saveAsTemplate) {
    try {
        // Both are copied before the conversion is moved into addConversion, for the template
        // call.
        const qint64 inputId = conversion.inputItemId;
        const auto outputs = conversion.outputs;
        co_await store.addConversion(std::move(conversion));
        if (saveAsTemplate) co_await store.saveConversionTemplate(inputId, outputs);
    } catch (const std::exception& e) {
        co_return QString(errorText(e));
    }
    co_return std::nullopt;
}
