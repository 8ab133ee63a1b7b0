/*
 * Runs the self-service kiosk's cart, admin PIN entry, phone payment and weight entry. The kiosk
 * namespace formats numbers and derives stock flags from an Item, and each class below uses those
 * flags. KioskState holds the cart over the InventoryProvider's items. At payment it snapshots the
 * cart and saves it as a pending pre-order, keeping an unsaved order for retries. KioskAdminPin
 * collects four digits and checks them through a login callback and a shared attempt limiter.
 * KioskPaymentState sends a payment prompt to a phone and follows it, and remembers an unpaid
 * prompt in a shared slot so a later attempt checks it first. KioskWeightSheet edits a typed
 * weight and checks it against stock.
 */
#include "providers/ordering/kiosk_state.h"

#include <QDebug>
#include <algorithm>
#include <cmath>

#include "models/pre_order.h"
#include "providers/start/pin_attempt_limiter.h"
#include "providers/store/inventory_provider.h"
#include "services/cloud/mpesa_service.h"
#include "services/logger_service.h"
#include "support/app_error.h"
#include "support/clock.h"
#include "support/number_text.h"

namespace kiosk {

// Rounds to whole units and groups thousands with commas, so 1234567.4 gives "1234567" and then
// "1,234,567". The sign is taken off before grouping so it is never counted as a digit.
QString kioskNumber(double amount) {
    QString digits = toFixed(amount, 0);
    bool negative = digits.startsWith(QLatin1Char('-'));
    if (negative) digits.remove(0, 1);
    if (digits == QLatin1String("0")) negative = false;  // no "-0"
    // Walks from the right in steps of three. Inserting at `at` only shifts the characters after
    // it, so the lower positions still to be visited stay valid.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, QLatin1Char(','));
    return negative ? QLatin1Char('-') + digits : digits;
}

QString quantityText(double qty, bool weighed) {
    // Weighed quantities keep two decimals, while counted ones are truncated rather than rounded:
    // 2.9 shows "2".
    if (weighed) return toFixed(qty, 2);
    return QString::number(static_cast<qint64>(std::trunc(qty)));
}

// Returns the text after the last '-'; a number with no '-' is returned whole.
QString pickupNumber(const QString& orderNumber) { return orderNumber.split(QLatin1Char('-')).last(); }

QString ItemFlags::lowStockBadge() const {
    if (!lowStock) return {};
    // The count is truncated, so 3.7 available shows "ONLY 3 LEFT".
    return QStringLiteral("ONLY %1 LEFT").arg(static_cast<qint64>(std::trunc(available)));
}

ItemFlags flagsOf(const Item& item) {
    ItemFlags f;
    f.unitPrice = item.offerPrice.value_or(item.price);
    f.onOffer = item.offerPrice.has_value();
    // Reserved units are not available: 7 in stock with 3 reserved gives 4.
    f.available = item.stockQuantity - item.reservedQuantity;
    f.unlimited = item.isService || item.allowUnderstock || item.autoBuildEnabled;
    // Unlimited items are never sold out, whatever their stock.
    f.soldOut = f.available <= 0 && !f.unlimited;
    // Low stock means above 0 and below 5 available, and not a service. For example, 4 available
    // gives a badge and 5 does not. An unlimited item that is not a service can still get a badge.
    f.lowStock = !f.soldOut && !item.isService && f.available > 0 && f.available < 5;
    f.unitLabel = item.isWeighted ? QStringLiteral("KG") : QStringLiteral("PCS");
    return f;
}

}  // namespace kiosk

// ---- KioskState ----

KioskState::KioskState(InventoryProvider& store, QObject* parent) : QObject(parent), store_(store) {
    // A reload brings new prices and names; entries whose item left the page keep theirs.
    connect(&store_, &InventoryProvider::changed, this, [this] {
        // Each entry is looked up in store_.items() by id, so only entries whose item is loaded
        // are updated; quantities are never touched.
        for (auto& entry : cart_)
            if (const auto item = loadedItem(entry.itemId)) {
                entry.name = item->name;
                entry.unitPrice = item->offerPrice.value_or(item->price);
                entry.isWeighted = item->isWeighted;
            }
    });
}

KioskState::~KioskState() = default;

void KioskState::setSearchQuery(const QString& text) {
    searchQuery_ = text;
    emit changed();
}

void KioskState::setSelectedCategory(std::optional<qint64> id) {
    selectedCategoryId_ = id;
    emit changed();
}

