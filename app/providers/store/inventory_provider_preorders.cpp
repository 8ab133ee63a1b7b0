/*
 * Keeps the list of active pre-orders and carries out each change to an order. On an ordering
 * terminal or kiosk with P2P on, every change goes to the main terminal first through _sendToHub,
 * and only after the hub accepts does the terminal's own copy change. Every write ends in
 * loadPreOrders, which re-reads the stock of the shown items and then the list, from the hub when
 * one is known or else from the local database. The file also draws each day's order numbers from
 * a counter kept in preferences. It tracks scanned quantities while an order is fulfilled, and
 * activatePreOrderFulfillment must run before validateScannedItem.
 */
#include <QCoro/QCoroTimer>
#include <QDebug>
#include <QHash>
#include <QPointer>
#include <algorithm>
#include <chrono>

#include "providers/store/inventory_provider.h"
#include "providers/store/inventory_provider_internal.h"
#include "platform/preferences.h"
#include "services/audio_alert_service.h"
#include "services/display/customer_display_service.h"
#include "services/database/database_service.h"
#include "services/network/local_network_service.h"
#include "support/app_error.h"
#include "support/async.h"
#include "support/clock.h"

// How one kind of change travels to the hub.
struct InventoryProvider::HubRequest {
    // Total tries, the first one included.
    int attempts;
    // Multiplied by timing_.hubSecondMs to give the wait between tries after a network failure.
    int pauseSecs;
    const char* rejection;  // remembered when the hub answers "not accepted"
    const char* retryNote;  // console note before a pause, "%1" the attempt; null for none
};

using namespace inventorydetail;

namespace {

const QString kPending = QStringLiteral("Pending");
const QString kProcessing = QStringLiteral("Processing");
const QString kReady = QStringLiteral("Ready for Collection");
const QString kCompleted = QStringLiteral("Completed");

// Newest first. Orders with the same time keep their relative order.
void sortNewestFirst(QList<PreOrder>& orders) {
    std::stable_sort(orders.begin(), orders.end(),
                     [](const PreOrder& a, const PreOrder& b) { return a.dateTime > b.dateTime; });
}


// Compares line by line in order, so the same lines in a different order count as different. Line
// ids are not compared.
bool sameLines(const QList<PreOrderItem>& a, const QList<PreOrderItem>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const auto& x = a[i];
        const auto& y = b[i];
        if (x.itemId != y.itemId || x.itemName != y.itemName || x.price != y.price || x.qty != y.qty ||
            x.isWeighted != y.isWeighted || x.uom != y.uom)
            return false;
    }
    return true;
}

// Whether a stored order is this very order saved before (what the store keeps of it).
bool isSameOrder(const PreOrder& stored, const PreOrder& order) {
    // Compares everything the store keeps of an order except its id and status. This tells a
    // resend of the same order apart from a different order under a number already taken.
    return stored.orderBarcode == order.orderBarcode && stored.memberPhone == order.memberPhone &&
           stored.dateTime == order.dateTime && stored.totalAmount == order.totalAmount &&
           stored.paidAmount == order.paidAmount && stored.notes == order.notes &&
           stored.cashierId == order.cashierId && stored.depositMethod == order.depositMethod &&
           stored.depositReference == order.depositReference && sameLines(stored.items, order.items);
}


// Suffixes of a day by index: "A001" .. "A009", "B001" .. "Z009".
constexpr int kSuffixesPerLetter = 9;
// 26 letters of 9 suffixes each: 234 order numbers per day.
constexpr int kAllSuffixes = 26 * kSuffixesPerLetter;

// Index 0 gives "A001", 8 gives "A009", 9 gives "B001" and 233 gives "Z009".
QString suffixAt(int index) {
    const QChar letter(QLatin1Char(static_cast<char>('A' + index / kSuffixesPerLetter)));
    return letter + QStringLiteral("%1").arg(index % kSuffixesPerLetter + 1, 3, 10, QLatin1Char('0'));
}

}  // namespace

// ---- Pre-orders ----

bool InventoryProvider::_isNetworkedTerminal() const {
    // Only ordering terminals and kiosks with P2P enabled count. The main terminal and any other
    // role keep orders locally.
    const auto role = settings_.terminalRole;
    return (role == TerminalRole::ordering || role == TerminalRole::kiosk) && settings_.isP2PEnabled;
}

