/*
 * Builds the stock request dialogs: receiving and returning items against an existing request,
 * creating a new request, and adding one item to a draft. The receive and return dialogs build one
 * card per request line, keyed by line id in parallel maps of quantity fields, toggles and cards,
 * and hide cards the rules do not show. Either dialog follows a scale service whose readings fill
 * the quantity of the one line whose toggle is active. The create dialog keeps its choices in a
 * shared draft and rebuilds its widgets from it after each change. On confirm, each dialog hands
 * its lines to a callback or submits them to the store.
 */
#include "screens/cloud/stock_request_dialogs.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>
#include <memory>

#include "providers/cloud/stock_request_rules.h"
#include "providers/devices/scale_test_provider.h"
#include "providers/store/inventory_provider.h"
#include "screens/cloud/cloud_item_search.h"
#include "screens/cloud/cloud_screen_parts.h"
#include "support/app_error.h"
#include "support/async.h"
#include "support/clock.h"
#include "support/typed_number.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text_field.h"
#include "widgets/back_office_icons.h"
#include "widgets/look.h"
#include "widgets/ui_kit.h"

using namespace CloudScreenParts;
using namespace StockRequestRules;

namespace {

// Makes a word-wrapped label with the given font size, weight and style kind, owned by parent.
QLabel* text(const QString& t, const QString& kind, QWidget* parent, int size = 13, bool bold = false) {
    auto* l = new QLabel(t, parent);
    Look::setFont(l, size, bold);
    Look::setKind(l, kind);
    l->setWordWrap(true);
    return l;
}

// Map key for a request line: its id, or 0 when the line has none.
qint64 key(const StockRequestItem& l) { return l.id.value_or(0); }

// Checkable, so a click flips its checked state; refreshLines then resets it to match the active
// line.
QToolButton* scaleToggle(QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setCheckable(true);
    b->setToolTip(QStringLiteral("Follow the scale"));
    UiKit::setIcon(b, [](const ColourRoles& r) { return BoIcons::icon(BoIcon::scale, r.primaryText, 22); });
    return b;
}

// Wraps inner in a frameless scroll area that resizes inner to its width; callers may override the
// 220 minimum height, as the create dialog does.
QWidget* scrollOf(QWidget* inner, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    Look::setKind(scroll, QStringLiteral("transparent"));
    Look::setKind(inner, QStringLiteral("transparent"));
    scroll->setWidget(inner);
    scroll->setMinimumHeight(220);
    return scroll;
}

// Connects a dialog to the scale service's changes, while the dialog lives.
template <typename D>
void followScale(D* dialog, ScaleTestProvider* scales) {
    // Without a scale service the dialog gets no readings, so its badge and toggles keep whatever
    // refreshLines set from the starting state.
    if (!scales) return;
    // Using the dialog as the connection's context drops the connection when the dialog is
    // destroyed, so the lambda never runs on a dead dialog.
    QObject::connect(scales, &ScaleTestProvider::changed, dialog,
                     [dialog, scales] { dialog->onScaleReading(scales->netWeight(), scales->isConnected()); });
    // Pushes one reading at once so the badge and toggles match the scale before its first change.
    dialog->onScaleReading(scales->netWeight(), scales->isConnected());
}

}  // namespace

// ---- Receive ----