void KioskState::setShowMobileCart(bool on) {
    showMobileCart_ = on;
    emit changed();
}

// Filters posItems by the selected category and by a case-insensitive name match; an empty query
// matches every name.
QList<Item> KioskState::visibleItems() const {
    const QString query = searchQuery_.toLower();
    QList<Item> out;
    for (const auto& item : store_.posItems()) {
        if (selectedCategoryId_ && *selectedCategoryId_ != item.categoryId) continue;
        if (!item.name.toLower().contains(query)) continue;
        out.append(item);
    }
    return out;
}

std::optional<Item> KioskState::loadedItem(qint64 id) const {
    for (const auto& item : store_.items())
        if (item.id == id) return item;
    return std::nullopt;
}

KioskCartEntry* KioskState::entryOf(qint64 id) {
    for (auto& entry : cart_)
        if (entry.itemId == id) return &entry;
    return nullptr;
}

// Returns nullopt when the item is not in the cart; add and minus pass that on to the weight sheet
// as no initial weight.
std::optional<double> KioskState::quantityOf(qint64 itemId) const {
    for (const auto& entry : cart_)
        if (entry.itemId == itemId) return entry.qty;
    return std::nullopt;
}

// Sums lineTotal over all entries; an empty cart gives 0.
double KioskState::total() const {
    double sum = 0;
    for (const auto& entry : cart_) sum += entry.lineTotal();
    return sum;
}

// An item without an id is looked up as 0. With 3 available and 3 already in the cart, adding is
// refused; unlimited items always pass.
bool KioskState::canAddMore(const Item& item) const {
    const auto flags = kiosk::flagsOf(item);
    return flags.unlimited || quantityOf(item.id.value_or(0)).value_or(0) < flags.available;
}

void KioskState::add(const Item& item) {
    // Weighed items are never counted up by a tap. They go to the weight sheet with their current
    // weight, and setWeight is what stores a weight.
    if (item.isWeighted) {
        emit weightSheetRequested(item, quantityOf(item.id.value_or(0)));
        return;
    }
    if (!canAddMore(item)) {
        emit toast(QStringLiteral("Maximum available stock reached"), true);
        return;
    }
    // There is one entry per item id, so a repeat tap raises the quantity instead of adding a
    // line. The stored price is the offer price when there is one.
    if (auto* entry = entryOf(item.id.value_or(0))) {
        entry->qty += 1;
    } else {
        cart_.append({item.id.value_or(0), 1, item.name, item.offerPrice.value_or(item.price), item.isWeighted});
    }
    emit changed();
}

void KioskState::tap(const Item& item) {
    // Sold-out taps are ignored silently, before any activity is recorded. plus goes to add
    // directly and relies on canAddMore's toast instead.
    if (kiosk::flagsOf(item).soldOut) return;
    store_.recordActivity();
    add(item);
}

void KioskState::plus(const Item& item) { add(item); }

void KioskState::minus(const Item& item) {
    if (item.isWeighted) {
        emit weightSheetRequested(item, quantityOf(item.id.value_or(0)));
        return;
    }
    auto* entry = entryOf(item.id.value_or(0));
    if (!entry) return;
    // The last unit removes the whole line instead of leaving a zero quantity.
    if (entry->qty > 1) {
        entry->qty -= 1;
        emit changed();
    } else {
        removeLine(item.id.value_or(0));
    }
}

void KioskState::setWeight(const Item& item, double weight) {
    const qint64 id = item.id.value_or(0);
    // A weight of 0 or less removes the line.
    if (weight <= 0) {
        removeLine(id);
        return;
    }
    // The weight replaces the quantity rather than adding to it.
    if (auto* entry = entryOf(id))
        entry->qty = weight;
    else
        cart_.append({id, weight, item.name, item.offerPrice.value_or(item.price), item.isWeighted});
    emit changed();
}

void KioskState::removeLine(qint64 itemId) {
    const auto removed = cart_.removeIf([&](const KioskCartEntry& e) { return e.itemId == itemId; });
    // changed is emitted only when a line was actually removed.
    if (removed) emit changed();
}

void KioskState::clearCart() {
    cart_.clear();
    // openPrompt_ is reset together with the cart, so nothing remembered for the old cart outlives
    // it.
    openPrompt_->reset();
    emit changed();
}

