#pragma once
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "support/date_time.h"
#include "support/json.h"
#include "support/pausable_limit.h"

class CheckoutView;
class InventoryProvider;
class MpesaService;

// What one M-Pesa collection hands the sale.
struct StkResult {
    QString checkoutRequestId;
    QString mpesaReceipt;  // "N/A" when the back end gave none
    QString phone;         // the paying phone: the back end's, else the one the push went to

    bool operator==(const StkResult&) const = default;
};

// One payment prompt sent for a cart, from the moment it went out. Kept in the store
// ("mpesa_prompts") until a sale takes it or the back end says it failed.
struct MpesaCollection {
    enum class State {
        waiting,  // its status is being followed
        paid,
        refused,  // the back end said failed or cancelled: no money was taken
        unknown,  // the following stopped (tries used up, the cashier's cancel) without a final word
        unsent,   // the send got no answer: it may be on the phone, and has no checkout id to ask by
    };
    QString checkoutRequestId;  // empty while unsent
    QString reference;          // the one it was sent with
    QString cartId;             // the cart it was sent for (PosScreenState::cartId)
    double amount = 0;
    QString phone;  // the phone the push went to
    DateTime sentAt;
    State state = State::waiting;
    std::optional<StkResult> result;  // once paid
    qint64 keptId = 0;                // its row in the store; 0 until written
    quint64 serial = 0;               // tells it apart in this run, with or without a checkout id
    // The running follow's stop flag; a new follow gets a new one.
    std::shared_ptr<bool> cancelled = std::make_shared<bool>(false);
};

// The M-Pesa payments at the till. Money taken must never be lost, taken twice or booked to
// another customer's sale, so every prompt is kept, with the cart it was sent for, from before
// it leaves until a sale takes it: its status is followed to the end even when the checkout
// stops waiting, and a later checkout of the same cart takes a paid prompt (or joins one still
// waiting) instead of sending a new one. A prompt the till gave up on may still be paid by the
// customer: it stays unknown, and no new prompt goes out for the cart until the back end has
// been asked about it once more. Before a prompt goes to a phone, every payment from that phone
// that no sale has taken is shown to the cashier, whatever its amount, and a prompt not settled
// or sent without an answer needs the cashier's word before another goes. A payment the till
// learns of while nobody waits for it is told to the cashier at once, wherever its cart is.
class TillMpesaPayments : public QObject {
    Q_OBJECT
public:
    // Takes in the prompts kept in the store and asks the back end about them.
    TillMpesaPayments(InventoryProvider& store, MpesaService& mpesa, CheckoutView& view, QObject* parent = nullptr);
    ~TillMpesaPayments() override;

    // The cart now at the till: a late payment of another cart is told as not at the till.
    void setOpenCart(std::function<QString()> openCart) { openCart_ = std::move(openCart); }

    // Collects `amount` for the cart: a paid prompt of the cart of that amount not in `taken`
    // is used at once (and the cashier told it was received); a waiting one is joined;
    // otherwise a new prompt goes to phoneField (or the phone asked for), unless an earlier
    // prompt of the cart is still unknown or open at another amount, or the cashier does not
    // let it go after the phone's earlier prompts. Nothing comes back when the payment did not
    // happen; the cashier has been told why. `limit` (optional) stands still while the cashier
    // is asked; once it is over nothing more goes out and nobody waits.
    QCoro::Task<std::optional<StkResult>> collect(QString cartId, double amount, QString phoneField,
                                                  QStringList taken, PausableLimit* limit = nullptr);

    // Asks the back end once about every prompt of the cart whose outcome is unknown: paid and
    // refused settle it, a pending one is followed again, no answer leaves it unknown.
    QCoro::Task<> askUnknown(QString cartId);
    // The same for every prompt whose outcome is unknown, whatever its cart; a payment found is
    // told to the cashier.
    QCoro::Task<> askAllUnknown();
    // A paid prompt of the cart that the M-Pesa amounts of a checkout do not take (each amount
    // takes one paid prompt of the same amount), or none.
    const MpesaCollection* paidLeftOver(const QString& cartId, QList<double> stkAmounts) const;
    // The cart's prompts the customer may still pay: waiting, unknown or sent without an answer.
    QList<MpesaCollection> openPrompts(const QString& cartId) const;

