#pragma once
#include <QFuture>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "services/database/sales_query.h"
#include "services/database/sqlite_db.h"
#include "support/date_time.h"
#include "support/json.h"

// The asynchronous operations return QCoro tasks; their callers include <QCoro/QCoroTask>.
namespace QCoro {
template <typename T>
class Task;
}

class Conversion;
class PreOrder;
class Sale;
class StockAdjustment;
class StockRequest;
class StockRequestItem;
class Supplier;

// The last conversion of the loaded pages: the next page holds the ones listed after it.
struct ConversionPageEnd {
    DateTime dateTime;
    qint64 id = 0;
};

// Filters of DatabaseService::getAdjustments.
struct AdjustmentQuery {
    std::optional<DateTime> start = std::nullopt;  // the range applies only when both bounds are given
    std::optional<DateTime> end = std::nullopt;
    std::optional<int> limit = std::nullopt;
    std::optional<int> offset = std::nullopt;  // only together with a limit
};

class Item;
class Category;
class ItemComponent;
class Cashier;
class PaymentMethod;
class Expense;
class Member;
class MemberTransaction;
class InductionChannel;
class AuditLog;
class HardwareLog;

// Where a page of items ends, in page order (the code is unique, so the key is too).
struct ItemPageKey {
    qint64 selectionCount = 0;
    QString name;
    QString code;
};

// Optional arguments of getItems: the search text, the category (applied only together with
// a text) and the rows to skip, or instead the items after a key: a further page read from
// its key costs the same at any depth, where an offset steps over every row before it.
struct ItemQuery {
    std::optional<QString> query;
    std::optional<qint64> categoryId;
    std::optional<qint64> offset;
    std::optional<ItemPageKey> after;
};

// Optional arguments of getExpenses; the date range applies only when both bounds are given.
struct ExpenseQuery {
    std::optional<DateTime> start;
    std::optional<DateTime> end;
    std::optional<qint64> offset;
    bool includeVoided = true;
};

// Optional arguments of getMembers.
struct MemberQuery {
    std::optional<QString> query;
    std::optional<qint64> limit;
    std::optional<qint64> offset;
};

// The one data-access service of the process: it owns the store file and its single
// SQLite connection, which every store operation shares. Calls are synchronous; each
// multi-step write runs in one transaction (transaction() below).
//
// The implementation is split by area: database_service.cpp (connection, guarded
// operations, settings), database_schema.cpp (create and upgrade steps, settings copy),
// database_sync.cpp (synchronisation bookkeeping), database_stock.cpp (stock movements and
// cost batches), database_sales.cpp (sale recording, automatic builds, voids, sales queries),
// database_catalog.cpp (items, categories, components), database_people.cpp (cashiers,
// payment methods, expenses), database_members.cpp (members and their ledger),
// database_journal.cpp (audit trail, hardware log), database_config.cpp (device
// configuration, label templates).
class DatabaseService {
public:
    static DatabaseService& instance();
    // Closes the connection and resets the instance's state, so the next test opens its own store.
    static void resetForTests();
    // The log sizes (pages) at which a checkpoint is due, and forced while commits keep coming.
    static void setCheckpointPagesForTests(int due, int forced);

    static constexpr int kSchemaVersion = 76;
    static constexpr const char* kFileName = "kalvoro_pos_v4.db";

    // ---- Connection (database_service.cpp) ----
    // The open connection, opened on first use (and again after a failed opening or a
    // close). A failed opening is logged once as "DATABASE"/"GET_DATABASE" and rethrown.
    SqliteDb& database();
    bool isOpen() const { return openConnection_ && openConnection_->isOpen(); }
    // Runs fn(db) in one transaction: committed when fn returns, rolled back when it throws.
    template <typename F>
    decltype(auto) transaction(F&& fn);