QString KioskState::lineText(const KioskCartEntry& entry) {
    // Builds the quantity, then " x ", then the unit price as money text; for a counted line of
    // two, it starts with "2 x ".
    return kiosk::quantityText(entry.qty, entry.isWeighted) + QStringLiteral(" x ") + kiosk::kioskMoney(entry.unitPrice);
}

const PreOrder* KioskState::unsavedOrder() const {
    // Null until save has built the order at least once. After a failed save it points at the
    // order kept for the retry.
    return unsaved_ && unsaved_->order ? &*unsaved_->order : nullptr;
}

QCoro::Task<> KioskState::_finalizeOrder(Json paymentData) {
    // Refuses a second finalisation while a save is running or an earlier order is waiting for a
    // retry, so one payment never yields two orders.
    if (handingOver_ || unsaved_) co_return;
    unsaved_ = std::make_unique<Unsaved>();
    unsaved_->paymentData = std::move(paymentData);
    // The lines and total are copied now, so later cart edits cannot change the order being paid
    // for.
    unsaved_->lines = cart_;
    unsaved_->total = total();
    QCoro::Task<> saving = save();
    co_await std::move(saving);
}

QCoro::Task<> KioskState::retrySave() {
    // Only a kept, failed order is retried, and never while a save is running.
    if (handingOver_ || !unsaved_) co_return;
    QCoro::Task<> saving = save();
    co_await std::move(saving);
}

QCoro::Task<> KioskState::save() {
    QPointer<KioskState> self(this);
    // Set before the first await, so _finalizeOrder and retrySave refuse to start a second save in
    // the meantime.
    handingOver_ = true;
    emit busyChanged(true);
    try {
        // The order and its number are built only on the first try. A retry resends the same
        // order, so it keeps its barcode instead of taking a new sequence number.
        if (!unsaved_->order) {
            QCoro::Task<QString> next = store_.generateNextOrderSequence();
            const QString number = co_await std::move(next);
            if (!self) co_return;
            PreOrder order;
            order.orderBarcode = number;
            order.dateTime = Clock::instance().now();
            order.totalAmount = unsaved_->total;
            // Paid in full: the paid amount equals the cart total taken at finalisation.
            order.paidAmount = unsaved_->total;
            order.status = QStringLiteral("Pending");
            order.notes = QStringLiteral("KIOSK ORDER");
            order.depositMethod = QStringLiteral("M-Pesa");
            const Json& data = unsaved_->paymentData;
            // Uses the receipt from the payment data when it is a string, and otherwise the fixed
            // reference "MPESA".
            order.depositReference = data.contains("mpesa_receipt") && data.at("mpesa_receipt").is_string()
                                         ? QString::fromStdString(data.at("mpesa_receipt").get<std::string>())
                                         : QStringLiteral("MPESA");
            for (const auto& entry : unsaved_->lines) {
                PreOrderItem line;
                line.itemId = entry.itemId;
                line.itemName = entry.name;
                line.price = entry.unitPrice;
                line.qty = entry.qty;
                line.isWeighted = entry.isWeighted;
                line.uom = entry.isWeighted ? QStringLiteral("kg") : QStringLiteral("pcs");
                order.items.append(line);
            }
            unsaved_->order = order;
        }
        const PreOrder order = *unsaved_->order;
        QCoro::Task<qint64> saving = store_.savePreOrder(order);
        co_await std::move(saving);
        // If the state was destroyed during the save, nothing more is touched.
        if (!self) co_return;
        // On success the kept order, the cart and the prompt are cleared before the barcode is
        // reported. `order` is a copy, so it stays valid after unsaved_ is reset.
        unsaved_.reset();
        handingOver_ = false;
        emit busyChanged(false);
        cart_.clear();
        openPrompt_->reset();
        emit changed();
        emit orderPlaced(order.orderBarcode);
    } catch (const std::exception& e) {
        // unsaved_ is kept on failure so retrySave can send it again. If generating the number
        // failed, no order exists yet, and the log shows an empty receipt and order number.
        if (!self) co_return;
        handingOver_ = false;
        emit busyChanged(false);
        QString text = errorText(e);
        // Adds the prefix exactly once, whether or not errorText already carries it.
        if (!text.startsWith(QLatin1String("Exception: "))) text.prepend(QStringLiteral("Exception: "));
        emit toast(QStringLiteral("Failed to save order: ") + text, true);
        const PreOrder* kept = unsavedOrder();
        const QString receipt = kept ? kept->depositReference.value_or(QString()) : QString();
        LoggerService::instance().log(
            QStringLiteral("KIOSK"), QStringLiteral("KIOSK_ORDER_SAVE_FAILED"),
            QStringLiteral("receipt=%1 amount=%2 order=%3 error=%4")
                .arg(receipt, numberText(unsaved_->total), kept ? kept->orderBarcode : QString(), text),
            true);
        emit orderNotSaved();
    }
}

