/*
 * Lists the store's recipes as cards filtered by a search text, and edits or deletes them. The
 * list is rebuilt from the store on each change signal and on each keystroke in the search field,
 * using RecipeSearchDelegate::matching. Editing opens a RecipeForm beside the list when the split
 * is wide, or in a dialog when it is narrow. The inline editor is recreated by the split's factory
 * from editing_, so setEditing must be the only way editing_ changes for the inline form to follow
 * it.
 */
#include "screens/backoffice/recipe_management_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "providers/store/inventory_provider.h"
#include "screens/backoffice/production_cards.h"
#include "screens/backoffice/recipe_form.h"
#include "screens/backoffice/recipe_search_delegate.h"
#include "support/async.h"
#include "support/number_text.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text_field.h"
#include "widgets/back_office_style.h"
#include "widgets/list_editor_split.h"
#include "widgets/search_field_limit.h"

RecipeManagementTab::RecipeManagementTab(InventoryProvider& store, QWidget* parent) : QWidget(parent), store_(store) {
    BoStyle::fillPage(this);
    auto* listPane = new QWidget;
    listPane->setAttribute(Qt::WA_StyledBackground);
    Look::setKind(listPane, QStringLiteral("page"));
    auto* column = new QVBoxLayout(listPane);
    column->setContentsMargins(0, 12, 0, 0);
    AppTextFieldParams sp;
    sp.decoration.hintText = QStringLiteral("Search recipes...");
    sp.decoration.prefixIcon = BoIcons::icon(BoIcon::search, Look::roles().muted);
    // The query is kept here, not in the store, so each keystroke refilters the store's recipes at
    // once.
    sp.onChanged = [this](const QString& t) {
        query_ = t;
        onProviderChanged();
    };
    search_ = new AppTextField(sp, listPane);
    limitSearchField(search_);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 0, 12, 4);
    searchRow->addWidget(search_);
    column->addLayout(searchRow);
    list_ = new ProductionCardList(listPane);
    column->addWidget(list_, 1);
    empty_ = new QLabel(listPane);
    empty_->setAlignment(Qt::AlignCenter);
    Look::setKind(empty_, QStringLiteral("muted"));
    Look::setFont(empty_, 15);
    column->addWidget(empty_, 1);
    split_ = new ListEditorSplit(
        listPane,
        [this](QWidget* parent) -> QWidget* {
            // The split calls this factory each time it rebuilds the editor, so the form always
            // shows the current editing_. Its reset callback clears editing_, which rebuilds a
            // blank form for a new recipe.
            auto* form = new RecipeForm(store_, editing_, true, [this] { setEditing(std::nullopt); }, parent);
            // A saved recipe is labelled by its id and an unsaved one by "new".
            form->setProperty("identity", editing_ && editing_->id ? QString::number(*editing_->id) : QStringLiteral("new"));
            return form;
        },
        QStringLiteral("New Recipe"), [this] { showRecipeDialog(std::nullopt); }, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(split_);
    connect(list_, &ProductionCardList::actionTriggered, this, [this](int row, const QString& id) {
        // The row comes from the card list and may no longer match shown_ after a refilter, so
        // out-of-range rows are dropped.
        if (row < 0 || row >= shown_.size()) return;
        // Copied, because edit or delete may lead to shown_ being replaced while the recipe is
        // still in use.
        const Recipe r = shown_[row];
        if (id == QStringLiteral("edit")) edit(r);
        if (id == QStringLiteral("delete")) confirmDelete(r);
    });
    connect(&store_, &InventoryProvider::changed, this, &RecipeManagementTab::onProviderChanged);
    onProviderChanged();
}

void RecipeManagementTab::onProviderChanged() {
    shown_ = RecipeSearchDelegate::matching(store_.recipes(), query_);
    list_->cards()->reset(
        int(shown_.size()), [this](int row) { return cardAt(row); }, [this](int row) { return shown_[row].id.value_or(-row); });
    const bool none = shown_.isEmpty();
    // The text tells apart an empty store from a search that matches nothing.
    empty_->setText(query_.isEmpty() ? QStringLiteral("No recipes found.") : QStringLiteral("No recipes match your search."));
    empty_->setVisible(none);
    list_->setVisible(!none);
}

ProductionCard RecipeManagementTab::cardAt(int row) const {
    const Recipe& r = shown_[row];
    ProductionCard card;
    card.icon = BoIcon::receipt;
    card.iconRole = &ColourRoles::primaryText;
    card.title = r.name;
    // A recipe with no output item name still shows the line, with an empty name before the
    // quantity.
    card.subtitle = QStringLiteral("Output: %1 (%2 units)").arg(r.outputItemName.value_or(QString()), numberText(r.defaultOutputQuantity));
    card.linesTitle = QStringLiteral("Inputs required:");
    for (const auto& in : r.inputs)
        card.lines.append({in.itemName.value_or(QStringLiteral("Deleted Item")), QStringLiteral("Qty: ") + numberText(in.quantity)});
    card.notes = r.notes.value_or(QString());
    card.actions = {{QStringLiteral("delete"), QString(), BoIcon::del, &ColourRoles::danger, true, QStringLiteral("Delete Recipe")},
                    {QStringLiteral("edit"), QString(), BoIcon::edit, &ColourRoles::info, true, QStringLiteral("Edit Recipe")}};
    return card;
}

// The only place editing_ changes, so the inline editor is rebuilt every time it does.
void RecipeManagementTab::setEditing(std::optional<Recipe> recipe) {
    editing_ = std::move(recipe);
    split_->rebuildEditor();
}

void RecipeManagementTab::edit(const Recipe& recipe) {
    // On a narrow split the recipe goes to a dialog and editing_ stays as it was.
    if (split_->isWide())
        setEditing(recipe);
    else
        showRecipeDialog(recipe);
}

void RecipeManagementTab::showRecipeDialog(const std::optional<Recipe>& recipe) {
    AppDialogOptions options;
    // Clicks outside do not close this dialog.
    options.barrierDismissible = false;
    options.maxWidth = 500;
    // This form is not embedded and gets no reset callback.
    AppDialog::show(this, new RecipeForm(store_, recipe, false), options);
}

void RecipeManagementTab::confirmDelete(const Recipe& recipe) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("deleteRecipe"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Delete Recipe"), content);
    Look::setFont(title, 18, true);
    column->addWidget(title);
    column->addWidget(new QLabel(QStringLiteral("Are you sure you want to delete this recipe?"), content));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = BoStyle::button(QStringLiteral("Cancel"), QStringLiteral("text"), content);
    auto* remove = BoStyle::button(QStringLiteral("Delete"), QStringLiteral("danger"), content);
    remove->setObjectName(QStringLiteral("confirmDelete"));
    buttons->addWidget(cancel);
    buttons->addWidget(remove);
    column->addLayout(buttons);
    AppDialog* dialog = AppDialog::show(this, content, AppDialogOptions{.maxWidth = 420});
    connect(cancel, &QPushButton::clicked, content, [dialog] { dialog->done(); });
    // Only the id is captured, so the click handler does not depend on the card's recipe object.
    const auto id = recipe.id;
    connect(remove, &QPushButton::clicked, content, [this, dialog, id] {
        // The delete runs detached, and its failures are reported under the "Delete recipe:"
        // prefix. The dialog closes without waiting for it.
        if (id) startDetached(store_.deleteRecipe(*id), QStringLiteral("Delete recipe:"));
        // An inline editor showing this recipe is cleared. When both ids are empty, an editor on
        // an unsaved recipe is cleared as well.
        if (editing_ && editing_->id == id) setEditing(std::nullopt);
        dialog->done();
    });
}
