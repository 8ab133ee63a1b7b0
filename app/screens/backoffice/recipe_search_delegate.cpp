/*
 * Builds a dialog page that lets the user pick one recipe by typing part of its name or its output
 * item's name. Each keystroke calls refresh, which repopulates the list widget from the full
 * recipe list. Each list item carries its index in that full list, and a click closes the dialog
 * with that index. pick shows the page, awaits the dialog's result and turns the index back into a
 * recipe from its own copy of the same list.
 */
#include "screens/backoffice/recipe_search_delegate.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include "widgets/app_dialog.h"
#include "widgets/app_text_field.h"
#include "widgets/back_office_style.h"

RecipeSearchDelegate::RecipeSearchDelegate(QList<Recipe> recipes, QWidget* parent)
    : QWidget(parent), recipes_(std::move(recipes)) {
    setObjectName(QStringLiteral("recipeSearch"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    auto* top = new QHBoxLayout;
    auto* back = new QToolButton(this);
    back->setAutoRaise(true);
    UiKit::setIcon(back, [](const ColourRoles& r) { return BoIcons::icon(BoIcon::close, r.muted); });
    connect(back, &QToolButton::clicked, this, [this] {
        // The close button ends the dialog with no chosen index, so pick yields no recipe.
        if (auto* d = AppDialog::of(this)) d->done();
    });
    top->addWidget(back);
    AppTextFieldParams sp;
    sp.decoration.hintText = QStringLiteral("Search recipes...");
    sp.decoration.prefixIcon = BoIcons::icon(BoIcon::search, Look::roles().muted);
    sp.autofocus = true;
    sp.onChanged = [this](const QString& t) { refresh(t); };
    search_ = new AppTextField(sp, this);
    top->addWidget(search_, 1);
    column->addLayout(top);
    list_ = new QListWidget(this);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setMinimumHeight(320);
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // The place in the whole list, which the caller still holds.
        const int at = item->data(Qt::UserRole).toInt();
        if (auto* d = AppDialog::of(this)) d->done(at);
    });
    column->addWidget(list_, 1);
    refresh(QString());
}

QList<Recipe> RecipeSearchDelegate::matching(const QList<Recipe>& recipes, const QString& query) {
    // Both sides are lowercased, so "BREAD" matches "Brown bread".
    const QString q = query.toLower();
    QList<Recipe> out;
    for (const auto& r : recipes)
        if (q.isEmpty() || r.name.toLower().contains(q) || r.outputItemName.value_or(QString()).toLower().contains(q))
            out.append(r);
    return out;
}

void RecipeSearchDelegate::refresh(const QString& query) {
    shown_ = matching(recipes_, query);
    list_->clear();
    const QIcon icon = BoIcons::icon(BoIcon::receipt, Look::roles().primaryText);
    const QString q = query.toLower();
    // The loop runs over the full list, not shown_, so each item can store its index there. For
    // example, with three recipes where only the third matches, the single item stores 2.
    for (int i = 0; i < recipes_.size(); ++i) {
        const Recipe& r = recipes_[i];
        if (!q.isEmpty() && !r.name.toLower().contains(q) && !r.outputItemName.value_or(QString()).toLower().contains(q))
            continue;
        auto* item = new QListWidgetItem(icon, r.name + QStringLiteral("\nOutput: ") + r.outputItemName.value_or(QString()));
        item->setData(Qt::UserRole, i);
        list_->addItem(item);
    }
}

QCoro::Task<std::optional<Recipe>> RecipeSearchDelegate::pick(QWidget* context, QList<Recipe> recipes) {
    // The page takes a copy of the same list in the same order, so the index it returns is valid
    // in recipes.
    auto* page = new RecipeSearchDelegate(recipes);
    const QVariant chosen = co_await AppDialog::exec(context, page, AppDialogOptions{.maxWidth = 520});
    // A dialog closed without a chosen row, or an index outside the list, yields no recipe.
    if (!chosen.isValid() || chosen.toInt() < 0 || chosen.toInt() >= recipes.size()) co_return std::nullopt;
    co_return recipes[chosen.toInt()];
}