    // The waiting dialog's "CANCEL POLLING": stops following the prompt being waited for; its
    // outcome is unknown until asked again.
    void cancelPolling();
    // The checkout stopped waiting (its limit): the prompt is still followed, and its payment
    // told when it comes.
    void stopWaiting();

    const QList<MpesaCollection>& collections() const { return collections_; }
    bool isWaiting() const { return !waitingFor_.isEmpty(); }
    // After a sale is recorded (the store dropped the prompts it names in the same write): the
    // prompts it took, and the refused ones nobody waits for any more, are forgotten here.
    void recorded(const QStringList& takenIds);
    // The cashier gave a paid prompt's money back: written to the audit log and forgotten.
    void markRefunded(quint64 serial);
    // The store was replaced (a restore): the kept prompts are read again and asked about.
    void reloadKept();
    // Forgets every prompt, here and in the store.
    void clear();

signals:
    void settled(const QString& checkoutRequestId);

private:
    MpesaCollection* _find(const QString& checkoutRequestId);
    MpesaCollection* _findSerial(quint64 serial);
    QString _nextReference();
    void _startFollow(MpesaCollection& collection);
    void _stopFollows();
    QCoro::Task<> _follow(QString checkoutRequestId, std::shared_ptr<bool> cancelled);
    // tell: a payment found is told to the cashier (nobody else takes it up). followedToo: the
    // prompts being followed that no checkout waits on are asked at once as well.
    QCoro::Task<> _askUnknown(std::function<bool(const MpesaCollection&)> which, bool tell, bool followedToo = false);
    void _paid(MpesaCollection& collection, const Json& data);
    void _refused(MpesaCollection& collection);
    // Tells the cashier of a payment nobody waits for; one whose cart is not at the till can
    // be marked refunded there.
    void _tellPaid(const MpesaCollection& collection);
    QCoro::Task<> _offerRefund(quint64 serial, QString title, QString text);
    // Writes the prompt's row (a refused one is dropped); a failed write is logged, never thrown.
    void _keep(MpesaCollection& collection);
    void _drop(MpesaCollection& collection);
    void _forget(quint64 serial);
    void _loadKept();
    void _askKeptAtStart();
    // What the earlier prompts to a phone leave a new prompt: a paid one the cashier took for
    // this sale, the cashier's stop, or the way clear.
    struct PhoneCheck {
        bool go = true;
        std::optional<StkResult> took;
    };
    QCoro::Task<PhoneCheck> _checkPhone(QString cartId, double amount, QString phone, QStringList taken,
                                        QPointer<PausableLimit> limit);
    // The questions of the check; offered: the payments shown to the cashier in it.
    QCoro::Task<PhoneCheck> _askAboutPhone(QString cartId, double amount, QString phone, QStringList taken,
                                           QPointer<PausableLimit> limit, QSet<quint64>& offered);
    QString _whenText(const DateTime& at) const;
    void _resetDisplay();

    InventoryProvider& store_;
    MpesaService& mpesa_;
    CheckoutView& view_;
    std::function<QString()> openCart_;
    QList<MpesaCollection> collections_;
    bool ending_ = false;  // set first in the destructor: a follow that ends then speaks for nothing
    QString waitingFor_;  // the prompt the waiting dialog shows
    QHash<QString, std::shared_ptr<int>> waiters_;  // the latest waiter of each prompt
    QSet<QString> checkedPhones_;  // phones whose earlier prompts the cashier is being asked about
    QList<quint64> heldBack_;       // payments from those phones not told yet
    qint64 lastReferenceMs_ = 0;
    quint64 lastSerial_ = 0;
};
