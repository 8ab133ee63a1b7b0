/*
 * Builds the value-additions page, a list of production run cards beside an editor split for
 * starting new runs, plus the dialogs that complete or cancel a pending run. ValueAdditionsTab
 * rebuilds its cards from the store's valueAdditions each time the store emits changed, keeping
 * its own copy in shown_ so a card's row maps back to its run. The complete action opens
 * CompleteValueAdditionDialog, whose submit checks the typed yield, awaits
 * store.completeValueAddition and closes its dialog only when that succeeds. The cancel action
 * asks for confirmation, then starts cancelValueAddition without waiting for it.
 */
#include "screens/backoffice/value_additions_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "providers/backoffice/value_addition_form_state.h"
#include "providers/shell/virtual_keyboard_provider.h"
#include "providers/store/inventory_provider.h"
#include "screens/backoffice/new_value_addition_form.h"
#include "screens/backoffice/production_cards.h"
#include "support/app_error.h"
#include "support/async.h"
#include "support/number_text.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text_field.h"
#include "widgets/back_office_style.h"
#include "widgets/list_editor_split.h"
#include "widgets/message_bar.h"
#include "widgets/scale_reading_chip.h"

// ---- Completion ----

CompleteValueAdditionDialog::CompleteValueAdditionDialog(InventoryProvider& store, ValueAddition run, QWidget* parent)
    : QWidget(parent), store_(store), run_(std::move(run)) {
    setObjectName(QStringLiteral("completeValueAddition"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Complete Process"), this);
    Look::setFont(title, 18, true);
    column->addWidget(title);
    auto* text = new QLabel(QStringLiteral("Enter the actual quantity produced. This will be added to your stock."), this);
    text->setWordWrap(true);
    column->addWidget(text);
    // The output item is looked up only to decide whether the scale chip is offered; a missing or
    // unweighted item gets a plain field.
    const auto output = store_.findItemById(run_.outputItemId);
    AppTextFieldParams qp;
    qp.decoration.labelText = QStringLiteral("Actual Yield Quantity");
    qp.keyboardType = TextInputType::numberWithOptions(false, true);
    qp.virtualKeyboardType = KeyboardType::numeric;
    qp.number = TypedNumber::quantity;
    qp.autofocus = true;
    if (output && output->isWeighted)
        // The chip reads the field while it is made, before the field exists.
        qp.decoration.suffixIcon = new ScaleReadingChip([this] { return actual_ ? actual_->text() : QString(); },
                                                        [this](const QString& reading) { actual_->controller()->setText(reading); });
    // actual_ is set only after the chip has been built, which is why the chip's text reader
    // checks for null; the reading callback uses actual_ directly.
    actual_ = new AppTextField(qp, this);
    // The field starts filled with CompleteValueAddition::initialText(run_), so the user can
    // accept it as it is.
    actual_->controller()->setText(CompleteValueAddition::initialText(run_));
    column->addWidget(actual_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = BoStyle::button(QStringLiteral("Cancel"), QStringLiteral("text"), this);
    connect(cancel, &QPushButton::clicked, this, [this] {
        VirtualKeyboardProvider::instance().hide();  // it would stay over the page
        if (auto* d = AppDialog::of(this)) d->done();
    });
    complete_ = BoStyle::button(QStringLiteral("Complete Process"), QStringLiteral("success"), this);
    connect(complete_, &QPushButton::clicked, this, &CompleteValueAdditionDialog::submit);
    buttons->addWidget(cancel);
    buttons->addWidget(complete_);
    column->addLayout(buttons);
}

// The click handler starts the coroutine detached and returns at once; the task goes on through
// the await on its own.
void CompleteValueAdditionDialog::submit() { startDetached(runSubmit()); }

QCoro::Task<> CompleteValueAdditionDialog::runSubmit() {
    // One press completes once.
    auto hold = press_.tryHold();
    // A second click while the first submit is still awaiting the store gets no hold and ends
    // here.
    if (!hold) co_return;
    const auto read = CompleteValueAddition::read(actual_->text());
    // An invalid yield is reported in the message bar and nothing is sent to the store.
    if (read.error) {
        MessageBar::error(this, *read.error);
        co_return;
    }
    // The dialog may be deleted while the store call is pending, so self is checked after the
    // await before this is used again.
    QPointer<CompleteValueAdditionDialog> self(this);
    // Bound before the await, so the store is reached without reading a member of an object that
    // may be gone.
    InventoryProvider& store = store_;
    try {
        // A run without an id is sent as 0.
        co_await store.completeValueAddition(run_.id.value_or(0), read.actual);
    } catch (const std::exception& e) {
        // On failure the dialog stays open with its text, so the user can correct it and press
        // again.
        if (self) MessageBar::error(self, QStringLiteral("Error: ") + errorText(e));
        co_return;
    }
    if (!self) co_return;
    // Reached only when the store call succeeded and the dialog still exists; this is the only
    // path that spends the press.
    press_.spend();
    VirtualKeyboardProvider::instance().hide();
    // done(true) sets this dialog's result apart from the plain done() used by Cancel.
    if (auto* d = AppDialog::of(this)) d->done(true);
}

// ---- The runs ----

ValueAdditionsTab::ValueAdditionsTab(InventoryProvider& store, QWidget* parent) : QWidget(parent), store_(store) {
    BoStyle::fillPage(this);
    auto* listPane = new QWidget;
    listPane->setAttribute(Qt::WA_StyledBackground);
    Look::setKind(listPane, QStringLiteral("page"));
    auto* column = new QVBoxLayout(listPane);
    column->setContentsMargins(0, 8, 0, 0);
    list_ = new ProductionCardList(listPane);
    column->addWidget(list_, 1);
    empty_ = new QLabel(QStringLiteral("No value additions found."), listPane);
    empty_->setAlignment(Qt::AlignCenter);
    Look::setKind(empty_, QStringLiteral("muted"));
    Look::setFont(empty_, 15);
    column->addWidget(empty_, 1);
    // The split is given the list pane, a factory for an inline NewValueAdditionForm built with
    // true, and a button that opens the same form in a dialog built with false.
    split_ = new ListEditorSplit(
        listPane, [this](QWidget* parent) -> QWidget* { return new NewValueAdditionForm(store_, true, parent); },
        QStringLiteral("Start Process"), [this] { showNewVADialog(); }, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(split_);
    connect(list_, &ProductionCardList::actionTriggered, this, [this](int row, const QString& id) {
        // Ignores rows that are no longer in shown_, for example a card action arriving after a
        // refresh has shortened the list; ids other than complete and cancel do nothing.
        if (row < 0 || row >= shown_.size()) return;
        if (id == QStringLiteral("complete")) complete(shown_[row]);
        if (id == QStringLiteral("cancel")) confirmCancel(shown_[row]);
    });
    connect(&store_, &InventoryProvider::changed, this, &ValueAdditionsTab::onProviderChanged);
    // Called once here so the list and the empty label are right before the store's first change.
    onProviderChanged();
}

void ValueAdditionsTab::onProviderChanged() {
    // Names are refreshed before the cards are rebuilt, so cardAt reads current output names.
    names_.refresh(store_.conversions(), store_.valueAdditions());
    shown_ = store_.valueAdditions();
    list_->cards()->reset(
        int(shown_.size()), [this](int row) { return cardAt(row); }, [this](int row) { return shown_[row].id.value_or(-row); });
    // Exactly one of the empty label and the list is visible.
    const bool none = shown_.isEmpty();
    empty_->setVisible(none);
    list_->setVisible(!none);
}

ProductionCard ValueAdditionsTab::cardAt(int row) const {
    const ValueAddition& v = shown_[row];
    ProductionCard card;
    const bool pending = v.status == QStringLiteral("PENDING");
    const bool cancelled = v.status == QStringLiteral("CANCELLED");
    // PENDING gets an hourglass in the warning colour and CANCELLED a cancel icon in danger; any
    // other status, unknown ones included, is shown as done with a green check.
    card.icon = pending ? BoIcon::hourglass : cancelled ? BoIcon::cancel : BoIcon::checkCircle;
    card.iconRole = pending ? &ColourRoles::warning : cancelled ? &ColourRoles::danger : &ColourRoles::success;
    card.title = QStringLiteral("Yield Output: ") + names_.name(v.outputItemId);
    card.subtitle = QStringLiteral("Status: ") + v.status + QStringLiteral(" | Date: ") +
                    v.dateTime.format(QStringLiteral("MMM dd, yyyy HH:mm"));
    card.details = {{QStringLiteral("Expected Yield: "), numberText(v.expectedOutputQuantity)}};
    // The actual yield line appears only once a yield has been recorded.
    if (v.actualOutputQuantity)
        card.details.append({QStringLiteral("Actual Yield: "), numberText(*v.actualOutputQuantity), &ColourRoles::success});
    card.details.append({QStringLiteral("Total Input Cost: "), QStringLiteral("KSh ") + toFixed(v.totalCost, 2)});
    card.linesTitle = QStringLiteral("Inputs Used:");
    for (const auto& in : v.inputs)
        card.lines.append({QStringLiteral("• ") + in.itemName.value_or(QStringLiteral("Deleted Item")),
                           numberText(in.quantity) + QStringLiteral(" @ KSh ") + toFixed(in.costPrice, 2)});
    card.notes = v.notes.value_or(QString());
    // Only pending runs get buttons; their ids match the ones the constructor's actionTriggered
    // handler tests.
    if (pending)
        card.actions = {
            {QStringLiteral("cancel"), QString(), BoIcon::cancel, &ColourRoles::danger, true, QStringLiteral("Cancel Process")},
            {QStringLiteral("complete"), QStringLiteral("Complete"), BoIcon::check, &ColourRoles::success, true, QString()}};
    return card;
}

void ValueAdditionsTab::showNewVADialog() {
    AppDialogOptions options;
    // barrierDismissible is turned off, so a half-filled new-run form is not thrown away by a
    // click outside the dialog.
    options.barrierDismissible = false;
    options.maxWidth = 600;
    AppDialog::show(this, new NewValueAdditionForm(store_, false), options);
}

void ValueAdditionsTab::complete(const ValueAddition& run) {
    // The dialog takes the run by value, so it keeps its own copy even when shown_ is replaced
    // while the dialog is open.
    AppDialog::show(this, new CompleteValueAdditionDialog(store_, run), AppDialogOptions{.maxWidth = 440});
}

void ValueAdditionsTab::confirmCancel(const ValueAddition& run) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("cancelProcess"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Cancel Process"), content);
    Look::setKind(title, QStringLiteral("danger"));
    Look::setFont(title, 18, true);
    column->addWidget(title);
    column->addWidget(new QLabel(QStringLiteral("Are you sure you want to cancel this process?\nThis will revert the raw "
                                                "materials back to inventory."),
                                 content));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* no = BoStyle::button(QStringLiteral("No"), QStringLiteral("text"), content);
    auto* yes = BoStyle::button(QStringLiteral("Yes, Cancel"), QStringLiteral("danger"), content);
    yes->setObjectName(QStringLiteral("confirmCancel"));
    buttons->addWidget(no);
    buttons->addWidget(yes);
    column->addLayout(buttons);
    // The dialog is shown first so both button handlers can capture it; they use content as their
    // context, so they are dropped along with it.
    AppDialog* dialog = AppDialog::show(this, content, AppDialogOptions{.maxWidth = 440});
    connect(no, &QPushButton::clicked, content, [dialog] { dialog->done(); });
    // Only the id is captured, not the run, because run refers into shown_, which the next store
    // change replaces; a missing id becomes 0.
    const qint64 id = run.id.value_or(0);
    connect(yes, &QPushButton::clicked, content, [this, dialog, id] {
        // The cancel is not awaited and the dialog closes at once; any error is left to
        // startDetached, tagged with this prefix.
        startDetached(store_.cancelValueAddition(id), QStringLiteral("Cancel value addition:"));
        dialog->done();
    });
}
