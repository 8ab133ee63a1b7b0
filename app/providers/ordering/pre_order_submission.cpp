/*
 * Turns the built cart into a saved pre-order, taking an M-PESA deposit first when needed.
 * _saveOrder reuses the edited order's number or asks the store for the next one. It runs
 * _processStkPayment when "MPESA STK" carries a positive deposit, builds the order with
 * buildOrder, and saves or updates it. It then prints the ticket if a printer callback is set and
 * shows success, with the state's saving flag blocking a second run. Saving and payment are
 * wrapped in awaitPastBound, which shows a waiting toast after a limit but keeps waiting. After
 * each await, QPointer checks and view_.isShown() decide whether the screen may still be touched.
 * OrderingMemberDialog finds or registers the order's member.
 */
#include "providers/ordering/pre_order_submission.h"

#include <QDebug>
#include <QRegularExpression>

#include "providers/ordering/pre_order_screen_state.h"
#include "providers/store/inventory_provider.h"
#include "services/cloud/cloud_service.h"
#include "services/cloud/mpesa_service.h"
#include "support/app_error.h"
#include "support/async.h"
#include "support/clock.h"
#include "support/number_text.h"
#include "support/task_limit.h"
#include "support/typed_number.h"

namespace {

// Removes every occurrence, so "Exception: Timeout" becomes "Timeout".
QString withoutException(QString text) { return text.remove(QStringLiteral("Exception: ")); }

// Waits for the task to its end; once `bound` has passed, `onLate` is called once.
template <typename T>
QCoro::Task<T> awaitPastBound(QCoro::Task<T> task, std::chrono::milliseconds bound, std::function<void()> onLate) {
    // The task writes its finish flag, value or error into this shared outcome, which is read
    // after each wait.
    auto out = std::make_shared<taskdetail::Outcome<T>>();
    taskdetail::runInto<T>(std::move(task), out);
    // A task that finishes within the bound never triggers onLate.
    if (!out->finished) {
        auto wait = qCoro(&out->notifier, &TaskDone::done, bound);
        co_await std::move(wait);
    }
    if (!out->finished) {
        // The task is never abandoned: with a 10 s bound and a 25 s task, onLate fires at 10 s and
        // the result arrives at 25 s.
        onLate();
        auto wait = qCoro(&out->notifier, &TaskDone::done);
        co_await std::move(wait);
    }
    // A failure of the task reaches the caller as the same exception.
    if (out->error) std::rethrow_exception(out->error);
    if constexpr (!std::is_void_v<T>) co_return std::move(*out->value);
}

}  // namespace

PreOrderSubmission::PreOrderSubmission(PreOrderScreenState& state, PreOrderSubmissionView& view, MpesaService& mpesa,
                                       Timing timing, QObject* parent)
    : QObject(parent), state_(&state), view_(view), mpesa_(mpesa), timing_(timing) {}

double PreOrderSubmission::depositOf(const QString& text) {
    // Empty or unreadable text counts as a deposit of 0.
    return TypedNumber::read(text, TypedNumber::money).value_or(0);
}

PreOrder PreOrderSubmission::buildOrder(const QString& number, double deposit,
                                        const std::optional<QString>& reference) const {
    InventoryProvider& store = state_->store();
    const auto& existing = state_->existingOrder();
    PreOrder order;
    // An edit keeps its id and original date, so the save becomes an update of the same order.
    if (existing) order.id = existing->id;
    order.orderBarcode = number;
    if (const auto& member = state_->selectedMember()) order.memberPhone = member->phone;
    order.dateTime = existing ? existing->dateTime : Clock::instance().now();
    // The same total the cart and customer display show.
    order.totalAmount = state_->_total();
    order.paidAmount = deposit;
    // Every save, edits included, sets the status to "Pending".
    order.status = QStringLiteral("Pending");
    order.notes = state_->notesController().text();
    if (const auto& cashier = store.currentCashier()) {
        order.cashierId = cashier->id;
        order.cashierName = cashier->name;
    }
    order.terminalId = CloudService::instance().getAndroidId();
    order.depositMethod = state_->selectedPaymentMethod();
    order.depositReference = reference;
    // Only id, name, price, quantity, weighing and unit go into the order.
    for (const auto& line : state_->cart()) {
        PreOrderItem item;
        item.itemId = line.id;
        item.itemName = line.name;
        item.price = line.price;
        item.qty = line.qty;
        item.isWeighted = line.isWeighted;
        item.uom = line.uom;
        order.items.append(item);
    }
    return order;
}

