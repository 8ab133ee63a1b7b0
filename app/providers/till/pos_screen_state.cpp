/*
 * Keeps the till's sale in progress as state without widgets and mirrors the cart onto the
 * customer display. setCart is the one path that replaces the cart: an empty list first drops the
 * cart id and the payment phone, then the new lines are sent to the display and cartChanged is
 * told. Each other setter stores a value and tells changed. The cart id is drawn from the store
 * the first time it is asked for, and the member cannot change while a payment is in progress.
 */
#include "providers/till/pos_screen_state.h"

#include "models/pre_order.h"
#include "providers/store/inventory_provider.h"
#include "services/display/customer_display_service.h"
#include "support/clock.h"
#include "support/number_text.h"

PosScreenState::PosScreenState(InventoryProvider& store, QObject* parent) : QObject(parent), store_(store) {
    // Every full load shows an empty cart on the customer display; a sale in progress is put back.
    connect(&store_, &InventoryProvider::loadPassEnded, this, [this] {
        // An empty cart is not sent again at the end of a load pass.
        if (!cart_.isEmpty()) _syncCustomerDisplay();
    });
}

PosScreenState::~PosScreenState() = default;

void PosScreenState::setCart(QList<CartLine> lines) {
    // Dropping the id here means the next cartId() call draws a fresh one from the store.
    if (lines.isEmpty()) _startNewCart();  // the next line starts another customer's cart
    cart_ = std::move(lines);
    // Runs on every replacement, an empty cart included.
    _syncCustomerDisplay();
    emit cartChanged();
}

void PosScreenState::_startNewCart() {
    // The old cart's prompts stay kept under its id; its phone is not the next customer's.
    cartId_.clear();
    mpesaPhoneController_.clear();
}

const QString& PosScreenState::cartId() {
    if (cartId_.isEmpty()) cartId_ = store_.newCartId();
    return cartId_;
}

double PosScreenState::_total() const {
    double sum = 0;
    for (const auto& line : cart_) sum += line.lineTotal();
    // Rounds once after summing rather than per line.
    return store_.formatAmount(sum);
}

int PosScreenState::indexOfLine(quint64 key) const {
    for (int i = 0; i < cart_.size(); ++i)
        if (cart_.at(i).key() == key) return i;
    return -1;
}

Json PosScreenState::displayLines() const {
    Json lines = Json::array();
    for (const auto& line : cart_) {
        const double qty = line.qty();
        // A weighed 0.5 kg shows as "0.500"; pieces go through formatQty.
        const QString qtyText = line.isWeighted() ? toFixed(qty, 3) : formatQty(qty);
        lines.push_back(Json{{"name", str(line.name())},
                             {"qty", str(qtyText)},
                             {"price", str(QStringLiteral("KSh ") + store_.formatMoney(line.price() * qty))}});
    }
    return lines;
}

void PosScreenState::_syncCustomerDisplay() {
    CustomerDisplayService::updateCart(displayLines(), store_.formatMoney(_total()), store_.settings().welcomeMessage);
}

void PosScreenState::setSelectedMember(std::optional<Member> member) {
    // Keeps the member that stood when the checkout began; the refusal is already toasted.
    if (refuseWhilePaying()) return;
    selectedMember_ = std::move(member);
    emit changed();
}

void PosScreenState::setSelectedPaymentMethod(const QString& name) {
    selectedPaymentMethod_ = name;
    emit changed();
}

void PosScreenState::setSplitPayments(QList<SalePayment> payments) {
    splitPayments_ = std::move(payments);
    emit changed();
}

void PosScreenState::setSplitPayment(bool on) {
    isSplitPayment_ = on;
    emit changed();
}

void PosScreenState::setAmountReceived(double amount, bool reads) {
    amountReceived_ = amount;
    // reads=false marks text that does not parse; the amount is stored as passed.
    amountReceivedReads_ = reads;
    emit changed();
}

void PosScreenState::setDeviceId(std::optional<QString> id) {
    deviceId_ = std::move(id);
    emit changed();
}

void PosScreenState::setSavingTransaction(bool on) {
    isSavingTransaction_ = on;
    emit changed();
}

void PosScreenState::setPaymentInProgress(bool on) {
    isPaymentInProgress_ = on;
    emit changed();
}

bool PosScreenState::refuseWhilePaying() {
    if (!isPaymentInProgress_) return false;
    emit toast(QStringLiteral("Payment in progress. Please wait."), true);
    return true;
}

void PosScreenState::setCartExpanded(bool on) {
    isCartExpanded_ = on;
    emit changed();
}

void PosScreenState::setCategoryFilterId(std::optional<qint64> id) {
    categoryFilterId_ = id;
    emit changed();
}

void PosScreenState::setSearchText(const QString& text) {
    searchText_ = text;
    emit changed();
}

void PosScreenState::markAdded(qint64 itemId) {
    // The item id is kept as text, stamped with the shared clock's time; lineAdded follows changed
    // so the screen can restart its cart animation.
    lastAddedItemId_ = QString::number(itemId);
    lastAddedAt_ = Clock::instance().now();
    emit changed();
    emit lineAdded();
}

void PosScreenState::_clearCartAndState() {
    // Resets the cart id, the phone and the display through setCart; the other fields are set
    // directly, and the member reset skips the payment-in-progress check.
    setCart({});
    selectedMember_.reset();
    selectedPaymentMethod_ = QStringLiteral("Cash");
    isSplitPayment_ = false;
    splitPayments_.clear();
    amountReceived_ = 0;
    amountReceivedReads_ = true;
    amountReceivedController_.clear();
    mpesaPhoneController_.clear();
    isCartExpanded_ = false;
    isSavingTransaction_ = false;
    emit changed();
}

void PosScreenState::takeOverPreOrderLines(const PreOrder& order) {
    QList<CartLine> lines;
    lines.reserve(order.items.size());
    for (const auto& orderLine : order.items) lines.append(CartLine::fromPreOrderItem(orderLine));
    // Needed because setCart resets the id only for an empty list, and here the order's lines are
    // not empty.
    _startNewCart();  // the order is another customer's sale, whatever stood in the cart
    setCart(std::move(lines));
}
