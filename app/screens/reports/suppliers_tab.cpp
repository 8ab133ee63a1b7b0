/*
 * Runs the suppliers page and its per-supplier supply history sheet. SuppliersTab shows a
 * searchable, paged list of suppliers read straight from the store, and rebuilds it whenever the
 * store reports a change. The list also opens a form dialog to add or edit a supplier, and the
 * history sheet for one supplier. SupplierHistorySheet loads one supplier's stock adjustments for
 * a chosen day, lists them with their subtotals and daily total, and prints them as a goods
 * received note.
 */
#include "screens/reports/suppliers_tab.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "providers/backoffice/back_office_printing.h"
#include "providers/reports/report_periods.h"
#include "providers/reports/supply_history.h"
#include "providers/store/inventory_provider.h"
#include "screens/reports/report_dialogs.h"
#include "screens/reports/report_list.h"
#include "support/app_error.h"
#include "support/async.h"
#include "support/clock.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text_field.h"
#include "widgets/back_office_style.h"
#include "widgets/look.h"
#include "widgets/message_bar.h"
#include "widgets/ui_kit.h"

namespace {

// Builds a labelled field bound to a controller. Phone fields also ask for the numeric on-screen
// keypad.
AppTextField* field(QWidget* parent, TextEditingController* c, const QString& label, TextInputType type,
                    const QString& hint = {}) {
    AppTextFieldParams p;
    p.controller = c;
    p.decoration.labelText = label;
    p.decoration.hintText = hint;
    p.keyboardType = type;
    // A phone number is digits: the keypad, not the letters.
    if (type.kind == TextInputType::phone) p.virtualKeyboardType = KeyboardType::numeric;
    return new AppTextField(p, parent);
}

}  // namespace

SuppliersTab::SuppliersTab(InventoryProvider& store, QWidget* parent) : QWidget(parent), store_(store) {
    BoStyle::fillPage(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    AppTextFieldParams sp;
    sp.decoration.hintText = QStringLiteral("Search Suppliers (Name or Phone)...");
    sp.decoration.prefixIcon = BoIcons::icon(BoIcon::search, Look::roles().muted, 20);
    // Only the store's query is set here; the list updates through the store's changed signal.
    sp.onChanged = [this](const QString& text) { store_.setSupplierSearchQuery(text); };
    search_ = new AppTextField(sp, this);
    column->addWidget(search_);

    // While a page is loading, one extra row is counted for the loading heading.
    model_ = new CardListModel(
        [this] { return int(store_.suppliers().size()) + (isLoadingMore_ ? 1 : 0); },
        [this](int row) {
            CardRow r;
            if (row >= store_.suppliers().size()) {
                r.heading = true;
                r.title = QStringLiteral("Loading…");
                return r;
            }
            const Supplier& s = store_.suppliers()[row];
            // The avatar is the upper-cased first letter; an empty name gives no avatar.
            r.avatar = s.name.isEmpty() ? QString() : s.name.left(1).toUpper();
            r.title = s.name;
            r.subtitle = s.phone ? *s.phone : QStringLiteral("No Phone");
            // The click handler relies on this order: 0 is HISTORY and anything else is EDIT.
            r.actions = {QStringLiteral("HISTORY"), QStringLiteral("EDIT")};
            r.actionRoles = {&ColourRoles::warning, &ColourRoles::info};
            return r;
        },
        this);
    auto* delegate = new CardDelegate([this](const QModelIndex& i) { return model_->rowAt(i.row()); });
    list_ = cardListView(model_, delegate, this);
    list_->setObjectName(QStringLiteral("supplierList"));
    connect(delegate, &CardDelegate::actionClicked, this, [this](const QModelIndex& index, int action) {
        // The loading row has no supplier.
        if (index.row() >= store_.suppliers().size()) return;
        // Copied, so a store change during the dialog does not affect it.
        const Supplier s = store_.suppliers()[index.row()];
        if (action == 0) openHistory(s);
        else openForm(s);
    });
    column->addWidget(list_, 1);
    empty_ = UiKit::label(QStringLiteral("No suppliers yet"), QStringLiteral("muted"), this);
    empty_->setAlignment(Qt::AlignCenter);
    column->addWidget(empty_, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    add_ = BoStyle::button(QStringLiteral("ADD SUPPLIER"), QStringLiteral("fab"), this, BoIcon::add,
                           &ColourRoles::onPrimary);
    add_->setObjectName(QStringLiteral("addSupplier"));
    bottom->addWidget(add_);
    column->addLayout(bottom);
    connect(add_, &QPushButton::clicked, this, [this] { openForm(std::nullopt); });
    // Asks for another page once the bar is within 200 px of its end; loadMore ignores repeated
    // calls.
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        const QScrollBar* bar = list_->verticalScrollBar();
        if (bar->value() >= bar->maximum() - 200) loadMore();
    });
    connect(&store_, &InventoryProvider::changed, this, &SuppliersTab::refresh);
    refresh();
}

