/*
 * Filters, formats and advances the pending-orders screen's pre-orders. Open orders are read from
 * the store on each call; completed or cancelled ones come from a separate store query cached in
 * closed_, which is dropped whenever the store changes or the status filter moves. advance and
 * cancel are coroutines that call the store, report through toast, and check a guarded
 * self-pointer after the await because the state may be gone by then. busy_ holds the ids whose
 * advance is running, so a second tap on the same order does nothing.
 */
#include "providers/ordering/pending_orders_state.h"

#include <QLocale>
#include <QPointer>
#include <algorithm>

#include "providers/ordering/kiosk_state.h"
#include "providers/store/inventory_provider.h"
#include "support/app_error.h"
#include "support/number_text.h"

namespace {
// Removes the prefix wherever it occurs in the text, not only at the start.
QString withoutException(QString text) { return text.remove(QStringLiteral("Exception: ")); }
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
}  // namespace

PendingOrdersState::PendingOrdersState(InventoryProvider& store, QObject* parent) : QObject(parent), store_(store) {
    // Any store change may alter the closed orders, so the cache is refetched on the next read.
    connect(&store_, &InventoryProvider::changed, this, [this] { closed_.reset(); });
}

void PendingOrdersState::setSearchQuery(const QString& text) {
    searchQuery_ = text;
    emit changed();
}

void PendingOrdersState::setStatusFilter(const QString& status) {
    statusFilter_ = status;
    closed_.reset();
    emit changed();
}

QList<PreOrder> PendingOrdersState::_getFilteredOrders(const QList<PreOrder>& orders) const {
    const QString lower = searchQuery_.toLower();
    QList<PreOrder> out;
    for (const auto& order : orders) {
        // The barcode match ignores case; the phone match is a case-sensitive substring test with
        // the raw query.
        const bool search = searchQuery_.isEmpty() || order.orderBarcode.toLower().contains(lower) ||
                            (order.memberPhone && order.memberPhone->contains(searchQuery_));
        const bool status = statusFilter_ == QLatin1String("All") || order.status == statusFilter_;
        if (search && status) out.append(order);
    }
    return out;
}

QList<PreOrder> PendingOrdersState::shownOrders() const {
    if (statusFilter_ != QLatin1String("Completed") && statusFilter_ != QLatin1String("Cancelled"))
        return _getFilteredOrders(store_.preOrders());
    // Filled lazily: one store query per filter or store change, however often the list redraws.
    if (!closed_) closed_ = store_.closedPreOrders(statusFilter_);
    return _getFilteredOrders(*closed_);
}

QString PendingOrdersState::emptyText() const {
    return searchQuery_.isEmpty() ? QStringLiteral("No pending pre-orders") : QStringLiteral("No matching orders found");
}

double PendingOrdersState::scaleFor(int width) {
    if (!isCompact(width)) return 1.0;
    // A compact width of 700 gives 0.875; 500 would give 0.625 and is held at 0.75.
    return std::clamp(width / 800.0, 0.75, 1.0);
}

int PendingOrdersState::columnsFor(int width) {
    if (width > 1400) return 4;
    if (width > 1050) return 3;
    if (width > 800) return 2;
    // Widths of 800 and below get 3 columns.
    return 3;
}

QString PendingOrdersState::shortNumber(const QString& orderNumber) {
    // "ORD-123456" gives "#3456"; numbers shorter than four characters are kept whole.
    return QLatin1Char('#') + (orderNumber.size() < 4 ? orderNumber : orderNumber.right(4));
}

QString PendingOrdersState::timeText(const PreOrder& order) { return order.dateTime.format(QStringLiteral("HH:mm")); }

QString PendingOrdersState::subtitle(const PreOrder& order) {
    const DateTime& d = order.dateTime;
    // The month is clamped into 1..12 so the table index stays in range, and the day is padded to
    // two digits, giving for example "Mar 05, 14:30".
    const QString when = QStringLiteral("%1 %2, %3")
                             .arg(QString::fromLatin1(kMonths[std::clamp(d.month(), 1, 12) - 1]))
                             .arg(d.day(), 2, 10, QLatin1Char('0'))
                             .arg(d.format(QStringLiteral("HH:mm")));
    const QString who = order.memberPhone && !order.memberPhone->isEmpty() ? *order.memberPhone : QStringLiteral("Guest");
    return when + QStringLiteral(" • ") + who;
}