    // ---- Guarded table operations: a failure is logged ("DATABASE", with the tag) and rethrown ----
    // table names are the code's own; values and where arguments are bound.
    std::vector<Json> safeQuery(const QString& table, const std::optional<QString>& where = std::nullopt,
                                const std::optional<Json>& whereArgs = std::nullopt);
    qint64 safeInsert(const QString& table, const Json& values);
    qint64 safeUpdate(const QString& table, const Json& values, const std::optional<QString>& where,
                      const std::optional<Json>& whereArgs);
    qint64 safeDelete(const QString& table, const std::optional<Json>& whereArgs);

    // ---- Key-value settings in "system_config" (failures reach the caller unlogged) ----
    std::optional<QString> getSystemConfig(const QString& key);
    void saveSystemConfig(const QString& key, const QString& value);
    void removeSystemConfig(const QString& key);

    // ---- Schema (database_schema.cpp) ----
    // Copies the preferences store into "system_config" once per store file; never throws.
    static void migratePreferencesToDatabase(SqliteDb& db);
    // Brings a store file to this version in one transaction: the create step for a new file
    // (version 0), the upgrade steps for an older one; a newer file only takes the number.
    static void prepareSchema(SqliteDb& db);
    // Whether a prepared file holds every table of the store with the columns this program
    // uses, and no trigger, view, index or virtual table but this program's own, compared by
    // text. On false, why names the first difference.
    static bool hasStoreLayout(SqliteDb& db, QString* why = nullptr);

    // ---- Synchronisation bookkeeping (database_sync.cpp) ----
    // Tables whose rows carry isSynced (the only names the operations below accept).
    static const std::vector<std::string>& syncedTables();
    // The tables counted for the unsynced totals, in report order.
    static const std::vector<std::string>& countedTables();
    static constexpr int kSyncBatchSize = 50;
    // Up to 50 rows with isSynced 0; empty when the table is missing. Throws AppError for
    // a name outside syncedTables().
    std::vector<Json> getUnsyncedRecords(const QString& table);
    void markAsSynced(const QString& table, qint64 id);
    // The rows waiting for upload over countedTables(); a table that cannot be counted adds 0.
    qint64 getUnsyncedCount();
    // The same count on a worker thread with a connection of its own, so the caller's
    // thread stays free (it read every table on a large store); the future carries it back.
    QFuture<qint64> getUnsyncedCountInBackground();
    // {table: count} for countedTables(), in that order; 0 for a table whose count failed.
    Json getUnsyncedCountsByModule();

    // ==== Stock movements and cost batches (database_stock.cpp) ====
    // Building blocks for writes that run inside the caller's open transaction.
    struct BatchDraw {
        qint64 batchId = 0;
        double quantity = 0;   // taken from the batch
        double costPrice = 0;  // the batch's unit cost
    };
    // First in, first out: takes up to `quantity` from the item's open batches, oldest first,
    // until what is left is at most `stopAt`. What no batch covers is drawn from nowhere. The
    // running stock is the caller's to change. A sale line gives its unit price: each batch's
    // saleValue grows by what it served at that price (its lines and links hold the same).
    static std::vector<BatchDraw> drawFromBatches(SqliteDb& db, qint64 itemId, double quantity, double stopAt = 0,
                                                  double salePrice = 0);
    // What `quantity` taken by those draws cost: each batch's part at its cost, the part no
    // batch covered at `uncoveredUnitCost` (the item's cost price).
    static double costOfDraws(const std::vector<BatchDraw>& draws, double quantity, double uncoveredUnitCost);
    // Sets every batch's saleValue from its links and the lines they name (lines since deleted
    // and sales since voided count nothing): for stores written before the column, or rows
    // written by hand.
    static void recountBatchSaleValues(SqliteDb& db);
    // A void's step: `quantity` goes back into the batch, whose saleValue is counted again
    // without the sales voided so far.
    static void giveBackToBatch(SqliteDb& db, qint64 batchId, double quantity);
    // A new batch of `quantity` at `costPrice`, dated now; yields its id.
    static qint64 insertBatch(SqliteDb& db, qint64 itemId, double quantity, double costPrice);
    // The production writes whose reversal takes back the batches they added.
    enum class BatchMaker { conversion, valueAddition };
    // Names the write that added the batch; a batch id of 0 (none was opened) is left alone.
    static void markBatchMaker(SqliteDb& db, qint64 batchId, BatchMaker maker, qint64 makerId);
    // A reversal's draw: `quantity` from the item's batches that the write added, as far as
    // they still hold stock, and the rest first in, first out. For a write whose batches name
    // no maker (stored before they did) that is first in, first out alone.
    static std::vector<BatchDraw> drawBackFromBatches(SqliteDb& db, qint64 itemId, double quantity, BatchMaker maker,
                                                      qint64 makerId);
    // stockQuantity += delta, and the item is marked unsynchronised.
    static void addToStock(SqliteDb& db, qint64 itemId, double delta);
    // The movement row of StockAdjustment::toMap with isSynced 0; yields its id.
    static qint64 insertMovement(SqliteDb& db, const StockAdjustment& movement);

