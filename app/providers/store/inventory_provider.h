#pragma once
#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <optional>

#include "models/audit_log.h"
#include "models/breakdown_template.h"
#include "models/cashier.h"
#include "models/category.h"
#include "models/conversion.h"
#include "models/enums.h"
#include "models/item.h"
#include "models/expense.h"
#include "models/hardware_log.h"
#include "models/item_component.h"
#include "models/member.h"
#include "models/payment_method.h"
#include "models/pre_order.h"
#include "models/recipe.h"
#include "models/sale.h"
#include "models/stock_adjustment.h"
#include "models/stock_request.h"
#include "models/supplier.h"
#include "models/value_addition.h"
#include "providers/store/money_format.h"
#include "services/database/sales_query.h"
#include "providers/store/pending_cart.h"
#include "support/date_time.h"
#include "support/json.h"

class CloudService;
class NotificationService;

// The terminal's settings as InventoryProvider holds them. The defaults are the values
// before the first load; the load applies the stored values or the defaults of the table
// of settings (isFirstLaunch, selectedChimePath, backupPath and isScalesSystemEnabled only
// get theirs there).
struct StoreSettings {
    // preferences store
    bool isCloudLinked = false;
    std::optional<QString> cloudBranchId;
    std::optional<QString> cloudBranchName;
    QString stockGovernanceMode = QStringLiteral("isolated");
    QString storeName = QStringLiteral("Kalvoro POS");
    double pointWorth = 1.0;
    double minRedeemablePoints = 100.0;
    std::optional<QString> exportPath;
    std::optional<QString> backupPath;
    bool autoBackup = false;
    std::optional<QString> lastBackupDate;
    bool isCostingEnabled = true;
    bool notificationsEnabled = true;
    bool orderAudioAlertsEnabled = true;
    bool labelPrintingMode = false;
    // "system_config"
    bool isFirstLaunch = false;
    bool isScalesSystemEnabled = false;
    bool isScaleEnabledInPreOrder = true;
    bool isAdMediaMuted = true;
    std::optional<QString> selectedChimePath;
    bool isVirtualKeyboardEnabled = true;
    bool persistCustomerDisplayOnClose = false;
    bool disableAndroidDisplayOverOtherApps = false;
    bool useExtractableCartOnWideScreen = false;
    bool printMemberDetailsOnReceipt = true;
    bool showDiscountOnReceipt = true;
    int decimalPlaces = 0;
    RoundingRule roundingRule = RoundingRule::none;
    double roundingInterval = 0.01;
    double maxDiscountPercentage = 0;
    bool allowSurcharge = false;
    double maxSurchargePercentage = 0;
    int posGridCount = 0;
    double posUiScale = 1.0;
    double customerDisplayScale = 1.0;
    QString customerDisplayViewMode = QStringLiteral("cart");
    double voiceAnnouncementSpeed = 1.0;
    TerminalHomePage terminalHomePage = TerminalHomePage::pos;
    TerminalRole terminalRole = TerminalRole::standalone;
    bool isP2PEnabled = false;
    bool isPreOrderSystemEnabled = false;
    // preferences store, and the advert list
    BarcodeScannerType barcodeScannerType = BarcodeScannerType::hid;
    QStringList adImages;  // full paths inside the advert folder
    int adInterval = 5;    // seconds per image advert
    QString welcomeMessage = QStringLiteral("WELCOME TO KALVORO");
    AppTheme customerDisplayTheme = AppTheme::light;
};

