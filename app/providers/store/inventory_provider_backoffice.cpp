/*
 * Records back-office stock changes (adjustments, conversions, value additions, recipes and
 * breakdown templates) and serves the date-ranged, paged lists behind those screens. Each write
 * goes to the database first, then leaves an audit entry, then awaits a reload. Stock-changing
 * writes reload through _reloadAfterWrite with the stock cloud step and a module list; recipes and
 * templates just await loadData. The range setters read a first page synchronously while a
 * LoadingFlag holds isLoading_. loadMoreConversions reads later pages on a worker thread and drops
 * its page when conversionsListed_ shows that the list was replaced meanwhile.
 */
#include "providers/store/inventory_provider.h"

#include <QDebug>
#include <QPointer>
#include <algorithm>
#include <functional>

#include "providers/backoffice/back_office_rights.h"
#include "providers/store/inventory_provider_internal.h"
#include "providers/store/write_rights.h"
#include "services/database/database_service.h"
#include "services/database/store_reader.h"
#include "services/database/value_addition_db_helper.h"
#include "support/app_error.h"
#include "support/clock.h"
#include "support/number_text.h"

using namespace inventorydetail;

namespace {

// Writes an absent id as the text "null", so the audit messages below still format when a record
// has no id yet.
QString idText(const std::optional<qint64>& id) { return id ? QString::number(*id) : QStringLiteral("null"); }

// Modules uploaded at once by the stock step in "unified" mode.
const QStringList kAdjustmentModules{QStringLiteral("stock_adjustments")};
// Conversions and value additions also change stock, so their lists carry the adjustments module
// besides their own.
const QStringList kConversionModules{QStringLiteral("stock_adjustments"), QStringLiteral("conversions")};
const QStringList kValueAdditionModules{QStringLiteral("stock_adjustments"), QStringLiteral("value_additions")};

template <typename T>
bool removeById(QList<T>& list, const std::optional<qint64>& id) {
    // Returns true when at least one entry was removed; an empty id matches every entry whose id
    // is also empty, since two empty optionals compare equal.
    return list.removeIf([&](const T& entry) { return entry.id == id; }) > 0;
}

}  // namespace

// ---- Stock adjustments ----

QCoro::Task<> InventoryProvider::addAdjustment(StockAdjustment adjustment) {
    // The rights check comes ahead of the insert and the audit entry.
    WriteRights::require(BackOfficeRights::canRecordStock(currentCashier_));
    DatabaseService::instance().insertAdjustment(adjustment);
    logAudit(AuditAction::stockAdjusted, QStringLiteral("Adjusted %1: %2 (%3)")
                                             .arg(adjustment.itemName, numberText(adjustment.quantity),
                                                  adjustment.reason));
    // Adjustments change quantities on hand, so their reload adds the understock check to the
    // stock step.
    QCoro::Task<> reloading = _reloadAfterWrite(AfterWrite::step(CloudStep::stock, kAdjustmentModules).checkingUnderstock());
    co_await std::move(reloading);
}

QCoro::Task<> InventoryProvider::addBulkAdjustments(QList<StockAdjustment> adjustments) {
    // An empty batch returns before any insert, audit entry or reload.
    if (adjustments.isEmpty()) co_return;
    DatabaseService::instance().insertBulkAdjustments(adjustments);
    // Only the first entry's supplier is used; with three entries whose first has no supplier, the
    // audit text reads "Bulk purchase recorded from Multiple: 3 items".
    const QString supplier = adjustments.first().supplierName.value_or(QStringLiteral("Multiple"));
    logAudit(AuditAction::stockAdjusted, QStringLiteral("Bulk purchase recorded from %1: %2 items")
                                             .arg(supplier)
                                             .arg(adjustments.size()));
    QCoro::Task<> reloading = _reloadAfterWrite(AfterWrite::step(CloudStep::stock, kAdjustmentModules).checkingUnderstock());
    co_await std::move(reloading);
}

// ---- Conversions ----

void InventoryProvider::_moveConversionEndToNow() {
    // A record made now must fall inside the listed range.
    const DateTime now = Clock::instance().now();
    // Only a set end that lies in the past moves; an open end already covers now, and a range
    // ending yesterday at 23:59:59.999 is stretched to the current moment.
    if (conversionEndDate_ && *conversionEndDate_ < now) conversionEndDate_ = now;
}