bool InventoryProvider::_isConnectedNetworkedTerminal() const {
    // A networked terminal also needs a known hub address before it can read from the hub.
    return _isNetworkedTerminal() && !mainTerminalIp_.isEmpty();
}

QString InventoryProvider::_hubBranchId() const {
    const auto& branch = settings_.cloudBranchId;
    // Falls back to "LOCAL_SHOP" when the cloud branch is absent or empty.
    return branch && !branch->isEmpty() ? *branch : QStringLiteral("LOCAL_SHOP");
}

QCoro::Task<> InventoryProvider::_sendToHub(const HubRequest& request, std::function<QCoro::Task<bool>()> send) {
    QPointer<InventoryProvider> self(this);
    const int pauseMs = request.pauseSecs * timing_.hubSecondMs;
    QString remembered;
    // An accepted answer returns at once. A "not accepted" answer uses up a try with no pause. A
    // thrown error pauses before the next try, unless this was the last try or the hub answered
    // 409 or 422. For example, kSave with three network failures waits twice and then throws.
    for (int attempt = 1; attempt <= request.attempts; ++attempt) {
        bool accepted = false;
        bool failed = false;
        try {
            QCoro::Task<bool> pending = send();
            accepted = co_await std::move(pending);
        } catch (const std::exception& e) {
            failed = true;
            // Keeps only the latest failure's text, which is what the user finally sees.
            remembered = errorText(e);
        }
        if (accepted) co_return;
        if (!failed) {
            // A refusal is not a network fault: ask again at once.
            remembered = QString::fromUtf8(request.rejection);
            continue;
        }
        // The main terminal refused the change itself and would refuse it again.
        if (attempt == request.attempts || remembered.startsWith(QLatin1String("Hub error (409)")) ||
            remembered.startsWith(QLatin1String("Hub error (422)")))
            break;
        if (request.retryNote) qDebug().noquote() << QString::fromUtf8(request.retryNote).arg(attempt);
        co_await QCoro::sleepFor(std::chrono::milliseconds(pauseMs));
        // The provider was destroyed during the pause, so the retries stop.
        if (!self) break;
    }
    // Without a hub address nothing was sent; when the only hub found refused the key, that is why.
    const auto& link = LocalNetworkService::instance();
    if (remembered == QString::fromUtf8(request.rejection) && link.mainTerminalIp().isEmpty() &&
        !link.keyRefusedBy().isEmpty())
        remembered = QStringLiteral("Hub key mismatch");
    // Every path that leaves the loop without acceptance ends here, with the text turned into a
    // user message.
    throw AppError(_handleP2PError(remembered));
}

// Searches only the shown list. On a networked terminal its ids are the hub's.
std::optional<QString> InventoryProvider::_orderNumberInList(qint64 id) const {
    for (const auto& order : preOrders_)
        if (order.id == id) return order.orderBarcode;
    return std::nullopt;
}

// A networked terminal's list holds the hub's ids; its own copy of an order is found by number.
std::optional<qint64> InventoryProvider::_localOrderId(qint64 id, const std::optional<QString>& orderNumber) const {
    // Elsewhere, the shown list holds local ids, so the id is used as is.
    if (!_isNetworkedTerminal()) return id;
    if (!orderNumber) return std::nullopt;
    const auto stored = DatabaseService::instance().getPreOrderByBarcode(*orderNumber);
    return stored ? stored->id : std::nullopt;
}

QCoro::Task<> InventoryProvider::_sendStatusToHub(qint64 id, QString status, const HubRequest& request) {
    std::optional<QString> number;
    // When completing the order being fulfilled, its number comes from activePreOrder_, since the
    // order may have left the shown list by then.
    if (status == kCompleted && activePreOrder_ && activePreOrder_->id == id) number = activePreOrder_->orderBarcode;
    if (!number) number = _orderNumberInList(id);
    // No number means nothing is sent, and the caller goes on to its local write.
    if (!number) co_return;
    const QString branch = _hubBranchId();
    // The lambda captures copies, so each retry sends the same number, status and branch.
    std::function<QCoro::Task<bool>()> send = [orderNumber = *number, status, branch] {
        return LocalNetworkService::instance().updatePreOrderStatusOnMain(orderNumber, status, branch);
    };
    QCoro::Task<> step = _sendToHub(request, std::move(send));
    co_await std::move(step);
}

