/*
 * Drives the weighing dialog's state against a real point-of-sale fixture and a scale provider fed
 * through a method channel, checking what the dialog offers to sell. `WeighingTest` answers every
 * channel call with true so a serial scale links, and `frame` pushes raw scale lines into the
 * provider as if the platform had delivered them. The dialog reads the provider's live reading, so
 * advancing the test clock and calling `_checkDataFlow` is what takes a reading off the panel. A
 * confirm adds one cart line, and a second confirm fails once the dialog has closed.
 */
#include "platform/method_channel.h"
#include "providers/devices/scale_test_provider.h"
#include "providers/till/pos_fixture.h"
#include "providers/till/weighing_dialog_state.h"

namespace {

// The till with scales on, and a serial scale on slot 1 linked through a host that accepts it.
struct WeighingTest : PosTest {
    MethodChannel channel{QStringLiteral("com.qvd.kalvoro/usb_scale")};
    std::unique_ptr<ScaleTestProvider> scales;

    void SetUp() override {
        // Set in SetUp, before any test calls `linkScale`, so the connect call made there already
        // gets an answer.
        channel.setMethodCallHandler([](const QString&, const QVariant&) -> QCoro::Task<QVariant> { co_return true; });
    }
    void TearDown() override {
        // The provider is destroyed before the handler is cleared, so it goes while the channel
        // still answers as it did during the test.
        scales.reset();
        channel.setMethodCallHandler({});
    }
    ScaleTestProvider& linkScale() {
        scales = std::make_unique<ScaleTestProvider>();
        scales->setPortLister([] { return QStringList{QStringLiteral("/dev/ttyFAKE0")}; });
        // The scale is connected at index 0. `frame` addresses it as slot 1, and the tests read it
        // back through `scale(0)`.
        runTask(scales->connectWindowsSerialScale(QStringLiteral("/dev/ttyFAKE0"), 0));
        return *scales;
    }
    void frame(const QByteArray& bytes) {
        // Calls the provider's channel handler directly with an onData call, the way incoming
        // serial bytes would reach it.
        scales->_handleChannelCall(QStringLiteral("onData"), QVariantMap{{"slot", 1}, {"data", bytes}});
    }
};

}  // namespace

TEST_F(WeighingTest, TypedWeightWithoutScales) {
    const qint64 kale = addItem("Kale", 3, 80, Json{{"isWeighted", 1}});
    const qint64 wash = addItem("Car wash", 0, 650, Json{{"isService", 1}, {"isWeighted", 1}});
    start();
    startPos();
    // No scale provider is passed and scales are not enabled, so the weight can only come from the
    // typed text.
    WeighingDialogState d(*pos, item(kale), false);
    EXPECT_FALSE(d.scalesOn());
    EXPECT_EQ(d.unitPriceText(), "KSh 80 per kg");
    struct Case {
        const char* typed;
        double weight;
        bool confirm;
        const char* error;
    } cases[] = {{"", 0, false, ""},
                 {"abc", 0, false, "Enter a valid weight"},
                 {"1e3", 0, false, "Enter a valid weight"},
                 {"-2", 0, false, "Enter a valid weight"},
                 {"nan", 0, false, "Enter a valid weight"},
                 {"1000001", 0, false, "Enter a valid weight"},
                 {"0.005", 0.005, false, ""},
                 {"0.006", 0.006, true, ""},
                 {"1.25", 1.25, true, ""}};
    // Each case overwrites the text left by the one before. 0.005 kg already counts as a weight
    // yet cannot be confirmed, while 0.006 kg can.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        d.weightController().setText(c.typed);
        EXPECT_EQ(d.effectiveWeight(), c.weight);
        EXPECT_EQ(d.canConfirm(), c.confirm);
        EXPECT_EQ(d.weightError(), c.error);
    }
    // The last case left 1.25 kg typed: 1.25 × 80 = 100.
    EXPECT_EQ(d.estimateText(), "ESTIMATED TOTAL\nKSh 100");
    EXPECT_EQ(d.confirmText(), "CONFIRM ADD");
    EXPECT_FALSE(d.showsLabelButton());  // no scales, no LABEL
    // The confirm adds the typed 1.25 kg as the line's quantity.
    EXPECT_TRUE(d.confirm());
    EXPECT_FALSE(d.confirm());  // a second confirm cannot start
    EXPECT_TRUE(d.isClosed());
    ASSERT_EQ(pos->cart().size(), 1);
    EXPECT_EQ(pos->cart().front().qty(), 1.25);

    // A service item's price: prefilled, typed, or the catalogue price when cleared; a price
    // that does not read is refused, never sold at the catalogue price.
    WeighingDialogState service(*pos, item(wash), false);
    // A service item's price box starts with its catalogue price, 650.
    EXPECT_EQ(service.priceController().text(), "650.0");
    service.weightController().setText("2");
    for (const char* typed : {"abc", "-650", "1e3"}) {
        service.priceController().setText(typed);
        EXPECT_EQ(service.unitPriceError(), "Enter a valid unit price") << typed;
        EXPECT_FALSE(service.canConfirm()) << typed;
        EXPECT_FALSE(service.confirm()) << typed;
    }
    service.priceController().setText("");
    EXPECT_EQ(service.unitPriceError(), "");
    // A cleared price makes the estimate 0, yet the confirmed line below is still sold at the
    // catalogue price of 650.
    EXPECT_EQ(service.estimateText(), "ESTIMATED TOTAL\nKSh 0");
    EXPECT_TRUE(service.confirm());
    EXPECT_EQ(pos->cart().front().price(), 650);
}

