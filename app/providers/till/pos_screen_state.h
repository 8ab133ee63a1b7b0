#pragma once
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include "models/item.h"
#include "models/member.h"
#include "models/sale.h"
#include "providers/till/cart_line.h"
#include "providers/till/scanner_input_buffer.h"
#include "providers/shell/text_editing_controller.h"
#include "support/date_time.h"
#include "support/json.h"

class BarcodeRule;
class InventoryProvider;
class PreOrder;

// The reserved-stock warning of a refused add, with the texts it shows.
struct ReservedStockWarning {
    Item item;
    double quantity = 0;  // the quantity of the refused add
    QString title;        // "Reserved Stock Alert"
    QString heading;      // bold
    QString physicalStock;
    QString reserved;         // orange
    QString availableToSell;  // bold green
    QString note;             // small red
};

// The removal dialog of one cart line.
struct LineRemovalDialog {
    quint64 lineKey = 0;  // the line the dialog names, found again on REMOVE
    QString title;        // "Remove Item?"
    QString text;         // "Remove <name> from cart?"
};

// The price dialog of one cart line, with the base and minimum prices worked out when it opened.
struct PriceAdjustmentDialog {
    quint64 lineKey = 0;
    QString title;              // "Set Price: <name>"
    QString originalPriceText;  // "Original Price: KSh <base>"
    QString priceText;          // the field's first text: the current price with 2 decimals
    double originalPrice = 0;   // the base price O
    double minPrice = 0;        // Pmin, rounded by the store's rule
};

// What the till's label printing needs from the label printer and the label design state.
class TillLabelPrinter {
public:
    virtual ~TillLabelPrinter() = default;
    virtual bool isLabelConnected() const = 0;
    virtual BarcodeRule weightedBarcodeRule() const = 0;
    virtual BarcodeRule pcsBarcodeRule() const = 0;
    // Prints one label; reports its own failures and returns normally.
    virtual QCoro::Task<> printLabel(QString barcode, QString productCode, QString productName, QString storeName,
                                     QString unit, double totalPrice, double unitPrice, double weight,
                                     bool applyOffset) = 0;
};

// The sale in progress at the till, without widgets: the cart (newest line first), the attached
// member, the payment choice, the split parts, the cash received and the till's flags. The sale
// screen owns one for as long as it is shown, drives it and draws from it; it lives on the UI thread.
//
// Every change of the cart assigns a new list (setCart), which tells cartChanged and sends the
// cart to the customer display. Every other change tells changed.
//
// Operations that the till names with a leading underscore keep it.
class PosScreenState : public QObject {
    Q_OBJECT
public:
    explicit PosScreenState(InventoryProvider& store, QObject* parent = nullptr);
    ~PosScreenState() override;

    InventoryProvider& store() const { return store_; }

    // ---- The cart ----
    const QList<CartLine>& cart() const { return cart_; }
    void setCart(QList<CartLine> lines);
    // The sum of "price" x "qty" over the lines, rounded by the store's rule.
    double _total() const;
    // Position of the line with this key, or -1 when it is no longer in the cart.
    int indexOfLine(quint64 key) const;
    // The cart as the customer display shows it: one {"name", "qty", "price"} map of texts a line.
    Json displayLines() const;

    // The cart's id: what was sent for this cart (its M-Pesa prompts) is kept under it. Made
    // when first asked for; a cart emptied or replaced (an order taken over) is a new cart, with
    // an empty payment phone. A held cart keeps it.
    const QString& cartId();
    // The id of the cart now at the till, or empty when none was made yet.
    const QString& currentCartId() const { return cartId_; }
    // A resumed cart takes its own id back.
    void setCartId(const QString& id) { cartId_ = id; }

    // ---- The sale in progress ----
    const std::optional<Member>& selectedMember() const { return selectedMember_; }
    void setSelectedMember(std::optional<Member> member);
    const QString& selectedPaymentMethod() const { return selectedPaymentMethod_; }
    void setSelectedPaymentMethod(const QString& name);
    const QList<SalePayment>& splitPayments() const { return splitPayments_; }
    void setSplitPayments(QList<SalePayment> payments);
    bool isSplitPayment() const { return isSplitPayment_; }
    void setSplitPayment(bool on);
    double amountReceived() const { return amountReceived_; }
    // False while "Amount Received" holds a text that does not read (its amount then counts 0).
    bool amountReceivedReads() const { return amountReceivedReads_; }
    void setAmountReceived(double amount, bool reads = true);
    const std::optional<QString>& deviceId() const { return deviceId_; }
    void setDeviceId(std::optional<QString> id);
    bool isSavingTransaction() const { return isSavingTransaction_; }
    void setSavingTransaction(bool on);
    // While a checkout runs the cart and member are frozen: the sale is built from what stood
    // when it began, so adds, removals, price changes, holds and resumes are refused (toast).
    bool isPaymentInProgress() const { return isPaymentInProgress_; }
    void setPaymentInProgress(bool on);
    // True (and the refusal toasted) while a payment is in progress.
    bool refuseWhilePaying();
    bool isCartExpanded() const { return isCartExpanded_; }
    void setCartExpanded(bool on);
    void toggleCartExpanded() { setCartExpanded(!isCartExpanded_); }

    // The product grid's filter.
    const std::optional<qint64>& categoryFilterId() const { return categoryFilterId_; }
    void setCategoryFilterId(std::optional<qint64> id);
    const QString& searchText() const { return searchText_; }
    void setSearchText(const QString& text);