// The settings a screen changes with updateSettings; what is not given stays as it is.
// Named like the fields above (designated initializers: updateSettings({.decimalPlaces = 2})).
struct SettingsUpdate {
    std::optional<QStringList> adImages;
    std::optional<int> adInterval;
    std::optional<bool> allowSurcharge;
    std::optional<bool> autoBackup;
    std::optional<QString> backupPath;
    std::optional<BarcodeScannerType> barcodeScannerType;
    std::optional<double> customerDisplayScale;
    std::optional<AppTheme> customerDisplayTheme;
    std::optional<QString> customerDisplayViewMode;
    std::optional<int> decimalPlaces;
    std::optional<bool> disableAndroidDisplayOverOtherApps;
    std::optional<QString> exportPath;
    std::optional<bool> isAdMediaMuted;
    std::optional<bool> isCostingEnabled;
    std::optional<bool> isPreOrderSystemEnabled;
    std::optional<bool> isScaleEnabledInPreOrder;
    std::optional<bool> isScalesSystemEnabled;
    std::optional<bool> isVirtualKeyboardEnabled;
    std::optional<bool> labelPrintingMode;
    std::optional<double> maxDiscountPercentage;
    std::optional<double> maxSurchargePercentage;
    std::optional<double> minRedeemablePoints;
    std::optional<bool> notificationsEnabled;
    std::optional<bool> orderAudioAlertsEnabled;
    std::optional<bool> persistCustomerDisplayOnClose;
    std::optional<double> pointWorth;
    std::optional<int> posGridCount;
    std::optional<double> posUiScale;
    std::optional<bool> printMemberDetailsOnReceipt;
    std::optional<double> roundingInterval;
    std::optional<RoundingRule> roundingRule;
    std::optional<QString> selectedChimePath;
    std::optional<bool> showDiscountOnReceipt;
    std::optional<QString> storeName;
    std::optional<bool> useExtractableCartOnWideScreen;
    std::optional<double> voiceAnnouncementSpeed;
    std::optional<QString> welcomeMessage;
};

// The optional filters of getFilteredSales: the store's sales query and a row limit.
struct SalesFilter : SalesQuery {
    std::optional<int> limit;
};

// The one store-state object of the process: every screen reads its fields and changes
// business data through its operations; it emits changed() after each change.
//
// The store is synchronous, so operations that only read or write the store are plain
// calls; those that await a full load or the network are coroutines.
//
// The implementation is split by area: inventory_provider.cpp (construction, full load,
// session, audit, idle timer), inventory_provider_settings.cpp, inventory_provider_display.cpp
// (adverts and customer-display feeds), inventory_provider_format.cpp,
// inventory_provider_catalog.cpp, inventory_provider_sales.cpp, inventory_provider_storage.cpp,
// inventory_provider_cloud.cpp.
class InventoryProvider : public QObject {
    Q_OBJECT
public:
    // The timers' lengths; tests shorten them.
    struct Timing {
        int idleMs = 1800 * 1000;
        int searchDebounceMs = 500;
        int memberSearchDebounceMs = 300;
        int secondMs = 1000;  // one second of the advert rotation
        int hubSecondMs = 1000;  // one second of the pauses between hub attempts
        int hubPollMs = 5000;    // the poll of the hub's active orders
    };

    static constexpr int kPageSize = 50;
    static constexpr double kLowStockThreshold = 5;
    static constexpr int kDisplayCatalogueSize = 40;
    static constexpr int kVideoAdSafetySecs = 300;

    explicit InventoryProvider(QObject* parent = nullptr);
    explicit InventoryProvider(Timing timing, QObject* parent = nullptr);
    ~InventoryProvider() override;

    const Timing& timing() const { return timing_; }

    // Stops the timers; the object is only disposed of when the process ends.
    void dispose();

    // ---- Loading (inventory_provider.cpp) ----
    // The full load. Asked for while one runs, it runs once more after that one (asks made
    // meanwhile share that run) and returns when data read after the ask is in. Never throws.
    QCoro::Task<> loadData();
    QList<Item> lowStockItems() const;

    bool isInitialized() const { return isInitialized_; }
    // A full load runs, or a screen's long step (a transfer, a filter, the catalogue wipe).
    bool isLoading() const { return isLoading_ || loadRunning_; }

    const QList<Item>& items() const { return items_; }
    // Changes whenever the loaded rows are replaced or edited; a page appended by
    // loadMoreItems keeps it, so a view can add only the rows past what it already holds.
    quint64 itemsSerial() const { return itemsSerial_; }
    int lowStockCount() const;
    const QList<Category>& categories() const { return categories_; }
    const QList<Supplier>& suppliers() const { return suppliers_; }
    const QList<StockAdjustment>& adjustments() const { return adjustments_; }
    const QList<Cashier>& cashiers() const { return cashiers_; }
    const QList<Member>& members() const { return members_; }
    const QList<Expense>& expenses() const { return expenses_; }
    const QList<PaymentMethod>& paymentMethods() const { return paymentMethods_; }
    const QList<StockRequest>& stockRequests() const { return stockRequests_; }
    // Read again on first use after a sale added to the trail.
    const QList<AuditLog>& auditLogs() const;
    const QList<Conversion>& conversions() const { return conversions_; }
    const QList<InductionChannel>& inductionChannels() const { return inductionChannels_; }
    const QList<Recipe>& recipes() const { return recipes_; }
    const QList<ValueAddition>& valueAdditions() const { return valueAdditions_; }
    const QList<BreakdownTemplate>& breakdownTemplates() const { return breakdownTemplates_; }
    double totalExpenses() const { return totalExpenses_; }
    double totalMemberCredit() const { return totalMemberCredit_; }
    int memberCount() const { return memberCount_; }
    const QString& memberSearchQuery() const { return memberSearchQuery_; }
    bool hasMoreMembers() const { return hasMoreMembers_; }
    const QString& supplierSearchQuery() const { return supplierSearchQuery_; }
    bool hasMoreSuppliers() const { return hasMoreSuppliers_; }
    const Json& incomingStockRequests() const { return incomingStockRequests_; }
    const Json& inTransitTransfers() const { return inTransitTransfers_; }
    // Unset bounds leave the range open. Until a range is picked the audit range runs from the
    // Monday of the week the store state started to the end of the day of its last read.
    const std::optional<DateTime>& auditStartDate() const { return auditStartDate_; }
    const std::optional<DateTime>& auditEndDate() const { return auditEndDate_; }
    const std::optional<DateTime>& conversionStartDate() const { return conversionStartDate_; }
    const std::optional<DateTime>& conversionEndDate() const { return conversionEndDate_; }

