/*
 * Drives the till's checkout: the panel's figures and button, the payment choice, the split, and
 * the coroutine sequence that checks the payment, collects M-Pesa prompts, records the sale and
 * opens the print preview. checkout sets running_ and awaits _runCheckout, which confirms open
 * prompts, places paid ones, settles the payment, collects the parts and hands a built Sale to
 * _finalizeSale under recordLimit. _finalizeSale records the sale through the store once, keeps it
 * in recorded_, completes an active pre-order and shows the preview, and closePrintPreview then
 * clears the cart and may emit printRequested. running_, recording_ and previewOpen_ together
 * disable the button and freeze payment edits, and a QPointer checked after each await stops work
 * once the object is destroyed.
 */
#include "providers/till/till_checkout.h"

#include <QPointer>
#include <cmath>

#include "models/pre_order.h"
#include "providers/till/checkout_view.h"
#include "providers/store/inventory_provider.h"
#include "providers/till/pos_screen_state.h"
#include "services/database/database_service.h"
#include "support/app_error.h"
#include "support/number_text.h"
#include "support/typed_number.h"
#include "support/pausable_limit.h"
#include "support/task_limit.h"

using namespace payment_methods;

namespace {

// Built from the store settings on each call, so a settings change applies to the next check.
MoneyFormat moneyOf(const InventoryProvider& store) {
    const auto& s = store.settings();
    return MoneyFormat{s.decimalPlaces, s.roundingRule, s.roundingInterval};
}

// The order the store state hands over at the till.
class StoreOrderHandover : public OrderHandover {
public:
    explicit StoreOrderHandover(InventoryProvider& store) : store_(store) {}
    const std::optional<PreOrder>& activePreOrder() const override { return store_.activePreOrder(); }
    bool isOrderFullyValidated() const override { return store_.isOrderFullyValidated(); }
    // Counts order lines with at least one unit scanned, not units: three lines scanned 2, 0 and 1
    // times give 2.
    int scannedItemCount() const override {
        const auto& order = store_.activePreOrder();
        if (!order) return 0;
        const auto& scanned = store_.scannedQuantities();
        int count = 0;
        for (const auto& line : order->items)
            if (scanned.value(line.itemId, 0) > 0) ++count;
        return count;
    }
    QCoro::Task<> completePreOrder(qint64 id) override { return store_.completePreOrder(id); }
    void clearActivePreOrder() override { store_.clearActivePreOrder(); }

private:
    InventoryProvider& store_;
};

}  // namespace

// Uses the default Timing: 120000 ms for each M-Pesa collection and 30000 ms for recording.
TillCheckout::TillCheckout(PosScreenState& state, CheckoutView& view, MpesaService& mpesa, QObject* parent)
    : TillCheckout(state, view, mpesa, Timing(), parent) {}

// order_ starts as the store-backed handover owned by storeOrders_; setOrderHandover can point it
// elsewhere while storeOrders_ keeps the default alive.
TillCheckout::TillCheckout(PosScreenState& state, CheckoutView& view, MpesaService& mpesa, Timing timing,
                           QObject* parent)
    : QObject(parent),
      state_(state),
      store_(state.store()),
      view_(view),
      timing_(timing),
      mpesa_(state.store(), mpesa, view),
      storeOrders_(std::make_unique<StoreOrderHandover>(state.store())),
      order_(storeOrders_.get()) {
    // A split belongs to the cart it was made for: a cart put on hold (emptied) takes it along.
    connect(&state_, &PosScreenState::cartChanged, this, [this] {
        // Only an emptied cart drops the split. A cart that changes but keeps its lines keeps the
        // split, and the splitMatches check at checkout refuses it if the balance due has moved.
        if (state_.cart().isEmpty() && (state_.isSplitPayment() || !state_.splitPayments().isEmpty())) clearSplit();
    });
    // A recorded sale's cart stays on screen until its preview closes, but no payment can
    // complete it any more: a payment for it is one no sale took.
    mpesa_.setOpenCart([this] { return recorded_ ? QString() : state_.currentCartId(); });
}

