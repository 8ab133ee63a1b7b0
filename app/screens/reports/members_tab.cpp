/*
 * Builds the members page: a debounced search field, summary cards for member count and total
 * credit, a paged card list read from the store's member list, and a register button. Typing
 * restarts a single-shot timer, and when it times out the text goes to the store as the search
 * query. The store's changed signal then drives refresh, which also switches between the list and
 * the empty label. Row actions lead to the member form, the repayment dialog or the statement
 * sheet; the statement closes itself before handing off to the form or the repayment. Saves and
 * payments run as detached coroutines holding QPointers, which are checked before any message is
 * shown.
 */
#include "screens/reports/members_tab.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTreeView>
#include <QVBoxLayout>

#include "providers/reports/member_rules.h"
#include "providers/reports/report_text.h"
#include "providers/store/inventory_provider.h"
#include "screens/reports/report_dialogs.h"
#include "screens/reports/report_list.h"
#include "screens/start/map_picker_screen.h"
#include "services/report_helper.h"
#include "support/app_error.h"
#include "support/async.h"
#include "widgets/app_alert.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text_field.h"
#include "widgets/back_office_style.h"
#include "widgets/look.h"
#include "widgets/message_bar.h"
#include "widgets/ui_kit.h"

using ReportText::shillings;

namespace {

// Maps the status from MemberRules to a colour role: over the limit gives danger, owing gives
// warning, and any other status gives success. Because it returns a member pointer into
// ColourRoles, the painter picks the colour from whatever palette is current.
QColor ColourRoles::*statusRole(const Member& m) {
    switch (MemberRules::statusOf(m)) {
    case MemberRules::Status::overLimit: return &ColourRoles::danger;
    case MemberRules::Status::owing: return &ColourRoles::warning;
    default: return &ColourRoles::success;
    }
}

// The created value label is handed back through value, so the caller can fill it later. The card
// and the label are both parented to the page.
QWidget* statCard(QWidget* parent, const QString& caption, QLabel** value, const QString& kind) {
    QFrame* card = UiKit::card(parent, QStringLiteral("raised-card"));
    auto* c = new QVBoxLayout(card);
    c->setContentsMargins(16, 10, 16, 10);
    c->addWidget(UiKit::label(caption, QStringLiteral("muted"), card));
    *value = new QLabel(card);
    Look::setFont(*value, 20, true);
    Look::setKind(*value, kind);
    c->addWidget(*value);
    return card;
}

// Every field gets the alphanumeric virtual keyboard, whatever its input type. An empty number
// rule means no numeric typing rule is applied.
AppTextField* formField(QWidget* parent, TextEditingController* c, const QString& label, TextInputType type,
                        const QString& hint = {}, bool readOnly = false, std::optional<NumberRule> number = {}) {
    AppTextFieldParams p;
    p.controller = c;
    p.decoration.labelText = label;
    p.decoration.hintText = hint;
    p.keyboardType = type;
    p.virtualKeyboardType = KeyboardType::alphanumeric;
    p.number = number;
    p.readOnly = readOnly;
    return new AppTextField(p, parent);
}

}  // namespace

