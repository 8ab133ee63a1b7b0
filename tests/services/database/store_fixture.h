/*
 * Shared base for the stock and sale tests. StoreTest reaches the DatabaseService singleton and
 * its SqliteDb, writes items, batches, components and members straight into their tables, and
 * reads single values or whole rows back with raw SQL. The free functions build SaleItem,
 * SalePayment and Sale values for the sale tests, all stamped with the shared clock and cashier 1.
 * TestEnv is a member, so each test gets its own environment and clock.
 */
#pragma once
#include <gtest/gtest.h>

#include <QString>

#include "models/sale.h"
#include "services/database/database_service.h"
#include "testlib/test_env.h"

// A fresh store with rows written straight into its tables, for the stock and sale tests.
struct ItemSpec {
    // The defaults describe a counted item priced 100 with no stock and no cost; tests set only
    // the fields they need.
    double stock = 0;
    double cost = 0;
    double price = 100;
    bool weighted = false;
    bool service = false;
    bool autoBuild = false;
    bool understock = false;
};

struct StoreTest : ::testing::Test {
    TestEnv env;

    DatabaseService& service() { return DatabaseService::instance(); }
    SqliteDb& db() { return service().database(); }

    qint64 addItem(const QString& name, const ItemSpec& s = {}) {
        // Codes are "C-" plus the name. Every item is category 1 and starts synced (isSynced 1),
        // so a test can see a service write clear the flag.
        return db().insert("items", Json{{"code", str("C-" + name)},
                                         {"name", str(name)},
                                         {"price", s.price},
                                         {"costPrice", s.cost},
                                         {"categoryId", 1},
                                         {"isWeighted", s.weighted ? 1 : 0},
                                         {"isService", s.service ? 1 : 0},
                                         {"stockQuantity", s.stock},
                                         {"allowUnderstock", s.understock ? 1 : 0},
                                         {"autoBuildEnabled", s.autoBuild ? 1 : 0},
                                         {"isSynced", 1}});
    }
    // Batches get explicit times so that their FIFO order is the test's.
    qint64 addBatch(qint64 itemId, double qty, double cost, const QString& dateTime = "2024-01-01T08:00:00.000") {
        // initialQuantity equals quantity, so each batch starts full.
        return db().insert("stock_batches", Json{{"itemId", itemId},
                                                 {"initialQuantity", qty},
                                                 {"quantity", qty},
                                                 {"costPrice", cost},
                                                 {"dateTime", str(dateTime)}});
    }
    void addComponent(qint64 child, qint64 component, double ratio) {
        db().insert("item_components", Json{{"childItemId", child}, {"componentItemId", component}, {"ratio", ratio}});
    }
    void addMember(const QString& phone, double credit = 0, double limit = 0, double points = 0) {
        db().insert("members", Json{{"name", "Member " + str(phone)},
                                    {"phone", str(phone)},
                                    {"credit", credit},
                                    {"creditLimit", limit},
                                    {"points", points},
                                    {"isSynced", 1}});
    }

    // queryValue gives one value as Json. real and count convert it, so they expect a number and
    // not null.
    Json value(const std::string& sql, const SqlParams& params = {}) { return db().queryValue(sql, params); }
    double real(const std::string& sql, const SqlParams& params = {}) { return value(sql, params).get<double>(); }
    qint64 count(const std::string& table) { return value("SELECT COUNT(*) FROM " + table).get<qint64>(); }
    double stock(qint64 itemId) { return real("SELECT stockQuantity FROM items WHERE id = ?", {itemId}); }
    double batchQty(qint64 batchId) { return real("SELECT quantity FROM stock_batches WHERE id = ?", {batchId}); }
    std::vector<Json> rows(const std::string& sql, const SqlParams& params = {}) { return db().query(sql, params); }
};

inline SaleItem saleLine(std::optional<qint64> itemId, const QString& name, double qty, double total,
                         bool weighted = false) {
    SaleItem l;
    l.itemId = itemId;
    l.itemName = name;
    l.qty = qty;
    l.total = total;
    // Price is derived from the total: qty 2 with total 300 gives 150. A zero qty gives price 0
    // rather than a division by zero.
    l.price = qty != 0 ? total / qty : 0;
    l.originalPrice = l.price;
    l.isWeighted = weighted;
    l.uom = weighted ? QStringLiteral("kg") : QStringLiteral("pcs");
    return l;
}

inline SalePayment payment(const QString& method, double amount) {
    SalePayment p;
    p.method = method;
    p.amount = amount;
    return p;
}

// A sale by the seeded cashier 1 at the test clock's time.
inline Sale makeSale(QList<SaleItem> lines, const QString& mode = QStringLiteral("Cash"), QList<SalePayment> parts = {},
                     std::optional<QString> memberPhone = std::nullopt) {
    Sale s;
    s.dateTime = Clock::instance().now();
    s.items = std::move(lines);
    // The sale total is the sum of its line totals. Payments default to none.
    double total = 0;
    for (const auto& l : s.items) total += l.total;
    s.total = total;
    s.paymentMode = mode;
    s.payments = std::move(parts);
    s.memberPhone = std::move(memberPhone);
    s.cashierId = 1;
    s.cashierName = QStringLiteral("Admin");
    s.deviceId = QStringLiteral("device-1");
    return s;
}
