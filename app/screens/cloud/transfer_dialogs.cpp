/*
 * Builds the four transfer dialogs of the cloud inventory screens, plus a spinner overlay that
 * covers a store call while it runs. Each dialog builds its widgets, shows them through AppDialog
 * and wires its buttons to lambdas that share state through shared pointers, so that state lives
 * as long as the connections holding it. The new-transfer dialog opens the add-item dialog, which
 * hands a picked product and quantity back through a callback into a shared draft. The three
 * sending dialogs pass their store call to sendAndReport, which runs it under smartLoader, closes
 * the dialog and posts the outcome on the page; QPointer guards let that end quietly when the
 * dialog or page is gone first.
 */
#include "screens/cloud/transfer_dialogs.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>
#include <memory>

#include "providers/cloud/transfer_rules.h"
#include "providers/store/inventory_provider.h"
#include "screens/cloud/cloud_item_search.h"
#include "screens/cloud/cloud_screen_parts.h"
#include "support/async.h"
#include "support/typed_number.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text_field.h"
#include "widgets/back_office_icons.h"
#include "widgets/look.h"
#include "widgets/ui_kit.h"

using namespace CloudScreenParts;

namespace TransferDialogs {

namespace {

QLabel* text(const QString& t, const QString& kind, QWidget* parent, int size = 13, bool bold = false) {
    auto* l = new QLabel(t, parent);
    Look::setFont(l, size, bold);
    Look::setKind(l, kind);
    return l;
}

// Lays the column straight on the dialog content, so every dialog here has the same margins and
// spacing.
QVBoxLayout* dialogColumn(QWidget* content) {
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(24, 22, 24, 16);
    col->setSpacing(10);
    return col;
}

// Closes the holding AppDialog with a positive result; a widget that is not inside any dialog is
// left alone.
void closeDialogOf(QWidget* inside) {
    if (auto* d = AppDialog::of(inside)) d->done(true);
}

// Runs one send under the overlay, then closes the dialog and reports on the page; a failure
// of the call keeps the dialog open and says nothing.
QCoro::Task<> sendAndReport(QPointer<QWidget> dialogContent, QPointer<QWidget> page, QCoro::Task<Json> running,
                            QString overlayText, QString successText) {
    Json reply;
    try {
        reply = co_await smartLoader(dialogContent, std::move(running), overlayText);
    } catch (const std::exception&) {
        co_return;
    }
    // The dialog can be closed or destroyed while the call runs; its QPointer is then null, and
    // neither the close nor the report happens.
    if (!dialogContent) co_return;
    closeDialogOf(dialogContent);
    if (!page) co_return;
    // A reply counts as a success only when it is an object whose "success" field equals true; a
    // missing field defaults to false, and a non-object reply gives the bare "Error: " text with
    // no message.
    if (reply.is_object() && reply.value("success", Json(false)) == true)
        say(page, successText, QStringLiteral("success"));
    else
        say(page, QStringLiteral("Error: ") + (reply.is_object() ? jsonText(reply, "message") : QString()), QStringLiteral("danger"));
}

// Puts the bold name over the muted detail; the words take stretch 1, so any widget later added to
// the row's horizontal layout sits at the right edge, as the remove button does.
QWidget* lineRow(const QString& name, const QString& detail, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 2, 0, 2);
    auto* words = new QVBoxLayout;
    words->setSpacing(0);
    words->addWidget(text(name, QStringLiteral("body"), row, 13, true));
    words->addWidget(text(detail, QStringLiteral("muted"), row, 12));
    h->addLayout(words, 1);
    return row;
}

}  // namespace

QCoro::Task<Json> smartLoader(QWidget* context, QCoro::Task<Json> running, QString text) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("smartLoader"));
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(24, 22, 24, 22);
    row->setSpacing(16);
    row->addWidget(new Spinner(28, content));
    auto* label = new QLabel(text, content);
    Look::setFont(label, 15, true);
    Look::setKind(label, QStringLiteral("body"));
    row->addWidget(label, 1);
    // The overlay cannot be dismissed by tapping outside, so it normally closes when the call
    // ends; if something else closes it first, the QPointer is null and done is skipped.
    QPointer<AppDialog> overlay = AppDialog::show(context, content, {.barrierDismissible = false, .maxWidth = 360});
    QPointer<QWidget> caller(context);
    // The failure is held rather than rethrown from the catch, so the overlay is closed before the
    // awaiting caller sees the exception.
    std::exception_ptr failure;
    Json reply;
    try {
        reply = co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    if (overlay) overlay->done();
    if (failure) std::rethrow_exception(failure);
    co_return reply;
}

