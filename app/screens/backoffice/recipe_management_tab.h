/*
 * Declares the recipe tab: a searchable list of recipe cards with an editor that sits beside the
 * list on a wide window or opens as a dialog. The accessors expose its widgets, the recipe being
 * edited inline and the recipes currently shown.
 */
#pragma once
#include <QWidget>
#include <optional>

#include "models/recipe.h"

class AppTextField;
class InventoryProvider;
class ListEditorSplit;
class ProductionCardList;
class QLabel;
struct ProductionCard;

// The recipes: search, open, delete, with the editor beside the list on a wide window.
class RecipeManagementTab : public QWidget {
    Q_OBJECT
public:
    explicit RecipeManagementTab(InventoryProvider& store, QWidget* parent = nullptr);
    AppTextField* searchField() const { return search_; }
    ProductionCardList* list() const { return list_; }
    QLabel* emptyLabel() const { return empty_; }
    ListEditorSplit* split() const { return split_; }
    const std::optional<Recipe>& editingRecipe() const { return editing_; }
    const QList<Recipe>& shown() const { return shown_; }

    void edit(const Recipe& recipe);
    void confirmDelete(const Recipe& recipe);
    void showRecipeDialog(const std::optional<Recipe>& recipe);

private:
    void onProviderChanged();
    void setEditing(std::optional<Recipe> recipe);
    ProductionCard cardAt(int row) const;

    InventoryProvider& store_;
    // The recipe in the inline editor; empty means a blank form for a new recipe.
    std::optional<Recipe> editing_;
    QString query_;
    // The store's recipes that match query_, in the order the cards use.
    QList<Recipe> shown_;
    AppTextField* search_;
    ProductionCardList* list_;
    QLabel* empty_;
    ListEditorSplit* split_;
};
