/*
 * Edits a recipe, either embedded on a page or inside an AppDialog, over a form state that holds
 * the name, notes, output item and quantity, and input rows. Text fields write into that state
 * through change handlers, ProductionRowsView draws and edits state_.rows, and items are chosen
 * through ItemSearchDelegate in a detached coroutine. After the output item or the row list
 * changes, the form calls remakeOutputQty or rows_->rebuild, then refresh, which repaints the
 * output picker and tells the scroll area its content changed. Submitting builds a recipe from the
 * state and saves it through the store. It then clears the embedded form or closes the dialog with
 * a result.
 */
#include "screens/backoffice/recipe_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "providers/shell/virtual_keyboard_provider.h"
#include "providers/store/inventory_provider.h"
#include "screens/backoffice/production_widgets.h"
#include "support/app_error.h"
#include "support/async.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text_field.h"
#include "widgets/back_office_style.h"
#include "widgets/fit_scroll_area.h"
#include "widgets/item_search_delegate.h"
#include "widgets/message_bar.h"
#include "widgets/scale_reading_chip.h"

RecipeForm::RecipeForm(InventoryProvider& store, std::optional<Recipe> recipe, bool isEmbedded, std::function<void()> onReset,
                       QWidget* parent)
    : QWidget(parent), store_(store), recipe_(std::move(recipe)), isEmbedded_(isEmbedded), onReset_(std::move(onReset)) {
    setObjectName(QStringLiteral("recipeForm"));
    setAttribute(Qt::WA_StyledBackground);
    Look::setKind(this, QStringLiteral("surface"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 18, 24, 16);
    // Whether a recipe was passed in decides both the title here and the save button's text.
    ProductionUi::header(outer, BoIcon::receipt, recipe_ ? QStringLiteral("Edit Recipe") : QStringLiteral("New Recipe"),
                         QStringLiteral("RECIPE WORKSPACE"), isEmbedded_, this);
    auto* scroll = new FitScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    body->setAttribute(Qt::WA_StyledBackground);
    Look::setKind(body, QStringLiteral("surface"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 8, 4, 8);
    column->setSpacing(10);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    AppTextFieldParams np;
    np.decoration.labelText = QStringLiteral("Recipe Name");
    np.onChanged = [this](const QString& t) { state_.name = t; };
    name_ = new AppTextField(np, body);
    column->addWidget(name_);
    column->addWidget(ProductionUi::sectionTitle(QStringLiteral("Output Result"), body));
    outputRow_ = new QWidget(body);
    auto* outRow = new QHBoxLayout(outputRow_);
    outRow->setContentsMargins(0, 0, 0, 0);
    outputPicker_ = ProductionUi::picker(outputRow_);
    outputPicker_->setObjectName(QStringLiteral("outputPicker"));
    connect(outputPicker_, &QPushButton::clicked, this, [this] { selectItem(true); });
    outRow->addWidget(outputPicker_, 3);
    column->addWidget(outputRow_);
    auto* inputsHeader = new QHBoxLayout;
    inputsHeader->addWidget(ProductionUi::sectionTitle(QStringLiteral("Required Inputs"), body), 1);
    auto* add = BoStyle::button(QStringLiteral("Add Input"), QStringLiteral("text"), body, BoIcon::add);
    add->setObjectName(QStringLiteral("addInput"));
    connect(add, &QPushButton::clicked, this, &RecipeForm::addInputRow);
    inputsHeader->addWidget(add);
    column->addLayout(inputsHeader);
    // The hint, showBalance set to true, and an empty chipsAllowed, so every weighed input gets a
    // scale chip.
    rows_ = new ProductionRowsView(state_.rows, {QStringLiteral("Select Raw Material"), true, {}}, body);
    connect(rows_, &ProductionRowsView::pickRequested, this, [this](int i) { selectItem(false, i); });
    connect(rows_, &ProductionRowsView::removeRequested, this, &RecipeForm::removeInputRow);
    AppTextFieldParams tp;
    tp.decoration.labelText = QStringLiteral("Notes/Instructions");
    tp.maxLines = 2;
    tp.onChanged = [this](const QString& t) { state_.notes = t; };
    column->addWidget(rows_);
    notes_ = new AppTextField(tp, body);
    column->addWidget(notes_);
    column->addStretch(1);

    auto* buttons = new QHBoxLayout;
    auto* secondary = BoStyle::button(isEmbedded_ ? QStringLiteral("Clear") : QStringLiteral("Cancel"),
                                      QStringLiteral("neutral-outlined"), this);
    // An embedded form is cleared in place. In a dialog the keyboard is hidden first, then the
    // dialog ends with no result, unlike the done(true) after a save.
    connect(secondary, &QPushButton::clicked, this, [this] {
        if (isEmbedded_)
            resetForm();
        else if (auto* d = AppDialog::of(this)) {
            VirtualKeyboardProvider::instance().hide();
            d->done();
        }
    });
    save_ = BoStyle::button(recipe_ ? QStringLiteral("Update Recipe") : QStringLiteral("Save Recipe"),
                            QStringLiteral("primary"), this);
    save_->setMinimumHeight(44);
    secondary->setMinimumHeight(44);  // as easy to hit as its neighbour
    connect(save_, &QPushButton::clicked, this, &RecipeForm::submit);
    if (!isEmbedded_) buttons->addStretch(1);
    buttons->addWidget(secondary);
    // Embedded, the save button stretches across the row. In a dialog a leading stretch pushes
    // both buttons to the right.
    buttons->addWidget(save_, isEmbedded_ ? 1 : 0);
    outer->addLayout(buttons);

    // The name and notes are filled in at once. The remakeOutputQty and refresh below first show
    // the form without items, and the deferred call then fills them in.
    if (recipe_) {
        state_.loadTexts(*recipe_);
        name_->controller()->setText(state_.name);
        notes_->controller()->setText(state_.notes);
        // Items after the first frame, looked up over the whole catalogue.
        QTimer::singleShot(0, this, [this] {
            state_.loadItems(*recipe_, [this](qint64 id) { return store_.findItemById(id); });
            // The output field is remade because the loaded output item may be weighed and so need
            // the chip.
            remakeOutputQty();
            rows_->rebuild();
            refresh();
        });
    }
    remakeOutputQty();
    refresh();
}

// The field is rebuilt only when none exists yet or when whether it needs a scale chip has
// changed, which the "withChip" property records. Otherwise the current field and its text stay as
// they are.
void RecipeForm::remakeOutputQty() {
    const bool chip = state_.outputItem && state_.outputItem->isWeighted;
    if (outputQty_ && outputQty_->property("withChip").toBool() == chip) return;
    if (outputQty_) {
        // The old field is removed from the row and hidden now, then deleted later, because it may
        // still be inside one of its own events.
        outputRow_->layout()->removeWidget(outputQty_);
        outputQty_->hide();
        outputQty_->deleteLater();
    }
    AppTextFieldParams qp;
    qp.decoration.labelText = QStringLiteral("Qty");
    qp.keyboardType = TextInputType::numberWithOptions(false, true);
    qp.virtualKeyboardType = KeyboardType::numeric;
    qp.number = TypedNumber::quantity;
    if (chip)
        qp.decoration.suffixIcon = new ScaleReadingChip([this] { return state_.outputQty; },
                                                        [this](const QString& reading) {
                                                            state_.outputQty = reading;
                                                            // Setting the field's text fires its change handler,
                                                            // which stores the same reading again.
                                                            outputQty_->controller()->setText(reading);
                                                        });
    outputQty_ = new AppTextField(qp, outputRow_);
    outputQty_->setObjectName(QStringLiteral("outputQty"));
    outputQty_->setProperty("withChip", chip);
    outputQty_->controller()->setText(state_.outputQty);
    // The handler captures this field rather than outputQty_, so a field already being replaced
    // writes only its own text.
    connect(outputQty_->controller(), &TextEditingController::changed, outputQty_,
            [this, field = outputQty_] { state_.outputQty = field->text(); });
    // The field takes stretch 2 beside the picker's 3.
    static_cast<QHBoxLayout*>(outputRow_->layout())->addWidget(outputQty_, 2);
}

void RecipeForm::refresh() {
    ProductionUi::showPicked(outputPicker_, state_.outputItem ? state_.outputItem->name : QStringLiteral("Select Output Item"),
                             state_.outputItem.has_value());
    if (auto* fit = findChild<FitScrollArea*>()) fit->contentChanged();
}

void RecipeForm::selectItem(bool isOutput, int inputIndex) { startDetached(runSelect(isOutput, inputIndex)); }

QCoro::Task<> RecipeForm::runSelect(bool isOutput, int inputIndex) {
    QPointer<RecipeForm> self(this);
    // The form may be destroyed while the search is open, hence the QPointer check after it.
    const auto picked = co_await ItemSearchDelegate::pick(this, store_);
    if (!self) co_return;
    // The search page's keyboard is of no use back on the form.
    VirtualKeyboardProvider::instance().hide();
    if (!picked) co_return;
    if (isOutput) {
        state_.outputItem = *picked;
        remakeOutputQty();
    } else if (inputIndex >= 0 && inputIndex < state_.rows.size()) {
        state_.rows[inputIndex].item = *picked;
        rows_->rebuild();
    }
    refresh();
}

void RecipeForm::addInputRow() {
    state_.addRow();
    rows_->rebuild();
    refresh();
}

void RecipeForm::removeInputRow(int index) {
    const auto before = state_.rows.size();
    state_.removeRow(index);
    // When removeRow leaves the row count unchanged, nothing is redrawn.
    if (state_.rows.size() == before) return;
    rows_->rebuild();
    refresh();
}

void RecipeForm::resetForm() {
    VirtualKeyboardProvider::instance().hide();
    // When editing a recipe with an onReset handler, clearing is handed to that handler and this
    // form changes nothing itself.
    if (onReset_ && recipe_) {
        onReset_();
        return;
    }
    state_.reset();
    name_->controller()->clear();
    notes_->controller()->clear();
    // The output field is remade before being cleared, since the reset state may no longer need
    // its scale chip.
    remakeOutputQty();
    outputQty_->controller()->clear();
    rows_->rebuild();
    refresh();
}

void RecipeForm::submit() { startDetached(runSubmit()); }

QCoro::Task<> RecipeForm::runSubmit() {
    // One press saves once: a second press while this one runs does nothing.
    auto hold = press_.tryHold();
    if (!hold) co_return;
    // An edit passes the recipe's id and a new recipe passes none. A build error is shown and
    // nothing is saved.
    const auto built = state_.build(recipe_ ? recipe_->id : std::nullopt);
    if (built.error) {
        MessageBar::error(this, *built.error);
        co_return;
    }
    QPointer<RecipeForm> self(this);
    // The store and the edit flag are copied to locals before the awaited save, so nothing after
    // it reads members until self is checked.
    InventoryProvider& store = store_;
    const bool updating = recipe_.has_value();
    // The window is held on its own pointer, because resetForm may hand off to onReset before the
    // success message is shown.
    QPointer<QWidget> page(window());
    try {
        if (updating)
            co_await store.updateRecipe(built.value);
        else
            co_await store.addRecipe(built.value);
    } catch (const std::exception& e) {
        // A failed save is reported only if the form still exists, and the form stays open.
        if (self) MessageBar::error(self, QStringLiteral("Failed to save recipe: ") + errorText(e));
        co_return;
    }
    if (!self) co_return;
    if (isEmbedded_) {
        resetForm();  // an edited recipe hands the editor back to "New Recipe"
        if (page) MessageBar::success(page, QStringLiteral("Recipe saved successfully"));
    } else if (auto* d = AppDialog::of(this)) {
        press_.spend();
        VirtualKeyboardProvider::instance().hide();
        // The result true tells the dialog's caller the recipe was saved.
        d->done(true);
    }
}
