/*
 * Qt views for the till's dialogs, each built on TillDialogFrame: a title row, a body layout and a
 * right-aligned row of buttons. The quantity, weighing, split payment, member and quick-add views
 * wrap a state object that holds the rules; the view pushes typed text and choices into it,
 * redraws from what it reports, and closes with true when it accepts. PendingCartsDialog reads the
 * held carts straight from the InventoryProvider. Each dialog expects to sit inside an AppDialog,
 * which closeDialog finds from any widget inside it. Lists are rebuilt by emptying their layout
 * and recreating the rows, and clicks that delete a row queue that rebuild for after the click.
 */
#include "screens/till/till_dialogs.h"

#include <QTimer>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "models/member.h"
#include "providers/devices/scale_test_provider.h"
#include "providers/store/inventory_provider.h"
#include "providers/store/pending_cart.h"
#include "providers/till/checkout_rules.h"
#include "providers/till/member_selection.h"
#include "providers/till/till_checkout.h"
#include "providers/till/till_held_carts.h"
#include "providers/till/till_view_rules.h"
#include "screens/till/till_icons.h"
#include "services/beep_service.h"
#include "support/async.h"
#include "support/number_text.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text_field.h"
#include "widgets/literal_text.h"
#include "widgets/look.h"
#include "widgets/ui_kit.h"

namespace {

// Every amount shown here is "KSh " followed by the store's own money formatting.
QString ksh(const InventoryProvider& store, double amount) { return QStringLiteral("KSh ") + store.formatMoney(amount); }

// An empty QVariant is the cancel result and true the accepting one; a widget not inside an
// AppDialog makes this a no-op.
void closeDialog(QWidget* inside, const QVariant& result = {}) {
    if (auto* d = AppDialog::of(inside)) d->done(result);
}

// The point size is fractional, so callers can keep a label's own size and only turn it bold, as
// the split dialog does.
void styleFont(QWidget* w, double pt, bool bold) {
    QFont f = w->font();
    f.setPointSizeF(pt);
    f.setBold(bold);
    w->setFont(f);
}

// `kind` is a text role of the sheet ("primary", "warning", "muted", ...).
QLabel* heading(const QString& text, QWidget* parent, int pt = 12, const QString& kind = {}) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    styleFont(l, pt, true);
    if (!kind.isEmpty()) Look::setKind(l, kind);
    return l;
}

// A list scrolling inside a card shows the card behind it, not a box of the window colour.
void seeThrough(QScrollArea* scroll, QWidget* list) {
    Look::setKind(scroll, QStringLiteral("transparent"));
    scroll->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    list->setAttribute(Qt::WA_TranslucentBackground);
}

// The generic family name together with the Monospace style hint lets Qt fall back to a
// fixed-pitch font when none is called "monospace".
QFont mono(int pt) {
    QFont f(QStringLiteral("monospace"));
    f.setStyleHint(QFont::Monospace);
    f.setPointSize(pt);
    f.setBold(true);
    return f;
}

}  // namespace

// ---- Frame ----

TillDialogFrame::TillDialogFrame(const QString& title, QWidget* parent) : QWidget(parent) {
    // Title row, body and buttons stack in that order; the body gets stretch 1 so extra height
    // goes to the content, not the buttons.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(10);
    title_ = heading(title, this, 16);
    titleRow_ = new QHBoxLayout();
    titleRow_->setSpacing(8);
    titleRow_->addWidget(title_, 1);
    layout->addLayout(titleRow_);
    body_ = new QVBoxLayout();
    body_->setSpacing(8);
    layout->addLayout(body_, 1);
    buttons_ = new QWidget(this);
    auto* bl = new QHBoxLayout(buttons_);
    bl->setContentsMargins(0, 6, 0, 0);
    bl->setSpacing(10);
    // The stretch goes in first, so buttons added later line up on the right in the order they are
    // added.
    bl->addStretch();
    layout->addWidget(buttons_);
}

// The action is reparented to the frame and placed after the title, which takes the row's stretch,
// so actions sit at the right edge.
void TillDialogFrame::addTitleAction(QWidget* action) {
    action->setParent(this);
    titleRow_->addWidget(action, 0, Qt::AlignVCenter);
}

// The style kind comes from both arguments: (true, "") gives "primary", (true, "warning") gives
// "warning", (false, "") gives "neutral-outlined", and (false, "warning") gives
// "warning-outlined".
QPushButton* TillDialogFrame::addButton(const QString& text, bool primary, const QString& tone) {
    const QString kind = primary ? (tone.isEmpty() ? QStringLiteral("primary") : tone)
                                 : (tone.isEmpty() ? QStringLiteral("neutral-outlined") : tone + QStringLiteral("-outlined"));
    QPushButton* b = UiKit::button(text, kind, buttons_);
    b->setMinimumHeight(40);
    b->setMinimumWidth(96);
    // The layout of buttons_ is the QHBoxLayout made in the constructor.
    static_cast<QHBoxLayout*>(buttons_->layout())->addWidget(b);
    return b;
}