QWidget* showNewTransferDialog(QWidget* page, InventoryProvider& store) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("newTransferDialog"));
    auto* col = dialogColumn(content);
    col->addWidget(dialogTitle(QStringLiteral("TRANSFER TO ANOTHER STORE"), content));
    auto* destination = new QComboBox(content);
    destination->setObjectName(QStringLiteral("Destination Branch"));
    destination->setPlaceholderText(QStringLiteral("Destination Branch"));
    destination->setMinimumHeight(40);
    Look::setKind(destination, QStringLiteral("field"));
    const Json branches = store.branches();
    if (branches.is_array())
        for (const auto& b : branches) destination->addItem(jsonText(b, "name"));
    // Index -1 leaves no branch chosen and shows the placeholder. The combo's indexes match
    // positions in branches because items are added in that order, and the activated handler
    // relies on this.
    destination->setCurrentIndex(-1);
    col->addWidget(destination);
    auto* head = new QHBoxLayout;
    head->addWidget(text(QStringLiteral("ITEMS TO SEND"), QStringLiteral("heading"), content, 12, true), 1);
    auto* add = UiKit::button(QStringLiteral("ADD PRODUCT"), QStringLiteral("text"), content);
    add->setObjectName(QStringLiteral("ADD PRODUCT"));
    UiKit::setIcon(add, [](const ColourRoles& r) { return BoIcons::icon(BoIcon::add, r.primaryText, 18); });
    head->addWidget(add);
    col->addLayout(head);
    auto* linesBox = new QWidget(content);
    linesBox->setObjectName(QStringLiteral("transferLines"));
    auto* lines = new QVBoxLayout(linesBox);
    lines->setContentsMargins(0, 0, 0, 0);
    col->addWidget(linesBox);
    QPushButton* send = dialogActions(col, content, QStringLiteral("CONFIRM & SEND"));

    // The draft holds the destination and the lines and is shared by every handler below, so it
    // outlives this function for as long as those connections exist.
    auto draft = std::make_shared<TransferRules::NewTransferDraft>();
    InventoryProvider* state = &store;
    // Read once: if the store was loading when the dialog opened, the flag given to canSend stays
    // true for the dialog's whole life.
    const bool loadingAtOpen = store.isLoading();
    auto rebuild = std::make_shared<std::function<void()>>();
    *rebuild = [=] {
        while (QLayoutItem* it = lines->takeAt(0)) {
            delete it->widget();
            delete it;
        }
        const Json& all = draft->lines();
        if (all.empty()) lines->addWidget(text(QStringLiteral("No items added yet"), QStringLiteral("muted"), linesBox));
        for (int i = 0; i < int(all.size()); ++i) {
            QWidget* row = lineRow(jsonText(all[i], "name"), TransferRules::NewTransferDraft::quantityText(all[i]), linesBox);
            auto* remove = new QToolButton(row);
            remove->setObjectName(QStringLiteral("removeLine"));
            remove->setAutoRaise(true);
            UiKit::setIcon(remove, [](const ColourRoles& r) { return BoIcons::icon(BoIcon::removeCircle, r.danger, 20); });
            row->layout()->addWidget(remove);
            QObject::connect(remove, &QToolButton::clicked, remove, [draft, rebuild, i] {
                draft->removeLine(i);
                (*rebuild)();
            });
            lines->addWidget(row);
        }
        send->setEnabled(draft->canSend(state->isLoading() || loadingAtOpen));
        if (auto* d = AppDialog::of(content)) d->fitContent();
    };
    QObject::connect(destination, &QComboBox::activated, content, [=](int index) {
        if (branches.is_array() && index >= 0 && index < int(branches.size())) draft->setDestination(branches[index]);
        (*rebuild)();
    });
    QPointer<QWidget> self(content);
    QObject::connect(add, &QPushButton::clicked, content, [=, &store] {
        // The callback can run after this dialog has gone; the self guard skips the draft update
        // then.
        showAddItemDialog(content, store, [self, draft, rebuild](const AddedLine& line) {
            if (!self) return;
            draft->addLine(line.itemId, line.name, line.qty);
            (*rebuild)();
        });
    });
    QPointer<QWidget> where(page);
    QObject::connect(send, &QPushButton::clicked, content, [=, &store] {
        const auto to = draft->destinationId();
        // Rechecked at click time without the loading flag, and a destination id is required, so a
        // click with no branch chosen does nothing.
        if (!to || !draft->canSend(false)) return;
        startDetached(sendAndReport(self, where, store.initiateTransfer(draft->lines(), *to), QStringLiteral("Sending Transfer..."),
                                    QStringLiteral("Transfer sent successfully!")));
    });
    (*rebuild)();
    AppDialog::show(page, content, {.maxWidth = 520});
    // The rebuild keeps a reference to itself through its lines; drop it with the dialog.
    QObject::connect(content, &QObject::destroyed, [rebuild] { *rebuild = nullptr; });
    return content;
}