    // One manual movement in one transaction; 0 when nothing was written (no such item, or a
    // return with no stock on hand).
    qint64 insertAdjustment(const StockAdjustment& adjustment);
    // Receipts in one transaction, in list order; entries naming a missing item are skipped.
    void insertBulkAdjustments(const QList<StockAdjustment>& adjustments);
    // Newest first, with the supplier's name; a cost of 0 shows the item's current cost.
    QList<StockAdjustment> getAdjustments(const AdjustmentQuery& query = {});
    QList<StockAdjustment> getSupplierAdjustments(qint64 supplierId, const DateTime& start, const DateTime& end);
    // The item's open batches as rows, in the order they will be drawn.
    std::vector<Json> getItemBatches(qint64 itemId);
    // Batches made in the range with "itemName" and "batchRevenue" (what sales not voided took
    // from each, at their lines' prices; none when nothing), newest first.
    std::vector<Json> getBatchReport(const DateTime& start, const DateTime& end);
    double getTotalShrinkageCost(const DateTime& start, const DateTime& end);
    static constexpr int kSupplierPageSize = 50;
    QList<Supplier> getSuppliers(const QString& query, std::optional<int> offset = std::nullopt);
    qint64 insertSupplier(const Supplier& supplier);
    qint64 updateSupplier(const Supplier& supplier);

    // ==== Sale engine (database_sales.cpp) ====
    // Records the sale whole or not at all and yields its composed id. pointsEarned is the
    // change of the member's points (negative when spent).
    qint64 recordSale(const Sale& sale, double pointsEarned);
    // Adds one sale to each listed item's selection count (an id listed twice counts once). The
    // counts are held in "item_selections" and reach items.selectionCount, which orders the
    // catalogue, with the next fold.
    void incrementItemSelectionCounts(const QList<qint64>& itemIds);
    // Moves up to limit held counts into items.selectionCount in one commit; yields how many
    // items were moved. The housekeeping runs it once the store has paused.
    int foldItemSelections(int limit = kSelectionFoldLimit);
    static constexpr int kSelectionFoldLimit = 50;
    // Marks the sale voided and gives back its credit, batches and stock; a missing or already
    // voided sale is left alone.
    void voidSale(qint64 saleId, const QString& reason);
    // Newest first, voided sales included.
    QList<Sale> getSales(std::optional<int> limit = std::nullopt, const SalesQuery& query = {});
    Sale getSaleDetails(const Sale& sale);

    // ==== Stock requests, receiving and returns (database_stock_requests.cpp) ====
    // The terminal id is the request's own deviceId, else the setting "app_instance_id".
    qint64 insertStockRequest(const StockRequest& request);
    // Newest first, 50 a page, each with its lines and the joined supplier and cashier names.
    QList<StockRequest> getStockRequests(std::optional<int> offset = std::nullopt);
    // Each line's receivedQty is this delivery's quantity: into stock as a batch at the dispatched
    // cost (the item's cost when none); the status follows from all stored lines.
    void receiveStock(qint64 requestId, const QList<StockRequestItem>& lines);
    // Each line's returnedQty (capped at the stock on hand) leaves stock by FIFO; the request
    // becomes "Returned".
    void returnStock(qint64 requestId, const QList<StockRequestItem>& lines);
    void markRequestAsReceived(qint64 id);

