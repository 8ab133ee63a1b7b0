// The sale engine: recording a sale in one transaction (composed id, FIFO costing with batch
// links, automatic builds, payments, member credit and points), voiding it, and the sales
// queries. The recording is the till's hot path: every statement comes from the cache.
#include <sqlite3.h>

#include <QDebug>
#include <QHash>
#include <algorithm>
#include <cmath>
#include <string>

#include "models/map_read.h"
#include "models/sale.h"
#include "models/stock_adjustment.h"
#include "services/database/database_service.h"
#include "services/database/store_reader.h"

#include <QHash>
#include "services/database/stock_steps.h"
#include "support/clock.h"
#include "support/number_text.h"

namespace {

// A sale id is prefix * kPrefixUnit + whole seconds since the epoch, so the seconds fill the lower
// ten decimal digits. For example, prefix 3 and 1,234,567,890 seconds give 31,234,567,890.
constexpr qint64 kPrefixUnit = 10'000'000'000LL;
// The highest prefix before composeSaleId wraps back to 1. 9999 * 10^10 plus the seconds stays far
// inside qint64.
constexpr qint64 kLastPrefix = 9999;
// Stock within this margin below the need counts as enough. It is used both for the item's own
// skip test and for each component's check.
constexpr double kBuildTolerance = 0.0001;
// Passed as the tolerance of each component's batch draw, while a sale line's own draw passes 0.
constexpr double kComponentDrawTolerance = 0.00001;

using stocksteps::isOneAt;
using stocksteps::ItemLevel;
using stocksteps::readItem;

// Audit and conversion rows are stamped from Clock, not from the sale's own dateTime.
QString nowIso() { return Clock::instance().now().toIso(); }

// Writes an unsynced audit row through the statement cache, so repeated calls reuse one prepared
// statement.
void insertAudit(SqliteDb& db, const char* action, const QString& details) {
    SqliteStatement st = db.cached("INSERT INTO audit_logs (dateTime, action, details, isSynced) VALUES (?, ?, ?, 0)");
    st.bind(1, nowIso()).bind(2, action).bind(3, details).run();
}

// ---- Automatic build ----

struct Component {
    qint64 itemId = 0;
    QString name;
    // Units of the component per unit of the built item. Each component's need is ratio *
    // shortfall.
    double ratio = 0;
};

// Builds only the missing quantity of an auto-build item from its components, recursing into
// components that are themselves auto-build. building is the chain of items being built in this
// call tree, used to stop cycles. known lets the caller hand over an item it has already read;
// nullptr makes this function read the item itself.
void autoBuild(SqliteDb& db, qint64 itemId, std::optional<qint64> cashierId, double needed,
               std::vector<qint64>& building, const std::optional<ItemLevel>* known) {
    if (itemId <= 0) return;
    // When known is given but holds no item, nothing is read and the build is skipped.
    const std::optional<ItemLevel> found = known ? *known : readItem(db, itemId);
    if (!found || !found->autoBuild) return;
    const ItemLevel& item = *found;
    // For example, a need of 5 with stock 4.99995: 4.99995 >= 4.9999, so there is no build.
    if (item.stock >= needed - kBuildTolerance) {
        qDebug().noquote() << QStringLiteral("AUTOBUILD_DEBUG: Stock sufficient for ") + item.name +
                                  QStringLiteral(". Skipping build.");
        return;
    }

    std::vector<Component> components;
    {
        // ic.* expands to whatever columns item_components has, so the wanted columns are found by
        // name below rather than by position. ORDER BY ic.id makes the first-defined component the
        // conversion's recorded input.
        SqliteStatement st = db.cached(
            "SELECT ic.*, i.name AS componentName, i.isWeighted AS componentWeighted, "
            "i.stockQuantity AS componentStock, i.autoBuildEnabled AS compAutoBuild "
            "FROM item_components ic INNER JOIN items i ON ic.componentItemId = i.id "
            "WHERE ic.childItemId = ? ORDER BY ic.id");
        st.bind(1, itemId);
        int idCol = -1, nameCol = -1, ratioCol = -1;
        for (int i = 0; i < st.columnCount(); ++i) {
            const QString c = st.columnName(i);
            if (c == QLatin1String("componentItemId")) idCol = i;
            else if (c == QLatin1String("componentName")) nameCol = i;
            else if (c == QLatin1String("ratio")) ratioCol = i;
        }
        while (st.step())
            components.push_back({st.columnInt(idCol), st.columnText(nameCol), st.columnDouble(ratioCol)});
    }

    // The audit row is written before deciding. An understock item then sells without a build, and
    // any other item throws out of the sale.
    if (components.empty()) {
        insertAudit(db, "AUTO_BUILD_FAILED",
                    QStringLiteral("Item ") + item.name + QStringLiteral(" has Auto-Build enabled but no components defined."));
        if (item.allowUnderstock) return;
        throw AppError(QStringLiteral("Cannot sell ") + item.name +
                       QStringLiteral(": Out of stock and no recipe defined for Auto-Build."));
    }
    // A component that leads back to the item would build it again without end.
    if (std::find(building.begin(), building.end(), itemId) != building.end())
        throw AppError(QStringLiteral("Cannot auto-build ") + item.name +
                       QStringLiteral(": it is one of its own components."));
    // Pushed only once every check has passed, and popped at the end on the success path.
    building.push_back(itemId);

    // This is positive here, because stock is below the need minus the tolerance. For example, a
    // need of 5 with stock 2 gives a shortfall of 3, and a component of ratio 0.5 then needs 1.5.
    const double shortfall = needed - item.stock;

    // Every component must be there (built first when it is itself built) before any is used.
    for (const Component& c : components) {
        const double need = c.ratio * shortfall;
        // The nested build runs first, and the item is read again afterwards, because that build
        // has just changed the component's stock.
        autoBuild(db, c.itemId, cashierId, need, building, nullptr);
        const ItemLevel comp = readItem(db, c.itemId).value_or(ItemLevel{});
        // No stock has been drawn yet, so a missing later component throws before any earlier one
        // is used.
        if (comp.stock < need - kBuildTolerance && !comp.allowUnderstock)
            throw AppError(QStringLiteral("Cannot auto-build ") + item.name + QStringLiteral(": Insufficient ") + c.name +
                           QStringLiteral(" (Need ") + toFixed(need, 3) + QStringLiteral(", Have ") +
                           toFixed(comp.stock, 3) + QLatin1Char(')'));
    }

    const QString usage = QStringLiteral("Auto-Build Usage for ") + item.name;
    double totalCost = 0;
    double firstInputCost = 0;
    for (size_t i = 0; i < components.size(); ++i) {
        const Component& c = components[i];
        const double need = c.ratio * shortfall;
        // comp is read after the draw but before addToStock, so comp.stock is the balance before
        // this deduction in the movement row.
        const auto draws = DatabaseService::drawFromBatches(db, c.itemId, need, kComponentDrawTolerance);
        const ItemLevel comp = readItem(db, c.itemId).value_or(ItemLevel{});
        DatabaseService::addToStock(db, c.itemId, -need);
        stocksteps::writeMovement(db, c.itemId, c.name, -need, comp.stock, 0, usage, std::nullopt);
        // A component costs what the stock it takes cost, its cost price only for what no batch
        // covers (a component made in the shop has none).
        const double cost = DatabaseService::costOfDraws(draws, need, comp.costPrice);
        totalCost += cost;
        // Only the first component's unit cost goes into the conversion row. A ratio of 0 gives
        // need 0, which falls back to the cost price instead of dividing by zero.
        if (i == 0) firstInputCost = need > 0 ? cost / need : comp.costPrice;
    }
    // For example, components costing 30 and 15 for a shortfall of 3 give a unit cost of 15 for
    // the new batch.
    const double unitCost = totalCost / shortfall;

    DatabaseService::addToStock(db, itemId, shortfall);
    stocksteps::writeMovement(db, itemId, item.name, shortfall, item.stock, 0, QStringLiteral("Auto-Build Addition"),
                              std::nullopt);
    // The built quantity is added as a batch at the averaged cost, so the sale's own draw right
    // after finds it.
    const qint64 built = DatabaseService::insertBatch(db, itemId, shortfall, unitCost);

    const Component& first = components.front();
    {
        SqliteStatement st = db.cached(
            "INSERT INTO conversions (dateTime, cashierId, inputItemId, inputQuantity, inputCost, notes, isSynced) "
            "VALUES (?, ?, ?, ?, ?, 'Auto-Build', 0)");
        // The conversion names only the first component as its input. The other components appear
        // only in their stock movements.
        st.bind(1, nowIso()).bind(2, cashierId).bind(3, first.itemId).bind(4, first.ratio * shortfall).bind(5, firstInputCost);
        st.run();
    }
    const qint64 conversionId = db.lastInsertId();
    // Ties the new batch to this conversion, so a reversal of the conversion takes this batch back
    // first.
    DatabaseService::markBatchMaker(db, built, DatabaseService::BatchMaker::conversion, conversionId);
    {
        SqliteStatement st = db.cached(
            "INSERT INTO conversion_outputs (conversionId, itemId, quantity, costPrice) VALUES (?, ?, ?, ?)");
        st.bind(1, conversionId).bind(2, itemId).bind(3, shortfall).bind(4, unitCost).run();
    }
    // Weighted items show three decimals and counted items none.
    insertAudit(db, "AUTO_BUILD",
                QStringLiteral("Auto-built ") + toFixed(shortfall, item.isWeighted ? 3 : 0) +
                    QStringLiteral(" units of ") + item.name);
    // Reached only when no throw occurred. It removes this item from the chain so a sibling
    // component can build it again.
    building.pop_back();
}

// ---- Recording ----

qint64 composeSaleId(SqliteDb& db) {
    // Floor of milliseconds / 1000 gives whole seconds.
    const qint64 seconds = static_cast<qint64>(std::floor(Clock::instance().now().msecsSinceEpoch() / 1000.0));
    qint64 prefix = 1;
    {
        SqliteStatement st = db.cached("SELECT id FROM sales ORDER BY id DESC LIMIT 1");
        if (st.step()) {
            const qint64 last = st.columnInt(0);
            // Each sale takes the prefix one above that of the highest id. For example, a last id
            // of 31,234,567,890 gives prefix 4. Ids below kPrefixUnit leave the prefix at 1.
            if (last >= kPrefixUnit) prefix = last / kPrefixUnit + 1;
        }
    }
    if (prefix > kLastPrefix) prefix = 1;
    qint64 id = prefix * kPrefixUnit + seconds;
    // Once the prefixes have wrapped, the composed id can already be taken: use the next free one.
    SqliteStatement taken = db.cached("SELECT 1 FROM sales WHERE id = ?");
    // Probes upward one id at a time. reset() is needed before rebinding the cached statement for
    // the next probe.
    for (;;) {
        taken.bind(1, id);
        const bool exists = taken.step();
        taken.reset();
        if (!exists) return id;
        ++id;
    }
}

qint64 resolveItemId(SqliteDb& db, const SaleItem& line) {
    // A positive itemId is used as given. Otherwise the first item carrying the line's name is
    // taken, and a line matching neither throws.
    if (line.itemId && *line.itemId >= 1) return *line.itemId;
    SqliteStatement st = db.cached("SELECT id FROM items WHERE name = ? LIMIT 1");
    st.bind(1, line.itemName);
    if (st.step()) return st.columnInt(0);
    throw AppError(QStringLiteral("Transaction Error: Item \"") + line.itemName +
                   QStringLiteral("\" not found in inventory. Please reload catalog."));
}

qint64 insertLine(SqliteDb& db, qint64 saleId, qint64 itemId, const SaleItem& line, double costPrice, double margin) {
    SqliteStatement st = db.cached(
        "INSERT INTO sale_items (saleId, itemId, itemName, price, costPrice, qty, total, margin, isDiscounted, "
        "originalPrice, isWeighted, uom) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    st.bind(1, saleId)
        .bind(2, itemId)
        .bind(3, line.itemName)
        .bind(4, line.price)
        .bind(5, costPrice)
        .bind(6, line.qty)
        .bind(7, line.total)
        .bind(8, margin)
        .bind(9, line.isDiscounted)
        .bind(10, line.originalPrice)
        .bind(11, line.isWeighted)
        .bind(12, line.uom);
    st.run();
    // The new sale_items id, which recordLine needs for the batch links.
    return db.lastInsertId();
}

// The order is: resolve the item, build what is missing, draw batches, write the line, then its
// links, and deduct stock last. The build must precede the draw so the built batch can be drawn.
void recordLine(SqliteDb& db, qint64 saleId, const SaleItem& line, std::optional<qint64> cashierId) {
    const qint64 itemId = resolveItemId(db, line);
    const std::optional<ItemLevel> item = readItem(db, itemId);
    if (item && item->isService) {
        // A service takes no stock: it costs nothing and draws no batch.
        insertLine(db, saleId, itemId, line, 0, line.total);
        return;
    }

    std::vector<qint64> building;
    // Passes the item already read, so autoBuild skips a second read.
    autoBuild(db, itemId, cashierId, line.qty, building, &item);

    const auto draws = DatabaseService::drawFromBatches(db, itemId, line.qty, 0, line.price);
    // What no batch covers is costed at the item's cost price (builds never change it).
    const double cost = DatabaseService::costOfDraws(draws, line.qty, item ? item->costPrice : 0);
    // For example, a cost of 120 for qty 3 gives a unit cost of 40. With a line total of 150, the
    // margin written below is 30. A zero qty gives a unit cost of 0.
    double unitCost = line.qty != 0 ? cost / line.qty : 0;
    // -0.0 compares equal to 0, so this line turns a negative zero into positive zero.
    if (unitCost == 0) unitCost = 0;  // no negative zero for a line that cost nothing

    const qint64 lineId = insertLine(db, saleId, itemId, line, unitCost, line.total - cost);
    if (!draws.empty()) {
        SqliteStatement link = db.cached(
            "INSERT INTO sale_item_batch_links (saleItemId, batchId, quantityTaken, costPriceAtTime) VALUES (?, ?, ?, ?)");
        for (const auto& d : draws) {
            // One link row per batch drawn. It records how much was taken at what cost, which
            // voidSale reads back.
            link.bind(1, lineId).bind(2, d.batchId).bind(3, d.quantity).bind(4, d.costPrice).run();
            link.reset();
        }
    }
    // The full qty is deducted even when no batch covered it, so stock may go below zero.
    DatabaseService::addToStock(db, itemId, -line.qty);
}

// Requires sale.memberPhone to be set, since it is dereferenced. The limit is enforced only when
// it is above 0. For example, credit 800 plus 300 against a limit of 1000 gives 1100 and is
// denied. An unknown phone skips the check, and the UPDATE changes no row, but the transaction row
// is still written. Type 0 marks a charge, while voidSale writes type 1.
void chargeCredit(SqliteDb& db, const Sale& sale, qint64 saleId, double amount) {
    const QString& phone = *sale.memberPhone;
    {
        SqliteStatement st = db.cached("SELECT credit, creditLimit FROM members WHERE phone = ?");
        st.bind(1, phone);
        if (st.step()) {
            const double credit = st.columnDouble(0);  // NULL reads as 0
            const double limit = st.columnDouble(1);
            if (limit > 0 && credit + amount > limit)
                throw AppError(QStringLiteral("Transaction Denied: Credit limit exceeded. Limit: KSh ") + numberText(limit));
        }
    }
    {
        SqliteStatement st = db.cached("UPDATE members SET credit = credit + ?, isSynced = 0 WHERE phone = ?");
        st.bind(1, amount).bind(2, phone).run();
    }
    SqliteStatement st = db.cached(
        "INSERT INTO member_transactions (memberPhone, type, amount, dateTime, reference, cashierName, isSynced) "
        "VALUES (?, 0, ?, ?, ?, ?, 0)");
    st.bind(1, phone)
        .bind(2, amount)
        .bind(3, sale.dateTime.toIso())
        .bind(4, QString::number(saleId))
        .bind(5, sale.cashierName)
        .run();
}

// ---- Queries ----

QList<SaleItem> readLines(SqliteDb& db, qint64 saleId) {
    QList<SaleItem> out;
    // Ordered by id, so the lines come back in the order recordSale wrote them.
    for (const Json& row : db.query("SELECT * FROM sale_items WHERE saleId = ? ORDER BY id", {saleId}))
        out.push_back(SaleItem::fromMap(row));
    return out;
}

QList<SalePayment> readPayments(SqliteDb& db, qint64 saleId) {
    QList<SalePayment> out;
    for (const Json& row : db.query("SELECT * FROM sale_payments WHERE saleId = ? ORDER BY id", {saleId}))
        out.push_back(SalePayment::fromMap(row));
    return out;
}

}  // namespace

// Entry point for callers outside this file, each starting with an empty build chain.
void DatabaseService::_autoBuildIfNecessary(SqliteDb& db, qint64 itemId, std::optional<qint64> cashierId,
                                            double quantityNeeded) {
    std::vector<qint64> building;
    autoBuild(db, itemId, cashierId, quantityNeeded, building, nullptr);
}

qint64 DatabaseService::recordSale(const Sale& sale, double pointsEarned) {
    // Everything below runs inside one transaction call. A throw from a line's build, the credit
    // limit or item resolution leaves this lambda before it returns an id.
    return transaction([&](SqliteDb& db) {
        const qint64 saleId = composeSaleId(db);
        {
            SqliteStatement st = db.cached(
                "INSERT INTO sales (id, dateTime, total, paymentMode, memberPhone, isVoided, cashierId, mpesaReceipt, "
                "paymentPhone, cashReceived, deviceId, isSynced, isDiscounted) VALUES (?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, 0, ?)");
            st.bind(1, saleId)
                .bind(2, sale.dateTime.toIso())
                .bind(3, sale.total)
                .bind(4, sale.paymentMode)
                .bind(5, sale.memberPhone)
                .bind(6, sale.cashierId)
                .bind(7, sale.mpesaReceipt)
                .bind(8, sale.paymentPhone)
                .bind(9, sale.cashReceived)
                .bind(10, sale.deviceId)
                .bind(11, sale.isDiscounted);
            st.run();
        }

        // Lines are recorded before payments, so a stock or build failure stops the sale before
        // any member is charged.
        for (const SaleItem& line : sale.items) recordLine(db, saleId, line, sale.cashierId);

        const QString member = QStringLiteral("Member");
        const QString mpesaStk = QStringLiteral("MPESA STK");
        // With split payments, each Member part charges its own amount. Without payments, a
        // Member-mode sale charges the whole total. voidSale mirrors this rule.
        if (!sale.payments.isEmpty()) {
            SqliteStatement st =
                db.cached("INSERT INTO sale_payments (id, saleId, method, amount, reference) VALUES (?, ?, ?, ?, ?)");
            for (const SalePayment& p : sale.payments) {
                st.bind(1, p.id).bind(2, saleId).bind(3, p.method).bind(4, p.amount).bind(5, p.reference).run();
                st.reset();
                // The prompt this part took is no longer waiting for a sale.
                if (p.method == mpesaStk && p.reference) {
                    // The prompt's row is removed by its checkout request id. A payment without a
                    // reference leaves the prompts untouched.
                    SqliteStatement kept = db.cached("DELETE FROM mpesa_prompts WHERE checkoutRequestId = ?");
                    kept.bind(1, *p.reference).run();
                }
                if (p.method == member && sale.memberPhone) chargeCredit(db, sale, saleId, p.amount);
            }
        } else if (sale.paymentMode == member && sale.memberPhone) {
            chargeCredit(db, sale, saleId, sale.total);
        }

        // Any nonzero amount is added, negative values included.
        if (pointsEarned != 0 && sale.memberPhone) {
            SqliteStatement st = db.cached("UPDATE members SET points = points + ?, isSynced = 0 WHERE phone = ?");
            st.bind(1, pointsEarned).bind(2, *sale.memberPhone).run();
        }
        return saleId;
    });
}

void DatabaseService::incrementItemSelectionCounts(const QList<qint64>& itemIds) {
    if (itemIds.isEmpty()) return;
    // Sorting then unique leaves each id once. For example, [5, 3, 5] becomes [3, 5], so an item
    // on several lines counts once per call.
    std::vector<qint64> ids(itemIds.begin(), itemIds.end());
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    SqliteDb& db = database();
    SqliteStatement st = db.cached(
        "INSERT INTO item_selections (itemId, count) VALUES (?, 1) "
        "ON CONFLICT (itemId) DO UPDATE SET count = count + 1");
    for (const qint64 id : ids) {
        st.bind(1, id).run();
        st.reset();
    }
    selectionsDue_ = true;
    _scheduleHousekeeping();
}

int DatabaseService::foldItemSelections(int limit) {
    return transaction([&](SqliteDb& db) {
        const std::string picked =
            "SELECT itemId, count FROM item_selections ORDER BY itemId LIMIT " + std::to_string(std::max(limit, 0));
        // Both statements evaluate the same subquery inside one transaction, so the rows added are
        // the rows removed. Rows of deleted items match no item here, but the DELETE still clears
        // them.
        db.exec("UPDATE items SET selectionCount = selectionCount + picked.count FROM (" + picked +
                ") AS picked WHERE items.id = picked.itemId");
        // Counts of items deleted meanwhile go too.
        db.exec("DELETE FROM item_selections WHERE itemId IN (SELECT itemId FROM (" + picked + "))");
        // The number of item_selections rows removed.
        return int(db.changes());
    });
}

// ---- Voiding ----

void DatabaseService::voidSale(qint64 saleId, const QString& reason) {
    // Reverses a sale: marks it voided, gives back member credit, returns batch quantities and
    // stock.
    transaction([&](SqliteDb& db) {
        std::optional<QString> phone;
        QString paymentMode;
        double total = 0;
        std::optional<qint64> cashierId;
        {
            SqliteStatement st =
                db.cached("SELECT isVoided, memberPhone, paymentMode, total, cashierId FROM sales WHERE id = ?");
            st.bind(1, saleId);
            // A missing sale, or one whose isVoided is set, returns without writing, so voiding
            // twice changes nothing.
            if (!st.step() || isOneAt(st.handle(), 0)) return;
            if (!st.isNull(1)) phone = st.columnText(1);
            paymentMode = st.columnText(2);
            total = st.columnDouble(3);
            if (!st.isNull(4)) cashierId = st.columnInt(4);
        }
        {
            SqliteStatement st = db.cached("UPDATE sales SET isVoided = 1, voidReason = ?, isSynced = 0 WHERE id = ?");
            st.bind(1, reason).bind(2, saleId).run();
        }

        const QString now = nowIso();
        const QString reference = QStringLiteral("VOID: ") + QString::number(saleId);
        // Callers check phone before calling it. It subtracts the amount and writes a type 1 row
        // referenced "VOID: " plus the sale id.
        auto giveBackCredit = [&](double amount) {
            {
                SqliteStatement st = db.cached("UPDATE members SET credit = credit - ?, isSynced = 0 WHERE phone = ?");
                st.bind(1, amount).bind(2, *phone).run();
            }
            SqliteStatement st = db.cached(
                "INSERT INTO member_transactions (memberPhone, type, amount, dateTime, reference, isSynced) "
                "VALUES (?, 1, ?, ?, ?, 0)");
            st.bind(1, *phone).bind(2, amount).bind(3, now).bind(4, reference).run();
        };
        std::vector<std::pair<QString, double>> payments;
        {
            SqliteStatement st = db.cached("SELECT method, amount FROM sale_payments WHERE saleId = ? ORDER BY id");
            st.bind(1, saleId);
            while (st.step()) payments.emplace_back(st.columnText(0), st.columnDouble(1));
        }
        const QString member = QStringLiteral("Member");
        // Follows recordSale's charging rule: per Member payment part, or the whole total when
        // there are no payment rows.
        if (!payments.empty()) {
            for (const auto& [method, amount] : payments)
                if (method == member && phone) giveBackCredit(amount);
        } else if (paymentMode == member && phone) {
            giveBackCredit(total);
        }

        struct Line {
            qint64 id;
            std::optional<qint64> itemId;
            QString name;
            double qty;
        };
        std::vector<Line> lines;
        {
            SqliteStatement st = db.cached("SELECT id, itemId, itemName, qty FROM sale_items WHERE saleId = ? ORDER BY id");
            st.bind(1, saleId);
            while (st.step()) {
                Line l{st.columnInt(0), std::nullopt, st.columnText(2), st.columnDouble(3)};
                if (!st.isNull(1)) l.itemId = st.columnInt(1);
                lines.push_back(std::move(l));
            }
        }
        SqliteStatement links = db.cached("SELECT batchId, quantityTaken FROM sale_item_batch_links WHERE saleItemId = ?");
        const QString returnReason = QStringLiteral("Return (Void)");
        for (const Line& line : lines) {
            std::vector<std::pair<qint64, double>> taken;
            links.bind(1, line.id);
            while (links.step()) taken.emplace_back(links.columnInt(0), links.columnDouble(1));
            // The cached statement is reset so it can be bound to the next line's id.
            links.reset();
            // The sale, voided above, no longer counts in the batches' sale values.
            for (const auto& [batchId, quantity] : taken) giveBackToBatch(db, batchId, quantity);

            // A service line took no stock, so none goes back.
            if (!line.itemId || *line.itemId < 1) {
                SqliteStatement st = db.cached(
                    "UPDATE items SET stockQuantity = stockQuantity + ?, isSynced = 0 WHERE name = ? AND isService != 1");
                st.bind(1, line.qty).bind(2, line.name).run();
                SqliteStatement named = db.cached("SELECT id FROM items WHERE name = ? AND isService != 1");
                named.bind(1, line.name);
                std::vector<qint64> ids;
                while (named.step()) ids.push_back(named.columnInt(0));
                for (const qint64 id : ids) stocksteps::settleBatches(db, id);
                continue;
            }
            const std::optional<ItemLevel> item = readItem(db, *line.itemId);
            // No movement or stock is written here.
            if (!item || item->isService) {
                // Batches given back to a line whose item is gone or became a service still
                // have to match what the item holds.
                if (item && !taken.empty()) stocksteps::settleBatches(db, *line.itemId);
                continue;
            }
            // The movement is written before addToStock, so item->stock is the balance before the
            // return.
            stocksteps::writeMovement(db, *line.itemId, line.name, line.qty, item->stock, 0, returnReason, cashierId);
            addToStock(db, *line.itemId, line.qty);
            // Stock bought or counted since the sale may already cover part of what comes back.
            stocksteps::settleBatches(db, *line.itemId);
        }
    });
}

// ---- Queries ----

QList<Sale> DatabaseService::getSales(std::optional<int> limit, const SalesQuery& query) {
    return StoreReads::sales(database(), limit, query);
}

// The date filter applies only when both start and end are given. The filters are joined with AND
// in the order written.
QList<Sale> StoreReads::sales(SqliteDb& db, std::optional<int> limit, const SalesQuery& query) {
    std::string where;
    std::vector<std::string> conditions;
    SqlParams params;
    if (query.start && query.end) {
        conditions.push_back("s.dateTime BETWEEN ? AND ?");
        params.emplace_back(query.start->toIso());
        params.emplace_back(query.end->toIso());
    }
    if (query.memberPhone) {
        conditions.push_back("s.memberPhone = ?");
        params.emplace_back(*query.memberPhone);
    }
    if (query.paymentMode) {
        conditions.push_back("s.paymentMode = ?");
        params.emplace_back(*query.paymentMode);
    }
    for (size_t i = 0; i < conditions.size(); ++i) where += (i == 0 ? " WHERE " : " AND ") + conditions[i];
    // Sales of the same moment keep a stable order between pages.
    std::string tail = " ORDER BY s.dateTime DESC, s.id DESC";
    // Ties on dateTime are ordered by id, which keeps pages stable.
    if (limit) tail += " LIMIT " + std::to_string(*limit);
    // SQLite needs a LIMIT before OFFSET, and LIMIT -1 means no limit.
    if (query.offset) tail += (limit ? "" : " LIMIT -1") + std::string(" OFFSET ") + std::to_string(*query.offset);

    const std::string ids = "SELECT s.id FROM sales s" + where + tail;
    // A later page skips its offset in the time index alone, instead of reading every sale
    // before it with its cashier (some milliseconds per thousand).
    const std::string picked = query.offset ? " WHERE s.id IN (" + ids + ") ORDER BY s.dateTime DESC, s.id DESC" : where + tail;
    const std::vector<Json> rows =
        db.query("SELECT s.*, c.name AS cashierName FROM sales s LEFT JOIN cashiers c ON c.id = s.cashierId" + picked, params);
    // The details of all the sales in one query per table, not two per sale.
    QHash<qint64, QList<SaleItem>> lines;
    QHash<qint64, QList<SalePayment>> payments;
    // The page subquery, with its limit and offset, restricts the details to the sales of this
    // page.
    if (query.loadDetails && !rows.empty()) {
        for (const Json& row : db.query("SELECT * FROM sale_items WHERE saleId IN (" + ids + ") ORDER BY id", params))
            lines[mapread::requireInt(row, "saleId")].push_back(SaleItem::fromMap(row));
        for (const Json& row : db.query("SELECT * FROM sale_payments WHERE saleId IN (" + ids + ") ORDER BY id", params))
            payments[mapread::requireInt(row, "saleId")].push_back(SalePayment::fromMap(row));
    }
    QList<Sale> out;
    out.reserve(qsizetype(rows.size()));
    for (const Json& row : rows) {
        const qint64 id = mapread::requireInt(row, "id");
        // take() moves each sale's list out of the hash. A sale with no rows gets an empty list.
        out.push_back(Sale::fromMap(row, query.loadDetails ? lines.take(id) : QList<SaleItem>(),
                                    mapread::optText(row, "cashierName"), query.loadDetails,
                                    query.loadDetails ? payments.take(id) : QList<SalePayment>()));
    }
    return out;
}

// Copies the header fields from the given sale and reloads its lines and payments. A sale without
// an id keeps empty lists but is still marked as loaded.
Sale DatabaseService::getSaleDetails(const Sale& sale) {
    SqliteDb& db = database();
    Sale out;
    out.id = sale.id;
    out.dateTime = sale.dateTime;
    out.total = sale.total;
    out.paymentMode = sale.paymentMode;
    out.memberPhone = sale.memberPhone;
    out.isVoided = sale.isVoided;
    out.voidReason = sale.voidReason;
    out.cashierId = sale.cashierId;
    out.cashierName = sale.cashierName;
    out.mpesaReceipt = sale.mpesaReceipt;
    out.paymentPhone = sale.paymentPhone;
    out.cashReceived = sale.cashReceived;
    out.deviceId = sale.deviceId;
    out.isSynced = sale.isSynced;
    out.isDiscounted = sale.isDiscounted;
    if (sale.id) {
        out.items = readLines(db, *sale.id);
        out.payments = readPayments(db, *sale.id);
    }
    out.detailsLoaded = true;
    return out;
}
