/*
 * Builds the expenses page: a header with period and record buttons, a total card, and a card list
 * read straight from the store's expense list. Picking a period goes through applyRange, which
 * asks the store to reload its expense summary for that span; refresh then re-reads the total and
 * resets the list model. The store's changed signal also triggers refresh. Scrolling near the end
 * pages in more rows for the same span. The record and void dialogs start the store call detached,
 * close, and re-apply the current range without awaiting that call.
 */
#include "screens/reports/expenses_tab.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <memory>

#include "providers/reports/expense_rules.h"
#include "providers/reports/report_periods.h"
#include "providers/reports/report_text.h"
#include "providers/store/inventory_provider.h"
#include "screens/reports/report_dialogs.h"
#include "screens/reports/report_list.h"
#include "support/app_error.h"
#include "support/async.h"
#include "widgets/app_alert.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text_field.h"
#include "widgets/back_office_style.h"
#include "widgets/date_range_picker.h"
#include "widgets/look.h"
#include "widgets/message_bar.h"
#include "widgets/ui_kit.h"

ExpensesTab::ExpensesTab(InventoryProvider& store, QWidget* parent) : QWidget(parent), store_(store) {
    BoStyle::fillPage(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    auto* head = new QHBoxLayout;
    head->addWidget(ReportDialogs::heading(QStringLiteral("EXPENSE MANAGER"), QStringLiteral("Operational overhead tracking"), this), 1);
    period_ = BoStyle::button(QString(), QStringLiteral("outlined"), this, BoIcon::dateRange);
    period_->setObjectName(QStringLiteral("expensePeriod"));
    // runPickRange is a coroutine; startDetached lets it keep running after this click handler
    // returns.
    connect(period_, &QPushButton::clicked, this, [this] { startDetached(runPickRange()); });
    record_ = BoStyle::button(QStringLiteral("RECORD NEW"), QStringLiteral("primary"), this, BoIcon::add,
                              &ColourRoles::onPrimary);
    record_->setObjectName(QStringLiteral("recordExpense"));
    connect(record_, &QPushButton::clicked, this, &ExpensesTab::openRecordForm);
    head->addWidget(period_);
    head->addWidget(record_);
    column->addLayout(head);

    auto* card = UiKit::card(this, QStringLiteral("raised-card"));
    auto* cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(18, 12, 18, 12);
    auto* captions = new QVBoxLayout;
    auto* caption = UiKit::label(QStringLiteral("TOTAL EXPENDITURE"), QStringLiteral("body"), card);
    captions->addWidget(caption);
    captions->addWidget(UiKit::label(QStringLiteral("Current period total (active)"), QStringLiteral("muted"), card));
    cardRow->addLayout(captions, 1);
    total_ = new QLabel(card);
    total_->setObjectName(QStringLiteral("expenseTotal"));
    Look::setFont(total_, 22, true);
    Look::setKind(total_, QStringLiteral("danger"));
    cardRow->addWidget(total_);
    column->addWidget(card);

    // The count adds one placeholder row while isLoadingMore_ is set. With 20 expenses loaded the
    // list has 21 rows, and the last one is drawn as a "Loading…" heading.
    model_ = new CardListModel(
        [this] { return int(store_.expenses().size()) + (isLoadingMore_ ? 1 : 0); },
        [this](int row) {
            CardRow r;
            // Any row index at or past the store's size is the placeholder. It carries no actions,
            // and openVoid below ignores it.
            if (row >= store_.expenses().size()) {
                r.heading = true;
                r.title = QStringLiteral("Loading…");
                return r;
            }
            const Expense& e = store_.expenses()[row];
            r.title = e.description.toUpper();
            r.struck = e.isVoided;
            r.subtitle = e.paymentMode + QStringLiteral(" • ") + e.dateTime.format(QStringLiteral("MMM dd, HH:mm"));
            // A voided expense keeps its row but is struck through. It shows its reason, or "No
            // reason" when none is stored, and gets no VOID action.
            if (e.isVoided) r.note = QStringLiteral("VOIDED: ") + e.voidReason.value_or(QStringLiteral("No reason"));
            r.trailing = ReportText::shillings(e.amount);
            r.trailingRole = &ColourRoles::danger;
            if (!e.isVoided) {
                r.actions = {QStringLiteral("VOID")};
                r.actionRoles = {&ColourRoles::danger};
            }
            return r;
        },
        this);
    auto* delegate = new CardDelegate([this](const QModelIndex& i) { return model_->rowAt(i.row()); });
    list_ = cardListView(model_, delegate, this);
    list_->setObjectName(QStringLiteral("expenseList"));
    // A tap on the row and the VOID action both land here. The expense is copied, so the dialog
    // does not depend on the store's list entry staying put. Voided rows and the placeholder open
    // nothing.
    auto openVoid = [this](const QModelIndex& index) {
        if (index.row() >= store_.expenses().size()) return;
        const Expense e = store_.expenses()[index.row()];
        if (!e.isVoided) openVoidConfirm(e);
    };
    connect(delegate, &CardDelegate::actionClicked, this, openVoid);
    connect(delegate, &CardDelegate::rowClicked, this, openVoid);
    // This fires on every scroll change. Once the bar is within 200 steps of its maximum, it asks
    // for more rows: with a maximum of 1000, loading starts from 800. The guard in loadMore stops
    // repeated requests while one is running.
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        const QScrollBar* bar = list_->verticalScrollBar();
        if (bar->value() >= bar->maximum() - 200) loadMore();
    });
    column->addWidget(list_, 1);
    connect(&store_, &InventoryProvider::changed, this, &ExpensesTab::refresh);
    // The page opens with today as both ends of the period.
    const DateTime now = Clock::instance().now();
    const QDate today(now.year(), now.month(), now.day());
    applyRange(today, today);
}

