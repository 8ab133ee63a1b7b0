// The store's tables: the create step of a new file, the upgrade steps of older files, the
// check of a file to restore against this layout and the one-time copy of the preferences
// into "system_config".
#include <QDebug>
#include <QRegularExpression>
#include <algorithm>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/install_settings.h"
#include "support/password_hash.h"
#include "platform/preferences.h"
#include "services/database/database_schema.h"
#include "services/database/database_service.h"
#include "support/number_text.h"

namespace schema {

// Table bodies: name and column list, shared by the create step, the upgrade steps and
// the production tables step ("CREATE TABLE" or "CREATE TABLE IF NOT EXISTS" goes before).
const char* const kCategories = R"(categories (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  isSynced INTEGER DEFAULT 0
))";

const char* const kItems = R"(items (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  code TEXT NOT NULL UNIQUE,
  barcode TEXT,
  name TEXT NOT NULL,
  price REAL NOT NULL,
  costPrice REAL NOT NULL DEFAULT 0,
  offerPrice REAL,
  categoryId INTEGER NOT NULL,
  imagePath TEXT,
  remoteImagePath TEXT,
  isWeighted INTEGER NOT NULL DEFAULT 0,
  isService INTEGER NOT NULL DEFAULT 0,
  stockQuantity REAL NOT NULL DEFAULT 0,
  reservedQuantity REAL NOT NULL DEFAULT 0,
  allowUnderstock INTEGER NOT NULL DEFAULT 0,
  autoBuildEnabled INTEGER NOT NULL DEFAULT 0,
  isPosItem INTEGER NOT NULL DEFAULT 1,
  grantPoints INTEGER NOT NULL DEFAULT 0,
  pointsPerUnit REAL NOT NULL DEFAULT 0,
  selectionCount INTEGER NOT NULL DEFAULT 0,
  isSynced INTEGER DEFAULT 0,
  lastSyncedAt TEXT,
  FOREIGN KEY (categoryId) REFERENCES categories (id) ON DELETE CASCADE
))";

// conversionId and valueAdditionId name the production write that added the batch, so that its
// reversal takes that batch back first. No foreign key: the reversal deletes the write's row.
const char* const kStockBatches = R"(stock_batches (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  itemId INTEGER NOT NULL,
  initialQuantity REAL NOT NULL DEFAULT 0,
  quantity REAL NOT NULL,
  costPrice REAL NOT NULL,
  dateTime TEXT NOT NULL,
  saleValue REAL NOT NULL DEFAULT 0,
  conversionId INTEGER,
  valueAdditionId INTEGER,
  FOREIGN KEY (itemId) REFERENCES items (id) ON DELETE CASCADE
))";

const char* const kSales = R"(sales (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  dateTime TEXT NOT NULL,
  total REAL NOT NULL,
  paymentMode TEXT NOT NULL,
  memberPhone TEXT,
  isVoided INTEGER NOT NULL DEFAULT 0,
  voidReason TEXT,
  cashierId INTEGER,
  mpesaReceipt TEXT,
  paymentPhone TEXT,
  cashReceived REAL,
  deviceId TEXT,
  isSynced INTEGER DEFAULT 0,
  isDiscounted INTEGER DEFAULT 0,
  FOREIGN KEY (cashierId) REFERENCES cashiers (id)
))";

const char* const kSaleItems = R"(sale_items (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  saleId INTEGER NOT NULL,
  itemId INTEGER,
  itemName TEXT NOT NULL,
  price REAL NOT NULL,
  costPrice REAL NOT NULL DEFAULT 0,
  qty REAL NOT NULL,
  total REAL NOT NULL,
  margin REAL NOT NULL DEFAULT 0,
  isDiscounted INTEGER DEFAULT 0,
  originalPrice REAL DEFAULT 0,
  isWeighted INTEGER DEFAULT 0,
  uom TEXT DEFAULT 'pcs',
  FOREIGN KEY (saleId) REFERENCES sales (id) ON DELETE CASCADE
))";

const char* const kSaleItemBatchLinks = R"(sale_item_batch_links (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  saleItemId INTEGER NOT NULL,
  batchId INTEGER NOT NULL,
  quantityTaken REAL NOT NULL,
  costPriceAtTime REAL NOT NULL,
  FOREIGN KEY (saleItemId) REFERENCES sale_items (id) ON DELETE CASCADE,
  FOREIGN KEY (batchId) REFERENCES stock_batches (id) ON DELETE CASCADE
))";

const char* const kSalePayments = R"(sale_payments (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  saleId INTEGER NOT NULL,
  method TEXT NOT NULL,
  amount REAL NOT NULL,
  reference TEXT,
  FOREIGN KEY (saleId) REFERENCES sales (id) ON DELETE CASCADE
))";

const char* const kSuppliers = R"(suppliers (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  phone TEXT,
  email TEXT,
  isSynced INTEGER DEFAULT 0
))";

