/*
 * Declares a widget that records one breakdown against an InventoryProvider it borrows by
 * reference, so the provider must outlive the form. The user's entries live in a
 * BreakdownFormState. Public slots such as setSource, addOutputRow and resetForm change that
 * state, and refresh brings the summary labels, chips, flow panel and source picker back in line
 * with it. Selecting, browsing templates and submitting each have a private QCoro::Task
 * counterpart. isRecording reports whether the Production::OnePress guard is running.
 */
#pragma once
#include <QCoro/QCoroTask>
#include <QWidget>

#include "providers/backoffice/breakdown_form_state.h"

class AppTextField;
class InventoryProvider;
class ProductionFlowPanel;
class ProductionRowsView;
class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;

// Records one breakdown, embedded beside the history ("conv_form_embedded") or in a dialog.
class NewConversionForm : public QWidget {
    Q_OBJECT
public:
    NewConversionForm(InventoryProvider& store, bool isEmbedded, QWidget* parent = nullptr);

    // Hands out the state by non-const reference, so a caller can change it directly and then
    // needs refresh to bring the widgets back in line.
    BreakdownFormState& state() { return state_; }
    QPushButton* sourcePicker() const { return sourcePicker_; }
    AppTextField* inputQtyField() const { return inputQty_; }
    QPushButton* finishButton() const { return finish_; }
    QLabel* totalInputLabel() const { return totalInput_; }
    QLabel* totalOutputLabel() const { return totalOutput_; }
    QLabel* spoilageLabel() const { return spoilage_; }
    QCheckBox* saveAsTemplateBox() const { return saveTemplate_; }
    ProductionFlowPanel* flowPanel() const { return flow_; }
    bool isRecording() const { return press_.running(); }

    void selectItem(bool isSource, int outputIndex = -1);
    // A picked source: its first template fills the rows.
    void setSource(const Item& item);
    void browseTemplates();
    void addOutputRow();
    void removeOutputRow(int index);
    void resetForm();
    void submit();
    void refresh();  // the summary, chips, flow panel and source picker follow the state

private:
    QCoro::Task<> runSelect(bool isSource, int outputIndex);
    QCoro::Task<> runBrowse();
    QCoro::Task<> runSubmit();
    void loadTemplate(qint64 inputItemId);
    void refreshInputChip();

    InventoryProvider& store_;
    bool isEmbedded_;
    BreakdownFormState state_;
    Production::OnePress press_;
    ProductionFlowPanel* flow_;
    QPushButton* sourcePicker_;
    // This is the only widget pointer with a default; the others are indeterminate until the
    // constructor assigns them.
    AppTextField* inputQty_ = nullptr;
    QWidget* inputBox_;
    ProductionRowsView* rows_;
    QLabel* totalInput_;
    QLabel* totalOutput_;
    QLabel* spoilage_;
    QCheckBox* saveTemplate_;
    AppTextField* notes_;
    QPushButton* finish_;
    QScrollArea* scroll_;
    QLabel* loading_;
};
