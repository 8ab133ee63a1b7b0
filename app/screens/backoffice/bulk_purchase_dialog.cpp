/*
 * Records a bulk purchase. The user picks a supplier, adds items through the item search and types
 * a quantity and unit cost per line; saving sends them to the store as bulk adjustments, and a
 * second dialog then offers to print a goods receipt note. BulkPurchaseDialog keeps its lines in
 * form_, a BulkPurchaseForm that validates the texts, totals them and builds the records. Adding
 * or removing a line rebuilds every row widget from form_, while typing only updates form_ and the
 * labels. Saving runs as a detached coroutine that disables the button, waits on the store and
 * then replaces this dialog with PurchaseSavedDialog on the same page.
 */
#include "screens/backoffice/bulk_purchase_dialog.h"

#include <QComboBox>
#include <algorithm>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "providers/shell/virtual_keyboard_provider.h"
#include "providers/backoffice/back_office_printing.h"
#include "providers/store/inventory_provider.h"
#include "support/async.h"
#include "support/clock.h"
#include "support/number_text.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text_field.h"
#include "widgets/back_office_style.h"
#include "widgets/item_search_delegate.h"
#include "widgets/message_bar.h"
#include "widgets/fit_scroll_area.h"

namespace {
// Closing takes the on-screen keyboard of its fields with it; it stayed over the page.
void closeDialog(QWidget* content) {
    VirtualKeyboardProvider::instance().hide();
    // Calls done only when content is inside an AppDialog.
    if (auto* d = AppDialog::of(content)) d->done();
}
}  // namespace

BulkPurchaseDialog* BulkPurchaseDialog::open(InventoryProvider& store, QWidget* page) {
    auto* dialog = new BulkPurchaseDialog(store, page);
    AppDialogOptions options;
    options.barrierDismissible = false;
    // The dialog is at least 480 px wide and otherwise 90% of the page's window: a 1280 px window
    // gives 1152.
    options.maxWidth = std::max(480, int(page->window()->width() * 0.9));
    AppDialog::show(page, dialog, options);
    return dialog;
}

