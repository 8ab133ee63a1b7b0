#include "providers/till/till_mpesa_payments.h"

#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QDebug>
#include <algorithm>
#include <cmath>

#include "providers/till/checkout_view.h"
#include "providers/store/inventory_provider.h"
#include "providers/store/pending_cart.h"
#include "services/database/database_service.h"
#include "services/display/customer_display_service.h"
#include "services/cloud/mpesa_service.h"
#include "support/app_error.h"
#include "models/enums.h"
#include "support/async.h"
#include "support/clock.h"
#include "support/number_text.h"
#include "support/signal_wait.h"

namespace {

bool sameAmount(double a, double b) { return std::abs(a - b) < 0.005; }

QString textOr(const Json& data, const char* key, const QString& fallback) {
    const auto it = data.find(key);
    if (it == data.end() || !it->is_string()) return fallback;
    return qstr(it->get<std::string>());
}

// The same phone however it was typed: "0712 345 678", "+254712345678" and "254712345678".
QString phoneKey(const QString& phone) {
    QString digits;
    for (const QChar ch : phone)
        if (ch.isDigit()) digits += ch;
    if (digits.size() == 10 && digits.startsWith(QLatin1Char('0'))) return QStringLiteral("254") + digits.mid(1);
    if (digits.size() == 9 && (digits.startsWith(QLatin1Char('7')) || digits.startsWith(QLatin1Char('1'))))
        return QStringLiteral("254") + digits;
    return digits;
}

const char* stateWord(MpesaCollection::State state) {
    switch (state) {
    case MpesaCollection::State::waiting: return "waiting";
    case MpesaCollection::State::paid: return "paid";
    case MpesaCollection::State::refused: return "refused";
    case MpesaCollection::State::unknown: return "unknown";
    case MpesaCollection::State::unsent: return "unsent";
    }
    return "unknown";
}

QString promptLines(const QString& money, const QString& phone) {
    return QStringLiteral("PAYING KSh %1\nFROM %2\nPLEASE INPUT MPESA PIN").arg(money, phone);
}

}  // namespace

TillMpesaPayments::TillMpesaPayments(InventoryProvider& store, MpesaService& mpesa, CheckoutView& view,
                                     QObject* parent)
    : QObject(parent), store_(store), mpesa_(mpesa), view_(view) {
    _loadKept();
    // Money that no sale took is told each time the till starts, until it is used or given back.
    QTimer::singleShot(0, this, [this] {
        QList<quint64> paid;
        for (const auto& c : collections_)
            if (c.state == MpesaCollection::State::paid) paid << c.serial;
        for (const quint64 serial : paid)
            if (const MpesaCollection* c = _findSerial(serial)) _tellPaid(*c);
    });
    _askKeptAtStart();
    // The restored store holds the live prompts again, with their ids: they are read anew.
    connect(&store_, &InventoryProvider::storeRestored, this, &TillMpesaPayments::reloadKept);
}

TillMpesaPayments::~TillMpesaPayments() {
    // Follows still pausing end here, not at their next poll after this is gone.
    ending_ = true;
    _stopFollows();
}

void TillMpesaPayments::_stopFollows() {
    for (auto& c : collections_) {
        *c.cancelled = true;
        mpesa_.stopFollowing(c.checkoutRequestId);
    }
}

void TillMpesaPayments::_askKeptAtStart() {
    // A prompt kept from before may have been paid or refused since: the back end is asked
    // once the till is up.
    bool anyUnknown = false;
    for (const auto& c : collections_) anyUnknown = anyUnknown || c.state == MpesaCollection::State::unknown;
    if (anyUnknown)
        QTimer::singleShot(0, this, [this] {
            startDetached(askAllUnknown(), QStringLiteral("M-Pesa status check of kept prompts failed:"));
        });
}

void TillMpesaPayments::reloadKept() {
    _stopFollows();
    collections_.clear();
    waiters_.clear();
    const QString waiting = waitingFor_;
    waitingFor_.clear();
    _loadKept();
    if (!waiting.isEmpty()) {
        view_.closeStkWaiting();
        emit settled(waiting);  // a checkout waiting on it ends: the prompt is asked about again
    }
    _askKeptAtStart();
}