ExpensesTab::~ExpensesTab() {
    // Disconnecting first keeps the store's changed signal from reaching refresh while this widget
    // is being torn down, including any signal raised by the summary reset below.
    disconnect(&store_, nullptr, this, nullptr);
    // The period holds only while the page shows.
    store_.updateExpenseSummary(std::nullopt, std::nullopt);
}

// The shared redraw step for applyRange, loadMore and the store's changed signal. It sets the
// total label and makes the list re-query its count and rows.
void ExpensesTab::refresh() {
    total_->setText(ReportText::shillings(store_.totalExpenses()));
    model_->reset();
}

// range_ is stored before the store call, so loadMore and both dialogs reuse these dates even if
// the call throws. A failure shows an error bar, but the page still refreshes to whatever the
// store now holds and scrolls back to the top.
void ExpensesTab::applyRange(QDate first, QDate last) {
    range_ = {first, last};
    period_->setText(first.toString(QStringLiteral("MMM dd")) + QStringLiteral(" - ") + last.toString(QStringLiteral("MMM dd")));
    const auto [start, end] = ReportPeriods::expenses(first, last);
    try {
        store_.updateExpenseSummary(start, end);
    } catch (const std::exception& e) {
        MessageBar::error(this, errorText(e));
    }
    refresh();
    list_->scrollToTop();
}

// This returns at once while a load is in progress. The flag is cleared after the call whether it
// succeeded or raised, because the catch swallows the error.
void ExpensesTab::loadMore() {
    if (isLoadingMore_) return;
    isLoadingMore_ = true;
    const auto [start, end] = ReportPeriods::expenses(range_.first, range_.second);
    try {
        store_.loadMoreExpenses(start, end);
    } catch (const std::exception& e) {
        MessageBar::error(this, errorText(e));
    }
    isLoadingMore_ = false;
    refresh();
}

// The QPointer checks that the page still exists once the picker closes. An empty result means the
// picker was dismissed, so the period stays as it was. Dates run from 2020-01-01 up to today.
QCoro::Task<> ExpensesTab::runPickRange() {
    QPointer<ExpensesTab> self(this);
    const DateTime now = Clock::instance().now();
    const auto picked = co_await DateRangePicker::pick(this, QDate(2020, 1, 1), QDate(now.year(), now.month(), now.day()));
    if (!self || !picked) co_return;
    applyRange(picked->first, picked->second);
}