const char* const kStockAdjustments = R"(stock_adjustments (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  itemId INTEGER NOT NULL,
  itemName TEXT NOT NULL,
  quantity REAL NOT NULL,
  balanceBefore REAL NOT NULL DEFAULT 0,
  costPrice REAL NOT NULL DEFAULT 0,
  reason TEXT NOT NULL,
  dateTime TEXT NOT NULL,
  supplierId INTEGER,
  cashierId INTEGER,
  isSynced INTEGER DEFAULT 0,
  FOREIGN KEY (itemId) REFERENCES items (id) ON DELETE CASCADE,
  FOREIGN KEY (cashierId) REFERENCES cashiers (id)
))";

const char* const kCashiers = R"(cashiers (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  pin TEXT NOT NULL,
  role INTEGER NOT NULL DEFAULT 2,
  imagePath TEXT,
  permissions TEXT,
  isSynced INTEGER DEFAULT 0
))";

const char* const kMembers = R"(members (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  phone TEXT NOT NULL UNIQUE,
  email TEXT,
  induction_channel TEXT,
  points REAL NOT NULL DEFAULT 0,
  credit REAL NOT NULL DEFAULT 0,
  creditLimit REAL NOT NULL DEFAULT 0,
  location_name TEXT,
  google_pin TEXT,
  isSynced INTEGER DEFAULT 0
))";

const char* const kPreOrders = R"(pre_orders (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  order_barcode TEXT NOT NULL UNIQUE,
  memberPhone TEXT,
  dateTime TEXT NOT NULL,
  totalAmount REAL NOT NULL,
  paidAmount REAL DEFAULT 0,
  status TEXT DEFAULT 'Pending',
  notes TEXT,
  cashierId INTEGER,
  cashierName TEXT,
  terminalId TEXT,
  depositMethod TEXT DEFAULT 'Cash',
  depositReference TEXT,
  FOREIGN KEY (memberPhone) REFERENCES members (phone)
))";

const char* const kPreOrderItems = R"(pre_order_items (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  preOrderId INTEGER NOT NULL,
  itemId INTEGER NOT NULL,
  itemName TEXT NOT NULL,
  price REAL NOT NULL,
  qty REAL NOT NULL,
  isWeighted INTEGER DEFAULT 0,
  uom TEXT DEFAULT 'pcs',
  FOREIGN KEY (preOrderId) REFERENCES pre_orders (id) ON DELETE CASCADE
))";

const char* const kExpenses = R"(expenses (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  description TEXT NOT NULL,
  amount REAL NOT NULL,
  paymentMode TEXT NOT NULL,
  dateTime TEXT NOT NULL,
  cashierId INTEGER,
  isVoided INTEGER DEFAULT 0,
  voidReason TEXT,
  deviceId TEXT,
  isSynced INTEGER DEFAULT 0,
  FOREIGN KEY (cashierId) REFERENCES cashiers (id)
))";

const char* const kPaymentMethods = R"(payment_methods (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  isActive INTEGER NOT NULL DEFAULT 1,
  isSystem INTEGER NOT NULL DEFAULT 0,
  orderIndex INTEGER DEFAULT 0,
  isSynced INTEGER DEFAULT 0
))";

const char* const kStockRequests = R"(stock_requests (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  supplierId INTEGER,
  dateTime TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'Pending',
  cashierId INTEGER,
  cashierName TEXT,
  requestType TEXT DEFAULT 'External',
  sourceBranchId INTEGER,
  transferId INTEGER,
  deviceId TEXT,
  isSynced INTEGER DEFAULT 0,
  FOREIGN KEY (supplierId) REFERENCES suppliers (id),
  FOREIGN KEY (cashierId) REFERENCES cashiers (id)
))";

const char* const kStockRequestItems = R"(stock_request_items (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  requestId INTEGER NOT NULL,
  itemId INTEGER NOT NULL,
  itemName TEXT NOT NULL,
  orderedQty REAL NOT NULL,
  dispatchedQty REAL NOT NULL DEFAULT 0,
  dispatchedCost REAL NOT NULL DEFAULT 0,
  receivedQty REAL NOT NULL DEFAULT 0,
  returnedQty REAL NOT NULL DEFAULT 0,
  returnReason TEXT,
  FOREIGN KEY (requestId) REFERENCES stock_requests (id) ON DELETE CASCADE
))";

const char* const kAuditLogs = R"(audit_logs (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  dateTime TEXT NOT NULL,
  action TEXT NOT NULL,
  details TEXT NOT NULL,
  cashierId INTEGER,
  deviceId TEXT,
  isSynced INTEGER DEFAULT 0,
  FOREIGN KEY (cashierId) REFERENCES cashiers (id)
))";

const char* const kHardwareConfigs = R"(hardware_configs (
  key TEXT PRIMARY KEY,
  value TEXT
))";

const char* const kSystemConfig = R"(system_config (
  key TEXT PRIMARY KEY,
  value TEXT
))";

const char* const kLabelTemplates = R"(label_templates (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  design TEXT NOT NULL,
  isSynced INTEGER DEFAULT 0
))";

