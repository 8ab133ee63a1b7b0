#include "providers/till/till_mpesa_payments.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <algorithm>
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
    const QString id = waitingFor_;
    waitingFor_.clear();
    view_.closeStkWaiting();
    MpesaCollection* c = _find(id);
    if (!c) return;
    *c->cancelled = true;
    if (c->state != MpesaCollection::State::waiting) return;
    c->state = MpesaCollection::State::unknown;
    emit settled(id);  // the checkout stops waiting now, not at the poller's next check
}

void TillMpesaPayments::_startFollow(MpesaCollection& collection) {
    *collection.cancelled = true;  // a follow still running for it stops at its next check
    collection.cancelled = std::make_shared<bool>(false);
    collection.state = MpesaCollection::State::waiting;
    startDetached(_follow(collection.checkoutRequestId, collection.cancelled),
                  QStringLiteral("M-Pesa status follow-up failed:"));
}

void TillMpesaPayments::_paid(MpesaCollection& c, const Json& data) {
    c.state = MpesaCollection::State::paid;
    c.result = StkResult{c.checkoutRequestId, textOr(data, "mpesa_receipt", QStringLiteral("N/A")),
                         textOr(data, "phone", c.phone)};
}

QCoro::Task<> TillMpesaPayments::_follow(QString checkoutRequestId, std::shared_ptr<bool> cancelled) {
    QPointer<TillMpesaPayments> self(this);
    auto follow = mpesa_.followTransaction(checkoutRequestId, [cancelled] { return *cancelled; });
    const MpesaStatus status = co_await std::move(follow);
    if (!self) co_return;
    MpesaCollection* c = _find(checkoutRequestId);
    if (!c || c->state == MpesaCollection::State::paid) co_return;  // recorded, dropped or settled
    if (status.state == MpesaStatus::State::paid) {
        const bool givenUp = c->state == MpesaCollection::State::unknown;
        _paid(*c, status.data);
        // Nobody waits for it any more: the cashier hears of it now.
        if (givenUp && view_.isShown())
            view_.showToast(QStringLiteral("M-Pesa payment received: %1. Press CHECKOUT to complete the sale.")
                                .arg(c->result->mpesaReceipt),
                            false);
    } else if (c->cancelled != cancelled) {
        co_return;  // a newer follow speaks for it
    } else if (status.state == MpesaStatus::State::refused) {
        c->state = MpesaCollection::State::refused;
    } else {
        c->state = MpesaCollection::State::unknown;
    }
    emit settled(checkoutRequestId);
}

QCoro::Task<> TillMpesaPayments::askUnknown() {
    QPointer<TillMpesaPayments> self(this);
    QStringList ids;
    for (const auto& c : collections_)
        if (c.state == MpesaCollection::State::unknown) ids << c.checkoutRequestId;
    for (const auto& id : ids) {
        auto ask = mpesa_.checkTransactionStatus(id);
        const MpesaStatus status = co_await std::move(ask);
        if (!self) co_return;
        MpesaCollection* c = _find(id);
        if (!c || c->state != MpesaCollection::State::unknown) continue;
        switch (status.state) {
        case MpesaStatus::State::paid:
            _paid(*c, status.data);
            break;
        case MpesaStatus::State::refused:
            c->state = MpesaCollection::State::refused;
            break;
        case MpesaStatus::State::pending:
            _startFollow(*c);  // the prompt may still be on the customer's phone
            break;
        case MpesaStatus::State::unknown:
            break;
        }
    }
}

const MpesaCollection* TillMpesaPayments::paidLeftOver(QList<double> stkAmounts) const {
    for (const auto& c : collections_) {
        if (c.state != MpesaCollection::State::paid) continue;
        const auto match = std::find_if(stkAmounts.begin(), stkAmounts.end(),
                                        [&](double amount) { return sameAmount(amount, c.amount); });
        if (match == stkAmounts.end()) return &c;
        stkAmounts.erase(match);
    }
    return nullptr;
}

QCoro::Task<std::optional<StkResult>> TillMpesaPayments::collect(double amount, QString phoneField,
                                                                 QStringList taken) {
    QPointer<TillMpesaPayments> self(this);
    for (const auto& c : collections_) {
        if (c.state == MpesaCollection::State::paid && sameAmount(c.amount, amount) &&
            !taken.contains(c.checkoutRequestId)) {
            view_.showToast(QStringLiteral("M-Pesa payment received: %1").arg(c.result->mpesaReceipt), false);
            co_return c.result;
        }
    }

    QString id;
    bool unsettled = false;  // a prompt the customer may still pay, at another amount or unknown
    for (const auto& c : collections_) {
        if (taken.contains(c.checkoutRequestId)) continue;
        if (c.state == MpesaCollection::State::waiting && sameAmount(c.amount, amount)) {
            if (id.isEmpty()) id = c.checkoutRequestId;
        } else if (c.state == MpesaCollection::State::waiting || c.state == MpesaCollection::State::unknown) {
            unsettled = true;
        }
    }

    const QString money = store_.formatMoney(amount);
    if (id.isEmpty()) {
        if (unsettled) {
            // A second prompt could take the money twice.
            view_.showToast(QStringLiteral("Last M-Pesa payment not confirmed yet. Try again in a moment."), true);
            co_return std::nullopt;
        }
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
        collections_.append(collection);
        _startFollow(collections_.last());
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