// Every pre-order write moves reserved stock, and each is followed by a reload of the list: the
// rows on show are read again here, so the till's badges and its reserved-stock warning count
// the orders other terminals sent too. One read by key of the shown rows.
bool InventoryProvider::_refreshShownStock() {
    if (items_.isEmpty()) return false;
    // Maps each item id to its row in items_, so each fresh row lands in place.
    QHash<qint64, qsizetype> at;
    std::string shown;
    for (qsizetype i = 0; i < items_.size(); ++i) {
        if (!items_.at(i).id) continue;
        at.insert(*items_.at(i).id, i);
        // Builds a plain list such as "3,17,42". Only integer ids and commas go into the
        // statement.
        shown += (shown.empty() ? "" : ",") + std::to_string(*items_.at(i).id);
    }
    if (shown.empty()) return false;
    bool changed = false;
    try {
        // The list is numbers of this process, different each time: not a cached statement.
        SqliteStatement st = DatabaseService::instance().database().prepare("SELECT * FROM items WHERE id IN (" + shown + ")");
        while (st.step()) {
            Item fresh = Item::fromMap(st.row());
            Item& kept = items_[at.value(*fresh.id)];
            // Rows whose reserved and stock quantities are unchanged are skipped, even if other
            // columns differ.
            if (kept.reservedQuantity == fresh.reservedQuantity && kept.stockQuantity == fresh.stockQuantity) continue;
            kept = std::move(fresh);
            changed = true;
        }
    } catch (const std::exception& e) {
        qDebug().noquote() << "Error reading the shown stock: " + errorText(e);
    }
    // The serial changes only when at least one row was replaced.
    if (changed) ++itemsSerial_;
    return changed;
}

QCoro::Task<> InventoryProvider::loadPreOrders() {
    QPointer<InventoryProvider> self(this);
    // The stock is refreshed first, so the badges update even if the hub fetch below fails.
    if (_refreshShownStock()) notify();
    if (_isConnectedNetworkedTerminal()) {
        try {
            QCoro::Task<QList<PreOrder>> pending = LocalNetworkService::instance().fetchActivePreOrders();
            QList<PreOrder> fetched = co_await std::move(pending);
            if (!self) co_return;
            // A list that was empty and stays empty sends no notice.
            if (!fetched.isEmpty() || !preOrders_.isEmpty()) {
                sortNewestFirst(fetched);
                preOrders_ = fetched;
                notify();
            }
            // Runs only after a successful fetch. A failure falls through to the local read below.
            co_await _settleOwnCopies(fetched);
            co_return;
        } catch (const std::exception& e) {
            qDebug().noquote() << "Error loading pre-orders from Main Terminal: " + errorText(e);
        }
        if (!self) co_return;
    }
    try {
        auto& db = DatabaseService::instance();
        QList<PreOrder> orders = db.getPreOrders(kPending);
        orders += db.getPreOrders(kProcessing);
        orders += db.getPreOrders(kReady);
        sortNewestFirst(orders);
        // The main terminal also sends the active list to the customer display's status board.
        if (settings_.terminalRole == TerminalRole::main) {
            Json board = Json::array();
            for (const auto& order : orders) board.push_back(order.toNetworkMap());
            CustomerDisplayService::updateStatusBoard(board);
        }
        preOrders_ = orders;
        notify();
    } catch (const std::exception& e) {
        qDebug().noquote() << "Error loading pre-orders: " + errorText(e);
    }
}

