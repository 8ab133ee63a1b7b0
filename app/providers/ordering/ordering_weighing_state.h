#pragma once
#include <QPointer>
#include <QString>
#include <optional>

#include "models/item.h"
#include "providers/shell/text_editing_controller.h"

class PreOrderScreenState;
class ScaleTestProvider;
class TillLabelPrinter;

// The ordering terminal's weighing dialog without widgets: the weight (live from the selected
// scale, or typed), the prices and estimate, the buttons, and the weight mirrored on the
// customer display while the dialog is open. Lives as long as the dialog.
class OrderingWeighingState {
public:
    OrderingWeighingState(PreOrderScreenState& screen, Item item, bool useScaleInPreOrder,
                          ScaleTestProvider* scales = nullptr, TillLabelPrinter* labels = nullptr);
    ~OrderingWeighingState();

    const Item& item() const { return item_; }
    bool usesScale() const;
    // kg: the selected slot's net weight (its last one while no data flows), never below 0; or
    // the typed weight, 0 when it does not read.
    double weight() const;
    double unitPrice() const { return item_.offerPrice.value_or(item_.price); }
    // A service item's typed unit price (0 when it does not read); else the unit price.
    double linePrice() const;
    QString unitPriceText() const;  // "KSh <price> per kg"
    QString weightText() const;     // "<weight> kg" with the slot's decimals, "----- kg" without data
    bool isStable() const;
    QString estimateText() const;   // "KSh <weight x line price>"
    QString confirmText() const;    // "PRINT LABEL(s)" or "CONFIRM ADD"
    bool canConfirm() const { return weight() > 0.005; }
    bool showsLabelButton() const;  // scale in use and an admin signed in
    bool canPrintLabel() const;

    TextEditingController& weightController() { return weightController_; }
    TextEditingController& priceController() { return priceController_; }
    // A typed weight: sent to the customer display at once.
    void setTypedWeight(const QString& text);

    // After every redraw: the reading on the customer display (repeats cost nothing).
    void feedDisplay();
    // CONFIRM: hides the display's weight and hands the line over; false when disabled.
    bool confirm();
    void printLabel();
    // The dialog goes away by any means.
    void close();
    bool isClosing() const { return isClosing_; }

private:
    void hideDisplay();

    QPointer<PreOrderScreenState> screen_;
    QPointer<ScaleTestProvider> scales_;
    TillLabelPrinter* labels_ = nullptr;
    Item item_;
    bool useScaleInPreOrder_ = true;
    bool isClosing_ = false;
    TextEditingController weightController_;
    TextEditingController priceController_;
};