// The payment mode lives in a shared_ptr, because the chip handlers and the save handler read and
// write it after this function returns. It starts as Cash.
void ExpensesTab::openRecordForm() {
    QVBoxLayout* column = nullptr;
    QWidget* body = ReportDialogs::body(QStringLiteral("RECORD EXPENSE"), &column);
    body->setObjectName(QStringLiteral("recordExpenseDialog"));
    auto* description = new TextEditingController(QString(), body);
    auto* amount = new TextEditingController(QString(), body);
    AppTextFieldParams d;
    d.controller = description;
    d.decoration.labelText = QStringLiteral("Description");
    d.decoration.hintText = QStringLiteral("e.g. Electricity Bill");
    column->addWidget(new AppTextField(d, body));
    AppTextFieldParams a;
    a.controller = amount;
    a.decoration.labelText = QStringLiteral("Amount");
    a.decoration.prefixText = QStringLiteral("KSh ");
    a.keyboardType = TextInputType::numberWithOptions(true, true);
    a.number = TypedNumber::signedMoney;
    column->addWidget(new AppTextField(a, body));
    column->addWidget(UiKit::label(QStringLiteral("PAYMENT MODE"), QStringLiteral("muted"), body));
    auto* chips = new QHBoxLayout;
    auto mode = std::make_shared<QString>(QStringLiteral("Cash"));
    QList<QPushButton*> modeChips;
    // Each chip's object name carries its mode, for example "mode_Mpesa". The click handler drops
    // the first five characters to recover "Mpesa".
    for (const QString& m : {QStringLiteral("Cash"), QStringLiteral("Mpesa")}) {
        QPushButton* chip = UiKit::chip(m.toUpper(), body);
        chip->setObjectName(QStringLiteral("mode_") + m);
        chip->setChecked(m == *mode);
        modeChips << chip;
        chips->addWidget(chip);
    }
    // The chips behave as a radio group: a click checks the chosen chip, unchecks the rest and
    // stores its mode.
    for (QPushButton* chip : modeChips) {
        connect(chip, &QPushButton::clicked, body, [chip, modeChips, mode] {
            for (QPushButton* other : modeChips) other->setChecked(other == chip);
            *mode = chip->objectName().mid(5);
        });
    }
    chips->addStretch(1);
    column->addLayout(chips);
    QPushButton* save = ReportDialogs::actions(body, column, QStringLiteral("SAVE EXPENSE"), QStringLiteral("primary"));
    // When ExpenseRules::build returns nothing, the dialog stays open. Otherwise the expense is
    // copied into the detached coroutine, the dialog closes, and the current range is re-applied
    // at once, without waiting for the add. Errors raised later appear only if the page still
    // exists.
    connect(save, &QPushButton::clicked, body, [this, body, description, amount, mode] {
        const auto expense = ExpenseRules::build(description->text(), amount->text(), *mode);
        if (!expense) return;
        QPointer<ExpensesTab> self(this);
        startDetached([](QPointer<ExpensesTab> self, InventoryProvider* store, Expense e) -> QCoro::Task<> {
            try {
                QCoro::Task<> adding = store->addExpense(e);
                co_await std::move(adding);
            } catch (const std::exception& ex) {
                if (self) MessageBar::error(self, errorText(ex));
            }
        }(self, &store_, *expense));
        ReportDialogs::close(body);
        applyRange(range_.first, range_.second);
    });
    AppDialog::show(this, body, {.maxWidth = 460});
}

void ExpensesTab::openVoidConfirm(const Expense& expense) {
    QVBoxLayout* column = nullptr;
    QWidget* body = ReportDialogs::body(QStringLiteral("VOID EXPENSE?"), &column);
    body->setObjectName(QStringLiteral("voidExpenseDialog"));
    // The title label is only recoloured if the dialog body holds a child with that name.
    if (auto* title = body->findChild<QLabel*>(QStringLiteral("dialogTitle"))) Look::setKind(title, QStringLiteral("danger"));
    auto* text = UiKit::label(ExpenseRules::voidQuestion(expense), QStringLiteral("body"), body);
    text->setWordWrap(true);
    column->addWidget(text);
    // A plain field: the reason is typed on the physical keyboard.
    auto* reason = new QLineEdit(body);
    reason->setObjectName(QStringLiteral("voidReason"));
    reason->setPlaceholderText(QStringLiteral("Reason for voiding"));
    reason->setMinimumHeight(36);
    column->addWidget(reason);
    QPushButton* confirm = ReportDialogs::actions(body, column, QStringLiteral("VOID EXPENSE"), QStringLiteral("danger"));
    // An expense without an id is sent to the store as id 0.
    const qint64 id = expense.id.value_or(0);
    connect(confirm, &QPushButton::clicked, body, [this, body, reason, id] {
        // An empty reason keeps the dialog open and shows a four-second snackbar. Any other text,
        // spaces included, goes on to the store.
        if (reason->text().isEmpty()) {
            AppAlert::showSnackBar(body, QStringLiteral("Please provide a reason"), Look::roles().danger, 4000);
            return;
        }
        QPointer<ExpensesTab> self(this);
        // The reason text is copied at click time. As with recording, the dialog closes and the
        // range reloads without awaiting the void.
        startDetached([](QPointer<ExpensesTab> self, InventoryProvider* store, qint64 id, QString reason) -> QCoro::Task<> {
            try {
                QCoro::Task<> voiding = store->voidExpense(id, reason);
                co_await std::move(voiding);
            } catch (const std::exception& ex) {
                if (self) MessageBar::error(self, errorText(ex));
            }
        }(self, &store_, id, reason->text()));
        ReportDialogs::close(body);
        applyRange(range_.first, range_.second);
    });
    AppDialog::show(this, body, {.maxWidth = 480});
}