// ---- Quantity ----

QuantityDialog::QuantityDialog(PosScreenState& pos, Item item, bool isValidation, std::optional<double> initialQty,
                               QWidget* parent)
    : TillDialogFrame(item.name.toUpper(), parent), state_(pos, item, isValidation, initialQty) {
    setMinimumWidth(360);
    // Validation mode shows a warning heading in place of the unit price, and its confirm button
    // below takes the warning tone.
    if (state_.isValidation()) {
        body()->addWidget(heading(QStringLiteral("VALIDATION MODE"), this, 11, QStringLiteral("warning")));
    } else {
        body()->addWidget(heading(state_.unitPriceText(), this, 12, QStringLiteral("primary")));
    }
    if (state_.showsLabelBox()) {
        // A fixed "1 PC" display in large mono type, present only when the state asks for it.
        auto* box = new QLabel(QStringLiteral("1 PC"), this);
        box->setFont(mono(36));
        box->setAlignment(Qt::AlignCenter);
        body()->addWidget(box);
    }
    AppTextFieldParams q;
    q.controller = &state_.quantityController();
    q.decoration.labelText = state_.quantityLabel();
    q.keyboardType = TextInputType::numberWithOptions(false, true);
    q.virtualKeyboardType = KeyboardType::numeric;
    q.number = TypedNumber::quantity;
    q.textAlign = Qt::AlignCenter;
    q.font = mono(24);
    // Pressing Enter in the quantity runs the same confirm as the button.
    q.onSubmitted = [this](const QString&) { confirm(); };
    quantity_ = new AppTextField(q, this);
    quantity_->setObjectName(QStringLiteral("quantityField"));
    body()->addWidget(quantity_);
    // The unit price field exists only when the state asks for it; unitPrice_ stays null
    // otherwise, which confirm checks.
    if (state_.showsUnitPriceField()) {
        AppTextFieldParams u;
        u.controller = &state_.unitPriceController();
        u.decoration.labelText = QStringLiteral("Unit Price");
        u.decoration.prefixText = QStringLiteral("KSh ");
        u.keyboardType = TextInputType::numberWithOptions(false, true);
        u.virtualKeyboardType = KeyboardType::numeric;
        u.number = TypedNumber::money;
        u.textAlign = Qt::AlignCenter;
        u.font = mono(18);
        unitPrice_ = new AppTextField(u, this);
        unitPrice_->setObjectName(QStringLiteral("unitPriceField"));
        body()->addWidget(unitPrice_);
    }
    cancel_ = addButton(QStringLiteral("CANCEL"), false);
    connect(cancel_, &QPushButton::clicked, this, [this] { closeDialog(this); });
    confirm_ = addButton(state_.confirmText(), true, state_.isValidation() ? QStringLiteral("warning") : QString());
    confirm_->setObjectName(QStringLiteral("quantityConfirm"));
    connect(confirm_, &QPushButton::clicked, this, &QuantityDialog::confirm);
}

void QuantityDialog::confirm() {
    // The state is confirmed first and the error texts are read afterwards, so they show this
    // attempt's result, and they are refreshed even when it succeeds.
    const bool done = state_.confirm();
    quantity_->setErrorText(state_.quantityError());
    if (unitPrice_) unitPrice_->setErrorText(state_.unitPriceError());
    if (done) closeDialog(this, true);
}

// ---- Weighing ----

