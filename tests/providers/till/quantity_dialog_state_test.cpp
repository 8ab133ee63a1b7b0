/*
 * Checks QuantityDialogState on a started till: how it prefills the quantity field, which labels
 * and fields it shows for stock items, services, validation and label printing, and what confirm
 * accepts or refuses. Each test adds items through the PosTest fixture, then calls start() and
 * startPos() before building a dialog on *pos. A confirm normally adds a line to the cart. While a
 * pre-order is being fulfilled, a validating confirm is counted against that order instead. Dialog
 * texts are read when asked for, so a dialog built before a settings change reflects the new
 * settings.
 */
#include "providers/till/pos_fixture.h"
#include "providers/till/quantity_dialog_state.h"

TEST_F(PosTest, QuantityDialogPrefillsAndLabels) {
    const qint64 soap = addItem("Soap", 10, 80, Json{{"offerPrice", 75.0}});
    const qint64 wash = addItem("Car wash", 0, 650, Json{{"isService", 1}});
    auto& p = start();
    startPos();
    struct Case {
        std::optional<double> initial;
        const char* text;
    } cases[] = {{std::nullopt, "1"}, {2.0, "2"}, {0.25, "0.25"}, {1.5, "1.5"}, {0.0, "0"}};
    for (const auto& c : cases) {
        QuantityDialogState d(*pos, item(soap), false, c.initial);
        EXPECT_EQ(d.quantityController().text(), c.text);
    }
    QuantityDialogState d(*pos, item(soap));
    // The unit price shown is the offer price of 75, not the catalogue price of 80.
    EXPECT_EQ(d.unitPriceText(), "KSh 75 per pc");
    EXPECT_EQ(d.quantityLabel(), "Enter Quantity");
    EXPECT_EQ(d.confirmText(), "ADD TO CART");
    EXPECT_FALSE(d.showsUnitPriceField());
    EXPECT_FALSE(d.showsLabelBox());

    // A service shows an editable unit price, prefilled from its catalogue price 650 and printed
    // as 650.0.
    QuantityDialogState service(*pos, item(wash));
    EXPECT_TRUE(service.showsUnitPriceField());
    EXPECT_EQ(service.unitPriceController().text(), "650.0");
    // The third argument puts the dialog in validation mode. This hides the unit price field even
    // for a service and changes both labels.
    QuantityDialogState validation(*pos, item(wash), true);
    EXPECT_FALSE(validation.showsUnitPriceField());
    EXPECT_EQ(validation.quantityLabel(), "Validate Quantity");
    EXPECT_EQ(validation.confirmText(), "CONFIRM VALIDATION");

    // Label printing is switched on after d and validation were built. d's confirm text and label
    // box follow the new setting, while the validation dialog still shows no label box.
    p.updateSettings({.labelPrintingMode = true});
    EXPECT_EQ(d.confirmText(), "PRINT LABEL(s)");
    EXPECT_TRUE(d.showsLabelBox());
    EXPECT_FALSE(validation.showsLabelBox());
}

TEST_F(PosTest, QuantityDialogConfirm) {
    const qint64 soap = addItem("Soap", 10, 80);
    const qint64 wash = addItem("Car wash", 0, 650, Json{{"isService", 1}});
    start();
    startPos();

    // A zero quantity is refused without an error message or a processing state, so nothing
    // reaches the cart.
    QuantityDialogState zero(*pos, item(soap), false, 0.0);
    EXPECT_FALSE(zero.confirm());  // silently ignored, the dialog stays
    EXPECT_FALSE(zero.isProcessing());
    EXPECT_TRUE(pos->cart().isEmpty());

    // An emptied quantity field counts as one piece, unlike the garbled texts refused below.
    QuantityDialogState cleared(*pos, item(soap));
    cleared.quantityController().setText("");
    EXPECT_TRUE(cleared.confirm());
    // A successful confirm leaves the dialog in its processing state.
    EXPECT_TRUE(cleared.isProcessing());
    ASSERT_EQ(pos->cart().size(), 1);
    EXPECT_EQ(pos->cart().front().qty(), 1);

    // A garbled quantity or price is refused with the field's message, never taken as one piece
    // or the catalogue price.
    struct Refused {
        const char* qty;
        const char* price;
        const char* qtyError;
        const char* priceError;
    };
    // The service item is used so that both fields are parsed. Exponents, negatives and a
    // twenty-digit price are refused, only the failing field gets a message, and the cart keeps
    // the single line added above.
    for (const Refused c : {Refused{"abc", "700", "Enter a valid quantity", ""}, Refused{"1e3", "700", "Enter a valid quantity", ""},
                            Refused{"-2", "700", "Enter a valid quantity", ""},
                            Refused{"2", "abc", "", "Enter a valid unit price"},
                            Refused{"2", "-700", "", "Enter a valid unit price"},
                            Refused{"2", "99999999999999999999", "", "Enter a valid unit price"}}) {
        SCOPED_TRACE(std::string(c.qty) + " / " + c.price);
        QuantityDialogState refused(*pos, item(wash));
        refused.quantityController().setText(c.qty);
        refused.unitPriceController().setText(c.price);
        EXPECT_FALSE(refused.confirm());
        EXPECT_FALSE(refused.isProcessing());
        EXPECT_EQ(refused.quantityError(), c.qtyError);
        EXPECT_EQ(refused.unitPriceError(), c.priceError);
        EXPECT_EQ(pos->cart().size(), 1);
    }

    QuantityDialogState fraction(*pos, item(soap));
    fraction.quantityController().setText("1.5");
    EXPECT_TRUE(fraction.confirm());
    EXPECT_FALSE(fraction.confirm());  // a second confirm cannot start
    // The front cart line carries the typed fraction 1.5 as it stands.
    EXPECT_EQ(pos->cart().front().qty(), 1.5);

    // A typed unit price replaces the service's catalogue price. An emptied price field falls back
    // to the catalogue 650.
    QuantityDialogState typed(*pos, item(wash));
    typed.unitPriceController().setText("700");
    EXPECT_TRUE(typed.confirm());
    EXPECT_EQ(pos->cart().front().price(), 700);
    QuantityDialogState emptyPrice(*pos, item(wash));
    emptyPrice.unitPriceController().setText("");
    EXPECT_TRUE(emptyPrice.confirm());
    EXPECT_EQ(pos->cart().front().price(), 650);
}

TEST_F(PosTest, QuantityDialogValidatesAgainstTheActiveOrder) {
    const qint64 soap = addItem("Soap", 10, 80);
    start();
    startPos();
    PreOrder order;
    order.id = 1;
    order.orderBarcode = "ORD-1";
    order.items = {PreOrderItem{std::nullopt, soap, "Soap", 80, 2, false, "pcs"}};
    // With this order active, a validating confirm records the quantity as scanned for the item
    // instead of adding a cart line.
    provider->activatePreOrderFulfillment(order);

    QuantityDialogState d(*pos, item(soap), true, 2.0);
    EXPECT_TRUE(d.confirm());
    EXPECT_EQ(provider->scannedQuantities().value(soap), 2);
    EXPECT_TRUE(pos->cart().isEmpty());
    // The prefill here is the ordered 2 minus the 2 already scanned, which is 0.
    QuantityDialogState full(*pos, item(soap), true, 2.0 - provider->scannedQuantities().value(soap));
    EXPECT_EQ(full.quantityController().text(), "0");
    EXPECT_FALSE(full.confirm());  // fully validated: 0 prefilled does nothing
}