ReceiveStockDialog::ReceiveStockDialog(const StockRequest& request, OnConfirm onConfirm, ScaleTestProvider* scales,
                                       QWidget* parent)
    : QWidget(parent), request_(request), onConfirm_(std::move(onConfirm)) {
    // The object name and the per-line names below let widgets be found by name.
    setObjectName(QStringLiteral("receiveStockDialog"));
    setMinimumWidth(560);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 22, 24, 16);
    col->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->addWidget(dialogTitle(QStringLiteral("RECEIVE SR #%1").arg(request.id.value_or(0)), this), 1);
    badge_ = badge({}, QStringLiteral("success"), this);
    badge_->setObjectName(QStringLiteral("scaleBadge"));
    head->addWidget(badge_);
    col->addLayout(head);
    auto* inner = new QWidget(this);
    auto* lines = new QVBoxLayout(inner);
    lines->setContentsMargins(0, 0, 0, 0);
    // Cards are built for every line, including hidden ones, so that confirm can look up any line
    // id in the field maps.
    for (const auto& l : request_.items) {
        const qint64 id = key(l);
        // Every line has its fields; only the open ones are shown.
        auto* card = UiKit::card(inner, QStringLiteral("outlined-card"));
        auto* c = new QVBoxLayout(card);
        c->setContentsMargins(14, 10, 14, 10);
        auto* top = new QHBoxLayout;
        auto* words = new QVBoxLayout;
        words->addWidget(text(l.itemName, QStringLiteral("body"), card, 14, true));
        words->addWidget(text(QStringLiteral("Ordered: ") + _formatQty(l.orderedQty) + QStringLiteral(" | Dispatched: ") +
                                  _formatQty(l.dispatchedQty) + QStringLiteral(" | Received: ") + _formatQty(l.receivedQty),
                              QStringLiteral("muted"), card, 12));
        top->addLayout(words, 1);
        QToolButton* follow = scaleToggle(card);
        follow->setObjectName(QStringLiteral("scale-%1").arg(id));
        top->addWidget(follow);
        c->addLayout(top);
        auto* fields = new QHBoxLayout;
        // The quantity starts from receivePrefill and the cost from costPrefill, both taken from
        // the line as the rules decide.
        AppTextField* qty = quantityField(QStringLiteral("Qty Received"), receivePrefill(l), card);
        AppTextFieldParams cp;
        cp.decoration.labelText = QStringLiteral("Unit Cost");
        cp.decoration.prefixText = QStringLiteral("KSh ");
        cp.keyboardType = TextInputType::numberWithOptions(false, true);
        cp.number = TypedNumber::money;
        auto* cost = new AppTextField(cp, card);
        cost->setObjectName(QStringLiteral("Unit Cost"));
        cost->controller()->setText(costPrefill(l));
        fields->addWidget(qty, 1);
        fields->addWidget(cost, 1);
        c->addLayout(fields);
        // All four maps get the same key here, so refreshLines can index cards_ by any key of
        // scaleButtons_ without adding entries.
        qty_.insert(id, qty);
        cost_.insert(id, cost);
        scaleButtons_.insert(id, follow);
        cards_.insert(id, card);
        card->setVisible(showsInReceive(l));
        lines->addWidget(card);
        // The lambda captures the id by value, so each toggle switches its own line.
        connect(follow, &QToolButton::clicked, this, [this, id] { toggleActive(id); });
    }
    lines->addStretch(1);
    col->addWidget(scrollOf(inner, this), 1);
    confirm_ = dialogActions(col, this, QStringLiteral("CONFIRM RECEIPT"), QStringLiteral("success"));
    connect(confirm_, &QPushButton::clicked, this, &ReceiveStockDialog::confirm);
    // Sets the first badge and toggle state before followScale can deliver a reading.
    refreshLines();
    followScale(this, scales);
}

void ReceiveStockDialog::toggleActive(qint64 lineId) {
    active_ = active_ == lineId ? std::nullopt : std::optional<qint64>(lineId);
    refreshLines();
}

// Toggles and the badge show only while the scale is connected; the active line's toggle is
// checked and its card gets the "wash-info" look.
void ReceiveStockDialog::refreshLines() {
    badge_->setVisible(connected_);
    for (auto it = scaleButtons_.begin(); it != scaleButtons_.end(); ++it) {
        it.value()->setVisible(connected_);
        it.value()->setChecked(active_ == it.key());
        Look::setKind(cards_[it.key()], active_ == it.key() ? QStringLiteral("wash-info") : QStringLiteral("outlined-card"));
    }
}