void TillMpesaPayments::_loadKept() {
    std::vector<Json> rows;
    try {
        rows = DatabaseService::instance().keptMpesaPrompts();
    } catch (const std::exception& e) {
        qWarning().noquote() << "Kept M-Pesa prompts unreadable:" << errorText(e);
        return;
    }
    const auto text = [](const Json& row, const char* key) {
        const auto it = row.find(key);
        return it != row.end() && it->is_string() ? qstr(it->get<std::string>()) : QString();
    };
    for (const auto& row : rows) {
        MpesaCollection c;
        c.keptId = row.value("id", qint64(0));
        c.serial = ++lastSerial_;
        c.cartId = text(row, "cartId");
        c.amount = row.value("amount", 0.0);
        c.phone = text(row, "phone");
        c.reference = text(row, "reference");
        c.checkoutRequestId = text(row, "checkoutRequestId");
        if (const auto when = DateTime::parse(text(row, "dateTime"))) c.sentAt = *when;
        const QString status = text(row, "status");
        if (status == QLatin1String("unsent") || c.checkoutRequestId.isEmpty()) {
            c.state = MpesaCollection::State::unsent;
        } else if (status == QLatin1String("paid")) {
            c.state = MpesaCollection::State::paid;
            const QString receipt = text(row, "mpesaReceipt");
            const QString paidPhone = text(row, "paidPhone");
            c.result = StkResult{c.checkoutRequestId, receipt.isEmpty() ? QStringLiteral("N/A") : receipt,
                                 paidPhone.isEmpty() ? c.phone : paidPhone};
        } else {
            c.state = MpesaCollection::State::unknown;  // nobody follows it since the last run
        }
        *c.cancelled = true;
        collections_.append(c);
    }
}

void TillMpesaPayments::_keep(MpesaCollection& c) {
    if (c.state == MpesaCollection::State::refused) {
        _drop(c);
        return;
    }
    Json row = Json::object();
    row["cartId"] = str(c.cartId);
    row["amount"] = c.amount;
    row["phone"] = str(c.phone);
    row["reference"] = str(c.reference);
    row["checkoutRequestId"] = c.checkoutRequestId.isEmpty() ? Json(nullptr) : Json(str(c.checkoutRequestId));
    row["status"] = stateWord(c.state);
    row["mpesaReceipt"] = c.result ? Json(str(c.result->mpesaReceipt)) : Json(nullptr);
    row["paidPhone"] = c.result ? Json(str(c.result->phone)) : Json(nullptr);
    row["dateTime"] = str(c.sentAt.toIso());
    try {
        c.keptId = DatabaseService::instance().keepMpesaPrompt(c.keptId, row);
    } catch (const std::exception& e) {
        qWarning().noquote() << "M-Pesa prompt not kept:" << errorText(e);
    }
}

void TillMpesaPayments::_drop(MpesaCollection& c) {
    if (c.keptId == 0) return;
    try {
        DatabaseService::instance().dropMpesaPrompt(c.keptId);
        c.keptId = 0;
    } catch (const std::exception& e) {
        qWarning().noquote() << "M-Pesa prompt not dropped:" << errorText(e);
    }
}

MpesaCollection* TillMpesaPayments::_find(const QString& checkoutRequestId) {
    if (checkoutRequestId.isEmpty()) return nullptr;
    for (auto& c : collections_)
        if (c.checkoutRequestId == checkoutRequestId) return &c;
    return nullptr;
}

