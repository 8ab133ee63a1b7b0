/*
 * Holds the pre-order being built on the ordering terminal and mirrors it to the customer display.
 * Catalogue taps and scans end in _addToCart, which checks stock, then merges into a line or
 * prepends a new one. Every cart replacement goes through setCart, which pushes the lines and
 * total to the customer display before emitting cartChanged. Scanner keystrokes pass through
 * _handleGlobalKeyEvent and the scanner buffer to _processScannedBarcode. An edited order's lines
 * are loaded in the constructor, while applyFirstFrame picks the payment method and, for an edited
 * order, loads the member.
 */
#include "providers/ordering/pre_order_screen_state.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

#include "providers/store/inventory_provider.h"
#include "providers/store/money_format.h"
#include "services/beep_service.h"
#include "services/display/customer_display_service.h"
#include "support/async.h"
#include "support/clock.h"
#include "support/number_text.h"

OrderProductCard OrderProductCard::of(const Item& item, const QList<Category>& categories,
                                      const InventoryProvider& store) {
    OrderProductCard c;
    // Any one of the four is enough: an item with zero stock but allowUnderstock set is still
    // available.
    c.available = item.isService || item.stockQuantity > 0 || item.allowUnderstock || item.autoBuildEnabled;
    // Only a strictly lower offer counts, so an offer price equal to the price is not shown as an
    // offer.
    c.onOffer = item.offerPrice && *item.offerPrice < item.price;
    c.unitLabel = item.isWeighted ? QStringLiteral("kg") : QStringLiteral("pc");
    if (!item.isService) {
        const int decimals = item.isWeighted ? 1 : 0;
        // The badge shows free stock, stock minus reserved: a weighted item with 12.5 in stock and
        // 2.0 reserved shows "10.5kg", and a piece item with 12 and none reserved shows "12".
        c.stockBadge = toFixed(item.stockQuantity - item.reservedQuantity, decimals) +
                       (item.isWeighted ? QStringLiteral("kg") : QString());
        if (item.reservedQuantity > 0) c.reservedLine = QStringLiteral("Res: ") + toFixed(item.reservedQuantity, decimals);
    }
    // The first category with a matching id wins; with no match categoryName stays empty.
    for (const auto& category : categories)
        if (category.id == item.categoryId) {
            c.categoryName = category.name;
            break;
        }
    // Both price texts use the per-unit label chosen above, so a weighted item reads per "kg" and
    // others per "pc".
    auto price = [&](double amount) {
        return QStringLiteral("KSh ") + store.formatMoney(amount) + QLatin1Char('/') + c.unitLabel;
    };
    c.priceText = price(item.price);
    if (c.onOffer) c.offerText = price(*item.offerPrice);
    return c;
}

PreOrderScreenState::PreOrderScreenState(InventoryProvider& store, std::optional<PreOrder> existingOrder,
                                         QObject* parent)
    : QObject(parent), store_(store), existingOrder_(std::move(existingOrder)) {
    // A reload can clear what the display shows; a cart that is still being built goes back up.
    connect(&store_, &InventoryProvider::loadPassEnded, this, [this] {
        if (!cart_.isEmpty()) _syncCustomerDisplay();
    });
    // This runs inside the constructor, so the cartChanged emitted by setCart reaches no listener
    // yet, though the customer display is still updated.
    if (existingOrder_) _loadExistingOrder();
}

PreOrderScreenState::~PreOrderScreenState() = default;

// The only place cart_ is replaced, which keeps the customer display and listeners in step with
// every change.
void PreOrderScreenState::setCart(QList<OrderCartLine> lines) {
    cart_ = std::move(lines);
    _syncCustomerDisplay();
    emit cartChanged();
}

double PreOrderScreenState::_total() const {
    double sum = 0;
    for (const auto& line : cart_) sum += line.lineTotal();
    // The store's money rule is applied once to the sum, not to each line.
    return store_.formatAmount(sum);
}

Json PreOrderScreenState::displayLines() const {
    Json lines = Json::array();
    for (const auto& line : cart_) {
        // Weighed quantities always show three decimals, so 0.25 kg becomes "0.250"; other
        // quantities go through formatQty.
        const QString qty = line.isWeighted ? toFixed(line.qty, 3) : formatQty(line.qty);
        lines.push_back(Json{{"name", str(line.name)},
                             {"qty", str(qty)},
                             {"price", str(QStringLiteral("KSh ") + store_.formatMoney(line.lineTotal()))}});
    }
    return lines;
}

void PreOrderScreenState::_syncCustomerDisplay() {
    CustomerDisplayService::updateCart(displayLines(), store_.formatMoney(_total()), kWelcome);
}