QCoro::Task<> InventoryProvider::addConversion(Conversion conversion) {
    DatabaseService::instance().insertConversion(conversion);
    logAudit(AuditAction::conversionPerformed,
             QStringLiteral("Conversion recorded for input item ID: %1").arg(conversion.inputItemId));
    // Runs before the reload, so that the reload reads with the widened range.
    _moveConversionEndToNow();
    QCoro::Task<> reloading = _reloadAfterWrite(AfterWrite::step(CloudStep::stock, kConversionModules));
    co_await std::move(reloading);
}

QCoro::Task<> InventoryProvider::unbuildConversion(Conversion conversion) {
    DatabaseService::instance().unbuildConversion(conversion);
    logAudit(AuditAction::conversionPerformed, QStringLiteral("Conversion reversed for input item ID: %1, Conv ID: %2")
                                                   .arg(conversion.inputItemId)
                                                   .arg(idText(conversion.id)));
    // Gone from the list even when the reload below is skipped.
    removeById(conversions_, conversion.id);
    // This path and unbuildValueAddition are the two that edit a list in memory before reloading,
    // and both ask for a notify after the write.
    QCoro::Task<> reloading = _reloadAfterWrite(AfterWrite::step(CloudStep::stock, kConversionModules).notifyingAfter());
    co_await std::move(reloading);
}

QCoro::Task<> InventoryProvider::saveConversionTemplate(qint64 inputItemId, QList<ConversionOutput> outputs) {
    const std::optional<Item> input = findItemById(inputItemId);
    // An unknown input item throws before any template is built or saved.
    if (!input) throw AppError(QStringLiteral("Input item not found"));

    BreakdownTemplate breakdown;
    breakdown.name = QStringLiteral("Template for ") + input->name;
    breakdown.inputItemId = inputItemId;
    // Each output becomes one template line, its quantity and cost price kept as the line's
    // defaults.
    for (const auto& output : outputs) {
        BreakdownTemplateOutput line;
        line.itemId = output.itemId;
        line.itemName = output.itemName;
        line.defaultQty = output.quantity;
        line.defaultCost = output.costPrice;
        breakdown.outputs.append(line);
    }
    // Saving through addBreakdownTemplate gives the template its audit entry and the loadData
    // reload.
    co_await addBreakdownTemplate(std::move(breakdown));
}

// ---- Value additions ----

QCoro::Task<> InventoryProvider::startValueAddition(ValueAddition valueAddition) {
    ValueAdditionDbHelper::startValueAddition(valueAddition);
    logAudit(AuditAction::conversionPerformed,
             QStringLiteral("Value Addition Started: OutputItem#%1").arg(valueAddition.outputItemId));
    _moveConversionEndToNow();
    QCoro::Task<> reloading = _reloadAfterWrite(AfterWrite::step(CloudStep::stock, kValueAdditionModules));
    co_await std::move(reloading);
}

QCoro::Task<> InventoryProvider::completeValueAddition(qint64 id, double actualQuantity) {
    ValueAdditionDbHelper::completeValueAddition(id, actualQuantity);
    logAudit(AuditAction::conversionPerformed, QStringLiteral("Value Addition Completed: VA#%1").arg(id));
    _moveConversionEndToNow();
    QCoro::Task<> reloading = _reloadAfterWrite(AfterWrite::step(CloudStep::stock, kValueAdditionModules));
    co_await std::move(reloading);
}

QCoro::Task<> InventoryProvider::cancelValueAddition(qint64 id) {
    // Falls back to 0 when no cashier is set or the cashier has no id.
    const qint64 cashierId = currentCashier_ ? currentCashier_->id.value_or(0) : 0;
    ValueAdditionDbHelper::cancelValueAddition(id, cashierId);
    logAudit(AuditAction::conversionPerformed, QStringLiteral("Value Addition Cancelled: VA#%1").arg(id));
    _moveConversionEndToNow();
    QCoro::Task<> reloading = _reloadAfterWrite(AfterWrite::step(CloudStep::stock, kValueAdditionModules));
    co_await std::move(reloading);
}

