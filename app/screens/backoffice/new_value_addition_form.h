/*
 * Declares the value addition form widget. It borrows an InventoryProvider by reference and keeps
 * the user's entries in a ValueAdditionFormState. Public slots edit that state and rebuild the
 * matching widgets, refresh redraws from it, and the accessors expose the pickers, buttons,
 * expected field and flow panel. isStarting reports whether the OnePress guard around submission
 * is running.
 */
#pragma once
#include <QCoro/QCoroTask>
#include <QWidget>

#include "providers/backoffice/value_addition_form_state.h"

class AppTextField;
class InventoryProvider;
class ProductionFlowPanel;
class ProductionRowsView;
class QPushButton;

// Starts one value addition, embedded beside the runs ("va_form_embedded") or in a dialog.
class NewValueAdditionForm : public QWidget {
    Q_OBJECT
public:
    NewValueAdditionForm(InventoryProvider& store, bool isEmbedded, QWidget* parent = nullptr);

    ValueAdditionFormState& state() { return state_; }
    QPushButton* outputPicker() const { return outputPicker_; }
    QPushButton* recipeButton() const { return recipe_; }
    QPushButton* initializeButton() const { return initialize_; }
    AppTextField* expectedField() const { return expected_; }
    ProductionFlowPanel* flowPanel() const { return flow_; }
    bool isStarting() const { return press_.running(); }

    void selectItem(bool isOutput, int inputIndex = -1);
    void searchRecipe();
    void applyRecipe(const Recipe& recipe);
    void addInputRow();
    void removeInputRow(int index);
    void resetForm();
    void submit();
    void refresh();

private:
    QCoro::Task<> runSelect(bool isOutput, int inputIndex);
    QCoro::Task<> runSearchRecipe();
    QCoro::Task<> runSubmit();
    void remakeExpectedField();

    InventoryProvider& store_;
    bool isEmbedded_;
    ValueAdditionFormState state_;
    Production::OnePress press_;
    QPushButton* recipe_;
    ProductionFlowPanel* flow_;
    QPushButton* outputPicker_;
    QWidget* yieldRow_;
    // Null until remakeExpectedField first builds it; that method tests it to tell a first build
    // from a rebuild.
    AppTextField* expected_ = nullptr;
    ProductionRowsView* rows_;
    AppTextField* notes_;
    QPushButton* initialize_;
};
