#pragma once
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

#include "models/pre_order.h"
#include "models/sale.h"
#include "providers/till/checkout_rules.h"
#include "providers/till/sale_receipt.h"
#include "providers/till/split_payment_draft.h"
#include "providers/till/till_mpesa_payments.h"

class CheckoutView;
class InventoryProvider;
class MpesaService;
class PosScreenState;


// The pre-order being handed over at the till, as the checkout needs it.
class OrderHandover {
public:
    virtual ~OrderHandover() = default;
    // None while no order is being handed over.
    virtual const std::optional<PreOrder>& activePreOrder() const = 0;
    virtual bool isOrderFullyValidated() const = 0;
    // The number of the order's items scanned so far (above 0).
    virtual int scannedItemCount() const = 0;
    virtual QCoro::Task<> completePreOrder(qint64 id) = 0;
    virtual void clearActivePreOrder() = 0;
};

// The till's checkout without widgets: the payment choice, the split, the payment checks, the
// M-Pesa collection, the recording of the sale and the print preview. It works on the sale in
// progress (PosScreenState) and asks the screen for dialogs through CheckoutView.
//
// A sale is recorded once: once recorded, a later press only finishes what is left (the
// pre-order's completion, the preview), and the checkout stays disabled while recording runs.
class TillCheckout : public QObject {
    Q_OBJECT
public:
    struct Timing {
        std::chrono::milliseconds paymentLimit{120000};  // each M-Pesa collection
        std::chrono::milliseconds recordLimit{30000};    // recording the sale
    };

    TillCheckout(PosScreenState& state, CheckoutView& view, MpesaService& mpesa, QObject* parent = nullptr);
    TillCheckout(PosScreenState& state, CheckoutView& view, MpesaService& mpesa, Timing timing,
                 QObject* parent = nullptr);
    ~TillCheckout() override;

    // ---- The panel ----
    CheckoutFigures figures() const;
    // isPrinting: the receipt printer is busy.
    CheckoutButton button(bool isPrinting = false) const;
    bool canCheckout(bool isPrinting = false) const { return button(isPrinting).enabled; }
    double changeDue() const;
    // What a split must cover: the balance due (the cart total less a pre-order's deposit).
    double splitTarget() const { return figures().balanceDue; }

    // The drop-down: the method becomes the choice and a confirmed split stops applying.
    // True when the member selection must open ("Member" or "Points" without a member).
    bool choosePaymentMethod(const QString& name);
    // Each edit of the "Amount Received" field; a text that does not read counts 0 here and
    // makes a cash checkout refuse it.
    void amountReceivedEdited(const QString& text);

    // ---- The split ----
    // The split dialog's working list, a copy of the confirmed parts.
    SplitPaymentDraft openSplitDialog() const;
    // "Confirm Split"; false (nothing changes) while the parts do not cover the target.
    bool confirmSplit(const SplitPaymentDraft& draft);
    // The split box's close button: the split stops applying, its parts stay.
    void closeSplit();
    // Drops the split and its parts; done by itself when the cart is emptied (put on hold).
    void clearSplit();

    // ---- The checkout sequence ----
    // The checkout button's press. Ends with nothing recorded on a failed check (error toast),
    // on an M-Pesa payment that did not happen, or on an error ("Checkout Error: <text>").
    QCoro::Task<> checkout(bool isPrinting = false);
    // The waiting dialog's "CANCEL POLLING".
    void cancelStkPolling() { mpesa_.cancelPolling(); }
    // The preview's buttons: the sale screen resets; PRINT asks for the receipt.
    void closePrintPreview(bool print);

    // The receipt of a recorded sale, for the printer.
    ReceiptJob receiptJob(const Sale& recorded) const;

    // Where the order being handed over comes from: the store state unless set (tests).
    void setOrderHandover(OrderHandover* handover) { order_ = handover; }

    bool isRecording() const { return recording_; }
    const std::optional<Sale>& recordedSale() const { return recorded_; }
    TillMpesaPayments& mpesaPayments() { return mpesa_; }

signals:
    void printRequested(const ReceiptJob& job);

private:
    const std::optional<PreOrder>& _activeOrder() const;
    QCoro::Task<> _runCheckout();
    // A paid prompt this checkout would not take: a sale paid in full by it switches to M-Pesa;
    // otherwise the checkout stops (false) before anything is taken, the cashier told to add it
    // to a split, or, when it is more than the sale, offered to mark it refunded.
    QCoro::Task<bool> _placePaidPrompts(CheckoutFigures f);
    bool _paysByStk() const;
    // A checkout by another method of a cart whose prompt the customer may still pay goes on
    // only on the cashier's word; the prompt stays kept.
    QCoro::Task<bool> _confirmOpenPrompts();
    // The parts paid; nothing when an M-Pesa payment did not happen.
    struct Collected {
        QList<SalePayment> parts;
        std::optional<QString> mpesaReceipt;
        std::optional<QString> paymentPhone;
    };
    QCoro::Task<std::optional<Collected>> _collectPayments(CheckoutFigures figures);
    QCoro::Task<std::optional<StkResult>> _processStkPayment(double amount, QStringList taken);
    QCoro::Task<> _finalizeSale(Sale sale);
    void _showPrintPreview(const Sale& recorded);
    void _endSequence();
    void _syncPaymentFreeze();

    PosScreenState& state_;
    InventoryProvider& store_;
    CheckoutView& view_;
    Timing timing_;
    TillMpesaPayments mpesa_;
    std::unique_ptr<OrderHandover> storeOrders_;
    OrderHandover* order_ = nullptr;
    double splitConfirmedTarget_ = 0;
    bool running_ = false;    // a checkout sequence runs
    bool recording_ = false;  // _finalizeSale runs
    bool previewOpen_ = false;
    std::optional<Sale> recorded_;  // recorded, not yet reset
};