    // ---- Session (inventory_provider.cpp) ----
    const std::optional<Cashier>& currentCashier() const { return currentCashier_; }
    const std::optional<QString>& loginError() const { return loginError_; }
    bool resetToPos() const { return resetToPos_; }

    bool login(const QString& pin);
    void logout();
    void completeFirstLaunch();
    void recordActivity();
    void triggerResetToPos();
    void clearResetToPos();

    // ---- Audit (inventory_provider.cpp) ----
    // rotateLater: see DatabaseService::insertAuditLog (the sale path).
    void logAudit(AuditAction action, const QString& details, bool rotateLater = false);

    // ---- Settings (inventory_provider_settings.cpp) ----
    const StoreSettings& settings() const { return settings_; }
    void updateSettings(const SettingsUpdate& update);
    void setTerminalHomePage(TerminalHomePage page);
    void setP2PEnabled(bool on);

    // ---- Adverts and customer-display feeds (inventory_provider_display.cpp) ----
    // The folder "ads_media" of the documents folder.
    static QString advertFolder();
    void startCustomerDisplay();
    int currentAdIndex() const { return currentAdIndex_; }
    bool isAdTimerActive() const { return adTimer_.isActive(); }

    // ---- Catalogue (inventory_provider_catalog.cpp) ----
    // The folder "item_images" of the documents folder.
    static QString photoFolder();
    const QString& searchQuery() const { return searchQuery_; }
    // Why the last full load's item, member or supplier search failed (its list is then empty).
    const std::optional<QString>& searchError() const { return searchError_; }
    const std::optional<qint64>& selectedCategoryId() const { return selectedCategoryId_; }
    StockSortOrder stockSortOrder() const { return stockSortOrder_; }

    QList<Item> posItems() const;            // the page's till items, in page order
    QList<Item> filteredItems() const;       // the page by name
    QList<Item> filteredStockItems() const;  // the page filtered by the search text, by stockSortOrder

    void setSearchQuery(const QString& text);  // reloads once the typing pauses; kept as searchTextOf(text)
    void setSelectedCategory(std::optional<qint64> categoryId);
    void clearSearch();  // texts and category: the catalogue as every screen starts with it
    // The texts only: the chosen category stays, so a till chip and the page it loaded agree.
    void clearSearchText();
    void setStockSortOrder(StockSortOrder order);
    void loadMoreItems();

    // A page of the items a picker offers for a typed text, searched over the whole store as
    // the items page searches it; `after` is the last item of the page before.
    QList<Item> searchItemsForSelection(const QString& text, const std::optional<Item>& after, int limit);
    std::optional<Item> findItemById(qint64 id);
    std::optional<Item> findItemByBarcode(const QString& text);
    bool checkItemCodeExists(const QString& code, std::optional<qint64> excludeId = std::nullopt);
    QString getNextCode();
    QList<ItemComponent> getItemComponents(qint64 itemId);

    // Both need the items page's editing right; without it they throw "Permission denied".
    QCoro::Task<qint64> addItem(Item item);
    QCoro::Task<> updateItem(Item item);
    QCoro::Task<> deleteItem(qint64 id);
    void setItemComponents(qint64 itemId, const QList<ItemComponent>& components);
    QCoro::Task<> addCategory(QString name);
    QCoro::Task<> deleteCategory(qint64 id);