QCoro::Task<qint64> InventoryProvider::savePreOrder(PreOrder order, bool fromRemote) {
    static const HubRequest kSave{3, 2, "Main Terminal rejected the order.",
                                  "P2P Save Attempt %1 failed, retrying in 2s..."};
    QPointer<InventoryProvider> self(this);
    auto& db = DatabaseService::instance();
    recordActivity();
    const QString number = order.orderBarcode;

    // A number already given to another order must not make this one vanish, here or at the hub.
    if (!fromRemote) {
        // A resend of an identical order passes. A different order under the same number throws
        // before anything is sent.
        const auto stored = db.getPreOrderByBarcode(number);
        if (stored && !isSameOrder(*stored, order)) throw AppError(orderNumberTaken(number));
    }
    // The hub has to accept first. Its failure throws before any local write.
    if (_isNetworkedTerminal() && !fromRemote) {
        const QString branch = _hubBranchId();
        std::function<QCoro::Task<bool>()> send = [order, branch] {
            return LocalNetworkService::instance().sendPreOrderToMain(order, branch);
        };
        QCoro::Task<> step = _sendToHub(kSave, std::move(send));
        co_await std::move(step);
        if (!self) throw AppError(QStringLiteral("The order was sent but not stored on this terminal."));
    }

    // The main terminal stores a remote order through the same rules as orders received by its
    // hub.
    if (settings_.terminalRole == TerminalRole::main && fromRemote) {
        const qint64 kept = _storeRemoteOrder(order).first;
        co_await loadPreOrders();
        co_return kept;
    }
    const auto stored = db.getPreOrderByBarcode(number);
    qint64 id = 0;
    if (stored) {
        // An identical stored order reuses its id, so a repeated save never inserts twice.
        if (!isSameOrder(*stored, order)) throw AppError(orderNumberTaken(number));
        id = *stored->id;
    } else {
        id = db.insertPreOrder(withoutLineIds(order));
    }
    co_await loadPreOrders();
    if (!self) co_return id;

    const auto role = settings_.terminalRole;
    // Only terminals that are neither ordering terminals nor kiosks play the alert, and only for
    // orders taken on them.
    if (!fromRemote && role != TerminalRole::ordering && role != TerminalRole::kiosk)
        startDetached(AudioAlertService::instance().playOrderAlert(number));
    co_return id;
}

QCoro::Task<> InventoryProvider::updatePreOrder(PreOrder order) {
    static const HubRequest kUpdate{3, 2, "Main Terminal rejected the update.",
                                    "P2P Update Attempt %1 failed, retrying in 2s..."};
    QPointer<InventoryProvider> self(this);
    auto& db = DatabaseService::instance();
    // A networked terminal updates the hub, then its own copy found by number with the hub's line
    // ids dropped. Other terminals update by the order's own id.
    const bool networked = _isNetworkedTerminal();
    if (networked) {
        const QString branch = _hubBranchId();
        std::function<QCoro::Task<bool>()> send = [order, branch] {
            return LocalNetworkService::instance().sendPreOrderToMain(order, branch);
        };
        QCoro::Task<> step = _sendToHub(kUpdate, std::move(send));
        co_await std::move(step);
        if (!self) co_return;
    }
    if (networked) {
        // An order this terminal did not take has no local copy, so only the hub is changed.
        if (const auto own = db.getPreOrderByBarcode(order.orderBarcode)) {
            PreOrder copy = withoutLineIds(order);
            copy.id = own->id;
            db.updatePreOrder(copy);
        }
    } else {
        db.updatePreOrder(order);
    }
    co_await loadPreOrders();
}

QCoro::Task<> InventoryProvider::markPreOrderAsProcessing(qint64 id, bool fromRemote) {
    static const HubRequest kStatus{3, 2, "Main Terminal rejected the status update.", nullptr};
    QPointer<InventoryProvider> self(this);
    // The number is read before anything changes, while the order is still in the list.
    const auto number = _orderNumberInList(id);
    if (_isNetworkedTerminal() && !fromRemote) {
        QCoro::Task<> step = _sendStatusToHub(id, kProcessing, kStatus);
        co_await std::move(step);
        if (!self) co_return;
    }
    // No local id means no copy here, so only the hub changed.
    if (const auto local = _localOrderId(id, number)) DatabaseService::instance().updatePreOrderStatus(*local, kProcessing);
    co_await loadPreOrders();
}

QCoro::Task<> InventoryProvider::markPreOrderAsReadyForCollection(qint64 id, bool fromRemote) {
    // Fewer tries and a one-second pause.
    static const HubRequest kReadyStatus{2, 1, "Main Terminal rejected the status update.", nullptr};
    QPointer<InventoryProvider> self(this);
    const auto number = _orderNumberInList(id);
    // Unlike the other status changes, this one throws when the order is not in the shown list.
    if (!number) throw AppError(QStringLiteral("Order not found."));
    auto& db = DatabaseService::instance();
    const auto stored = db.getPreOrderByBarcode(*number);
    // An order already ready for collection causes no hub call, reload or alert.
    if (stored && stored->status == kReady) {
        qDebug().noquote() << QStringLiteral("Order %1 is already ready. Skipping.").arg(*number);
        co_return;
    }
    if (_isNetworkedTerminal() && !fromRemote) {
        QCoro::Task<> step = _sendStatusToHub(id, kReady, kReadyStatus);
        co_await std::move(step);
        if (!self) co_return;
    }
    if (const auto local = _localOrderId(id, number)) db.updatePreOrderStatus(*local, kReady);
    const auto role = settings_.terminalRole;
    // Ordering terminals and kiosks follow the hub's list through the poll.
    if (role != TerminalRole::ordering && role != TerminalRole::kiosk) {
        co_await loadPreOrders();
        if (!self) co_return;
    }
    // The alert plays only if the order is still listed after the reload.
    if (settings_.terminalRole == TerminalRole::main && _orderNumberInList(id))
        startDetached(AudioAlertService::instance().playReadyForCollectionAlert(*number));
}

