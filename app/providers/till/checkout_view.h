#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

class Sale;
struct PrintPreview;

// What the checkout asks of the sale screen: its dialogs, toasts and the preview. The screen
// implements it; the checkout holds the rules and the sequence.
class CheckoutView {
public:
    virtual ~CheckoutView() = default;

    // "M-PESA Phone": the typed number on OK; an empty text on CANCEL or when dismissed.
    virtual QCoro::Task<QString> askForPhone() = 0;
    // The initiation dialog: spinner, title, hint. Taps outside do not close it.
    virtual void showStkInitiating(const QString& title, const QString& hint) = 0;
    virtual void closeStkInitiating() = 0;
    // The waiting dialog ("Waiting for Payment Confirmation...", "Do not close this window",
    // totalText); its "CANCEL POLLING" button calls TillCheckout::cancelStkPolling.
    virtual void showStkWaiting(const QString& totalText) = 0;
    virtual void closeStkWaiting() = 0;
    // A question for the cashier with "CANCEL" and confirmLabel: true on confirmLabel, false on
    // CANCEL or when dismissed.
    virtual QCoro::Task<bool> confirm(const QString& title, const QString& text, const QString& confirmLabel) = 0;
    // A question with the answers `buttons`, left to right: the index of the one pressed, -1
    // when dismissed.
    virtual QCoro::Task<int> choose(const QString& title, const QString& text, QStringList buttons) = 0;
    // A message about money the cashier must read whole: a dialog with OK, not waited for.
    virtual void tell(const QString& title, const QString& text) = 0;
    virtual void showToast(const QString& message, bool isError) = 0;
    // The preview of a recorded sale; its buttons call TillCheckout::closePrintPreview.
    virtual void showPrintPreview(const Sale& recorded, const PrintPreview& preview) = 0;
    // The success dialog ("Success", "Transaction Saved Successfully", "OK").
    virtual void showSaleSaved() = 0;
    // False once the sale screen is gone; later steps then leave it alone.
    virtual bool isShown() const { return true; }
};