// The connection state is stored first so refreshLines below uses the new value.
void ReceiveStockDialog::onScaleReading(double netWeight, bool connected) {
    connected_ = connected;
    // Only the active line's quantity follows the scale, and only while connected; other fields
    // keep what the user typed.
    if (active_ && connected) {
        const QString reading = scaleText(netWeight);
        AppTextField* field = qty_.value(*active_);
        // Text is set only when it differs, so identical readings do not rewrite the field on
        // every change signal.
        if (field && field->text() != reading) field->controller()->setText(reading);
    }
    // The badge text updates even when disconnected, but refreshLines hides the badge then.
    badge_->setText(QStringLiteral("SCALE: ") + scaleText(netWeight) + QStringLiteral(" kg"));
    refreshLines();
}

// receiveLines reads each line's field text through these lookups; an id with no field reads as an
// empty string.
void ReceiveStockDialog::confirm() {
    const auto lines = receiveLines(
        request_, [this](qint64 id) { return qty_.value(id) ? qty_.value(id)->text() : QString(); },
        [this](qint64 id) { return cost_.value(id) ? cost_.value(id)->text() : QString(); });
    // When the rules yield no lines the dialog stays open and the callback is not called.
    if (lines.isEmpty()) return;
    if (onConfirm_) onConfirm_(lines);
    // The callback runs before the dialog closes; with no enclosing AppDialog nothing is closed.
    if (auto* d = AppDialog::of(this)) d->done(true);
}

// ---- Return ----

ReturnStockDialog::ReturnStockDialog(const StockRequest& request, OnConfirm onConfirm, ScaleTestProvider* scales,
                                     std::function<double(qint64)> inStock, QWidget* parent)
    : QWidget(parent), request_(request), onConfirm_(std::move(onConfirm)), inStock_(std::move(inStock)) {
    // Same layout and scale handling as the receive dialog, but each line asks for a return
    // quantity and a reason.
    setObjectName(QStringLiteral("returnStockDialog"));
    setMinimumWidth(560);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 22, 24, 16);
    col->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->addWidget(dialogTitle(QStringLiteral("RETURN FROM SR #%1").arg(request.id.value_or(0)), this), 1);
    badge_ = badge({}, QStringLiteral("warning"), this);
    badge_->setObjectName(QStringLiteral("scaleBadge"));
    head->addWidget(badge_);
    col->addLayout(head);
    auto* inner = new QWidget(this);
    auto* lines = new QVBoxLayout(inner);
    lines->setContentsMargins(0, 0, 0, 0);
    for (const auto& l : request_.items) {
        const qint64 id = key(l);
        // Stock is asked for once per line while building; without a lookup function it counts as
        // 0 and is not refreshed while the dialog is open.
        const double stock = inStock_ ? inStock_(l.itemId) : 0;
        // Cached by item id, not line id, so confirm checks the same figure that the card shows.
        stock_.insert(l.itemId, stock);
        auto* card = UiKit::card(inner, QStringLiteral("outlined-card"));
        auto* c = new QVBoxLayout(card);
        c->setContentsMargins(14, 10, 14, 10);
        auto* top = new QHBoxLayout;
        auto* words = new QVBoxLayout;
        words->addWidget(text(l.itemName, QStringLiteral("body"), card, 14, true));
        words->addWidget(text(QStringLiteral("Received: ") + _formatQty(l.receivedQty) + QStringLiteral(" | In Stock: ") +
                                  _formatQty(stock),
                              QStringLiteral("muted"), card, 12));
        top->addLayout(words, 1);
        QToolButton* follow = scaleToggle(card);
        follow->setObjectName(QStringLiteral("scale-%1").arg(id));
        top->addWidget(follow);
        c->addLayout(top);
        auto* fields = new QHBoxLayout;
        // The label comes from returnQtyLabel using the cached stock, and the quantity starts at
        // "0" rather than a prefill.
        AppTextField* qty = quantityField(returnQtyLabel(l, stock), QStringLiteral("0"), card);
        qty->setObjectName(QStringLiteral("Qty"));
        AppTextField* reason = field(QStringLiteral("Reason for return"), card);
        // The quantity and reason fields share the row width in a 2 to 3 ratio.
        fields->addWidget(qty, 2);
        fields->addWidget(reason, 3);
        c->addLayout(fields);
        qty_.insert(id, qty);
        reason_.insert(id, reason);
        scaleButtons_.insert(id, follow);
        cards_.insert(id, card);
        card->setVisible(showsInReturn(l));
        lines->addWidget(card);
        connect(follow, &QToolButton::clicked, this, [this, id] { toggleActive(id); });
    }
    lines->addStretch(1);
    col->addWidget(scrollOf(inner, this), 1);
    confirm_ = dialogActions(col, this, QStringLiteral("CONFIRM RETURN"), QStringLiteral("warning"));
    connect(confirm_, &QPushButton::clicked, this, &ReturnStockDialog::confirm);
    refreshLines();
    followScale(this, scales);
}