MembersTab::MembersTab(InventoryProvider& store, QWidget* parent) : QWidget(parent), store_(store) {
    BoStyle::fillPage(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    auto* bar = new QHBoxLayout;
    AppTextFieldParams sp;
    sp.decoration.hintText = QStringLiteral("Search by name or phone...");
    sp.decoration.prefixIcon = BoIcons::icon(BoIcon::search, Look::roles().muted, 20);
    // Each keystroke restarts the debounce timer, so the query only reaches the store after
    // kSearchPauseMs without typing. The clear button appears as soon as there is text, before
    // that search runs.
    sp.onChanged = [this](const QString&) {
        debounce_.start(kSearchPauseMs);
        clear_->setVisible(!search_->text().isEmpty());
    };
    search_ = new AppTextField(sp, this);
    bar->addWidget(search_, 1);
    clear_ = BoStyle::button(QString(), QStringLiteral("icon"), this, BoIcon::close, &ColourRoles::text);
    clear_->setToolTip(QStringLiteral("Clear search"));
    clear_->hide();
    connect(clear_, &QPushButton::clicked, this, &MembersTab::clearSearch);
    bar->addWidget(clear_);
    QPushButton* share = BoStyle::button(QString(), QStringLiteral("icon"), this, BoIcon::share);
    share->setObjectName(QStringLiteral("shareMembers"));
    share->setToolTip(QStringLiteral("Share Database"));
    connect(share, &QPushButton::clicked, this, &MembersTab::exportCsv);
    bar->addWidget(share);
    column->addLayout(bar);
    // With single-shot on, one pause sends the query once instead of repeating every interval.
    debounce_.setSingleShot(true);
    connect(&debounce_, &QTimer::timeout, this, [this] { store_.setMemberSearchQuery(search_->text()); });

    summary_ = new QWidget(this);
    auto* stats = new QHBoxLayout(summary_);
    stats->setContentsMargins(0, 4, 0, 4);
    stats->addWidget(statCard(summary_, QStringLiteral("TOTAL MEMBERS"), &count_, QStringLiteral("primary")), 1);
    stats->addWidget(statCard(summary_, QStringLiteral("TOTAL CREDIT"), &credit_, QStringLiteral("danger")), 1);
    column->addWidget(summary_);

    // The count adds one placeholder row while the store reports more members to fetch. With 50
    // loaded and more available, the list has 51 rows and the last reads "Loading…".
    model_ = new CardListModel(
        [this] { return int(store_.members().size()) + (store_.hasMoreMembers() ? 1 : 0); },
        [this](int row) {
            CardRow r;
            if (row >= store_.members().size()) {
                r.heading = true;
                r.title = QStringLiteral("Loading…");
                return r;
            }
            const Member& m = store_.members()[row];
            r.avatar = MemberRules::initial(m.name);
            r.ring = statusRole(m);
            r.title = m.name;
            r.subtitle = QStringLiteral("☎ ") + m.phone;
            // The induction channel note is shown only when the member has one and it is not
            // empty.
            if (m.inductionChannel && !m.inductionChannel->isEmpty()) {
                r.note = m.inductionChannel->toUpper();
                r.noteRole = &ColourRoles::info;
            }
            r.trailing = shillings(m.credit);
            r.trailingRole = statusRole(m);
            // Points are shown with one decimal. A member with 3.5 points gets "BALANCE  ★ 3.5
            // PTS" under the amount.
            r.trailingCaption = QStringLiteral("BALANCE  ★ ") + toFixed(m.points, 1) + QStringLiteral(" PTS");
            // The action colours are built in the same order as the labels, so PAY is green and
            // EDIT and VIEW use the primary text colour.
            r.actions = memberActions(row);
            for (const auto& a : r.actions)
                r.actionRoles << (a == QLatin1String("PAY") ? &ColourRoles::success : &ColourRoles::primaryText);
            return r;
        },
        this);
    auto* delegate = new CardDelegate([this](const QModelIndex& i) { return model_->rowAt(i.row()); });
    list_ = cardListView(model_, delegate, this);
    list_->setObjectName(QStringLiteral("memberList"));
    // The action index is resolved by rebuilding memberActions for the row. Index 1 is PAY for a
    // member who owes but VIEW for one who does not. Anything other than EDIT or PAY opens the
    // statement.
    connect(delegate, &CardDelegate::actionClicked, this, [this](const QModelIndex& index, int action) {
        if (index.row() >= store_.members().size()) return;
        const Member m = store_.members()[index.row()];
        const QString name = memberActions(index.row()).value(action);
        if (name == QLatin1String("EDIT")) openForm(m);
        else if (name == QLatin1String("PAY")) openRepayment(m);
        else openStatement(m);
    });
    connect(delegate, &CardDelegate::rowClicked, this, [this](const QModelIndex& index) {
        if (index.row() < store_.members().size()) openStatement(store_.members()[index.row()]);
    });
    // Paging is left to the store. The call fires on each scroll change within 200 steps of the
    // bottom.
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        const QScrollBar* bar = list_->verticalScrollBar();
        if (bar->value() >= bar->maximum() - 200) store_.loadMoreMembers();
    });
    column->addWidget(list_, 1);
    // The empty label shares the list's stretch slot, and refresh shows exactly one of the two.
    empty_ = UiKit::label(QString(), QStringLiteral("muted"), this);
    empty_->setAlignment(Qt::AlignCenter);
    column->addWidget(empty_, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    register_ = BoStyle::button(QStringLiteral("REGISTER NEW"), QStringLiteral("fab"), this, BoIcon::add,
                                &ColourRoles::onPrimary);
    register_->setObjectName(QStringLiteral("registerMember"));
    connect(register_, &QPushButton::clicked, this, [this] { openForm(std::nullopt); });
    bottom->addWidget(register_);
    column->addLayout(bottom);
    connect(&store_, &InventoryProvider::changed, this, &MembersTab::refresh);
    refresh();
}

