/*
 * Builds and drives the form that starts one value addition. The user picks an output item and an
 * expected quantity, lists raw-material rows, can load a recipe that fills both, and presses
 * Initialize Process. Every edit goes into ValueAdditionFormState, and after each change the
 * affected widgets are rebuilt and refresh redraws the recipe button, output picker and flow chips
 * from that state. Picking items, picking recipes and submitting run as detached coroutines that
 * check the form still exists after each wait. On success an embedded form clears itself, and a
 * form in a dialog closes it with a true result.
 */
#include "screens/backoffice/new_value_addition_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "providers/shell/virtual_keyboard_provider.h"
#include "providers/store/inventory_provider.h"
#include "screens/backoffice/production_widgets.h"
#include "screens/backoffice/recipe_search_delegate.h"
#include "support/async.h"
#include "support/clock.h"
#include "support/app_error.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text_field.h"
#include "widgets/back_office_style.h"
#include "widgets/fit_scroll_area.h"
#include "widgets/item_search_delegate.h"
#include "widgets/message_bar.h"
#include "widgets/scale_reading_chip.h"

NewValueAdditionForm::NewValueAdditionForm(InventoryProvider& store, bool isEmbedded, QWidget* parent)
    : QWidget(parent), store_(store), isEmbedded_(isEmbedded) {
    // Only the embedded form carries this object name; a form shown in a dialog has none.
    if (isEmbedded_) setObjectName(QStringLiteral("va_form_embedded"));
    setAttribute(Qt::WA_StyledBackground);
    Look::setKind(this, QStringLiteral("surface"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 18, 24, 16);
    QHBoxLayout* head = ProductionUi::header(outer, BoIcon::merge, QStringLiteral("Start Value Addition"),
                                             QStringLiteral("TRANSACTIONAL WORKSPACE"), isEmbedded_, this);
    recipe_ = BoStyle::button(QStringLiteral("Load Recipe"), QStringLiteral("outlined"), this, BoIcon::search);
    recipe_->setObjectName(QStringLiteral("loadRecipe"));
    connect(recipe_, &QPushButton::clicked, this, &NewValueAdditionForm::searchRecipe);
    head->insertWidget(2, recipe_);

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

    flow_ = new ProductionFlowPanel(body);
    column->addWidget(flow_);
    auto* yieldBox = new QFrame(body);
    Look::setKind(yieldBox, QStringLiteral("outlined-card"));
    auto* yieldColumn = new QVBoxLayout(yieldBox);
    auto* yieldTitle = ProductionUi::sectionTitle(QStringLiteral("EXPECTED TARGET YIELD"), yieldBox);
    Look::setKind(yieldTitle, QStringLiteral("primary"));
    yieldColumn->addWidget(yieldTitle);
    yieldRow_ = new QWidget(yieldBox);
    auto* yieldRow = new QHBoxLayout(yieldRow_);
    yieldRow->setContentsMargins(0, 0, 0, 0);
    outputPicker_ = ProductionUi::picker(yieldRow_);
    outputPicker_->setObjectName(QStringLiteral("outputPicker"));
    // The output picker passes isOutput = true with the default inputIndex of -1.
    connect(outputPicker_, &QPushButton::clicked, this, [this] { selectItem(true); });
    yieldRow->addWidget(outputPicker_, 3);
    yieldColumn->addWidget(yieldRow_);
    column->addWidget(yieldBox);

    auto* inputsHeader = new QHBoxLayout;
    inputsHeader->addWidget(ProductionUi::sectionTitle(QStringLiteral("Raw Materials (Inputs to deduct)"), body), 1);
    auto* add = BoStyle::button(QStringLiteral("Add Material"), QStringLiteral("text"), body, BoIcon::add);
    add->setObjectName(QStringLiteral("addMaterial"));
    connect(add, &QPushButton::clicked, this, &NewValueAdditionForm::addInputRow);
    inputsHeader->addWidget(add);
    column->addLayout(inputsHeader);
    rows_ = new ProductionRowsView(state_.rows, {QStringLiteral("Select raw material"), true, {}}, body);
    connect(rows_, &ProductionRowsView::pickRequested, this, [this](int i) { selectItem(false, i); });
    connect(rows_, &ProductionRowsView::removeRequested, this, &NewValueAdditionForm::removeInputRow);
    // A quantity edit only calls refresh; rows_->rebuild is kept for changes to which rows exist
    // or which item a row holds.
    connect(rows_, &ProductionRowsView::quantityEdited, this, &NewValueAdditionForm::refresh);
    column->addWidget(rows_);
    AppTextFieldParams np;
    np.decoration.labelText = QStringLiteral("Notes");
    np.maxLines = 2;
    // Notes go straight into the state with no refresh, because nothing refresh draws depends on
    // them.
    np.onChanged = [this](const QString& t) { state_.notes = t; };
    notes_ = new AppTextField(np, body);
    column->addWidget(notes_);
    column->addStretch(1);

    auto* buttons = new QHBoxLayout;
    auto* secondary = BoStyle::button(isEmbedded_ ? QStringLiteral("Clear") : QStringLiteral("Cancel"),
                                      QStringLiteral("neutral-outlined"), this);
    // Embedded, the secondary button clears the form. In a dialog it hides the keyboard and closes
    // the dialog with no result, and it does nothing when no enclosing AppDialog is found.
    connect(secondary, &QPushButton::clicked, this, [this] {
        if (isEmbedded_)
            resetForm();
        else if (auto* d = AppDialog::of(this)) {
            VirtualKeyboardProvider::instance().hide();
            d->done();
        }
    });
    initialize_ = BoStyle::button(QStringLiteral("Initialize Process"), QStringLiteral("primary"), this);
    initialize_->setMinimumHeight(44);
    secondary->setMinimumHeight(44);  // as easy to hit as its neighbour
    connect(initialize_, &QPushButton::clicked, this, &NewValueAdditionForm::submit);
    // In a dialog the stretch pushes both buttons to the right. Embedded, the primary button takes
    // stretch 1 and fills the remaining width.
    if (!isEmbedded_) buttons->addStretch(1);
    buttons->addWidget(secondary);
    buttons->addWidget(initialize_, isEmbedded_ ? 1 : 0);
    outer->addLayout(buttons);

    // Any store change reruns refresh, so the recipe button appears or hides as the store's recipe
    // list gains or loses entries.
    connect(&store_, &InventoryProvider::changed, this, &NewValueAdditionForm::refresh);
    // expected_ starts null, so the Exp. Qty field must be built before the first refresh and any
    // later use; it lands in yieldRow_ to the right of the output picker.
    remakeExpectedField();
    refresh();
}

// Rebuilds the Exp. Qty field only when its need for a scale chip has changed. A chip is wanted
// exactly when an output item is set and that item is weighted. The withChip property records
// which kind was built, so repeated calls for the same output return at once. The old field is
// removed from the layout, hidden and deleted later rather than at once, so its deletion waits for
// the event loop. The new field starts with state_.expectedQty as its text.
void NewValueAdditionForm::remakeExpectedField() {
    const bool chip = state_.outputItem && state_.outputItem->isWeighted;
    if (expected_ && expected_->property("withChip").toBool() == chip) return;
    if (expected_) {
        yieldRow_->layout()->removeWidget(expected_);
        expected_->hide();
        expected_->deleteLater();
    }
    AppTextFieldParams qp;
    qp.decoration.labelText = QStringLiteral("Exp. Qty");
    qp.keyboardType = TextInputType::numberWithOptions(false, true);
    qp.virtualKeyboardType = KeyboardType::numeric;
    qp.number = TypedNumber::quantity;
    if (chip)
        qp.decoration.suffixIcon = new ScaleReadingChip([this] { return state_.expectedQty; },
                                                        [this](const QString& reading) {
                                                            state_.expectedQty = reading;
                                                            expected_->controller()->setText(reading);
                                                            refresh();
                                                        });
    expected_ = new AppTextField(qp, yieldRow_);
    expected_->setObjectName(QStringLiteral("expectedQty"));
    expected_->setProperty("withChip", chip);
    expected_->controller()->setText(state_.expectedQty);
    // The field itself is the context object, so this connection ends when a rebuild deletes that
    // field. The field is captured by value for the same reason.
    connect(expected_->controller(), &TextEditingController::changed, expected_, [this, field = expected_] {
        // When the chip or applyRecipe has already set both the state and the text, the texts
        // match here and refresh is not run a second time.
        if (state_.expectedQty == field->text()) return;
        state_.expectedQty = field->text();
        refresh();
    });
    // The cast is needed for addWidget with a stretch. yieldRow_ was given a QHBoxLayout in the
    // constructor, and stretch 2 against the picker's 3 sizes the field.
    static_cast<QHBoxLayout*>(yieldRow_->layout())->addWidget(expected_, 2);
}

void NewValueAdditionForm::refresh() {
    // The button shows only when the store has at least one recipe, and it names the loaded recipe
    // once one is selected.
    recipe_->setVisible(!store_.recipes().isEmpty());
    recipe_->setText(state_.selectedRecipe ? QStringLiteral("Recipe: ") + state_.selectedRecipe->name
                                           : QStringLiteral("Load Recipe"));
    ProductionUi::showPicked(outputPicker_,
                             state_.outputItem ? state_.outputItem->name : QStringLiteral("Select output result"),
                             state_.outputItem.has_value());
    QList<ProductionFlowPanel::Chip> inputs;
    for (const auto& row : state_.rows)
        if (row.item) inputs.append({row.item->name, QStringLiteral("badge-info")});
    // With no output and no item-bearing rows the flow panel is cleared. Otherwise each row with
    // an item becomes an info chip, and the single output chip reads Target Result until an output
    // is picked. For example, two rows with items plus one empty row, and no output, give two info
    // chips and one Target Result chip.
    if (!state_.outputItem && inputs.isEmpty())
        flow_->setChips({}, {});
    else
        flow_->setChips(inputs, {{state_.outputItem ? state_.outputItem->name : QStringLiteral("Target Result"),
                                  QStringLiteral("badge-primary")}});
    if (auto* fit = findChild<FitScrollArea*>()) fit->contentChanged();
}

void NewValueAdditionForm::selectItem(bool isOutput, int inputIndex) { startDetached(runSelect(isOutput, inputIndex)); }

QCoro::Task<> NewValueAdditionForm::runSelect(bool isOutput, int inputIndex) {
    // self becomes null if the form is destroyed while the search is open, and the checks after
    // the await use it to avoid touching members.
    QPointer<NewValueAdditionForm> self(this);
    const auto picked = co_await ItemSearchDelegate::pick(this, store_);
    if (!self) co_return;
    // The search page's keyboard is of no use back on the form.
    VirtualKeyboardProvider::instance().hide();
    if (!picked) co_return;
    if (isOutput) {
        state_.outputItem = *picked;
        // A new output may differ in being weighted, so the expected field may need its scale chip
        // added or removed.
        remakeExpectedField();
    } else if (inputIndex >= 0 && inputIndex < state_.rows.size()) {
        state_.rows[inputIndex].item = *picked;
        rows_->rebuild();
    }
    refresh();
}

void NewValueAdditionForm::searchRecipe() { startDetached(runSearchRecipe()); }

QCoro::Task<> NewValueAdditionForm::runSearchRecipe() {
    QPointer<NewValueAdditionForm> self(this);
    const auto picked = co_await RecipeSearchDelegate::pick(this, store_.recipes());
    if (!self || !picked) co_return;
    applyRecipe(*picked);
}

void NewValueAdditionForm::applyRecipe(const Recipe& recipe) {
    // The state fills itself from the recipe and resolves each item id through the store.
    state_.applyRecipe(recipe, [this](qint64 id) { return store_.findItemById(id); });
    remakeExpectedField();
    // The text is set here as well, because remakeExpectedField does nothing when the chip need is
    // unchanged, and that would leave the old quantity showing.
    expected_->controller()->setText(state_.expectedQty);
    rows_->rebuild();
    refresh();
}

void NewValueAdditionForm::addInputRow() {
    state_.addRow();
    rows_->rebuild();
    refresh();
}

void NewValueAdditionForm::removeInputRow(int index) {
    const auto before = state_.rows.size();
    state_.removeRow(index);
    // When removeRow leaves the count unchanged, nothing is rebuilt or redrawn.
    if (state_.rows.size() == before) return;
    rows_->rebuild();
    refresh();
}

void NewValueAdditionForm::resetForm() {
    VirtualKeyboardProvider::instance().hide();
    // The state is reset first, so remakeExpectedField sees no output and drops any scale chip.
    // The fields that keep their own text are then cleared one by one.
    state_.reset();
    remakeExpectedField();
    expected_->controller()->clear();
    notes_->controller()->clear();
    rows_->rebuild();
    refresh();
}

void NewValueAdditionForm::submit() { startDetached(runSubmit()); }

QCoro::Task<> NewValueAdditionForm::runSubmit() {
    // One press starts once: a second press while this one runs does nothing.
    auto hold = press_.tryHold();
    if (!hold) co_return;
    const auto& cashier = store_.currentCashier();
    // A missing cashier, or one without an id, is recorded as cashier id 0.
    const auto built = state_.build(Clock::instance().now(), cashier ? cashier->id.value_or(0) : 0);
    // A build error is shown and nothing is sent to the store.
    if (built.error) {
        MessageBar::error(this, *built.error);
        co_return;
    }
    QPointer<NewValueAdditionForm> self(this);
    InventoryProvider& store = store_;
    try {
        co_await store.startValueAddition(built.value);
    } catch (const std::exception& e) {
        // The error is shown only if the form still exists.
        if (self) MessageBar::error(self, QStringLiteral("Failed to start process: ") + errorText(e));
        co_return;
    }
    if (!self) co_return;
    if (isEmbedded_) {
        resetForm();
        MessageBar::success(this, QStringLiteral("Process initialized successfully"));
    } else if (auto* d = AppDialog::of(this)) {
        // Only the dialog path calls press_.spend before closing; the embedded path resets the
        // form for the next entry instead.
        press_.spend();
        VirtualKeyboardProvider::instance().hide();
        d->done(true);
    }
}
