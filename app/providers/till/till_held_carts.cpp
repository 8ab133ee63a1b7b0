#include "providers/till/till_held_carts.h"

#include "providers/store/inventory_provider.h"
#include "providers/store/pending_cart.h"
#include "providers/till/pos_screen_state.h"
#include "support/app_error.h"

TillHeldCarts::TillHeldCarts(PosScreenState& till) : till_(till) {}

bool TillHeldCarts::canHold() const { return !till_.cart().isEmpty(); }

void TillHeldCarts::_holdCart(const QString& typedName) {
    if (!canHold() || till_.refuseWhilePaying()) return;
    Json lines = Json::array();
    for (const auto& line : till_.cart()) lines.push_back(line.toMap());
    std::optional<QString> phone;
    if (till_.selectedMember()) phone = till_.selectedMember()->phone;
    std::optional<QString> name;
    if (!typedName.trimmed().isEmpty()) name = typedName.trimmed();
    // The cart's prompts are kept under its id: the held cart keeps the id, and its phone.
    const QString paymentPhone = till_.mpesaPhoneController().text();
    try {
        till_.store().savePendingCart(lines, phone, name, till_.cartId(),
                                      paymentPhone.isEmpty() ? std::nullopt : std::optional<QString>(paymentPhone));
    } catch (const std::exception& e) {
        emit till_.toast(errorText(e), true);
        return;
    }
    till_.setCart({});
    till_.mpesaPhoneController().clear();
    till_.setSelectedMember(std::nullopt);
    till_.setCartExpanded(false);
    emit till_.infoToast(QStringLiteral("Cart put on hold"));
}

void TillHeldCarts::_checkResumedCart() {
    auto& store = till_.store();
    // A cart resumed during a payment waits until the sale is done.
    if (!store.resumedCartItems() || till_.isPaymentInProgress()) return;
    QList<CartLine> lines;
    for (const auto& line : *store.resumedCartItems()) lines.append(CartLine::fromMap(line));
    till_.setCart(std::move(lines));
    // Its prompts and the phone they went to come back with it.
    // A cart held before carts had ids is a new cart: it takes nothing of what stood at the till.
    till_.setCartId(store.resumedCartId());
    till_.mpesaPhoneController().setText(store.resumedPaymentPhone().value_or(QString()));
    // A phone no longer registered resumes without a member; no phone keeps the current one.
    if (const auto phone = store.resumedMemberPhone()) till_.setSelectedMember(store.findMemberByPhone(*phone));
    store.clearResumedCart();
    emit till_.toast(QStringLiteral("Cart resumed"), false);
}

void TillHeldCarts::resume(const PendingCart& cart) {
    if (till_.refuseWhilePaying()) return;
    try {
        till_.store().resumeCart(cart);
    } catch (const std::exception& e) {
        emit till_.toast(errorText(e), true);  // the cart stays held
        return;
    }
    _checkResumedCart();
}

QString TillHeldCarts::cardTitle(const PendingCart& cart) {
    return cart.name ? *cart.name : QStringLiteral("Cart ") + cart.createdAt.format(QStringLiteral("HH:mm"));
}

QString TillHeldCarts::cardSummary(const PendingCart& cart, const InventoryProvider& store) {
    double total = 0;
    for (const auto& line : cart.items) total += CartLine::fromMap(line).lineTotal();
    return QStringLiteral("%1 items \u2022 KSh ").arg(cart.items.size()) + store.formatMoney(total);
}

QString TillHeldCarts::cardHeldAt(const PendingCart& cart) {
    return QStringLiteral("Held at ") + cart.createdAt.format(QStringLiteral("HH:mm"));
}
