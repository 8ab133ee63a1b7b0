#pragma once
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include "models/category.h"
#include "models/item.h"
#include "models/member.h"
#include "models/pre_order.h"
#include "providers/shell/text_editing_controller.h"
#include "providers/till/scanner_input_buffer.h"
#include "support/date_time.h"
#include "support/json.h"

class InventoryProvider;

// One line of a pre-order being built. Lines loaded from an order being edited carry no picture
// and no catalogue extras (hasCatalogueKeys false).
struct OrderCartLine {
    qint64 id = 0;  // the item's id
    QString name;
    double price = 0;  // per unit (per kg when weighed)
    double qty = 0;
    bool isWeighted = false;
    QString uom = QStringLiteral("pcs");
    QString unit = QStringLiteral("pcs");
    std::optional<QString> imagePath;
    bool hasCatalogueKeys = true;
    bool isDiscounted = false;
    double originalPrice = 0;
    bool isService = false;

    double lineTotal() const { return price * qty; }
    bool operator==(const OrderCartLine&) const = default;
};

// What a catalogue tile of the ordering terminal shows.
struct OrderProductCard {
    bool available = true;  // a service, stock above 0, understock or built on demand
    bool onOffer = false;   // an offer price below the price
    QString unitLabel;      // "kg" or "pc"
    std::optional<QString> stockBadge;    // free stock: "12.5kg" or "12"; none for a service
    std::optional<QString> reservedLine;  // "Res: 2.0" while pre-orders hold some
    QString categoryName;
    QString priceText;                // "KSh 450.00/kg" (struck through when on offer)
    std::optional<QString> offerText;  // on offer: the offer price the same way

    static OrderProductCard of(const Item& item, const QList<Category>& categories, const InventoryProvider& store);
};

// The "Remove Item?" dialog of one line.
struct OrderLineRemoval {
    int index = -1;
    QString title;  // "Remove Item?"
    QString text;   // "Remove <name> from order?"
};

// The ordering terminal's pre-order being built, without widgets: the cart (newest line first),
// the member, the deposit fields, the catalogue's search and category, the keyboard-wedge
// buffer and the layout figures. Every cart change goes to the customer display in
// "PRE-ORDER MODE". One lives as long as the screen; UI thread only.
class PreOrderScreenState : public QObject {
    Q_OBJECT
public:
    static inline const QString kWelcome = QStringLiteral("PRE-ORDER MODE");

    PreOrderScreenState(InventoryProvider& store, std::optional<PreOrder> existingOrder = std::nullopt,
                        QObject* parent = nullptr);
    ~PreOrderScreenState() override;

    InventoryProvider& store() const { return store_; }
    const std::optional<PreOrder>& existingOrder() const { return existingOrder_; }

    // ---- Cart ----
    const QList<OrderCartLine>& cart() const { return cart_; }
    void setCart(QList<OrderCartLine> lines);
    // Sum of price x qty, once through the store's money rule.
    double _total() const;
    Json displayLines() const;
    void _syncCustomerDisplay();

    // Adds a line or adds to the item's line after the stock rule; false when refused (toast).
    bool _addToCart(const Item& item, double qty, std::optional<double> customPrice = std::nullopt);
    std::optional<OrderLineRemoval> _voidItem(int index) const;
    void removeLine(int index);

    const std::optional<QString>& lastAddedItemId() const { return lastAddedItemId_; }
    const std::optional<DateTime>& lastAddedAt() const { return lastAddedAt_; }
    // The line was the last added and less than 2 s ago.
    bool isHighlighted(const OrderCartLine& line, const DateTime& now) const;

    // ---- Member, deposit, notes ----
    const std::optional<Member>& selectedMember() const { return selectedMember_; }
    void setSelectedMember(std::optional<Member> member);
    void resetMember() { setSelectedMember(std::nullopt); }
    const QString& selectedPaymentMethod() const { return selectedPaymentMethod_; }
    void setSelectedPaymentMethod(const QString& name);
    // A choice in the deposit's method list; true when the member dialog should open ("Member"
    // or "Points" without a member). "MPESA STK" takes the member's phone into its field.
    bool choosePaymentMethod(const QString& name);
    // After the first frame: the first active payment method, when there is one.
    void applyFirstFrame();
    bool isSaving() const { return isSaving_; }
    void setSaving(bool on);
    bool isCartExpanded() const { return isCartExpanded_; }
    void toggleCartExpanded();

    TextEditingController& searchController() { return searchController_; }
    TextEditingController& notesController() { return notesController_; }
    TextEditingController& depositController() { return depositController_; }
    TextEditingController& mpesaPhoneController() { return mpesaPhoneController_; }

    // ---- Catalogue ----
    const QString& searchText() const { return searchText_; }
    const std::optional<qint64>& selectedCategoryId() const { return selectedCategoryId_; }
    void onSearchChanged(const QString& text);
    // Enter in the search field: looks the trimmed text up as a code, then empties the search.
    QCoro::Task<> submitSearch(QString text);
    void clearSearchField();
    void selectCategory(std::optional<qint64> id);
    // Near the end of the grid the next page is asked for.
    void _onCatalogScroll(double position, double maxExtent);

    static bool isWideLayout(int width, bool extractableCartOnWide) { return width > 950 && !extractableCartOnWide; }
    static bool isTablet(int width, int height) { return std::min(width, height) > 600; }
    static int gridColumns(int posGridCount, double posUiScale, bool wide, bool tablet);

    // ---- Scanning ----
    ScannerInputBuffer& scanner() { return scanner_; }
    bool _handleGlobalKeyEvent(const ScannerInputBuffer::KeyEvent& event, ScannerInputBuffer::Context context);
    QCoro::Task<> _processScannedBarcode(QString code);

    // Lines of the order being edited, the notes and deposit (plain number text).
    void _loadExistingOrder();
    // After the first frame of an edited order: its member, when it has a phone.
    void loadExistingMember();
    // DONE on a new order: empty cart, notes, deposit "0", no member.
    void resetForNextOrder();

signals:
    void cartChanged();
    void changed();
    void lineAdded();
    void toast(const QString& message, bool isError);
    void infoToast(const QString& message);
    void weighingRequested(const Item& item);

private:
    InventoryProvider& store_;
    std::optional<PreOrder> existingOrder_;
    QList<OrderCartLine> cart_;
    std::optional<Member> selectedMember_;
    QString selectedPaymentMethod_ = QStringLiteral("Cash");
    bool isSaving_ = false;
    bool isCartExpanded_ = false;
    QString searchText_;
    std::optional<qint64> selectedCategoryId_;
    std::optional<QString> lastAddedItemId_;
    std::optional<DateTime> lastAddedAt_;
    TextEditingController searchController_;
    TextEditingController notesController_;
    TextEditingController depositController_{QStringLiteral("0")};
    TextEditingController mpesaPhoneController_;
    ScannerInputBuffer scanner_;
};
