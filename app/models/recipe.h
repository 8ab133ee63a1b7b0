#pragma once
#include <QList>
#include <QString>
#include <optional>

#include "support/json.h"

// One input line of a recipe (a row of "recipe_inputs").
class RecipeInput {
public:
    std::optional<qint64> id;
    qint64 itemId = 0;
    std::optional<QString> itemName;  // joined from "items"
    double quantity = 0;              // per run

    // "recipeId" must be an integer or null; it is not kept.
    static RecipeInput fromMap(const Json& row, std::optional<QString> itemName = {});

    bool operator==(const RecipeInput&) const = default;
};

// What goes into one output item (a row of "recipes").
class Recipe {
public:
    std::optional<qint64> id;
    QString name;
    qint64 outputItemId = 0;
    std::optional<QString> outputItemName;  // joined from "items"
    double defaultOutputQuantity = 0;
    std::optional<QString> notes;
    bool isSynced = false;
    QList<RecipeInput> inputs;

    static Recipe fromMap(const Json& row, QList<RecipeInput> inputs = {}, std::optional<QString> outputItemName = {});
    // Without the inputs.
    Json toMap() const;

    bool operator==(const Recipe&) const = default;
};