QCoro::Task<> InventoryProvider::completePreOrder(qint64 id, bool fromRemote) {
    static const HubRequest kComplete{3, 2, "Main Terminal rejected the completion status.", nullptr};
    QPointer<InventoryProvider> self(this);
    std::optional<QString> number;
    if (activePreOrder_ && activePreOrder_->id == id) number = activePreOrder_->orderBarcode;
    if (!number) number = _orderNumberInList(id);
    if (_isNetworkedTerminal() && !fromRemote) {
        QCoro::Task<> step = _sendStatusToHub(id, kCompleted, kComplete);
        co_await std::move(step);
        if (!self) co_return;
    }
    if (const auto local = _localOrderId(id, number)) DatabaseService::instance().updatePreOrderStatus(*local, kCompleted);
    co_await loadPreOrders();
}

QCoro::Task<> InventoryProvider::cancelPreOrder(qint64 id, bool fromRemote) {
    static const HubRequest kCancel{3, 2, "Main Terminal rejected the cancellation.",
                                    "P2P Cancel Attempt %1 failed, retrying in 2s..."};
    QPointer<InventoryProvider> self(this);
    const auto number = _orderNumberInList(id);
    // Without a number, nothing goes to the hub and only a local copy, if any, is cancelled.
    if (_isNetworkedTerminal() && !fromRemote && number) {
        const QString branch = _hubBranchId();
        std::function<QCoro::Task<bool>()> send = [orderNumber = *number, branch] {
            return LocalNetworkService::instance().cancelPreOrderOnMain(orderNumber, branch);
        };
        QCoro::Task<> step = _sendToHub(kCancel, std::move(send));
        co_await std::move(step);
        if (!self) co_return;
    }
    if (const auto local = _localOrderId(id, number))
        DatabaseService::instance().updatePreOrderStatus(*local, QStringLiteral("Cancelled"));
    co_await loadPreOrders();
}

QList<PreOrder> InventoryProvider::closedPreOrders(const QString& status) const {
    // Any status other than "Completed" or "Cancelled" returns an empty list. Read failures also
    // give an empty list.
    if (!isFinalStatus(status)) return {};
    try {
        return DatabaseService::instance().getPreOrders(status, kClosedPreOrdersShown);
    } catch (const std::exception& e) {
        qDebug().noquote() << "Error loading pre-orders: " + errorText(e);
        return {};
    }
}

std::optional<PreOrder> InventoryProvider::findPreOrderByBarcode(const QString& orderNumber) {
    return DatabaseService::instance().getPreOrderByBarcode(orderNumber);
}

// ---- Order numbers ----

QCoro::Task<QString> InventoryProvider::generateNextOrderSequence() {
    QPointer<InventoryProvider> self(this);
    // A hub answer counts only if it starts with "ORD-". Otherwise, including when the hub gives
    // no answer, the number is drawn locally.
    if (_isConnectedNetworkedTerminal()) {
        QCoro::Task<std::optional<QString>> pending = LocalNetworkService::instance().fetchNextOrderSequence();
        const std::optional<QString> answer = co_await std::move(pending);
        if (answer && answer->startsWith(QLatin1String("ORD-"))) co_return *answer;
        if (!self) throw AppError(QStringLiteral("No order number could be drawn."));
    }
    const QString day = Clock::instance().now().format(QStringLiteral("yyyyMMdd"));
    const QString number = QStringLiteral("ORD-") + day + QStringLiteral("-HUB-") + _drawLocalSuffix(day);
    co_return number;
}

QString InventoryProvider::_generateLocalSequenceOnly() {
    return _drawLocalSuffix(Clock::instance().now().format(QStringLiteral("yyyyMMdd")));
}