    // ==== Conversions (database_conversions.cpp) ====
    // Input out (spoilage included), outputs in as new batches; "Input item not found" when the
    // input item is missing. The input is costed at what it draws, first in first out, and that
    // cost is shared over the outputs by quantity, whatever costs the record hands in; inputCost
    // stores it per unit.
    qint64 insertConversion(const Conversion& conversion);
    // Input back as one batch at the stored input cost, outputs drawn out; the conversion row goes.
    // A conversion no longer stored changes nothing.
    void unbuildConversion(const Conversion& conversion);
    // Newest first (the later id first at the same time), kConversionPage a page, each page
    // after the given end: records written or removed meanwhile neither repeat nor skip one.
    // The range applies only when both bounds are given.
    static constexpr int kConversionPage = 50;
    QList<Conversion> getConversions(const std::optional<DateTime>& start = std::nullopt,
                                     const std::optional<DateTime>& end = std::nullopt,
                                     const std::optional<ConversionPageEnd>& after = std::nullopt);

    // ==== Pre-orders and stock reservation (database_preorders.cpp) ====
    // An active order (not "Completed"/"Cancelled") holds its lines' quantities in the items'
    // reservedQuantity. Re-sending a stored order number returns the stored order's id.
    qint64 insertPreOrder(const PreOrder& order);
    void updatePreOrder(const PreOrder& order);
    void updatePreOrderStatus(qint64 id, const QString& status);
    // Newest first; `newest` keeps only that many.
    QList<PreOrder> getPreOrders(const QString& status, std::optional<int> newest = std::nullopt);
    std::optional<PreOrder> getPreOrderByBarcode(const QString& orderBarcode);
    // Keeps the signature of a hub request about to be served until validUntilMs; false when it
    // is kept already (the request is a repeat). Now and then drops those whose time is up.
    bool keepServedHubRequest(const QByteArray& signature, qint64 validUntilMs, qint64 nowMs);

    // ==== M-Pesa prompts no sale has taken yet (database_mpesa_prompts.cpp) ====
    // Rows of "mpesa_prompts", oldest first. A prompt a recorded sale names is dropped first:
    // the sale took it even if its own removal did not get written.
    std::vector<Json> keptMpesaPrompts();
    // Inserts the row (without "id") or, with a non-zero id, updates it; returns the id.
    qint64 keepMpesaPrompt(qint64 id, const Json& row);
    void dropMpesaPrompt(qint64 id);

    // ==== Backup, restore and purges (database_backup.cpp) ====
    // The file work runs on a worker thread with a connection of its own.
    // Writes "Kalvoro_Backup_<yyyyMMdd>.db" into the folder (made when missing) and yields its path;
    // the day's earlier file is replaced only once the new one is complete.
    QCoro::Task<QString> backupDatabase(QString folder);
    // Replaces the store with a checked copy of the file and reopens it; "Invalid database file."
    // when the file is not one of ours. Any failure leaves a working store open.
    QCoro::Task<void> restoreDatabase(QString path);
    static bool isValidDatabase(const QString& path);
    // Empties the transactional history and sets every stock level to 0; the ids start at 1 again.
    QCoro::Task<void> clearTransactions();
    void clearHardwareLogs();
    // Items and categories only, before a new catalogue download; failures are logged.
    QCoro::Task<void> clearLocalCatalog();

