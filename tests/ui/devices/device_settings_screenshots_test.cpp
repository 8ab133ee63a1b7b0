/*
 * Writes PNG pictures of the device settings pages for a person to compare, and skips unless the
 * screenshot folder variable names a folder. Both tests wait for the inventory store, log in, and
 * fill a PrinterTestProvider and a ScaleTestProvider with fixed ports and addresses. They then
 * build each page, resize and show it, let events run and grab it into the folder. The label
 * printer page's template lister is a static hook, so each test sets it before building pages and
 * clears it at the end. Each test resets the inventory singleton last, so later tests start from a
 * fresh store.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTabBar>

#include "providers/devices/label_designer_provider.h"
#include "providers/devices/printer_test_provider.h"
#include "providers/devices/scale_test_provider.h"
#include "providers/shell/theme_provider.h"
#include "providers/store/inventory_provider.h"
#include "screens/devices/hardware_config_tab.h"
#include "screens/devices/label_designer_screen.h"
#include "screens/devices/label_printer_settings_screen.h"
#include "screens/devices/printer_settings_screen.h"
#include "screens/devices/scale_test_screen.h"
#include "services/devices/serial_scale_channel.h"
#include "testlib/test_env.h"
#include "widgets/theme_style.h"

// Pictures of the two device pages for a person to look at: written only when
// KALVORO_SCREENSHOT_DIR names a folder. With KALVORO_SCALE_PTY naming a pseudo-terminal the
// scale page links slot 1 to it over the real serial channel and waits for frames written there.
TEST(DeviceSettingsScreenshots, BothPages) {
    const QString dir = qEnvironmentVariable("KALVORO_SCREENSHOT_DIR");
    // GTEST_SKIP reports the test as skipped, so a run without a folder writes nothing and does
    // not count as a pass.
    if (dir.isEmpty()) GTEST_SKIP() << "KALVORO_SCREENSHOT_DIR not set";
    // mkpath also creates missing parent folders, and does nothing when the folder already exists.
    QDir().mkpath(dir);
    TestEnv env;
    ThemeProvider::instance().setAppTheme(AppTheme::brilliantDeepOrange);
    // The style takes the theme data after the theme is set, and before any page exists, so every
    // page is built in that look.
    ThemeStyle::apply(ThemeProvider::instance().themeData());
    auto& store = InventoryProvider::instance();
    // The store may still be initialising: the loop below polls it in short steps for up to 3 s,
    // and the login then asserts it was ready.
    QElapsedTimer t;
    t.start();
    while (!store.isInitialized() && t.elapsed() < 3000) processEvents(5);
    // An ASSERT ends the test here if the login fails, before any picture is written.
    ASSERT_TRUE(store.login("1234"));

    PrinterTestProvider printers(PrinterTestProvider::Timing(), false);
    printers.labelConfig.type = PrinterType::network;
    printers.labelConfig.address = "192.168.1.50";
    printers.serialPorts = {"/dev/ttyS0", "/dev/ttyUSB0"};
    // The lister is static and outlives every page, so it is given two fixed entries here and
    // cleared again once the page is gone.
    LabelPrinterSettingsScreen::setTemplateLister(
        [] { return QList<std::pair<QString, QString>>{{"3", "Butchery 60x40"}, {"2", "Shelf price"}}; });
    {
        // The page lives in its own block, so it is destroyed before the lister is cleared and
        // before the scale page is built.
        LabelPrinterSettingsScreen page(printers);
        page.resize(1280, 800);
        page.show();
        processEvents(100);
        page.grab().save(dir + "/label_printer_config.png");
        // Switching the tab bar to index 1 shows the second tab, saved as the diagnostics picture.
        page.tabBar()->setCurrentIndex(1);
        processEvents(50);
        page.grab().save(dir + "/label_printer_diagnostics.png");
    }
    LabelPrinterSettingsScreen::setTemplateLister({});

    ScaleTestProvider scales;
    const QString pty = qEnvironmentVariable("KALVORO_SCALE_PTY");
    // The serial channel is registered only for a pseudo-terminal run; the matching shutdown at
    // the end is guarded by the same test.
    if (!pty.isEmpty()) SerialScaleService::instance().registerChannel();
    // The lister captures the path by value: with a pseudo-terminal it offers only that port, so
    // the scan below lists exactly it, and otherwise it offers two fixed device names.
    scales.setPortLister([pty] { return pty.isEmpty() ? QStringList{"/dev/ttyS0", "/dev/ttyUSB0"} : QStringList{pty}; });
    scales.setTiming({100000, 1, 1, 1});
    scales.start();
    // The parsing method is chosen only for the pseudo-terminal run, after start().
    if (!pty.isEmpty()) scales.setParsingMethod(ScaleParsingMethod::method2);
    ScaleTestScreen page(scales, printers);
    page.resize(1280, 800);
    page.show();
    processEvents(50);
    // runTask waits for the port scan to finish, so the serial tab already shows its port list
    // when grabbed.
    runTask(scales.scanUartPorts());
    if (!pty.isEmpty()) {
        // After connecting, 6 s of event processing in short steps give the frames written to the
        // pseudo-terminal time to arrive; the logged weight and stable flag let a run be checked
        // without opening the picture.
        runTask(page._connectWithFeedback(pty));
        t.restart();
        while (t.elapsed() < 6000) processEvents(20);
        qInfo().noquote() << "weight shown:" << scales.netWeight() << "stable:" << scales.isStable();
    }
    processEvents(100);
    page.grab().save(dir + "/scale_serial.png");
    page.tabBar()->setCurrentIndex(1);
    processEvents(50);
    page.grab().save(dir + "/scale_config.png");
    if (!pty.isEmpty()) SerialScaleService::instance().shutdown();
    InventoryProvider::resetInstanceForTests();
}

// Every device page in the four themes people compare most, at 1280x800 and 1920x1080, to lay beside the
// settings pages: the receipt and label printers linked (their maps lit), the scale page with
// its ports listed, the hardware map and the designer with a label on it.
TEST(DeviceSettingsScreenshots, EveryPageInFourThemes) {
    // Same skip rule as the first test: no folder, no pictures.
    const QString dir = qEnvironmentVariable("KALVORO_SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "KALVORO_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    TestEnv env;
    auto& store = InventoryProvider::instance();
    QElapsedTimer t;
    t.start();
    while (!store.isInitialized() && t.elapsed() < 3000) processEvents(5);
    ASSERT_TRUE(store.login("1234"));
    // The theme found at the start is restored after the loops, since the theme provider is a
    // shared instance.
    const AppTheme before = ThemeProvider::instance().currentTheme();

    PrinterTestProvider printers(PrinterTestProvider::Timing(), false);
    printers.config.type = PrinterType::network;
    printers.config.address = "192.168.1.40";
    // Both printers are marked linked, so their pages and the hardware map draw the connected
    // state.
    printers.isConnected = true;
    printers.labelConfig.type = PrinterType::network;
    printers.labelConfig.address = "192.168.1.50";
    printers.isLabelConnected = true;
    printers.serialPorts = {"/dev/ttyS0", "/dev/ttyUSB0"};
    LabelPrinterSettingsScreen::setTemplateLister(
        [] { return QList<std::pair<QString, QString>>{{"3", "Butchery 60x40"}, {"2", "Shelf price"}}; });
    ScaleTestProvider scales;
    scales.setPortLister([] { return QStringList{"/dev/ttyS0", "/dev/ttyUSB0"}; });
    scales.setTiming({100000, 1, 1, 1});
    scales.start();
    // The ports are scanned once here, and every scale page built in the loops shows that same
    // list.
    runTask(scales.scanUartPorts());
    LabelDesignerProvider designer(false, nullptr);
    // A new template with one text part gives the designer page a label with something on it.
    designer.createNewTemplate();
    designer.addComponent(LabelComponentType::text);

    // The save helper reads this by reference, so the loop must assign it before each picture is
    // taken.
    QSize size;
    // Events run before each grab so the last tab switch or theme change is painted; the file name
    // joins page, theme and size, for example device_scale_config followed by the theme name and
    // _1920x1080.png.
    const auto save = [&](QWidget* w, const QString& name, const QString& theme) {
        processEvents(60);
        w->grab().save(dir + "/" + name + "_" + theme + QStringLiteral("_%1x%2").arg(size.width()).arg(size.height()) + ".png");
    };
    // Two sizes times four themes, with eight pictures each, give 64 files.
    for (const QSize shot : {QSize(1280, 800), QSize(1920, 1080)}) {
        for (AppTheme theme : {AppTheme::light, AppTheme::dark, AppTheme::midnight, AppTheme::brilliantDeepOrange}) {
            size = shot;
            // The theme's name comes from the enum's name table, indexed by the enum value.
            const QString name = QString::fromLatin1(EnumTraits<AppTheme>::names[size_t(theme)]);
            ThemeProvider::instance().setAppTheme(theme);
            {
                // Each page sits in its own block, so at most one page is alive at a time and each
                // one is built under the theme just set.
                PrinterSettingsScreen page(printers, store);
                page.resize(size);
                page.show();
                save(&page, QStringLiteral("device_receipt_printer_config"), name);
                page.setCurrentTab(1);
                save(&page, QStringLiteral("device_receipt_printer_diagnostics"), name);
            }
            {
                // The hardware tab gets its own scale provider, which is never started and is
                // rebuilt on every pass.
                ScaleTestProvider hardwareScale;
                HardwareConfigTab tab(printers, hardwareScale, store);
                tab.resize(size);
                tab.show();
                save(&tab, QStringLiteral("device_hardware_map"), name);
            }
            {
                LabelPrinterSettingsScreen page(printers);
                page.resize(size);
                page.show();
                save(&page, QStringLiteral("device_label_printer_config"), name);
                page.tabBar()->setCurrentIndex(1);
                save(&page, QStringLiteral("device_label_printer_diagnostics"), name);
            }
            {
                ScaleTestScreen page(scales, printers);
                page.resize(size);
                page.show();
                save(&page, QStringLiteral("device_scale_serial"), name);
                page.tabBar()->setCurrentIndex(1);
                save(&page, QStringLiteral("device_scale_config"), name);
            }
            {
                // The context passes the shared designer and printers, a fixed name callback and a
                // rights callback that always answers true, so the designer opens with editing
                // allowed.
                LabelDesignerScreen page(LabelDesignerContext{&designer, &printers, [] { return QStringLiteral("Duka"); },
                                                              [] { return true; }});
                page.resize(size);
                page.show();
                save(&page, QStringLiteral("device_label_designer"), name);
            }
        }
    }
    ThemeProvider::instance().setAppTheme(before);
    // The static template lister is cleared after the last label printer page is gone, and only
    // then is the store singleton reset.
    LabelPrinterSettingsScreen::setTemplateLister({});
    InventoryProvider::resetInstanceForTests();
}