TillCheckout::~TillCheckout() = default;

// ---- The panel ----

const std::optional<PreOrder>& TillCheckout::_activeOrder() const {
    // A function-local empty optional gives a reference that outlives the call when no handover is
    // set.
    static const std::optional<PreOrder> none;
    return order_ ? order_->activePreOrder() : none;
}

CheckoutFigures TillCheckout::figures() const {
    const auto& order = _activeOrder();
    std::optional<double> deposit;
    if (order) deposit = order->paidAmount;
    // The deposit is passed whenever an order is active, but the order counts as fulfilled only
    // when it is fully validated.
    return CheckoutFigures::of(moneyOf(store_), state_._total(), deposit, order && order_->isOrderFullyValidated());
}

CheckoutButton TillCheckout::button(bool isPrinting) const {
    // scannedItemCount is asked only while an order is active, and _activeOrder reports one only
    // when order_ is set.
    const int scanned = _activeOrder() ? order_->scannedItemCount() : 0;
    CheckoutButton b = CheckoutButton::of(figures(), static_cast<int>(state_.cart().size()), isPrinting,
                                          state_.isSavingTransaction(), scanned);
    // Until a sale's recording has ended, and while its preview is open, nothing starts another.
    if (running_ || recording_ || previewOpen_) b.enabled = false;
    return b;
}

// ::changeDue is the free function from the checkout rules, not this member.
double TillCheckout::changeDue() const { return ::changeDue(state_.amountReceived(), figures().balanceDue); }

bool TillCheckout::choosePaymentMethod(const QString& name) {
    state_.setSelectedPaymentMethod(name);
    // Choosing any method, even the current one, turns a confirmed split off; its parts stay in
    // the state.
    state_.setSplitPayment(false);
    const auto& member = state_.selectedMember();
    // Returns before the phone prefill, so "Member" or "Points" without a member only asks for
    // one.
    if ((name == payment_methods::member || name == points) && !member) return true;
    // The STK phone is taken from the member only while the field is empty, so a typed number is
    // kept.
    if (name == mpesaStk && member && state_.mpesaPhoneController().text().isEmpty())
        state_.mpesaPhoneController().setText(member->phone);
    return false;
}

void TillCheckout::amountReceivedEdited(const QString& text) {
    const auto amount = TypedNumber::read(text, TypedNumber::money);
    // A blank field counts as a readable 0; only non-blank text that fails to read is flagged.
    state_.setAmountReceived(amount.value_or(0), amount || text.trimmed().isEmpty());
}

// ---- The split ----

SplitPaymentDraft TillCheckout::openSplitDialog() const {
    // The draft gets the current balance due as its target and the store's money format in place
    // of the default.
    return SplitPaymentDraft(splitTarget(), state_.splitPayments(), moneyOf(store_));
}

bool TillCheckout::confirmSplit(const SplitPaymentDraft& draft) {
    if (!draft.canConfirm()) return false;
    // The target the split was confirmed for; at checkout splitMatches compares it with the
    // balance due at that moment.
    splitConfirmedTarget_ = draft.target();
    state_.setSplitPayments(draft.parts());
    state_.setSplitPayment(true);
    return true;
}

void TillCheckout::closeSplit() { state_.setSplitPayment(false); }

void TillCheckout::clearSplit() {
    state_.setSplitPayment(false);
    state_.setSplitPayments({});
    // Zeroed along with the parts, so a later split is measured against its own target.
    splitConfirmedTarget_ = 0;
}

// ---- The checkout sequence ----