BulkPurchaseDialog::BulkPurchaseDialog(InventoryProvider& store, QWidget* page, QWidget* parent)
    : QWidget(parent), store_(store), page_(page) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* header = new QLabel(QStringLiteral("Record Bulk Purchase"), this);
    Look::setKind(header, QStringLiteral("header-success"));
    Look::setFont(header, 18, true);
    outer->addWidget(header);

    auto* scroll = new FitScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 16, 24, 8);
    column->setSpacing(12);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    auto* card = new QWidget(body);
    card->setObjectName(QStringLiteral("supplierCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    Look::setKind(card, QStringLiteral("raised-card"));
    auto* cardColumn = new QVBoxLayout(card);
    auto* cardTitle = new QLabel(QStringLiteral("SUPPLIER INFORMATION"), card);
    Look::setKind(cardTitle, QStringLiteral("muted"));
    Look::setFont(cardTitle, 12, true);
    cardColumn->addWidget(cardTitle);
    supplier_ = new QComboBox(card);
    supplier_->setMinimumHeight(38);
    supplier_->setPlaceholderText(QStringLiteral("Choose a supplier..."));
    for (const auto& s : store_.suppliers()) supplier_->addItem(s.name);
    // No supplier is preselected; form_.supplier is set only when the user picks an entry.
    supplier_->setCurrentIndex(-1);
    connect(supplier_, &QComboBox::activated, this, [this](int index) {
        // The combo index maps to the store's supplier list by position, since the entries were
        // added in that order. The range check ignores an index past the current list size.
        if (index >= 0 && index < store_.suppliers().size()) form_.supplier = store_.suppliers()[index];
    });
    cardColumn->addWidget(supplier_);
    column->addWidget(card);

    auto* listHeader = new QHBoxLayout;
    count_ = new QLabel(body);
    Look::setFont(count_, 0, true);
    listHeader->addWidget(count_, 1);
    search_ = BoStyle::button(QStringLiteral("SEARCH ITEM"), QStringLiteral("primary"), body, BoIcon::search,
                              &ColourRoles::onPrimary);
    connect(search_, &QPushButton::clicked, this, &BulkPurchaseDialog::searchItem);
    listHeader->addWidget(search_);
    column->addLayout(listHeader);

    lines_ = new QWidget(body);
    // The layout is created with lines_ as its parent; rebuildLines gets it back through
    // lines_->layout().
    new QVBoxLayout(lines_);
    lines_->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(lines_);
    empty_ = new QWidget(body);
    auto* emptyColumn = new QVBoxLayout(empty_);
    auto* e1 = new QLabel(QStringLiteral("Your list is empty"), empty_);
    e1->setAlignment(Qt::AlignCenter);
    Look::setKind(e1, QStringLiteral("muted"));
    Look::setFont(e1, 15, true);
    auto* e2 = new QLabel(QStringLiteral("Add items using the search button above"), empty_);
    e2->setAlignment(Qt::AlignCenter);
    Look::setKind(e2, QStringLiteral("muted"));
    emptyColumn->addWidget(e1);
    emptyColumn->addWidget(e2);
    column->addWidget(empty_);
    column->addStretch(1);

    auto* totalRow = new QHBoxLayout;
    totalRow->setContentsMargins(24, 8, 24, 0);
    totalCaption_ = new QLabel(QStringLiteral("TOTAL ESTIMATED COST:"), this);
    Look::setKind(totalCaption_, QStringLiteral("muted"));
    Look::setFont(totalCaption_, 0, true);
    total_ = new QLabel(this);
    Look::setKind(total_, QStringLiteral("success"));
    Look::setFont(total_, 18, true);
    totalRow->addWidget(totalCaption_);
    totalRow->addStretch(1);
    totalRow->addWidget(total_);
    outer->addLayout(totalRow);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(24, 8, 24, 16);
    buttons->addStretch(1);
    auto* cancel = BoStyle::button(QStringLiteral("CANCEL"), QStringLiteral("neutral-text"), this);
    save_ = BoStyle::button(QStringLiteral("SAVE PURCHASE"), QStringLiteral("success"), this);
    connect(cancel, &QPushButton::clicked, this, [this] {
        closeDialog(this);
    });
    connect(save_, &QPushButton::clicked, this, &BulkPurchaseDialog::savePurchase);
    buttons->addWidget(cancel);
    buttons->addWidget(save_);
    outer->addLayout(buttons);
    // Without a page, an 800 px window height is assumed.
    const int windowHeight = page ? page->window()->height() : 800;
    // A preferred height, not a minimum: with the on-screen keyboard up the page is shorter, and
    // the lines scroll while the buttons stay in view.
    preferredHeight_ = std::min(560, int(windowHeight * 0.85));
    setMaximumHeight(int(windowHeight * 0.9));
    // Builds the empty list once, so the count, the total and the empty-state labels start out
    // set.
    rebuildLines();
}

void BulkPurchaseDialog::refresh() {
    // Updates only the labels from form_, leaving the rows alone, so the field being typed in is
    // not replaced.
    count_->setText(QStringLiteral("ITEMS TO PURCHASE (%1)").arg(form_.lines.size()));
    // The total is shown with exactly two decimals.
    total_->setText(QStringLiteral("KSh ") + toFixed(form_.total(), 2));
    total_->setVisible(!form_.lines.isEmpty());
    totalCaption_->setVisible(!form_.lines.isEmpty());
    empty_->setVisible(form_.lines.isEmpty());
}

void BulkPurchaseDialog::rebuildLines() {
    auto* layout = static_cast<QVBoxLayout*>(lines_->layout());
    // Empties the layout of every previous row before building new ones.
    while (auto* item = layout->takeAt(0)) {
        // Hidden now: a row may be the sender of the click that rebuilt them, so it goes later.
        if (item->widget()) {
            item->widget()->hide();
            item->widget()->deleteLater();
        }
        delete item;
    }
    // Each row's callbacks capture their index i. Removing a line shifts the later indices, so
    // removal rebuilds every row rather than deleting one.
    for (int i = 0; i < form_.lines.size(); ++i) {
        const auto& line = form_.lines[i];
        auto* row = new QWidget(lines_);
        row->setObjectName(QStringLiteral("purchaseLine"));
        row->setAttribute(Qt::WA_StyledBackground);
        Look::setKind(row, QStringLiteral("outlined-card"));
        auto* col = new QVBoxLayout(row);
        auto* top = new QHBoxLayout;
        auto* number = new QLabel(QString::number(i + 1), row);
        number->setFixedSize(28, 28);
        number->setAlignment(Qt::AlignCenter);
        Look::setKind(number, QStringLiteral("notice-success"));
        Look::setFont(number, 0, true);
        top->addWidget(number);
        // The multi-argument arg fills %1, %2 and %3 in order: the escaped name, the stock text
        // and the muted colour. The span's %2 appears after %3 in the string but still takes the
        // stock text.
        auto* name = new QLabel(QStringLiteral("<b>%1</b><br><span style='color:%3'>%2</span>")
                                    .arg(line.item.name.toHtmlEscaped(), BulkPurchaseForm::stockText(line.item),
                                         Look::roles().muted.name()),
                                row);
        name->setTextFormat(Qt::RichText);  // the name is escaped
        top->addWidget(name, 1);
        auto* remove = new QToolButton(row);
        UiKit::setIcon(remove, [](const ColourRoles& r) { return BoIcons::icon(BoIcon::del, r.danger); });
        remove->setAutoRaise(true);
        connect(remove, &QToolButton::clicked, this, [this, i] {
            form_.removeLine(i);
            rebuildLines();
        });
        top->addWidget(remove);
        col->addLayout(top);
        auto* fields = new QHBoxLayout;
        // Captures by reference and is called at once, while row, fields and i are still in scope.
        const auto makeField = [&](const QString& label, const QString& text, bool isQty) {
            AppTextFieldParams p;
            p.decoration.labelText = label;
            p.keyboardType = TextInputType::numberWithOptions(false, true);
            p.virtualKeyboardType = KeyboardType::numeric;
            p.number = isQty ? TypedNumber::quantity : TypedNumber::money;
            auto* f = new AppTextField(p, row);
            f->setObjectName(isQty ? QStringLiteral("purchaseQty") : QStringLiteral("purchaseCost"));
            f->controller()->setText(text);
            // Whatever puts a text in the field (keys, the on-screen keys, a paste) makes it the
            // line's, with the field's message while it does not read.
            const auto take = [this, i, isQty, f] {
                const QString t = f->text();
                const auto error = isQty ? BulkPurchaseForm::qtyError(t) : BulkPurchaseForm::costError(t);
                f->setErrorText(error.value_or(QString()));
                // The lambda lives as long as the field, so it checks i against form_.lines and a
                // stale row cannot write past the end.
                if (i >= form_.lines.size()) return;
                QString& held = isQty ? form_.lines[i].qty : form_.lines[i].cost;
                // Equal text returns early, so the initial call and repeated signals skip refresh.
                if (held == t) return;
                held = t;
                refresh();
            };
            // Runs once at creation, so a field rebuilt from form_ shows its error message right
            // away.
            take();
            // The field is the connection's context, so the connection ends when the field is
            // deleted.
            connect(f->controller(), &TextEditingController::changed, f, take);
            fields->addWidget(f, 1, Qt::AlignTop);
        };
        makeField(QStringLiteral("Purchase Qty"), line.qty, true);
        makeField(QStringLiteral("Unit Cost (KSh)"), line.cost, false);
        col->addLayout(fields);
        layout->addWidget(row);
    }
    if (auto* scroll = findChild<FitScrollArea*>()) scroll->contentChanged();  // the dialog follows the lines
    refresh();
}

void BulkPurchaseDialog::addItem(const Item& item) {
    // addItem returns false for an item already in the list, and nothing changes.
    if (!form_.addItem(item)) {
        MessageBar::info(page_, QStringLiteral("Item already in list"));
        return;
    }
    rebuildLines();
}

void BulkPurchaseDialog::searchItem() { startDetached(runSearch()); }

QCoro::Task<> BulkPurchaseDialog::runSearch() {
    // The dialog can close while the search is open; after the await, the QPointer tells whether
    // this still exists.
    QPointer<BulkPurchaseDialog> self(this);
    const auto picked = co_await ItemSearchDelegate::pick(this, store_);
    // A cancelled search gives an empty optional.
    if (!self || !picked) co_return;
    addItem(*picked);
}

void BulkPurchaseDialog::savePurchase() {
    // saving_ blocks a second save while one is waiting on the store.
    if (saving_) return;
    startDetached(runSave(), QStringLiteral("Bulk purchase:"));
}

QCoro::Task<> BulkPurchaseDialog::runSave() {
    // check validates the lines against the current time. When it passes, it supplies the records,
    // note lines, supplier name and total used below; when it fails, the message is shown as an
    // error or a warning by severity, and nothing is saved.
    const auto outcome = form_.check(Clock::instance().now());
    if (!outcome.ok) {
        if (outcome.severity == BulkPurchaseForm::Severity::error)
            MessageBar::error(page_, outcome.message);
        else
            MessageBar::warning(page_, outcome.message);
        co_return;
    }
    QPointer<BulkPurchaseDialog> self(this);
    // The page is guarded separately because the error message and the saved dialog are shown on
    // it after the await.
    QPointer<QWidget> page(page_);
    // Set before the await, so a click during the write is ignored.
    saving_ = true;
    save_->setEnabled(false);
    try {
        co_await store_.addBulkAdjustments(outcome.records);
    } catch (const std::exception& e) {
        // Nothing was written; the lines stay for another try.
        if (self) {
            saving_ = false;
            save_->setEnabled(true);
        }
        if (page) MessageBar::error(page, QString::fromUtf8(e.what()));
        co_return;
    }
    // On success saving_ stays set, since the dialog is closing.
    if (!self || !page) co_return;
    closeDialog(this);
    // The print callback outlives this dialog, so it captures a pointer to the store and a copy of
    // outcome rather than this.
    InventoryProvider* store = &store_;
    // The receiver is the current cashier's name, or empty when no cashier is set.
    const auto receiver = store->currentCashier() ? std::optional<QString>(store->currentCashier()->name) : std::nullopt;
    auto print = [store, receiver, outcome] {
        BackOfficePrinting::instance().printGoodsReceiptNote(
            receiver, outcome.noteLines, [store](double v) { return store->formatMoney(v); }, store->settings().storeName,
            outcome.supplierName, outcome.total);
    };
    AppDialogOptions options;
    options.maxWidth = 440;
    auto* saved = new PurchaseSavedDialog(BulkPurchaseForm::successText(outcome.supplierName), print);
    AppDialog::show(page, saved, options);
}

PurchaseSavedDialog::PurchaseSavedDialog(const QString& text, std::function<void()> print, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    auto* titleRow = new QHBoxLayout;
    auto* tick = new QLabel(this);
    // The tick is redrawn on each theme change, so its colour follows the theme.
    UiKit::onThemeChange(tick, [tick] { tick->setPixmap(BoIcons::pixmap(BoIcon::check, Look::roles().success, 28)); });
    titleRow->addWidget(tick);
    auto* title = new QLabel(QStringLiteral("Purchase Saved"), this);
    Look::setFont(title, 18, true);
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);
    auto* body = new QLabel(text, this);
    body->setWordWrap(true);
    column->addWidget(body);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    skip_ = BoStyle::button(QStringLiteral("SKIP"), QStringLiteral("neutral-text"), this);
    print_ = BoStyle::button(QStringLiteral("PRINT GRN"), QStringLiteral("success"), this, BoIcon::print, &ColourRoles::onSuccess);
    connect(skip_, &QPushButton::clicked, this, [this] {
        closeDialog(this);
    });
    // print is moved into the lambda, which keeps it alive for as long as the connection lasts.
    connect(print_, &QPushButton::clicked, this, [this, print = std::move(print)] {
        // The dialog closes before printing starts.
        closeDialog(this);
        print();
    });
    buttons->addWidget(skip_);
    buttons->addWidget(print_);
    column->addLayout(buttons);
}