    // ---- Sales (inventory_provider_sales.cpp) ----
    // Records the till's sale and yields its id; a failure of the recording reaches the
    // caller with nothing stored.
    qint64 processSale(const Sale& sale);
    QCoro::Task<> voidSale(qint64 saleId, QString reason);
    QList<Sale> getFilteredSales(bool loadDetails, const SalesFilter& filter = {});
    Sale loadSaleDetails(const Sale& sale);
    bool canAutoBuild(qint64 itemId, double quantity);

    // ---- Back office and transfers (inventory_provider_backoffice.cpp,
    // inventory_provider_transfers.cpp) ----
    // Each write: the store call (its exception ends the operation), the audit entry, a full
    // load, then a cloud step nobody waits for.
    // Only an administrator or a manager records one; anyone else gets "Permission denied".
    QCoro::Task<> addAdjustment(StockAdjustment adjustment);
    QCoro::Task<> addBulkAdjustments(QList<StockAdjustment> adjustments);
    QCoro::Task<> addConversion(Conversion conversion);
    QCoro::Task<> unbuildConversion(Conversion conversion);
    // Stores "Template for <item name>"; fails when the item is not in the pick list.
    QCoro::Task<> saveConversionTemplate(qint64 inputItemId, QList<ConversionOutput> outputs);
    QCoro::Task<> startValueAddition(ValueAddition valueAddition);
    QCoro::Task<> completeValueAddition(qint64 id, double actualQuantity);
    QCoro::Task<> cancelValueAddition(qint64 id);
    QCoro::Task<> unbuildValueAddition(ValueAddition valueAddition);
    QCoro::Task<> addRecipe(Recipe recipe);
    QCoro::Task<> updateRecipe(Recipe recipe);
    QCoro::Task<> deleteRecipe(qint64 id);
    QCoro::Task<> addBreakdownTemplate(BreakdownTemplate breakdownTemplate);
    QCoro::Task<> updateBreakdownTemplate(BreakdownTemplate breakdownTemplate);
    QCoro::Task<> deleteBreakdownTemplate(qint64 id);
    // The end bound covers its whole day.
    void setConversionFilter(std::optional<DateTime> start, std::optional<DateTime> end);
    // The next page of the range, read on a worker while the screens go on, appended when it
    // arrives (changed() then) unless the list was read again meanwhile. One read at a time.
    QCoro::Task<> loadMoreConversions();
    bool isLoadingMoreConversions() const { return conversionsPageReading_; }
    // False once a page came back short: the range has nothing older.
    bool hasMoreConversions() const { return !conversionsComplete_; }
    void setAuditFilter(std::optional<DateTime> start, std::optional<DateTime> end);
    void loadMoreAuditLogs();
    void loadMoreAdjustments(std::optional<DateTime> start = std::nullopt, std::optional<DateTime> end = std::nullopt);
    // The adjustments history's range: the list becomes its first page, and full reloads
    // keep it until it is cleared (both bounds none).
    void setAdjustmentsRange(std::optional<DateTime> start, std::optional<DateTime> end);
    const std::optional<DateTime>& adjustmentsStartDate() const { return adjustmentsStartDate_; }
    const std::optional<DateTime>& adjustmentsEndDate() const { return adjustmentsEndDate_; }
    std::vector<Json> getItemBatches(qint64 itemId);

    // Transfers go through the cloud; the reply map ("success", "message") is returned as is.
    // lines: [{"itemId", "qty", ...}]; receivedByCode: {item code: quantity}.
    QCoro::Task<Json> initiateTransfer(Json lines, qint64 toBranchId, std::optional<qint64> requestLocalId = std::nullopt);
    QCoro::Task<Json> receiveTransfer(Json receivedByCode, qint64 transferId);
    QCoro::Task<> fetchTransferHistory(bool refresh = true);
    QCoro::Task<> loadMoreTransfers();
    void setTransferDateRange(std::optional<DateTime> start, std::optional<DateTime> end);
    QCoro::Task<> fetchTransferUpdates();
    QCoro::Task<> fetchOtherBranches();
    const Json& transfers() const { return transfers_; }
    bool hasMoreTransfers() const { return hasMoreTransfers_; }
    const std::optional<DateTime>& transferStartDate() const { return transferStartDate_; }
    const std::optional<DateTime>& transferEndDate() const { return transferEndDate_; }
    const Json& branches() const { return branches_; }

