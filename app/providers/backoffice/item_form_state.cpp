/*
 * Holds the item form's field texts and flags, checks them, and builds the item that a save
 * writes. An edited item starts with its components loading, which blocks saving until
 * loadComponents has either filled them or marked them failed. A failed load keeps the save from
 * writing components. The save works on a copy of the form and runs in order: the number checks,
 * the duplicate code check, the duplicate barcode check, the add or update, and then the
 * components. Each failure, including any thrown error, ends up as a failed or duplicate outcome.
 */
#include "providers/backoffice/item_form_state.h"

#include <QPointer>
#include <exception>
#include <stdexcept>

#include "providers/store/inventory_provider.h"
#include "support/number_text.h"
#include "support/typed_number.h"

namespace {

// A present message means the text did not read under the rule.
std::optional<QString> unlessReads(const QString& text, const NumberRule& rule, const char* message) {
    if (TypedNumber::read(text, rule)) return std::nullopt;
    return QString::fromLatin1(message);
}

}  // namespace

QString quantityText(double value) {
    QString text = toFixed(value, 3);
    // Zeros are only trimmed when there is a decimal point, so a text such as "120" keeps its
    // zero.
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) text.chop(1);
        if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    }
    // A tiny negative value can trim down to "-0", which is shown as "0".
    if (text == QLatin1String("-0")) text = QStringLiteral("0");
    return text;
}

ItemFormState::ItemFormState(const std::optional<Item>& item, const QList<Category>& categories) {
    // A new item starts with its amounts at "0.0" and the first category chosen, or category 0
    // when there are no categories.
    if (!item) {
        costText = QStringLiteral("0.0");
        priceText = QStringLiteral("0.0");
        pointsText = QStringLiteral("0.0");
        categoryId = categories.isEmpty() ? 0 : categories.first().id.value_or(0);
        return;
    }
    editedId_ = item->id;
    code = item->code;
    barcode = item->barcode.value_or(QString());
    name = item->name;
    costText = numberText(item->costPrice);
    priceText = numberText(item->price);
    offerPriceText = item->offerPrice ? numberText(*item->offerPrice) : QString();
    pointsText = numberText(item->pointsPerUnit);
    categoryId = item->categoryId;
    imagePath = item->imagePath;
    isWeighted = item->isWeighted;
    isService = item->isService;
    isPosItem = item->isPosItem;
    allowUnderstock = item->allowUnderstock;
    autoBuildEnabled = item->autoBuildEnabled;
    grantPoints = item->grantPoints;
    stockQuantity = item->stockQuantity;
    // An item without an id counts as new and needs no components, so only an edited item waits
    // for its stored components before it may save.
    if (editedId_) componentsLoad_ = ComponentsLoad::loading;
}

std::optional<QString> ItemFormState::validateCode(const QString& text) {
    if (text.trimmed().isEmpty()) return QStringLiteral("Required");
    return std::nullopt;
}

std::optional<QString> ItemFormState::validateName(const QString& text) {
    if (text.trimmed().isEmpty()) return QStringLiteral("Name is required");
    return std::nullopt;
}

std::optional<QString> ItemFormState::validateBarcode(const QString& text, bool isWeighted) {
    // Only weighted items are checked, and an empty barcode is allowed.
    if (!isWeighted || text.isEmpty()) return std::nullopt;
    if (text.size() != 7) return QStringLiteral("Weighted barcode must be 7 digits");
    bool ok = false;
    text.toLongLong(&ok);
    if (!ok) return QStringLiteral("Must be digits only");
    return std::nullopt;
}

std::optional<QString> ItemFormState::validateCategory(qint64 categoryId, const QList<Category>& categories) {
    for (const auto& category : categories)
        if (category.id == categoryId) return std::nullopt;
    return QStringLiteral("Category is required");
}

std::optional<QString> ItemFormState::validateCost(const QString& text) {
    return unlessReads(text, TypedNumber::money, "Enter a valid cost price");
}

std::optional<QString> ItemFormState::validatePrice(const QString& text) {
    return unlessReads(text, TypedNumber::money, "Enter a valid selling price");
}

std::optional<QString> ItemFormState::validateOfferPrice(const QString& text) {
    if (text.trimmed().isEmpty()) return std::nullopt;
    return unlessReads(text, TypedNumber::money, "Enter a valid offer price");
}

std::optional<QString> ItemFormState::validatePoints(const QString& text) {
    return unlessReads(text, TypedNumber::quantity, "Enter valid points per unit");
}

std::optional<QString> ItemFormState::validateRatio(const QString& text) {
    const auto ratio = TypedNumber::read(text, TypedNumber::quantity);
    if (ratio && *ratio > 0) return std::nullopt;
    return QStringLiteral("Enter a ratio above 0");
}

std::optional<QString> ItemFormState::numberError() const {
    if (auto e = validateCost(costText)) return e;
    if (auto e = validatePrice(priceText)) return e;
    if (auto e = validateOfferPrice(offerPriceText)) return e;
    // Points are checked only while they are granted. Otherwise a bad points text never blocks the
    // save.
    if (grantPoints) return validatePoints(pointsText);
    return std::nullopt;
}