    // ---- Catalogue (database_catalog.cpp) ----
    // Items ordered by selection count (highest first), then name. Without a text every item
    // qualifies (the category is then not applied); with a text and no category the name, code
    // or barcode contains it; with a category only the name is searched. "%" and "_" in the
    // text keep their LIKE meaning.
    std::vector<Item> getItems(qint64 limit, const ItemQuery& filter = {});
    std::optional<Item> getItemByExactCodeOrBarcode(const QString& text);
    qint64 insertItem(const Item& item);  // guarded; the new id
    qint64 updateItem(const Item& item);  // guarded; writes every column of the record
    // Guarded; the catalogue fields only. Stock, reserved quantity and selection count stay as
    // stored: sales and stock movements change them while an edit is open.
    qint64 updateItemDetails(const Item& item);
    qint64 deleteItem(qint64 id);         // guarded
    bool checkItemCodeExists(const QString& code, std::optional<qint64> excludeId);
    // "ITM-<number, at least 4 digits>[-<suffix of the device identity>]", the first one free.
    QString generateNextItemCode();
    std::vector<Category> getCategories();              // guarded
    qint64 insertCategory(const Category& category);    // guarded
    // Moves the category's items to category 1, then deletes it (guarded). Category 1 itself
    // is refused: the cascade would take every item in it along.
    qint64 deleteCategory(qint64 id);
    // Components whose item still exists, with that item's name.
    std::vector<ItemComponent> getItemComponents(qint64 childItemId);
    qint64 addItemComponent(const ItemComponent& component);
    void clearItemComponents(qint64 childItemId);
    // The trigram index behind the item search, and its triggers; created (and filled) when
    // missing. False when it cannot be had (the search then runs on the table alone).
    static bool ensureItemSearch(SqliteDb& db);
    // Whether a trigger of a store file is one of the search index's own, text for text.
    static bool isItemSearchTrigger(const std::string& name, const std::string& sql);

    // ---- Cashiers, payment methods, expenses (database_people.cpp); failures reach the caller unlogged ----
    // The cashier whose PIN is exactly this text; the lowest id when several share it.
    std::optional<Cashier> login(const QString& pin);
    std::vector<Cashier> getCashiers();
    qint64 insertCashier(const Cashier& cashier);
    qint64 updateCashier(const Cashier& cashier);
    std::vector<PaymentMethod> getPaymentMethods();  // by orderIndex
    qint64 insertPaymentMethod(const PaymentMethod& method);
    qint64 updatePaymentMethod(const PaymentMethod& method);
    // Newest first; voided ones included unless includeVoided is false.
    std::vector<Expense> getExpenses(std::optional<qint64> limit = std::nullopt, const ExpenseQuery& filter = {});
    // Sum of the amounts not voided; the range applies only when both bounds are given.
    double getTotalExpenses(const std::optional<DateTime>& start = std::nullopt,
                            const std::optional<DateTime>& end = std::nullopt);
    qint64 insertExpense(const Expense& expense);
    // Marks it voided with the reason; an unknown or already voided expense stays as it is.
    void voidExpense(qint64 id, const QString& reason);

    // ---- Members and the credit ledger (database_members.cpp) ----
    qint64 insertMember(const Member& member);  // guarded
    qint64 updateMember(const Member& member);  // guarded
    std::vector<Member> getMembers(const MemberQuery& filter = {});  // by name
    // The member with exactly this phone; its credit is the ledger balance when it has entries.
    std::optional<Member> getMemberByPhone(const QString& phone);
    Json getMemberSummaryStats();  // {"count", "totalCredit"} from the credit column
    qint64 insertMemberTransaction(const MemberTransaction& entry);
    void updateMemberCredit(const QString& phone, double delta);
    std::vector<MemberTransaction> getMemberTransactions(const QString& phone);  // newest first
    // Merges of downloaded rows, each in one transaction. A member with local changes not yet
    // uploaded keeps them.
    void saveMembersFromSync(const std::vector<Member>& members);
    void saveMemberTransactionsFromSync(const std::vector<MemberTransaction>& entries);
    void saveInductionChannels(const std::vector<InductionChannel>& channels);
    std::vector<InductionChannel> getInductionChannels();  // by name