    QCoro::Task<> addStockRequest(StockRequest request);
    QCoro::Task<> receiveStock(qint64 requestId, QList<StockRequestItem> items);
    QCoro::Task<> returnStock(qint64 requestId, QList<StockRequestItem> items);
    QCoro::Task<> finalizeStockRequest(qint64 requestId);
    void loadMoreStockRequests();

private:
    void _moveConversionEndToNow();
    QCoro::Task<Json> _sendTransferRequest(std::function<QCoro::Task<Json>()> send);
    QCoro::Task<> _finishTransfer(Json reply, std::function<void()> writeRows, AuditAction action, QString auditText);

    std::optional<DateTime> adjustmentsStartDate_;
    std::optional<DateTime> adjustmentsEndDate_;
    Json transfers_ = Json::array();
    bool hasMoreTransfers_ = true;
    int transferOffset_ = 0;
    std::optional<DateTime> transferStartDate_;
    std::optional<DateTime> transferEndDate_;
    Json branches_ = Json::array();

public:

    // ---- Formatting (inventory_provider_format.cpp) ----
    double formatAmount(double amount) const;
    QString formatMoney(double amount) const;
    QString formatQty(double quantity) const;

    // ---- The root's instance and shell hooks (inventory_provider_shell.cpp) ----
    // The process-wide store state of the root, made the first time something reads it.
    static InventoryProvider& instance();
    static bool hasInstance();
    static void resetInstanceForTests();  // disposes of it; the next read makes a new one
    // Makes `provider` the root's instance, kept by the caller (a benchmark's store with a timing
    // of its own); null forgets it.
    static void setInstance(InventoryProvider* provider);
    // One row of the hardware log (the page watchdog's crash recoveries); yields its id.
    qint64 insertHardwareLog(const HardwareLog& entry);

    // ---- People and money (inventory_provider_people.cpp) ----
    // A member's phone is exactly ten digits, the first 0; the writes refuse any other.
    static bool isValidMemberPhone(const QString& phone);
    void setMemberSearchQuery(const QString& text);  // searches once the typing pauses
    void loadMoreMembers();
    QList<Member> searchMembers(const QString& query);  // the first 20 by name; no state change
    std::optional<Member> findMemberByPhone(const QString& phone);
    QList<MemberTransaction> getMemberTransactions(const QString& phone);
    QCoro::Task<> addMember(Member member);
    QCoro::Task<> updateMember(Member member);
    // Lowers the member's credit and books the repayment in the ledger, both or neither.
    QCoro::Task<> recordMemberPayment(QString phone, QString mode, double amount);

    void setSupplierSearchQuery(const QString& text);  // shares the item search's debounce
    void loadMoreSuppliers();
    QList<StockAdjustment> getSupplierHistory(qint64 supplierId, const DateTime& start, const DateTime& end);
    QCoro::Task<> addSupplier(Supplier supplier);
    QCoro::Task<> updateSupplier(Supplier supplier);

    // Both refuse a PIN that another cashier already has.
    QCoro::Task<> addCashier(Cashier cashier);
    QCoro::Task<> updateCashier(Cashier cashier);

    QList<PaymentMethod> activePaymentMethods() const;  // active ones by orderIndex
    QCoro::Task<> addPaymentMethod(QString name);
    void reorderPaymentMethods(int oldIndex, int newIndex);

    // A range applies only when both bounds are given.
    void updateExpenseSummary(const std::optional<DateTime>& start, const std::optional<DateTime>& end);
    void loadMoreExpenses(const std::optional<DateTime>& start, const std::optional<DateTime>& end);
    QList<Expense> getFilteredExpenses(const std::optional<DateTime>& start, const std::optional<DateTime>& end);
    QCoro::Task<> addExpense(Expense expense);
    QCoro::Task<> voidExpense(qint64 id, QString reason);

