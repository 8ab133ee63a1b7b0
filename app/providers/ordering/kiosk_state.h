#pragma once
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "models/cashier.h"
#include "models/item.h"
#include "models/pre_order.h"
#include "support/json.h"

class InventoryProvider;
class MpesaService;
class PinAttemptLimiter;

namespace kiosk {

// "KSh " and the amount rounded to whole shillings (halves away from zero), "," every three
// digits: 1250.4 -> "KSh 1,250". kioskNumber is the same without the prefix.
QString kioskNumber(double amount);
inline QString kioskMoney(double amount) { return QStringLiteral("KSh ") + kioskNumber(amount); }
// Weighed: two decimals (0.75); counted: the whole-number part (3).
QString quantityText(double qty, bool weighed);
// The part after the last "-" of an order number (the whole number without one).
QString pickupNumber(const QString& orderNumber);

// What a card shows of an item.
struct ItemFlags {
    double unitPrice = 0;
    bool onOffer = false;
    double available = 0;  // stock less what pre-orders hold
    bool unlimited = false;
    bool soldOut = false;
    bool lowStock = false;
    QString unitLabel;  // "KG" or "PCS"
    // "ONLY <n> LEFT" while low on stock, else empty.
    QString lowStockBadge() const;
};
ItemFlags flagsOf(const Item& item);

// Layout by window width.
inline bool isWide(int width) { return width > 1100; }
inline bool showsHeaderExtras(int width) { return width >= 700; }

}  // namespace kiosk

// A payment prompt of the kiosk's cart given up on before the back end's final word (checks used
// up, the customer's cancel, the sheet closed): the customer may still pay it, so the back end is
// asked about it before the cart's next prompt. The kiosk keeps it for its cart, across sheets.
struct KioskOpenPrompt {
    QString checkoutRequestId;
    double amount = 0;
};
using KioskOpenPromptSlot = std::shared_ptr<std::optional<KioskOpenPrompt>>;

// One kiosk cart entry: it keeps the item's name, price and weighed flag, so an item that a
// reload drops from the loaded page still shows, counts and is ordered as it was added.
struct KioskCartEntry {
    qint64 itemId = 0;
    double qty = 0;
    QString name;
    double unitPrice = 0;
    bool isWeighted = false;

    double lineTotal() const { return unitPrice * qty; }
};

// The self-service kiosk without widgets: the catalogue filter, the cart (insertion order), the
// order hand-over after a paid M-Pesa payment, and the admin exit's PIN pad.
//
// A paid order is never dropped: when it cannot be saved, it is kept (same number and receipt)
// until a retry saves it, and the payment sheet stays up meanwhile.
class KioskState : public QObject {
    Q_OBJECT
public:
    explicit KioskState(InventoryProvider& store, QObject* parent = nullptr);
    ~KioskState() override;

    InventoryProvider& store() const { return store_; }

    // ---- Catalogue ----
    const QString& searchQuery() const { return searchQuery_; }
    void setSearchQuery(const QString& text);
    const std::optional<qint64>& selectedCategoryId() const { return selectedCategoryId_; }
    void setSelectedCategory(std::optional<qint64> id);
    // The loaded till items that pass the category and the name search, in page order.
    QList<Item> visibleItems() const;
    bool showMobileCart() const { return showMobileCart_; }
    void setShowMobileCart(bool on);

    // ---- Cart ----
    const QList<KioskCartEntry>& cart() const { return cart_; }
    std::optional<double> quantityOf(qint64 itemId) const;
    double total() const;
    bool canAddMore(const Item& item) const;
    // A card tap; plus is the same without the activity mark.
    void tap(const Item& item);
    void plus(const Item& item);
    void minus(const Item& item);
    // The weight sheet's confirmation: above 0 sets the line's weight, else removes it.
    void setWeight(const Item& item, double weight);
    void removeLine(qint64 itemId);
    // A new customer: the cart and its open payment prompt go.
    void clearCart();
    const KioskOpenPromptSlot& openPrompt() const { return openPrompt_; }
    // "<qty> x KSh <price>" and "KSh <line total>"
    static QString lineText(const KioskCartEntry& entry);

    // ---- Hand-over ----
    // The payment's status data: builds the paid order and saves it. Nothing happens while a
    // hand-over runs, or while a kept paid order waits for its retry.
    QCoro::Task<> _finalizeOrder(Json paymentData);
    // RETRY SAVING ORDER: saves the kept order again.
    QCoro::Task<> retrySave();
    bool isHandingOver() const { return handingOver_; }
    // A paid order that is not saved yet.
    bool hasUnsavedOrder() const { return unsaved_ != nullptr; }
    const PreOrder* unsavedOrder() const;

signals:
    void changed();
    void toast(const QString& message, bool isError);
    void weightSheetRequested(const Item& item, std::optional<double> initialWeight);
    // The modal spinner of the hand-over.
    void busyChanged(bool busy);
    // Saved: the screen closes the payment sheet and shows the pickup number.
    void orderPlaced(const QString& orderNumber);
    void orderNotSaved();

private:
    struct Unsaved {
        Json paymentData;
        QList<KioskCartEntry> lines;
        double total = 0;
        std::optional<PreOrder> order;  // once numbered
    };
    QCoro::Task<> save();
    std::optional<Item> loadedItem(qint64 id) const;
    KioskCartEntry* entryOf(qint64 id);
    void add(const Item& item);

