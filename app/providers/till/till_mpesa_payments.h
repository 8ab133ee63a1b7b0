#pragma once
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "support/json.h"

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

// One payment prompt sent for the sale in progress, from the back end's acceptance on.
struct MpesaCollection {
    enum class State {
        waiting,  // its status is being followed
        paid,
        refused,  // the back end said failed or cancelled: no money was taken
        unknown,  // the following stopped (tries used up, the cashier's cancel) without a final word
    };
    QString checkoutRequestId;
    double amount = 0;
    QString phone;  // the phone the push went to
    State state = State::waiting;
    std::optional<StkResult> result;  // once paid
    // The running follow's stop flag; a new follow gets a new one.
    std::shared_ptr<bool> cancelled = std::make_shared<bool>(false);
};

// The M-Pesa payments of the sale in progress. Money taken must never be lost or taken twice,
// so every accepted prompt is kept here until the sale is recorded: its status is followed to
// the end even when the checkout stops waiting, and a later checkout of the same sale takes a
// paid prompt (or joins one still waiting) instead of sending a new one. A prompt the till gave
// up on may still be paid by the customer: it stays unknown, and no new prompt goes out for the
// sale until the back end has been asked about it once more.
class TillMpesaPayments : public QObject {
    Q_OBJECT
public:
    TillMpesaPayments(InventoryProvider& store, MpesaService& mpesa, CheckoutView& view, QObject* parent = nullptr);
    ~TillMpesaPayments() override;

    // Collects `amount`: a paid prompt of that amount not in `taken` is used at once (and the
    // cashier told it was received); a waiting
    // one is joined; otherwise a new prompt goes to phoneField (or the phone asked for), unless
    // an earlier prompt is still unknown or open at another amount. Nothing comes back when the
    // payment did not happen; the cashier has been told why.
    QCoro::Task<std::optional<StkResult>> collect(double amount, QString phoneField, QStringList taken);

    // Asks the back end once about every prompt whose outcome is unknown: paid and refused
    // settle it, a pending one is followed again, no answer leaves it unknown.
    QCoro::Task<> askUnknown();
    // A paid prompt that the M-Pesa amounts of a checkout do not take (each amount takes one
    // paid prompt of the same amount), or none.
    const MpesaCollection* paidLeftOver(QList<double> stkAmounts) const;

    // The waiting dialog's "CANCEL POLLING": stops following the prompt being waited for; its
    // outcome is unknown until asked again.
    void cancelPolling();

    const QList<MpesaCollection>& collections() const { return collections_; }
    bool isWaiting() const { return !waitingFor_.isEmpty(); }
    // After the sale is recorded: the prompts belong to it and are forgotten here.
    void clear();

signals:
    void settled(const QString& checkoutRequestId);

private:
    MpesaCollection* _find(const QString& checkoutRequestId);
    QString _nextReference();
    void _startFollow(MpesaCollection& collection);
    QCoro::Task<> _follow(QString checkoutRequestId, std::shared_ptr<bool> cancelled);
    void _paid(MpesaCollection& collection, const Json& data);
    void _resetDisplay();

    InventoryProvider& store_;
    MpesaService& mpesa_;
    CheckoutView& view_;
    QList<MpesaCollection> collections_;
    QString waitingFor_;  // the prompt the waiting dialog shows
    QHash<QString, std::shared_ptr<int>> waiters_;  // the latest waiter of each prompt
    qint64 lastReferenceMs_ = 0;
};