    // ---- Storage and maintenance (inventory_provider_storage.cpp) ----
    // Writes today's backup into backupPath and yields its path.
    QCoro::Task<QString> backupNow();
    // The restore and the purge need the settings right ("Permission denied") and the
    // administrator password, checked by verifyAdminPassword (its refusal is the error).
    QCoro::Task<> restore(QString path, QString adminPassword);
    QCoro::Task<> clearAllTransactions(QString adminPassword);
    // The password check of the restore and the purge, for their dialog: wrong passwords are
    // counted and pause further entries. None when it matched, else the refusal's text.
    std::optional<QString> verifyAdminPassword(const QString& typed);
    void clearHardwareLogs();
    // {"ads", "products", "db", "backups"} in megabytes (1048576 bytes).
    Json getStorageUsage();
    // Deletes adverts and product photos nobody uses, empties the current log file and keeps
    // the five newest backups; stops at the first file that cannot be deleted.
    void performStorageCleanup();
    // Empties the catalogue and downloads it again. While a sync runs it touches nothing and
    // yields the warning to show instead (a running download would be taken for the resync).
    QCoro::Task<std::optional<QString>> wipeAndResyncCatalog();

private:
    void _connectPeopleTimers();
    void _searchMembers();
    void _searchSuppliers();

signals:
    void changed();
    // A pass of the full load ended.
    void loadPassEnded();
    // A hub this networked terminal found refused its hub key (or its lack of one): the text to show.
    void hubKeyRefused(const QString& message);
    // The store was replaced by a restored file: what was read from it before is to be read again.
    void storeRestored();

    // ---- Held carts (inventory_provider_carts.cpp), pre-orders and order numbers
    // (inventory_provider_preorders.cpp), the local hub link (inventory_provider_hub.cpp) ----
public:
    static constexpr int kMaxPendingCarts = 10;
    static constexpr int kPendingCartHours = 12;  // a held cart is forgotten at this age

    const QList<PendingCart>& pendingCarts() const { return pendingCarts_; }
    const std::optional<Json>& resumedCartItems() const { return resumedCartItems_; }
    const std::optional<QString>& resumedMemberPhone() const { return resumedMemberPhone_; }
    const QString& resumedCartId() const { return resumedCartId_; }
    const std::optional<QString>& resumedPaymentPhone() const { return resumedPaymentPhone_; }
    // Holds the till's lines (a list of maps, kept as they are); a blank label gives no name.
    // The cart keeps the till's cart id when one is given and no held cart has it, so what
    // was sent for the cart (its M-Pesa prompts) stays with it.
    void savePendingCart(const Json& lines, const std::optional<QString>& memberPhone = std::nullopt,
                         const std::optional<QString>& label = std::nullopt, const QString& cartId = QString(),
                         const std::optional<QString>& paymentPhone = std::nullopt);
    void removePendingCart(const QString& id);
    void resumeCart(const PendingCart& cart);
    void clearResumedCart();
    // An id for the till's next cart: epoch milliseconds as text, used by no held cart, no kept
    // M-Pesa prompt and no id given before.
    QString newCartId();

    // The active orders, newest first.
    const QList<PreOrder>& preOrders() const { return preOrders_; }
    int pendingPreOrderCount() const { return static_cast<int>(preOrders_.size()); }
    // Never throws.
    QCoro::Task<> loadPreOrders();
    // The changes a networked terminal makes go to the hub first; a change the hub does
    // not take throws the user text of _handleP2PError and changes nothing here.
    QCoro::Task<qint64> savePreOrder(PreOrder order, bool fromRemote = false);
    QCoro::Task<> updatePreOrder(PreOrder order);
    QCoro::Task<> markPreOrderAsProcessing(qint64 id, bool fromRemote = false);
    QCoro::Task<> markPreOrderAsReadyForCollection(qint64 id, bool fromRemote = false);
    QCoro::Task<> completePreOrder(qint64 id, bool fromRemote = false);
    QCoro::Task<> cancelPreOrder(qint64 id, bool fromRemote = false);
    std::optional<PreOrder> findPreOrderByBarcode(const QString& orderNumber);
    // The newest orders of this terminal's own store that ended with `status` ("Completed" or
    // "Cancelled"), newest first. On an ordering terminal or kiosk these are the orders it took
    // itself, which end when the hub no longer lists them as active.
    QList<PreOrder> closedPreOrders(const QString& status) const;
    static constexpr int kClosedPreOrdersShown = 200;

    // "ORD-<yyyyMMdd>-HUB-<suffix>", from the hub when connected, else from this terminal's counter.
    QCoro::Task<QString> generateNextOrderSequence();
    // The next free suffix of this terminal's daily counter ("A001" .. "J009", then "K001" ..).
    QString _generateLocalSequenceOnly();

    const std::optional<PreOrder>& activePreOrder() const { return activePreOrder_; }
    const QMap<qint64, double>& scannedQuantities() const { return scannedQuantities_; }
    void activatePreOrderFulfillment(const PreOrder& order);
    bool validateScannedItem(qint64 itemId, double quantity);
    bool isOrderFullyValidated() const;
    void clearActivePreOrder();