WeighingDialog::WeighingDialog(PosScreenState& pos, Item item, bool isValidation, ScaleTestProvider* scales,
                               QWidget* parent)
    : TillDialogFrame(item.name.toUpper(), parent),
      pos_(&pos),
      scales_(scales),
      state_(pos, std::move(item), isValidation, scales) {
    setMinimumWidth(380);
    body()->addWidget(heading(state_.unitPriceText(), this, 12, QStringLiteral("primary")));
    // With scales on, the weight is a read-only rich-text panel fed by readings; without them, a
    // typed weight field takes focus instead, so exactly one of panel_ and weight_ is set.
    if (state_.scalesOn()) {
        panel_ = new QLabel(this);
        panel_->setTextFormat(Qt::RichText);  // our own markup around the digits
        panel_->setObjectName(QStringLiteral("weighPanel"));
        panel_->setAlignment(Qt::AlignCenter);
        panel_->setMinimumHeight(84);
        body()->addWidget(panel_);
    } else {
        AppTextFieldParams w;
        w.controller = &state_.weightController();
        w.decoration.labelText = QStringLiteral("Enter Weight (kg)");
        w.keyboardType = TextInputType::numberWithOptions(false, true);
        w.virtualKeyboardType = KeyboardType::numeric;
        w.number = TypedNumber::quantity;
        w.textAlign = Qt::AlignCenter;
        w.font = mono(24);
        w.autofocus = true;
        w.onSubmitted = [this](const QString&) { confirm(); };
        weight_ = new AppTextField(w, this);
        weight_->setObjectName(QStringLiteral("weightField"));
        body()->addWidget(weight_);
    }
    // Service items also get an editable unit price; price_ stays null for others.
    if (state_.item().isService) {
        AppTextFieldParams u;
        u.controller = &state_.priceController();
        u.decoration.labelText = QStringLiteral("Unit Price");
        u.decoration.prefixText = QStringLiteral("KSh ");
        u.keyboardType = TextInputType::numberWithOptions(false, true);
        u.virtualKeyboardType = KeyboardType::numeric;
        u.number = TypedNumber::money;
        u.textAlign = Qt::AlignCenter;
        u.font = mono(18);
        price_ = new AppTextField(u, this);
        price_->setObjectName(QStringLiteral("weighPriceField"));
        body()->addWidget(price_);
    }
    // A warning line appears only when the state gives an ordered quantity text.
    if (const auto ordered = state_.orderedQuantityText())
        body()->addWidget(heading(*ordered, this, 11, QStringLiteral("warning")));
    if (state_.scalesOn()) {
        auto* row = new QHBoxLayout();
        row->setSpacing(8);
        const auto scaleButton = [&](const QString& text, const QString& tone) {
            auto* b = new QPushButton(text, this);
            b->setMinimumHeight(40);
            Look::setKind(b, QStringLiteral("weigh-") + tone);
            row->addWidget(b);
            return b;
        };
        zero_ = scaleButton(QStringLiteral("ZERO"), QStringLiteral("neutral"));
        tare_ = scaleButton(QStringLiteral("TARE"), QStringLiteral("warning"));
        // Without a ScaleTestProvider the ZERO and TARE buttons still show but stay disabled, and
        // their handlers check scales_ again.
        zero_->setEnabled(scales_ != nullptr);
        tare_->setEnabled(scales_ != nullptr);
        connect(zero_, &QPushButton::clicked, this, [this] {
            // The zero and tare requests run detached; the dialog neither waits for them nor
            // blocks input meanwhile.
            if (scales_) startDetached(scales_->zero(), QStringLiteral("Zero failed:"));
        });
        connect(tare_, &QPushButton::clicked, this, [this] {
            if (scales_) startDetached(scales_->tare(), QStringLiteral("Tare failed:"));
        });
        // LABEL exists only with scales on and when the state allows it; refresh then enables it
        // per reading.
        if (state_.showsLabelButton()) {
            label_ = scaleButton(QStringLiteral("LABEL"), QStringLiteral("info"));
            label_->setObjectName(QStringLiteral("weighLabelButton"));
            connect(label_, &QPushButton::clicked, this, &WeighingDialog::printLabel);
        }
        body()->addLayout(row);
        // Every reading redraws the panel, the estimate and the confirm button in place.
        if (scales_) connect(scales_, &ScaleTestProvider::changed, this, &WeighingDialog::refresh);
    }
    // Any change of the typed texts, by keys or set from outside, redraws the figures and messages.
    for (auto* typed : {&state_.weightController(), &state_.priceController()})
        connect(typed, &TextEditingController::changed, this, &WeighingDialog::refresh);
    estimate_ = new QLabel(this);
    estimate_->setObjectName(QStringLiteral("estimatedTotal"));
    estimate_->setAlignment(Qt::AlignCenter);
    QFont estimateFont = mono(16);
    estimateFont.setWeight(QFont::ExtraBold);
    estimate_->setFont(estimateFont);
    Look::setKind(estimate_, QStringLiteral("figure-success"));
    body()->addWidget(estimate_);
    cancel_ = addButton(QStringLiteral("CANCEL"), false);
    connect(cancel_, &QPushButton::clicked, this, [this] { closeDialog(this); });
    confirm_ = addButton(state_.confirmText(), true, QStringLiteral("accent"));
    confirm_->setObjectName(QStringLiteral("weighConfirm"));
    connect(confirm_, &QPushButton::clicked, this, &WeighingDialog::confirm);
    // This first refresh runs after estimate_ and both buttons exist, since refresh writes to all
    // three.
    refresh();
}

