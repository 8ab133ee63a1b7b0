#pragma once
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "models/category.h"
#include "models/item.h"
#include "models/item_component.h"

class InventoryProvider;

// What the item form holds while it is open, and every rule behind it: the field checks,
// the bill-of-materials cost and the save sequence. The sheet only shows it.
class ItemFormState {
public:
    // Empty for a new item (the first category chosen, "Sellable on POS" on), else filled.
    ItemFormState(const std::optional<Item>& item, const QList<Category>& categories);

    bool isNew() const { return !editedId_; }
    const std::optional<qint64>& editedId() const { return editedId_; }

    // Texts as the fields hold them.
    QString code;
    QString barcode;
    QString name;
    QString costText;
    QString priceText;
    QString offerPriceText;
    QString pointsText;
    qint64 categoryId = 0;
    std::optional<QString> imagePath;
    bool isWeighted = false;
    bool isService = false;
    bool isPosItem = true;
    bool allowUnderstock = false;
    bool autoBuildEnabled = false;
    bool grantPoints = false;
    double stockQuantity = 0;
    QList<ItemComponent> components;

    // ---- Field checks: the message under the field, or none ----
    static std::optional<QString> validateCode(const QString& text);
    static std::optional<QString> validateName(const QString& text);
    static std::optional<QString> validateBarcode(const QString& text, bool isWeighted);
    // A category id that is not among the categories counts as nothing chosen.
    static std::optional<QString> validateCategory(qint64 categoryId, const QList<Category>& categories);
    // Amounts in KSh, not below 0; the offer price may be left empty.
    static std::optional<QString> validateCost(const QString& text);
    static std::optional<QString> validatePrice(const QString& text);
    static std::optional<QString> validateOfferPrice(const QString& text);
    static std::optional<QString> validatePoints(const QString& text);
    // A component's usage ratio: a quantity above 0.
    static std::optional<QString> validateRatio(const QString& text);
    // The first number field of the form that does not read (points only while granted).
    std::optional<QString> numberError() const;

    // ---- Components ----
    // An edited item's stored components are loaded once; until then the form may not save.
    enum class ComponentsLoad { notNeeded, loading, loaded, failed };
    ComponentsLoad componentsLoad() const { return componentsLoad_; }
    // Fills the components from the store; a failure leaves them empty and marks the load
    // failed, so that a save does not overwrite the stored rows.
    void loadComponents(const std::function<QList<ItemComponent>(qint64)>& read);
    bool canSave() const { return componentsLoad_ != ComponentsLoad::loading; }
    // Adds a component picked in the dialog; false (nothing added) when the ratio has an error.
    bool addComponent(const Item& component, const QString& ratioText);
    // Whether the component dialog offers the item: neither the edited item nor a service.
    bool offersAsComponent(const Item& item) const;
    // The cost of one unit built from the components; a missing item adds nothing.
    double bomCost(const std::function<std::optional<Item>(qint64)>& findItem) const;

    // ---- Saving ----
    // The item as the save writes it (fields read from their texts; see numberError).
    Item buildItem() const;
    // Whether the save writes the components: not for a service item, nor when the stored
    // ones could not be read.
    bool writesComponents() const;

    struct SaveOutcome {
        enum Kind { saved, duplicateCode, duplicateBarcode, failed } kind = saved;
        QString message;  // the dialog text or the message bar text
        std::optional<qint64> id;
    };
    // The save sequence over a copy of the form, so that it may outlive the sheet: the number
    // fields, the duplicate-code and duplicate-barcode checks, the add or update, then the components.
    static QCoro::Task<SaveOutcome> save(InventoryProvider& store, ItemFormState form);

private:
    std::optional<qint64> editedId_;
    ComponentsLoad componentsLoad_ = ComponentsLoad::notNeeded;
};

// Quantity text of stock figures: three decimals at most, trailing zeros dropped (12, 2.75).
QString quantityText(double value);