    const QString& mainTerminalIp() const { return mainTerminalIp_; }
    bool isStatusPollActive() const { return statusPollTimer_.isActive(); }
    void setTerminalRole(TerminalRole role);
    QCoro::Task<bool> testLocalHubConnection(QString address);
    void setMainTerminalIpManual(const QString& address);
    void startP2PStatusPolling();
    // The user text for a failed hub request (an error's text or a rejection text).
    static QString _handleP2PError(const QString& error);

private:
    struct HubRequest;
    void _loadPendingCarts();
    void _persistPendingCarts(const QList<PendingCart>& carts);
    bool _isNetworkedTerminal() const;
    bool _isConnectedNetworkedTerminal() const;
    QString _hubBranchId() const;
    QCoro::Task<> _sendToHub(const HubRequest& request, std::function<QCoro::Task<bool>()> send);
    QCoro::Task<> _sendStatusToHub(qint64 id, QString status, const HubRequest& request);
    std::optional<QString> _orderNumberInList(qint64 id) const;
    std::optional<qint64> _localOrderId(qint64 id, const std::optional<QString>& orderNumber) const;
    QString _drawLocalSuffix(const QString& day);
    QCoro::Task<> _initP2P();
    void _endHubSubscriptions();
    std::pair<qint64, bool> _storeRemoteOrder(const PreOrder& order);
    void _receiveHubOrder(const PreOrder& order);
    void _receiveHubStatus(const QString& orderNumber, const QString& status);
    void _receiveHubCancellation(const QString& orderNumber);
    void _followHubChange(std::function<void()> then);
    QCoro::Task<> _runHubFollowUps();
    QCoro::Task<> _pollHubOrders();
    QCoro::Task<> _settleOwnCopies(QList<PreOrder> active);

    QList<PendingCart> pendingCarts_;
    std::optional<Json> resumedCartItems_;
    std::optional<QString> resumedMemberPhone_;
    QString resumedCartId_;
    std::optional<QString> resumedPaymentPhone_;
    qint64 lastCartId_ = 0;
    QList<PreOrder> preOrders_;
    std::optional<PreOrder> activePreOrder_;
    QMap<qint64, double> scannedQuantities_;
    QString mainTerminalIp_;
    QList<QMetaObject::Connection> hubSubscription_;
    QList<std::function<void()>> hubFollowUps_;
    bool settlingCopies_ = false;
    QTimer statusPollTimer_;

private:
    friend struct InventoryProviderTestAccess;

    void notify() { emit changed(); }

    // Start sequence and loaders (inventory_provider.cpp)
    QCoro::Task<> _init();
    void _loadValueAdditions();
    void _loadInventoryCore();
    void _loadFinancials();
    void _loadAuditAndLogs();
    void _restoreSession();
    void _refreshSessionState();
    void _saveSession(std::optional<qint64> cashierId);
    void _checkUnderstock();
    void _onInternalRequests();
    void _onIncomingTransfers();
    void _reloadAuditLogs();
    void _extendDefaultAuditRange();
    void _extendDefaultConversionRange();
    // The list becomes the given pages, the first on; a page being read for the list before is dropped.
    void _listConversions(QList<Conversion> firstPage);
    QCoro::Task<> _loadPass();
    void _logLoadFailure(const QString& error, const QString& where);
    void _runSearch(const std::function<void()>& search, const std::function<void()>& onFailure);
    QList<Member> _readMembers(const QString& query, int offset);

    // Settings (inventory_provider_settings.cpp)
    void _loadSettings();
    bool _deriveScalesSystemEnabled();
    void _loadAdvertList();
    void _persistAdvertList(const QStringList& paths);
    void _saveConfigBool(const QString& key, bool value);
    void _saveConfigDouble(const QString& key, double value);
    void _saveConfigInt(const QString& key, qint64 value);
    void _replaceAdverts(const QStringList& paths);

    // Adverts (inventory_provider_display.cpp)
    void _startAdTimer();
    void _nextAd();
    void _onAdCompleted();
    void _updateDisplayCatalogue();

    // Catalogue (inventory_provider_catalog.cpp)
    void _connectCatalogueTimers();
    void _restartSearchDebounce(std::function<void()> action);
    std::optional<Item> _readItemRow(qint64 id);
    std::optional<QString> _persistImage(const std::optional<QString>& sourcePath, const QString& baseName);
    void _deleteKeptPhoto(const std::optional<QString>& path);