// Drops the store's connections to this tab before it is torn down, so the store cannot call
// refresh during destruction.
SuppliersTab::~SuppliersTab() { disconnect(&store_, nullptr, this, nullptr); }

// Resets the model so row counts and contents are read from the store again.
void SuppliersTab::refresh() {
    model_->reset();
    const bool none = store_.suppliers().isEmpty();
    list_->setVisible(!none);
    empty_->setVisible(none);
}

// Sets the loading flag and resets the model first, so the loading row is counted. The flag is
// cleared and the list refreshed whether or not loading failed.
void SuppliersTab::loadMore() {
    if (isLoadingMore_ || !store_.hasMoreSuppliers()) return;
    isLoadingMore_ = true;
    model_->reset();
    try {
        store_.loadMoreSuppliers();
    } catch (const std::exception& e) {
        MessageBar::error(this, errorText(e));
    }
    isLoadingMore_ = false;
    refresh();
}

void SuppliersTab::openForm(const std::optional<Supplier>& supplier) {
    QVBoxLayout* column = nullptr;
    QWidget* body = ReportDialogs::body(supplier ? QStringLiteral("Edit Supplier") : QStringLiteral("Add New Supplier"),
                                        &column);
    body->setObjectName(QStringLiteral("supplierForm"));
    // The controllers are parented to the dialog body, so they go away with it.
    auto* name = new TextEditingController(supplier ? supplier->name : QString(), body);
    auto* phone = new TextEditingController(supplier ? supplier->phone.value_or(QString()) : QString(), body);
    auto* email = new TextEditingController(supplier ? supplier->email.value_or(QString()) : QString(), body);
    column->addWidget(field(body, name, QStringLiteral("Company Name"), TextInputType{TextInputType::name}));
    column->addWidget(field(body, phone, QStringLiteral("Phone Number"), TextInputType{TextInputType::phone}));
    column->addWidget(field(body, email, QStringLiteral("Email (Optional)"), TextInputType{TextInputType::emailAddress}));
    QPushButton* save = ReportDialogs::actions(body, column, QStringLiteral("SAVE"), QStringLiteral("primary"));
    connect(save, &QPushButton::clicked, body, [this, body, supplier, name, phone, email] {
        // With an empty name nothing happens and the dialog stays open.
        if (name->text().isEmpty()) return;
        Supplier s;
        // Keeping the id is what makes this an edit rather than a new supplier.
        if (supplier) s.id = supplier->id;
        s.name = name->text();
        // Phone and email always get the field text, so an empty field stores an empty string
        // rather than no value.
        s.phone = phone->text();
        s.email = email->text();
        QPointer<SuppliersTab> self(this);
        startDetached([](QPointer<SuppliersTab> self, InventoryProvider* store, Supplier s, bool isNew) -> QCoro::Task<> {
            try {
                // Adds when the form opened without a supplier, and updates otherwise.
                QCoro::Task<> saving = isNew ? store->addSupplier(s) : store->updateSupplier(s);
                co_await std::move(saving);
            } catch (const std::exception& e) {
                if (self) MessageBar::error(self, errorText(e));
            }
        }(self, &store_, s, !supplier));
        // The dialog closes right after the save is started; errors show later through MessageBar.
        ReportDialogs::close(body);
    });
    AppDialog::show(this, body, {.maxWidth = 460});
}

void SuppliersTab::openHistory(const Supplier& supplier) {
    auto* sheet = new SupplierHistorySheet(store_, supplier);
    AppDialogOptions options;
    options.maxWidth = 760;
    AppDialog* dialog = AppDialog::show(this, sheet, options);
    // The sheet takes most of the page's height.
    sheet->setMinimumHeight(int(height() * 0.85));
    if (dialog) dialog->fitContent();
}

// ---- Supply history ----