MpesaCollection* TillMpesaPayments::_findSerial(quint64 serial) {
    for (auto& c : collections_)
        if (c.serial == serial) return &c;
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

void TillMpesaPayments::recorded(const QStringList& takenIds) {
    for (qsizetype i = collections_.size() - 1; i >= 0; --i) {
        MpesaCollection& c = collections_[i];
        const bool taken = !c.checkoutRequestId.isEmpty() && takenIds.contains(c.checkoutRequestId);
        if (!taken && c.state != MpesaCollection::State::refused) continue;
        *c.cancelled = true;
        _drop(c);  // the sale's own write dropped it already; this is cheap and sure
        collections_.removeAt(i);
    }
    waitingFor_.clear();
}

void TillMpesaPayments::clear() {
    for (auto& c : collections_) {
        *c.cancelled = true;
        _drop(c);
    }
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
    mpesa_.stopFollowing(id);  // ends its pause now; a status request under way still answers
    if (c->state != MpesaCollection::State::waiting) return;
    c->state = MpesaCollection::State::unknown;
    _keep(*c);
    emit settled(id);  // the checkout stops waiting now, not at the poller's next check
}

void TillMpesaPayments::stopWaiting() {
    const QString id = waitingFor_;
    if (id.isEmpty()) return;
    waitingFor_.clear();
    waiters_.remove(id);
    view_.closeStkWaiting();
    _resetDisplay();
    emit settled(id);  // the waiting checkout ends; the follow goes on
}

void TillMpesaPayments::_forget(quint64 serial) {
    for (qsizetype i = 0; i < collections_.size(); ++i) {
        if (collections_[i].serial != serial) continue;
        *collections_[i].cancelled = true;
        mpesa_.stopFollowing(collections_[i].checkoutRequestId);
        _drop(collections_[i]);
        collections_.removeAt(i);
        return;
    }
}

void TillMpesaPayments::markRefunded(quint64 serial) {
    const MpesaCollection* c = _findSerial(serial);
    if (!c || c->state != MpesaCollection::State::paid || !c->result) return;
    const QString details = QStringLiteral("M-Pesa payment %1 of KSh %2 from %3 (sent %4) refunded to the customer")
                                .arg(c->result->mpesaReceipt, store_.formatMoney(c->amount), c->result->phone,
                                     c->sentAt.toIso());
    try {
        store_.logAudit(AuditAction::mpesaRefunded, details);
    } catch (const std::exception& e) {
        // Unwritten, the refund is not done: the payment stays kept.
        view_.showToast(QStringLiteral("Refund not recorded: ") + errorText(e), true);
        return;
    }
    _forget(serial);
}

QString TillMpesaPayments::_whenText(const DateTime& at) const {
    const DateTime now = Clock::instance().now();
    if (at.format(QStringLiteral("yyyy-MM-dd")) == now.format(QStringLiteral("yyyy-MM-dd")))
        return QStringLiteral("today at ") + at.format(QStringLiteral("HH:mm"));
    return QStringLiteral("on ") + at.format(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" at ") +
           at.format(QStringLiteral("HH:mm"));
}

void TillMpesaPayments::_tellPaid(const MpesaCollection& c) {
    if (ending_ || !view_.isShown() || !c.result) return;
    if (checkedPhones_.contains(phoneKey(c.phone))) {
        if (!heldBack_.contains(c.serial)) heldBack_ << c.serial;  // the check offers it, or tells it at its end
        return;
    }
    const QString title = QStringLiteral("M-Pesa Payment Received");
    const QString paid = QStringLiteral("KSh %1 was paid from %2 (%3).")
                             .arg(store_.formatMoney(c.amount), c.result->phone, c.result->mpesaReceipt);
    if (openCart_ && openCart_() == c.cartId) {
        view_.tell(title, paid + QStringLiteral(" Press CHECKOUT to complete the sale."));
        return;
    }
    const auto& held = store_.pendingCarts();
    if (std::any_of(held.begin(), held.end(), [&](const PendingCart& cart) { return cart.id == c.cartId; })) {
        view_.tell(title, paid + QStringLiteral(" Its cart is on hold: recall it and press CHECKOUT to complete the sale."));
        return;
    }
    startDetached(_offerRefund(c.serial, title,
                               paid + QStringLiteral(" Its cart is not at the till. If that sale was paid another way, "
                                                     "give the money back and mark it refunded; otherwise it completes "
                                                     "that cart's sale, or is offered when this phone pays again.")),
                  QStringLiteral("M-Pesa payment notice failed:"));
}

QCoro::Task<> TillMpesaPayments::_offerRefund(quint64 serial, QString title, QString text) {
    QPointer<TillMpesaPayments> self(this);
    auto question = view_.choose(title, text, {QStringLiteral("MARK REFUNDED"), QStringLiteral("OK")});
    const int answer = co_await std::move(question);
    if (!self || ending_ || answer != 0) co_return;
    markRefunded(serial);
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
    _keep(c);
}

void TillMpesaPayments::_refused(MpesaCollection& c) {
    c.state = MpesaCollection::State::refused;
    _drop(c);  // no money was taken: nothing to keep
}

QCoro::Task<> TillMpesaPayments::_follow(QString checkoutRequestId, std::shared_ptr<bool> cancelled) {
    QPointer<TillMpesaPayments> self(this);
    auto follow = mpesa_.followTransaction(checkoutRequestId, [cancelled] { return *cancelled; });
    const MpesaStatus status = co_await std::move(follow);
    if (!self || ending_) co_return;
    MpesaCollection* c = _find(checkoutRequestId);
    if (!c || c->state == MpesaCollection::State::paid) co_return;  // recorded, dropped or settled
    if (status.state == MpesaStatus::State::paid) {
        _paid(*c, status.data);
        // Nobody waits for it: the cashier hears of it now, wherever its cart is.
        if (!waiters_.contains(checkoutRequestId)) _tellPaid(*c);
    } else if (c->cancelled != cancelled) {
        co_return;  // a newer follow speaks for it
    } else if (status.state == MpesaStatus::State::refused) {
        _refused(*c);
    } else {
        c->state = MpesaCollection::State::unknown;
        _keep(*c);
    }
    emit settled(checkoutRequestId);
}

QCoro::Task<> TillMpesaPayments::askUnknown(QString cartId) {
    // The checkout that asks takes a payment found, or stops on it.
    return _askUnknown([cartId](const MpesaCollection& c) { return c.cartId == cartId; }, false);
}

QCoro::Task<> TillMpesaPayments::askAllUnknown() {
    return _askUnknown([](const MpesaCollection&) { return true; }, true);
}

QCoro::Task<> TillMpesaPayments::_askUnknown(std::function<bool(const MpesaCollection&)> which, bool tell,
                                             bool followedToo) {
    QPointer<TillMpesaPayments> self(this);
    // A followed prompt is asked here only while no checkout waits on it: a waiter takes its
    // payment from the follow.
    const auto asked = [&](const MpesaCollection& c) {
        return c.state == MpesaCollection::State::unknown ||
               (followedToo && c.state == MpesaCollection::State::waiting && !waiters_.contains(c.checkoutRequestId));
    };
    QStringList ids;
    for (const auto& c : collections_)
        if (!c.checkoutRequestId.isEmpty() && asked(c) && which(c)) ids << c.checkoutRequestId;
    for (const auto& id : ids) {
        auto ask = mpesa_.checkTransactionStatus(id);
        const MpesaStatus status = co_await std::move(ask);
        if (!self) co_return;
        MpesaCollection* c = _find(id);
        if (!c || !asked(*c)) continue;
        const bool followed = c->state == MpesaCollection::State::waiting;
        if (followed && (status.state == MpesaStatus::State::paid || status.state == MpesaStatus::State::refused)) {
            // Settled here: its follow ends without a word of its own.
            *c->cancelled = true;
            c->cancelled = std::make_shared<bool>(true);
            mpesa_.stopFollowing(id);
        }
        switch (status.state) {
        case MpesaStatus::State::paid:
            _paid(*c, status.data);
            if (tell) _tellPaid(*c);
            break;
        case MpesaStatus::State::refused:
            _refused(*c);
            break;
        case MpesaStatus::State::pending:
            if (!followed) _startFollow(*c);  // the prompt may still be on the customer's phone
            break;
        case MpesaStatus::State::unknown:
            break;
        }
    }
}

const MpesaCollection* TillMpesaPayments::paidLeftOver(const QString& cartId, QList<double> stkAmounts) const {
    for (const auto& c : collections_) {
        if (c.cartId != cartId || c.state != MpesaCollection::State::paid) continue;
        const auto match = std::find_if(stkAmounts.begin(), stkAmounts.end(),
                                        [&](double amount) { return sameAmount(amount, c.amount); });
        if (match == stkAmounts.end()) return &c;
        stkAmounts.erase(match);
    }
    return nullptr;
}

QList<MpesaCollection> TillMpesaPayments::openPrompts(const QString& cartId) const {
    QList<MpesaCollection> open;
    for (const auto& c : collections_)
        if (c.cartId == cartId && (c.state == MpesaCollection::State::waiting ||
                                   c.state == MpesaCollection::State::unknown ||
                                   c.state == MpesaCollection::State::unsent))
            open << c;
    return open;
}

QCoro::Task<TillMpesaPayments::PhoneCheck> TillMpesaPayments::_checkPhone(QString cartId, double amount,
                                                                            QString phone, QStringList taken,
                                                                            QPointer<PausableLimit> limit) {
    QPointer<TillMpesaPayments> self(this);
    // A payment from this phone that comes while the cashier is asked about it is offered by
    // the check itself: a notice beside the question could have the customer at the till
    // refunded. What the check did not offer is told once it ends.
    const QString key = phoneKey(phone);
    checkedPhones_.insert(key);
    QSet<quint64> offered;
    auto check = _askAboutPhone(cartId, amount, phone, taken, limit, offered);
    const PhoneCheck result = co_await std::move(check);
    if (!self) co_return result;
    checkedPhones_.remove(key);
    QList<quint64> untold;
    heldBack_.removeIf([&](quint64 serial) {
        const MpesaCollection* c = _findSerial(serial);
        if (c && phoneKey(c->phone) != key) return false;
        if (c && !offered.contains(serial)) untold << serial;
        return true;
    });
    for (const quint64 serial : untold) {
        const MpesaCollection* c = _findSerial(serial);
        if (c && c->state == MpesaCollection::State::paid) _tellPaid(*c);
    }
    co_return result;
}

QCoro::Task<TillMpesaPayments::PhoneCheck> TillMpesaPayments::_askAboutPhone(QString cartId, double amount,
                                                                               QString phone, QStringList taken,
                                                                               QPointer<PausableLimit> limit,
                                                                               QSet<quint64>& offered) {
    QPointer<TillMpesaPayments> self(this);
    const bool limited = !limit.isNull();
    const auto ended = [&] { return !self || (limited && (!limit || limit->isOver())); };
    const QString key = phoneKey(phone);
    const auto samePhone = [key](const MpesaCollection& c) { return phoneKey(c.phone) == key; };
    // A send without an answer may be on its phone: one to this phone, or one of this cart to
    // whatever phone the customer gave before.
    const auto unsentHere = [&](const MpesaCollection& c) {
        return c.state == MpesaCollection::State::unsent && (samePhone(c) || c.cartId == cartId);
    };
    auto ask = _askUnknown([&](const MpesaCollection& c) { return c.cartId != cartId && samePhone(c); }, false);
    co_await std::move(ask);
    if (ended()) co_return PhoneCheck{false, std::nullopt};

    for (;;) {
        // Every payment from this phone that no sale has taken is shown, whatever its amount:
        // the cashier says whether it is this customer's, or that it was given back.
        QList<quint64> offers;
        for (const auto& c : collections_)
            if (samePhone(c) && c.state == MpesaCollection::State::paid && !taken.contains(c.checkoutRequestId) &&
                !offered.contains(c.serial))
                offers << c.serial;
        for (const quint64 serial : offers) {
            offered.insert(serial);
            const MpesaCollection* c = _findSerial(serial);
            if (!c || c->state != MpesaCollection::State::paid || !c->result) continue;
            const bool fits = sameAmount(c->amount, amount);
            const QString paid = QStringLiteral("KSh %1 was paid from %2 %3 (%4)")
                                     .arg(store_.formatMoney(c->amount), c->phone, _whenText(c->sentAt),
                                          c->result->mpesaReceipt);
            const QString text = fits ? paid + QStringLiteral(" and no sale has taken it. Is this the same customer?")
                                      : paid + QStringLiteral(" and no sale has taken it. This sale is KSh %1: send a "
                                                              "prompt for it as well?")
                                                   .arg(store_.formatMoney(amount));
            const QStringList buttons =
                fits ? QStringList{QStringLiteral("NOT THIS CUSTOMER"), QStringLiteral("MARK REFUNDED"),
                                   QStringLiteral("USE PAYMENT")}
                     : QStringList{QStringLiteral("CANCEL"), QStringLiteral("MARK REFUNDED"),
                                   QStringLiteral("SEND PROMPT")};
            int answer = -1;
            {
                LimitPause paused(limit);
                auto question = view_.choose(QStringLiteral("M-Pesa Payment Found"), text, buttons);
                answer = co_await std::move(question);
            }
            if (ended()) co_return PhoneCheck{false, std::nullopt};
            MpesaCollection* still = _findSerial(serial);
            const bool stillPaid = still && still->state == MpesaCollection::State::paid;
            if (answer < 0 || (!fits && answer == 0)) co_return PhoneCheck{false, std::nullopt};  // nothing goes
            if (answer == 1) {
                markRefunded(serial);
                if (_findSerial(serial)) co_return PhoneCheck{false, std::nullopt};  // the refund was not written
                continue;
            }
            if (fits && answer == 2 && stillPaid) {
                still->cartId = cartId;  // it belongs to this sale now
                _keep(*still);
                co_return PhoneCheck{true, still->result};
            }
            // Another customer's (or a prompt as well): it stays kept, and is shown again next time.
        }

        // A prompt that may still be paid: another goes only on the cashier's word.
        QStringList unsentTo;
        bool open = false;
        for (const auto& c : collections_) {
            if (unsentHere(c)) {
                if (!unsentTo.contains(c.phone)) unsentTo << c.phone;
            } else if (samePhone(c) && c.cartId != cartId &&
                       (c.state == MpesaCollection::State::waiting || c.state == MpesaCollection::State::unknown)) {
                open = true;
            }
        }
        if (unsentTo.isEmpty() && !open) co_return PhoneCheck{};
        const QString text =
            !unsentTo.isEmpty()
                ? QStringLiteral("The last prompt to %1 got no answer and may have reached the phone. Send another?")
                      .arg(unsentTo.join(QStringLiteral(" and ")))
                : QStringLiteral("A prompt to %1 is not confirmed yet and may still be paid. Send another?").arg(phone);
        bool again = false;
        {
            LimitPause paused(limit);
            auto question = view_.confirm(QStringLiteral("Earlier M-Pesa Prompt"), text, QStringLiteral("SEND AGAIN"));
            again = co_await std::move(question);
        }
        if (ended() || !again) co_return PhoneCheck{false, std::nullopt};
        // The cashier has checked the phone: the sends that got no answer are settled by that word.
        for (qsizetype i = collections_.size() - 1; i >= 0; --i) {
            MpesaCollection& c = collections_[i];
            if (!unsentHere(c)) continue;
            _drop(c);
            collections_.removeAt(i);
        }
        // The customer may have paid while the cashier was asked: the back end is asked once more,
        // and a payment found is offered before anything goes.
        auto askAgain = _askUnknown([&](const MpesaCollection& c) { return samePhone(c); }, false, true);
        co_await std::move(askAgain);
        if (ended()) co_return PhoneCheck{false, std::nullopt};
        const bool paidSince = std::any_of(collections_.begin(), collections_.end(), [&](const MpesaCollection& c) {
            return samePhone(c) && c.state == MpesaCollection::State::paid && !taken.contains(c.checkoutRequestId) &&
                   !offered.contains(c.serial);
        });
        if (!paidSince) co_return PhoneCheck{};
    }
}

QCoro::Task<std::optional<StkResult>> TillMpesaPayments::collect(QString cartId, double amount, QString phoneField,
                                                                 QStringList taken, PausableLimit* limitOrNone) {
    QPointer<TillMpesaPayments> self(this);
    const QPointer<PausableLimit> limit(limitOrNone);
    const bool limited = limitOrNone != nullptr;
    // Once the checkout's limit is over, nothing more goes out and nobody waits here.
    const auto over = [&] { return limited && (!limit || limit->isOver()); };
    for (const auto& c : collections_) {
        if (c.cartId == cartId && c.state == MpesaCollection::State::paid && sameAmount(c.amount, amount) &&
            !taken.contains(c.checkoutRequestId)) {
            view_.showToast(QStringLiteral("M-Pesa payment received: %1").arg(c.result->mpesaReceipt), false);
            co_return c.result;
        }
    }

    QString id;
    bool unsettled = false;  // a prompt the customer may still pay, at another amount or unknown
    for (const auto& c : collections_) {
        if (c.cartId != cartId || taken.contains(c.checkoutRequestId)) continue;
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
            view_.tell(QStringLiteral("M-Pesa"), QStringLiteral("Last M-Pesa payment not confirmed yet. Try again in a moment."));
            co_return std::nullopt;
        }
        QString phone = phoneField;
        if (phone.isEmpty()) {
            LimitPause paused(limit);
            auto ask = view_.askForPhone();
            phone = co_await std::move(ask);
            if (!self || phone.isEmpty()) co_return std::nullopt;
        }
        if (over()) co_return std::nullopt;
        auto check = _checkPhone(cartId, amount, phone, taken, limit);
        const PhoneCheck earlier = co_await std::move(check);
        if (!self) co_return std::nullopt;
        if (earlier.took) {
            view_.showToast(QStringLiteral("M-Pesa payment received: %1").arg(earlier.took->mpesaReceipt), false);
            co_return earlier.took;
        }
        if (!earlier.go || over()) co_return std::nullopt;

        CustomerDisplayService::updateCart(Json::array(), money, promptLines(money, phone));
        const QString title = QStringLiteral("Initiating M-PESA STK Push (KSh %1)...").arg(numberText(amount));
        const QString hint = QStringLiteral("Please check phone %1 and enter PIN").arg(phone);
        view_.showStkInitiating(title, hint);
        // Kept before the request leaves: a send cut off (the program closed or died) may still
        // reach the phone, and the next prompt to it then asks first.
        MpesaCollection sending;
        sending.serial = ++lastSerial_;
        sending.cartId = cartId;
        sending.amount = amount;
        sending.phone = phone;
        sending.reference = _nextReference();
        sending.sentAt = Clock::instance().now();
        sending.state = MpesaCollection::State::unsent;
        collections_.append(sending);
        _keep(collections_.last());
        const quint64 serial = sending.serial;
        auto push = mpesa_.initiateStkPush(phone, sending.reference, amount);
        const MpesaResponse response = co_await std::move(push);
        if (!self) co_return std::nullopt;
        view_.closeStkInitiating();
        MpesaCollection* sent = _findSerial(serial);
        if (!sent) co_return std::nullopt;  // forgotten meanwhile (the store was replaced)
        const QString checkoutId =
            response.data ? textOr(*response.data, "checkout_request_id", QString()) : QString();
        if (!response.success || checkoutId.isEmpty()) {
            _resetDisplay();
            if (response.mayHaveGone) {
                // No answer is no refusal: the customer may be holding this prompt now.
                view_.tell(QStringLiteral("M-Pesa"), QStringLiteral("No answer from M-Pesa. The prompt may have reached %1: "
                                                                    "check the phone before sending another.")
                                                         .arg(phone));
                co_return std::nullopt;
            }
            _forget(serial);  // refused: it went nowhere
            const QString message = QStringLiteral("STK Error: ") + response.message;
            view_.showToast(message, true);
            co_return std::nullopt;
        }
        id = checkoutId;
        sent->checkoutRequestId = id;
        sent->state = MpesaCollection::State::waiting;
        _keep(*sent);
        _startFollow(*sent);
        if (over()) {
            // The checkout has ended: the follow goes on, and its payment is told when it comes.
            _resetDisplay();
            co_return std::nullopt;
        }
    }

    // A checkout that stopped waiting may still be parked on this prompt: only the latest
    // waiter speaks when it settles.
    const auto ticket = std::make_shared<int>(0);
    waiters_[id] = ticket;
    waitingFor_ = id;
    view_.showStkWaiting(QStringLiteral("Total: KSh ") + money);
    while (waiters_.value(id) == ticket) {
        const MpesaCollection* c = _find(id);
        if (!c || c->state != MpesaCollection::State::waiting) break;
        // Two prompts may settle in one turn: a wait that resumes once, whatever comes queued.
        auto next = waitForSignal(this, &TillMpesaPayments::settled);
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
