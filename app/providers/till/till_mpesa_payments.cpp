#include "providers/till/till_mpesa_payments.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <cmath>

#include "providers/till/checkout_view.h"
#include "providers/store/inventory_provider.h"
#include "services/display/customer_display_service.h"
#include "services/cloud/mpesa_service.h"
#include "support/async.h"
#include "support/clock.h"
#include "support/number_text.h"

namespace {

bool sameAmount(double a, double b) { return std::abs(a - b) < 0.005; }

QString textOr(const Json& data, const char* key, const QString& fallback) {
    const auto it = data.find(key);
    if (it == data.end() || !it->is_string()) return fallback;
    return qstr(it->get<std::string>());
}

QString promptLines(const QString& money, const QString& phone) {
    return QStringLiteral("PAYING KSh %1\nFROM %2\nPLEASE INPUT MPESA PIN").arg(money, phone);
}

}  // namespace

TillMpesaPayments::TillMpesaPayments(InventoryProvider& store, MpesaService& mpesa, CheckoutView& view,
                                     QObject* parent)
    : QObject(parent), store_(store), mpesa_(mpesa), view_(view) {}

TillMpesaPayments::~TillMpesaPayments() {
    for (auto& c : collections_) *c.cancelled = true;
}

MpesaCollection* TillMpesaPayments::_find(const QString& checkoutRequestId) {
    for (auto& c : collections_)
        if (c.checkoutRequestId == checkoutRequestId) return &c;
    return nullptr;
}

QString TillMpesaPayments::_nextReference() {
    // Two prompts of one split go out within the same millisecond; each needs its own reference.
    qint64 ms = Clock::instance().now().msecsSinceEpoch();
    if (ms <= lastReferenceMs_) ms = lastReferenceMs_ + 1;
    lastReferenceMs_ = ms;
    return QStringLiteral("ORD") + QString::number(ms);
}

void TillMpesaPayments::_resetDisplay() {
    CustomerDisplayService::updateCart(Json::array(), QStringLiteral("0.00"), store_.settings().welcomeMessage);
}

void TillMpesaPayments::clear() {
    for (auto& c : collections_) *c.cancelled = true;
    collections_.clear();
    waitingFor_.clear();
}

void TillMpesaPayments::cancelPolling() {
    if (auto* c = _find(waitingFor_)) *c->cancelled = true;
    waitingFor_.clear();
    view_.closeStkWaiting();
}

QCoro::Task<> TillMpesaPayments::_follow(QString checkoutRequestId, std::shared_ptr<bool> cancelled) {
    QPointer<TillMpesaPayments> self(this);
    auto poll = mpesa_.pollTransactionStatus(checkoutRequestId, [cancelled] { return *cancelled; });
    const std::optional<Json> data = co_await std::move(poll);
    if (!self) co_return;
    MpesaCollection* c = _find(checkoutRequestId);
    if (!c) co_return;  // the sale was recorded or dropped meanwhile
    if (data && data->is_object()) {
        c->state = MpesaCollection::State::paid;
        c->result = StkResult{checkoutRequestId, textOr(*data, "mpesa_receipt", QStringLiteral("N/A")),
                              textOr(*data, "phone", c->phone)};
    } else {
        c->state = MpesaCollection::State::unpaid;
    }
    emit settled(checkoutRequestId);
}

QCoro::Task<std::optional<StkResult>> TillMpesaPayments::collect(double amount, QString phoneField,
                                                                 QStringList taken) {
    QPointer<TillMpesaPayments> self(this);
    for (const auto& c : collections_)
        if (c.state == MpesaCollection::State::paid && sameAmount(c.amount, amount) &&
            !taken.contains(c.checkoutRequestId))
            co_return c.result;

    QString id;
    for (const auto& c : collections_) {
        if (c.state == MpesaCollection::State::waiting && !*c.cancelled && sameAmount(c.amount, amount) &&
            !taken.contains(c.checkoutRequestId)) {
            id = c.checkoutRequestId;
            break;
        }
    }

    const QString money = store_.formatMoney(amount);
    if (id.isEmpty()) {
        QString phone = phoneField;
        if (phone.isEmpty()) {
            auto ask = view_.askForPhone();
            phone = co_await std::move(ask);
            if (!self || phone.isEmpty()) co_return std::nullopt;
        }
        CustomerDisplayService::updateCart(Json::array(), money, promptLines(money, phone));
        const QString title = QStringLiteral("Initiating M-PESA STK Push (KSh %1)...").arg(numberText(amount));
        const QString hint = QStringLiteral("Please check phone %1 and enter PIN").arg(phone);
        view_.showStkInitiating(title, hint);
        const QString reference = _nextReference();
        auto push = mpesa_.initiateStkPush(phone, reference, amount);
        const MpesaResponse response = co_await std::move(push);
        if (!self) co_return std::nullopt;
        view_.closeStkInitiating();
        const QString checkoutId =
            response.data ? textOr(*response.data, "checkout_request_id", QString()) : QString();
        if (!response.success || checkoutId.isEmpty()) {
            _resetDisplay();
            const QString message = QStringLiteral("STK Error: ") + response.message;
            view_.showToast(message, true);
            co_return std::nullopt;
        }
        id = checkoutId;
        MpesaCollection collection;
        collection.checkoutRequestId = id;
        collection.amount = amount;
        collection.phone = phone;
        const auto cancelled = collection.cancelled;
        collections_.append(collection);
        startDetached(_follow(id, cancelled), QStringLiteral("M-Pesa status follow-up failed:"));
    }

    // A checkout that stopped waiting may still be parked on this prompt: only the latest
    // waiter speaks when it settles.
    const auto ticket = std::make_shared<int>(0);
    waiters_[id] = ticket;
    waitingFor_ = id;
    view_.showStkWaiting(QStringLiteral("Total: KSh ") + money);
    while (true) {
        const MpesaCollection* c = _find(id);
        if (!c || c->state != MpesaCollection::State::waiting) break;
        auto next = qCoro(this, &TillMpesaPayments::settled);
        co_await std::move(next);
        if (!self) co_return std::nullopt;
    }
    const MpesaCollection* c = _find(id);
    if (!c) co_return std::nullopt;
    const bool latest = waiters_.value(id) == ticket;
    if (!latest) co_return c->result;
    waiters_.remove(id);
    const bool cancelled = *c->cancelled;
    if (waitingFor_ == id) waitingFor_.clear();
    if (!cancelled && view_.isShown()) view_.closeStkWaiting();
    if (c->state == MpesaCollection::State::paid) co_return c->result;
    _resetDisplay();
    view_.showToast(QStringLiteral("Payment failed, cancelled or timed out."), true);
    co_return std::nullopt;
}
