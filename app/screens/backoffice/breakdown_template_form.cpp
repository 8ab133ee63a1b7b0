/*
 * Builds the form that creates or edits a breakdown template: a name, one input item, and output
 * rows that each pair an item with a quantity text. Every edit goes into state_, and refreshInput
 * and rebuildRows redraw the widgets from it. state_.build checks the form and produces the value
 * that is saved. Items come from an item search dialog run as a detached coroutine. The form runs
 * either in a dialog, closed by Cancel or a save, or embedded in a page, where Clear or a
 * successful save reset it.
 */
#include "screens/backoffice/breakdown_template_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "providers/shell/virtual_keyboard_provider.h"
#include "providers/store/inventory_provider.h"
#include "support/async.h"
#include "support/number_text.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text_field.h"
#include "widgets/back_office_style.h"
#include "widgets/item_search_delegate.h"
#include "widgets/literal_text.h"
#include "widgets/message_bar.h"
#include "widgets/scale_reading_chip.h"
#include "widgets/fit_scroll_area.h"

namespace {
// A bold label at the default size (0).
QLabel* sectionTitle(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    Look::setFont(l, 0, true);
    return l;
}
// A chooser button: muted while empty, bold once something is chosen.
void showPicked(QPushButton* picker, bool chosen) {
    Look::setKind(picker, chosen ? QStringLiteral("picker") : QStringLiteral("picker-empty"));
    Look::setFont(picker, 0, chosen);
}
}  // namespace