QCoro::Task<> TillCheckout::checkout(bool isPrinting) {
    // The disabled button also turns away a second press while a sequence or recording runs or a
    // preview is open.
    if (!canCheckout(isPrinting)) co_return;
    // The coroutine can outlive the object across an await; self turns null once it is destroyed,
    // and each resume checks it before touching members.
    QPointer<TillCheckout> self(this);
    running_ = true;
    _syncPaymentFreeze();
    state_.setSavingTransaction(true);
    QString failure;
    try {
        auto run = _runCheckout();
        // Any exception from the sequence becomes the toast text here; failure stays null when
        // nothing is thrown.
        co_await std::move(run);
    } catch (const std::exception& e) {
        failure = errorText(e);
    } catch (...) {
        failure = QStringLiteral("Unknown error");
    }
    if (!self) co_return;
    // The toast shows only while the view is on screen; the flags below are reset either way.
    if (!failure.isNull() && view_.isShown()) {
        const QString message = QStringLiteral("Checkout Error: ") + failure;
        view_.showToast(message, true);
    }
    running_ = false;
    _syncPaymentFreeze();
    // Clears the saving flag only when no recording is still running, which can happen when the
    // checkout stopped waiting for it.
    _endSequence();
}

// Payment edits stay frozen while either the checkout or a recording runs, so a recording that
// outlives its checkout keeps them frozen.
void TillCheckout::_syncPaymentFreeze() { state_.setPaymentInProgress(running_ || recording_); }

void TillCheckout::_endSequence() {
    if (!recording_ && view_.isShown()) state_.setSavingTransaction(false);
}

QCoro::Task<> TillCheckout::_runCheckout() {
    QPointer<TillCheckout> self(this);
    if (recorded_) {
        // Recorded before: only what was left is done again.
        auto finish = awaitWithin(_finalizeSale(*recorded_), timing_.recordLimit);
        co_await std::move(finish);
        co_return;
    }

    // The sale is built from the cart and member as they stand now: both are frozen while the
    // payment runs, and this copy is what gets recorded.
    const CheckoutFigures f = figures();
    const QList<CartLine> lines = state_.cart();
    const std::optional<Member> member = state_.selectedMember();
    if (lines.isEmpty()) co_return;  // a sale with no lines is never recorded

    // A prompt the till gave up on may have been paid since: asked about first, it completes
    // this sale instead of the customer paying again.
    auto ask = mpesa_.askUnknown(state_.currentCartId());
    co_await std::move(ask);
    if (!self) co_return;
    auto goOn = _confirmOpenPrompts();
    const bool otherMethodConfirmed = co_await std::move(goOn);
    // A cashier who declines the open-prompt question ends the checkout with nothing recorded and
    // no toast.
    if (!self || !otherMethodConfirmed) co_return;
    auto place = _placePaidPrompts(f);
    const bool placed = co_await std::move(place);
    if (!self || !placed) co_return;

    const QString method = state_.selectedPaymentMethod();
    const bool isSplit = state_.isSplitPayment();
    const std::optional<QString> deviceId = state_.deviceId();
    SettledPayment settled;
    // Example: a split confirmed for KSh 1000 is refused once an added item brings the balance due
    // to 1200. An AppError from this check or from settlePayment becomes a toast and ends the
    // checkout.
    try {
        if (isSplit && !splitMatches(state_.splitPayments(), splitConfirmedTarget_, f.balanceDue, moneyOf(store_)))
            throw AppError(QStringLiteral("Split payment no longer matches the total. Please review the split."));
        PaymentChoice choice;
        choice.method = method;
        choice.isSplit = isSplit;
        choice.parts = state_.splitPayments();
        choice.amountReceived = state_.amountReceived();
        choice.amountReceivedReads = state_.amountReceivedReads();
        settled = settlePayment(choice, f.balanceDue, member, store_.settings().pointWorth, moneyOf(store_));
    } catch (const AppError& e) {
        view_.showToast(e.message(), true);
        co_return;
    }
    // For exact cash, the received amount is set to the balance due and the field shows it with 0
    // decimals.
    if (settled.exactCash) {
        state_.setAmountReceived(f.balanceDue);
        state_.amountReceivedController().setText(toFixed(f.balanceDue, 0));
    }

    auto collect = _collectPayments(f);
    const std::optional<Collected> collected = co_await std::move(collect);
    if (!self || !collected) co_return;

    SaleInputs in;
    for (const auto& line : lines) in.lines.append(line.toMap());
    // The cart total, not the balance due; for a fulfilled pre-order the parts cover the balance
    // plus a separate deposit part.
    in.total = f.cartTotal;
    // A fulfilled pre-order is recorded as a split because its deposit is added as its own part.
    in.paymentMode = (f.fulfilling || isSplit) ? split : method;
    in.payments = collected->parts;
    if (member) in.memberPhone = member->phone;
    in.mpesaReceipt = collected->mpesaReceipt;
    in.paymentPhone = collected->paymentPhone;
    in.cashReceived = settled.cashReceived;
    in.deviceId = deviceId;
    const Sale sale = buildSale(in);

    // If the wait ends early, running_ is false by the time _finalizeSale ends, so that call
    // reports its own failure as a toast.
    auto finish = awaitWithin(_finalizeSale(sale), timing_.recordLimit);
    co_await std::move(finish);
}