SupplierHistorySheet::SupplierHistorySheet(InventoryProvider& store, Supplier supplier, QWidget* parent)
    : QWidget(parent), store_(store), supplier_(std::move(supplier)) {
    setObjectName(QStringLiteral("supplierHistory"));
    setMinimumWidth(560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    auto* head = new QHBoxLayout;
    head->addWidget(ReportDialogs::heading(supplier_.name, QStringLiteral("Supply History"), this), 1);
    QPushButton* close = BoStyle::button(QString(), QStringLiteral("icon"), this, BoIcon::close, &ColourRoles::text);
    close->setToolTip(QStringLiteral("Close"));
    connect(close, &QPushButton::clicked, this, [this] { ReportDialogs::close(this); });
    head->addWidget(close);
    column->addLayout(head);

    auto* tools = new QHBoxLayout;
    date_ = BoStyle::button(QString(), QStringLiteral("outlined"), this, BoIcon::dateRange);
    date_->setObjectName(QStringLiteral("historyDate"));
    connect(date_, &QPushButton::clicked, this, [this] { startDetached(runPickDay()); });
    print_ = BoStyle::button(QStringLiteral("PRINT GRN"), QStringLiteral("warning"), this, BoIcon::print,
                             &ColourRoles::onWarning);
    print_->setObjectName(QStringLiteral("printGrn"));
    connect(print_, &QPushButton::clicked, this, &SupplierHistorySheet::printNote);
    tools->addWidget(date_, 1);
    tools->addWidget(print_);
    column->addLayout(tools);

    // Reads history_, which showDay fills before it resets this model.
    model_ = new CardListModel([this] { return int(history_.size()); },
                               [this](int row) {
                                   const StockAdjustment& a = history_[row];
                                   // A negative quantity is a return, shown in the danger colour
                                   // with a RETURN note.
                                   const bool ret = a.quantity < 0;
                                   CardRow r;
                                   r.title = a.itemName;
                                   r.subtitle = QStringLiteral("Qty: ") + toFixed(a.quantity, 2) +
                                                QStringLiteral(" | Cost: ") + SupplyHistory::money2(a.costPrice) +
                                                QStringLiteral("   ") + a.dateTime.format(QStringLiteral("HH:mm"));
                                   r.trailing = SupplyHistory::money2(SupplyHistory::subtotal(a));
                                   r.trailingRole = ret ? &ColourRoles::danger : &ColourRoles::info;
                                   r.trailingCaption = QStringLiteral("Subtotal");
                                   if (ret) {
                                       r.note = QStringLiteral("RETURN");
                                       r.noteRole = &ColourRoles::danger;
                                   }
                                   return r;
                               },
                               this);
    list_ = cardListView(model_, new CardDelegate([this](const QModelIndex& i) { return model_->rowAt(i.row()); }), this);
    list_->setMinimumHeight(240);
    column->addWidget(list_, 1);
    empty_ = UiKit::label(QStringLiteral("No supply history for this day"), QStringLiteral("muted"), this);
    empty_->setAlignment(Qt::AlignCenter);
    column->addWidget(empty_, 1);
    auto* foot = new QHBoxLayout;
    auto* caption = UiKit::label(QStringLiteral("TOTAL DAILY VALUE:"), QStringLiteral("muted"), this);
    total_ = UiKit::label(QString(), QStringLiteral("primary"), this);
    total_->setObjectName(QStringLiteral("historyTotal"));
    Look::setFont(total_, 18, true);
    Look::setKind(total_, QStringLiteral("primary"));
    foot->addWidget(caption);
    foot->addStretch(1);
    foot->addWidget(total_);
    column->addLayout(foot);
    // Opens on the current day.
    showDay(Clock::instance().now());
}

void SupplierHistorySheet::showDay(const DateTime& day) {
    selected_ = day;
    date_->setText(day.format(QStringLiteral("MMMM dd, yyyy")));
    // ReportPeriods::supplyDay gives the start and end of the supply day that holds the given
    // time.
    const auto [start, end] = ReportPeriods::supplyDay(day);
    try {
        // A supplier without an id has no history to ask for.
        history_ = supplier_.id ? store_.getSupplierHistory(*supplier_.id, start, end) : QList<StockAdjustment>();
    } catch (const std::exception& e) {
        // On failure, the sheet shows an empty day and the error.
        history_.clear();
        MessageBar::error(this, errorText(e));
    }
    model_->reset();
    list_->setVisible(!history_.isEmpty());
    empty_->setVisible(history_.isEmpty());
    // Printing is allowed only when the day has entries, matching the check in printNote.
    print_->setEnabled(!history_.isEmpty());
    total_->setText(SupplyHistory::money2(SupplyHistory::total(history_)));
}

QCoro::Task<> SupplierHistorySheet::runPickDay() {
    QPointer<SupplierHistorySheet> self(this);
    const QDate today = Clock::instance().now().toQDateTime().date();
    const QDate current(selected_.year(), selected_.month(), selected_.day());
    // The picker starts on the day shown now, from 2020-01-01 up to today.
    const auto day = co_await ReportDialogs::pickDay(this, QDate(2020, 1, 1), today, current);
    if (!self || !day) co_return;
    // The sheet is checked after the await, and the picked date is turned into its midnight.
    showDay(ReportPeriods::atMidnight(*day));
}

void SupplierHistorySheet::printNote() {
    if (history_.isEmpty()) return;
    const auto& cashier = store_.currentCashier();
    // Prints the current cashier's name when one is set, the store's money format and name, the
    // supplier, the day's total and the day shown.
    BackOfficePrinting::instance().printGoodsReceiptNote(
        cashier ? std::optional<QString>(cashier->name) : std::nullopt, SupplyHistory::noteLines(history_),
        [this](double v) { return store_.formatMoney(v); }, store_.settings().storeName, supplier_.name,
        SupplyHistory::total(history_), selected_);
}
