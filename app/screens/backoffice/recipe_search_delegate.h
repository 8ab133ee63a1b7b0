#pragma once
#include <QCoro/QCoroTask>
#include <QWidget>
#include <optional>

#include "models/recipe.h"

class AppTextField;
class QListWidget;

// A search page over a list of recipes: by name or output item, ignoring case.
class RecipeSearchDelegate : public QWidget {
    Q_OBJECT
public:
    RecipeSearchDelegate(QList<Recipe> recipes, QWidget* parent = nullptr);
    static QCoro::Task<std::optional<Recipe>> pick(QWidget* context, QList<Recipe> recipes);
    // The recipes whose name or output item's name holds the query; all for an empty query.
    static QList<Recipe> matching(const QList<Recipe>& recipes, const QString& query);

    AppTextField* searchField() const { return search_; }
    QListWidget* list() const { return list_; }

private:
    void refresh(const QString& query);
    QList<Recipe> recipes_;
    QList<Recipe> shown_;
    AppTextField* search_;
    QListWidget* list_;
};