MembersTab::~MembersTab() {
    // Stopping the timer keeps a pending search from firing during teardown. Disconnecting keeps
    // store changes from reaching refresh.
    debounce_.stop();
    disconnect(&store_, nullptr, this, nullptr);
}

// row must be a valid index into the store's member list, and every caller checks this first. PAY
// appears only when credit is above zero, so the list has either three or two entries.
QStringList MembersTab::memberActions(int row) const {
    QStringList out{QStringLiteral("EDIT")};
    if (store_.members()[row].credit > 0) out << QStringLiteral("PAY");
    out << QStringLiteral("VIEW");
    return out;
}

// The summary cards are hidden only when the store has no members and no search is active, so a
// search with no hits keeps them in view. The empty text also tells a failed search apart from an
// empty register.
void MembersTab::refresh() {
    const bool searching = !search_->text().isEmpty();
    const bool none = store_.members().isEmpty();
    summary_->setVisible(!none || searching);
    count_->setText(QString::number(store_.memberCount()));
    credit_->setText(shillings(store_.totalMemberCredit()));
    model_->reset();
    list_->setVisible(!none);
    empty_->setVisible(none);
    empty_->setText(searching ? QStringLiteral("No matches found") : QStringLiteral("No members registered yet"));
    clear_->setVisible(searching);
}

// Stopping the timer drops any pending query so it cannot land after the clear. The empty query is
// then sent to the store at once rather than after the pause.
void MembersTab::clearSearch() {
    debounce_.stop();
    search_->controller()->setText(QString());
    store_.setMemberSearchQuery(QString());
    refresh();
}

void MembersTab::exportCsv() { startDetached(runExport()); }

// The CSV is built from the store's current member list. The error bar is shown only if the page
// still exists when sharing fails.
QCoro::Task<> MembersTab::runExport() {
    QPointer<MembersTab> self(this);
    try {
        const QString csv = MemberRules::csv(store_.members());
        const QString name = MemberRules::csvName();
        QCoro::Task<> sharing = ReportHelper::shareCSV(csv, name);
        co_await std::move(sharing);
    } catch (const std::exception& e) {
        if (self) MessageBar::error(this, errorText(e));
    }
}

// ---- The member form ----