// ---- KioskAdminPin ----

KioskAdminPin::KioskAdminPin(PinAttemptLimiter& limiter, Login login, QObject* parent)
    : QObject(parent), limiter_(limiter), login_(std::move(login)) {}

void KioskAdminPin::handleKey(const QString& key) {
    // Keys are ignored once the PIN is accepted and while a check runs.
    if (accepted_ || checking_) return;
    if (key == QLatin1String("DEL")) {
        pin_.chop(1);
    } else if (key == QLatin1String("CLR")) {
        pin_.clear();
    } else if (key.size() == 1 && key.at(0).isDigit() && key.at(0).unicode() <= '9') {
        if (pin_.size() < 4) pin_.append(key);
    } else {
        // Unknown keys return before changed, so they cause no redraw and no check.
        return;
    }
    emit changed();
    // The fourth digit starts the check at once; there is no enter key.
    if (pin_.size() == 4) check();
}

void KioskAdminPin::check() {
    // While locked out, the typed PIN is discarded unchecked and does not count as another
    // failure.
    if (limiter_.isLocked()) {
        pin_.clear();
        emit toast(limiter_.lockoutText(), true);
        emit changed();
        return;
    }
    checking_ = true;
    std::optional<Cashier> cashier;
    try {
        // An exception from login_ leaves cashier empty, so it counts as a failed attempt.
        cashier = login_(pin_);
    } catch (const std::exception& e) {
        qWarning().noquote() << "Kiosk admin PIN check failed:" << e.what();
    }
    checking_ = false;
    // A valid PIN of a non-admin cashier is also recorded as a failure.
    if (cashier && cashier->role == CashierRole::admin) {
        limiter_.recordSuccess();
        accepted_ = true;
        emit accepted();
        return;
    }
    limiter_.recordFailure();
    // Never the digits: a log must not hand out near-misses of a PIN.
    LoggerService::instance().log(QStringLiteral("KIOSK"), QStringLiteral("KIOSK_ADMIN_PIN_FAILED"),
                                  QStringLiteral("failures=%1").arg(limiter_.failures()), true);
    pin_.clear();
    emit toast(limiter_.isLocked() ? limiter_.lockoutText() : QStringLiteral("Invalid Admin PIN"), true);
    emit changed();
}

// ---- KioskPaymentState ----

KioskPaymentState::KioskPaymentState(MpesaService& mpesa, double amount, QObject* parent)
    : KioskPaymentState(mpesa, amount, std::make_shared<std::optional<KioskOpenPrompt>>(), parent) {}

// Payment states given the same slot share it, so a later state can find a prompt an earlier one
// left unpaid. The other constructor gives each state a slot of its own.
KioskPaymentState::KioskPaymentState(MpesaService& mpesa, double amount, KioskOpenPromptSlot openPrompt,
                                     QObject* parent)
    : QObject(parent), mpesa_(mpesa), amount_(amount), openPrompt_(std::move(openPrompt)) {}

// Abandoning on destruction stops a running follow and remembers an unpaid prompt in the slot.
KioskPaymentState::~KioskPaymentState() { abandonAttempt(); }

void KioskPaymentState::abandonAttempt() {
    // Sets the flag that the running follow's isCancelled reads, which makes that follow stop.
    if (attempt_) *attempt_ = true;
    // A prompt that was sent but not paid is remembered with its amount, so the next attempt
    // checks whether the customer paid it late.
    if (!prompt_.isEmpty() && !handedOver_) *openPrompt_ = KioskOpenPrompt{prompt_, amount_};
    prompt_.clear();
}

void KioskPaymentState::handOver(const Json& statusData) {
    // After a payment there is nothing left to check, so the slot is emptied.
    openPrompt_->reset();
    prompt_.clear();
    handedOver_ = true;
    emit changed();
    emit paid(statusData);
}

QString KioskPaymentState::amountText() const {
    return QStringLiteral("AMOUNT TO PAY: KSh ") + kiosk::kioskNumber(amount_);
}