// Same single-active-line toggle as in the receive dialog.
void ReturnStockDialog::toggleActive(qint64 lineId) {
    active_ = active_ == lineId ? std::nullopt : std::optional<qint64>(lineId);
    refreshLines();
}

// Same visibility and highlight rules as the receive dialog's refreshLines.
void ReturnStockDialog::refreshLines() {
    badge_->setVisible(connected_);
    for (auto it = scaleButtons_.begin(); it != scaleButtons_.end(); ++it) {
        it.value()->setVisible(connected_);
        it.value()->setChecked(active_ == it.key());
        Look::setKind(cards_[it.key()], active_ == it.key() ? QStringLiteral("wash-info") : QStringLiteral("outlined-card"));
    }
}

// Same scale handling as the receive dialog: only the active line's quantity follows, and only
// while connected.
void ReturnStockDialog::onScaleReading(double netWeight, bool connected) {
    connected_ = connected;
    if (active_ && connected) {
        const QString reading = scaleText(netWeight);
        AppTextField* field = qty_.value(*active_);
        if (field && field->text() != reading) field->controller()->setText(reading);
    }
    badge_->setText(QStringLiteral("SCALE: ") + scaleText(netWeight) + QStringLiteral(" kg"));
    refreshLines();
}

// returnLines also gets the cached stock per item; an item id missing from the cache reads as 0.
void ReturnStockDialog::confirm() {
    const auto lines = returnLines(
        request_, [this](qint64 id) { return qty_.value(id) ? qty_.value(id)->text() : QString(); },
        [this](qint64 id) { return reason_.value(id) ? reason_.value(id)->text() : QString(); },
        [this](qint64 itemId) { return stock_.value(itemId); });
    // No lines means no callback and the dialog stays open.
    if (lines.isEmpty()) return;
    if (onConfirm_) onConfirm_(lines);
    if (auto* d = AppDialog::of(this)) d->done(true);
}

// ---- Create ----