void MembersTab::openForm(const std::optional<Member>& member) {
    // The form state sits in a shared_ptr, because the channel combo handler and the save handler
    // both write to it after this returns. Form::of fills it from the given member, or from
    // defaults when the optional is empty.
    auto form = std::make_shared<MemberRules::Form>(MemberRules::Form::of(member));
    QVBoxLayout* column = nullptr;
    QWidget* body = ReportDialogs::body(member ? QStringLiteral("Edit Profile") : QStringLiteral("Register Member"), &column, 440);
    body->setObjectName(QStringLiteral("memberForm"));
    auto controller = [body](const QString& text) { return new TextEditingController(text, body); };
    auto* name = controller(form->name);
    auto* phone = controller(form->phone);
    auto* email = controller(form->email);
    auto* location = controller(form->locationName);
    auto* pin = controller(form->googlePin);
    auto* limit = controller(form->creditLimit);
    QVBoxLayout* fields = ReportDialogs::scrollingFields(body, column);
    fields->addWidget(formField(body, name, QStringLiteral("Full Name"), TextInputType{TextInputType::name}));
    // The phone field is read-only when editing an existing member. The statement and the
    // repayment look members up by that phone.
    fields->addWidget(formField(body, phone, QStringLiteral("Phone Number"), TextInputType{TextInputType::phone}, {},
                                member.has_value()));
    fields->addWidget(formField(body, email, QStringLiteral("Email Address"), TextInputType{TextInputType::emailAddress}));
    fields->addWidget(UiKit::label(QStringLiteral("Induction Channel"), QStringLiteral("muted"), body));
    auto* channel = new QComboBox(body);
    channel->setObjectName(QStringLiteral("inductionChannel"));
    channel->setMinimumHeight(36);
    channel->addItems(MemberRules::channelChoices(store_));
    // Index -1 leaves the combo blank, both when the form has no channel and when its channel is
    // not among the choices. Only a user's activation writes back to form->channel.
    channel->setCurrentIndex(form->channel ? channel->findText(*form->channel) : -1);
    connect(channel, &QComboBox::activated, body, [form, channel](int i) { form->channel = channel->itemText(i); });
    fields->addWidget(channel);
    fields->addWidget(UiKit::label(QStringLiteral("DELIVERY & CREDIT"), QStringLiteral("muted"), body));
    fields->addWidget(UiKit::divider(body));
    fields->addWidget(formField(body, location, QStringLiteral("Address Details"), TextInputType{}, QStringLiteral("House/Apartment...")));
    auto* gpsRow = new QHBoxLayout;
    gpsRow->addWidget(formField(body, pin, QStringLiteral("GPS Coordinates"), TextInputType{}, QStringLiteral("Lat,Long")), 1);
    QPushButton* map = BoStyle::button(QString(), QStringLiteral("icon"), body, BoIcon::store);
    map->setToolTip(QStringLiteral("Pick on map"));
    // The picker starts from the position MemberRules derives from the pin text. alive guards
    // against the form being closed while the map is open, and an empty result leaves both fields
    // untouched.
    connect(map, &QPushButton::clicked, body, [body, pin, location] {
        const auto at = MemberRules::mapPosition(pin->text());
        QPointer<QWidget> alive(body);
        MapPickerScreen::open(QPointF(at.latitude, at.longitude), [alive, pin, location](const MapPickerScreen::Result& r) {
            if (!alive || !r) return;
            location->setText(r->value(QStringLiteral("address")).toString());
            pin->setText(r->value(QStringLiteral("latlng")).toString());
        });
    });
    gpsRow->addWidget(map);
    fields->addLayout(gpsRow);
    // The limit opens with the member's figure (0 for a new one): the first key replaces it.
    fields->addWidget(formField(body, limit, QStringLiteral("Credit Limit"), TextInputType::numberWithOptions(false, true),
                                {}, false, TypedNumber::money));
    QPushButton* save = ReportDialogs::actions(body, column, member ? QStringLiteral("SAVE CHANGES") : QStringLiteral("REGISTER"),
                                               QStringLiteral("primary"));
    // The field texts are copied into the form and then validated. An error shows a four-second
    // snackbar and keeps the dialog open. The form is copied by value into the coroutine, so later
    // edits do not change a save in progress.
    connect(save, &QPushButton::clicked, body, [this, body, form, name, phone, email, location, pin, limit] {
        form->name = name->text();
        form->phone = phone->text();
        form->email = email->text();
        form->locationName = location->text();
        form->googlePin = pin->text();
        form->creditLimit = limit->text();
        if (const auto error = form->error()) {
            AppAlert::showSnackBar(body, *error, Look::roles().danger, 4000);
            return;
        }
        startDetached([](QPointer<MembersTab> self, QPointer<QWidget> body, InventoryProvider* store,
                         MemberRules::Form form) -> QCoro::Task<> {
            QString error;
            try {
                const Member member = form.build();
                // The edited flag from Form::of decides between updating an existing member and
                // adding a new one.
                QCoro::Task<> saving = form.edited ? store->updateMember(member) : store->addMember(member);
                co_await std::move(saving);
            } catch (const std::exception& e) {
                error = MemberRules::shownError(errorText(e));
            }
            // The form closes only on success. On failure it stays open with the store's error
            // turned into a snackbar, provided the dialog still exists.
            if (!body) co_return;
            if (error.isEmpty()) ReportDialogs::close(body);
            else AppAlert::showSnackBar(body, error, Look::roles().danger, 4000);
        }(this, body, &store_, *form));
    });
    // barrierDismissible is off, so the form is not closed by clicking beside it.
    AppDialog::show(this, body, {.barrierDismissible = false, .maxWidth = 520});
}