// The counter's next suffix, passing over every number a stored order already has. A suffix
// once handed out is never handed out again that day, also while its order is still on its
// way: the counter only moves on, "A001" to "J009" and then "K001" to "Z009".
QString InventoryProvider::_drawLocalSuffix(const QString& day) {
    // A suffix is drawn by starting after the stored position when the stored day is today. For
    // example, letter "C" and number 4 give a start of 2*9+4 = 22, so suffixAt(22) yields "C005".
    // Letter "B" and number 9 give 18, which yields "C001". On any other day, the count starts
    // again at "A001".
    auto& prefs = Preferences::instance();
    const auto storedDay = prefs.getString(QStringLiteral("last_ord_seq_date"));
    int start = 0;
    if (storedDay == day) {
        const QString letterText = prefs.getString(QStringLiteral("last_ord_seq_letter")).value_or(QStringLiteral("A"));
        // The stored letter is uppercased. Anything outside A to Z counts as "A", and the stored
        // number is clamped to the range 0 to 9.
        const QChar letter = letterText.isEmpty() ? QLatin1Char('A') : letterText.at(0).toUpper();
        const int letterIndex = letter >= QLatin1Char('A') && letter <= QLatin1Char('Z') ? letter.unicode() - 'A' : 0;
        // Capped first: the stored number comes from a file and could be the largest integer.
        const qint64 number = std::clamp<qint64>(prefs.getInt(QStringLiteral("last_ord_seq_number")).value_or(0), 0,
                                                 kSuffixesPerLetter);
        start = letterIndex * kSuffixesPerLetter + static_cast<int>(number);
    }
    auto& db = DatabaseService::instance();
    const QString prefix = QStringLiteral("ORD-") + day + QStringLiteral("-HUB-");
    // Passes over numbers that stored orders already carry.
    for (int index = start; index < kAllSuffixes; ++index) {
        const QString suffix = suffixAt(index);
        if (db.getPreOrderByBarcode(prefix + suffix)) continue;
        prefs.setString(QStringLiteral("last_ord_seq_date"), day);
        prefs.setString(QStringLiteral("last_ord_seq_letter"), suffix.left(1));
        // Stores the one-based position within the letter, so the next start, letter*9 plus
        // number, is this index plus one.
        prefs.setInt(QStringLiteral("last_ord_seq_number"), index % kSuffixesPerLetter + 1);
        return suffix;
    }
    // Reached once "Z009" or every later suffix is taken.
    throw AppError(QStringLiteral("No order number is left for today."));
}

// ---- Fulfilment checks ----
// Several lines of one item are checked as one: their quantities add up.

void InventoryProvider::activatePreOrderFulfillment(const PreOrder& order) {
    activePreOrder_ = order;
    scannedQuantities_.clear();
    // Each ordered item starts at zero. Several lines of one item share a single entry.
    for (const auto& line : order.items) scannedQuantities_.insert(line.itemId, 0.0);
    notify();
}

bool InventoryProvider::validateScannedItem(qint64 itemId, double quantity) {
    if (!activePreOrder_) return false;
    bool ordered = false;
    double cap = 0;
    for (const auto& line : activePreOrder_->items) {
        if (line.itemId != itemId) continue;
        ordered = true;
        // Weighed goods may come out of the scale up to 10 % over.
        cap += line.qty * (line.isWeighted ? 1.1 : 1.0);
    }
    if (!ordered) return false;
    const double scanned = scannedQuantities_.value(itemId, 0.0);
    // An item that has reached its cap is refused.
    if (scanned >= cap) return false;
    // The count is clamped at the cap: with 3.0 scanned, a scan of 1 against a cap of 3.3 records
    // 3.3 and is accepted.
    scannedQuantities_[itemId] = std::min(scanned + quantity, cap);
    notify();
    return true;
}

bool InventoryProvider::isOrderFullyValidated() const {
    if (!activePreOrder_) return false;
    QMap<qint64, double> ordered;
    // The quantities are summed without the 10 % allowance, so each item must reach at least the
    // ordered amount.
    for (const auto& line : activePreOrder_->items) ordered[line.itemId] += line.qty;
    for (auto it = ordered.cbegin(); it != ordered.cend(); ++it)
        if (scannedQuantities_.value(it.key(), 0.0) < it.value()) return false;
    return true;
}

void InventoryProvider::clearActivePreOrder() {
    // Drops the order and its scanned counts together.
    activePreOrder_.reset();
    scannedQuantities_.clear();
    notify();
}
