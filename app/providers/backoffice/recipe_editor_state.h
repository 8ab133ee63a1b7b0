#pragma once
#include <QList>
#include <QString>
#include <optional>

#include "models/item.h"
#include "models/recipe.h"
#include "providers/backoffice/production_rows.h"

// The recipe editor's contents and its save checks. A recipe moves no stock.
class RecipeEditorState {
public:
    QString name;
    std::optional<Item> outputItem;
    QString outputQty;
    QList<Production::Row> rows;
    QString notes;

    // A new recipe: one empty row.
    RecipeEditorState();
    // The texts of a stored recipe; its items come with loadItems.
    void loadTexts(const Recipe& recipe);
    // Items over the whole catalogue; one that is gone becomes a stand-in without id, named as
    // stored or "Deleted Item".
    void loadItems(const Recipe& recipe, const Production::FindItem& findItem);
    void addRow() { rows.append(Production::Row{}); }
    void removeRow(int index) { Production::removeRow(rows, index); }
    void reset();

    struct Outcome {
        std::optional<QString> error;
        Recipe value;
    };
    // The checks in their order. Rows without a real item or without a quantity above 0 are
    // left out silently; a stand-in output counts as none, so no recipe names a missing item.
    Outcome build(std::optional<qint64> recipeId) const;
};
