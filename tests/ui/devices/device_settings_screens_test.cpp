/*
 * Widget tests for the label printer settings page and the scale test page, run against a fresh
 * store. The shared fixture owns the test environment, a printer state object and the page
 * currently shown. Showing a new page deletes the previous one, and the page is deleted before the
 * state objects it refers to. The label tests feed the template list through an injected lister.
 * The scale tests answer the scale's native method channel, supply a one-port lister and replace
 * the file dialogs. The tests drive each page the way a user would, through key clicks, mouse
 * clicks and combo activations. They then check the stored configuration, the widget states, the
 * colours after a theme switch and the dialogs or toasts the page produces.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <cstdlib>
#include <QComboBox>
#include <QDir>
#include <QTabWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include "platform/method_channel.h"
#include "providers/devices/label_designer_provider.h"
#include "providers/devices/label_printer_settings_rules.h"
#include "providers/devices/printer_test_provider.h"
#include "providers/devices/scale_test_provider.h"
#include "providers/shell/theme_provider.h"
#include "providers/store/inventory_provider.h"
#include "screens/devices/label_designer_panels.h"
#include "screens/devices/label_designer_screen.h"
#include "screens/devices/label_printer_settings_screen.h"
#include "screens/devices/scale_config_tab.h"
#include "screens/devices/scale_test_screen.h"
#include "services/database/database_service.h"
#include "services/logger_service.h"
#include "testlib/test_env.h"
#include "ui/shown_text.h"
#include "widgets/app_alert.h"
#include "widgets/app_dialog.h"
#include "widgets/look.h"

namespace {

// Processes events until done() holds or ms milliseconds pass. It returns a fresh done(), so a
// condition that becomes true right at the deadline still counts.
template <typename F>
bool waitUntil(F done, int ms = 3000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) processEvents(5);
    return done();
}

// The only port the scale fixture's lister reports. Port card titles and the port-in-use failure
// text are compared against it.
const QString kPort = QStringLiteral("/dev/ttyFAKE0");

// A fresh store with a cashier of the asked role logged in (or nobody), and the two device
// state objects of the pages made for the test.
struct DevicePagesTest : ::testing::Test {
    // Declared first, so the environment outlives the printer state and the page during member
    // destruction.
    TestEnv env;
    std::unique_ptr<PrinterTestProvider> printers;
    std::unique_ptr<QWidget> page;

    DevicePagesTest() {
        LoggerService::resetForTests();
        ThemeProvider::instance().setAppTheme(AppTheme::light);
        PrinterTestProvider::Timing timing;
        printers = std::make_unique<PrinterTestProvider>(timing, false);
    }
    ~DevicePagesTest() override {
        // The page was built around *printers, so it is deleted before the printer state object.
        page.reset();
        printers.reset();
        InventoryProvider::resetInstanceForTests();
        processEvents();
        LoggerService::resetForTests();
    }
    // Waits up to 3 s for the store to initialize. A timeout is recorded as a failure, but the
    // store is still returned.
    InventoryProvider& store() {
        auto& s = InventoryProvider::instance();
        EXPECT_TRUE(waitUntil([&] { return s.isInitialized(); }));
        return s;
    }
    // "admin" logs in the store's Admin, "regular" a cashier, anything else nobody.
    void loginAs(const QString& role) {
        // Makes sure the store has initialized before any login attempt.
        store();
        if (role == "admin") {
            ASSERT_TRUE(store().login("1234"));
        } else if (role == "regular") {
            Cashier c;
            c.name = "Joe";
            c.pin = "4321";
            c.role = CashierRole::regular;
            // The regular cashier is written straight to the database, then logged in with its
            // PIN.
            DatabaseService::instance().insertCashier(c);
            ASSERT_TRUE(store().login("4321"));
        }
        processEvents(10);
    }
    template <typename W>
    W* show(W* widget, QSize size = {1280, 800}) {
        page.reset(widget);
        widget->resize(size);
        widget->show();
        processEvents(20);
        return widget;
    }
    // Messages of all visible toasts under the page, in findChildren order.
    QStringList toasts() const {
        QStringList out;
        for (auto* t : page->findChildren<AppToast*>())
            if (t->isVisible()) out << t->message();
        return out;
    }
    AppDialog* dialog() const {
        AppDialog* last = nullptr;
        for (auto* d : page->findChildren<AppDialog*>())
            if (d->isVisible()) last = d;
        return last;
    }
    // First push button whose text equals the argument exactly, or null if there is none.
    static QPushButton* button(QWidget* in, const QString& text) {
        for (auto* b : in->findChildren<QPushButton*>())
            if (b->text() == text) return b;
        return nullptr;
    }
    // Finds a label with exactly this caption and returns the first line edit under the label's
    // parent. This only works when a caption and its edit share a parent widget. Returns null when
    // no caption matches or no edit is found.
    static QLineEdit* field(QWidget* in, const QString& caption) {
        for (auto* l : in->findChildren<QLabel*>())
            if (l->text() == caption)
                if (auto* e = l->parentWidget()->findChild<QLineEdit*>()) return e;
        return nullptr;
    }
    // Clears the field with select-all and backspace, then types the text key by key. Each key
    // goes through the field's own input handling as real typing would, which setText would
    // bypass.
    static void retype(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }
};

// Compares red, green and blue within the tolerance and ignores alpha. It allows for small
// rounding in rendered or blended colours.
bool sameColour(const QColor& a, const QColor& b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}
// The colour a widget's text is drawn in.
QColor ink(const QWidget* w) { return w->palette().color(w->foregroundRole()); }
QLabel* labelWithText(QWidget* in, const QString& text) {
    for (auto* l : in->findChildren<QLabel*>())
        if (l->text() == text) return l;
    return nullptr;
}
// The themes a switch goes through while a page stays open: each differs from the one before.
const AppTheme kSwitches[] = {AppTheme::dark, AppTheme::midnight, AppTheme::brilliantDeepOrange, AppTheme::light};

// ---- Label printer page ----

struct LabelPageTest : DevicePagesTest {
    // The lister reads this member on every call, so a test changes it before opening the page or
    // before announcing a designer change.
    QList<std::pair<QString, QString>> templates;
    LabelPageTest() {
        LabelPrinterSettingsScreen::setTemplateLister([this] { return templates; });
    }
    // Clears the injected lister so the page stops calling into this destroyed fixture.
    ~LabelPageTest() override { LabelPrinterSettingsScreen::setTemplateLister({}); }
    LabelPrinterSettingsScreen* open(QSize size = {1280, 800}) {
        auto* screen = show(new LabelPrinterSettingsScreen(*printers), size);
        processEvents(20);
        return screen;
    }
    // Rows of the page's hardware map as "caption=value" strings. The page must contain a MapRows
    // widget.
    QStringList mapRows(LabelPrinterSettingsScreen* s) {
        QStringList out;
        for (const auto& r : s->findChild<deviceparts::MapRows*>()->rows()) out << r.caption + "=" + r.value;
        return out;
    }
    // First choice chip whose text equals the label, or null if there is none.
    static deviceparts::ChoiceChip* chip(QWidget* in, const QString& label) {
        for (auto* c : in->findChildren<deviceparts::ChoiceChip*>())
            if (c->text() == label) return c;
        return nullptr;
    }
};

TEST_F(LabelPageTest, DimensionFieldsStoreWhatReadsAndNothingElse) {
    loginAs("admin");
    auto* s = open();
    QLineEdit* width = field(s, "WIDTH (MM)");
    QLineEdit* dpi = field(s, "DPI");
    ASSERT_TRUE(width && dpi);
    EXPECT_EQ(width->text(), "60.0");
    EXPECT_EQ(dpi->text(), "203");

    // The new width is stored at once, both in the live configuration and in the database record
    // under "label_printer_config_v1". It also shows in the map row as 62.5x40.0mm, with 40.0
    // being the default height.
    retype(width, "62.5");
    EXPECT_EQ(printers->labelConfig.labelWidth, 62.5);
    EXPECT_TRUE(mapRows(s).contains("LABEL SIZE=62.5x40.0mm @ 203 DPI"));
    const auto saved = DatabaseService::instance().getHardwareConfig("label_printer_config_v1");
    ASSERT_TRUE(saved);
    EXPECT_EQ(PrinterConfig::fromJson(parseJson(*saved)).labelWidth, 62.5);
    // Emptying the field stores nothing.
    width->selectAll();
    QTest::keyClick(width, Qt::Key_Backspace);
    EXPECT_EQ(width->text(), "");
    EXPECT_EQ(printers->labelConfig.labelWidth, 62.5);

    retype(dpi, "300.5");  // a whole number: the point never reaches the field
    EXPECT_EQ(printers->labelConfig.dpi, 300);
    EXPECT_EQ(dpi->text(), "300");
    retype(field(s, "OFFSET (MM)"), "-2");
    EXPECT_EQ(printers->labelConfig.verticalOffset, -2);

    // Keys that make no number never reach a field; a size is never below zero.
    struct Case {
        const char* caption;
        const char* typed;
        const char* held;
    };
    // Traced from the cases: in "6x2e5" only the digits survive, giving 625. In "-4,5.5.0" the
    // minus, the comma and the second point are dropped, giving 45.50. DPI keeps three digits, so
    // 99999 becomes 999. "--1.5mm" keeps one leading minus, giving -1.5. The port drops letters,
    // so 91o0x0 becomes 9100, and it stops at 7000 for 70000.
    for (const Case c : {Case{"WIDTH (MM)", "6x2e5", "625"}, Case{"HEIGHT (MM)", "-4,5.5.0", "45.50"},
                         Case{"DPI", "99999", "999"}, Case{"OFFSET (MM)", "--1.5mm", "-1.5"},
                         Case{"PORT", "91o0x0", "9100"}, Case{"PORT", "70000", "7000"}}) {
        SCOPED_TRACE(std::string(c.caption) + " " + c.typed);
        QLineEdit* edit = field(s, c.caption);
        ASSERT_NE(edit, nullptr);
        retype(edit, c.typed);
        EXPECT_EQ(edit->text(), c.held);
    }
    // The stored configuration follows the held texts, so the width really becomes 625 mm.
    EXPECT_EQ(printers->labelConfig.labelWidth, 625);
    EXPECT_EQ(printers->labelConfig.labelHeight, 45.5);
    EXPECT_EQ(printers->labelConfig.dpi, 999);
    EXPECT_EQ(printers->labelConfig.verticalOffset, -1.5);
}

TEST_F(LabelPageTest, AFieldBeingTypedInIsNeverRewrittenByNotifications) {
    loginAs("admin");
    auto* s = open();
    QLineEdit* height = field(s, "HEIGHT (MM)");
    // The cursor is placed inside the text, so a rewrite of the field would show up as a moved
    // cursor as well as changed text.
    retype(height, "41");
    height->setCursorPosition(1);
    printers->labelConfig.labelHeight = 99;
    printers->updateLabelConfig(printers->labelConfig);  // a change made elsewhere
    processEvents(10);
    EXPECT_EQ(height->text(), "41");
    EXPECT_EQ(height->cursorPosition(), 1);
    // The map row shows the outside change (height 99) even though the field keeps the typed 41.
    EXPECT_TRUE(mapRows(s).contains("LABEL SIZE=60.0x99.0mm @ 203 DPI"));
}

TEST_F(LabelPageTest, ProtocolChipsShowAndHideTheDimensionBlock) {
    loginAs("admin");
    auto* s = open();
    QWidget* width = field(s, "WIDTH (MM)");
    EXPECT_TRUE(width->isVisibleTo(s));
    // Choosing ZPL hides the dimension fields and drops the LABEL SIZE row from the map; choosing
    // TSPL brings the fields back.
    QTest::mouseClick(chip(s, "ZPL (ZEBRA PRINTER)"), Qt::LeftButton);
    EXPECT_EQ(printers->labelConfig.protocol, PrinterProtocol::zpl);
    EXPECT_FALSE(width->isVisibleTo(s));
    EXPECT_FALSE(mapRows(s).join(',').contains("LABEL SIZE"));
    QTest::mouseClick(chip(s, "TSPL (LABEL PRINTER)"), Qt::LeftButton);
    EXPECT_TRUE(width->isVisibleTo(s));
    // A new configuration shows the Bluetooth block with no connection chip chosen.
    EXPECT_TRUE(button(s, "SCAN FOR DEVICES")->isVisibleTo(s));
    for (const char* type : {"NETWORK (LAN)", "SERIAL (UART)", "WINDOWS SYSTEM PRINTER"}) EXPECT_FALSE(chip(s, type)->selected());
}

TEST_F(LabelPageTest, TemplateListShowsTheHintForAStaleIdAndStoresTheChoice) {
    loginAs("admin");
    templates = {{"9", "Shelf"}, {"4", "Deli"}};
    printers->labelConfig.selectedLabelTemplateId = "5";  // deleted meanwhile
    auto* s = open();
    QComboBox* list = s->templateList();
    // Index 0 is always the built-in entry, followed by the lister's templates in the lister's
    // order.
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->itemText(0), "Default Built-in");
    EXPECT_EQ(list->itemText(1), "Shelf");
    // The stored id "5" matches no template, so nothing is selected and the placeholder shows
    // instead.
    EXPECT_EQ(list->currentIndex(), -1);
    EXPECT_EQ(list->placeholderText(), "Select Label Template");
    EXPECT_EQ(printers->labelConfig.selectedLabelTemplateId, QString("5"));  // kept until a choice is made
    EXPECT_FALSE(button(s, "RESET CONFIGURATION")->isVisibleTo(s));

    // Emitting activated stands in for a user choice. Index 2 is the second template, id "4".
    emit list->activated(2);
    EXPECT_EQ(printers->labelConfig.selectedLabelTemplateId, QString("4"));
    EXPECT_EQ(list->currentIndex(), 2);
    emit list->activated(0);
    // Choosing the built-in entry clears the stored id, leaving the optional empty.
    EXPECT_FALSE(printers->labelConfig.selectedLabelTemplateId);
}

TEST_F(LabelPageTest, EmptyTemplateListSaysSo) {
    loginAs("admin");
    auto* s = open();
    QLabel* hint = nullptr;
    for (auto* l : s->findChildren<QLabel*>())
        if (l->text() == "No custom templates found. Create one in the Designer.") hint = l;
    ASSERT_TRUE(hint);
    EXPECT_TRUE(hint->isVisibleTo(s));
    templates = {{"1", "New"}};
    // The page rebuilds its list when the designer announces a change, asking the lister again.
    emit LabelDesignerProvider::instance().changed();  // saved in the designer
    processEvents(10);
    EXPECT_FALSE(hint->isVisibleTo(s));
    EXPECT_EQ(s->templateList()->itemText(1), "New");
}

TEST_F(LabelPageTest, MarginsFollowTheWindowWidth) {
    loginAs("admin");
    // Window width paired with the expected content margin, as the page computes it. Each open()
    // replaces the previous page.
    const std::pair<int, int> cases[] = {{1600, 250}, {1200, 24}, {900, 24}};
    for (auto [width, margin] : cases) {
        auto* s = open({width, 800});
        EXPECT_EQ(s->contentMargin(), margin) << width;
    }
}

TEST_F(LabelPageTest, WithoutTheEditingRightConfigurationIsLockedButDiagnosticsWork) {
    // Runs once as a regular cashier and once with nobody logged in. The label configuration is
    // set again in each pass before the page opens.
    for (const QString role : {"regular", "nobody"}) {
        SCOPED_TRACE(role.toStdString());
        if (role == "regular") loginAs(role);
        else store().logout();
        printers->labelConfig.address = "10.0.0.9";
        printers->labelConfig.type = PrinterType::network;
        auto* s = open();
        EXPECT_FALSE(field(s, "WIDTH (MM)")->isEnabled());
        EXPECT_FALSE(field(s, "IP ADDRESS")->isEnabled());
        EXPECT_FALSE(button(s, "ESTABLISH NETWORK LINK")->isEnabled());
        EXPECT_FALSE(s->templateList()->isEnabled());
        // Greyed out like the other locked fields, not left in the field's own fill.
        const QImage box = s->templateList()->grab().toImage();
        const QColor inside = box.pixelColor(QPoint(6, box.height() / 2) * box.devicePixelRatio());
        const QColor grey = Look::roles().disabled;
        EXPECT_LE(std::max({std::abs(inside.red() - grey.red()), std::abs(inside.green() - grey.green()),
                            std::abs(inside.blue() - grey.blue())}),
                  3)
            << inside.name().toStdString() << " instead of " << grey.name().toStdString();
        // Locked chips ignore the mouse instead of appearing disabled.
        EXPECT_TRUE(chip(s, "ZPL (ZEBRA PRINTER)")->testAttribute(Qt::WA_TransparentForMouseEvents));
        EXPECT_FALSE(button(s, "RESET CONFIGURATION")->isVisibleTo(s));

        EXPECT_TRUE(button(s, "OPEN LABEL DESIGNER")->isEnabled());
        // The test page needs a linked printer. Setting the flag alone changes nothing until
        // changed() is emitted, which the page reacts to.
        EXPECT_FALSE(button(s, "GENERATE LABEL TEST PAGE")->isEnabled());  // not linked
        printers->isLabelConnected = true;
        emit printers->changed();
        EXPECT_TRUE(button(s, "GENERATE LABEL TEST PAGE")->isEnabled());
        EXPECT_TRUE(button(s, "PRINT HARDWARE MAP")->isEnabled());
        printers->isLabelPrinting = true;
        emit printers->changed();
        EXPECT_FALSE(button(s, "PRINT HARDWARE MAP")->isEnabled());
        // Cleared without emitting, so the next pass opens its page from an unlinked, idle state.
        printers->isLabelConnected = false;
        printers->isLabelPrinting = false;
        int opened = 0;
        // The designer button only emits a request signal; the test counts those emissions.
        QObject::connect(s, &LabelPrinterSettingsScreen::openLabelDesigner, [&] { ++opened; });
        s->tabBar()->setCurrentIndex(1);
        processEvents(10);
        QTest::mouseClick(button(s, "OPEN LABEL DESIGNER"), Qt::LeftButton);
        EXPECT_EQ(opened, 1);
    }
}

// An open page follows a theme switch at once: the chosen chip fills with the new theme colour,
// the linked status reads in the new theme's green, and nothing waits for the next change of
// the printer's state to restyle.
TEST_F(LabelPageTest, AThemeSwitchReachesTheOpenPage) {
    loginAs("admin");
    printers->labelConfig.type = PrinterType::network;
    printers->isLabelConnected = true;
    auto* s = open();
    // Finds the status label by the header text the page shows for a linked printer.
    QLabel* status = labelWithText(s, labelpage::headerLine(true, false));
    deviceparts::ChoiceChip* chosen = chip(s, "NETWORK (LAN)");
    ASSERT_TRUE(status && chosen && chosen->selected());
    for (AppTheme theme : kSwitches) {
        SCOPED_TRACE(std::string(EnumTraits<AppTheme>::names[size_t(theme)]));
        ThemeProvider::instance().setAppTheme(theme);
        processEvents(10);
        const ColourRoles& r = Look::roles();
        EXPECT_TRUE(sameColour(ink(status), r.success)) << ink(status).name().toStdString();
        const QImage shot = chosen->grab().toImage();
        // Samples the chip 4 px below its top edge at the centre, where the selected fill shows.
        const QColor fill = shot.pixelColor(QPoint(shot.width() / 2, 4));
        EXPECT_TRUE(sameColour(fill, r.primary)) << fill.name().toStdString() << " instead of " << r.primary.name().toStdString();
    }
}

TEST_F(LabelPageTest, AdminSeesResetOnceAnAddressIsSavedAndTheStatus) {
    loginAs("admin");
    auto* s = open();
    // The reset button stays hidden until a saved address is announced through changed().
    QPushButton* reset = button(s, "RESET CONFIGURATION");
    EXPECT_FALSE(reset->isVisibleTo(s));
    printers->labelConfig.address = "10.0.0.9";
    printers->isLabelConnected = true;
    printers->connectedLabelPrinterName = "10.0.0.9:9100";
    emit printers->changed();
    EXPECT_TRUE(reset->isVisibleTo(s));
    EXPECT_EQ(s->findChild<deviceparts::StatusPill*>()->word(), "ONLINE");
    bool active = false;
    // The connected printer's name is shown after "ACTIVE: ".
    for (auto* l : s->findChildren<QLabel*>()) active |= l->text() == "ACTIVE: 10.0.0.9:9100";
    EXPECT_TRUE(active);
}

// ---- Scale page ----

struct ScalePageTest : DevicePagesTest {
    // Fake native side of the scale channel. The handler answers connectWindowsSerial with true
    // and every other method with an empty QVariant.
    MethodChannel channel{QStringLiteral("com.qvd.kalvoro/usb_scale")};
    std::unique_ptr<ScaleTestProvider> scales;
    QStringList saves;
    std::optional<QString> openPath;

    ScalePageTest() {
        channel.setMethodCallHandler([](const QString& method, const QVariant&) -> QCoro::Task<QVariant> {
            if (method == QLatin1String("connectWindowsSerial")) co_return QVariant(true);
            co_return QVariant();
        });
        scales = std::make_unique<ScaleTestProvider>();
        scales->setTiming({100000, 1, 1, 1});
        // Reports only kPort, so a scan always yields exactly that one card.
        scales->setPortLister([] { return QStringList{kPort}; });
        scales->start();
        ScaleTestScreen::FilePicker picker;
        // Records the file name the page suggests and returns a path inside the test environment,
        // so the export really writes a file there.
        picker.save = [this](QWidget*, QString, QString name) -> QCoro::Task<std::optional<QString>> {
            saves << name;
            co_return env.path(name);
        };
        // Returns whatever openPath holds when the import picker runs, so each import case sets it
        // first.
        picker.open = [this](QWidget*) -> QCoro::Task<std::optional<QString>> { co_return openPath; };
        ScaleTestScreen::setFilePicker(picker);
    }
    ~ScalePageTest() override {
        // The screen refers to *scales and *printers, so it is deleted first. The channel handler
        // and picker are then cleared so they stop capturing this fixture.
        page.reset();
        scales.reset();
        channel.setMethodCallHandler({});
        ScaleTestScreen::setFilePicker({});
    }
    ScaleTestScreen* open() { return show(new ScaleTestScreen(*scales, *printers)); }
    // Runs the serial connect coroutine to completion for kPort on the given slot, before or after
    // the page is open.
    void linkSlot(int index) { runTask(scales->connectWindowsSerialScale(kPort, index)); }
};

TEST_F(ScalePageTest, UnlinkedSlotsReadOffAndTheHeaderWaits) {
    loginAs("admin");
    auto* s = open();
    // Three slots, none linked yet, so each reads OFF.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s->slotWeightText(i), "OFF");
    EXPECT_EQ(s->headerText(), "Awaiting hardware on Slot 1...");
    EXPECT_TRUE(s->portCards().isEmpty());  // no scan before the first press
    linkSlot(1);
    processEvents(10);
    // Only the linked slot switches to a weight reading; the others stay OFF.
    EXPECT_EQ(s->slotWeightText(1), "0.00kg");
    EXPECT_EQ(s->slotWeightText(0), "OFF");
}

// The live weight box follows a theme switch while the page is open: the figure and its unit in
// the new theme colour, the steadiness word muted until the weight settles.
TEST_F(ScalePageTest, AThemeSwitchReachesTheLiveWeight) {
    loginAs("admin");
    auto* s = open();
    QLabel* unit = labelWithText(s, QStringLiteral("KG"));
    // The steadiness label reads SCANNING while no weight is coming in, and it is expected in the
    // muted colour.
    QLabel* steady = labelWithText(s, QStringLiteral("SCANNING"));
    ASSERT_TRUE(unit && steady);
    for (AppTheme theme : kSwitches) {
        SCOPED_TRACE(std::string(EnumTraits<AppTheme>::names[size_t(theme)]));
        ThemeProvider::instance().setAppTheme(theme);
        processEvents(10);
        EXPECT_TRUE(sameColour(ink(unit), Look::roles().primaryText)) << ink(unit).name().toStdString();
        EXPECT_TRUE(sameColour(ink(steady), Look::roles().muted)) << ink(steady).name().toStdString();
    }
}

TEST_F(ScalePageTest, HandshakeDialogStaysAfterASuccessfulLink) {
    loginAs("admin");
    auto* s = open();
    QTest::mouseClick(s->scanButton(), Qt::LeftButton);
    // The scan runs asynchronously, so the test waits for the port card.
    ASSERT_TRUE(waitUntil([&] { return !s->portCards().isEmpty(); }));
    // Timed from before the press: a loaded machine can only make the measured stay longer,
    // never shorter than the dialog's own hold.
    QElapsedTimer stay;
    stay.start();
    QTest::mouseClick(s->portCards()[0]->connectButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return scales->isConnected(); }, 10000));
    AppDialog* handshake = dialog();
    ASSERT_TRUE(handshake);
    // The dialog is identified by a child named "handshake", not by its text.
    EXPECT_TRUE(handshake->findChild<QWidget*>("handshake"));
    ASSERT_TRUE(waitUntil([&] { return dialog() == nullptr; }, 10000));
    // 750 ms leaves 50 ms of slack below the dialog's 800 ms hold.
    EXPECT_GE(stay.elapsed(), 750) << "closed before its 800 ms hold";
    EXPECT_EQ(s->headerText(), "Active Slot 1: " + scales->connectedDeviceName().value_or(""));
}

TEST_F(ScalePageTest, APortHeldByAnotherSlotShowsTheFailureDialog) {
    loginAs("admin");
    // Slot 0 takes kPort before the page opens. Slot 1 is then selected, so connecting the same
    // port from the page is refused.
    linkSlot(0);
    scales->setSelectedScaleIndex(1);
    auto* s = open();
    QTest::mouseClick(s->scanButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !s->portCards().isEmpty(); }));
    QTest::mouseClick(s->portCards()[0]->connectButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dialog() && dialog()->findChild<QLabel*>("failureText"); }));
    EXPECT_EQ(dialog()->findChild<QLabel*>("failureText")->text(),
              "Port " + kPort + " is already in use by another scale slot.");
    // OK closes the failure dialog; the wait confirms that nothing stays open.
    QTest::mouseClick(button(dialog(), "OK"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return dialog() == nullptr; }));
}

TEST_F(ScalePageTest, AsciiCommandIsStoredAsHexAndTheChipsRewriteTheField) {
    loginAs("admin");
    auto* s = open();
    s->tabBar()->setCurrentIndex(1);
    processEvents(10);
    ScaleConfigTab* tab = s->configTab();
    // In ASCII mode the command is entered as text but stored as hex, so "Z" is stored as its
    // ASCII code 5A.
    QTest::mouseClick(tab->zeroAsciiChip(), Qt::LeftButton);
    EXPECT_FALSE(scales->isZeroCommandHex());
    retype(tab->zeroCommandField(), "Z");
    EXPECT_EQ(scales->zeroCommandHex(), "5A");
    // Switching to hex rewrites the field from the stored value and relabels its caption.
    // Switching back turns 5A into Z again.
    QTest::mouseClick(tab->zeroHexChip(), Qt::LeftButton);
    EXPECT_EQ(tab->zeroCommandField()->text(), "5A");
    bool caption = false;
    for (auto* l : tab->findChildren<QLabel*>()) caption |= l->text() == "ZERO COMMAND (HEX)";
    EXPECT_TRUE(caption);
    QTest::mouseClick(tab->zeroAsciiChip(), Qt::LeftButton);
    EXPECT_EQ(tab->zeroCommandField()->text(), "Z");
}

// "&" in a radio button's text is no shortcut marker: "A&D format" shows as written.
TEST_F(ScalePageTest, ParsingMethodNamesShowAsWritten) {
    loginAs("admin");
    auto* s = open();
    s->tabBar()->setCurrentIndex(1);
    processEvents(10);
    EXPECT_NE(buttonShowing(s->configTab(), "A&D format"), nullptr);
    EXPECT_NE(buttonShowing(s->configTab(), "Mettler Toledo format"), nullptr);
}

TEST_F(ScalePageTest, AnotherSlotClearsTheProfileAndRefillsTheFields) {
    loginAs("admin");
    scales->setScaleName(1, "Deli");
    auto* s = open();
    s->tabBar()->setCurrentIndex(1);
    ScaleConfigTab* tab = s->configTab();
    // Stands in for choosing the first profile, which the test expects to be PS6.
    emit tab->profileSelector()->activated(0);  // "PS6"
    EXPECT_EQ(tab->chosenProfile(), QString("PS6"));
    EXPECT_EQ(tab->profileSelector()->currentIndex(), 0);
    // Changing slots clears the chosen profile and fills the fields from the new slot's saved
    // configuration, whose name is "Deli".
    s->selectSlot(1);
    EXPECT_EQ(scales->selectedScaleIndex(), 1);
    EXPECT_FALSE(tab->chosenProfile());
    EXPECT_EQ(tab->profileSelector()->currentIndex(), -1);
    EXPECT_EQ(tab->nameField()->text(), "Deli");
}

TEST_F(ScalePageTest, LiveWeightNeverRewritesAFieldBeingTyped) {
    loginAs("admin");
    linkSlot(0);
    auto* s = open();
    s->tabBar()->setCurrentIndex(1);
    QLineEdit* name = s->configTab()->nameField();
    retype(name, "Butch");
    name->setCursorPosition(2);
    for (int i = 0; i < 5; ++i) {
        // Frames pushed through the channel as the native side would send them, each followed by
        // event processing so the page can react.
        channel.sendToApplication("onData", QVariantMap{{"data", QByteArray("ST,GS,0001.250,kg\r\n")}, {"slot", 1}});
        processEvents(20);
    }
    EXPECT_EQ(name->text(), "Butch");
    EXPECT_EQ(name->cursorPosition(), 2);
    // The typed name still reaches slot 0's stored configuration, while the field keeps its text
    // and cursor.
    EXPECT_EQ(scales->scale(0).config.name, "Butch");
}

TEST_F(ScalePageTest, ExportNeedsANameAndWritesExactlyTheProfile) {
    loginAs("admin");
    auto* s = open();
    s->tabBar()->setCurrentIndex(1);
    processEvents(10);
    QTest::mouseClick(s->configTab()->exportButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    auto* name = dialog()->findChild<QLineEdit*>("profileIdentifier");
    EXPECT_TRUE(name->text().startsWith("hardware_config_"));
    // With the name emptied, EXPORT must neither call the save picker nor show a toast.
    name->clear();
    QTest::mouseClick(button(dialog(), "EXPORT"), Qt::LeftButton);
    processEvents(50);
    EXPECT_TRUE(saves.isEmpty());
    EXPECT_TRUE(toasts().isEmpty());

    QTest::mouseClick(s->configTab()->exportButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    dialog()->findChild<QLineEdit*>("profileIdentifier")->setText("shop");
    QTest::mouseClick(button(dialog(), "EXPORT"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !toasts().isEmpty(); }));
    // The picker receives the name with ".json" appended. The toast quotes the path the picker
    // returned, and the file holds exactly the provider's export text.
    EXPECT_EQ(saves, QStringList{"shop.json"});
    EXPECT_EQ(toasts(), QStringList{"Profile saved: " + env.path("shop.json")});
    QFile file(env.path("shop.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), runTask(scales->exportPeripheralsConfig()));
}

TEST_F(ScalePageTest, ImportFailuresSayWhyAndReplaceNothing) {
    loginAs("admin");
    auto* s = open();
    s->tabBar()->setCurrentIndex(1);
    processEvents(10);
    const auto before = DatabaseService::instance().getAllHardwareConfigs();
    struct Case {
        QByteArray bytes;
        // When true, a confirmation dialog appears first and the failure follows only after IMPORT
        // is pressed.
        bool asks;  // the confirmation comes before the failure
    };
    const Case cases[] = {{"[1, 2]", true}, {"\xff\xfe{}", false}};
    for (const auto& c : cases) {
        QFile f(env.path("in.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        // Each case overwrites the same file and points the open picker at it.
        openPath = env.path("in.json");
        QTest::mouseClick(s->configTab()->importButton(), Qt::LeftButton);
        if (c.asks) {
            ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
            QTest::mouseClick(button(dialog(), "IMPORT"), Qt::LeftButton);
        }
        ASSERT_TRUE(waitUntil([&] { return !toasts().isEmpty(); }));
        EXPECT_TRUE(toasts().value(0).startsWith("Synchronization failed: ")) << toasts().value(0).toStdString();
        // A failed import leaves every stored hardware configuration as it was.
        EXPECT_EQ(DatabaseService::instance().getAllHardwareConfigs(), before);
        // Deleting the toasts lets the next case's wait see only its own toast.
        for (auto* t : page->findChildren<AppToast*>()) delete t;
    }
}

TEST_F(ScalePageTest, WithoutTheEditingRightLinkingAndConfigurationAreDisabled) {
    for (const QString role : {"regular", "nobody"}) {
        SCOPED_TRACE(role.toStdString());
        if (role == "regular") loginAs(role);
        else store().logout();
        // Scans before opening, so a port card exists even though this role cannot press scan.
        runTask(scales->scanUartPorts());
        auto* s = open();
        s->tabBar()->setCurrentIndex(1);
        processEvents(10);
        EXPECT_FALSE(s->scanButton()->isEnabled());
        ASSERT_FALSE(s->portCards().isEmpty());
        EXPECT_EQ(s->portCards()[0]->title(), kPort);
        EXPECT_FALSE(s->portCards()[0]->connectButton()->isEnabled());
        ScaleConfigTab* tab = s->configTab();
        EXPECT_FALSE(tab->nameField()->isEnabled());
        EXPECT_FALSE(tab->zeroCommandField()->isEnabled());
        EXPECT_FALSE(tab->profileSelector()->isEnabled());
        EXPECT_FALSE(tab->exportButton()->isEnabled());
        EXPECT_FALSE(tab->importButton()->isEnabled());
        EXPECT_FALSE(tab->forgetButton()->isEnabled());
        // The locked format chips ignore the mouse instead of appearing disabled.
        EXPECT_TRUE(tab->zeroHexChip()->testAttribute(Qt::WA_TransparentForMouseEvents));
        // Watching and weighing stay open to everyone.
        EXPECT_TRUE(s->zeroButton()->isEnabled());
        EXPECT_TRUE(s->tareButton()->isEnabled());
        EXPECT_TRUE(s->purgeButton()->isEnabled());
        s->selectSlot(2);
        EXPECT_EQ(scales->selectedScaleIndex(), 2);
        // Returns to slot 0 so the next pass starts from the same slot.
        s->selectSlot(0);
    }
}

}  // namespace

// Pictures of the small looks, light and dark at two sizes: the locked LABEL TEMPLATE box of a
// cashier without the editing right, and the designer switched from the other theme while open,
// its barcode rules with a ticked box. Written only when KALVORO_SCREENSHOT_DIR names a folder.
TEST_F(LabelPageTest, LooksScreenshots) {
    // Nothing is written, and the test is skipped, unless the variable names a folder.
    const QString dir = qEnvironmentVariable("KALVORO_SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "KALVORO_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    // A regular cashier lacks the editing right, so the template box appears locked.
    loginAs("regular");
    templates = {{"3", "Butchery 60x40"}, {"2", "Shelf price"}};
    printers->labelConfig.selectedLabelTemplateId = "3";
    printers->labelConfig.type = PrinterType::network;
    struct Shot {
        QSize size;
        AppTheme theme;
        AppTheme from;
        const char* suffix;
    };
    // Each picture is taken in one theme after starting the designer in the other theme, at both
    // window sizes.
    for (const Shot& shot : {Shot{{1280, 800}, AppTheme::light, AppTheme::dark, "1280_light"},
                             Shot{{1920, 1080}, AppTheme::light, AppTheme::dark, "1920_light"},
                             Shot{{1280, 800}, AppTheme::dark, AppTheme::light, "1280_dark"},
                             Shot{{1920, 1080}, AppTheme::dark, AppTheme::light, "1920_dark"}}) {
        // Processes events before the grab and names the file name_suffix.png inside dir.
        const auto save = [&](QWidget* w, const QString& name) {
            processEvents(100);
            w->grab().save(dir + "/" + name + "_" + shot.suffix + ".png");
        };
        ThemeProvider::instance().setAppTheme(shot.theme);
        save(open(shot.size), QStringLiteral("label_template_locked"));
        // Deletes the locked page before the designer screen is built.
        page.reset();

        ThemeProvider::instance().setAppTheme(shot.from);
        // Local state objects for the designer screen. page.reset() at the end of the pass deletes
        // the screen before these objects leave scope.
        LabelDesignerProvider designer(false, nullptr);
        PrinterTestProvider printer(PrinterTestProvider::Timing{}, false);
        auto* screen = show(new LabelDesignerScreen(LabelDesignerContext{&designer, &printer, [] { return QStringLiteral("Duka"); },
                                                                         [] { return true; }}),
                            shot.size);
        designer.createNewTemplate();
        designer.addComponent(LabelComponentType::text);
        // Sidebar index 2 holds the barcode rules. The tick is set only when the card's check box
        // is found.
        screen->sidebar()->setCurrentIndex(2);
        processEvents(20);
        if (auto* check = screen->barcodeRules()->card(true, 2)->findChild<QCheckBox*>(QStringLiteral("Check")))
            check->setChecked(true);
        processEvents(20);
        // The switch happens while the designer stays open, so the picture shows how it restyles
        // itself.
        ThemeProvider::instance().setAppTheme(shot.theme);
        save(screen, QStringLiteral("designer_after_theme_switch"));
        page.reset();
    }
    // Restores the fixture's starting theme for the tests that follow.
    ThemeProvider::instance().setAppTheme(AppTheme::light);
}
