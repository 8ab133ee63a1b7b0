#pragma once
#include <QPointer>
#include <QString>
#include <optional>

#include "models/item.h"
#include "providers/shell/text_editing_controller.h"

class PosScreenState;
class ScaleTestProvider;

// The rules of the till's weighing dialog: the weight a confirm would add (live from the
// selected scale, or typed on a till without scales), the estimate, the confirm button and the
// LABEL button. The dialog draws from it and calls confirm; it lives as long as the dialog.
class WeighingDialogState {
public:
    // `scales`: the live weight while the store uses scales (none: nothing flows).
    WeighingDialogState(PosScreenState& pos, Item item, bool isValidation, ScaleTestProvider* scales = nullptr);

    const Item& item() const { return item_; }
    bool isValidation() const { return isValidation_; }
    // The store used scales when the dialog opened: a weight panel instead of a typed weight.
    bool scalesOn() const { return scalesOn_; }
    ScaleTestProvider* scales() const;

    // The offer price when set, else the price; shown in the header.
    double catalogueUnitPrice() const { return item_.offerPrice.value_or(item_.price); }
    QString unitPriceText() const;  // "KSh <price> per kg"
    // A service item's typed unit price (0 when it does not read); any other item's catalogue price.
    double unitPriceForTotals() const;
    // The messages under the typed weight and a service item's unit price while their texts do
    // not read; else empty. An empty weight only keeps the confirm off; an empty price sells at
    // the catalogue price.
    QString weightError() const;
    QString unitPriceError() const;
    static inline const QString kWeightError = QStringLiteral("Enter a valid weight");
    static inline const QString kUnitPriceError = QStringLiteral("Enter a valid unit price");

    // The scale sends a weight that can be sold: data flows and its last frame is no overload.
    bool hasLiveWeight() const;
    // The weight a confirm adds: the typed weight (0 when it does not read), or with scales on the
    // selected scale's net weight clamped at 0, and 0 while the scale gives no live weight.
    double effectiveWeight() const;
    double estimatedTotal() const { return effectiveWeight() * unitPriceForTotals(); }
    QString estimateText() const;  // "ESTIMATED TOTAL\nKSh <total>"

    // Label-printing mode and a counted item: one piece whatever the scale reads.
    bool countsOnePiece() const;
    // The digits of the weight panel: "1 PC", the weight with the scale's decimals, or "-----".
    QString panelDigits() const;
    bool isStable() const;

    QString confirmText() const;  // "PRINT LABEL(s)", "VALIDATE ITEM" or "CONFIRM ADD"
    bool canConfirm() const;
    bool canCancel() const { return !isProcessing_; }
    bool isProcessing() const { return isProcessing_; }
    // Set by confirm and when the dialog goes: nothing is mirrored to the customer display after.
    bool isClosed() const { return isClosed_; }
    void close();

    // The customer display mirrors the weight shown while the dialog is open; called after
    // each redraw of the weight, it sends nothing once the dialog is closed.
    void mirrorOnDisplay() const;

    // Administrators with scales on see LABEL; it works while the label printer is linked.
    bool showsLabelButton() const;
    bool canPrintLabel() const;
    // "ORDERED QUANTITY: <qty> <uom>" of the active pre-order's line for this item (validation only).
    std::optional<QString> orderedQuantityText() const;

    TextEditingController& weightController() { return weightController_; }
    TextEditingController& priceController() { return priceController_; }

    // Adds the weight (or checks it off the order). False when nothing happened: already
    // processing or the button is disabled. True when the dialog closes.
    bool confirm();
    // LABEL: one label for the weight on the scale now; a zero weight still prints.
    void printLabel();

private:
    PosScreenState& pos_;
    QPointer<ScaleTestProvider> scales_;
    Item item_;
    bool isValidation_ = false;
    bool scalesOn_ = false;
    bool isProcessing_ = false;
    bool isClosed_ = false;
    TextEditingController weightController_;
    TextEditingController priceController_;
};