    // Sales (inventory_provider_sales.cpp)
    std::optional<Item> _findItemByExactName(const QString& name);
    // The refresh after a sale: the page rows the sale changed (its items and their built
    // components) and the sale's member.
    void _afterSaleUpdate(const QList<qint64>& soldIds, const std::optional<QString>& memberPhone);
    bool _refreshShownStock();

    // Cloud steps (inventory_provider_cloud.cpp)
    void _syncAndReload();
    void _stockCloudStep(const QStringList& modules);

    // The tail of a write whose store call is done: a full load, then, while this object
    // lives, the steps below in their order.
    enum class CloudStep {
        none,
        stock,               // _stockCloudStep(modules)
        fullSync,            // _syncAndReload()
        upload,              // each module uploaded at once
        uploadThenFullSync,  // both of the above
    };
    struct AfterWrite {
        bool understock = false;        // the low-stock check
        std::optional<QString> notice;  // shown when notifications are on
        CloudStep cloud = CloudStep::none;
        QStringList modules;
        bool notifyAfter = false;  // changed() once more

        static AfterWrite reloadOnly() { return {}; }
        static AfterWrite step(CloudStep cloud, QStringList modules = {}) {
            AfterWrite after;
            after.cloud = cloud;
            after.modules = std::move(modules);
            return after;
        }
        AfterWrite& checkingUnderstock() { understock = true; return *this; }
        AfterWrite& showing(QString text) { notice = std::move(text); return *this; }
        AfterWrite& notifyingAfter() { notifyAfter = true; return *this; }
    };
    QCoro::Task<> _reloadAfterWrite(AfterWrite after);

    Timing timing_;
    CloudService& cloud_;
    NotificationService& notifications_;

    QList<Item> items_;
    quint64 itemsSerial_ = 0;
    QList<Category> categories_;
    QList<Supplier> suppliers_;
    QList<StockAdjustment> adjustments_;
    QList<Cashier> cashiers_;
    QList<Member> members_;
    QList<Expense> expenses_;
    QList<PaymentMethod> paymentMethods_;
    QList<StockRequest> stockRequests_;
    mutable QList<AuditLog> auditLogs_;
    mutable bool auditLogsStale_ = false;
    QList<Conversion> conversions_;
    QList<InductionChannel> inductionChannels_;
    QList<Recipe> recipes_;
    QList<ValueAddition> valueAdditions_;
    QList<BreakdownTemplate> breakdownTemplates_;
    double totalExpenses_ = 0;
    double totalMemberCredit_ = 0;
    int memberCount_ = 0;
    QString memberSearchQuery_;
    int memberOffset_ = 0;
    bool hasMoreMembers_ = true;
    QString supplierSearchQuery_;
    int supplierOffset_ = 0;
    bool hasMoreSuppliers_ = true;
    Json incomingStockRequests_ = Json::array();
    Json inTransitTransfers_ = Json::array();
    QSet<qint64> _notifiedRequestIds;
    QSet<qint64> _notifiedTransferIds;

    std::optional<Cashier> currentCashier_;
    bool isLoading_ = false;  // the screens' busy flag; full loads keep their own below
    bool loadRunning_ = false;
    quint64 loadsAsked_ = 0;
    quint64 loadsDone_ = 0;
    QString searchQuery_;
    std::optional<qint64> selectedCategoryId_;
    StockSortOrder stockSortOrder_ = StockSortOrder::name;
    bool isLoadingMoreItems_ = false;
    // The last item of the loaded pages as it was read: the next page starts after it (the
    // page copies change after a sale, so they cannot say where the pages end).
    std::optional<Item> itemsPageEnd_;
    std::optional<DateTime> auditStartDate_;
    std::optional<DateTime> auditEndDate_;
    bool auditRangePicked_ = false;
    std::optional<DateTime> conversionStartDate_;
    std::optional<DateTime> conversionEndDate_;
    bool conversionRangePicked_ = false;
    bool conversionsPageReading_ = false;
    bool conversionsComplete_ = false;
    quint64 conversionsListed_ = 0;  // counts the lists read from a first page
    bool isInitialized_ = false;
    std::optional<QString> loginError_;
    std::optional<QString> searchError_;
    bool resetToPos_ = false;

    StoreSettings settings_;

    QTimer idleTimer_;
    QTimer searchDebounce_;
    QTimer memberSearchDebounce_;
    QTimer adTimer_;
    std::function<void()> _searchDebounceAction;  // the item or the supplier search
    int currentAdIndex_ = 0;
    bool adTimerForVideo_ = false;
};