const char* const kHardwareLogs = R"(hardware_logs (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  dateTime TEXT NOT NULL,
  deviceType TEXT NOT NULL,
  event TEXT NOT NULL,
  details TEXT NOT NULL
))";

const char* const kPendingCarts = R"(pending_carts (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  dateTime TEXT NOT NULL,
  cashierId INTEGER,
  memberPhone TEXT,
  note TEXT,
  cartData TEXT NOT NULL,
  FOREIGN KEY (cashierId) REFERENCES cashiers (id)
))";

const char* const kConversions = R"(conversions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  dateTime TEXT NOT NULL,
  cashierId INTEGER NOT NULL,
  inputItemId INTEGER NOT NULL,
  inputQuantity REAL NOT NULL,
  inputCost REAL NOT NULL,
  spoilageQuantity REAL NOT NULL DEFAULT 0,
  notes TEXT,
  isSynced INTEGER DEFAULT 0,
  FOREIGN KEY (cashierId) REFERENCES cashiers (id),
  FOREIGN KEY (inputItemId) REFERENCES items (id)
))";

const char* const kConversionOutputs = R"(conversion_outputs (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  conversionId INTEGER NOT NULL,
  itemId INTEGER NOT NULL,
  quantity REAL NOT NULL,
  costPrice REAL NOT NULL,
  FOREIGN KEY (conversionId) REFERENCES conversions (id) ON DELETE CASCADE,
  FOREIGN KEY (itemId) REFERENCES items (id)
))";

const char* const kMemberTransactions = R"(member_transactions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  memberPhone TEXT NOT NULL,
  type INTEGER NOT NULL,
  amount REAL NOT NULL,
  dateTime TEXT NOT NULL,
  paymentMethod TEXT,
  reference TEXT,
  cashierName TEXT,
  deviceId TEXT,
  isSynced INTEGER DEFAULT 0,
  FOREIGN KEY (memberPhone) REFERENCES members (phone)
))";

const char* const kInductionChannels = R"(induction_channels (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL
))";

// Sales of items counted since the last pause of the till, folded into items.selectionCount
// then: moving an item in the popularity index cost a sale two index pages per line.
const char* const kItemSelections = R"(item_selections (
  itemId INTEGER PRIMARY KEY,
  count INTEGER NOT NULL DEFAULT 0
))";

// M-Pesa prompts the till sent and no sale has taken yet (waiting, unknown, paid, or sent
// without an answer), so a restart neither forgets one the customer may pay nor sends another.
const char* const kMpesaPrompts = R"(mpesa_prompts (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  cartId TEXT NOT NULL,
  amount REAL NOT NULL,
  phone TEXT NOT NULL,
  reference TEXT NOT NULL,
  checkoutRequestId TEXT,
  status TEXT NOT NULL,
  mpesaReceipt TEXT,
  paidPhone TEXT,
  dateTime TEXT NOT NULL
))";

const char* const kItemComponents = R"(item_components (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  childItemId INTEGER NOT NULL,
  componentItemId INTEGER NOT NULL,
  ratio REAL NOT NULL,
  isSynced INTEGER DEFAULT 0,
  FOREIGN KEY (childItemId) REFERENCES items (id) ON DELETE CASCADE,
  FOREIGN KEY (componentItemId) REFERENCES items (id) ON DELETE CASCADE
))";

// The signatures of the hub requests served, each kept until its request can no longer be
// valid (ms since the epoch), so a request caught on the network is not served again after
// the program restarts either.
const char* const kHubServedRequests = R"(hub_served_requests (
  signature TEXT PRIMARY KEY,
  validUntil INTEGER NOT NULL
) WITHOUT ROWID)";

// Production tables.
const char* const kRecipes = R"(recipes (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  outputItemId INTEGER NOT NULL,
  defaultOutputQuantity REAL NOT NULL,
  notes TEXT,
  isSynced INTEGER DEFAULT 0,
  FOREIGN KEY (outputItemId) REFERENCES items (id)
))";

const char* const kRecipeInputs = R"(recipe_inputs (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  recipeId INTEGER NOT NULL,
  itemId INTEGER NOT NULL,
  quantity REAL NOT NULL,
  FOREIGN KEY (recipeId) REFERENCES recipes (id) ON DELETE CASCADE,
  FOREIGN KEY (itemId) REFERENCES items (id)
))";

const char* const kValueAdditions = R"(value_additions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  dateTime TEXT NOT NULL,
  cashierId INTEGER NOT NULL,
  outputItemId INTEGER NOT NULL,
  expectedOutputQuantity REAL NOT NULL,
  actualOutputQuantity REAL,
  status TEXT NOT NULL,
  totalCost REAL NOT NULL,
  notes TEXT,
  isSynced INTEGER DEFAULT 0,
  FOREIGN KEY (cashierId) REFERENCES cashiers (id),
  FOREIGN KEY (outputItemId) REFERENCES items (id)
))";