QString PendingOrdersState::amountText(double amount) { return kiosk::kioskMoney(amount); }

QString PendingOrdersState::lineText(const PreOrderItem& line, const QString& priceText) {
    return numberText(line.qty) + QLatin1Char(' ') + line.uom + QStringLiteral(" x KSh ") + priceText;
}

QString PendingOrdersState::lineText(const PreOrderItem& line) const {
    return lineText(line, store_.formatMoney(line.price));
}

QString PendingOrdersState::pickupText(const PreOrder& order) {
    if (!order.notes || order.notes->isEmpty()) return {};
    return QStringLiteral("PICKUP: ") + *order.notes;
}

std::optional<QString> PendingOrdersState::advanceLabel(const QString& status) {
    if (status == QLatin1String("Pending")) return QStringLiteral("PROCESS");
    if (status == QLatin1String("Processing")) return QStringLiteral("READY");
    return std::nullopt;
}

QString PendingOrdersState::checkoutLabel(const QString& status) {
    return status == QLatin1String("Ready for Collection") ? QStringLiteral("CHECKOUT AT POS") : QStringLiteral("POS");
}

bool PendingOrdersState::hasActions(const QString& status) {
    return status != QLatin1String("Completed") && status != QLatin1String("Cancelled");
}

PendingOrdersState::BalanceRow PendingOrdersState::balanceRow(const PreOrder& order) {
    // Completed orders show what remained as paid at collection, never below zero; other orders
    // show the plain difference and highlight it only when it is positive, so an overpaid order
    // shows a negative, unhighlighted balance.
    const double rest = order.totalAmount - order.paidAmount;
    if (order.status == QLatin1String("Completed"))
        return {QStringLiteral("Paid at Collection"), std::max(0.0, rest), false};
    return {QStringLiteral("Balance Due"), rest, rest > 0};
}

void PendingOrdersState::toggleCollapsed(const QString& orderNumber) {
    // remove returns false when the number was not collapsed, so one call flips its state either
    // way.
    if (!collapsed_.remove(orderNumber)) collapsed_.insert(orderNumber);
    emit changed();
}

std::optional<Item> PendingOrdersState::lineItem(qint64 itemId) {
    auto it = itemCache_.find(itemId);
    // Lookups, misses included, stay cached for the life of this state; a later store change does
    // not refresh them.
    if (it == itemCache_.end()) it = itemCache_.insert(itemId, store_.findItemById(itemId));
    return *it;
}

QCoro::Task<> PendingOrdersState::advance(PreOrder order) {
    const auto label = advanceLabel(order.status);
    // Orders that are not Pending or Processing, have no id, or are already being advanced are
    // ignored.
    if (!label || !order.id || busy_.contains(*order.id)) co_return;
    const qint64 id = *order.id;
    QPointer<PendingOrdersState> self(this);
    busy_.insert(id);
    emit changed();
    try {
        if (order.status == QLatin1String("Pending")) {
            QCoro::Task<> step = store_.markPreOrderAsProcessing(id);
            co_await std::move(step);
        } else {
            QCoro::Task<> step = store_.markPreOrderAsReadyForCollection(id);
            co_await std::move(step);
        }
        if (self) emit toast(QStringLiteral("Order updated"), false);
    } catch (const std::exception& e) {
        if (self) emit toast(withoutException(errorText(e)), true);
    }
    // If the state was destroyed during the await, busy_ is left untouched.
    if (!self) co_return;
    busy_.remove(id);
    emit changed();
}

void PendingOrdersState::checkout(const PreOrder& order) {
    store_.activatePreOrderFulfillment(order);
    emit toast(QStringLiteral("Fulfilling order ") + order.orderBarcode, false);
}

QCoro::Task<bool> PendingOrdersState::cancel(PreOrder order) {
    // An order without an id counts as cancelled at once, with no store call.
    if (!order.id) co_return true;
    QPointer<PendingOrdersState> self(this);
    try {
        QCoro::Task<> step = store_.cancelPreOrder(*order.id);
        co_await std::move(step);
    } catch (const std::exception& e) {
        if (self) emit toast(withoutException(errorText(e)), true);
        // false tells the caller the cancel failed, after the error toast.
        co_return false;
    }
    if (self) emit toast(QStringLiteral("Order cancelled"), false);
    co_return true;
}