namespace StockRequestDialogs {

// content has no parent here; AppDialog::show takes it below. The returned pointer can dangle once
// the dialog closes.
QWidget* showCreateRequestDialog(QWidget* page, InventoryProvider& store) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("createRequestDialog"));
    content->setMinimumWidth(500);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(24, 22, 24, 16);
    col->setSpacing(10);
    col->addWidget(dialogTitle(QStringLiteral("NEW STOCK REQUEST"), content));
    auto* segments = new QHBoxLayout;
    auto* supplierSeg = UiKit::segment(QStringLiteral("SUPPLIER"), content);
    auto* branchSeg = UiKit::segment(QStringLiteral("SISTER BRANCH"), content);
    supplierSeg->setObjectName(QStringLiteral("SUPPLIER"));
    branchSeg->setObjectName(QStringLiteral("SISTER BRANCH"));
    // The button group keeps the supplier and sister-branch segments exclusive.
    auto* group = new QButtonGroup(content);
    for (auto* b : {supplierSeg, branchSeg}) {
        b->setMinimumHeight(38);  // a touch target, not a line of text
        group->addButton(b);
        segments->addWidget(b, 1);
    }
    // A new draft starts as an external request, matching the draft's default type.
    supplierSeg->setChecked(true);
    col->addLayout(segments);
    auto* supplierChoice = new QComboBox(content);
    supplierChoice->setObjectName(QStringLiteral("Select Supplier"));
    supplierChoice->setPlaceholderText(QStringLiteral("Select Supplier"));
    auto* branchChoice = new QComboBox(content);
    branchChoice->setObjectName(QStringLiteral("Select Sister Branch"));
    branchChoice->setPlaceholderText(QStringLiteral("Select Sister Branch"));
    for (auto* c : {supplierChoice, branchChoice}) {
        c->setMinimumHeight(40);
        Look::setKind(c, QStringLiteral("field"));
        col->addWidget(c);
    }
    col->addWidget(text(QStringLiteral("ITEMS TO REQUEST"), QStringLiteral("heading"), content, 12, true));
    col->addWidget(UiKit::divider(content));
    // Line rows live in a box inside a fixed 200-high scroll area; the "No items added yet" label
    // replaces it while the draft is empty.
    auto* linesBox = new QWidget(content);
    auto* lines = new QVBoxLayout(linesBox);
    lines->setContentsMargins(0, 0, 0, 0);
    auto* linesScroll = scrollOf(linesBox, content);
    linesScroll->setMinimumHeight(0);
    linesScroll->setFixedHeight(200);
    col->addWidget(linesScroll);
    auto* none = text(QStringLiteral("No items added yet"), QStringLiteral("muted"), content);
    col->addWidget(none);
    auto* add = UiKit::button(QStringLiteral("ADD PRODUCT"), QStringLiteral("outlined"), content);
    add->setObjectName(QStringLiteral("ADD PRODUCT"));
    UiKit::setIcon(add, [](const ColourRoles& r) { return BoIcons::icon(BoIcon::add, r.primaryText, 18); });
    col->addWidget(add);
    QPushButton* create = dialogActions(col, content, QStringLiteral("CREATE REQUEST"));

    // Draft holds the only copy of the user's choices; rebuild reads from it, so the combos and
    // rows always reflect it.
    struct Draft {
        QString type = QStringLiteral("External");
        std::optional<Supplier> supplier;
        std::optional<Json> branch;
        QList<StockRequestItem> lines;
    };
    auto draft = std::make_shared<Draft>();
    // Held through a shared pointer so the slots, including the remove buttons it creates, can
    // call it. It captures that pointer itself, which is why it is cleared when content is
    // destroyed.
    auto rebuild = std::make_shared<std::function<void()>>();
    *rebuild = [=, &store] {
        const bool internal = draft->type == QLatin1String("Internal");
        // Branches are fetched only when the internal type needs them and none are loaded; the
        // store's changed signal later triggers a rebuild.
        if (internal && (!store.branches().is_array() || store.branches().empty()))
            startDetached(store.fetchOtherBranches());
        supplierChoice->setVisible(!internal);
        branchChoice->setVisible(internal);
        supplierChoice->clear();
        // Suppliers are added in store order, which the activated handler relies on to map an
        // index back to a supplier.
        for (const auto& s : store.suppliers()) supplierChoice->addItem(s.name, QVariant::fromValue(s.id.value_or(0)));
        // The chosen supplier is found again by id after the combo is refilled; no draft supplier
        // leaves no selection.
        supplierChoice->setCurrentIndex(draft->supplier ? supplierChoice->findData(QVariant::fromValue(draft->supplier->id.value_or(0))) : -1);
        branchChoice->clear();
        const Json& branches = store.branches();
        int chosenAt = -1;
        if (branches.is_array())
            for (size_t i = 0; i < branches.size(); ++i) {
                branchChoice->addItem(jsonText(branches[i], "name"));
                // The branch selection is restored by comparing "id" text; no match leaves the
                // index at -1.
                if (draft->branch && jsonText(*draft->branch, "id") == jsonText(branches[i], "id")) chosenAt = int(i);
            }
        branchChoice->setCurrentIndex(chosenAt);
        // Deletes every old row widget and layout item, the trailing stretch included, before rows
        // are rebuilt from the draft.
        while (QLayoutItem* it = lines->takeAt(0)) {
            delete it->widget();
            delete it;
        }
        for (int i = 0; i < draft->lines.size(); ++i) {
            const auto& l = draft->lines[i];
            auto* row = new QWidget(linesBox);
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 2, 0, 2);
            auto* words = new QVBoxLayout;
            words->addWidget(text(l.itemName, QStringLiteral("body"), row, 13, true));
            words->addWidget(text(QStringLiteral("Quantity: ") + _formatQty(l.orderedQty), QStringLiteral("muted"), row, 12));
            h->addLayout(words, 1);
            auto* remove = new QToolButton(row);
            remove->setObjectName(QStringLiteral("removeLine"));
            remove->setAutoRaise(true);
            UiKit::setIcon(remove, [](const ColourRoles& r) { return BoIcons::icon(BoIcon::removeCircle, r.danger, 20); });
            h->addWidget(remove);
            // Index i stays valid because every change to draft->lines rebuilds all rows with
            // fresh indexes.
            QObject::connect(remove, &QToolButton::clicked, remove, [draft, rebuild, i] {
                draft->lines.removeAt(i);
                (*rebuild)();
            });
            lines->addWidget(row);
        }
        lines->addStretch(1);
        linesScroll->setVisible(!draft->lines.isEmpty());
        none->setVisible(draft->lines.isEmpty());
        // Create is enabled only when the source for the current type is chosen, at least one line
        // exists and the store is not loading; "..." is shown while it loads.
        const bool source = internal ? draft->branch.has_value() : draft->supplier.has_value();
        const bool loading = store.isLoading();
        create->setEnabled(source && !draft->lines.isEmpty() && !loading);
        create->setText(loading ? QStringLiteral("...") : QStringLiteral("CREATE REQUEST"));
        // Resizes the dialog to the new content once it is shown; on the first call, before
        // AppDialog::show, there may be no dialog yet.
        if (auto* d = AppDialog::of(content)) d->fitContent();
    };
    QObject::connect(supplierSeg, &QPushButton::clicked, content, [=] {
        draft->type = QStringLiteral("External");
        (*rebuild)();
    });
    QObject::connect(branchSeg, &QPushButton::clicked, content, [=] {
        draft->type = QStringLiteral("Internal");
        (*rebuild)();
    });
    // An index outside the suppliers list leaves the draft unchanged but still rebuilds.
    QObject::connect(supplierChoice, &QComboBox::activated, content, [=, &store](int i) {
        if (i >= 0 && i < store.suppliers().size()) draft->supplier = store.suppliers()[i];
        (*rebuild)();
    });
    QObject::connect(branchChoice, &QComboBox::activated, content, [=, &store](int i) {
        const Json& b = store.branches();
        if (b.is_array() && i >= 0 && i < int(b.size())) draft->branch = b[size_t(i)];
        (*rebuild)();
    });
    // The branch list may come while the dialog is open.
    QObject::connect(&store, &InventoryProvider::changed, content, [=] {
        if (draft->type == QLatin1String("Internal")) (*rebuild)();
    });
    // QPointer turns null when content is destroyed, letting later callbacks and coroutines check
    // that it still exists.
    QPointer<QWidget> self(content);
    QObject::connect(add, &QPushButton::clicked, content, [=, &store] {
        showAddItemDialog(content, store, [self, draft, rebuild](const StockRequestItem& line) {
            // The add-item dialog can outlive this one, so its result is dropped if this dialog is
            // gone.
            if (!self) return;
            draft->lines.append(line);
            (*rebuild)();
        });
    });
    QPointer<QWidget> where(page);
    QObject::connect(create, &QPushButton::clicked, content, [=, &store] {
        const bool internal = draft->type == QLatin1String("Internal");
        StockRequest r;
        // Only an external request carries a supplier; an internal one carries the source branch
        // instead.
        r.supplierId = !internal && draft->supplier ? draft->supplier->id : std::nullopt;
        if (internal && draft->branch) {
            bool ok = false;
            // The branch id is parsed from its "id" text; a non-numeric value leaves
            // sourceBranchId unset.
            const qint64 id = jsonText(*draft->branch, "id").toLongLong(&ok);
            if (ok) r.sourceBranchId = id;
        }
        r.dateTime = Clock::instance().now();
        r.status = QStringLiteral("Pending");
        r.items = draft->lines;
        if (const auto& c = store.currentCashier()) {
            r.cashierId = c->id;
            r.cashierName = c->name;
        }
        r.requestType = draft->type;
        // The coroutine lambda captures nothing and takes its inputs by value, so they live in the
        // coroutine frame and survive after the click handler returns.
        auto run = [](QPointer<QWidget> dialog, QPointer<QWidget> page, InventoryProvider* store, StockRequest request) -> QCoro::Task<> {
            QString failure;
            try {
                // An exception from the store is turned into text so it can be shown after
                // checking that the dialog still exists.
                co_await store->addStockRequest(request);
            } catch (const std::exception& e) {
                failure = errorText(e);
            }
            if (!dialog) co_return;
            // On failure the error is shown in the dialog, which stays open so the user can retry.
            if (!failure.isEmpty()) {
                say(dialog, QStringLiteral("Error: ") + failure, QStringLiteral("danger"));
                co_return;
            }
            // On success the dialog closes and the message goes to the page, if the page still
            // exists.
            if (auto* d = AppDialog::of(dialog)) d->done(true);
            if (page) say(page, QStringLiteral("Stock request submitted successfully"), QStringLiteral("success"), 4000);
        };
        startDetached(run(self, where, &store, r));
    });
    (*rebuild)();
    AppDialog::show(page, content, {.maxWidth = 560});
    QObject::connect(content, &QObject::destroyed, [rebuild] { *rebuild = nullptr; });
    return content;
}