bool PreOrderScreenState::_addToCart(const Item& item, double qty, std::optional<double> customPrice) {
    store_.recordActivity();
    // An item without an id is carted under id 0.
    const qint64 id = item.id.value_or(0);
    if (!item.isService) {
        double wanted = qty;
        // The quantity already carted for this id counts toward the check: with 5 in stock and 3
        // carted, adding 3 asks for 6 and fails unless the item is built on demand or allows
        // understock.
        for (const auto& line : cart_)
            if (line.id == id) wanted += line.qty;
        // Reserved stock is not counted here: the order itself is what reserves it.
        if (item.stockQuantity < wanted) {
            if (item.autoBuildEnabled) {
                // A built-on-demand item is checked for the whole wanted quantity, not just the
                // extra.
                if (!store_.canAutoBuild(id, wanted)) {
                    emit toast(QStringLiteral("Insufficient components to build %1.").arg(item.name), true);
                    return false;
                }
            } else if (!item.allowUnderstock) {
                emit toast(QStringLiteral("Insufficient stock for %1.").arg(item.name), true);
                return false;
            }
        }
    }

    // The offer price is used whenever one is set; a custom price applies only to services and
    // goes through the store's money rule.
    const double unitPrice = item.offerPrice.value_or(item.price);
    const double price = item.isService && customPrice ? store_.formatAmount(*customPrice) : unitPrice;
    // The cart is changed on a copy so that setCart replaces it in one step.
    QList<OrderCartLine> lines = cart_;
    auto existing = std::find_if(lines.begin(), lines.end(), [&](const OrderCartLine& l) { return l.id == id; });
    // Weighed items always get a new line, so two weighings of one item make two lines; a merge
    // adds only quantity and keeps the line's first price.
    if (existing == lines.end() || item.isWeighted) {
        OrderCartLine line;
        line.id = id;
        line.name = item.name;
        line.price = price;
        line.qty = qty;
        line.isWeighted = item.isWeighted;
        line.uom = line.unit = item.isWeighted ? QStringLiteral("kg") : QStringLiteral("pcs");
        line.imagePath = item.imagePath.value_or(QString());
        line.originalPrice = unitPrice;
        line.isService = item.isService;
        // New lines go to the front, keeping the cart newest first.
        lines.prepend(std::move(line));
    } else {
        existing->qty += qty;
    }
    setCart(std::move(lines));
    // The id and time drive isHighlighted.
    lastAddedItemId_ = QString::number(id);
    lastAddedAt_ = Clock::instance().now();
    emit lineAdded();
    emit changed();
    startDetached(BeepService::beep());
    return true;
}

// Only builds the confirmation dialog's texts; removeLine does the removal, and an index out of
// range gives no dialog.
std::optional<OrderLineRemoval> PreOrderScreenState::_voidItem(int index) const {
    if (index < 0 || index >= cart_.size()) return std::nullopt;
    return OrderLineRemoval{index, QStringLiteral("Remove Item?"),
                            QStringLiteral("Remove ") + cart_.at(index).name + QStringLiteral(" from order?")};
}

void PreOrderScreenState::removeLine(int index) {
    if (index < 0 || index >= cart_.size()) return;
    QList<OrderCartLine> lines = cart_;
    lines.removeAt(index);
    setCart(std::move(lines));
}

bool PreOrderScreenState::isHighlighted(const OrderCartLine& line, const DateTime& now) const {
    // Matching is by item id, so every line of that item lights up, including several weighed
    // lines.
    if (!lastAddedItemId_ || !lastAddedAt_ || QString::number(line.id) != *lastAddedItemId_) return false;
    // The window is 2,000,000 µs: a line added at t is highlighted at t + 1.5 s but not at t + 2
    // s.
    return now.microsSinceEpoch() - lastAddedAt_->microsSinceEpoch() < 2000 * 1000;
}

void PreOrderScreenState::setSelectedMember(std::optional<Member> member) {
    selectedMember_ = std::move(member);
    emit changed();
}

void PreOrderScreenState::setSelectedPaymentMethod(const QString& name) {
    selectedPaymentMethod_ = name;
    emit changed();
}

bool PreOrderScreenState::choosePaymentMethod(const QString& name) {
    // The method is stored even when the member dialog must open first.
    setSelectedPaymentMethod(name);
    if ((name == QLatin1String("Member") || name == QLatin1String("Points")) && !selectedMember_) return true;
    if (name == QLatin1String("MPESA STK") && selectedMember_) mpesaPhoneController_.setText(selectedMember_->phone);
    return false;
}

void PreOrderScreenState::applyFirstFrame() {
    const auto methods = store_.activePaymentMethods();
    if (!methods.isEmpty()) setSelectedPaymentMethod(methods.first().name);
    if (existingOrder_) loadExistingMember();
}

// An unchanged value emits nothing.
void PreOrderScreenState::setSaving(bool on) {
    if (isSaving_ == on) return;
    isSaving_ = on;
    emit changed();
}

void PreOrderScreenState::toggleCartExpanded() {
    isCartExpanded_ = !isCartExpanded_;
    emit changed();
}

