/*
 * Holds the breakdown template editor's fields and turns them into a BreakdownTemplate. load
 * rebuilds the fields from a stored template and replaces missing items with id-less placeholders.
 * build then refuses a placeholder input and silently skips placeholder outputs, so a saved
 * template names only items that have ids. The constructor, load, removeRow and reset together
 * keep rows non-empty.
 */
#include "providers/backoffice/template_editor_state.h"

#include "providers/backoffice/item_form_state.h"
#include "support/number_text.h"
#include "support/typed_number.h"

namespace {
Item placeholder(const std::optional<QString>& name) {
    Item item;
    // An empty stored name counts as none, so it also becomes "Deleted Item".
    item.name = name && !name->isEmpty() ? *name : QStringLiteral("Deleted Item");
    return item;
}
}  // namespace

TemplateEditorState::TemplateEditorState() { rows.append(Row{}); }

void TemplateEditorState::load(const BreakdownTemplate& stored,
                               const std::function<std::optional<Item>(qint64)>& findItem) {
    name = stored.name;
    const auto input = findItem(stored.inputItemId);
    inputItem = input ? *input : placeholder(stored.inputItemName);
    rows.clear();
    for (const auto& output : stored.outputs) {
        const auto item = findItem(output.itemId);
        rows.append(Row{item ? *item : placeholder(output.itemName), numberText(output.defaultQty)});
    }
    // A stored template with no outputs still opens with one blank row.
    if (rows.isEmpty()) rows.append(Row{});
}

void TemplateEditorState::removeRow(int index) {
    // Indexes out of range are ignored, the same as a request to remove the last row.
    if (rows.size() <= 1 || index < 0 || index >= rows.size()) return;
    rows.removeAt(index);
}

void TemplateEditorState::reset() {
    name.clear();
    inputItem.reset();
    rows.clear();
    rows.append(Row{});
}

TemplateEditorState::Outcome TemplateEditorState::build(const std::optional<qint64>& templateId) const {
    Outcome out;
    if (name.trimmed().isEmpty()) {
        out.error = QStringLiteral("Please enter a template name");
        return out;
    }
    if (!inputItem || isPlaceholder(*inputItem)) {
        out.error = QStringLiteral("Please select an input item");
        return out;
    }
    for (const auto& row : rows) {
        if (!row.item || isPlaceholder(*row.item)) continue;
        const auto read = TypedNumber::read(row.qty, TypedNumber::quantity);
        // A blank quantity is skipped like 0; only text that is present but unreadable refuses the
        // save ("abc" refuses, "" is skipped).
        if (!read && !row.qty.trimmed().isEmpty()) {
            out.error = QStringLiteral("Enter a valid quantity for ") + row.item->name;
            // Outputs gathered so far are dropped, so a refusal carries no partial value.
            out.value.outputs.clear();
            return out;
        }
        const double qty = read.value_or(0);
        if (!(qty > 0)) continue;
        BreakdownTemplateOutput output;
        // The id is present because placeholder rows were skipped above.
        output.itemId = *row.item->id;
        output.itemName = row.item->name;
        output.defaultQty = qty;
        // The default cost is the item's cost price at the time of saving.
        output.defaultCost = row.item->costPrice;
        out.value.outputs.append(output);
    }
    if (out.value.outputs.isEmpty()) {
        out.error = QStringLiteral("Add at least one valid output item");
        return out;
    }
    out.value.id = templateId;
    out.value.name = name.trimmed();
    out.value.inputItemId = *inputItem->id;
    out.value.inputItemName = inputItem->name;
    return out;
}
