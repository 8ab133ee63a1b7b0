#include <QDebug>
#include <QSet>
#include <algorithm>

#include "providers/store/inventory_provider.h"
#include "platform/preferences.h"
#include "services/database/database_service.h"
#include "services/logger_service.h"
#include "support/app_error.h"
#include "support/clock.h"

namespace {
const QString kPendingCartsKey = QStringLiteral("pending_carts");
}  // namespace

void InventoryProvider::savePendingCart(const Json& lines, const std::optional<QString>& memberPhone,
                                        const std::optional<QString>& label, const QString& cartId,
                                        const std::optional<QString>& paymentPhone) {
    if (pendingCarts_.size() >= kMaxPendingCarts)
        throw AppError(QStringLiteral("Maximum 10 pending carts allowed. Please complete or clear existing ones."));
    const DateTime now = Clock::instance().now();
    PendingCart cart;
    // The hold time in milliseconds, or the next number no held cart uses: two holds within
    // one millisecond must not share an id.
    qint64 id = now.msecsSinceEpoch();
    const auto taken = [&](qint64 candidate) {
        const QString text = QString::number(candidate);
        return std::any_of(pendingCarts_.cbegin(), pendingCarts_.cend(),
                           [&](const PendingCart& c) { return c.id == text; });
    };
    while (taken(id)) ++id;
    const bool ownIdFree = !cartId.isEmpty() && std::none_of(pendingCarts_.cbegin(), pendingCarts_.cend(),
                                                              [&](const PendingCart& c) { return c.id == cartId; });
    cart.id = ownIdFree ? cartId : QString::number(id);
    if (paymentPhone && !paymentPhone->isEmpty()) cart.paymentPhone = paymentPhone;
    if (label && !label->trimmed().isEmpty()) cart.name = label->trimmed();
    cart.createdAt = now;
    cart.items = lines.is_array() ? lines : Json::array();
    cart.memberPhone = memberPhone;
    QList<PendingCart> next = pendingCarts_;
    next.append(cart);
    _persistPendingCarts(next);  // the list changes only once it is written
    pendingCarts_ = std::move(next);
    notify();
}

void InventoryProvider::removePendingCart(const QString& id) {
    QList<PendingCart> next = pendingCarts_;
    next.removeIf([&](const PendingCart& c) { return c.id == id; });
    _persistPendingCarts(next);
    pendingCarts_ = std::move(next);
    notify();
}

void InventoryProvider::resumeCart(const PendingCart& cart) {
    const QString id = cart.id;  // the cart may be one of the list's own entries
    QList<PendingCart> next = pendingCarts_;
    next.removeIf([&](const PendingCart& c) { return c.id == id; });
    // A cart whose removal is not written would come back after a restart and be sold twice:
    // it stays held and the failure goes to the cashier.
    _persistPendingCarts(next);
    resumedCartItems_ = cart.items;
    resumedMemberPhone_ = cart.memberPhone;
    resumedCartId_ = id;
    resumedPaymentPhone_ = cart.paymentPhone;
    pendingCarts_ = std::move(next);
    notify();
}

void InventoryProvider::clearResumedCart() {
    resumedCartItems_.reset();
    resumedMemberPhone_.reset();
    resumedCartId_.clear();
    resumedPaymentPhone_.reset();
    notify();
}

QString InventoryProvider::newCartId() {
    QSet<QString> used;
    for (const auto& cart : pendingCarts_) used.insert(cart.id);
    try {
        for (const auto& row : DatabaseService::instance().database().query("SELECT DISTINCT cartId FROM mpesa_prompts"))
            used.insert(qstr(row.value("cartId", std::string())));
    } catch (const std::exception& e) {
        qWarning().noquote() << "Kept M-Pesa prompts unreadable:" << errorText(e);
    }
    qint64 id = std::max(Clock::instance().now().msecsSinceEpoch(), lastCartId_ + 1);
    while (used.contains(QString::number(id))) ++id;
    lastCartId_ = id;
    return QString::number(id);
}

void InventoryProvider::_persistPendingCarts(const QList<PendingCart>& carts) {
    QStringList texts;
    for (const auto& cart : carts) texts << cart.toJson();
    Preferences::instance().setStringList(kPendingCartsKey, texts);
}

// An entry that does not read is dropped with a log line (keeping its text there): one bad
// entry must not hide the other carts or fail the full load.
void InventoryProvider::_loadPendingCarts() {
    auto& logger = LoggerService::instance();
    QStringList texts;
    try {
        texts = Preferences::instance().getStringList(kPendingCartsKey).value_or(QStringList());
    } catch (const std::exception& e) {
        logger.log(QStringLiteral("INVENTORY_PROVIDER"), QStringLiteral("PENDING_CARTS_UNREADABLE"),
                   QStringLiteral("Error: ") + errorText(e));
        return;
    }
    const DateTime now = Clock::instance().now();
    QList<PendingCart> kept;
    for (const auto& text : texts) {
        PendingCart cart;
        try {
            cart = PendingCart::fromJson(text);
        } catch (const std::exception& e) {
            logger.log(QStringLiteral("INVENTORY_PROVIDER"), QStringLiteral("PENDING_CART_SKIPPED"),
                       QStringLiteral("Error: ") + errorText(e) + QStringLiteral("\nEntry: ") + text);
            continue;
        }
        const qint64 ageHours = (now.msecsSinceEpoch() - cart.createdAt.msecsSinceEpoch()) / 3600000;
        if (ageHours < kPendingCartHours) kept.append(cart);
    }
    pendingCarts_ = kept;
    if (kept.size() < texts.size()) _persistPendingCarts(kept);
    notify();
}
