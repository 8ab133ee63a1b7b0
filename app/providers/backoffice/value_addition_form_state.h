#pragma once
#include <QList>
#include <QString>
#include <optional>

#include "models/item.h"
#include "models/recipe.h"
#include "models/value_addition.h"
#include "providers/backoffice/production_rows.h"
#include "support/date_time.h"

// The start of a value addition: raw-material rows taken out of stock at once into one
// output item that enters stock only when the run is completed.
class ValueAdditionFormState {
public:
    std::optional<Recipe> selectedRecipe;  // the recipe applied last
    std::optional<Item> outputItem;
    QString expectedQty;
    QList<Production::Row> rows;  // items as picked; their stock and cost are not refreshed
    QString notes;

    // One empty row.
    ValueAdditionFormState();
    void addRow() { rows.append(Production::Row{}); }
    void removeRow(int index) { Production::removeRow(rows, index); }
    void reset();

    // Fills everything but the notes from the recipe, its items over the whole catalogue; an
    // item that is gone becomes "Deleted Item" without id and with stock 0. Quantities are
    // copied as they stand.
    void applyRecipe(const Recipe& recipe, const Production::FindItem& findItem);

    // Σ quantity × cost over the rows with an item, unrounded.
    double totalCost() const;

    struct Outcome {
        std::optional<QString> error;
        ValueAddition value;
    };
    // The checks in their order. Each row is tested against the stock as picked on its own, so
    // two rows of one item are not added up. A stand-in output counts as none: no run is started
    // without a real output item.
    Outcome build(const DateTime& now, qint64 cashierId) const;
};

// The completion of a pending run: the field starts with the expected yield.
namespace CompleteValueAddition {
QString initialText(const ValueAddition& run);
struct Outcome {
    std::optional<QString> error;
    double actual = 0;
};
Outcome read(const QString& text);
}  // namespace CompleteValueAddition