void KioskPaymentState::pressKey(const QString& key) {
    if (key == QLatin1String("DEL")) {
        phone_.chop(1);
    } else if (key == QLatin1String("00")) {
        // "00" is taken only while it fits, so the number never passes ten digits: 8 digits plus
        // "00" gives 10, and 9 digits refuse it.
        if (phone_.size() < 9) phone_.append(key);
    } else if (key.size() == 1 && key.at(0).isDigit() && key.at(0).unicode() <= '9') {
        // ASCII digits only, up to ten of them.
        if (phone_.size() < 10) phone_.append(key);
    } else {
        return;
    }
    emit changed();
}

void KioskPaymentState::setStatus(bool processing, const QString& message) {
    isProcessing_ = processing;
    statusMessage_ = message;
    emit changed();
}

QCoro::Task<> KioskPaymentState::_initiatePayment() {
    // Exactly ten digits are needed, and pressKey never allows more.
    if (phone_.size() < 10) {
        emit toast(QStringLiteral("Enter a valid phone number"), true);
        co_return;
    }
    if (handedOver_ || closed_) co_return;
    // Stops a running follow and may leave its prompt in the slot, which the check below then
    // picks up.
    abandonAttempt();  // a new attempt supersedes the last
    auto attempt = std::make_shared<bool>(false);
    attempt_ = attempt;
    // The frame keeps what the end of the attempt needs, should the sheet go meanwhile.
    const KioskOpenPromptSlot slot = openPrompt_;
    const double amount = amount_;
    QPointer<KioskPaymentState> self(this);
    // True only while this state exists, has not been closed and this is still the latest attempt.
    // When it is false, the coroutine stops touching the state and the screen.
    auto current = [&] { return self && !closed_ && attempt_ == attempt; };
    setStatus(true, QStringLiteral("Initiating Secure Payment..."));
    try {
        QString id;
        if (const std::optional<KioskOpenPrompt> last = *slot) {
            // The customer may have paid the last prompt after the kiosk stopped checking.
            QCoro::Task<MpesaStatus> checking = mpesa_.checkTransactionStatus(last->checkoutRequestId);
            const MpesaStatus status = co_await std::move(checking);
            if (!current()) co_return;
            switch (status.state) {
            case MpesaStatus::State::paid:
                // Amounts within half a cent count as the same cart, so 350 and 350.004 match. A
                // match hands over without sending a new prompt.
                if (std::abs(last->amount - amount) < 0.005) {
                    handOver(status.data);
                    co_return;
                }
                // Paid for the cart as it was: the cashier sorts it out, and a new prompt may go.
                slot->reset();
                setStatus(false, QStringLiteral("Your earlier payment was received. Please see the cashier."));
                emit toast(statusMessage_, true);
                co_return;
            case MpesaStatus::State::pending:
                id = last->checkoutRequestId;  // still on the customer's phone: wait for it again
                break;
            case MpesaStatus::State::refused:
                // A refused prompt is forgotten, and a new one is sent below.
                slot->reset();
                break;
            case MpesaStatus::State::unknown:
                // An unknown answer keeps the slot, so the next attempt asks about the same prompt
                // again.
                setStatus(false, QStringLiteral("Connection Error. Please try again."));
                co_return;
            }
        }
        if (id.isEmpty()) {
            // Named tasks and arguments: g++ 12 destroys temporaries of a co_await expression twice.
            QCoro::Task<MpesaResponse> pushing = mpesa_.initiateStkPush(phone_, QStringLiteral("KIOSK"), amount);
            const MpesaResponse response = co_await std::move(pushing);
            if (!current()) co_return;
            // A failed push shows the service's message and leaves nothing to follow.
            if (!response.success || !response.data) {
                setStatus(false, response.message);
                emit toast(response.message, true);
                co_return;
            }
            const Json& data = *response.data;
            // A success without a string id throws, and the catch below shows that as a connection
            // error.
            if (!data.contains("checkout_request_id") || !data.at("checkout_request_id").is_string())
                throw AppError(QStringLiteral("checkout_request_id is not a text"));
            id = QString::fromStdString(data.at("checkout_request_id").get<std::string>());
        }
        // prompt_ is set before following, so abandonAttempt can remember it if the sheet goes in
        // the meantime.
        prompt_ = id;
        statusMessage_ = QStringLiteral("Please enter your M-Pesa PIN on your phone.");
        emit changed();
        // Reads only the attempt flag and not this object, so it stays valid if the state is
        // destroyed during the follow.
        std::function<bool()> isCancelled = [attempt] { return *attempt; };
        QCoro::Task<MpesaStatus> following = mpesa_.followTransaction(id, isCancelled);
        const MpesaStatus result = co_await std::move(following);
        // A payment that arrives after the attempt stopped being current is not handed over. It
        // falls through and is remembered in the slot for the next attempt.
        if (result.state == MpesaStatus::State::paid && current()) {
            handOver(result.data);
            co_return;
        }
        if (result.state == MpesaStatus::State::refused) {
            // The slot is cleared only if it still holds this prompt, because a newer attempt may
            // have stored its own.
            if (*slot && (*slot)->checkoutRequestId == id) slot->reset();
        } else {
            *slot = KioskOpenPrompt{id, amount};  // the customer may still pay it
        }
        // The slot is updated even for a stale attempt; only the status and the toast need a
        // current one.
        if (!current()) co_return;
        prompt_.clear();
        setStatus(false, QStringLiteral("Payment verification timed out or was cancelled."));
        emit toast(QStringLiteral("Payment verification failed. If you paid, please see the cashier."), true);
    } catch (const std::exception&) {
        // Any exception, from the service or from the id check above, ends the attempt as a
        // connection error.
        if (current()) setStatus(false, QStringLiteral("Connection Error. Please try again."));
    }
}