    InventoryProvider& store_;
    QString searchQuery_;
    std::optional<qint64> selectedCategoryId_;
    bool showMobileCart_ = false;
    QList<KioskCartEntry> cart_;
    bool handingOver_ = false;
    std::unique_ptr<Unsaved> unsaved_;
    KioskOpenPromptSlot openPrompt_ = std::make_shared<std::optional<KioskOpenPrompt>>();
};

// The admin exit's PIN pad. PINs go through the shared guess limiter like the login's; one check
// runs at a time, and an accepted PIN takes no further keys.
class KioskAdminPin : public QObject {
    Q_OBJECT
public:
    using Login = std::function<std::optional<Cashier>(const QString& pin)>;
    KioskAdminPin(PinAttemptLimiter& limiter, Login login, QObject* parent = nullptr);

    const QString& pin() const { return pin_; }
    // "0".."9", "CLR", "DEL".
    void handleKey(const QString& key);

signals:
    void changed();
    void toast(const QString& message, bool isError);
    void accepted();

private:
    void check();

    PinAttemptLimiter& limiter_;
    Login login_;
    QString pin_;
    bool checking_ = false;
    bool accepted_ = false;
};

// The kiosk's M-Pesa payment sheet without widgets. Every attempt has its own cancellation: a
// closed or superseded attempt never hands a payment over. An attempt that ends without the
// back end's final word leaves its prompt open in the cart's slot; the next attempt asks about
// it before it sends another: paid hands it over, still pending waits for it again.
class KioskPaymentState : public QObject {
    Q_OBJECT
public:
    KioskPaymentState(MpesaService& mpesa, double amount, QObject* parent = nullptr);
    // openPrompt: the cart's slot (KioskState::openPrompt), kept when the sheet goes.
    KioskPaymentState(MpesaService& mpesa, double amount, KioskOpenPromptSlot openPrompt, QObject* parent = nullptr);
    ~KioskPaymentState() override;

    double amount() const { return amount_; }
    QString amountText() const;  // "AMOUNT TO PAY: KSh <whole shillings>"
    const QString& phone() const { return phone_; }
    bool isProcessing() const { return isProcessing_; }
    const QString& statusMessage() const { return statusMessage_; }

    void pressKey(const QString& key);  // "0".."9", "00", "DEL"
    QCoro::Task<> _initiatePayment();
    // CANCEL & GO BACK.
    void cancel();
    // The sheet goes; false while a paid order waits to be saved (the sheet must stay).
    bool canClose() const { return !orderNotSaved_ && !handedOver_; }
    void close();

    // The kiosk could not save the paid order.
    void markOrderNotSaved();
    bool orderNotSaved() const { return orderNotSaved_; }
    // "CANCEL & GO BACK", or "RETRY SAVING ORDER" while the paid order is not saved.
    QString waitingButtonText() const;

    static inline const QString kStart = QStringLiteral("Enter your M-Pesa phone number");

signals:
    void changed();
    void toast(const QString& message, bool isError);
    void paid(const Json& statusData);

private:
    void setStatus(bool processing, const QString& message);
    void handOver(const Json& statusData);
    // The running attempt stops; its prompt, if the back end accepted one, stays open.
    void abandonAttempt();

    MpesaService& mpesa_;
    double amount_ = 0;
    QString phone_;
    bool isProcessing_ = false;
    QString statusMessage_ = kStart;
    bool closed_ = false;
    bool handedOver_ = false;
    bool orderNotSaved_ = false;
    std::shared_ptr<bool> attempt_;  // the running attempt's cancel flag
    QString prompt_;                 // the running attempt's prompt, once accepted
    KioskOpenPromptSlot openPrompt_;
};

// The kiosk's weight sheet: a typed weight in kg, refused above the stock available.
class KioskWeightSheet {
public:
    KioskWeightSheet(Item item, std::optional<double> initialWeight);

    const QString& input() const { return input_; }
    QString weightDisplay() const { return input_.isEmpty() ? QStringLiteral("0.00") : input_; }
    double weight() const;
    double subtotal() const;
    QString subtotalText() const;  // "KSh <whole shillings>"
    void pressKey(const QString& key);  // "0".."9", ".", "DEL"
    // CONFIRM WEIGHT: the weight to hand the kiosk, or none with the refusal in `refusal`.
    std::optional<double> confirm(QString* refusal) const;

private:
    Item item_;
    QString input_;
};