// ---- The statement ----

void MembersTab::openStatement(const Member& member) {
    // The ledger and the member's sales are loaded synchronously before anything is built. If
    // either load fails, an error bar is shown and no sheet opens.
    QList<MemberTransaction> ledger;
    QList<Sale> sales;
    try {
        ledger = store_.getMemberTransactions(member.phone);
        SalesFilter filter;
        filter.memberPhone = member.phone;
        sales = store_.getFilteredSales(true, filter);
    } catch (const std::exception& e) {
        MessageBar::error(this, errorText(e));
        return;
    }
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("memberStatement"));
    sheet->setMinimumWidth(620);
    // The sheet's minimum height is 90% of the page's current height.
    sheet->setMinimumHeight(int(height() * 0.9));
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 16, 20, 16);
    auto* head = new QHBoxLayout;
    auto* avatar = new RingAvatar(MemberRules::initial(member.name), statusRole(member), sheet);
    avatar->setObjectName(QStringLiteral("statementAvatar"));
    head->addWidget(avatar);
    head->addWidget(ReportDialogs::heading(member.name, member.phone, sheet), 1);
    QPushButton* edit = BoStyle::button(QString(), QStringLiteral("icon"), sheet, BoIcon::edit);
    edit->setToolTip(QStringLiteral("Edit Profile"));
    // The sheet closes first, and the form then opens with the member as captured when the sheet
    // was built.
    connect(edit, &QPushButton::clicked, this, [this, sheet, member] {
        ReportDialogs::close(sheet);
        openForm(member);
    });
    head->addWidget(edit);
    column->addLayout(head);

    auto* panels = new QHBoxLayout;
    QLabel* balance = nullptr;
    panels->addWidget(statCard(sheet, QStringLiteral("CURRENT BALANCE"), &balance,
                               member.credit > 0 ? QStringLiteral("danger") : QStringLiteral("success")), 2);
    balance->setObjectName(QStringLiteral("statementBalance"));
    balance->setText(shillings(member.credit));
    QLabel* points = nullptr;
    panels->addWidget(statCard(sheet, QStringLiteral("POINTS"), &points, QStringLiteral("warning")), 1);
    points->setText(QStringLiteral("★ ") + toFixed(member.points, 1));
    column->addLayout(panels);

    auto* tabs = new QTabBar(sheet);
    tabs->addTab(QStringLiteral("LEDGER"));
    tabs->addTab(QStringLiteral("ORDERS"));
    column->addWidget(UiKit::innerTabRow(tabs, sheet));
    auto* pages = new QStackedWidget(sheet);
    connect(tabs, &QTabBar::currentChanged, pages, &QStackedWidget::setCurrentIndex);

    // The ledger is copied into both lambdas, so the model does not depend on this local list.
    // Credit sales show "+" in danger colour, and every other type shows "-" in success colour.
    auto* ledgerModel = new CardListModel([ledger] { return int(ledger.size()); },
                                          [ledger](int row) {
                                              const MemberTransaction& t = ledger[row];
                                              const bool sale = t.type == MemberTransactionType::creditSale;
                                              CardRow r;
                                              r.title = sale ? QStringLiteral("Credit Purchase") : QStringLiteral("Repayment");
                                              r.subtitle = t.dateTime.format(QStringLiteral("MMM dd, yyyy • HH:mm"));
                                              if (t.reference) r.note = QStringLiteral("REF: ") + *t.reference;
                                              r.noteRole = &ColourRoles::muted;
                                              r.trailing = (sale ? QStringLiteral("+ ") : QStringLiteral("- ")) +
                                                           ReportText::whole(t.amount);
                                              r.trailingRole = sale ? &ColourRoles::danger : &ColourRoles::success;
                                              if (t.paymentMethod) r.trailingCaption = t.paymentMethod->toUpper();
                                              return r;
                                          },
                                          sheet);
    QListView* ledgerView = cardListView(
        ledgerModel, new CardDelegate([ledgerModel](const QModelIndex& i) { return ledgerModel->rowAt(i.row()); }), pages);
    ledgerView->setObjectName(QStringLiteral("ledgerList"));
    auto* ledgerEmpty = UiKit::label(QStringLiteral("No transactions recorded"), QStringLiteral("muted"), pages);
    ledgerEmpty->setAlignment(Qt::AlignCenter);
    (ledger.isEmpty() ? static_cast<QWidget*>(ledgerView) : ledgerEmpty)->hide();
    pages->addWidget(ledger.isEmpty() ? static_cast<QWidget*>(ledgerEmpty) : ledgerView);

    auto* orders = new QStandardItemModel(sheet);
    // Each sale becomes a top-level row with its lines as children. A payment mode of "Member" is
    // shown as "Members(credit)".
    for (const Sale& s : sales) {
        auto* order = new QStandardItem(MemberRules::orderTitle(s.id.value_or(0)) + QStringLiteral("   ") +
                                        s.dateTime.format(QStringLiteral("MMM dd, HH:mm")) + QStringLiteral(" • ") +
                                        (s.paymentMode == QLatin1String("Member") ? QStringLiteral("Members(credit)")
                                                                                  : s.paymentMode) +
                                        QStringLiteral("   ") + shillings(s.total));
        order->setEditable(false);
        for (const auto& line : s.items) {
            auto* l = new QStandardItem(line.itemName + QStringLiteral("    ") + toFixed(line.qty, 1) + QStringLiteral(" x ") +
                                        ReportText::whole(line.price) + QStringLiteral(" = ") + ReportText::whole(line.total));
            l->setEditable(false);
            order->appendRow(l);
        }
        orders->appendRow(order);
    }
    auto* orderView = new QTreeView(pages);
    orderView->setObjectName(QStringLiteral("orderTree"));
    orderView->setModel(orders);
    orderView->setHeaderHidden(true);
    orderView->setFrameShape(QFrame::NoFrame);
    // An order opens and closes with a tap anywhere on it, not only on its small arrow.
    orderView->setExpandsOnDoubleClick(false);
    // Only top-level order rows toggle. Clicks on line items change nothing.
    connect(orderView, &QTreeView::clicked, orderView, [orderView](const QModelIndex& index) {
        if (!index.parent().isValid()) orderView->setExpanded(index, !orderView->isExpanded(index));
    });
    auto* ordersEmpty = UiKit::label(QStringLiteral("No purchase history"), QStringLiteral("muted"), pages);
    ordersEmpty->setAlignment(Qt::AlignCenter);
    (sales.isEmpty() ? static_cast<QWidget*>(orderView) : ordersEmpty)->hide();
    pages->addWidget(sales.isEmpty() ? static_cast<QWidget*>(ordersEmpty) : orderView);
    column->addWidget(pages, 1);

    QPushButton* repay = BoStyle::button(QStringLiteral("RECORD REPAYMENT"), QStringLiteral("success"), sheet, BoIcon::add,
                                         &ColourRoles::onSuccess);
    repay->setObjectName(QStringLiteral("recordRepayment"));
    repay->setMinimumHeight(44);
    // The repayment button stays disabled unless the member owes something.
    repay->setEnabled(member.credit > 0);
    connect(repay, &QPushButton::clicked, this, [this, sheet, member] {
        ReportDialogs::close(sheet);
        openRepayment(member);
    });
    column->addWidget(repay);
    AppDialog::show(this, sheet, {.maxWidth = 760});
}