    // The line added last (the line list highlights it).
    const std::optional<QString>& lastAddedItemId() const { return lastAddedItemId_; }
    const std::optional<DateTime>& lastAddedAt() const { return lastAddedAt_; }

    TextEditingController& searchController() { return searchController_; }
    TextEditingController& amountReceivedController() { return amountReceivedController_; }
    TextEditingController& mpesaPhoneController() { return mpesaPhoneController_; }
    // The keyboard-wedge buffer (scanBuffer, lastKeyAt).
    ScannerInputBuffer& scanner() { return scanner_; }

    // After a completed sale: empty cart, no member, "Cash", no split, nothing received, both
    // fields empty, cart collapsed, not saving.
    void _clearCartAndState();

    // The cart becomes the order's lines, in order-line order; whatever stood in it is dropped.
    void takeOverPreOrderLines(const PreOrder& order);

    // ---- Adding items ----
    // Puts a new line of the item at the top of the cart after the stock rules; quantity in kg
    // for a weighed item, pieces otherwise; customPrice is a service item's typed unit price.
    // True when a line was added; false when refused (toast), sent to label printing, or waiting
    // for the answer to the reserved-stock warning.
    bool _addToCart(const Item& item, double quantity, std::optional<double> customPrice = std::nullopt);
    // Emits reservedStockWarningRequested; the screen shows it and calls
    // _bypassReservationAndAddToCart on "PROCEED (BYPASS)".
    void _showReservedStockWarning(const Item& item, double quantity);
    void _bypassReservationAndAddToCart(const Item& item, double quantity);
    // Prints the item's labels instead of selling it.
    QCoro::Task<> _handleLabelPrinting(Item item, double quantity);

    // ---- Scanner input and code dispatch ----
    // A key event offered before the focused control gets it; true when it goes no further.
    // A completed code is dispatched at once. The camera setting is read from the store state.
    bool _handleGlobalKeyEvent(const ScannerInputBuffer::KeyEvent& event, ScannerInputBuffer::Context context);
    // One code from the wedge, the search field or the camera: a pre-order ticket ("ORD-"), a
    // weight barcode, or an item's code or barcode. Reports through toasts only; never throws.
    QCoro::Task<> _processScannedBarcode(QString code);
    // A pre-order is being fulfilled: scans check items off instead of adding lines.
    bool isFulfilmentMode() const;
    // The screen's take-over after a redraw: while an order is active and the cart is empty, the
    // cart becomes its lines and its member is attached. True when it took the order over.
    bool takeOverActivePreOrder();

    // ---- Line removal and price adjustment ----
    // The removal dialog of the line at this position (none when there is no such line).
    std::optional<LineRemovalDialog> _voidItem(int index) const;
    // REMOVE: takes the dialog's line out; an emptied cart collapses.
    void removeLine(quint64 lineKey);
    // The price dialog of the line at this position (none when there is no such line).
    std::optional<PriceAdjustmentDialog> _applyDiscount(int index) const;
    // UPDATE PRICE with the field's text: false when refused (error toast; the dialog stays
    // open), true when the line took the price (or is gone) and the dialog closes. A cleared
    // field puts the base price back; a text that does not read is refused.
    bool updateLinePrice(const PriceAdjustmentDialog& dialog, const QString& text);
    static inline const QString kLinePriceError = QStringLiteral("Enter a valid price");

    // The label printer the till prints with; none means not connected.
    void setLabelPrinter(TillLabelPrinter* printer) { labelPrinter_ = printer; }
    TillLabelPrinter* labelPrinter() const { return labelPrinter_; }

signals:
    void cartChanged();
    void changed();
    // A line entered the cart: the screen runs its cart animation from 0.
    void lineAdded();
    // A message for the till's toast (red when isError, else green).
    void toast(const QString& message, bool isError);
    // A message for the till's information toast (blue).
    void infoToast(const QString& message);
    void reservedStockWarningRequested(const ReservedStockWarning& warning);
    // A weighed item to weigh: the weighing dialog adds it, or checks it off with isValidation.
    void weighingRequested(const Item& item, bool isValidation);

private:
    void _syncCustomerDisplay();
    void _startNewCart();
    void markAdded(qint64 itemId);
    void dispatchCode(const QString& code);
    bool dispatchWeightBarcode(const QString& code);
    std::optional<Item> findItemForCode(const QString& code);
    void attachOrderMember(const PreOrder& order);
    void beep();

    InventoryProvider& store_;
    QList<CartLine> cart_;
    QString cartId_;
    std::optional<qint64> categoryFilterId_;
    QString searchText_;
    QString selectedPaymentMethod_ = QStringLiteral("Cash");
    QList<SalePayment> splitPayments_;
    bool isSplitPayment_ = false;
    std::optional<Member> selectedMember_;
    bool isCartExpanded_ = false;
    std::optional<QString> deviceId_;
    bool isSavingTransaction_ = false;
    bool isPaymentInProgress_ = false;
    double amountReceived_ = 0;
    bool amountReceivedReads_ = true;
    std::optional<QString> lastAddedItemId_;
    std::optional<DateTime> lastAddedAt_;
    TextEditingController searchController_;
    TextEditingController amountReceivedController_;
    TextEditingController mpesaPhoneController_;
    ScannerInputBuffer scanner_;
    TillLabelPrinter* labelPrinter_ = nullptr;
};