// The state is closed both on hide and on destruction, so a dialog hidden and then destroyed calls
// state_.close() twice.
WeighingDialog::~WeighingDialog() { state_.close(); }

void WeighingDialog::hideEvent(QHideEvent* event) {
    state_.close();
    TillDialogFrame::hideEvent(event);
}

void WeighingDialog::refresh() {
    if (!pos_) return;
    // The estimate, both error texts and both buttons' enabled states are recomputed from the
    // state on every call.
    estimate_->setText(state_.estimateText());
    if (weight_) weight_->setErrorText(state_.weightError());
    if (price_) price_->setErrorText(state_.unitPriceError());
    confirm_->setEnabled(state_.canConfirm());
    cancel_->setEnabled(state_.canCancel());
    // Green while the scales report a stable weight, else the secondary colour.
    const QString tone = state_.isStable() ? QStringLiteral("success") : QStringLiteral("accent");
    // Look::setKind runs only when the tone flips, not on every reading; confirmTone_ remembers
    // the last one applied.
    if (tone != confirmTone_) {
        confirmTone_ = tone;
        Look::setKind(confirm_, tone);
    }
    if (panel_) {
        const QString digits = state_.panelDigits();
        const bool counted = state_.countsOnePiece();
        // The digits are drawn large in monospace, with a smaller " kg" after them unless the
        // state counts one piece; for example "1.250" shows as "1.250 kg".
        panel_->setText(QStringLiteral("<span style='font-family: monospace; font-size: 40pt; font-weight: 900;'>%1</span>"
                                       "%2")
                            .arg(digits, counted ? QString() : QStringLiteral("<span style='font-size: 18pt;'> kg</span>")));
        // The panel takes the same tone as the confirm button: weigh-panel-success while stable,
        // else weigh-panel-accent.
        Look::setKind(panel_, QStringLiteral("weigh-panel-") + tone);
    }
    if (label_) label_->setEnabled(state_.canPrintLabel());
    // Once this redraw is on screen, unless the dialog has gone meanwhile (the opening one too).
    QTimer::singleShot(0, this, [this] { state_.mirrorOnDisplay(); });
}

void WeighingDialog::printLabel() {
    if (!pos_) return;
    state_.printLabel();
}

void WeighingDialog::confirm() {
    // Enter in the weight field also comes here, so a disabled confirm button blocks submitting by
    // keyboard as well.
    if (!pos_ || !confirm_->isEnabled()) return;
    if (!state_.confirm()) return;
    // One last redraw from the accepted state runs before the dialog closes with true.
    refresh();
    closeDialog(this, true);
}

// ---- Split ----

