/*
 * Tests OrderingWeighingState, the weighing step for weighted items on the pre-order screen, on
 * top of the OrderingTest store. The fixture answers every call on the USB scale method channel
 * with true, so a ScaleTestProvider can connect to a fake serial port with no hardware. Raw scale
 * bytes are pushed in as onData channel calls. Each test opens a PreOrderScreenState, builds a
 * weighing state for an item, and then checks its texts, whether it can confirm, the cart, and the
 * showWeight messages the DisplayProbe captures.
 */
#include "platform/method_channel.h"
#include "providers/devices/scale_test_provider.h"
#include "providers/ordering/ordering_fixture.h"
#include "providers/ordering/ordering_weighing_state.h"
#include "providers/ordering/pre_order_screen_state.h"

namespace {

struct OrderingWeighingTest : OrderingTest {
    MethodChannel channel{QStringLiteral("com.qvd.kalvoro/usb_scale")};
    std::unique_ptr<ScaleTestProvider> scales;
    std::unique_ptr<PreOrderScreenState> screen;

    // Every channel call succeeds, so connecting and polling the scale never fails for lack of a
    // device.
    void SetUp() override {
        channel.setMethodCallHandler([](const QString&, const QVariant&) -> QCoro::Task<QVariant> { co_return true; });
    }
    // Tears down in the reverse order of setup, so the screen and scale are gone before the
    // channel loses its handler.
    void TearDown() override {
        screen.reset();
        scales.reset();
        channel.setMethodCallHandler({});
    }
    // Starts the store only if the test has not, so a test that already called startStore and
    // changed settings keeps them.
    PreOrderScreenState& open() {
        if (!provider) startStore();
        screen = std::make_unique<PreOrderScreenState>(*provider);
        return *screen;
    }
    ScaleTestProvider& linkScale() {
        scales = std::make_unique<ScaleTestProvider>();
        // The lister reports exactly one port, the same one the connect call then opens.
        scales->setPortLister([] { return QStringList{QStringLiteral("/dev/ttyFAKE0")}; });
        runTask(scales->connectWindowsSerialScale(QStringLiteral("/dev/ttyFAKE0"), 0));
        return *scales;
    }
    void frame(const QByteArray& bytes) {
        // Delivers the bytes as if the native side sent data on slot 1.
        scales->_handleChannelCall(QStringLiteral("onData"), QVariantMap{{"slot", 1}, {"data", bytes}});
    }
};

TEST_F(OrderingWeighingTest, ATypedWeightIsMirroredOnTheDisplayAndBecomesANewLine) {
    auto& p = startStore();
    p.updateSettings({.decimalPlaces = 2});
    const qint64 beef = addItem(QStringLiteral("Beef"), 50, 480, Json{{"isWeighted", 1}});
    auto& s = open();
    DisplayProbe display;
    // The third argument is the store's isScaleEnabledInPreOrder setting as it stands, and with it
    // the scale is not used.
    OrderingWeighingState d(s, item(beef), p.settings().isScaleEnabledInPreOrder);
    EXPECT_FALSE(d.usesScale());
    EXPECT_EQ(d.unitPriceText(), "KSh 480.00 per kg");
    // The typed weight must exceed a small minimum: 0.005 is refused, 0.006 is accepted, and text
    // that is not a number is refused. The last value, 0.5, stays set for the checks below.
    for (const auto& [typed, enabled] : {std::pair{"0.005", false}, {"0.006", true}, {"abc", false}, {"0.5", true}}) {
        d.setTypedWeight(QString::fromLatin1(typed));
        EXPECT_EQ(d.canConfirm(), enabled) << typed;
    }
    // Worked: 0.5 kg at 480 per kg gives 240, shown with the two decimal places set above.
    EXPECT_EQ(d.estimateText(), "KSh 240.00");
    auto weights = display.withMethod("showWeight");
    ASSERT_FALSE(weights.empty());
    // On the display the weight keeps three decimals, while price and total follow the store's
    // two.
    EXPECT_EQ(weights.back(), (Json{{"itemName", "Beef"}, {"weight", "0.500"}, {"price", "480.00"},
                                    {"total", "240.00"}, {"visible", true}}));
    EXPECT_EQ(d.confirmText(), "CONFIRM ADD");
    ASSERT_TRUE(d.confirm());
    // Confirming hides the weight on the display, and the typed 0.5 becomes the line's quantity.
    EXPECT_EQ(display.withMethod("showWeight").back().at("visible"), false);
    d.feedDisplay();  // a redraw after the confirm sends nothing more
    EXPECT_EQ(display.withMethod("showWeight").back().at("visible"), false);
    ASSERT_EQ(s.cart().size(), 1);
    EXPECT_EQ(s.cart()[0].qty, 0.5);

    p.updateSettings({.labelPrintingMode = true});
    // Label printing mode changes only the confirm caption, as the comment on the confirm below
    // notes.
    OrderingWeighingState again(s, item(beef), true);
    again.setTypedWeight(QStringLiteral("0.25"));
    EXPECT_EQ(again.confirmText(), "PRINT LABEL(s)");
    ASSERT_TRUE(again.confirm());  // the caption only: the weight still becomes a line
    EXPECT_EQ(s.cart().size(), 2);
}

TEST_F(OrderingWeighingTest, CancellingHidesTheWeightOnTheDisplay) {
    startStore();
    const qint64 beef = addItem(QStringLiteral("Beef"), 50, 480, Json{{"isWeighted", 1}});
    auto& s = open();
    DisplayProbe display;
    {
        OrderingWeighingState d(s, item(beef), true);
        d.setTypedWeight(QStringLiteral("1"));
        d.close();
    }
    EXPECT_EQ(display.withMethod("showWeight").back().at("visible"), false);
    EXPECT_TRUE(s.cart().isEmpty());
}

// A service item takes the unit price typed into its price field rather than its stored 650, and a
// typed zero is kept as zero.
TEST_F(OrderingWeighingTest, AServiceItemTakesItsTypedUnitPriceEvenZero) {
    startStore();
    const qint64 wash = addItem(QStringLiteral("Wash"), 0, 650, Json{{"isService", 1}, {"isWeighted", 1}});
    auto& s = open();
    OrderingWeighingState d(s, item(wash), true);
    d.priceController().setText(QStringLiteral("0"));
    d.setTypedWeight(QStringLiteral("2"));
    EXPECT_EQ(d.estimateText(), "KSh " + provider->formatMoney(0));
    ASSERT_TRUE(d.confirm());
    EXPECT_EQ(s.cart()[0].price, 0);
}

TEST_F(OrderingWeighingTest, TheScaleIsUsedOnlyWhenBothSettingsAreOnAndLabelsOnlyForAdmins) {
    auto& p = startStore();
    const qint64 beef = addItem(QStringLiteral("Beef"), 50, 480, Json{{"isWeighted", 1}});
    p.updateSettings({.isScalesSystemEnabled = true});
    auto& s = open();
    linkScale();

    // Passing false for the in-pre-order setting turns the scale off even though the scales system
    // is on and a scale is linked.
    OrderingWeighingState off(s, item(beef), false, scales.get());
    EXPECT_FALSE(off.usesScale());
    EXPECT_FALSE(off.showsLabelButton());

    OrderingWeighingState d(s, item(beef), true, scales.get());
    EXPECT_TRUE(d.usesScale());
    // Before any frame arrives, the weight text is a placeholder of dashes.
    EXPECT_EQ(d.weightText(), "----- kg");
    frame("1.250\n");
    // Bytes are handled asynchronously, so the test waits for the provider to report data flowing
    // before reading the weight.
    ASSERT_TRUE(waitFor([&] { return scales->isDataFlowing(); }));
    EXPECT_EQ(d.weight(), 1.25);
    EXPECT_EQ(d.weightText(), "1.250 kg");
    EXPECT_TRUE(d.canConfirm());
    EXPECT_FALSE(d.showsLabelButton());
    // The label button appears only once an admin is logged in, with the same weighing state and
    // no rebuild.
    loginAdmin();
    EXPECT_TRUE(d.showsLabelButton());
}

}  // namespace