const char* const kValueAdditionInputs = R"(value_addition_inputs (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  valueAdditionId INTEGER NOT NULL,
  itemId INTEGER NOT NULL,
  quantity REAL NOT NULL,
  costPrice REAL NOT NULL,
  FOREIGN KEY (valueAdditionId) REFERENCES value_additions (id) ON DELETE CASCADE,
  FOREIGN KEY (itemId) REFERENCES items (id)
))";

const char* const kConversionTemplates = R"(conversion_templates (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parentItemId INTEGER NOT NULL,
  name TEXT,
  isSynced INTEGER DEFAULT 0,
  FOREIGN KEY (parentItemId) REFERENCES items (id)
))";

const char* const kConversionTemplateOutputs = R"(conversion_template_outputs (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  templateId INTEGER NOT NULL,
  itemId INTEGER NOT NULL,
  defaultQty REAL NOT NULL,
  defaultCost REAL NOT NULL,
  FOREIGN KEY (templateId) REFERENCES conversion_templates (id) ON DELETE CASCADE,
  FOREIGN KEY (itemId) REFERENCES items (id)
))";

}  // namespace schema

namespace {

using namespace schema;

// Older layouts that upgrade steps create when the table is missing.
const char* const kAuditLogsV33 = R"(audit_logs (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  dateTime TEXT NOT NULL,
  action TEXT NOT NULL,
  details TEXT NOT NULL,
  cashierId INTEGER,
  isSynced INTEGER DEFAULT 0,
  FOREIGN KEY (cashierId) REFERENCES cashiers (id)
))";

const char* const kMemberTransactionsV41 = R"(member_transactions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  memberPhone TEXT NOT NULL,
  type INTEGER NOT NULL,
  amount REAL NOT NULL,
  dateTime TEXT NOT NULL,
  paymentMethod TEXT,
  reference TEXT,
  cashierName TEXT,
  isSynced INTEGER DEFAULT 0,
  FOREIGN KEY (memberPhone) REFERENCES members (phone)
))";

const char* const kPreOrdersV60 = R"(pre_orders (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  order_barcode TEXT NOT NULL UNIQUE,
  memberPhone TEXT,
  dateTime TEXT NOT NULL,
  totalAmount REAL NOT NULL,
  paidAmount REAL DEFAULT 0,
  status TEXT DEFAULT 'Pending',
  notes TEXT,
  cashierId INTEGER,
  FOREIGN KEY (memberPhone) REFERENCES members (phone)
))";

// Every table of the store, in the order the create step makes them.
const char* const kStoreTables[] = {kCategories, kItems, kStockBatches, kSales, kSaleItems, kSaleItemBatchLinks,
                                    kSalePayments, kSuppliers, kStockAdjustments, kCashiers, kMembers, kPreOrders,
                                    kPreOrderItems, kExpenses, kPaymentMethods, kStockRequests, kStockRequestItems,
                                    kAuditLogs, kHardwareConfigs, kSystemConfig, kLabelTemplates, kHardwareLogs,
                                    kPendingCarts, kConversions, kConversionOutputs, kMemberTransactions,
                                    kInductionChannels, kItemComponents, kItemSelections, kMpesaPrompts,
                                    kHubServedRequests};

const char* const kProductionTables[] = {kRecipes, kRecipeInputs, kValueAdditions, kValueAdditionInputs,
                                         kConversionTemplates, kConversionTemplateOutputs};

struct IndexDef {
    const char* name;
    const char* on;
};