// A given template puts the form in edit mode: the titles and the save text change, and its items
// are loaded one event-loop turn later.
BreakdownTemplateForm::BreakdownTemplateForm(InventoryProvider& store, std::optional<BreakdownTemplate> breakdownTemplate,
                                             bool isEmbedded, std::function<void()> onReset, QWidget* parent)
    : QWidget(parent), store_(store), template_(std::move(breakdownTemplate)), isEmbedded_(isEmbedded),
      onReset_(std::move(onReset)) {
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("templateForm"));
    Look::setKind(this, QStringLiteral("surface"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 18, 24, 16);
    // The badge shows only in embedded mode.
    if (isEmbedded_) {
        auto* badge = new QLabel(QStringLiteral("TEMPLATE WORKSPACE"), this);
        Look::setKind(badge, QStringLiteral("notice-primary"));
        badge->setContentsMargins(0, 0, 0, 0);
        Look::setFont(badge, 10, true);
        outer->addWidget(badge, 0, Qt::AlignLeft);
    }
    auto* header = new QHBoxLayout;
    auto* icon = new QLabel(this);
    UiKit::onThemeChange(icon, [icon] { icon->setPixmap(BoIcons::pixmap(BoIcon::callSplit, Look::roles().primaryText, 26)); });
    header->addWidget(icon);
    auto* title = new QLabel(template_ ? QStringLiteral("Edit Template") : QStringLiteral("New Template"), this);
    Look::setFont(title, 20, true);
    header->addWidget(title, 1);
    // The close button appears only in a dialog, and closes it with no result.
    if (!isEmbedded_) {
        auto* close = new QToolButton(this);
        UiKit::setIcon(close, [](const ColourRoles& r) { return BoIcons::icon(BoIcon::close, r.muted); });
        close->setAutoRaise(true);
        connect(close, &QToolButton::clicked, this, [this] {
            if (auto* d = AppDialog::of(this)) d->done();
        });
        header->addWidget(close);
    }
    outer->addLayout(header);
    outer->addWidget(UiKit::divider(this));

    auto* scroll = new FitScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("templateBody"));
    body->setAttribute(Qt::WA_StyledBackground);
    Look::setKind(body, QStringLiteral("surface"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 8, 4, 8);
    column->setSpacing(10);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    AppTextFieldParams np;
    np.decoration.labelText = QStringLiteral("Template Name");
    QFont bold = font();
    bold.setBold(true);
    np.font = bold;
    // The name is tracked as it is typed, and submit reads the field again anyway.
    np.onChanged = [this](const QString& t) { state_.name = t; };
    name_ = new AppTextField(np, body);
    column->addWidget(name_);
    column->addWidget(sectionTitle(QStringLiteral("Input Source Item"), body));
    inputPicker_ = new QPushButton(body);
    showPicked(inputPicker_, false);
    inputPicker_->setCursor(Qt::PointingHandCursor);
    UiKit::setIcon(inputPicker_, [](const ColourRoles& r) { return BoIcons::icon(BoIcon::search, r.muted); });
    // Right-to-left layout puts the search icon to the right of the text.
    inputPicker_->setLayoutDirection(Qt::RightToLeft);
    connect(inputPicker_, &QPushButton::clicked, this, [this] { selectItem(true); });
    column->addWidget(inputPicker_);
    auto* outputsHeader = new QHBoxLayout;
    outputsHeader->addWidget(sectionTitle(QStringLiteral("Resulting Outputs"), body), 1);
    auto* add = BoStyle::button(QStringLiteral("Add Output"), QStringLiteral("text"), body, BoIcon::add);
    connect(add, &QPushButton::clicked, this, &BreakdownTemplateForm::addOutputRow);
    outputsHeader->addWidget(add);
    column->addLayout(outputsHeader);
    rows_ = new QWidget(body);
    rowsLayout_ = new QVBoxLayout(rows_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(rows_);
    column->addStretch(1);

    auto* buttons = new QHBoxLayout;
    auto* secondary = BoStyle::button(isEmbedded_ ? QStringLiteral("Clear") : QStringLiteral("Cancel"),
                                      QStringLiteral("neutral-text"), this);
    // Embedded, the button clears the form; in a dialog it closes the dialog without saving.
    connect(secondary, &QPushButton::clicked, this, [this] {
        if (isEmbedded_) {
            resetForm();
        } else if (auto* d = AppDialog::of(this)) {
            d->done();
        }
    });
    save_ = BoStyle::button(template_ ? QStringLiteral("Update Template") : QStringLiteral("Save Template"),
                            QStringLiteral("primary"), this);
    save_->setMinimumHeight(44);
    secondary->setMinimumHeight(44);  // as easy to hit as its neighbour
    connect(save_, &QPushButton::clicked, this, &BreakdownTemplateForm::submit);
    // In a dialog both buttons are pushed to the right; embedded, the save button stretches across
    // the free width.
    if (!isEmbedded_) buttons->addStretch(1);
    buttons->addWidget(secondary);
    buttons->addWidget(save_, isEmbedded_ ? 1 : 0);
    outer->addLayout(buttons);

    if (template_) {
        name_->controller()->setText(template_->name);
        state_.name = template_->name;
        // Items after the first frame, looked up over the whole store.
        QTimer::singleShot(0, this, [this] {
            state_.load(*template_, [this](qint64 id) { return store_.findItemById(id); });
            refreshInput();
            rebuildRows();
        });
    }
    // The form is drawn from the empty state now, so it shows before the deferred load fills it in
    // and redraws.
    refreshInput();
    rebuildRows();
}

// Shows "Select raw material" until an input is chosen, then the item name with its stock balance.
void BreakdownTemplateForm::refreshInput() {
    if (!state_.inputItem) {
        inputPicker_->setText(QStringLiteral("Select raw material"));
        showPicked(inputPicker_, false);
    } else {
        inputPicker_->setText(literalText(QStringLiteral("%1 (Bal: %2)").arg(state_.inputItem->name, numberText(state_.inputItem->stockQuantity))));
        showPicked(inputPicker_, true);
    }
}

void BreakdownTemplateForm::rebuildRows() {
    // Every old row is removed before the rows are rebuilt from state_.rows.
    while (auto* item = rowsLayout_->takeAt(0)) {
        // Hidden now: a row may be the sender of the click that rebuilt them, so it goes later.
        if (item->widget()) {
            item->widget()->hide();
            item->widget()->deleteLater();
        }
        // Only the layout item is deleted here; its widget is deleted later.
        delete item;
    }
    // Each row's closures capture its index i and check it against state_.rows, because the row
    // may be gone by the time they run.
    for (int i = 0; i < state_.rows.size(); ++i) {
        const auto& row = state_.rows[i];
        auto* line = new QWidget(rows_);
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(0, 2, 0, 2);
        auto* picker = new QPushButton(line);
        Look::setKind(picker, row.item ? QStringLiteral("picker") : QStringLiteral("picker-empty"));
        picker->setCursor(Qt::PointingHandCursor);
        UiKit::setIcon(picker, [](const ColourRoles& r) { return BoIcons::icon(BoIcon::search, r.muted); });
        picker->setLayoutDirection(Qt::RightToLeft);
        const QString text = row.item ? row.item->name : QStringLiteral("Select output item");
        // The name is cut to 220 pixels with an ellipsis, and the full name goes in the tooltip.
        picker->setText(literalText(picker->fontMetrics().elidedText(text, Qt::ElideRight, 220)));
        picker->setToolTip(text);
        connect(picker, &QPushButton::clicked, this, [this, i] { selectItem(false, i); });
        h->addWidget(picker, 3);
        AppTextFieldParams qp;
        qp.decoration.labelText = QStringLiteral("Qty");
        qp.keyboardType = TextInputType::numberWithOptions(false, true);
        qp.virtualKeyboardType = KeyboardType::numeric;
        qp.number = TypedNumber::quantity;
        AppTextField* qty = nullptr;
        // A weighted item gets a scale chip in its quantity field. The chip reads the row's
        // current quantity text, writes a scale reading into the row, and rebuilds the rows so the
        // field shows it.
        if (row.item && row.item->isWeighted) {
            auto* chip = new ScaleReadingChip([this, i] { return i < state_.rows.size() ? state_.rows[i].qty : QString(); },
                                              [this, i](const QString& reading) {
                                                  if (i >= state_.rows.size()) return;
                                                  state_.rows[i].qty = reading;
                                                  rebuildRows();
                                              });
            qp.decoration.suffixIcon = chip;
        }
        qty = new AppTextField(qp, line);
        qty->setObjectName(QStringLiteral("outputQty"));
        qty->controller()->setText(row.qty);
        // Whatever puts a text in the field (keys, the on-screen keys, a paste) is the row's.
        connect(qty->controller(), &TextEditingController::changed, qty, [this, i, qty] {
            if (i < state_.rows.size()) state_.rows[i].qty = qty->text();
        });
        h->addWidget(qty, 2);
        auto* remove = new QToolButton(line);
        UiKit::setIcon(remove, [](const ColourRoles& r) { return BoIcons::icon(BoIcon::removeCircle, r.danger); });
        remove->setAutoRaise(true);
        connect(remove, &QToolButton::clicked, this, [this, i] { removeOutputRow(i); });
        h->addWidget(remove);
        rowsLayout_->addWidget(line);
    }
    // The scroll area is told the content changed so the dialog can resize to the rows.
    if (auto* scroll = findChild<FitScrollArea*>()) scroll->contentChanged();  // the dialog follows the rows
}

void BreakdownTemplateForm::selectItem(bool isInput, int outputIndex) { startDetached(runSelect(isInput, outputIndex)); }

QCoro::Task<> BreakdownTemplateForm::runSelect(bool isInput, int outputIndex) {
    QPointer<BreakdownTemplateForm> self(this);
    const auto picked = co_await ItemSearchDelegate::pick(this, store_);
    if (!self || !picked) co_return;  // a pick after the editor closed is dropped
    // The input pick updates only the input button. An output pick is dropped if its row no longer
    // exists, and otherwise triggers a rebuild.
    if (isInput) {
        state_.inputItem = *picked;
        refreshInput();
    } else if (outputIndex >= 0 && outputIndex < state_.rows.size()) {
        state_.rows[outputIndex].item = *picked;
        rebuildRows();
    }
}

void BreakdownTemplateForm::addOutputRow() {
    state_.addRow();
    rebuildRows();
}

void BreakdownTemplateForm::removeOutputRow(int index) {
    // Rows are rebuilt only if removeRow changed the count; an index it rejects leaves the form as
    // it is.
    const auto before = state_.rows.size();
    state_.removeRow(index);
    if (state_.rows.size() != before) rebuildRows();
}

// Checks run synchronously first, so errors show without starting a save; saving_ is set only when
// the build succeeds.
void BreakdownTemplateForm::submit() {
    // One press, one template: a second press while the save runs does nothing.
    if (saving_) return;
    state_.name = name_->text();
    const auto outcome = state_.build(template_ ? template_->id : std::nullopt);
    if (outcome.error) {
        MessageBar::error(this, *outcome.error);
        return;
    }
    saving_ = true;
    startDetached(runSubmit());
}

QCoro::Task<> BreakdownTemplateForm::runSubmit() {
    QPointer<BreakdownTemplateForm> self(this);
    // The value is built again from the current state instead of being passed in from submit.
    const auto outcome = state_.build(template_ ? template_->id : std::nullopt);
    // The store and the window are captured before the await because this form may be deleted
    // while it waits.
    InventoryProvider& store = store_;
    QWidget* context = window();
    QPointer<QWidget> page(context);
    try {
        if (template_)
            co_await store.updateBreakdownTemplate(outcome.value);
        else
            co_await store.addBreakdownTemplate(outcome.value);
    } catch (const std::exception& e) {
        // After a failure saving_ is cleared so the user can press save again.
        if (!self) co_return;
        saving_ = false;
        MessageBar::error(this, QStringLiteral("Failed to save template: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    if (!self) co_return;
    // Embedded, the form resets and the success message goes to the window, if it still exists. In
    // a dialog, done(true) closes it as saved.
    if (isEmbedded_) {
        saving_ = false;
        resetForm();
        if (page) MessageBar::success(page, QStringLiteral("Template saved successfully"));
    } else if (auto* d = AppDialog::of(this)) {
        d->done(true);
    }
}

// Hides the on-screen keyboard first. In edit mode with an onReset_ callback, the reset is handed
// to that callback and the form is left as it is. Otherwise the name field and state are cleared
// and everything is redrawn.
void BreakdownTemplateForm::resetForm() {
    VirtualKeyboardProvider::instance().hide();
    if (onReset_ && template_) {
        onReset_();
        return;
    }
    name_->controller()->clear();
    state_.reset();
    refreshInput();
    rebuildRows();
}