QCoro::Task<> InventoryProvider::unbuildValueAddition(ValueAddition valueAddition) {
    ValueAdditionDbHelper::unbuildValueAddition(valueAddition);
    logAudit(AuditAction::conversionPerformed, QStringLiteral("Value Addition reversed for output item ID: %1, VA ID: %2")
                                                   .arg(valueAddition.outputItemId)
                                                   .arg(idText(valueAddition.id)));
    // Drops the reversed value addition from the list right away, as unbuildConversion does for
    // conversions.
    removeById(valueAdditions_, valueAddition.id);
    QCoro::Task<> reloading = _reloadAfterWrite(AfterWrite::step(CloudStep::stock, kValueAdditionModules).notifyingAfter());
    co_await std::move(reloading);
}

// ---- Recipes and breakdown templates (no cloud step) ----

QCoro::Task<> InventoryProvider::addRecipe(Recipe recipe) {
    // Recipes touch no stock, so there is no cloud step; the reload is a plain loadData.
    ValueAdditionDbHelper::insertRecipe(recipe);
    logAudit(AuditAction::itemUpdated, QStringLiteral("Recipe Created: ") + recipe.name);
    co_await loadData();
}

QCoro::Task<> InventoryProvider::updateRecipe(Recipe recipe) {
    ValueAdditionDbHelper::updateRecipe(recipe);
    logAudit(AuditAction::itemUpdated, QStringLiteral("Recipe Updated: ") + recipe.name);
    co_await loadData();
}

QCoro::Task<> InventoryProvider::deleteRecipe(qint64 id) {
    // Deletes leave no audit entry; only the reload follows.
    ValueAdditionDbHelper::deleteRecipe(id);
    co_await loadData();
}

QCoro::Task<> InventoryProvider::addBreakdownTemplate(BreakdownTemplate breakdownTemplate) {
    ValueAdditionDbHelper::insertBreakdownTemplate(breakdownTemplate);
    logAudit(AuditAction::itemUpdated, QStringLiteral("Breakdown Template Created: ") + breakdownTemplate.name);
    co_await loadData();
}

QCoro::Task<> InventoryProvider::updateBreakdownTemplate(BreakdownTemplate breakdownTemplate) {
    ValueAdditionDbHelper::updateBreakdownTemplate(breakdownTemplate);
    logAudit(AuditAction::itemUpdated, QStringLiteral("Breakdown Template Updated: ") + breakdownTemplate.name);
    co_await loadData();
}

QCoro::Task<> InventoryProvider::deleteBreakdownTemplate(qint64 id) {
    ValueAdditionDbHelper::deleteBreakdownTemplate(id);
    co_await loadData();
}

// ---- Ranges and further pages ----

namespace {

// Holds the busy flag for a filter's queries; cleared on failure too, so that the screens are
// not blocked for good by one failed query.
class LoadingFlag {
public:
    // Setting the flag and notifying at once lets the screens show the busy state before the
    // blocking reads start.
    LoadingFlag(bool& flag, std::function<void()> notify) : flag_(flag), notify_(std::move(notify)) {
        flag_ = true;
        notify_();
    }
    // Runs during stack unwinding as well, so a throwing read still clears the flag and sends a
    // second notify.
    ~LoadingFlag() {
        flag_ = false;
        notify_();
    }

private:
    // Refers to the caller's flag, which must outlive this object; here it is the provider's own
    // isLoading_.
    bool& flag_;
    std::function<void()> notify_;
};

}  // namespace

void InventoryProvider::setConversionFilter(std::optional<DateTime> start, std::optional<DateTime> end) {
    conversionRangePicked_ = true;
    conversionStartDate_ = start;
    conversionEndDate_.reset();
    // The end moves to the last millisecond of its local day, so records made late on the end day
    // stay inside the range.
    if (end) conversionEndDate_ = DateTime::local(end->year(), end->month(), end->day(), 23, 59, 59, 999);
    // Made after the dates are stored, so the notify already sees the new range.
    LoadingFlag loading(isLoading_, [this] { notify(); });
    // A throw here leaves this method with the old conversion list still in place; the flag is
    // still cleared.
    _listConversions(DatabaseService::instance().getConversions(conversionStartDate_, conversionEndDate_));
    try {
        // A failed read keeps the previous value additions.
        valueAdditions_ = ValueAdditionDbHelper::getValueAdditions(conversionStartDate_, conversionEndDate_);
    } catch (const std::exception&) {
        // The list keeps what it showed.
    }
}