QCoro::Task<> PreOrderSubmission::_saveOrder() {
    // A missing screen state or a save already running makes a second tap do nothing.
    if (!state_ || state_->isSaving()) co_return;
    if (state_->cart().isEmpty()) {
        view_.showToast(QStringLiteral("Cart is empty"), true);
        co_return;
    }
    QPointer<PreOrderSubmission> self(this);
    QPointer<PreOrderScreenState> state = state_;
    // Checked after every await; once false, the coroutine stops without touching the view or the
    // state.
    auto shown = [&] { return self && state && view_.isShown(); };
    state->setSaving(true);
    InventoryProvider& store = state->store();
    try {
        const auto& existing = state->existingOrder();
        QString number;
        if (existing) {
            number = existing->orderBarcode;
        } else {
            QCoro::Task<QString> next = awaitWithin(store.generateNextOrderSequence(), timing_.numberLimit);
            number = co_await std::move(next);
        }
        if (!shown()) co_return;
        const double deposit = depositOf(state->depositController().text());
        std::optional<QString> reference;
        // Only the STK method with a positive deposit takes payment; any other method records the
        // deposit as typed.
        if (state->selectedPaymentMethod() == QLatin1String("MPESA STK") && deposit > 0) {
            QCoro::Task<std::optional<StkResult>> paying = awaitPastBound(
                _processStkPayment(deposit), timing_.depositLimit, [this, self, state] {
                    if (self && state && view_.isShown()) view_.showToast(kStillWaiting, false);
                });
            const auto paid = co_await std::move(paying);
            // A failed, cancelled or abandoned payment stops before anything is saved and
            // reenables saving.
            if (!paid) {
                if (shown()) state->setSaving(false);
                co_return;
            }
            // The order keeps the checkout request id as its deposit reference, not the receipt
            // number.
            reference = paid->checkoutRequestId;
            if (!shown()) co_return;
        }
        PreOrder order = buildOrder(number, deposit, reference);
        if (existing) {
            QCoro::Task<> saving = awaitPastBound(store.updatePreOrder(order), timing_.saveLimit, [this, self, state] {
                if (self && state && view_.isShown()) view_.showToast(kStillSaving, false);
            });
            co_await std::move(saving);
        } else {
            QCoro::Task<qint64> saving =
                awaitPastBound(store.savePreOrder(order), timing_.saveLimit, [this, self, state] {
                    if (self && state && view_.isShown()) view_.showToast(kStillSaving, false);
                });
            // The new id is put on the order so the ticket and success view carry it.
            order.id = co_await std::move(saving);
        }
        if (!shown()) co_return;
        if (printer_) {
            // A printing failure does not undo the save: a toast is shown and success still
            // follows.
            try {
                const auto& cashier = store.currentCashier();
                QCoro::Task<> printing =
                    awaitWithin(printer_(cashier ? std::optional<QString>(cashier->name) : std::nullopt, order,
                                         store.settings().storeName),
                                timing_.printLimit);
                co_await std::move(printing);
            } catch (const std::exception& e) {
                qDebug().noquote() << "Error printing pre-order ticket: " + errorText(e);
                if (shown()) view_.showToast(QStringLiteral("Order saved but printing failed"), true);
            }
        }
        if (!shown()) co_return;
        view_.showSuccess(order);
    } catch (const std::exception& e) {
        // Any failure before success, including numbering, payment or save errors, ends here and
        // reenables saving below.
        if (shown()) view_.showToast(withoutException(errorText(e)), true);
    }
    if (shown()) state->setSaving(false);
}

QCoro::Task<std::optional<StkResult>> PreOrderSubmission::_processStkPayment(double amount) {
    QPointer<PreOrderSubmission> self(this);
    QPointer<PreOrderScreenState> state = state_;
    auto shown = [&] { return self && state && view_.isShown(); };
    // The phone comes from the field, then the member's phone (copied into the field), then a
    // prompt; an empty answer ends the payment with nothing.
    QString phone = state->mpesaPhoneController().text();
    if (phone.isEmpty()) {
        const auto& member = state->selectedMember();
        if (member && !member->phone.isEmpty()) {
            phone = member->phone;
            state->mpesaPhoneController().setText(phone);
        } else {
            QCoro::Task<QString> asking = view_.askForPhone();
            phone = co_await std::move(asking);
            if (!shown()) co_return std::nullopt;
        }
    }
    if (phone.isEmpty()) co_return std::nullopt;

    view_.showStkInitiating(QStringLiteral("Initiating M-PESA STK Push (KSh ") + numberText(amount) +
                                QStringLiteral(")..."),
                            QStringLiteral("Please check phone ") + phone + QStringLiteral(" and enter PIN"));
    // The push reference is "PRE" followed by the current time in milliseconds since the epoch.
    const QString reference = QStringLiteral("PRE") + QString::number(Clock::instance().now().microsSinceEpoch() / 1000);
    // Named tasks: g++ 12 destroys temporaries of a co_await expression twice.
    QCoro::Task<MpesaResponse> pushing = mpesa_.initiateStkPush(phone, reference, amount);
    const MpesaResponse response = co_await std::move(pushing);
    if (!shown()) co_return std::nullopt;
    view_.closeStkInitiating();
    if (!response.success || !response.data) {
        view_.showToast(QStringLiteral("STK Error: ") + response.message, true);
        co_return std::nullopt;
    }
    const Json& data = *response.data;
    // A missing or non-string checkout id becomes empty and is still polled with.
    const QString checkoutId =
        data.contains("checkout_request_id") && data.at("checkout_request_id").is_string()
            ? QString::fromStdString(data.at("checkout_request_id").get<std::string>())
            : QString();
    // Each attempt has its own flag: a cancel never reaches a later attempt.
    auto cancelled = std::make_shared<bool>(false);
    // pollCancelled_ always points at the newest attempt, which is the one cancelPolling stops.
    pollCancelled_ = cancelled;
    view_.showStkWaiting(QStringLiteral("Total: KSh ") + state->store().formatMoney(amount));
    std::function<bool()> isCancelled = [cancelled] { return *cancelled; };
    QCoro::Task<std::optional<Json>> polling = mpesa_.pollTransactionStatus(checkoutId, isCancelled);
    const auto result = co_await std::move(polling);
    if (!shown()) co_return std::nullopt;
    // After a cancel, cancelPolling has already closed the waiting dialog.
    if (!*cancelled) view_.closeStkWaiting();
    if (!result) {
        view_.showToast(QStringLiteral("Payment failed, cancelled or timed out."), true);
        co_return std::nullopt;
    }
    // A missing receipt reads "N/A" and a missing phone falls back to the number the push went to.
    auto text = [&](const char* key, const QString& otherwise) {
        return result->contains(key) && result->at(key).is_string()
                   ? QString::fromStdString(result->at(key).get<std::string>())
                   : otherwise;
    };
    co_return StkResult{checkoutId, text("mpesa_receipt", QStringLiteral("N/A")), text("phone", phone)};
}