bool TillCheckout::_paysByStk() const {
    // With a split, any STK part counts; otherwise only STK as the chosen method does.
    if (!state_.isSplitPayment()) return state_.selectedPaymentMethod() == mpesaStk;
    for (const auto& part : state_.splitPayments())
        if (part.method == mpesaStk) return true;
    return false;
}

QCoro::Task<bool> TillCheckout::_confirmOpenPrompts() {
    // A checkout that collects by M-Pesa joins or asks about the cart's prompts itself.
    if (_paysByStk()) co_return true;
    // Only the first open prompt is named in the question.
    const QList<MpesaCollection> open = mpesa_.openPrompts(state_.currentCartId());
    if (open.isEmpty()) co_return true;
    const MpesaCollection& prompt = open.first();
    const QString how = state_.isSplitPayment() ? QStringLiteral("the split") : state_.selectedPaymentMethod();
    const QString what = prompt.state == MpesaCollection::State::unsent
                             ? QStringLiteral("got no answer and may have reached the phone")
                             : QStringLiteral("is not settled yet");
    const QString text = QStringLiteral("The M-Pesa prompt of KSh %1 to %2 %3: the customer may still pay it. "
                                        "Record this sale by %4 anyway?")
                             .arg(store_.formatMoney(prompt.amount), prompt.phone, what, how);
    auto question = view_.confirm(QStringLiteral("M-Pesa Prompt Open"), text, QStringLiteral("CONTINUE"));
    co_return co_await std::move(question);
}

QCoro::Task<bool> TillCheckout::_placePaidPrompts(CheckoutFigures f) {
    QPointer<TillCheckout> self(this);
    QList<double> stkAmounts;
    const bool isSplit = state_.isSplitPayment();
    if (isSplit) {
        for (const auto& part : state_.splitPayments())
            if (part.method == mpesaStk) stkAmounts << part.amount;
    } else if (state_.selectedPaymentMethod() == mpesaStk) {
        stkAmounts << f.balanceDue;
    }
    // stkAmounts lists what this checkout will prompt for; paidLeftOver is asked for a paid prompt
    // of the cart that none of those amounts would take.
    const MpesaCollection* left = mpesa_.paidLeftOver(state_.currentCartId(), stkAmounts);
    if (!left) co_return true;
    // A paid prompt within half a cent of the balance due, on a non-split checkout by another
    // method, switches the choice to STK and the sequence goes on: 500.004 paid against 500
    // matches.
    if (!isSplit && stkAmounts.isEmpty() && std::abs(left->amount - f.balanceDue) < 0.005) {
        // Paid in full by M-Pesa after all: the sale is completed by that payment.
        choosePaymentMethod(mpesaStk);
        co_return true;
    }
    const QString title = QStringLiteral("M-Pesa Payment Received");
    const QString paid = QStringLiteral("M-Pesa payment received: KSh %1 (%2)")
                             .arg(store_.formatMoney(left->amount), left->result->mpesaReceipt);
    // A paid amount at or below the balance due, as shown, is not placed by itself: the checkout
    // stops and the cashier is asked to add it as a split part.
    if (moneyOf(store_).shown(left->amount) <= moneyOf(store_).shown(f.balanceDue)) {
        view_.tell(title, paid + QStringLiteral(". Add it to the split as MPESA STK."));
        co_return false;
    }
    // More than this sale: no part of it can take the payment, so the customer gets it back, or
    // it stays kept for the cart (a line put back in).
    const quint64 serial = left->serial;
    auto question = view_.choose(title,
                                 paid + QStringLiteral(" is more than this sale's KSh %1. Give the money back and mark "
                                                       "it refunded, or press OK to keep it for this cart.")
                                            .arg(store_.formatMoney(f.balanceDue)),
                                 {QStringLiteral("MARK REFUNDED"), QStringLiteral("OK")});
    const int answer = co_await std::move(question);
    // Answer 0 is MARK REFUNDED; any other answer leaves the payment kept. Either way this
    // checkout stops with nothing recorded.
    if (self && answer == 0) mpesa_.markRefunded(serial);
    co_return false;
}

