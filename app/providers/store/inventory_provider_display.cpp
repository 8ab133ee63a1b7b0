/*
 * Drives the customer display: it starts the display process, shows the store details with the
 * current advert, rotates adverts and sends a catalogue of popular POS items. An image advert
 * advances after adInterval seconds. A video waits for a completion event, with a safety timeout
 * as a fallback. Both paths end in `_nextAd`, which restarts the timer through `_startAdTimer`.
 */
#include <QDebug>
#include <algorithm>

#include "providers/store/inventory_provider.h"
#include "services/display/customer_display_service.h"
#include "support/async.h"

namespace {

bool isVideoAdvert(const QString& path) {
    const QString lower = path.toLower();
    // The extension check is case-insensitive: "Promo.MP4" counts as a video.
    for (const char* ext : {".mp4", ".mov", ".avi", ".mkv", ".webm"})
        if (lower.endsWith(QLatin1String(ext))) return true;
    return false;
}

}  // namespace

void InventoryProvider::startCustomerDisplay() {
    qDebug().noquote() << "InventoryProvider: Initializing Customer Display...";
    startDetached(CustomerDisplayService::launchDisplayProcess());
    const auto& s = settings_;
    CustomerDisplayService::setAdMute(s.isAdMediaMuted);
    std::optional<QString> advert;
    // An index beyond the list shows no advert.
    if (currentAdIndex_ < s.adImages.size()) advert = s.adImages.at(currentAdIndex_);
    CustomerDisplayService::showCart(advert, Json::array(), s.storeName, enumName(s.customerDisplayTheme),
                                     s.welcomeMessage, s.customerDisplayScale);
    _startAdTimer();
}

void InventoryProvider::_startAdTimer() {
    adTimer_.stop();
    const auto& ads = settings_.adImages;
    if (ads.isEmpty()) return;
    // The index is reset when the advert list has shrunk below it.
    if (currentAdIndex_ >= ads.size()) currentAdIndex_ = 0;
    adTimerForVideo_ = isVideoAdvert(ads.at(currentAdIndex_));
    if (adTimerForVideo_) {
        qDebug().noquote() << "InventoryProvider: Video ad detected, waiting for completion signal (Safety timeout 5m)...";
        adTimer_.start(kVideoAdSafetySecs * timing_.secondMs);
    } else {
        qDebug().noquote() << QStringLiteral("InventoryProvider: Image ad detected, starting rotation timer (%1s)")
                                  .arg(settings_.adInterval);
        // An interval below one second would spin the rotation; one second is the least.
        adTimer_.start(std::max(settings_.adInterval, 1) * timing_.secondMs);
    }
}

void InventoryProvider::_nextAd() {
    const auto& ads = settings_.adImages;
    if (ads.isEmpty()) return;
    // The index wraps around: with 3 adverts, index 2 advances to 0.
    currentAdIndex_ = (currentAdIndex_ + 1) % static_cast<int>(ads.size());
    CustomerDisplayService::updateAd(ads.at(currentAdIndex_));
    _startAdTimer();
}

void InventoryProvider::_onAdCompleted() {
    qDebug().noquote() << "InventoryProvider: Ad completed event received";
    _nextAd();
}

void InventoryProvider::_updateDisplayCatalogue() {
    QList<Item> shown = posItems();
    // The most-selected items come first, and a stable sort keeps the loaded order among ties; the
    // list is then cut to kDisplayCatalogueSize.
    std::stable_sort(shown.begin(), shown.end(),
                     [](const Item& a, const Item& b) { return a.selectionCount > b.selectionCount; });
    if (shown.size() > kDisplayCatalogueSize) shown.resize(kDisplayCatalogueSize);

    Json entries = Json::array();
    for (const auto& item : shown) {
        // "General" is shown when no loaded category matches the item's categoryId.
        QString category = QStringLiteral("General");
        for (const auto& c : categories_) {
            if (c.id == item.categoryId) {
                category = c.name;
                break;
            }
        }
        entries.push_back(Json{
            {"name", str(item.name)},
            {"price", str(QStringLiteral("KSh ") + formatMoney(item.price))},
            {"imagePath", item.imagePath ? Json(str(*item.imagePath)) : Json()},
            {"category", str(category)},
        });
    }
    CustomerDisplayService::updateCatalogue(std::move(entries));
}