// ---- The repayment ----

void MembersTab::openRepayment(const Member& member) {
    // The chosen method lives in a shared_ptr, because the chip handlers and the confirm handler
    // both use it after this function returns.
    const QList<PaymentMethod> choices = MemberRules::repaymentChoices(store_.activePaymentMethods());
    auto selected = std::make_shared<QString>(MemberRules::initialMethod(choices));
    QVBoxLayout* column = nullptr;
    QWidget* body = ReportDialogs::body(QStringLiteral("Record Repayment"), &column, 400);
    body->setObjectName(QStringLiteral("repaymentDialog"));
    auto* debt = UiKit::label(QStringLiteral("Total Debt: KSh ") + toFixed(member.credit, 2), QStringLiteral("notice-danger"), body);
    debt->setObjectName(QStringLiteral("totalDebt"));
    column->addWidget(debt);
    // The amount starts out as the whole debt with no decimals.
    auto* amount = new TextEditingController(toFixed(member.credit, 0), body);
    AppTextFieldParams a;
    a.controller = amount;
    a.decoration.labelText = QStringLiteral("Repayment Amount");
    a.decoration.prefixText = QStringLiteral("KSh ");
    a.keyboardType = TextInputType::numberWithOptions(false, true);
    a.virtualKeyboardType = KeyboardType::alphanumeric;
    a.number = TypedNumber::money;
    column->addWidget(new AppTextField(a, body));
    column->addWidget(UiKit::label(QStringLiteral("PAYMENT METHOD"), QStringLiteral("muted"), body));
    auto* chips = new QHBoxLayout;
    QList<QPushButton*> all;
    for (const auto& m : choices) {
        QPushButton* chip = UiKit::chip(m.displayName().toUpper(), body);
        // The method's name is stored on the chip and read back on click, while the label shows
        // its display name.
        chip->setProperty("method", m.name);
        chip->setChecked(m.name == *selected);
        all << chip;
        chips->addWidget(chip);
    }
    for (QPushButton* chip : all) {
        connect(chip, &QPushButton::clicked, body, [chip, all, selected] {
            for (QPushButton* other : all) other->setChecked(other == chip);
            *selected = chip->property("method").toString();
        });
    }
    // With no active payment methods there are no chips, only this notice. selected then keeps
    // whatever initialMethod gave for an empty list.
    if (choices.isEmpty()) chips->addWidget(UiKit::label(QStringLiteral("No active payment methods"), QStringLiteral("danger"), body));
    chips->addStretch(1);
    column->addLayout(chips);
    QPushButton* confirm = ReportDialogs::actions(body, column, QStringLiteral("CONFIRM PAYMENT"), QStringLiteral("success"));
    const QString phone = member.phone;
    connect(confirm, &QPushButton::clicked, body, [this, body, amount, selected, phone] {
        // An amount that repaymentAmount rejects leaves the dialog open. Otherwise the phone,
        // method and value are copied into the coroutine, and the dialog closes without awaiting
        // the payment.
        const auto value = MemberRules::repaymentAmount(amount->text());
        if (!value) return;
        QPointer<MembersTab> self(this);
        startDetached([](QPointer<MembersTab> self, InventoryProvider* store, QString phone, QString mode,
                         double value) -> QCoro::Task<> {
            try {
                QCoro::Task<> paying = store->recordMemberPayment(phone, mode, value);
                co_await std::move(paying);
            } catch (const std::exception& e) {
                if (self) MessageBar::error(self, errorText(e));
            }
        }(self, &store_, phone, *selected, *value));
        ReportDialogs::close(body);
    });
    AppDialog::show(this, body, {.maxWidth = 480});
}