SplitPaymentDialog::SplitPaymentDialog(TillCheckout& checkout, InventoryProvider& store, QWidget* parent)
    : TillDialogFrame(QStringLiteral("Split Payment"), parent),
      checkout_(checkout),
      store_(store),
      draft_(checkout.openSplitDialog()) {
    // draft_ is taken from openSplitDialog at construction, and the same draft is handed to
    // confirmSplit when the user confirms.
    setMinimumWidth(380);
    body()->addWidget(heading(QStringLiteral("Total: ") + ksh(store_, draft_.target()), this, 12));
    remaining_ = new QLabel(this);
    remaining_->setObjectName(QStringLiteral("splitRemaining"));
    remaining_->setWordWrap(true);
    styleFont(remaining_, remaining_->font().pointSizeF(), true);
    body()->addWidget(remaining_);
    rows_ = new QWidget(this);
    new QVBoxLayout(rows_);
    rows_->layout()->setContentsMargins(0, 0, 0, 0);
    body()->addWidget(rows_);
    addPart_ = new QPushButton(QStringLiteral("Add Payment Method"), this);
    UiKit::setIcon(addPart_, [](const ColourRoles& r) { return TillIcons::icon(TillIcon::plus, r.primaryText, 18); });
    addPart_->setObjectName(QStringLiteral("addPaymentMethod"));
    addPart_->setMinimumHeight(40);
    addPart_->setCursor(Qt::PointingHandCursor);
    // An outlined button in the theme's colour, as the dialogs' own buttons.
    Look::setKind(addPart_, QStringLiteral("dashed-outlined"));
    body()->addWidget(addPart_);
    connect(addPart_, &QPushButton::clicked, this, [this] {
        // The Add Payment form is a second frame with no parent, shown over this one by
        // AppDialog::show below.
        auto* frame = new TillDialogFrame(QStringLiteral("Add Payment"));
        frame->setMinimumWidth(320);
        auto* methodCaption = new QLabel(QStringLiteral("Method"), frame);
        frame->body()->addWidget(methodCaption);
        auto* box = new QComboBox(frame);
        box->setObjectName(QStringLiteral("splitMethodBox"));
        // names runs parallel to the combo's items: the combo shows display names, and names holds
        // the method names at the same indexes, used when adding.
        QStringList names;
        for (const auto& m : store_.activePaymentMethods()) {
            box->addItem(m.displayName());
            names << m.name;
        }
        // When the store has no active methods, a single "Cash" entry keeps the form usable.
        if (names.isEmpty()) {
            box->addItem(QStringLiteral("Cash"));
            names << QStringLiteral("Cash");
        }
        box->setMinimumHeight(40);
        frame->body()->addWidget(box);
        // The amount controller is owned by the nested frame and starts with the draft's prefill.
        auto* amount = new TextEditingController(draft_.amountPrefill(), frame);
        AppTextFieldParams a;
        a.controller = amount;
        a.decoration.labelText = QStringLiteral("Amount");
        a.keyboardType = TextInputType::numberWithOptions(false, true);
        a.virtualKeyboardType = KeyboardType::numeric;
        a.number = TypedNumber::money;
        auto* amountField = new AppTextField(a, frame);
        amountField->setObjectName(QStringLiteral("splitAmountField"));
        frame->body()->addWidget(amountField);
        auto* cancel = frame->addButton(QStringLiteral("Cancel"), false);
        connect(cancel, &QPushButton::clicked, frame, [frame] { closeDialog(frame); });
        auto* add = frame->addButton(QStringLiteral("Add"), true);
        add->setObjectName(QStringLiteral("addSplitPart"));
        // The error text is set or cleared on each click, and the nested form closes only when
        // addPart accepts the part; addPart also redraws this dialog.
        connect(add, &QPushButton::clicked, frame, [this, frame, box, names, amount, amountField] {
            const QString method = names.value(box->currentIndex());
            amountField->setErrorText(draft_.partError(method, amount->text()).value_or(QString()));
            if (addPart(method, amount->text())) closeDialog(frame, true);
        });
        AppDialog::show(this, frame, {.maxWidth = 400});
    });
    auto* cancel = addButton(QStringLiteral("Cancel"), false);
    connect(cancel, &QPushButton::clicked, this, [this] { closeDialog(this); });
    confirm_ = addButton(QStringLiteral("Confirm Split"), true);
    confirm_->setObjectName(QStringLiteral("confirmSplit"));
    // The dialog stays open when confirmSplit refuses the draft.
    connect(confirm_, &QPushButton::clicked, this, [this] {
        if (checkout_.confirmSplit(draft_)) closeDialog(this, true);
    });
    refresh();
}

bool SplitPaymentDialog::addPart(const QString& method, const QString& amountText) {
    // The list is redrawn even when the part is refused, so the remaining figure always matches
    // the draft.
    const bool added = draft_.addPart(method, amountText);
    refresh();
    return added;
}

