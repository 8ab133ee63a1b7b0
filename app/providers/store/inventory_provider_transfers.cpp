/*
 * Moves stock between branches through the cloud and keeps the local side in step: the transfer
 * history rows, the paged transfer list, the branch list and the stock requests. initiateTransfer
 * and receiveTransfer build a request body, send it through _sendTransferRequest with the loading
 * flag up and, on success, build history rows from the stored items. They then hand those rows to
 * _finishTransfer, which applies the cloud's new stock levels, writes the rows, audits and
 * reloads. Transfer history comes in pages of 50, tracked by transferOffset_ and
 * hasMoreTransfers_. Stock requests are written locally first, then _reloadAfterWrite runs the
 * chosen cloud step. Every await is followed by a QPointer check, so a provider destroyed
 * meanwhile is never touched.
 */
#include "providers/store/inventory_provider.h"

#include <QDebug>
#include <QPointer>
#include <exception>

#include "providers/store/inventory_provider_internal.h"
#include "services/cloud/cloud_service.h"
#include "services/database/database_service.h"
#include "services/logger_service.h"
#include "services/notification_service.h"
#include "support/async.h"
#include "support/clock.h"

using namespace inventorydetail;

namespace {

// The module uploaded in the background once a transfer has finished.
const QString kAuditModule = QStringLiteral("audit_logs");
// The modules pushed after stock for a request is received or returned.
const QStringList kRequestModules{QStringLiteral("stock_requests"), QStringLiteral("stock_adjustments")};
// A page this full means more rows may follow.
constexpr int kTransferPageSize = 50;

// A reply that is not an object, or has no "success" key, counts as a failure.
bool isSuccess(const Json& reply) { return reply.is_object() && reply.contains("success") && reply.at("success") == true; }

// With no cashier signed in, the cloud records "System".
QString cashierName(const std::optional<Cashier>& cashier) {
    return cashier ? cashier->name : QStringLiteral("System");
}

// Null both when no cashier is signed in and when the cashier has no id.
Json cashierIdValue(const std::optional<Cashier>& cashier) {
    return cashier && cashier->id ? Json(*cashier->id) : Json(nullptr);
}

// Built outside the coroutines: g++ 12 mishandles brace-list temporaries inside them.
Json transferRequest(const Json& lines, qint64 toBranchId, std::optional<qint64> requestLocalId,
                     const std::optional<Cashier>& cashier) {
    // request_local_id is null unless the transfer answers a stock request; notes are always
    // empty.
    return Json{{"to_branch_id", toBranchId},
                {"items", lines},
                {"notes", ""},
                {"cashier_name", str(cashierName(cashier))},
                {"request_local_id", requestLocalId ? Json(*requestLocalId) : Json(nullptr)}};
}

// Every receipt is sent as final; its items are keyed by item code, not by id.
Json receiptRequest(const Json& receivedByCode, qint64 transferId, const std::optional<Cashier>& cashier) {
    return Json{{"transfer_id", transferId},
                {"items", receivedByCode},
                {"is_final", true},
                {"cashier_name", str(cashierName(cashier))},
                {"cashier_id", cashierIdValue(cashier)}};
}

// Keeps the ISO text before the first 'T', so the cloud filters by day only; no date gives no
// filter.
std::optional<QString> datePart(const std::optional<DateTime>& d) {
    if (!d) return std::nullopt;
    return d->toIso().section(QLatin1Char('T'), 0, 0);
}

// The list under "data".<key> of a reply, or null when there is none.
const Json* replyList(const Json& reply, const char* key) {
    // Any reply without an object under "data" yields null rather than throwing on at().
    if (!reply.contains("data") || !reply.at("data").is_object()) return nullptr;
    const Json& data = reply.at("data");
    if (!data.contains(key)) return nullptr;
    return &data.at(key);
}

// Takes an integer id as it is, or text that parses as one: "42" gives 42, "4x" gives no id.
std::optional<qint64> lineItemId(const Json& line) {
    if (!line.contains("itemId")) return std::nullopt;
    const Json& v = line.at("itemId");
    if (v.is_number_integer()) return v.get<qint64>();
    bool ok = false;
    const qint64 id = jsonText(line, "itemId").toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

// A non-number is wrapped under "q" so jsonNumber can parse it; anything it cannot read counts as
// 0.
double quantityOf(const Json& v) {
    if (v.is_number()) return v.get<double>();
    return jsonNumber(Json{{"q", v}}, "q").value_or(0);
}

// Only the first matching row is used.
std::optional<Item> storedItem(const QString& where, const Json& args) {
    const auto rows = DatabaseService::instance().safeQuery(QStringLiteral("items"), where, args);
    if (rows.empty()) return std::nullopt;
    return Item::fromMap(rows.front());
}

// The history rows of one transfer, made before the cloud's stock levels are taken so that
// each balance is the level before the transfer. A line whose item the store does not hold
// cannot have a row (the item key is required); it is logged instead.
struct TransferRows {
    std::vector<Json> rows;
    QStringList missing;
};

// Expects an item read from the store, so its id is set. balanceBefore is the item's stock as
// stored now, and isSynced is written as 1 or 0.
Json transferRow(const Item& item, double quantity, const QString& reason, const Json& cashierId, bool synced) {
    return Json{{"itemId", *item.id},
                {"itemName", str(item.name)},
                {"quantity", quantity},
                {"balanceBefore", item.stockQuantity},
                {"reason", str(reason)},
                {"dateTime", str(Clock::instance().now().toIso())},
                {"cashierId", cashierId},
                {"isSynced", synced ? 1 : 0}};
}

// A sent quantity is stored negated: qty 3 gives a row of -3, and a missing qty gives 0. Anything
// other than an array yields no rows.
TransferRows sentRows(const Json& lines, qint64 toBranchId, const Json& cashierId, bool synced) {
    TransferRows out;
    const QString reason = QStringLiteral("Transfer to Branch #%1").arg(toBranchId);
    if (!lines.is_array()) return out;
    for (const auto& line : lines) {
        const auto id = lineItemId(line);
        const auto item = id ? storedItem(QStringLiteral("id = ?"), Json::array({*id})) : std::nullopt;
        if (!item) {
            // An unreadable id is listed as its text, or as "null" when there is none.
            out.missing << jsonText(line, "itemId", QStringLiteral("null"));
            continue;
        }
        const double qty = line.contains("qty") ? quantityOf(line.at("qty")) : 0;
        out.rows.push_back(transferRow(*item, -qty, reason, cashierId, synced));
    }
    return out;
}

// The keys are item codes and the quantities stay positive, as stock comes in.
TransferRows receivedRows(const Json& receivedByCode, qint64 transferId, const Json& cashierId, bool synced) {
    TransferRows out;
    const QString reason = QStringLiteral("Transfer Received #%1").arg(transferId);
    if (!receivedByCode.is_object()) return out;
    for (auto it = receivedByCode.begin(); it != receivedByCode.end(); ++it) {
        const auto item = storedItem(QStringLiteral("code = ?"), Json::array({it.key()}));
        if (!item) {
            out.missing << qstr(it.key());
            continue;
        }
        out.rows.push_back(transferRow(*item, quantityOf(it.value()), reason, cashierId, synced));
    }
    return out;
}

// Plain inserts one after another, as the cloud has already recorded the transfer.
void insertRows(const TransferRows& rows, const QString& what) {
    // All missing items go into one log entry, joined by commas.
    auto& db = DatabaseService::instance();
    for (const auto& row : rows.rows) db.safeInsert(QStringLiteral("stock_adjustments"), row);
    if (!rows.missing.isEmpty()) {
        LoggerService::instance().log(QStringLiteral("INVENTORY_PROVIDER"), QStringLiteral("TRANSFER_ROW_SKIPPED"),
                                      what + QStringLiteral(": no local item for ") + rows.missing.join(QStringLiteral(", ")));
    }
}

}  // namespace

// ---- Transfers ----

// The cloud call of a transfer with the loading flag up; its failure is rethrown once the
// flag is down again.
QCoro::Task<Json> InventoryProvider::_sendTransferRequest(std::function<QCoro::Task<Json>()> send) {
    // Taken before the flag goes up so a provider destroyed during the send is noticed.
    QPointer<InventoryProvider> self(this);
    isLoading_ = true;
    notify();
    Json reply;
    std::exception_ptr failure;
    try {
        // Calling send inside the try also catches a throw from building the task.
        QCoro::Task<Json> sending = send();
        reply = co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    // A destroyed provider gets the reply back unchanged and any failure is dropped.
    if (!self) co_return reply;
    isLoading_ = false;
    notify();
    // The rethrow comes after the flag is lowered, so a failed send never leaves the view loading.
    if (failure) std::rethrow_exception(failure);
    co_return reply;
}

// What follows an accepted transfer. The rows are built by the caller before the cloud's
// new levels are applied, so they keep the balance before the transfer.
QCoro::Task<> InventoryProvider::_finishTransfer(Json reply, std::function<void()> writeRows, AuditAction action,
                                                 QString auditText) {
    QPointer<InventoryProvider> self(this);
    // The levels are applied only when the reply carries them, and are copied before the await.
    if (const Json* updates = replyList(reply, "branch_stock_updates")) {
        const Json levels = *updates;
        co_await cloud_.applyStockUpdates(levels);
        if (!self) co_return;
    }
    writeRows();
    logAudit(action, auditText);

    // Reloads the store, then the first history page, then the transfer updates, one after
    // another; the audit upload is started but not awaited.
    co_await loadData();
    if (!self) co_return;
    co_await fetchTransferHistory(true);
    if (!self) co_return;
    co_await cloud_.fetchTransferUpdates();
    if (!self) co_return;
    startDetached(cloud_.fastUplinkModule(kAuditModule));
}

QCoro::Task<Json> InventoryProvider::initiateTransfer(Json lines, qint64 toBranchId, std::optional<qint64> requestLocalId) {
    const Json request = transferRequest(lines, toBranchId, requestLocalId, currentCashier_);
    QPointer<InventoryProvider> self(this);
    // The lambda holds its own copy of the request, which it needs when _sendTransferRequest calls
    // it.
    QCoro::Task<Json> sending = _sendTransferRequest([this, request] { return cloud_.initiateTransfer(request); });
    const Json reply = co_await std::move(sending);
    // A refused reply is passed back with no rows written and no reload.
    if (!self || !isSuccess(reply)) co_return reply;

    // Rows count as synced only when the mode is exactly "unified".
    const bool synced = settings_.stockGovernanceMode == QLatin1String("unified");
    // Built here, before _finishTransfer applies the cloud levels, so each balance is the level
    // before the transfer.
    const TransferRows rows = sentRows(lines, toBranchId, cashierIdValue(currentCashier_), synced);
    const QString note = QStringLiteral("Transfer to Branch #%1").arg(toBranchId);
    const QString audit = QStringLiteral("Initiated transfer to Branch #%1").arg(toBranchId);
    QCoro::Task<> finishing = _finishTransfer(reply, [rows, note] { insertRows(rows, note); },
                                              AuditAction::stockAdjusted, audit);
    co_await std::move(finishing);
    co_return reply;
}

QCoro::Task<Json> InventoryProvider::receiveTransfer(Json receivedByCode, qint64 transferId) {
    const Json request = receiptRequest(receivedByCode, transferId, currentCashier_);
    QPointer<InventoryProvider> self(this);
    QCoro::Task<Json> sending = _sendTransferRequest([this, request] { return cloud_.receiveTransfer(request); });
    const Json reply = co_await std::move(sending);
    if (!self || !isSuccess(reply)) co_return reply;

    const bool synced = settings_.stockGovernanceMode == QLatin1String("unified");
    // Items are looked up by code, since the receipt is keyed that way.
    const TransferRows rows = receivedRows(receivedByCode, transferId, cashierIdValue(currentCashier_), synced);
    const QString note = QStringLiteral("Transfer Received #%1").arg(transferId);
    const QString audit = QStringLiteral("Received transfer #%1").arg(transferId);
    QCoro::Task<> finishing = _finishTransfer(reply, [rows, note] { insertRows(rows, note); },
                                              AuditAction::stockReceived, audit);
    co_await std::move(finishing);
    co_return reply;
}

// A refresh clears the list and paging before the request; otherwise the page is appended to what
// is held.
QCoro::Task<> InventoryProvider::fetchTransferHistory(bool refresh) {
    if (refresh) {
        transferOffset_ = 0;
        hasMoreTransfers_ = true;
        transfers_ = Json::array();
    }
    const std::optional<QString> start = datePart(transferStartDate_);
    const std::optional<QString> end = datePart(transferEndDate_);
    // The offset is read before the await, so the request asks for the page that was current when
    // it was made.
    const int offset = transferOffset_;
    QPointer<InventoryProvider> self(this);
    const Json reply = co_await cloud_.fetchTransferHistory(start, end, offset);
    if (!self || !isSuccess(reply)) co_return;
    const Json* page = replyList(reply, "transfers");
    if (!page || !page->is_array()) co_return;
    if (refresh) {
        transfers_ = *page;
    } else {
        for (const auto& row : *page) transfers_.push_back(row);
    }
    // A page of exactly 50 keeps paging open: 50 rows give true and 37 give false. After a last
    // full page, the next, empty page closes it.
    hasMoreTransfers_ = page->size() == kTransferPageSize;
    notify();
}

QCoro::Task<> InventoryProvider::loadMoreTransfers() {
    // Skipped while loading or when no pages remain. The offset moves on first, 0 to 50, and the
    // fetch reads it.
    if (!hasMoreTransfers_ || isLoading()) co_return;
    transferOffset_ += kTransferPageSize;
    co_await fetchTransferHistory(false);
}

void InventoryProvider::setTransferDateRange(std::optional<DateTime> start, std::optional<DateTime> end) {
    transferStartDate_ = start;
    transferEndDate_ = end;
    transferOffset_ = 0;
    hasMoreTransfers_ = true;
    // Paging is reset before the detached refresh, whose failure is only logged with this prefix.
    startDetached(fetchTransferHistory(true), QStringLiteral("InventoryProvider: transfer history failed:"));
}

QCoro::Task<> InventoryProvider::fetchTransferUpdates() { co_await cloud_.fetchTransferUpdates(); }

// The branch list is replaced only by a successful reply that holds an array.
QCoro::Task<> InventoryProvider::fetchOtherBranches() {
    QPointer<InventoryProvider> self(this);
    const Json reply = co_await cloud_.fetchOtherBranches();
    if (!self || !isSuccess(reply)) co_return;
    const Json* list = replyList(reply, "branches");
    if (!list || !list->is_array()) co_return;
    branches_ = *list;
    notify();
}

// ---- Stock requests ----

QCoro::Task<> InventoryProvider::addStockRequest(StockRequest request) {
    // Written locally first; the full sync then carries it to the cloud.
    DatabaseService::instance().insertStockRequest(request);
    QCoro::Task<> reloading = _reloadAfterWrite(AfterWrite::step(CloudStep::fullSync));
    co_await std::move(reloading);
}

QCoro::Task<> InventoryProvider::receiveStock(qint64 requestId, QList<StockRequestItem> items) {
    DatabaseService::instance().receiveStock(requestId, items);
    logAudit(AuditAction::stockReceived, QStringLiteral("Received stock for Request #%1").arg(requestId));
    const QString notice = QStringLiteral("Stock for Request #%1 has been received and updated.").arg(requestId);
    // Pushes both request modules, checks for understock and shows the notice to the user.
    QCoro::Task<> reloading = _reloadAfterWrite(AfterWrite::step(CloudStep::stock, kRequestModules).checkingUnderstock().showing(notice));
    co_await std::move(reloading);
}

QCoro::Task<> InventoryProvider::returnStock(qint64 requestId, QList<StockRequestItem> items) {
    DatabaseService::instance().returnStock(requestId, items);
    logAudit(AuditAction::stockAdjusted, QStringLiteral("Returned stock for Request #%1").arg(requestId));
    // The same path as receiving, without the understock check or the notice.
    QCoro::Task<> reloading = _reloadAfterWrite(AfterWrite::step(CloudStep::stock, kRequestModules));
    co_await std::move(reloading);
}

QCoro::Task<> InventoryProvider::finalizeStockRequest(qint64 requestId) {
    DatabaseService::instance().markRequestAsReceived(requestId);
    logAudit(AuditAction::stockReceived,
             QStringLiteral("Stock Request #%1 manually marked as COMPLETED").arg(requestId));
    // Only the request's status changes locally; the full sync sends it up.
    QCoro::Task<> reloading = _reloadAfterWrite(AfterWrite::step(CloudStep::fullSync));
    co_await std::move(reloading);
}

void InventoryProvider::loadMoreStockRequests() {
    // The count already held is the offset of the next page; an empty page changes nothing and
    // notifies no one.
    const auto more = DatabaseService::instance().getStockRequests(static_cast<int>(stockRequests_.size()));
    if (more.isEmpty()) return;
    stockRequests_.append(more);
    notify();
}
