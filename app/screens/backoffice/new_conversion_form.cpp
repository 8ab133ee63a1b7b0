/*
 * Records a breakdown: one source item and an input quantity split into output items, with totals
 * for input, output and spoilage. The form state `state_` holds all data; widgets write into it,
 * and `refresh()` repaints the picker, the summary, the flow chips and the loading label from it.
 * Item picks, template browsing and submission run as detached coroutines, and each checks a
 * `QPointer` to the form after every await. In embedded mode the form clears itself after a save;
 * otherwise it sits in an `AppDialog` and closes with `done(true)`.
 */
#include "screens/backoffice/new_conversion_form.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "providers/shell/virtual_keyboard_provider.h"
#include "providers/store/inventory_provider.h"
#include "screens/backoffice/production_widgets.h"
#include "support/async.h"
#include "support/clock.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text_field.h"
#include "widgets/back_office_style.h"
#include "widgets/fit_scroll_area.h"
#include "widgets/item_search_delegate.h"
#include "widgets/literal_text.h"
#include "widgets/message_bar.h"
#include "widgets/scale_reading_chip.h"

namespace {
// Closes its dialog without an answer on Escape, which the dialog itself ignores while a tap
// outside may not close it.
class EscapeCloses : public QObject {
public:
    // Parented to the dialog, so it is deleted along with it.
    explicit EscapeCloses(AppDialog* dialog) : QObject(dialog), dialog_(dialog) {}
    bool eventFilter(QObject*, QEvent* event) override {
        // Every other event passes through untouched, so only Escape key presses are consumed.
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) return false;
        // `done()` with no value is the same call that Cancel and Close make, and `runSubmit`
        // returns without recording when the answer is not valid.
        dialog_->done();
        return true;
    }

private:
    AppDialog* dialog_;
};
}  // namespace

