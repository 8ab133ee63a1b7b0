/*
 * Declares a form widget that works on an optional breakdown template through a
 * TemplateEditorState. Its public operations pick the input or an output item, add and remove
 * output rows, submit and reset. The private runSelect and runSubmit return QCoro tasks, so
 * selecting and submitting can wait on asynchronous work, and saving_ tells callers whether a save
 * is under way.
 */
#pragma once
#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>
#include <optional>

#include "models/breakdown_template.h"
#include "providers/backoffice/template_editor_state.h"

class AppTextField;
class InventoryProvider;
class QLabel;
class QPushButton;
class QVBoxLayout;

// Creates or edits one breakdown template, embedded beside the list or in a dialog.
class BreakdownTemplateForm : public QWidget {
    Q_OBJECT
public:
    // In the management tab, the embedded form gets isEmbedded true and a reset callback that
    // clears the side editor; the dialog form gets false and the empty default callback.
    BreakdownTemplateForm(InventoryProvider& store, std::optional<BreakdownTemplate> breakdownTemplate, bool isEmbedded,
                          std::function<void()> onReset = {}, QWidget* parent = nullptr);

    TemplateEditorState& state() { return state_; }
    AppTextField* nameField() const { return name_; }
    QPushButton* inputPicker() const { return inputPicker_; }
    QPushButton* saveButton() const { return save_; }
    bool isSaving() const { return saving_; }

    void selectItem(bool isInput, int outputIndex = -1);
    void addOutputRow();
    void removeOutputRow(int index);
    void submit();
    void resetForm();
    void rebuildRows();

private:
    QCoro::Task<> runSelect(bool isInput, int outputIndex);
    QCoro::Task<> runSubmit();
    void refreshInput();

    // Held by reference, so the provider must outlive the form.
    InventoryProvider& store_;
    std::optional<BreakdownTemplate> template_;
    bool isEmbedded_;
    std::function<void()> onReset_;
    TemplateEditorState state_;
    AppTextField* name_;
    QPushButton* inputPicker_;
    QWidget* rows_;
    QVBoxLayout* rowsLayout_;
    QPushButton* save_;
    bool saving_ = false;
};