    // ---- Audit trail and hardware log (database_journal.cpp) ----
    static constexpr int kAuditRotationEveryMs = 50;
    static constexpr qint64 kAuditMaxAgeSecs = 2592000;
    static constexpr qint64 kAuditMaxRows = 5000;
    static constexpr int kHardwareRotationEveryMs = 20;
    static constexpr qint64 kHardwareMaxAgeSecs = 604800;
    static constexpr qint64 kHardwareMaxRows = 1000;
    static constexpr qint64 kAuditPageSize = 50;
    // Trims the trail first when the clock's millisecond is a multiple of 50. A cashier that
    // does not exist is dropped from the entry rather than losing it.
    // rotateLater: a rotation falling due now runs with the idle housekeeping instead (the
    // sale path never pays for it).
    qint64 insertAuditLog(const AuditLog& entry, bool rotateLater = false);
    void rotateAuditLogs();
    // Newest first, 50 at a time, with the cashier's name.
    std::vector<AuditLog> getAuditLogs(const std::optional<DateTime>& start = std::nullopt,
                                       const std::optional<DateTime>& end = std::nullopt,
                                       std::optional<qint64> offset = std::nullopt);
    // Trims the log first when the clock's millisecond is a multiple of 20.
    qint64 insertHardwareLog(const HardwareLog& entry);
    void rotateHardwareLogs();

    // ---- Device configuration and label templates (database_config.cpp); failures reach the caller unlogged ----
    void saveHardwareConfig(const QString& key, const QString& value);
    std::optional<QString> getHardwareConfig(const QString& key);
    Json getAllHardwareConfigs();  // {key: value text}, in table order
    // Stores each member of a JSON object (texts as they are, numbers in their plain text,
    // anything else as its JSON text) in one transaction; other keys keep their rows.
    void importHardwareConfigs(const Json& configs);
    std::vector<Json> getLabelTemplates();  // every row, newest first
    std::optional<Json> getLabelTemplate(qint64 id);
    qint64 insertLabelTemplate(const QString& name, const QString& design);
    qint64 updateLabelTemplate(qint64 id, const QString& name, const QString& design);  // rows changed
    void deleteLabelTemplate(qint64 id);

private:
    DatabaseService() = default;

    // Connection (database_service.cpp)
    QString _databasePath();
    std::unique_ptr<SqliteDb> _initDatabase();
    void _logError(const QString& tag, const QString& error, const QString& stackTrace);
    static void moveFromOlderLocation(const QString& path);
    static void configureConnection(SqliteDb& db);

    // Backup (database_backup.cpp)
    void _putRestoredCopyInPlace(const QString& store, const QString& copy);

    // Schema (database_schema.cpp)
    static void _onCreate(SqliteDb& db, int version);
    static void _onUpgrade(SqliteDb& db, int oldVersion, int newVersion);

    // Sale engine (database_sales.cpp): builds the shortfall of an auto-build item inside the
    // sale's transaction, or fails the sale.
    static void _autoBuildIfNecessary(SqliteDb& db, qint64 itemId, std::optional<qint64> cashierId,
                                      double quantityNeeded);

    // The terminal's device identity ("app_instance_id" in "system_config"), if any.
    std::optional<QString> deviceIdentity(SqliteDb& db);

    // Housekeeping (database_service.cpp): the store's connection checkpoints nothing itself;
    // once its log has grown, a passive checkpoint runs on a connection of its own on a pool
    // thread a moment later, and audit rotations put off by the sale path run then too.
    static int _onWalCommit(void* self, sqlite3* db, const char* name, int pages);
    void _scheduleHousekeeping();
    void _runHousekeeping();

    std::unique_ptr<SqliteDb> openConnection_;
    bool itemSearchReady_ = false;  // set by each opening
    bool housekeepingPending_ = false;
    bool checkpointDue_ = false;
    bool rotationDue_ = false;
    bool selectionsDue_ = false;
    quint64 housekeepingRound_ = 0;  // a reset store drops the housekeeping of the one before
    qint64 nextHubPruneMs_ = 0;  // when served hub requests past their time are next dropped
};

template <typename F>
decltype(auto) DatabaseService::transaction(F&& fn) {
    SqliteDb& db = database();
    SqliteTransaction tx(db);
    if constexpr (std::is_void_v<std::invoke_result_t<F, SqliteDb&>>) {
        fn(db);
        tx.commit();
    } else {
        auto result = fn(db);
        tx.commit();
        return result;
    }
}