// In the order the create step makes them.
constexpr IndexDef kIndexes[] = {
    {"idx_items_name", "items(name)"},
    {"idx_items_barcode", "items(barcode)"},
    // Holds the catalogue's page order and what the search tests on its entries. Each sale
    // rewrites the counts of its items in every index that holds them: this is the only one.
    {"idx_items_selection", "items(selectionCount DESC, name, code, barcode, categoryId)"},
    {"idx_sales_datetime", "sales(dateTime)"},
    {"idx_member_transactions_phone", "member_transactions(memberPhone)"},
    {"idx_audit_logs_datetime", "audit_logs(dateTime)"},
    {"idx_sale_items_saleId", "sale_items(saleId)"},
    {"idx_sale_payments_saleId", "sale_payments(saleId)"},
    {"idx_stock_adjustments_itemId", "stock_adjustments(itemId)"},
    {"idx_stock_batches_itemId", "stock_batches(itemId)"},
    // The profit report reads the batches of a period newest first.
    {"idx_stock_batches_datetime", "stock_batches(dateTime)"},
    {"idx_stock_request_items_requestId", "stock_request_items(requestId)"},
    // The request list pages through the requests newest first.
    {"idx_stock_requests_datetime", "stock_requests(dateTime)"},
    {"idx_conversion_outputs_conversionId", "conversion_outputs(conversionId)"},
    {"idx_sale_item_batch_links_saleItemId", "sale_item_batch_links(saleItemId)"},
    // Holds what a batch's sale value is summed from, so that the links of a period's batches
    // are read from the index alone.
    {"idx_sale_item_batch_links_batchId", "sale_item_batch_links(batchId, saleItemId, quantityTaken)"},
    // A sale's look-up of an item's components (and the page refresh after it) scanned the table.
    {"idx_item_components_childItemId", "item_components(childItemId)"},
    // The count of rows waiting for upload reads only these instead of every row of each table.
    {"idx_categories_unsynced", "categories(isSynced) WHERE isSynced = 0"},
    {"idx_items_unsynced", "items(isSynced) WHERE isSynced = 0"},
    {"idx_sales_unsynced", "sales(isSynced) WHERE isSynced = 0"},
    {"idx_suppliers_unsynced", "suppliers(isSynced) WHERE isSynced = 0"},
    {"idx_stock_adjustments_unsynced", "stock_adjustments(isSynced) WHERE isSynced = 0"},
    {"idx_cashiers_unsynced", "cashiers(isSynced) WHERE isSynced = 0"},
    {"idx_members_unsynced", "members(isSynced) WHERE isSynced = 0"},
    {"idx_expenses_unsynced", "expenses(isSynced) WHERE isSynced = 0"},
    {"idx_stock_requests_unsynced", "stock_requests(isSynced) WHERE isSynced = 0"},
    {"idx_audit_logs_unsynced", "audit_logs(isSynced) WHERE isSynced = 0"},
    {"idx_payment_methods_unsynced", "payment_methods(isSynced) WHERE isSynced = 0"},
    {"idx_conversions_unsynced", "conversions(isSynced) WHERE isSynced = 0"},
    {"idx_member_transactions_unsynced", "member_transactions(isSynced) WHERE isSynced = 0"},
};

// The partial indexes of the unsynced rows, one per counted table.
bool isUnsyncedIndex(std::string_view name) { return name.ends_with("_unsynced"); }

std::string createTable(const char* body) { return std::string("CREATE TABLE ") + body; }
std::string createTableIfMissing(const char* body) { return std::string("CREATE TABLE IF NOT EXISTS ") + body; }

std::string createIndex(std::string_view name) {
    for (const auto& idx : kIndexes) {
        if (name == idx.name) return std::string("CREATE INDEX IF NOT EXISTS ") + idx.name + " ON " + idx.on;
    }
    throw AppError(QStringLiteral("Unknown index ") + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
}

}  // namespace

std::string schema::createIndexStatement(std::string_view name) { return createIndex(name); }

namespace {

std::string addColumn(const char* table, const char* column) {
    return std::string("ALTER TABLE ") + table + " ADD COLUMN " + column;
}

// One upgrade step: its statements run in order; the first failure ends the step and is
// printed after the step's message. The opening goes on with the next step.
void step(const char* message, const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        qWarning().noquote() << QString::fromUtf8(message) + errorText(e);
    }
}

QString checkedAdminPin() {
    const auto given = InstallSettings::initialAdminPin();
    if (!given) {
        throw AppError(QStringLiteral(
            "A new store needs the first PIN of the \"Admin\" cashier: start with --initial-admin-pin PIN "
            "or set KALVORO_INITIAL_ADMIN_PIN."));
    }
    static const QRegularExpression fourDigits(QStringLiteral("^[0-9]{4}$"));
    if (!fourDigits.match(*given).hasMatch()) {
        throw AppError(QStringLiteral("The initial PIN of the \"Admin\" cashier must be four digits."));
    }
    return *given;
}

// The text a preference value is copied as.
std::optional<std::string> preferenceText(const Json& v) {
    switch (v.type()) {
    case Json::value_t::null: return std::nullopt;
    case Json::value_t::boolean: return v.get<bool>() ? "true" : "false";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return v.dump();
    case Json::value_t::number_float: return str(numberText(v.get<double>()));
    case Json::value_t::string: return v.get<std::string>();
    default: return v.dump();  // lists of texts as their JSON array
    }
}

}  // namespace

// ---- Opening ----

void DatabaseService::prepareSchema(SqliteDb& db) {
    SqliteTransaction tx(db);
    const int version = db.userVersion();
    if (version == 0) {
        _onCreate(db, kSchemaVersion);
    } else if (version < kSchemaVersion) {
        _onUpgrade(db, version, kSchemaVersion);
    } else if (version == kSchemaVersion) {
        // Every sale writes here, so a file of this version written before the table gets it.
        step("Migration to v71 (item_selections) failed: ", [&] { db.exec(createTableIfMissing(kItemSelections)); });
        // So does every M-Pesa sale.
        step("Migration to v74 (mpesa_prompts) failed: ", [&] { db.exec(createTableIfMissing(kMpesaPrompts)); });
        // A store of this version written before one of the indexes was added gets it now.
        for (const auto& idx : kIndexes) {
            const std::string sql = createIndex(idx.name);
            step(("Index creation failed (" + sql + "): ").c_str(), [&] { db.exec(sql); });
        }
    }
    // An index widened since a file was written is made again as it is now.
    for (const auto& [name, columns] : {std::pair{"idx_sale_item_batch_links_batchId", 3}}) {
        const bool narrower = db.query(std::string("PRAGMA index_info(") + name + ")").size() < size_t(columns);
        if (narrower) step(("Index creation failed (" + std::string(name) + "): ").c_str(), [&] {
            db.exec(std::string("DROP INDEX IF EXISTS ") + name);
            db.exec(createIndex(name));
        });
    }
    // A newer file has no downgrade step; it only takes this version number.
    if (version != kSchemaVersion) db.setUserVersion(kSchemaVersion);
    tx.commit();
}