QCoro::Task<std::optional<TillCheckout::Collected>> TillCheckout::_collectPayments(CheckoutFigures f) {
    QPointer<TillCheckout> self(this);
    Collected out;
    QStringList receipts;
    QStringList taken;
    // Records a collected prompt as an STK part carrying its checkout request id, adds its
    // receipt, keeps the latest phone, and adds the id to taken, which goes to each later
    // collection.
    auto takeStk = [&](const StkResult& r, double amount) {
        SalePayment part;
        part.method = mpesaStk;
        part.amount = amount;
        part.reference = r.checkoutRequestId;
        out.parts.append(part);
        receipts << r.mpesaReceipt;
        out.paymentPhone = r.phone;
        taken << r.checkoutRequestId;
    };

    if (state_.isSplitPayment()) {
        // Parts are collected in their listed order: non-STK parts are taken as entered, and each
        // STK part prompts for its own amount.
        const QList<SalePayment> parts = state_.splitPayments();
        for (const auto& part : parts) {
            if (part.method != mpesaStk) {
                out.parts.append(part);
                continue;
            }
            auto stk = _processStkPayment(part.amount, taken);
            const std::optional<StkResult> result = co_await std::move(stk);
            // One STK part that does not complete ends the whole collection with nothing, even
            // after earlier parts were collected.
            if (!self || !result) co_return std::nullopt;
            takeStk(*result, part.amount);
        }
    } else if (state_.selectedPaymentMethod() == mpesaStk) {
        auto stk = _processStkPayment(f.balanceDue, taken);
        const std::optional<StkResult> result = co_await std::move(stk);
        if (!self || !result) co_return std::nullopt;
        takeStk(*result, f.balanceDue);
    } else {
        SalePayment part;
        part.method = state_.selectedPaymentMethod();
        part.amount = f.balanceDue;
        // Any other method is taken for the full balance due; the cash received is carried
        // separately in settled.
        out.parts.append(part);
    }

    // The deposit part is added only for a fulfilled order with a positive deposit, after the paid
    // parts.
    if (f.fulfilling && f.deposit > 0) {
        SalePayment deposit;
        deposit.method = preOrderDeposit;
        deposit.amount = f.deposit;
        out.parts.append(deposit);
    }
    // Several STK receipts are joined as "R1, R2"; with none, mpesaReceipt stays unset.
    if (!receipts.isEmpty()) out.mpesaReceipt = receipts.join(QStringLiteral(", "));
    co_return out;
}