void PreOrderScreenState::onSearchChanged(const QString& text) {
    searchText_ = text;
    store_.setSearchQuery(text);
    emit changed();
}

QCoro::Task<> PreOrderScreenState::submitSearch(QString text) {
    // An empty submit does nothing; otherwise the search is emptied after the lookup whether or
    // not a product was found.
    if (text.isEmpty()) co_return;
    QPointer<PreOrderScreenState> self(this);
    QCoro::Task<> lookup = _processScannedBarcode(text.trimmed());
    co_await std::move(lookup);
    // The screen may have been destroyed during the lookup, so nothing is touched after that.
    if (!self) co_return;
    searchController_.clear();
    searchText_.clear();
    store_.clearSearch();
    emit changed();
}

void PreOrderScreenState::clearSearchField() {
    searchController_.clear();
    searchText_.clear();
    selectedCategoryId_.reset();
    store_.clearSearch();
    emit changed();
}

void PreOrderScreenState::selectCategory(std::optional<qint64> id) {
    selectedCategoryId_ = id;
    store_.setSelectedCategory(id);
    emit changed();
}

void PreOrderScreenState::_onCatalogScroll(double position, double maxExtent) {
    // Asks for the next page once the position is within 200 of the end: with maxExtent 1000,
    // position 800 loads more.
    if (position >= maxExtent - 200) store_.loadMoreItems();
}

int PreOrderScreenState::gridColumns(int posGridCount, double posUiScale, bool wide, bool tablet) {
    // A configured count of 1 or more is used as it is.
    if (posGridCount >= 1) return posGridCount;
    const double base = wide ? 6 : (tablet ? 5 : 3);
    const double scale = posUiScale > 0 ? posUiScale : 1.0;
    // Without one, the base is divided by the scale and clamped to 1–6: a tablet's 5 at scale 1.5
    // gives 3, a phone's 3 at scale 0.4 gives 7.5, rounded to 8 and clamped to 6.
    return std::clamp(static_cast<int>(std::lround(base / scale)), 1, 6);
}

bool PreOrderScreenState::_handleGlobalKeyEvent(const ScannerInputBuffer::KeyEvent& event,
                                                ScannerInputBuffer::Context context) {
    // The caller's camera flag is replaced by the store's scanner setting.
    context.cameraScanner = store_.settings().barcodeScannerType == BarcodeScannerType::camera;
    const auto result = scanner_.handleKey(event, context);
    // A completed code is processed without waiting; the returned flag tells the caller whether
    // the key was consumed.
    if (result.code) startDetached(_processScannedBarcode(*result.code), QStringLiteral("Scan failed:"));
    return result.handled;
}

QCoro::Task<> PreOrderScreenState::_processScannedBarcode(QString code) {
    std::optional<Item> found;
    // Loaded items are searched first by exact code or barcode; only on a miss is the store asked
    // by barcode.
    for (const auto& item : store_.items())
        if (item.code == code || (item.barcode && *item.barcode == code)) {
            found = item;
            break;
        }
    if (!found) found = store_.findItemByBarcode(code);
    if (!found) {
        emit toast(QStringLiteral("Product not found: ") + code, true);
        co_return;
    }
    // The beep sounds on any found product, even if the stock rule then refuses the add.
    startDetached(BeepService::beep());
    if (found->isWeighted) {
        // A weighed product is not carted here; the weighing step adds it with its weight.
        emit weighingRequested(*found);
        co_return;
    }
    if (_addToCart(*found, 1)) emit toast(QStringLiteral("Added: ") + found->name, false);
}

void PreOrderScreenState::_loadExistingOrder() {
    const PreOrder& order = *existingOrder_;
    notesController_.setText(order.notes.value_or(QString()));
    // The deposit is set as plain number text, which depositOf reads back on save.
    depositController_.setText(numberText(order.paidAmount));
    selectedPaymentMethod_ = order.depositMethod;
    QList<OrderCartLine> lines;
    // Lines keep the saved order's sequence and get no picture, no original price and no catalogue
    // extras.
    for (const auto& l : order.items) {
        OrderCartLine line;
        line.id = l.itemId;
        line.name = l.itemName;
        line.price = l.price;
        line.qty = l.qty;
        line.isWeighted = l.isWeighted;
        line.uom = line.unit = l.uom;
        line.hasCatalogueKeys = false;
        lines.append(std::move(line));
    }
    setCart(std::move(lines));
}

void PreOrderScreenState::loadExistingMember() {
    if (!existingOrder_ || !existingOrder_->memberPhone || existingOrder_->memberPhone->isEmpty()) return;
    // A phone with no matching member clears the selection.
    setSelectedMember(store_.findMemberByPhone(*existingOrder_->memberPhone));
}

void PreOrderScreenState::resetForNextOrder() {
    setCart({});
    notesController_.clear();
    depositController_.setText(QStringLiteral("0"));
    setSelectedMember(std::nullopt);
}