void InventoryProvider::_listConversions(QList<Conversion> pages) {
    conversions_ = std::move(pages);
    // Whole pages only unless the range ended short.
    conversionsComplete_ = conversions_.isEmpty() || conversions_.size() % DatabaseService::kConversionPage != 0;
    // A new generation, which any page read still in flight compares against when it returns.
    ++conversionsListed_;
}

QCoro::Task<> InventoryProvider::loadMoreConversions() {
    // Blocks overlapping reads and reads past the last page.
    if (conversionsPageReading_ || conversionsComplete_) co_return;
    conversionsPageReading_ = true;
    const quint64 listed = conversionsListed_;
    std::optional<ConversionPageEnd> after;
    // The cursor is the last row's date and id; when that row has no id, no cursor is passed.
    if (!conversions_.isEmpty() && conversions_.last().id)
        after = ConversionPageEnd{conversions_.last().dateTime, *conversions_.last().id};
    QPointer<InventoryProvider> self(this);
    QList<Conversion> more;
    bool failed = false;
    try {
        QFuture<QList<Conversion>> reading = readStoreOnWorker(
            [start = conversionStartDate_, end = conversionEndDate_, after](SqliteDb& db) {
                return StoreReads::conversions(db, start, end, after);
            });
        more = co_await reading;
    } catch (const std::exception& e) {
        qWarning().noquote() << "Further breakdowns could not be read:" << errorText(e);
        failed = true;
    }
    // The provider may be destroyed while the read is awaited; the QPointer check stops before any
    // member is touched.
    if (!self) co_return;
    // Cleared before the staleness check, so a failed or outdated read still frees the next call.
    conversionsPageReading_ = false;
    // A list read again meanwhile (a write, another range) has its own first page; this page
    // followed the old one.
    if (failed || listed != conversionsListed_) co_return;
    // A short page is the last one: with a page of 50, 30 rows mark the list complete.
    if (more.size() < DatabaseService::kConversionPage) conversionsComplete_ = true;
    if (more.isEmpty()) co_return;
    conversions_.append(std::move(more));
    notify();
}

void InventoryProvider::setAuditFilter(std::optional<DateTime> start, std::optional<DateTime> end) {
    auditRangePicked_ = true;
    auditStartDate_ = start;
    // Unlike the conversion range, this end is stored as given, not stretched to the end of its
    // day.
    auditEndDate_ = end;
    LoadingFlag loading(isLoading_, [this] { notify(); });
    auditLogs_ = toList(DatabaseService::instance().getAuditLogs(auditStartDate_, auditEndDate_));
    auditLogsStale_ = false;
}

void InventoryProvider::loadMoreAuditLogs() {
    auditLogs();  // a trail left stale by a sale is read first
    // The offset is the number of rows already listed, so the read continues after them.
    auto more = DatabaseService::instance().getAuditLogs(auditStartDate_, auditEndDate_, auditLogs_.size());
    // Nothing new means no append and no notify.
    if (more.empty()) return;
    auditLogs_.append(toList(std::move(more)));
    notify();
}

// The range comes from the caller, not from adjustmentsStartDate_ and adjustmentsEndDate_.
void InventoryProvider::loadMoreAdjustments(std::optional<DateTime> start, std::optional<DateTime> end) {
    const auto more = DatabaseService::instance().getAdjustments(
        {.start = start, .end = end, .limit = kPageSize, .offset = static_cast<int>(adjustments_.size())});
    if (more.isEmpty()) return;
    adjustments_.append(more);
    notify();
}

void InventoryProvider::setAdjustmentsRange(std::optional<DateTime> start, std::optional<DateTime> end) {
    adjustmentsStartDate_ = start;
    adjustmentsEndDate_ = end;
    // The first page replaces the list outright, with no offset.
    adjustments_ = DatabaseService::instance().getAdjustments({.start = start, .end = end, .limit = kPageSize});
    notify();
}

std::vector<Json> InventoryProvider::getItemBatches(qint64 itemId) {
    // Hands the database's batch rows through unchanged, without caching them.
    return DatabaseService::instance().getItemBatches(itemId);
}