void SplitPaymentDialog::refresh() {
    const double remaining = draft_.remaining();
    // Red while some of the total is still to be split (or more than it is placed in other
    // methods than cash), green once it is all placed.
    if (const auto overpaid = draft_.confirmError()) {
        remaining_->setText(*overpaid);
        Look::setKind(remaining_, QStringLiteral("danger"));
    } else {
        remaining_->setText(QStringLiteral("Remaining: ") + ksh(store_, remaining));
        // Red while any amount remains, green at zero or below; for example a total of 1000 with
        // 600 placed shows "Remaining: KSh 400" in red.
        Look::setKind(remaining_, remaining > 0 ? QStringLiteral("danger") : QStringLiteral("success"));
    }
    auto* layout = rows_->layout();
    // Each layout item and its widget are deleted, so the rows are rebuilt from the draft on every
    // refresh.
    while (auto* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (qsizetype i = 0; i < draft_.parts().size(); ++i) {
        const auto& part = draft_.parts().at(i);
        auto* row = new QWidget(rows_);
        auto* rl = new QHBoxLayout(row);
        rl->setContentsMargins(0, 0, 0, 0);
        rl->addWidget(new QLabel(paymentMethodLabel(part.method), row), 1);
        rl->addWidget(new QLabel(QStringLiteral("KSh ") + SplitPaymentDraft::partAmountText(part.amount), row));
        auto* del = new QToolButton(row);
        UiKit::setIcon(del, [](const ColourRoles& r) { return TillIcons::icon(TillIcon::removeCircle, r.danger, 18); });
        del->setAutoRaise(true);
        // The row's index is captured by value; the refresh is queued because it deletes this row,
        // delete button included, while its clicked signal is still being delivered.
        connect(del, &QToolButton::clicked, this, [this, i] {
            draft_.removePart(i);
            QMetaObject::invokeMethod(this, &SplitPaymentDialog::refresh, Qt::QueuedConnection);
        });
        rl->addWidget(del);
        layout->addWidget(row);
    }
    // Add Payment Method hides when the draft accepts no further parts, and Confirm Split follows
    // the draft's canConfirm.
    addPart_->setVisible(draft_.canAddPart());
    confirm_->setEnabled(draft_.canConfirm());
}

// ---- Members ----

MemberDialog::MemberDialog(PosScreenState& pos, std::function<void()> openQuickAdd, QWidget* parent)
    : TillDialogFrame(QStringLiteral("Member Selection"), parent) {
    setMinimumWidth(420);
    // The selection state is a child of the dialog and is destroyed with it.
    state_ = new MemberSelectionDialog(pos, this);
    auto* addNew = new QToolButton(this);
    UiKit::setIcon(addNew, [](const ColourRoles& r) { return TillIcons::icon(TillIcon::person, r.primaryText, 22); });
    addNew->setToolTip(QStringLiteral("Quick Add Member"));
    addNew->setAutoRaise(true);
    addNew->setObjectName(QStringLiteral("memberQuickAdd"));
    // This dialog closes before the quick-add callback runs, so the two dialogs are never open
    // together from here.
    connect(addNew, &QToolButton::clicked, this, [this, openQuickAdd] {
        closeDialog(this);
        if (openQuickAdd) openQuickAdd();
    });
    addTitleAction(addNew);

    AppTextFieldParams s;
    s.controller = &searchText_;
    s.decoration.labelText = QStringLiteral("Search Member (Name or Phone)");
    s.decoration.hintText = QStringLiteral("Type name or phone...");
    // Each edit is pushed into the state; refresh copies the state's text back only when it
    // differs, which keeps the two from echoing each other.
    s.onChanged = [this](const QString& text) { state_->setPhoneText(text); };
    search_ = new AppTextField(s, this);
    search_->setObjectName(QStringLiteral("memberSearchField"));
    body()->addWidget(search_);
    suggestions_ = new QWidget(this);
    new QVBoxLayout(suggestions_);
    suggestions_->layout()->setContentsMargins(0, 0, 0, 0);
    suggestions_->layout()->setSpacing(0);
    body()->addWidget(suggestions_);

    newMember_ = new QWidget(this);
    auto* nl = new QVBoxLayout(newMember_);
    nl->setContentsMargins(0, 0, 0, 0);
    auto* notice = new QLabel(QStringLiteral("NEW MEMBER: Auto-register by adding name below"), newMember_);
    styleFont(notice, 8, true);
    Look::setKind(notice, QStringLiteral("tip-info"));
    nl->addWidget(notice);
    AppTextFieldParams n;
    n.controller = &nameText_;
    n.decoration.labelText = QStringLiteral("Full Name");
    n.onChanged = [this](const QString& text) { state_->setNameText(text); };
    name_ = new AppTextField(n, newMember_);
    nl->addWidget(name_);
    channel_ = new QComboBox(newMember_);
    channel_->addItem(QStringLiteral("None"));
    for (const auto& c : state_->inductionChannels()) channel_->addItem(c.name);
    channel_->setToolTip(QStringLiteral("Induction Method"));
    channel_->setMinimumHeight(40);
    connect(channel_, &QComboBox::activated, this, [this](int i) {
        // Index 0 is "None" and maps to no induction method; any real channel is passed by its
        // text.
        state_->setInductionMethod(i <= 0 ? std::nullopt : std::optional<QString>(channel_->itemText(i)));
    });
    nl->addWidget(new QLabel(QStringLiteral("Induction Method"), newMember_));
    nl->addWidget(channel_);
    body()->addWidget(newMember_);

    body()->addWidget(heading(QStringLiteral("RECENT"), this, 9, QStringLiteral("muted")));
    auto* scroll = new QScrollArea(this);
    scroll->setFixedHeight(180);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    recent_ = new QWidget(scroll);
    auto* rl = new QVBoxLayout(recent_);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(0);
    for (const auto& m : state_->recentMembers()) {
        // Each recent member is a two-line button, name above subtitle, and picking one selects
        // that member and closes at once.
        auto* b = new QPushButton(literalText(m.name + QLatin1Char('\n') + MemberSelectionDialog::recentSubtitle(m)), recent_);
        Look::setKind(b, QStringLiteral("pick-row"));
        connect(b, &QPushButton::clicked, this, [this, m] {
            state_->pickRecent(m);
            closeDialog(this, true);
        });
        rl->addWidget(b);
    }
    rl->addStretch();
    scroll->setWidget(recent_);
    seeThrough(scroll, recent_);
    body()->addWidget(scroll);

    cancel_ = addButton(QStringLiteral("CANCEL"), false);
    connect(cancel_, &QPushButton::clicked, this, [this] { closeDialog(this); });
    select_ = addButton(QStringLiteral("SELECT"), true);
    select_->setObjectName(QStringLiteral("memberSelect"));
    // Select runs detached, and the dialog closes with true only if it still exists once the
    // state's select has finished.
    connect(select_, &QPushButton::clicked, this, [this] {
        QPointer<MemberDialog> self(this);
        startDetached([](QPointer<MemberDialog> self) -> QCoro::Task<> {
            co_await self->state_->select();
            if (self) closeDialog(self, true);
        }(self));
    });
    connect(state_, &MemberSelectionDialog::changed, this, &MemberDialog::refresh);
    refresh();
}

void MemberDialog::refresh() {
    // The texts are set only when they differ, so refresh does not rewrite a field that already
    // matches.
    if (searchText_.text() != state_->phoneText()) searchText_.setText(state_->phoneText());
    if (nameText_.text() != state_->nameText()) nameText_.setText(state_->nameText());
    // The new-member section shows only while the state reports a new member.
    newMember_->setVisible(state_->isNewMember());
    const bool busy = state_->isBusy();
    select_->setEnabled(!busy);
    cancel_->setEnabled(!busy);
    // While busy, both buttons are disabled and Select reads "..." until the state reports it is
    // done.
    select_->setText(busy ? QStringLiteral("...") : QStringLiteral("SELECT"));
    // Suggestions are rebuilt only when the phone text has changed since the last rebuild, which
    // suggestionsFor_ remembers.
    if (suggestionsFor_ != state_->phoneText()) {
        suggestionsFor_ = state_->phoneText();
        auto* layout = suggestions_->layout();
        while (auto* item = layout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        const auto found = state_->suggestions();
        for (const auto& m : found) {
            // A member whose phone equals the typed text exactly is left out of the suggestions.
            if (m.phone == state_->phoneText()) continue;
            auto* b = new QPushButton(literalText(m.name + QLatin1Char('\n') + m.phone), suggestions_);
            Look::setKind(b, QStringLiteral("pick-row-bold"));
            connect(b, &QPushButton::clicked, this, [this, m] {
                // The choice is queued because a state change can rebuild the suggestions and
                // delete this button during its own click.
                QMetaObject::invokeMethod(this, [this, m] { state_->chooseSuggestion(m); }, Qt::QueuedConnection);
            });
            layout->addWidget(b);
        }
        suggestions_->setMaximumHeight(250);
    }
}

QuickAddMemberDialogView::QuickAddMemberDialogView(PosScreenState& pos, QWidget* parent)
    : TillDialogFrame(QStringLiteral("Quick Add Member"), parent) {
    setMinimumWidth(380);
    // The quick-add state is a child of the view and is destroyed with it.
    state_ = new QuickAddMemberDialog(pos, this);
    AppTextFieldParams p;
    p.controller = &phone_;
    p.decoration.labelText = QStringLiteral("Phone Number");
    p.decoration.hintText = QStringLiteral("07xxxxxxxx");
    p.keyboardType = TextInputType{TextInputType::phone};
    p.virtualKeyboardType = KeyboardType::numeric;  // a phone number is digits: the keypad, not the letters
    p.onChanged = [this](const QString& t) { state_->setPhoneText(t); };
    auto* phone = new AppTextField(p, this);
    phone->setObjectName(QStringLiteral("quickAddPhone"));
    body()->addWidget(phone);
    AppTextFieldParams n;
    n.controller = &name_;
    n.decoration.labelText = QStringLiteral("Full Name");
    n.onChanged = [this](const QString& t) { state_->setNameText(t); };
    auto* name = new AppTextField(n, this);
    name->setObjectName(QStringLiteral("quickAddName"));
    body()->addWidget(name);
    body()->addWidget(new QLabel(QStringLiteral("Induction Method"), this));
    auto* channel = new QComboBox(this);
    channel->setMinimumHeight(40);
    channel->addItem(QStringLiteral("None"));
    for (const auto& c : state_->inductionChannels()) channel->addItem(c.name);
    // As in the member dialog, index 0 "None" means no induction method.
    connect(channel, &QComboBox::activated, this, [this, channel](int i) {
        state_->setInductionMethod(i <= 0 ? std::nullopt : std::optional<QString>(channel->itemText(i)));
    });
    body()->addWidget(channel);
    auto* cancel = addButton(QStringLiteral("CANCEL"), false);
    connect(cancel, &QPushButton::clicked, this, [this] { closeDialog(this); });
    auto* add = addButton(QStringLiteral("ADD & SELECT"), true);
    add->setObjectName(QStringLiteral("quickAddConfirm"));
    // Both buttons stay disabled while addAndSelect runs; they come back only when it returns
    // false and each button still exists.
    connect(add, &QPushButton::clicked, this, [this, add, cancel] {
        add->setEnabled(false);
        cancel->setEnabled(false);
        QPointer<QuickAddMemberDialogView> self(this);
        startDetached([](QPointer<QuickAddMemberDialogView> self, QPointer<QPushButton> add,
                         QPointer<QPushButton> cancel) -> QCoro::Task<> {
            const bool close = co_await self->state_->addAndSelect();
            if (!self) co_return;
            // A true result closes with true; otherwise the form stays open for another try.
            if (close) {
                closeDialog(self, true);
            } else {
                if (add) add->setEnabled(true);
                if (cancel) cancel->setEnabled(true);
            }
        }(self, add, cancel));
    });
}

// ---- Held carts ----

PendingCartsDialog::PendingCartsDialog(InventoryProvider& store, std::function<void(const PendingCart&)> onResume,
                                       QWidget* parent)
    : TillDialogFrame(QStringLiteral("Pending Carts"), parent), store_(store), onResume_(std::move(onResume)) {
    // The list lives in a scroll area at least 260 high, so a long list of held carts scrolls.
    setMinimumWidth(420);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumHeight(260);
    list_ = new QWidget(scroll);
    new QVBoxLayout(list_);
    scroll->setWidget(list_);
    seeThrough(scroll, list_);
    body()->addWidget(scroll);
    auto* close = addButton(QStringLiteral("CLOSE"), false);
    connect(close, &QPushButton::clicked, this, [this] { closeDialog(this); });
    refresh();
}

void PendingCartsDialog::refresh() {
    // The list's layout is the QVBoxLayout made in the constructor.
    auto* layout = static_cast<QVBoxLayout*>(list_->layout());
    while (auto* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto& carts = store_.pendingCarts();
    // With no held carts, only a centred "No carts on hold" line is shown, and no stretch is
    // added.
    if (carts.isEmpty()) {
        auto* none = new QLabel(QStringLiteral("No carts on hold"), list_);
        none->setAlignment(Qt::AlignCenter);
        none->setMargin(40);
        Look::setKind(none, QStringLiteral("muted"));
        layout->addWidget(none);
        return;
    }
    for (const auto& cart : carts) {
        auto* card = new QFrame(list_);
        card->setObjectName(QStringLiteral("heldCart"));
        Look::setKind(card, QStringLiteral("faint-card"));
        auto* cl = new QHBoxLayout(card);
        auto* col = new QVBoxLayout();
        col->setSpacing(0);
        col->addWidget(heading(TillHeldCarts::cardTitle(cart), card, 11));
        col->addWidget(new QLabel(TillHeldCarts::cardSummary(cart, store_), card));
        auto* at = new QLabel(TillHeldCarts::cardHeldAt(cart), card);
        styleFont(at, 8, false);
        Look::setKind(at, QStringLiteral("muted"));
        col->addWidget(at);
        cl->addLayout(col, 1);
        auto* del = new QToolButton(card);
        UiKit::setIcon(del, [](const ColourRoles& r) { return TillIcons::icon(TillIcon::removeCircle, r.danger, 22); });
        del->setAutoRaise(true);
        del->setToolTip(QStringLiteral("Remove"));
        // The id is copied so the remove click does not refer to the container that a later
        // refresh rereads.
        const QString id = cart.id;
        connect(del, &QToolButton::clicked, this, [this, id] {
            store_.removePendingCart(id);
            // Queued for the same reason as in the split dialog: refresh deletes the card holding
            // this button.
            QMetaObject::invokeMethod(this, &PendingCartsDialog::refresh, Qt::QueuedConnection);
        });
        cl->addWidget(del);
        auto* resume = new QPushButton(QStringLiteral("\u25B6"), card);
        resume->setObjectName(QStringLiteral("resumeHeldCart"));
        resume->setFixedSize(44, 44);
        styleFont(resume, 16, false);
        Look::setKind(resume, QStringLiteral("round"));
        // The cart is captured by value, so resuming works from this copy after the dialog has
        // closed.
        const PendingCart copy = cart;
        connect(resume, &QPushButton::clicked, this, [this, copy] {
            // This dialog closes first, and only then is the cart handed to onResume_, when one
            // was given.
            closeDialog(this, true);
            if (onResume_) onResume_(copy);
        });
        cl->addWidget(resume);
        layout->addWidget(card);
    }
    // The trailing stretch keeps the cards at the top of the scroll area.
    layout->addStretch();
}
