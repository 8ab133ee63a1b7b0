/*
 * Declares a widget that edits one recipe through a RecipeEditorState, holding the store, the
 * recipe it opened with (none for a new one), whether it sits beside the list or in a dialog, and
 * a callback for reset. Its accessors expose the name field, output picker and save button.
 */
#pragma once
#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>
#include <optional>

#include "models/recipe.h"
#include "providers/backoffice/recipe_editor_state.h"

class AppTextField;
class InventoryProvider;
class ProductionRowsView;
class QPushButton;
class QWidget;

// Creates or edits one recipe, embedded beside the list or in a dialog.
class RecipeForm : public QWidget {
    Q_OBJECT
public:
    RecipeForm(InventoryProvider& store, std::optional<Recipe> recipe, bool isEmbedded, std::function<void()> onReset = {},
               QWidget* parent = nullptr);

    RecipeEditorState& state() { return state_; }
    AppTextField* nameField() const { return name_; }
    QPushButton* outputPicker() const { return outputPicker_; }
    QPushButton* saveButton() const { return save_; }
    // Saving counts as going on for as long as press_ reports a running press.
    bool isSaving() const { return press_.running(); }

    void selectItem(bool isOutput, int inputIndex = -1);
    void addInputRow();
    void removeInputRow(int index);
    void resetForm();
    void submit();
    void refresh();

private:
    QCoro::Task<> runSelect(bool isOutput, int inputIndex);
    QCoro::Task<> runSubmit();
    void remakeOutputQty();

    InventoryProvider& store_;
    // Empty when the form makes a new recipe.
    std::optional<Recipe> recipe_;
    bool isEmbedded_;
    std::function<void()> onReset_;
    RecipeEditorState state_;
    Production::OnePress press_;
    AppTextField* name_;
    QPushButton* outputPicker_;
    QWidget* outputRow_;
    // Starts null, unlike the other widget pointers.
    AppTextField* outputQty_ = nullptr;
    ProductionRowsView* rows_;
    AppTextField* notes_;
    QPushButton* save_;
};