QCoro::Task<std::optional<StkResult>> TillCheckout::_processStkPayment(double amount, QStringList taken) {
    QPointer<TillCheckout> self(this);
    const QString phone = state_.mpesaPhoneController().text();
    // The limit stands still while the cashier answers; at its end the prompt is still followed.
    PausableLimit limit(timing_.paymentLimit);
    try {
        auto collect = awaitWithin(mpesa_.collect(state_.cartId(), amount, phone, taken, &limit), limit);
        co_return co_await std::move(collect);
    } catch (...) {
        // The wait for the prompt is stopped only when the limit ran out; every exception,
        // including that one, goes on to checkout.
        if (self && limit.isOver()) mpesa_.stopWaiting();
        throw;
    }
}

QCoro::Task<> TillCheckout::_finalizeSale(Sale sale) {
    QPointer<TillCheckout> self(this);
    // recording_ stays true through the pre-order's completion, so the button stays disabled until
    // both have ended.
    recording_ = true;
    _syncPaymentFreeze();
    state_.setSavingTransaction(true);
    QString failure;
    try {
        // A later press after recording skips processSale, so the sale is never written twice.
        if (!recorded_) {
            const qint64 id = store_.processSale(sale);
            recorded_ = ::recordedSale(sale, id, store_.currentCashier());
            // The prompts paid for this sale are in it now (its write dropped their kept rows).
            QStringList taken;
            for (const auto& part : sale.payments)
                if (part.method == mpesaStk && part.reference) taken << *part.reference;
            mpesa_.recorded(taken);
        }
        // The order is completed only once its sale is safely recorded.
        if (const auto& order = _activeOrder()) {
            // An order without an id is completed as id 0.
            auto complete = order_->completePreOrder(order->id.value_or(0));
            co_await std::move(complete);
            if (!self) co_return;
            // A failed completion throws before the order is cleared, leaving recorded_ and the
            // order for a later press to finish.
            order_->clearActivePreOrder();
        }
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!self) co_return;
    recording_ = false;
    _syncPaymentFreeze();
    if (!failure.isNull()) {
        // A checkout still waiting reports it; one that gave up waiting has ended already.
        if (running_) throw AppError(failure);
        if (view_.isShown()) view_.showToast(QStringLiteral("Checkout Error: ") + failure, true);
        _endSequence();
        co_return;
    }
    if (view_.isShown()) state_.setSavingTransaction(false);
    // recorded_ stays set, and the button stays disabled, until closePrintPreview.
    _showPrintPreview(*recorded_);
}

void TillCheckout::_showPrintPreview(const Sale& recorded) {
    previewOpen_ = true;
    view_.showPrintPreview(recorded, PrintPreview::of(recorded, store_.settings().storeName, moneyOf(store_)));
}

void TillCheckout::closePrintPreview(bool print) {
    // A second close, or one with no preview open, does nothing.
    if (!previewOpen_) return;
    previewOpen_ = false;
    std::optional<ReceiptJob> job;
    // The job is built before recorded_ is reset and is emitted only after the cart has been
    // cleared.
    if (recorded_ && print) job = receiptJob(*recorded_);
    recorded_.reset();
    splitConfirmedTarget_ = 0;
    state_._clearCartAndState();
    if (view_.isShown()) view_.showSaleSaved();
    if (job) emit printRequested(*job);
}

ReceiptJob TillCheckout::receiptJob(const Sale& recorded) const {
    std::optional<double> points;
    // Points are looked up by the sale's member phone when the receipt is built, so they are the
    // balance stored now; an empty phone skips the lookup.
    if (recorded.memberPhone && !recorded.memberPhone->isEmpty())
        if (const auto member = DatabaseService::instance().getMemberByPhone(*recorded.memberPhone))
            points = member->points;
    std::optional<QString> cashier;
    // The logged-in cashier is only the fallback; ReceiptJob::of prefers the name on the recorded
    // sale.
    if (const auto& current = store_.currentCashier()) cashier = current->name;
    return ReceiptJob::of(recorded, store_.settings().storeName, points, cashier, store_.settings().showDiscountOnReceipt);
}