TEST_F(WeighingTest, OnlyALiveScaleGivesAWeight) {
    const qint64 kale = addItem("Kale", 5, 80, Json{{"isWeighted", 1}});
    auto& p = start();
    ASSERT_TRUE(p.login("1234"));
    p.updateSettings({.isScalesSystemEnabled = true});
    startPos();
    auto& s = linkScale();
    WeighingDialogState d(*pos, item(kale), false, &s);
    ASSERT_TRUE(d.scalesOn());
    // With a linked scale but no frame yet, the panel shows dashes and nothing can be confirmed.
    EXPECT_EQ(d.panelDigits(), "-----");  // nothing received yet
    EXPECT_FALSE(d.canConfirm());

    frame("1.250\n");
    EXPECT_EQ(d.panelDigits(), "1.250");
    EXPECT_EQ(d.effectiveWeight(), 1.25);
    EXPECT_TRUE(d.canConfirm());
    // 1.25 kg × 80 = 100, the same as the typed case.
    EXPECT_EQ(d.estimateText(), "ESTIMATED TOTAL\nKSh 100");

    // The scale falls silent: its last reading is no longer on offer.
    env.clock().advanceSecs(6);
    s._checkDataFlow();
    ASSERT_FALSE(s.isDataFlowing());
    EXPECT_EQ(d.panelDigits(), "-----");
    EXPECT_EQ(d.effectiveWeight(), 0);
    EXPECT_FALSE(d.canConfirm());
    EXPECT_FALSE(d.confirm());
    EXPECT_TRUE(pos->cart().isEmpty());

    // It speaks again.
    frame("0.800\n");
    EXPECT_EQ(d.panelDigits(), "0.800");
    EXPECT_TRUE(d.confirm());
    ASSERT_EQ(pos->cart().size(), 1);
    // Only the fresh reading, 0.8, is sold.
    EXPECT_EQ(pos->cart().front().qty(), 0.8);
}

TEST_F(WeighingTest, NoiseAndOverloadOfferNothingToSell) {
    const qint64 kale = addItem("Kale", 5, 650, Json{{"isWeighted", 1}});
    auto& p = start();
    ASSERT_TRUE(p.login("1234"));
    p.updateSettings({.isScalesSystemEnabled = true});
    startPos();
    auto& s = linkScale();
    WeighingDialogState d(*pos, item(kale), false, &s);

    // A wrong baud rate: bytes above the printable range with digits among them.
    frame(QByteArray("\xf8\x37\x38\xe6\x86", 5) + "\n");
    EXPECT_TRUE(s.scale(0).parseError);
    EXPECT_EQ(d.effectiveWeight(), 0);
    EXPECT_FALSE(d.canConfirm());

    // A standard frame puts its weight, 2 kg, on offer at once.
    frame("ST,GS,+0002.000,kg\n");
    EXPECT_EQ(d.effectiveWeight(), 2);
    frame(QByteArray("\x80", 1) + "6\n");  // noise leaves the last good reading as it was
    EXPECT_EQ(s.scale(0).grossWeight, 2);

    frame("OL,GS,+999999,kg\n");
    EXPECT_EQ(d.panelDigits(), "-----");
    EXPECT_EQ(d.effectiveWeight(), 0);
    EXPECT_FALSE(d.canConfirm());
    // The dialog offers nothing on an overload frame, but the provider keeps its last net weight
    // of 2.
    EXPECT_EQ(s.netWeight(), 2);  // 999999 is the scale's range marker, never a weight

    frame("ST,GS,+0001.500,kg\n");
    EXPECT_EQ(d.effectiveWeight(), 1.5);
}

TEST_F(WeighingTest, LabelModeAndLabelButton) {
    const qint64 soap = addItem("Soap", 5, 80);
    const qint64 kale = addItem("Kale", 5, 80, Json{{"isWeighted", 1}, {"barcode", "6001"}});
    auto& p = start();
    ASSERT_TRUE(p.login("1234"));
    p.updateSettings({.isScalesSystemEnabled = true, .labelPrintingMode = true});
    startPos();
    FakeLabelPrinter printer;
    pos->setLabelPrinter(&printer);
    auto& s = linkScale();

    // A counted item in label mode is one piece whatever the scale says.
    WeighingDialogState counted(*pos, item(soap), false, &s);
    // In label mode a counted item shows one piece and can be confirmed without any frame.
    EXPECT_EQ(counted.panelDigits(), "1 PC");
    EXPECT_TRUE(counted.canConfirm());
    EXPECT_EQ(counted.confirmText(), "PRINT LABEL(s)");

    WeighingDialogState weighed(*pos, item(kale), false, &s);
    EXPECT_TRUE(weighed.showsLabelButton());  // the administrator
    EXPECT_TRUE(weighed.canPrintLabel());
    frame("0.500\n");
    // The first label takes the live 0.5 kg reading.
    weighed.printLabel();
    env.clock().advanceSecs(6);
    s._checkDataFlow();
    weighed.printLabel();  // silent scale: a label for nothing, not for the last reading
    ASSERT_EQ(printer.labels.size(), 2u);
    EXPECT_EQ(printer.labels[0].barcode, "6001");
    EXPECT_EQ(printer.labels[0].weight, 0.5);
    // 0.5 kg × 80 = 40.
    EXPECT_EQ(printer.labels[0].totalPrice, 40);
    EXPECT_EQ(printer.labels[1].weight, 0);
    printer.connected = false;
    // A disconnected printer disables label printing.
    EXPECT_FALSE(weighed.canPrintLabel());
}