// Returns the content widget, which is valid only until the dialog closes.
QWidget* showAddItemDialog(QWidget* context, InventoryProvider& store, std::function<void(const StockRequestItem&)> onAdded) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("addRequestItemDialog"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(24, 22, 24, 16);
    col->setSpacing(10);
    col->addWidget(dialogTitle(QStringLiteral("Add Item"), content));
    col->addWidget(text(QStringLiteral("Product"), QStringLiteral("muted"), content, 12));
    auto* product = UiKit::button(QStringLiteral("Tap to search product"), QStringLiteral("outlined"), content);
    product->setObjectName(QStringLiteral("Product"));
    UiKit::setIcon(product, [](const ColourRoles& r) { return BoIcons::icon(BoIcon::search, r.muted, 18); });
    col->addWidget(product);
    AppTextField* qty = quantityField(QStringLiteral("Quantity"), {}, content);
    col->addWidget(qty);
    QPushButton* add = dialogActions(col, content, QStringLiteral("ADD"));
    // Shared so the search coroutine and the add handler see the same picked item.
    auto chosen = std::make_shared<std::optional<Item>>();
    QPointer<QWidget> self(content);
    QObject::connect(product, &QPushButton::clicked, content, [=, &store] {
        auto run = [](QPointer<QWidget> dialog, QPushButton* button, std::shared_ptr<std::optional<Item>> chosen,
                      InventoryProvider* store) -> QCoro::Task<> {
            // pick waits for the search; the dialog may close meanwhile, so both the dialog and
            // the result are checked before use.
            const auto item = co_await ItemSearchDelegate::pick(dialog, *store);
            if (!dialog || !item) co_return;
            *chosen = item;
            // The button pointer is used only after the dialog check; it is a child of the dialog.
            // Doubling '&' stops Qt from reading it as a shortcut marker, so "Salt & Pepper" shows
            // as typed.
            button->setText(QString(item->name).replace(QLatin1Char('&'), QStringLiteral("&&")));
        };
        startDetached(run(self, product, chosen, &store));
    });
    QObject::connect(add, &QPushButton::clicked, content, [=] {
        const auto n = TypedNumber::read(qty->text(), TypedNumber::quantity);
        // Without a picked product or a readable quantity, Add does nothing and the dialog stays
        // open.
        if (!*chosen || !n) return;
        StockRequestItem line;
        line.itemId = (*chosen)->id.value_or(0);
        line.itemName = (*chosen)->name;
        line.orderedQty = *n;
        // The dialog closes before onAdded runs, so the caller's rebuild happens with this dialog
        // already done.
        AppDialog::of(add)->done(true);
        if (onAdded) onAdded(line);
    });
    AppDialog::show(context, content, {.maxWidth = 440});
    return content;
}

}  // namespace StockRequestDialogs
