#pragma once
#include <QString>
#include <optional>

#include "models/item.h"
#include "providers/shell/text_editing_controller.h"

class PosScreenState;

// The rules of the till's quantity dialog for a counted item (and a service item's unit price),
// or, while a pre-order is fulfilled, for checking pieces off ("validation"). The dialog draws
// from it and calls confirm; it lives as long as the dialog.
class QuantityDialogState {
public:
    QuantityDialogState(PosScreenState& pos, Item item, bool isValidation = false,
                        std::optional<double> initialQty = std::nullopt);

    const Item& item() const { return item_; }
    bool isValidation() const { return isValidation_; }
    // The unit price U: the offer price when set, else the price.
    double unitPrice() const { return unitPrice_; }
    // "KSh <U> per pc" (shown outside validation).
    QString unitPriceText() const;
    // Label-printing mode outside validation: the "1 PC" box.
    bool showsLabelBox() const;
    QString quantityLabel() const;  // "Validate Quantity" or "Enter Quantity"
    // A service item outside validation: the "Unit Price" field.
    bool showsUnitPriceField() const { return item_.isService && !isValidation_; }
    QString confirmText() const;  // "CONFIRM VALIDATION", "PRINT LABEL(s)" or "ADD TO CART"
    bool isProcessing() const { return isProcessing_; }

    TextEditingController& quantityController() { return quantityController_; }
    TextEditingController& unitPriceController() { return unitPriceController_; }

    // Confirm: adds (or in validation checks off) the typed quantity. False when nothing
    // happened and the dialog stays open (a quantity of 0 or less, a field that does not read,
    // or already processing); true when the dialog closes.
    bool confirm();
    // The message under each field after a refused confirm; empty when it read.
    const QString& quantityError() const { return quantityError_; }
    const QString& unitPriceError() const { return unitPriceError_; }

    static inline const QString kQuantityError = QStringLiteral("Enter a valid quantity");
    static inline const QString kUnitPriceError = QStringLiteral("Enter a valid unit price");

private:
    PosScreenState& pos_;
    Item item_;
    bool isValidation_ = false;
    double unitPrice_ = 0;
    bool isProcessing_ = false;
    TextEditingController quantityController_;
    TextEditingController unitPriceController_;
    QString quantityError_;
    QString unitPriceError_;
};