NewConversionForm::NewConversionForm(InventoryProvider& store, bool isEmbedded, QWidget* parent)
    : QWidget(parent), store_(store), isEmbedded_(isEmbedded) {
    if (isEmbedded_) setObjectName(QStringLiteral("conv_form_embedded"));
    setAttribute(Qt::WA_StyledBackground);
    Look::setKind(this, QStringLiteral("surface"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 18, 24, 16);
    QHBoxLayout* head = ProductionUi::header(outer, BoIcon::callSplit, QStringLiteral("New Breakdown"),
                                             QStringLiteral("TRANSACTIONAL WORKSPACE"), isEmbedded_, this);
    loading_ = new QLabel(QStringLiteral("Loading template..."), this);
    Look::setKind(loading_, QStringLiteral("muted"));
    loading_->hide();
    head->insertWidget(2, loading_);

    // `scroll_` is kept as a plain widget pointer; `refresh` and `addOutputRow` `static_cast` it
    // back to `FitScrollArea`, which relies on it being created as one here.
    auto* scroll = new FitScrollArea(this);
    scroll_ = scroll;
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

    inputBox_ = new QFrame(body);
    Look::setKind(inputBox_, QStringLiteral("outlined-card"));
    auto* inputColumn = new QVBoxLayout(inputBox_);
    auto* inputTitle = ProductionUi::sectionTitle(QStringLiteral("INPUT SOURCE ITEM"), inputBox_);
    Look::setKind(inputTitle, QStringLiteral("primary"));
    inputColumn->addWidget(inputTitle);
    // This row must stay item 1 of the input column, right after the title, because
    // `refreshInputChip` finds it through `itemAt(1)`.
    auto* inputRow = new QHBoxLayout;
    sourcePicker_ = ProductionUi::picker(inputBox_);
    sourcePicker_->setObjectName(QStringLiteral("sourcePicker"));
    connect(sourcePicker_, &QPushButton::clicked, this, [this] { selectItem(true); });
    // The picker has stretch 3 and the quantity field added later has stretch 2, so the picker
    // takes three fifths of the row's spare width.
    inputRow->addWidget(sourcePicker_, 3);
    inputColumn->addLayout(inputRow);
    column->addWidget(inputBox_);

    auto* outputsHeader = new QHBoxLayout;
    outputsHeader->addWidget(ProductionUi::sectionTitle(QStringLiteral("Output Items"), body), 1);
    auto* templates = BoStyle::button(QStringLiteral("Templates"), QStringLiteral("text"), body, BoIcon::bookmark);
    templates->setObjectName(QStringLiteral("templatesButton"));
    connect(templates, &QPushButton::clicked, this, &NewConversionForm::browseTemplates);
    outputsHeader->addWidget(templates);
    auto* add = BoStyle::button(QStringLiteral("Add Output"), QStringLiteral("text"), body, BoIcon::add);
    add->setObjectName(QStringLiteral("addOutput"));
    connect(add, &QPushButton::clicked, this, &NewConversionForm::addOutputRow);
    outputsHeader->addWidget(add);
    column->addLayout(outputsHeader);

    // The rows view is built over `state_.rows`; every path below that changes the list or a row's
    // item calls `rows_->rebuild()`. The scales lambda reads the setting each time it is called,
    // not once here.
    rows_ = new ProductionRowsView(state_.rows,
                                   {QStringLiteral("Select item"), false, [this] { return store_.settings().isScalesSystemEnabled; }},
                                   body);
    connect(rows_, &ProductionRowsView::pickRequested, this, [this](int i) { selectItem(false, i); });
    connect(rows_, &ProductionRowsView::removeRequested, this, &NewConversionForm::removeOutputRow);
    // A quantity edit changes no row's item, so totals only need `refresh`, not a rebuild.
    connect(rows_, &ProductionRowsView::quantityEdited, this, &NewConversionForm::refresh);
    column->addWidget(rows_);

    auto* summary = new QFrame(body);
    Look::setKind(summary, QStringLiteral("faint-card"));
    auto* sumColumn = new QVBoxLayout(summary);
    // Returns the bold value label of a new caption line; it captures locals by reference and is
    // used only inside this constructor.
    const auto summaryLine = [&](const QString& caption) {
        auto* line = new QHBoxLayout;
        line->addWidget(new QLabel(caption, summary), 1);
        auto* figure = new QLabel(summary);
        Look::setFont(figure, 0, true);
        line->addWidget(figure);
        sumColumn->addLayout(line);
        return figure;
    };
    totalInput_ = summaryLine(QStringLiteral("Total Input:"));
    totalOutput_ = summaryLine(QStringLiteral("Total Output:"));
    sumColumn->addWidget(UiKit::divider(summary));
    spoilage_ = summaryLine(QStringLiteral("Spoilage:"));
    column->addWidget(summary);

    saveTemplate_ = new QCheckBox(QStringLiteral("Save as default for this item"), body);
    // `resetForm` unchecks the box, which fires this handler and clears the flag in the state as
    // well.
    connect(saveTemplate_, &QCheckBox::toggled, this, [this](bool on) { state_.saveAsTemplate = on; });
    column->addWidget(saveTemplate_);

    AppTextFieldParams np;
    np.decoration.labelText = QStringLiteral("Notes");
    np.maxLines = 2;
    np.onChanged = [this](const QString& t) { state_.notes = t; };
    notes_ = new AppTextField(np, body);
    column->addWidget(notes_);
    column->addStretch(1);

    auto* buttons = new QHBoxLayout;
    auto* secondary = BoStyle::button(isEmbedded_ ? QStringLiteral("Clear") : QStringLiteral("Cancel"),
                                      QStringLiteral("neutral-outlined"), this);
    // Embedded, the button clears the form. In a dialog it hides the virtual keyboard and closes
    // without an answer.
    connect(secondary, &QPushButton::clicked, this, [this] {
        if (isEmbedded_)
            resetForm();
        else if (auto* d = AppDialog::of(this)) {
            VirtualKeyboardProvider::instance().hide();
            d->done();
        }
    });
    finish_ = BoStyle::button(QStringLiteral("Finish Breakdown"), QStringLiteral("primary"), this);
    finish_->setMinimumHeight(44);
    secondary->setMinimumHeight(44);  // as easy to hit as its neighbour
    connect(finish_, &QPushButton::clicked, this, &NewConversionForm::submit);
    // In a dialog the stretch pushes both buttons to the right. Embedded, Finish takes stretch 1
    // and fills the remaining width.
    if (!isEmbedded_) buttons->addStretch(1);
    buttons->addWidget(secondary);
    buttons->addWidget(finish_, isEmbedded_ ? 1 : 0);
    outer->addLayout(buttons);

    // A store change such as the scales setting can add or remove the chip. `refreshInputChip`
    // returns early when nothing differs.
    connect(&store_, &InventoryProvider::changed, this, [this] { refreshInputChip(); });
    // `inputQty_` is still null here, so this first call always builds the quantity field.
    refreshInputChip();
    refresh();
}

void NewConversionForm::refreshInputChip() {
    // The quantity field is made again when its chip comes or goes; the text stays.
    const bool chip = state_.sourceItem && state_.sourceItem->isWeighted && store_.settings().isScalesSystemEnabled;
    const bool hasChip = inputQty_ && inputQty_->property("withChip").toBool();
    // Returns early only when a field exists and its recorded chip state matches. A missing field
    // is always built.
    if (inputQty_ && chip == hasChip) return;
    auto* row = static_cast<QHBoxLayout*>(inputBox_->layout()->itemAt(1)->layout());
    if (inputQty_) {
        row->removeWidget(inputQty_);
        // Hidden at once so the old and the new field are never shown together before the deferred
        // deletion.
        inputQty_->hide();
        inputQty_->deleteLater();
    }
    AppTextFieldParams qp;
    qp.decoration.labelText = QStringLiteral("Qty");
    qp.keyboardType = TextInputType::numberWithOptions(false, true);
    qp.virtualKeyboardType = KeyboardType::numeric;
    qp.number = TypedNumber::quantity;
    // Both this callback and the controller connection below compare the text with
    // `state_.inputQty` first, so the same text never triggers a second `refresh`.
    qp.onChanged = [this](const QString& t) {
        if (state_.inputQty == t) return;
        state_.inputQty = t;
        refresh();
    };
    if (chip)
        qp.decoration.suffixIcon = new ScaleReadingChip([this] { return state_.inputQty; },
                                                        [this](const QString& reading) {
                                                            state_.inputQty = reading;
                                                            inputQty_->controller()->setText(reading);
                                                            refresh();
                                                        });
    inputQty_ = new AppTextField(qp, inputBox_);
    inputQty_->setObjectName(QStringLiteral("inputQty"));
    // Recorded so the next call can tell whether the chip state changed.
    inputQty_->setProperty("withChip", chip);
    // Carries the typed quantity over into the rebuilt field.
    inputQty_->controller()->setText(state_.inputQty);
    // The field is the connection's context, so the connection ends when an old field is deleted.
    // The handler reads the captured field, not whatever `inputQty_` points to later.
    connect(inputQty_->controller(), &TextEditingController::changed, inputQty_, [this, field = inputQty_] {
        if (state_.inputQty == field->text()) return;
        state_.inputQty = field->text();
        refresh();
    });
    row->addWidget(inputQty_, 2);
}

void NewConversionForm::refresh() {
    if (state_.sourceItem)
        ProductionUi::showPicked(sourcePicker_,
                                 QStringLiteral("%1 (Bal: %2)").arg(state_.sourceItem->name,
                                                                    ProductionUi::qty(state_.sourceItem->stockQuantity)),
                                 true);
    else
        ProductionUi::showPicked(sourcePicker_, QStringLiteral("Select raw material"), false);
    totalInput_->setText(ProductionUi::qty(state_.inputQuantity()));
    totalOutput_->setText(ProductionUi::qty(state_.totalOutputQty()));
    spoilage_->setText(ProductionUi::qty(state_.spoilage()));
    // Spoilage shows as danger when the outputs exceed the input, and as a warning otherwise.
    Look::setKind(spoilage_, state_.outputsExceedInput() ? QStringLiteral("danger") : QStringLiteral("warning"));
    QList<ProductionFlowPanel::Chip> outputs;
    for (const auto& row : state_.rows)
        if (row.item) outputs.append({row.item->name, QStringLiteral("badge-success")});
    // The flow panel is emptied only when there is neither a source nor any picked output. With
    // outputs but no source, the source chip reads "Select Source".
    if (!state_.sourceItem && outputs.isEmpty())
        flow_->setChips({}, {});
    else
        flow_->setChips({{state_.sourceItem ? state_.sourceItem->name : QStringLiteral("Select Source"),
                          QStringLiteral("badge-primary")}},
                        outputs);
    loading_->setVisible(state_.isLoadingTemplate);
    // Lets the scroll area adjust to content whose height may have changed.
    static_cast<FitScrollArea*>(scroll_)->contentChanged();
}

void NewConversionForm::selectItem(bool isSource, int outputIndex) { startDetached(runSelect(isSource, outputIndex)); }

QCoro::Task<> NewConversionForm::runSelect(bool isSource, int outputIndex) {
    // The picker can outlive the form, so the form is checked through this guard after the await.
    QPointer<NewConversionForm> self(this);
    const auto picked = co_await ItemSearchDelegate::pick(this, store_);
    if (!self) co_return;
    // The search page's keyboard is of no use back on the form.
    VirtualKeyboardProvider::instance().hide();
    if (!picked) co_return;  // a pick after the form closed is dropped
    // The index is checked again because rows may be removed while the picker is open. For
    // example, a pick for row 2 after a removal leaves two rows is dropped.
    if (isSource) {
        setSource(*picked);
    } else if (outputIndex >= 0 && outputIndex < state_.rows.size()) {
        state_.rows[outputIndex].item = *picked;
        rows_->rebuild();
        refresh();
    }
}

void NewConversionForm::setSource(const Item& item) {
    state_.sourceItem = item;
    refreshInputChip();
    refresh();
    // A template is looked up only for items that have an id.
    if (item.id) loadTemplate(*item.id);
}

void NewConversionForm::loadTemplate(qint64 inputItemId) {
    // The flag drives `loading_`'s visibility through `refresh`, so it is set before the load and
    // cleared after, with a refresh on each side.
    state_.isLoadingTemplate = true;
    refresh();
    // Rows are rebuilt only when `loadTemplate` reports true.
    if (state_.loadTemplate(store_.breakdownTemplates(), inputItemId, [this](qint64 id) { return store_.findItemById(id); }))
        rows_->rebuild();
    state_.isLoadingTemplate = false;
    refresh();
}

void NewConversionForm::browseTemplates() { startDetached(runBrowse()); }

QCoro::Task<> NewConversionForm::runBrowse() {
    // The dialog's answer is an index into this copy, so it stays meaningful even if the store
    // changes while the dialog is open.
    const QList<BreakdownTemplate> templates = store_.breakdownTemplates();
    if (templates.isEmpty()) {
        MessageBar::error(this, QStringLiteral("No saved templates found."));
        co_return;
    }
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("savedTemplates"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 16, 20, 12);
    auto* title = new QLabel(QStringLiteral("Saved Templates"), content);
    Look::setFont(title, 18, true);
    column->addWidget(title);
    for (int i = 0; i < templates.size(); ++i) {
        if (i > 0) column->addWidget(UiKit::divider(content));
        const auto& t = templates[i];
        auto* line = new QPushButton(content);
        line->setObjectName(QStringLiteral("templateChoice"));
        Look::setKind(line, QStringLiteral("pick-row"));
        // Two lines per choice: the template name, then its input item, or "Unknown" when it has
        // none.
        line->setText(literalText(t.name + QStringLiteral("\nInput: ") + t.inputItemName.value_or(QStringLiteral("Unknown"))));
        line->setIcon(BoIcons::icon(BoIcon::arrowRight, Look::roles().muted));
        // Right-to-left places the arrow icon on the right side of the text.
        line->setLayoutDirection(Qt::RightToLeft);
        connect(line, &QPushButton::clicked, content, [content, i] {
            // The dialog's answer is the template's index. Close answers with no value, which
            // leaves `chosen` invalid.
            if (auto* d = AppDialog::of(content)) d->done(i);
        });
        column->addWidget(line);
    }
    auto* close = BoStyle::button(QStringLiteral("Close"), QStringLiteral("text"), content);
    connect(close, &QPushButton::clicked, content, [content] {
        if (auto* d = AppDialog::of(content)) d->done();
    });
    column->addWidget(close, 0, Qt::AlignRight);
    QPointer<NewConversionForm> self(this);
    const QVariant chosen = co_await AppDialog::exec(this, content, AppDialogOptions{.maxWidth = 480});
    if (!self || !chosen.isValid()) co_return;
    // `value()` yields a default-constructed template if the index is out of range.
    const BreakdownTemplate picked = templates.value(chosen.toInt());
    state_.chooseTemplate(picked, store_.breakdownTemplates(), [this](qint64 id) { return store_.findItemById(id); });
    // Choosing a template may change the source item, so the chip and the rows are brought up to
    // date.
    refreshInputChip();
    rows_->rebuild();
    refresh();
}

void NewConversionForm::addOutputRow() {
    state_.addRow();
    rows_->rebuild();
    refresh();
    // Brings the new row into view once the layout has placed it.
    static_cast<FitScrollArea*>(scroll_)->scrollToEndWhenLaidOut();
}

void NewConversionForm::removeOutputRow(int index) {
    const auto before = state_.rows.size();
    state_.removeRow(index);
    // If the state declines the removal, the row count is unchanged and nothing is redrawn.
    if (state_.rows.size() == before) return;
    rows_->rebuild();
    refresh();
}

void NewConversionForm::resetForm() {
    VirtualKeyboardProvider::instance().hide();
    state_.reset();
    // The state is already reset; the fields are cleared separately so their text matches it.
    inputQty_->controller()->clear();
    notes_->controller()->clear();
    saveTemplate_->setChecked(false);
    // Once the source is gone, the chip is removed from the quantity field.
    refreshInputChip();
    rows_->rebuild();
    refresh();
}

void NewConversionForm::submit() { startDetached(runSubmit()); }

QCoro::Task<> NewConversionForm::runSubmit() {
    // One press records once: a second press while this one runs does nothing.
    auto hold = press_.tryHold();
    if (!hold) co_return;
    QPointer<NewConversionForm> self(this);
    // The check yields either an error message or the remainder of input not covered by the
    // outputs.
    const auto check = state_.check();
    if (check.error) {
        MessageBar::error(this, *check.error);
        co_return;
    }
    // This default is used when the remainder is zero or less, in which case no question is asked.
    auto choice = BreakdownFormState::Remainder::markAsSpoilage;
    if (check.remainder > 0) {
        auto* content = new QWidget;
        content->setObjectName(QStringLiteral("remainderDialog"));
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(24, 20, 24, 16);
        column->setSpacing(12);
        auto* title = new QLabel(QStringLiteral("Remaining Balance"), content);
        Look::setFont(title, 18, true);
        column->addWidget(title);
        auto* text = new QLabel(BreakdownFormState::remainderPrompt(check.remainder), content);
        text->setWordWrap(true);
        column->addWidget(text);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto* keep = BoStyle::button(QStringLiteral("Return to Stock"), QStringLiteral("text"), content);
        auto* spoil = BoStyle::button(QStringLiteral("Mark as Spoilage"), QStringLiteral("warning"), content);
        buttons->addWidget(keep);
        buttons->addWidget(spoil);
        column->addLayout(buttons);
        // 0 answers "Return to Stock" and 1 answers "Mark as Spoilage"; the mapping below depends
        // on these values.
        connect(keep, &QPushButton::clicked, content, [content] { AppDialog::of(content)->done(0); });
        connect(spoil, &QPushButton::clicked, content, [content] { AppDialog::of(content)->done(1); });
        // A tap outside keeps the question open; Escape leaves it without recording.
        auto waiting = AppDialog::exec(this, content, AppDialogOptions{.barrierDismissible = false, .maxWidth = 440});
        // The dialog is looked up only after `exec` has placed the content in it. If none is
        // found, no Escape filter is installed.
        if (AppDialog* dialog = AppDialog::of(content)) dialog->installEventFilter(new EscapeCloses(dialog));
        const QVariant answer = co_await std::move(waiting);
        if (!self || !answer.isValid()) co_return;
        choice = answer.toInt() == 1 ? BreakdownFormState::Remainder::markAsSpoilage
                                     : BreakdownFormState::Remainder::returnToStock;
    }
    const auto& cashier = store_.currentCashier();
    // The cashier id is 0 when there is no current cashier or the cashier has no id.
    Conversion conversion = state_.build(choice, Clock::instance().now(), cashier ? cashier->id.value_or(0) : 0);
    QPointer<QWidget> page(window());
    const auto failure = co_await BreakdownFormState::record(store_, std::move(conversion), state_.saveAsTemplate);
    // The form may have been destroyed while recording ran, so it is checked again before any
    // widget is touched.
    if (!self) co_return;
    if (failure) {
        MessageBar::error(this, QStringLiteral("Processing failed: ") + *failure);
        co_return;
    }
    // Embedded, the form clears itself for the next breakdown. In a dialog, `press_.spend()` is
    // called and the dialog closes with `true`.
    if (isEmbedded_) {
        resetForm();
        MessageBar::success(this, QStringLiteral("Breakdown saved successfully"));
    } else if (auto* d = AppDialog::of(this)) {
        press_.spend();
        VirtualKeyboardProvider::instance().hide();
        d->done(true);
    }
}
