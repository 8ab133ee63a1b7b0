/*
 * Widget tests for the printer settings screen and the hardware configuration tab. They drive both
 * screens through test printer and scale providers, and they capture what gets printed with a fake
 * network printer or a local TCP listener. The fixture installs an error-toast sink before it
 * builds the printer provider, then starts the store and lets the printer read the logged-in
 * cashier from it. loginAs adds one cashier per role and logs in with that cashier before a screen
 * is built, because the screens read the role when they are shown. The tests cover role gating,
 * the network link flow, unlinked diagnostics, icons that follow the theme, serial port cards, the
 * topology report and the receipt line editors. One screenshot run happens only when an
 * environment variable names a folder.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <algorithm>
#include <cstdlib>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "providers/devices/printer_fixture.h"
#include "providers/devices/printer_test_provider.h"
#include "providers/devices/scale_test_provider.h"
#include "providers/shell/theme_provider.h"
#include "providers/store/provider_fixture.h"
#include "screens/devices/hardware_config_tab.h"
#include "screens/devices/printer_settings_screen.h"
#include "screens/devices/printer_settings_widgets.h"
#include "screens/devices/receipt_line_editor.h"
#include "widgets/app_alert.h"
#include "widgets/app_text_field.h"
#include "widgets/look.h"
#include "widgets/theme_style.h"
#include "ui/settled.h"

namespace {

// The role a test runs as; nobody means logged out, and the enum value also makes each cashier's
// name and PIN distinct.
enum class Who { nobody, regular, manager, admin };

// Shared setup for every test below: the store from ProviderTest, a printer and a scale provider,
// and the error toasts caught by the sink.
struct DevicePagesTest : ProviderTest {
    // Built in the constructor body, not here, so that the static error-toast sink is installed
    // before the provider exists.
    std::unique_ptr<PrinterTestProvider> printer;
    std::unique_ptr<ScaleTestProvider> scale = std::make_unique<ScaleTestProvider>();
    // Texts handed to the static error-toast sink while this fixture is alive.
    QStringList toasts;

    DevicePagesTest() {
        // The sink is static and captures this, so the destructor must clear it before the
        // fixture's members go away.
        PrinterTestProvider::setErrorToastSink([this](const QString& text) { toasts.append(text); });
        printer = std::make_unique<PrinterTestProvider>(PrinterTestProvider::Timing{}, false);
        printer->profile = CapabilityProfile::load(QStringLiteral("default"));
        start();
        // The lambda reads provider at each call, so the printer always sees whoever is logged in
        // at that moment, not the cashier at construction.
        printer->setCashierSource([this] { return provider->currentCashier(); });
    }
    ~DevicePagesTest() override {
        PrinterTestProvider::setErrorToastSink({});
        // Pending events are drained only after the sink is cleared, so a late error cannot reach
        // the dying fixture.
        processEvents(20);
    }

    void loginAs(Who who) {
        if (who == Who::nobody) {
            provider->logout();
            processEvents(5);
            return;
        }
        // Maps each role to the store's cashier role; anything other than admin or manager becomes
        // regular.
        const CashierRole role = who == Who::admin ? CashierRole::admin
                                 : who == Who::manager ? CashierRole::manager
                                                       : CashierRole::regular;
        // For example, manager gives PIN 6002 and admin gives 6003, so a test that logs in several
        // roles in turn adds a separate cashier for each.
        const QString pin = QStringLiteral("%1").arg(6000 + int(who));
        addCashier(QStringLiteral("User %1").arg(int(who)), pin, role);
        reload();
        // A fatal assertion in a void helper ends only the helper, so a failed login shows up here
        // rather than stopping the calling test at once.
        ASSERT_TRUE(provider->login(pin));
        processEvents(5);
    }
    template <typename W>
    W* show(W* widget) {
        // A fixed size keeps layouts, and so visibility and the screenshots, the same from run to
        // run.
        widget->resize(1280, 800);
        widget->show();
        processEvents(10);
        return widget;
    }
    template <typename B>
    static B* button(QWidget* page, const QString& text) {
        for (auto* b : page->findChildren<B*>())
            if (b->text() == text) return b;
        return nullptr;
    }
    static QStringList toastTexts(QWidget* host) {
        // Only visible toasts count, so toasts that have already been hidden are left out.
        QStringList out;
        for (auto* t : host->findChildren<AppToast*>())
            if (t->isVisible()) out << t->message();
        return out;
    }
};

}  // namespace

// Editing controls follow the role, while the diagnostics tab prints for every role, logged out
// included.
TEST_F(DevicePagesTest, ConfigurationNeedsAnAdminOrManagerWhileDiagnosticsServeEveryone) {
    FakeNetworkPrinter device;
    // The link is made once, before the loop, so every role sees a linked printer; the connect
    // opens one connection and closes it.
    ASSERT_TRUE(runTask(printer->connectNetworkPrinter("127.0.0.1", device.port())));
    ASSERT_TRUE(device.waitForClosed(1));
    struct Case {
        Who who;
        bool edits;
    };
    // Counts connections the fake device has seen closed. It starts at 1 for the link, and each
    // case's test page adds one, so the admin case waits for the fifth connection and reads index
    // 4.
    std::size_t jobs = 1;
    for (const Case c : {Case{Who::nobody, false}, Case{Who::regular, false}, Case{Who::manager, true},
                         Case{Who::admin, true}}) {
        SCOPED_TRACE(int(c.who));
        loginAs(c.who);
        // A fresh page for each role, because the role is read while the page is built and shown.
        PrinterSettingsScreen page(*printer, *provider);
        show(&page);
        for (auto* chip : page.findChildren<ChoiceChip*>()) EXPECT_EQ(chip->isEnabled(), c.edits) << chip->text().toStdString();
        for (auto* toggle : page.findChildren<ToggleSwitch*>()) EXPECT_EQ(toggle->isEnabled(), c.edits);
        EXPECT_EQ(page.ipField()->isEnabled(), c.edits);
        EXPECT_EQ(page.portField()->isEnabled(), c.edits);
        EXPECT_EQ(button<QPushButton>(&page, "ESTABLISH NETWORK LINK")->isEnabled(), c.edits);
        // Linked, with an address saved: only an editor is offered the reset.
        EXPECT_EQ(button<QPushButton>(&page, "RESET CONFIGURATION")->isVisible(), c.edits);

        // Tab 1 is the diagnostics tab.
        page.setCurrentTab(1);
        processEvents(5);
        for (const char* text : {"GENERATE SYSTEM TEST PAGE", "PRINT MOCKUP TRANSACTION", "PRINT HARDWARE MAP"})
            EXPECT_TRUE(button<QPushButton>(&page, text)->isEnabled()) << text;
        QTest::mouseClick(button<QPushButton>(&page, "GENERATE SYSTEM TEST PAGE"), Qt::LeftButton);
        ASSERT_TRUE(device.waitForClosed(++jobs));
        // connections[jobs - 1] is the connection that just closed, so each case checks its own
        // print.
        EXPECT_TRUE(device.connections[jobs - 1].bytes.contains("*** ESC/POS TEST PAGE ***"));
    }
}

TEST_F(DevicePagesTest, NetworkLinkReadsTheFieldsAsTyped) {
    loginAs(Who::admin);
    PrinterSettingsScreen page(*printer, *provider);
    show(&page);
    // A fresh configuration: Bluetooth (not offered), so no chip but the paper's is selected;
    // the IP field holds a real address.
    EXPECT_EQ(page.ipField()->text(), "192.168.1.100");
    EXPECT_EQ(page.portField()->text(), "9100");
    // Only visible chips are checked; 58MM is excluded as the one selected paper chip.
    for (auto* chip : page.findChildren<ChoiceChip*>())
        if (chip->isVisible() && chip->text() != "58MM") {
            EXPECT_FALSE(chip->isSelected()) << chip->text().toStdString();
        }
    EXPECT_TRUE(button<QPushButton>(&page, "SCAN FOR DEVICES")->isVisible());
    EXPECT_FALSE(button<QPushButton>(&page, "RESET CONFIGURATION")->isVisible());

    QTest::mouseClick(button<ChoiceChip>(&page, "NETWORK (LAN)"), Qt::LeftButton);
    processEvents(5);
    EXPECT_EQ(printer->config.type, PrinterType::network);
    // isConnecting is still false after the click, so selecting the type saves it and does not
    // start a link.
    EXPECT_FALSE(printer->isConnecting);  // choosing a type only stores it
    ASSERT_TRUE(button<QPushButton>(&page, "ESTABLISH NETWORK LINK")->isVisible());
    EXPECT_FALSE(button<QPushButton>(&page, "SCAN FOR DEVICES")->isVisible());

    // The printer on a free port of a loopback address (what a port that is no number reads as
    // is the rules' test).
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    QByteArray received;
    // Every accepted socket appends what it reads to received; both the listener and received
    // outlive the link, so the captures stay valid.
    QObject::connect(&listener, &QTcpServer::newConnection, [&] {
        QTcpSocket* s = listener.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, [&received, s] { received += s->readAll(); });
    });
    const QString port = QString::number(listener.serverPort());
    page.ipField()->controller()->setText("127.0.0.1");
    // The port is typed with spaces around it; config.port still equals the number, so the link
    // trims the text before parsing it.
    page.portField()->controller()->setText(" " + port + " ");
    QTest::mouseClick(button<QPushButton>(&page, "ESTABLISH NETWORK LINK"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return printer->isConnected; }));
    EXPECT_EQ(printer->connectedPrinterName, "127.0.0.1:" + port);
    EXPECT_EQ(printer->config.port, listener.serverPort());
    // Waits until exactly these two bytes have arrived, so any extra bytes sent on linking would
    // make the wait time out.
    ASSERT_TRUE(waitFor([&] { return received == QByteArray::fromHex("1b40"); }));
    processEvents(10);
    EXPECT_TRUE(button<QPushButton>(&page, "RESET CONFIGURATION")->isVisible());

    // The link saved its address; the fields keep what was typed while the page lives.
    EXPECT_EQ(page.portField()->text(), " " + port + " ");
    QTest::mouseClick(button<QPushButton>(&page, "RESET CONFIGURATION"), Qt::LeftButton);
    // Reset both unlinks and returns the type to Bluetooth, which brings back the scan button.
    ASSERT_TRUE(waitFor([&] { return !printer->isConnected && printer->config.type == PrinterType::bluetooth; }));
    processEvents(10);
    EXPECT_TRUE(button<QPushButton>(&page, "SCAN FOR DEVICES")->isVisible());
    EXPECT_FALSE(button<QPushButton>(&page, "RESET CONFIGURATION")->isVisible());
}

TEST_F(DevicePagesTest, UnlinkedDiagnosticsAreDisabledAndTheCardShowsTheSavedConfiguration) {
    loginAs(Who::admin);
    PrinterSettingsScreen page(*printer, *provider);
    show(&page);
    page.setCurrentTab(1);
    processEvents(5);
    // Without a link, every diagnostic action is disabled.
    for (const char* text : {"GENERATE SYSTEM TEST PAGE", "PRINT MOCKUP TRANSACTION", "PRINT HARDWARE MAP"})
        EXPECT_FALSE(button<QPushButton>(&page, text)->isEnabled()) << text;
    QStringList labels;
    for (auto* l : page.findChildren<QLabel*>())
        if (l->isVisible()) labels << l->text();
    // The saved-configuration card shows placeholders for an address that was never set and a
    // connection that never happened.
    EXPECT_TRUE(labels.contains("SAVED CONFIGURATION"));
    EXPECT_TRUE(labels.contains("Not set"));
    EXPECT_TRUE(labels.contains("Never"));

    // A scan started elsewhere shows on this page's scan button.
    page.setCurrentTab(0);
    // A scan started elsewhere is simulated by setting the flag and emitting changed. The checks
    // follow the emit with no event processing, so the page updates inside the emit itself.
    printer->isScanning = true;
    emit printer->changed();
    EXPECT_TRUE(button<QPushButton>(&page, "SCANNING...") != nullptr);
    EXPECT_FALSE(button<QPushButton>(&page, "SCANNING...")->isEnabled());
    printer->isScanning = false;
    emit printer->changed();
    EXPECT_TRUE(button<QPushButton>(&page, "SCAN FOR DEVICES")->isEnabled());
}

// The symbols drawn beside the actions follow a theme switch while the page is open, not only
// the next change of the printer's state.
TEST_F(DevicePagesTest, AThemeSwitchRedrawsTheActionSymbols) {
    // The test starts from light, so the first switch in the loop, to dark, is a real change.
    ThemeProvider::instance().setAppTheme(AppTheme::light);
    loginAs(Who::admin);
    // Setting the flag directly enables the diagnostic buttons without a real link.
    printer->isConnected = true;
    PrinterSettingsScreen page(*printer, *provider);
    show(&page);
    page.setCurrentTab(1);
    processEvents(5);
    QPushButton* map = button<QPushButton>(&page, "PRINT HARDWARE MAP");
    ASSERT_TRUE(map && map->isEnabled());
    // The colour of the symbol's solid middle.
    const auto symbol = [](const QPushButton* b) {
        const QImage image = b->icon().pixmap(QSize(20, 20)).toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).alpha() == 255) return image.pixelColor(x, y);
        return QColor();
    };
    // Light comes last, so the app theme ends where the test set it.
    for (AppTheme theme : {AppTheme::dark, AppTheme::midnight, AppTheme::brilliantDeepOrange, AppTheme::light}) {
        SCOPED_TRACE(std::string(EnumTraits<AppTheme>::names[size_t(theme)]));
        ThemeProvider::instance().setAppTheme(theme);
        processEvents(5);
        const QColor want = Look::roles().primaryText;
        const QColor got = symbol(map);
        // Allows a difference of up to 3 per channel; for example, want #202020 and got #222221
        // differ by at most 2, so the check passes.
        EXPECT_LE(std::max({std::abs(got.red() - want.red()), std::abs(got.green() - want.green()),
                            std::abs(got.blue() - want.blue())}),
                  3)
            << got.name().toStdString() << " instead of " << want.name().toStdString();
    }
}

TEST_F(DevicePagesTest, SerialPortsBecomeCardsThatLinkThroughTheService) {
    loginAs(Who::manager);
    // The type and baud rate are set before the page is built, so the page opens on the serial
    // section with 19200 selected.
    printer->config.type = PrinterType::serial;
    printer->config.baudRate = 19200;
    PrinterSettingsScreen page(*printer, *provider);
    show(&page);
    EXPECT_TRUE(button<ChoiceChip>(&page, "19200")->isSelected());
    QTest::mouseClick(button<ChoiceChip>(&page, "115200"), Qt::LeftButton);
    // The baud chip writes to the config at once, with no event processing in between.
    EXPECT_EQ(printer->config.baudRate, 115200);

    printer->serialPorts = {"/dev/ttyS0", "/dev/ttyUSB0"};
    emit printer->changed();
    processEvents(5);
    QList<DeviceCard*> cards;
    // Cards are counted only while visible, and they keep the order of serialPorts.
    for (auto* card : page.findChildren<DeviceCard*>())
        if (card->isVisible()) cards << card;
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0]->title(), "/dev/ttyS0");
    // The subtitle shows the baud rate chosen above, not the 19200 it started with.
    EXPECT_EQ(cards[1]->subtitle(), "Baud: 115200");
    printer->isConnecting = true;
    emit printer->changed();
    // While a link is in progress, a card's connect button is disabled.
    EXPECT_FALSE(cards[0]->connectButton()->isEnabled());
    printer->isConnecting = false;
    emit printer->changed();
    EXPECT_TRUE(cards[0]->connectButton()->isEnabled());
}

TEST_F(DevicePagesTest, TopologyReportNeedsALinkedPrinter) {
    loginAs(Who::admin);
    FakeNetworkPrinter device;
    HardwareConfigTab tab(*printer, *scale, *provider);
    show(&tab);
    QTest::mouseClick(tab.printButton(), Qt::LeftButton);
    // Printing the map while unlinked gives exactly one visible toast, shown for 4000 ms, and
    // tries no link.
    EXPECT_EQ(toastTexts(&tab), QStringList{"Printer offline"});
    auto* toast = tab.findChild<AppToast*>();
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->durationMs(), 4000);
    EXPECT_FALSE(printer->isConnecting);  // no link is tried
    // The wait gives any stray connection time to reach the device before the list is checked.
    processEvents(50);
    EXPECT_TRUE(device.connections.empty());

    ASSERT_TRUE(runTask(printer->connectNetworkPrinter("127.0.0.1", device.port())));
    ASSERT_TRUE(device.waitForClosed(1));
    QTest::mouseClick(tab.printButton(), Qt::LeftButton);
    // Connection 1 was the link, so the report arrives on the second connection, at index 1.
    ASSERT_TRUE(device.waitForClosed(2));
    const QByteArray report = device.connections[1].bytes;
    for (const char* text : {"SYSTEM HARDWARE MAP", "--- PRINTER BUS ---", "Type: NETWORK", "Addr: 127.0.0.1", "Type: N/A",
                             "Status: OFFLINE"})
        EXPECT_TRUE(report.contains(text)) << text;
}

TEST_F(DevicePagesTest, LineEditorsWriteAtOnceAndLeaveTheFieldBeingTypedIn) {
    loginAs(Who::admin);
    HardwareConfigTab tab(*printer, *scale, *provider);
    show(&tab);
    // Five header and five footer editors, one for each receipt line.
    ASSERT_EQ(tab.headerEditors().size(), 5);
    ASSERT_EQ(tab.footerEditors().size(), 5);
    ReceiptLineEditor* first = tab.headerEditors()[0];
    auto* edit = qobject_cast<QLineEdit*>(first->textField()->editor());
    ASSERT_TRUE(edit);
    // The window must be active for setFocus to give the editor real focus, which the later checks
    // depend on.
    tab.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tab));
    edit->setFocus();
    ASSERT_TRUE(first->textField()->hasEditorFocus());
    QTest::keyClicks(edit, "FRESH");
    // Each keystroke writes to the config at once, and the cursor stays at the end, position 5,
    // after five characters.
    EXPECT_EQ(printer->config.headers[0].content, "FRESH");
    EXPECT_EQ(edit->cursorPosition(), 5);
    // A notification while typing (the scale ticks) leaves the text and cursor alone.
    edit->setCursorPosition(2);
    emit scale->changed();
    emit printer->changed();
    EXPECT_EQ(edit->text(), "FRESH");
    EXPECT_EQ(edit->cursorPosition(), 2);
    // The typed text has also been saved to the database under the printer_config_v6 key.
    const auto stored = DatabaseService::instance().getHardwareConfig("printer_config_v6");
    ASSERT_TRUE(stored);
    EXPECT_EQ(PrinterConfig::fromJson(parseJson(*stored)).headers[0].content, "FRESH");

    // BOLD of the third footer sets only that line's bold.
    QTest::mouseClick(tab.footerEditors()[2]->boldBox(), Qt::LeftButton);
    EXPECT_TRUE(printer->config.footers[2].isBold);
    // The line's enabled flag stays false, so ticking BOLD changes nothing else on that line.
    EXPECT_FALSE(printer->config.footers[2].isEnabled);
    QComboBox* size = tab.footerEditors()[2]->sizeBox();
    ASSERT_EQ(size->count(), 3);
    EXPECT_EQ(size->itemText(0), "1X");
    EXPECT_EQ(size->itemText(2), "3X");

    // A replaced configuration is shown by the editors that are not being typed in.
    PrinterConfig other;
    other.footers[0].content = "Karibu tena";
    // Footer 0's editor shows the new text, and footer 2's bold box takes the replacement's
    // unbolded value.
    printer->updateConfig(other);
    EXPECT_EQ(tab.footerEditors()[0]->textField()->text(), "Karibu tena");
    EXPECT_FALSE(tab.footerEditors()[2]->boldBox()->isChecked());
}

TEST_F(DevicePagesTest, LineEditorsAreReadOnlyWithoutTheEditingRight) {
    // Both roles without the editing right get the same result; each loop pass builds its own tab
    // after logging in.
    for (Who who : {Who::nobody, Who::regular}) {
        loginAs(who);
        HardwareConfigTab tab(*printer, *scale, *provider);
        show(&tab);
        for (ReceiptLineEditor* editor : tab.headerEditors() + tab.footerEditors()) {
            EXPECT_FALSE(editor->textField()->isEnabled());
            EXPECT_FALSE(editor->enabledBox()->isEnabled());
            EXPECT_FALSE(editor->boldBox()->isEnabled());
            EXPECT_FALSE(editor->sizeBox()->isEnabled());
        }
        // Printing the map stays open to every role.
        EXPECT_TRUE(tab.printButton()->isEnabled());
    }
}

// Pictures of both pages for a person to look at: written only when KALVORO_SCREENSHOT_DIR
// names a folder. With KALVORO_TRY_PRINTER_PORT the page links a printer listening on that
// loopback port through its own fields and prints the test page and the sample receipt there.
TEST_F(DevicePagesTest, Screenshots) {
    const QString dir = qEnvironmentVariable("KALVORO_SCREENSHOT_DIR");
    // Without a folder the test is skipped, not failed.
    if (dir.isEmpty()) GTEST_SKIP() << "KALVORO_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    ThemeStyle::apply(ThemeProvider::instance().themeData());
    loginAs(Who::admin);
    FakeNetworkPrinter device;
    // Reads 0 when the variable is unset or not a number, and 0 selects the fake device.
    const int tryPort = qEnvironmentVariableIntValue("KALVORO_TRY_PRINTER_PORT");
    PrinterSettingsScreen page(*printer, *provider);
    show(&page);
    page.grab().save(dir + "/printer_fresh.png");
    QTest::mouseClick(button<ChoiceChip>(&page, "NETWORK (LAN)"), Qt::LeftButton);
    page.ipField()->controller()->setText("127.0.0.1");
    page.portField()->controller()->setText(QString::number(tryPort ? tryPort : device.port()));
    QTest::mouseClick(button<QPushButton>(&page, "ESTABLISH NETWORK LINK"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return printer->isConnected; }));
    processEvents(100);
    page.grab().save(dir + "/printer_network_linked.png");
    page.setCurrentTab(1);
    processEvents(50);
    QTest::mouseClick(button<QPushButton>(&page, "GENERATE SYSTEM TEST PAGE"), Qt::LeftButton);
    processEvents(30);
    page.grab().save(dir + "/printer_diagnostics_printing.png");
    // Each print must finish before the next button press, with up to 5000 ms allowed.
    ASSERT_TRUE(waitFor([&] { return !printer->isPrinting; }, 5000));
    QTest::mouseClick(button<QPushButton>(&page, "PRINT MOCKUP TRANSACTION"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !printer->isPrinting; }, 5000));
    // The link, the test page and the mockup: each connection has ended before the picture.
    if (!tryPort) { ASSERT_TRUE(device.waitForClosed(3, 10000)); }
    // The last pictures wait for the page to settle, so they are not taken mid-repaint.
    waitForSettled(&page);
    page.grab().save(dir + "/printer_diagnostics.png");
    page.resize(1600, 900);
    processEvents(50);
    page.grab().save(dir + "/printer_diagnostics_1600.png");

    printer->config.headers[0] = ReceiptLine{"MAMA NJERI BUTCHERY", true, true, 2};
    printer->config.headers[1] = ReceiptLine{"Tel 0712 345 678", true, false, 1};
    printer->config.footers[0] = ReceiptLine{"Asante! Karibu tena", true, false, 1};
    // The direct edits are pushed through updateConfig, so they are saved and announced before the
    // tab is built.
    printer->updateConfig(printer->config);
    HardwareConfigTab tab(*printer, *scale, *provider);
    show(&tab);
    processEvents(50);
    tab.grab().save(dir + "/hardware_map.png");
    QTest::mouseClick(tab.printButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !printer->isPrinting; }, 5000));
    // The map's page has reached the printer before it goes away.
    if (!tryPort) { ASSERT_TRUE(device.waitForClosed(4, 10000)); }
}