void ItemFormState::loadComponents(const std::function<QList<ItemComponent>(qint64)>& read) {
    // A new item has no stored components, so the state stays notNeeded.
    if (!editedId_) return;
    try {
        components = read(*editedId_);
        componentsLoad_ = ComponentsLoad::loaded;
    } catch (const std::exception&) {
        components.clear();
        // Clearing the components and marking the load failed makes writesComponents false, so the
        // empty list never replaces the stored rows.
        componentsLoad_ = ComponentsLoad::failed;
    }
}

bool ItemFormState::addComponent(const Item& component, const QString& ratioText) {
    if (validateRatio(ratioText)) return false;
    ItemComponent entry;
    // The child id is 0 for an item that has not been saved yet.
    entry.childItemId = editedId_.value_or(0);
    entry.componentItemId = component.id.value_or(0);
    // This dereference cannot fail, because the ratio has already passed validateRatio above.
    entry.ratio = *TypedNumber::read(ratioText, TypedNumber::quantity);
    entry.componentName = component.name;
    entry.isSynced = false;
    components.append(entry);
    return true;
}

bool ItemFormState::offersAsComponent(const Item& item) const {
    // For a new item the id comparison is skipped, and only services are excluded.
    return !item.isService && !(editedId_ && item.id == editedId_);
}

double ItemFormState::bomCost(const std::function<std::optional<Item>(qint64)>& findItem) const {
    double cost = 0;
    for (const auto& component : components)
        if (const auto item = findItem(component.componentItemId)) cost += item->costPrice * component.ratio;
    return cost;
}

Item ItemFormState::buildItem() const {
    Item item;
    item.id = editedId_;
    item.code = code.trimmed();
    if (!barcode.isEmpty()) item.barcode = barcode;
    item.name = name;
    item.price = TypedNumber::read(priceText, TypedNumber::money).value_or(0);
    item.costPrice = TypedNumber::read(costText, TypedNumber::money).value_or(0);
    // An empty or unreadable offer text leaves the item without an offer price.
    item.offerPrice = TypedNumber::read(offerPriceText, TypedNumber::money);
    item.categoryId = categoryId;
    item.imagePath = imagePath;
    item.isWeighted = isWeighted;
    item.isService = isService;
    item.allowUnderstock = allowUnderstock;
    item.isPosItem = isPosItem;
    item.grantPoints = grantPoints;
    // Checked only while granted (numberError); otherwise the figure is unused.
    item.pointsPerUnit = TypedNumber::read(pointsText, TypedNumber::quantity).value_or(0);
    // Auto-build is only kept on when there is at least one component to build from.
    item.autoBuildEnabled = autoBuildEnabled && !components.isEmpty();
    item.stockQuantity = stockQuantity;
    item.reservedQuantity = 0;
    item.selectionCount = 0;
    item.isSynced = false;
    return item;
}

bool ItemFormState::writesComponents() const {
    // This is true for a new item (notNeeded) or a loaded one, and false while loading or after a
    // failed load.
    return !isService && componentsLoad_ != ComponentsLoad::failed && componentsLoad_ != ComponentsLoad::loading;
}

QCoro::Task<ItemFormState::SaveOutcome> ItemFormState::save(InventoryProvider& store, ItemFormState form) {
    // The store may be destroyed while the add or update is awaited, and the guard detects that
    // afterwards.
    QPointer<InventoryProvider> guard(&store);
    SaveOutcome outcome;
    try {
        if (const auto error = form.numberError()) {
            outcome.kind = SaveOutcome::failed;
            outcome.message = *error;
            co_return outcome;
        }
        const Item item = form.buildItem();
        if (store.checkItemCodeExists(item.code, form.editedId_)) {
            outcome.kind = SaveOutcome::duplicateCode;
            outcome.message = QStringLiteral("An item with code \"%1\" already exists. Please use a different code.")
                                  .arg(item.code);
            co_return outcome;
        }
        // A scan sells the first item holding the text, so a second one would never sell.
        if (item.barcode && !item.barcode->trimmed().isEmpty()) {
            const auto other = store.findItemByBarcode(item.barcode->trimmed());
            // A new item has no edited id, so any item already holding the barcode counts as a
            // duplicate.
            if (other && other->id != form.editedId_) {
                outcome.kind = SaveOutcome::duplicateBarcode;
                outcome.message = QStringLiteral("Barcode already used by ") + other->name;
                co_return outcome;
            }
        }
        qint64 id = 0;
        if (form.isNew()) {
            id = co_await store.addItem(item);
        } else {
            co_await store.updateItem(item);
            id = *form.editedId_;
        }
        // Writing components through a destroyed store is avoided. The thrown error becomes a
        // failed outcome in the catch below.
        if (!guard) throw std::runtime_error("The store closed");
        if (form.writesComponents()) store.setItemComponents(id, form.components);
        // The outcome kind keeps its default of saved.
        outcome.id = id;
    } catch (const std::exception& e) {
        outcome.kind = SaveOutcome::failed;
        outcome.message = QStringLiteral("Error saving item: ") + QString::fromUtf8(e.what());
    }
    co_return outcome;
}
