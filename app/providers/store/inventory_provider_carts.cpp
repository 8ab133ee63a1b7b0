#include <QDebug>

#include "providers/store/inventory_provider.h"
#include "platform/preferences.h"
#include "services/logger_service.h"
#include "support/app_error.h"
#include "support/clock.h"

namespace {
const QString kPendingCartsKey = QStringLiteral("pending_carts");
}  // namespace

void InventoryProvider::savePendingCart(const Json& lines, const std::optional<QString>& memberPhone,
                                        const std::optional<QString>& label) {
    if (pendingCarts_.size() >= kMaxPendingCarts)
        throw AppError(QStringLiteral("Maximum 10 pending carts allowed. Please complete or clear existing ones."));
    const DateTime now = Clock::instance().now();
    PendingCart cart;
    cart.id = QString::number(now.msecsSinceEpoch());
    if (label && !label->trimmed().isEmpty()) cart.name = label->trimmed();
    cart.createdAt = now;
    cart.items = lines.is_array() ? lines : Json::array();
    cart.memberPhone = memberPhone;
    pendingCarts_.append(cart);
    try {
        _persistPendingCarts();
    } catch (...) {
        notify();
        throw;
    }
    notify();
}

void InventoryProvider::removePendingCart(const QString& id) {
    pendingCarts_.removeIf([&](const PendingCart& c) { return c.id == id; });
    try {
        _persistPendingCarts();
    } catch (...) {
        notify();
        throw;
    }
    notify();
}

void InventoryProvider::resumeCart(const PendingCart& cart) {
    resumedCartItems_ = cart.items;
    resumedMemberPhone_ = cart.memberPhone;
    const QString id = cart.id;  // the cart may be one of the list's own entries
    pendingCarts_.removeIf([&](const PendingCart& c) { return c.id == id; });
    try {
        _persistPendingCarts();
    } catch (const std::exception& e) {
        qDebug().noquote() << "InventoryProvider: held carts not written: " + errorText(e);
    }
    notify();
}

void InventoryProvider::clearResumedCart() {
    resumedCartItems_.reset();
    resumedMemberPhone_.reset();
    notify();
}

void InventoryProvider::_persistPendingCarts() {
    QStringList texts;
    for (const auto& cart : pendingCarts_) texts << cart.toJson();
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
    if (kept.size() < texts.size()) _persistPendingCarts();
    notify();
}