void PreOrderSubmission::cancelPolling() {
    // The poll only sees the flag through isCancelled, while the dialog closes at once.
    if (pollCancelled_) *pollCancelled_ = true;
    view_.closeStkWaiting();
}

void PreOrderSubmission::reprint(const PreOrder& order) {
    // Without a printer callback or a live screen state nothing is printed.
    if (!printer_ || !state_) return;
    const auto& cashier = state_->store().currentCashier();
    startDetached(printer_(cashier ? std::optional<QString>(cashier->name) : std::nullopt, order,
                           state_->store().settings().storeName),
                  QStringLiteral("Error printing pre-order ticket:"));
}

// Empty rows separate the groups; the balance is total minus paid, so 5679 total with 2000 paid
// gives "KSh 3679.00".
QList<TicketRow> PreOrderSubmission::ticketRows(const PreOrder& order) {
    auto money = [](double v) { return QStringLiteral("KSh ") + toFixed(v, 2); };
    return {{QStringLiteral("ORDER #"), order.orderBarcode, true, false},
            {},
            {QStringLiteral("TOTAL"), money(order.totalAmount)},
            {QStringLiteral("PAID"), money(order.paidAmount)},
            {},
            {QStringLiteral("BALANCE"), money(order.totalAmount - order.paidAmount), true, true}};
}

// ---- Member dialog ----

OrderingMemberDialog::OrderingMemberDialog(PreOrderScreenState& state, QObject* parent)
    : QObject(parent), state_(&state), store_(state.store()), channels_(state.store().inductionChannels()) {}

QList<Member> OrderingMemberDialog::suggestions() const {
    // No text, no suggestions.
    if (phoneText_.isEmpty()) return {};
    return store_.searchMembers(phoneText_);
}

void OrderingMemberDialog::setSearchText(const QString& text) {
    phoneText_ = text;
    // An exact phone match fills the name and marks the member as existing.
    if (const auto found = store_.findMemberByPhone(text)) {
        isNewMember_ = false;
        nameText_ = found->name;
    } else {
        static const QRegularExpression digits(QStringLiteral("^\\d+$"));
        // Otherwise only digits longer than nine characters count as a new number: "1234567890"
        // does, "123456789" does not.
        isNewMember_ = text.size() > 9 && digits.match(text).hasMatch();
    }
    emit changed();
}

void OrderingMemberDialog::chooseSuggestion(const Member& member) {
    phoneText_ = member.phone;
    nameText_ = member.name;
    isNewMember_ = false;
    emit changed();
}

QCoro::Task<bool> OrderingMemberDialog::select() {
    // False keeps the dialog open, as on a refusal.
    if (phoneText_.isEmpty()) co_return false;
    QPointer<OrderingMemberDialog> self(this);
    if (isNewMember_) {
        if (nameText_.isEmpty()) {
            emit toast(QStringLiteral("Please enter member name"), true);
            co_return false;
        }
        Member member;
        member.name = nameText_;
        member.phone = phoneText_;
        member.inductionChannel = inductionChannel_;
        try {
            QCoro::Task<> adding = store_.addMember(member);
            co_await std::move(adding);
        } catch (const std::exception& e) {
            // Refused (phone rule or a number already taken): the dialog stays open.
            qWarning().noquote() << "Member registration refused:" << errorText(e);
            co_return false;
        }
        // If the dialog is gone after registering, the member is added but not selected.
        if (!self) co_return true;
        // The member is read back by phone to get the stored record, falling back to the one just
        // built.
        if (state_) state_->setSelectedMember(store_.findMemberByPhone(member.phone).value_or(member));
        co_return true;
    }
    // An unknown phone that is not new selects nothing, yet the dialog still reports success.
    if (const auto found = store_.findMemberByPhone(phoneText_); found && state_) state_->setSelectedMember(found);
    co_return true;
}