QWidget* showAddItemDialog(QWidget* context, InventoryProvider& store, std::function<void(const AddedLine&)> onAdded) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("addTransferItemDialog"));
    auto* col = dialogColumn(content);
    col->addWidget(dialogTitle(QStringLiteral("Select Product"), content));
    auto* product = UiKit::button(QStringLiteral("Tap to search product"), QStringLiteral("outlined"), content);
    product->setObjectName(QStringLiteral("Product"));
    UiKit::setIcon(product, [](const ColourRoles& r) { return BoIcons::icon(BoIcon::search, r.muted, 18); });
    col->addWidget(text(QStringLiteral("Product"), QStringLiteral("muted"), content, 12));
    col->addWidget(product);
    AppTextField* qty = quantityField(QStringLiteral("Quantity"), {}, content);
    col->addWidget(qty);
    QPushButton* add = dialogActions(col, content, QStringLiteral("ADD TO LIST"));
    // The picked product lives in a shared optional, so the search coroutine and the add handler
    // see one value; it stays empty until a search returns an item.
    auto chosen = std::make_shared<std::optional<Item>>();
    QPointer<QWidget> self(content);
    QObject::connect(product, &QPushButton::clicked, content, [=, &store] {
        // The coroutine lambda captures nothing and takes everything as parameters. Parameters are
        // copied into the coroutine frame, while captures would belong to the lambda object, which
        // is destroyed when this handler returns.
        auto run = [](QPointer<QWidget> dialog, QPushButton* button, std::shared_ptr<std::optional<Item>> chosen,
                      InventoryProvider* store) -> QCoro::Task<> {
            const auto item = co_await ItemSearchDelegate::pick(dialog, *store);
            // A cancelled search or a closed dialog keeps the earlier choice and the button text.
            if (!dialog || !item) co_return;
            *chosen = item;
            // Ampersands are doubled because QPushButton reads a single '&' as a shortcut marker,
            // so "Salt & Pepper" would otherwise lose it.
            button->setText(QString(item->name).replace(QLatin1Char('&'), QStringLiteral("&&")));
        };
        startDetached(run(self, product, chosen, &store));
    });
    QObject::connect(add, &QPushButton::clicked, content, [=] {
        // A product and a readable quantity are both required; otherwise the dialog stays open
        // with no message.
        if (!*chosen || qty->text().isEmpty()) return;
        const auto n = TypedNumber::read(qty->text(), TypedNumber::quantity);
        if (!n) return;
        const Item& item = **chosen;
        AppDialog::of(add)->done(true);
        if (onAdded) onAdded(AddedLine{item.id.value_or(0), item.name, *n});
    });
    AppDialog::show(context, content, {.maxWidth = 440});
    return content;
}