// ---- Layout check ----

namespace {

// The store as this program makes it, in memory (a few milliseconds): what a file to restore
// is held against.
std::unique_ptr<SqliteDb> referenceLayout() {
    auto db = std::make_unique<SqliteDb>(QStringLiteral(":memory:"));
    for (const char* t : kStoreTables) db->exec(createTable(t));
    for (const char* t : kProductionTables) db->exec(createTable(t));
    for (const auto& idx : kIndexes) db->exec(createIndex(idx.name));
    DatabaseService::ensureItemSearch(*db);
    return db;
}

std::string textOf(const Json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

}  // namespace

bool DatabaseService::hasStoreLayout(SqliteDb& db, QString* why) {
    const auto refuse = [why](const QString& reason) {
        if (why) *why = reason;
        return false;
    };
    const auto reference = referenceLayout();
    SqliteDb& ref = *reference;
    // The tables that every code path reads and writes, with all their columns; the production
    // tables are made (or remade) when first used.
    for (const char* body : kStoreTables) {
        const std::string table(body, std::string_view(body).find(' '));
        const auto columns = db.columnNames(table);
        if (columns.empty()) return refuse(QStringLiteral("no table ") + qstr(table));
        for (const auto& column : ref.columnNames(table)) {
            if (std::find(columns.begin(), columns.end(), column) == columns.end())
                return refuse(QStringLiteral("no column %1.%2").arg(qstr(table), qstr(column)));
        }
    }
    // Code that runs inside our connection (triggers, indexes with their expressions and
    // conditions, views, virtual tables) is accepted only as this program writes it.
    const std::string objects =
        "SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL AND "
        "(type IN ('index', 'trigger', 'view') OR (type = 'table' AND sql LIKE 'CREATE VIRTUAL TABLE%'))";
    for (const auto& row : db.query(objects)) {
        const std::string type = textOf(row["type"]);
        const std::string name = textOf(row["name"]);
        const Json ours = ref.queryValue("SELECT sql FROM sqlite_master WHERE type = ? AND name = ?", {type, name});
        if (!ours.is_string() || ours.get<std::string>() != textOf(row["sql"]))
            return refuse(QStringLiteral("foreign %1 %2").arg(qstr(type), qstr(name)));
    }
    return true;
}

// ---- Create step ----

void DatabaseService::_onCreate(SqliteDb& db, int /*version*/) {
    const QString pin = checkedAdminPin();

    for (const char* t : kStoreTables) db.exec(createTable(t));
    db.execute("INSERT INTO categories (name, isSynced) VALUES ('General', 0)");
    db.execute(
        "INSERT INTO cashiers (name, pin, role, imagePath, permissions, isSynced) VALUES ('Admin', ?, 0, NULL, '', 0)",
        {pin});

    for (const auto& idx : kIndexes) db.exec(createIndex(idx.name));

    const char* methods[] = {"Mpesa", "Cash", "MPESA STK", "Card", "Member", "Points"};
    int order = 0;
    for (const char* name : methods) {
        db.execute(
            "INSERT INTO payment_methods (name, isActive, isSystem, orderIndex, isSynced) VALUES (?, 1, 1, ?, 0)",
            {name, order++});
    }

    // Only the hash is kept; without a given password none is set and no entry matches.
    if (const auto password = InstallSettings::initialAdminPassword()) {
        db.execute("INSERT OR REPLACE INTO system_config (key, value) VALUES (?, ?)",
                   {QStringLiteral("admin_password_hash"), PasswordHash::make(*password)});
    }
}

// ---- Upgrade steps ----
// Each runs when the old version is below its number, in this order (not by number).

void DatabaseService::_onUpgrade(SqliteDb& db, int oldVersion, int /*newVersion*/) {
    const auto below = [oldVersion](int v) { return oldVersion < v; };
    const auto run = [&db](const std::string& sql) { db.exec(sql); };

    if (below(62)) step("Migration to v62 failed: ", [&] { run(addColumn("items", "reservedQuantity REAL NOT NULL DEFAULT 0")); });
    if (below(48)) {
        for (const char* name : {"idx_items_name", "idx_items_barcode", "idx_sales_datetime",
                                 "idx_member_transactions_phone", "idx_audit_logs_datetime"}) {
            const std::string sql = createIndex(name);
            step(("Index creation failed (" + sql + "): ").c_str(), [&] { run(sql); });
        }
    }
    if (below(49)) step("Migration to v49 failed: ", [&] {
        run(addColumn("items", "selectionCount INTEGER NOT NULL DEFAULT 0"));
        run(createIndex("idx_items_selection"));
    });
    if (below(50)) step("Migration to v50 failed: ", [&] {
        run(addColumn("members", "email TEXT"));
        run(addColumn("members", "induction_channel TEXT"));
    });
    if (below(51)) step("Migration to v51 failed: ", [&] { run(createTableIfMissing(kInductionChannels)); });
    if (below(52)) step("Migration to v52 failed: ", [&] {
        run(addColumn("sale_items", "isWeighted INTEGER DEFAULT 0"));
        run(addColumn("sale_items", "uom TEXT DEFAULT 'pcs'"));
    });
    if (below(53)) step("Migration to v53 failed: ", [&] {
        run(addColumn("stock_requests", "requestType TEXT DEFAULT 'External'"));
        run(addColumn("stock_requests", "sourceBranchId INTEGER"));
        run(addColumn("stock_requests", "transferId INTEGER"));
    });
    if (below(54)) step("Migration to v54 failed: ", [&] {
        run(addColumn("payment_methods", "orderIndex INTEGER DEFAULT 0"));
        const auto rows = db.query("SELECT id FROM payment_methods ORDER BY id ASC");
        for (size_t i = 0; i < rows.size(); ++i)
            db.execute("UPDATE payment_methods SET orderIndex = ? WHERE id = ?", {i, rows[i]["id"]});
    });
    if (below(55)) step("Migration to v55 failed: ", [&] {
        for (const char* name : {"idx_sale_items_saleId", "idx_sale_payments_saleId", "idx_stock_adjustments_itemId",
                                 "idx_stock_batches_itemId", "idx_stock_request_items_requestId",
                                 "idx_conversion_outputs_conversionId", "idx_sale_item_batch_links_saleItemId",
                                 "idx_sale_item_batch_links_batchId"})
            run(createIndex(name));
    });
    if (below(31)) step("Repair/Upgrade error: ", [&] {
        run(createTableIfMissing(kHardwareConfigs));
        run(createTableIfMissing(kHardwareLogs));
    });
    if (below(32)) step("Migration to v32 failed: ", [&] {
        run(addColumn("sales", "cashReceived REAL"));
        run(addColumn("sales", "deviceId TEXT"));
    });
    if (below(33)) step("Migration to v33 failed: ", [&] {
        run(addColumn("sale_items", "itemId INTEGER"));
        run(createTableIfMissing(kAuditLogsV33));
    });
    if (below(34)) step("Migration to v34 failed: ", [&] {
        run(addColumn("stock_requests", "cashierId INTEGER"));
        run(addColumn("stock_adjustments", "cashierId INTEGER"));
    });
    if (below(35)) step("Migration to v35 failed: ", [&] { run(addColumn("items", "remoteImagePath TEXT")); });
    if (below(36)) step("Migration to v36 failed: ", [&] {
        run(addColumn("expenses", "isVoided INTEGER DEFAULT 0"));
        run(addColumn("expenses", "voidReason TEXT"));
    });
    if (below(37)) step("Migration to v37 failed: ", [&] { run(addColumn("stock_request_items", "returnedQty REAL DEFAULT 0")); });
    if (below(38)) step("Migration to v38 failed: ", [&] { run(addColumn("stock_request_items", "returnReason TEXT")); });
    if (below(39)) step("Migration to v39 failed: ", [&] { run(createTableIfMissing(kPendingCarts)); });
    if (below(40)) step("Migration to v40 failed: ", [&] {
        run(createTableIfMissing(kConversions));
        run(createTableIfMissing(kConversionOutputs));
    });
    if (below(41)) step("Migration to v41 failed: ", [&] { run(createTableIfMissing(kMemberTransactionsV41)); });
    if (below(42)) step("Migration to v42 failed: ", [&] { run(addColumn("items", "lastSyncedAt TEXT")); });
    if (below(43)) step("Migration to v43 failed: ", [&] { run(addColumn("items", "isService INTEGER DEFAULT 0")); });
    if (below(44)) step("Migration to v44 failed: ", [&] {
        run(addColumn("sales", "isDiscounted INTEGER DEFAULT 0"));
        run(addColumn("sale_items", "isDiscounted INTEGER DEFAULT 0"));
        run(addColumn("sale_items", "originalPrice REAL DEFAULT 0"));
    });
    if (below(45)) step("Migration to v45 failed: ", [&] {
        run(addColumn("members", "location_name TEXT"));
        run(addColumn("members", "google_pin TEXT"));
    });
    if (below(46)) step("Migration to v46 failed: ", [&] { run(createTableIfMissing(kSystemConfig)); });
    if (below(47)) step("Migration to v47 failed: ", [&] { run(createTableIfMissing(kLabelTemplates)); });
    if (below(60)) step("Migration to v60 failed: ", [&] {
        run(createTableIfMissing(kPreOrdersV60));
        run(createTableIfMissing(kPreOrderItems));
    });
    if (below(61)) step("Migration to v61 failed: ", [&] {
        run(addColumn("pre_orders", "depositMethod TEXT DEFAULT 'Cash'"));
        run(addColumn("pre_orders", "depositReference TEXT"));
    });
    if (below(63)) step("Migration to v63 failed: ", [&] {
        run(addColumn("pre_orders", "cashierName TEXT"));
        run(addColumn("pre_orders", "terminalId TEXT"));
    });
    if (below(64)) step("Migration to v64 failed: ", [&] { run(createTableIfMissing(kItemComponents)); });
    if (below(65)) step("Migration to v65 failed: ", [&] { run(addColumn("items", "autoBuildEnabled INTEGER NOT NULL DEFAULT 0")); });
    if (below(66)) step("Migration to v66 (isSynced): ", [&] { run(addColumn("item_components", "isSynced INTEGER DEFAULT 0")); });
    if (below(67)) step("Migration to v67 (isPosItem) failed: ", [&] { run(addColumn("items", "isPosItem INTEGER NOT NULL DEFAULT 1")); });
    if (below(68)) step("Migration to v68 (cashierName) failed: ", [&] { run(addColumn("stock_requests", "cashierName TEXT")); });
    if (below(69)) step("Migration to v69 (deviceId) failed: ", [&] {
        for (const char* table : {"stock_requests", "expenses", "audit_logs", "member_transactions"})
            run(addColumn(table, "deviceId TEXT"));
    });
    if (below(70)) {
        for (const auto& idx : kIndexes) {
            if (!isUnsyncedIndex(idx.name)) continue;
            const std::string sql = createIndex(idx.name);
            step(("Index creation failed (" + sql + "): ").c_str(), [&] { run(sql); });
        }
    }
    if (below(71)) step("Migration to v71 (item_selections) failed: ", [&] { run(createTableIfMissing(kItemSelections)); });
    if (below(72)) step("Migration to v72 (saleValue) failed: ", [&] {
        const auto columns = db.columnNames("stock_batches");
        if (std::find(columns.begin(), columns.end(), "saleValue") == columns.end())
            run(addColumn("stock_batches", "saleValue REAL NOT NULL DEFAULT 0"));
    });
    // Counted again even where the column is there: a store opened meanwhile by an older
    // program has sales that did not add to it, and until this version a void left the
    // voided sale's value in.
    if (below(73)) step("Migration to v73 (saleValue of voided sales) failed: ", [&] { recountBatchSaleValues(db); });
    if (below(74)) step("Migration to v74 (mpesa_prompts) failed: ", [&] { run(createTableIfMissing(kMpesaPrompts)); });
    if (below(75)) step("Migration to v75 (hub_served_requests) failed: ", [&] { run(createTableIfMissing(kHubServedRequests)); });
    // Batches written before this step name no maker: their reversals draw oldest first.
    if (below(76)) step("Migration to v76 (batch makers) failed: ", [&] {
        const auto columns = db.columnNames("stock_batches");
        for (const char* column : {"conversionId", "valueAdditionId"}) {
            if (std::find(columns.begin(), columns.end(), column) == columns.end())
                run(addColumn("stock_batches", (std::string(column) + " INTEGER").c_str()));
        }
    });
    // Some index steps run before the step that makes their table (files below 33, 40, 41);
    // make what they missed now, so upgraded files look things up as fast as new ones.
    for (const auto& idx : kIndexes) {
        const std::string sql = createIndex(idx.name);
        step(("Index creation failed (" + sql + "): ").c_str(), [&] { run(sql); });
    }
}

// ---- Settings copy ----

void DatabaseService::migratePreferencesToDatabase(SqliteDb& db) {
    static const char* const kMarker = "prefs_migrated_to_db";
    try {
        const Json done = db.queryValue("SELECT value FROM system_config WHERE key = ? LIMIT 1", {kMarker});
        if (done.is_string() && done.get<std::string>() == "true") return;
        qDebug().noquote() << "Migrating preferences to the database...";

        const Json& all = Preferences::instance().all();
        SqliteTransaction tx(db);
        for (auto it = all.begin(); it != all.end(); ++it) {
            if (it.key() == kMarker) continue;
            try {
                const auto text = preferenceText(it.value());
                if (!text) continue;
                db.execute("INSERT OR REPLACE INTO system_config (key, value) VALUES (?, ?)", {it.key(), *text});
            } catch (const std::exception& e) {
                qWarning().noquote() << "Preference" << qstr(it.key()) << "not copied:" << errorText(e);
            }
        }
        db.execute("INSERT OR REPLACE INTO system_config (key, value) VALUES (?, 'true')", {kMarker});
        tx.commit();
        qDebug().noquote() << QStringLiteral("Preferences migrated to the database: %1 keys").arg(all.size());
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("Preferences migration failed: ") + errorText(e);
    }
}