void KioskPaymentState::cancel() {
    // A paid sheet cannot be cancelled.
    if (handedOver_) return;
    abandonAttempt();
    isProcessing_ = false;
    emit changed();
}

void KioskPaymentState::close() {
    // closed_ makes every later current() check false, so a running attempt ends without touching
    // the sheet.
    closed_ = true;
    abandonAttempt();
}

void KioskPaymentState::markOrderNotSaved() {
    // Once this is set, waitingButtonText switches to the retry label.
    orderNotSaved_ = true;
    statusMessage_ = QStringLiteral("Payment received. Order not saved yet.");
    emit changed();
}

QString KioskPaymentState::waitingButtonText() const {
    return orderNotSaved_ ? QStringLiteral("RETRY SAVING ORDER") : QStringLiteral("CANCEL & GO BACK");
}

// ---- KioskWeightSheet ----

KioskWeightSheet::KioskWeightSheet(Item item, std::optional<double> initialWeight) : item_(std::move(item)) {
    // Prefills with two decimals, so 0.5 kg shows "0.50". No weight, or a weight of 0, starts the
    // input empty.
    if (initialWeight && *initialWeight > 0) input_ = toFixed(*initialWeight, 2);
}

double KioskWeightSheet::weight() const {
    QString text = input_;
    // Partial input is completed before parsing: ".5" reads as 0.5 and "1." reads as 1. Empty or
    // unparsable input gives 0.
    if (text.startsWith(QLatin1Char('.'))) text.prepend(QLatin1Char('0'));
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0;
}

// Priced at the offer price when there is one, the same as the cart.
double KioskWeightSheet::subtotal() const { return weight() * item_.offerPrice.value_or(item_.price); }

QString KioskWeightSheet::subtotalText() const { return kiosk::kioskMoney(subtotal()); }

void KioskWeightSheet::pressKey(const QString& key) {
    if (key == QLatin1String("DEL")) {
        input_.chop(1);
    } else if (key == QLatin1String(".")) {
        // Allows at most one decimal point, and the point is appended without the length check.
        if (!input_.contains(QLatin1Char('.'))) input_.append(key);
    } else if (key.size() == 1 && key.at(0).isDigit() && key.at(0).unicode() <= '9') {
        // Digits stop once the input has eight characters, point included. A point can still be
        // added after that, so the input reaches at most nine characters.
        if (input_.size() < 8) input_.append(key);
    }
}

std::optional<double> KioskWeightSheet::confirm(QString* refusal) const {
    const double w = weight();
    // No weight confirms as 0; passing 0 to setWeight removes the line.
    if (w <= 0) return 0.0;
    const auto flags = kiosk::flagsOf(item_);
    // Unlimited items skip the stock check. With 1.5 kg available and 2 typed, the weight is
    // refused with "Available stock is only 1.50 kg".
    if (!flags.unlimited && w > flags.available) {
        if (refusal)
            *refusal = QStringLiteral("Available stock is only ") + toFixed(flags.available, 2) + QStringLiteral(" kg");
        return std::nullopt;
    }
    return w;
}