QWidget* showReceiveTransferDialog(QWidget* page, InventoryProvider& store, const Json& transfer) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("receiveTransferDialog"));
    auto* col = dialogColumn(content);
    col->addWidget(dialogTitle(QStringLiteral("Receive from ") + jsonText(transfer, "from_branch_name"), content));
    auto* hint = text(QStringLiteral("Verify quantities before posting to inventory."), QStringLiteral("muted"), content, 12);
    QFont f = hint->font();
    f.setItalic(true);
    hint->setFont(f);
    col->addWidget(hint);
    // One quantity field is made per distinct item code. A later line with the same code still
    // gets its name row but no second field, so that code's quantity comes from the first field.
    auto fields = std::make_shared<QHash<QString, AppTextField*>>();
    if (transfer.contains("items") && transfer.at("items").is_array()) {
        for (const auto& line : transfer.at("items")) {
            const QString code = jsonText(line, "item_code");
            auto* row = new QHBoxLayout;
            row->addWidget(text(jsonText(line, "item_name"), QStringLiteral("body"), content, 13, true), 1);
            AppTextField* field = fields->value(code);
            if (!field) {
                field = quantityField(QStringLiteral("Qty"), TransferRules::receivePrefill(transfer, code), content);
                field->setObjectName(QStringLiteral("qty-") + code);
                field->setFixedWidth(140);
                fields->insert(code, field);
                row->addWidget(field);
            }
            col->addLayout(row);
        }
    }
    QPushButton* go = dialogActions(col, content, QStringLiteral("CONFIRM & RECEIVE"), QStringLiteral("success"));
    // Set from the loading state at open only; the button is not updated if loading ends while the
    // dialog is open.
    go->setEnabled(!store.isLoading());
    QPointer<QWidget> self(content);
    QPointer<QWidget> where(page);
    QObject::connect(go, &QPushButton::clicked, content, [=, &store] {
        // Codes with no field give empty text to receiveMap; a missing map, or a transfer without
        // an integer id, makes the click do nothing.
        const auto map = TransferRules::receiveMap(transfer, [fields](const QString& code) {
            AppTextField* f = fields->value(code);
            return f ? f->text() : QString();
        });
        const auto id = TransferRules::integerOf(transfer, "id");
        if (!map || !id) return;
        startDetached(sendAndReport(self, where, store.receiveTransfer(*map, *id), QStringLiteral("Restocking Inventory..."),
                                    QStringLiteral("Transfer received and stock updated!")));
    });
    AppDialog::show(page, content, {.maxWidth = 520});
    return content;
}

QWidget* showFulfillRequestDialog(QWidget* page, InventoryProvider& store, const Json& request) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("fulfilRequestDialog"));
    auto* col = dialogColumn(content);
    col->addWidget(dialogTitle(QStringLiteral("Fulfill Request from ") + jsonText(request, "requester_name"), content));
    auto* hint = text(QStringLiteral("Adjust quantities if you are sending less than requested."), QStringLiteral("muted"), content, 12);
    QFont f = hint->font();
    f.setItalic(true);
    hint->setFont(f);
    col->addWidget(hint);
    // Keyed by integer item id: lines whose itemId is not an integer, and repeats of an id, get a
    // name row but no field.
    auto fields = std::make_shared<QHash<qint64, AppTextField*>>();
    if (request.contains("items") && request.at("items").is_array()) {
        for (const auto& line : request.at("items")) {
            const auto id = TransferRules::integerOf(line, "itemId");
            auto* row = new QHBoxLayout;
            row->addWidget(text(jsonText(line, "itemName"), QStringLiteral("body"), content, 13, true), 1);
            if (id && !fields->contains(*id)) {
                AppTextField* field = quantityField(QStringLiteral("Qty"), TransferRules::fulfilPrefill(request, *id), content);
                field->setObjectName(QStringLiteral("qty-%1").arg(*id));
                field->setFixedWidth(140);
                fields->insert(*id, field);
                row->addWidget(field);
            }
            col->addLayout(row);
        }
    }
    QPushButton* go = dialogActions(col, content, QStringLiteral("CONFIRM DISPATCH"), QStringLiteral("warning"));
    go->setEnabled(!store.isLoading());
    QPointer<QWidget> self(content);
    QPointer<QWidget> where(page);
    QObject::connect(go, &QPushButton::clicked, content, [=, &store] {
        // Ids without a field give empty text. The dispatch needs the lines, the requester branch
        // and the requester's local id; if any one is missing, the click does nothing.
        const auto lines = TransferRules::fulfilLines(request, [fields](qint64 id) {
            AppTextField* f = fields->value(id);
            return f ? f->text() : QString();
        });
        const auto to = TransferRules::integerOf(request, "requester_branch_id");
        const auto localId = TransferRules::integerOf(request, "requester_local_id");
        if (!lines || !to || !localId) return;
        startDetached(sendAndReport(self, where, store.initiateTransfer(*lines, *to, *localId), QStringLiteral("Dispatching Stock..."),
                                    QStringLiteral("Dispatch successful!")));
    });
    AppDialog::show(page, content, {.maxWidth = 520});
    return content;
}

}  // namespace TransferDialogs
