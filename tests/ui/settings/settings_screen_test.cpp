/*
 * Tests the settings screen and each of its tabs against a fresh store. It checks which tabs
 * appear and how the selection survives tabs coming and going, and how number fields filter keys
 * and refuse unreadable text without saving anything. It also checks which controls need an admin,
 * a consent dialog or the administrator password, and how backup, restore and purge report their
 * results. The fixture sets the administrator password and a recording hub link before the
 * environment is made, mounts each widget in one window, and finds toasts and dialogs among the
 * window's children. The hub key tests run a real hub on loopback, so that a refused key is
 * reported by TEST, by the status line and by an order.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyleOption>
#include <QSignalSpy>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QUdpSocket>
#include <QVBoxLayout>
#include <functional>
#include <vector>

#include "models/cashier.h"
#include "platform/install_settings.h"
#include "providers/settings/admin_password.h"
#include "providers/shell/text_editing_controller.h"
#include "providers/shell/theme_provider.h"
#include "providers/start/pin_attempt_limiter.h"
#include "providers/store/hub_key.h"
#include "providers/store/inventory_provider.h"
#include "screens/devices/printer_settings_screen.h"
#include "screens/settings/about_software_tab.h"
#include "screens/settings/backup_restore_tab.h"
#include "screens/settings/customer_display_settings_tab.h"
#include "screens/settings/general_settings_tab.h"
#include "screens/settings/local_network_settings_tab.h"
#include "screens/settings/ordering_system_settings_tab.h"
#include "screens/settings/secured_settings_tab.h"
#include "screens/settings/settings_pickers.h"
#include "screens/settings/settings_screen.h"
#include "screens/settings/settings_widgets.h"
#include "screens/start/unavailable_page.h"
#include "services/cloud/cloud_service.h"
#include "services/database/database_service.h"
#include "services/logger_service.h"
#include "services/network/local_network_service.h"
#include "support/app_error.h"
#include "testlib/console_capture.h"
#include "testlib/test_env.h"
#include "ui/shown_text.h"
#include "ui/settled.h"
#include "ui/wheel.h"
#include "widgets/app_alert.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text_field.h"
#include "widgets/look.h"
#include "widgets/theme_style.h"

namespace {

// Polls the condition, running events in 5 ms slices, until it holds or ms pass. The last call is
// made after the loop, so a condition that becomes true in the final slice still returns true.
template <typename F>
bool waitUntil(F done, int ms = 3000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) processEvents(5);
    return done();
}

// A counting hub link: records every address it is asked to test; its hub only says it runs.
class RecordingHub : public LocalNetworkService {
public:
    // Every address handed to testConnection, in call order; an address the entry refuses never
    // lands here.
    QStringList tested;
    // What each test answers: false by default, so testing a well-formed address ends in the
    // failed-connection toast.
    bool answer = false;
    QCoro::Task<bool> testConnection(QString address) override {
        tested << address;
        co_return answer;
    }
    // Marks the server as running without opening any socket, so switching the hub on is seen
    // through isServerRunning.
    void startServer(const QString&) override { serverRunning_ = true; }
};

// The settings screen on a fresh store, the administrator password given at its creation.
struct SettingsScreenTest : ::testing::Test {
    std::unique_ptr<TestEnv> env;
    QWidget window;
    QVBoxLayout* layout = nullptr;
    // Made before the constructor body runs and installed there as the service instance; the
    // destructor puts nullptr back.
    std::shared_ptr<RecordingHub> hub = std::make_shared<RecordingHub>();

    SettingsScreenTest() {
        // Set before TestEnv is built, and cleared only after the store and logger are reset in
        // the destructor, so it covers the whole life of the environment.
        InstallSettings::setInitialAdminPassword(QStringLiteral("Open-Sesame"));
        env = std::make_unique<TestEnv>();
        LoggerService::resetForTests();
        ThemeProvider::instance().setAppTheme(AppTheme::light);
        // A success starts the PIN limiter from zero failures, so a pause left by one test does
        // not lock the next one; the destructor does the same.
        PinAttemptLimiter::instance().recordSuccess();
        LocalNetworkService::setInstance(hub);
        layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        window.resize(1280, 800);
        window.show();
        // The store finishes starting through the event loop, so each test waits up to 3 s for it
        // before touching settings.
        EXPECT_TRUE(waitUntil([] { return InventoryProvider::instance().isInitialized(); }));
    }
    ~SettingsScreenTest() override {
        window.close();
        SettingsPickers::reset();
        PinAttemptLimiter::instance().recordSuccess();
        InventoryProvider::resetInstanceForTests();
        LocalNetworkService::setInstance(nullptr);
        processEvents();
        LoggerService::resetForTests();
        InstallSettings::setInitialAdminPassword(std::nullopt);
    }
    InventoryProvider& store() { return InventoryProvider::instance(); }
    template <typename T>
    T* mount(T* w) {
        layout->addWidget(w);
        processEvents(5);
        return w;
    }
    // The message of the last visible toast in child order, or an empty string when none shows;
    // hidden toasts from earlier steps are skipped.
    QString toastText() const {
        QString last;
        for (auto* t : window.findChildren<AppToast*>())
            if (t->isVisible()) last = t->message();
        return last;
    }
    // The same walk as toastText, giving the visible toast's background, or an invalid QColor when
    // none shows.
    QColor toastColour() const {
        QColor last;
        for (auto* t : window.findChildren<AppToast*>())
            if (t->isVisible()) last = t->background();
        return last;
    }
    // The first visible dialog, or nullptr once all are closed; tests use nullptr to show that a
    // dialog has shut.
    AppDialog* dialog() const {
        for (auto* d : window.findChildren<AppDialog*>())
            if (d->isVisible()) return d;
        return nullptr;
    }
    // Clicks the dialog button whose object name is the given text. A failed ASSERT here returns
    // only from this helper, so the test goes on and fails at its next check.
    void clickInDialog(const QString& name) {
        AppDialog* d = dialog();
        ASSERT_NE(d, nullptr);
        auto* b = d->findChild<QAbstractButton*>(name);
        ASSERT_NE(b, nullptr) << name.toStdString();
        b->click();
        processEvents(5);
    }
    // Writes through the field's controller, bypassing key filtering, so texts that typing could
    // never produce can be put in.
    static void setText(QWidget* scope, const QString& fieldName, const QString& text) {
        auto* f = scope->findChild<AppTextField*>(fieldName);
        ASSERT_NE(f, nullptr) << fieldName.toStdString();
        f->controller()->setText(text);
    }
    // Switches are found by their title, used as the object name; the result is nullptr when no
    // switch has that title.
    static SettingsSwitch* switchOf(QWidget* scope, const QString& title) {
        return scope->findChild<SettingsSwitch*>(title);
    }
    // Stored straight into the database, so the PIN exists to log in with or to try on SECURED.
    void addCashier(const QString& name, const QString& pin, CashierRole role) {
        Cashier c;
        c.name = name;
        c.pin = pin;
        c.role = role;
        DatabaseService::instance().insertCashier(c);
    }
    // Only the two flags are filled in the update; the other settings are left as they are.
    static void flag(bool scales, bool preOrders) {
        SettingsUpdate u;
        u.isScalesSystemEnabled = scales;
        u.isPreOrderSystemEnabled = preOrders;
        InventoryProvider::instance().updateSettings(u);
    }
};

// ---- The frame ----

TEST_F(SettingsScreenTest, TheTabsFollowTheScaleAndPreOrderSwitches) {
    flag(false, false);
    auto* screen = mount(new SettingsScreen);
    EXPECT_EQ(screen->tabLabels(), (QStringList{"GENERAL", "CUSTOMER DISPLAY", "RECEIPT PRINTER", "LABEL PRINTER",
                                                "LOCAL NETWORK", "HARDWARE MAP", "BACKUP", "ABOUT", "SECURED"}));
    EXPECT_EQ(screen->tabBar()->count(), 9);
    flag(true, true);
    ASSERT_EQ(screen->tabBar()->count(), 11);
    EXPECT_EQ(screen->tabBar()->tabText(4), "SCALE");
    EXPECT_EQ(screen->tabBar()->tabText(5), "ORDERING SYSTEM");
    EXPECT_EQ(screen->tabBar()->tabText(10), "SECURED");
}

TEST_F(SettingsScreenTest, TheSelectionIsClampedWhenATabGoes) {
    // Scales on and pre-orders off give ten tabs, with SECURED at index 9.
    flag(true, false);
    auto* screen = mount(new SettingsScreen);
    screen->selectTab(9);
    ASSERT_NE(qobject_cast<SecuredSettingsTab*>(screen->currentContent()), nullptr);
    auto* secured = qobject_cast<SecuredSettingsTab*>(screen->currentContent());
    secured->pinController()->setText("1234");
    ASSERT_TRUE(secured->isUnlocked());

    // Off from SECURED: 9 tabs, index 8, still SECURED and still the same open page.
    switchOf(secured, "Enable Scales System")->click();
    processEvents(5);
    EXPECT_EQ(screen->tabBar()->count(), 9);
    EXPECT_EQ(screen->currentIndex(), 8);
    EXPECT_EQ(screen->currentContent(), secured);

    // On again: the index stays at 8, which is now ABOUT.
    switchOf(secured, "Enable Scales System")->click();
    processEvents(5);
    EXPECT_EQ(screen->tabBar()->count(), 10);
    EXPECT_EQ(screen->currentIndex(), 8);
    EXPECT_NE(qobject_cast<AboutSoftwareTab*>(screen->currentContent()), nullptr);

    // Back on SECURED it is locked again.
    screen->selectTab(9);
    auto* again = qobject_cast<SecuredSettingsTab*>(screen->currentContent());
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->isUnlocked());

    // A change that keeps the number of tabs keeps the selection.
    const int generation = screen->selectionGeneration();
    store().updateSettings([] {
        SettingsUpdate u;
        u.posGridCount = 4;
        return u;
    }());
    EXPECT_EQ(screen->selectionGeneration(), generation);
    EXPECT_EQ(screen->currentIndex(), 9);
}

TEST_F(SettingsScreenTest, DeviceTabsHostTheDevicePages) {
    auto* screen = mount(new SettingsScreen);
    // Index 2 is RECEIPT PRINTER in the nine-tab layout; it must host the printer page, not the
    // unavailable placeholder.
    screen->selectTab(2);
    EXPECT_NE(qobject_cast<PrinterSettingsScreen*>(screen->currentContent()), nullptr);
    EXPECT_EQ(qobject_cast<UnavailablePage*>(screen->currentContent()), nullptr);
}

// ---- GENERAL ----

TEST_F(SettingsScreenTest, GeneralSaveRefusesANumberFieldThatDoesNotReadAndSavesNothing) {
    SettingsUpdate before;
    before.maxSurchargePercentage = 12.5;
    before.maxDiscountPercentage = 5;
    store().updateSettings(before);
    auto* tab = mount(new GeneralSettingsTab);
    setText(tab, "MAX SURCHARGE (%)", "");  // hidden while surcharging is off: left as it is
    setText(tab, "MAX QUICK DISCOUNT (%)", "20");
    setText(tab, "STORE IDENTIFIER", "Corner Butchery");
    setText(tab, "POINT VALUE (KSH)", "abc");
    tab->save();
    EXPECT_EQ(tab->findChild<AppTextField*>("POINT VALUE (KSH)")->errorText(), "Enter a valid point value");
    EXPECT_EQ(store().settings().maxDiscountPercentage, 5);
    EXPECT_EQ(store().settings().pointWorth, 1.0);
    EXPECT_EQ(toastText(), "Fix the fields marked in red");

    setText(tab, "POINT VALUE (KSH)", "2");
    tab->save();
    EXPECT_EQ(tab->findChild<AppTextField*>("POINT VALUE (KSH)")->errorText(), QString());
    EXPECT_EQ(store().settings().maxSurchargePercentage, 12.5);
    EXPECT_EQ(store().settings().maxDiscountPercentage, 20);
    EXPECT_EQ(store().settings().storeName, "Corner Butchery");
    EXPECT_EQ(store().settings().pointWorth, 2.0);
    EXPECT_EQ(toastText(), "Configuration saved successfully");
}

// Every number field of the settings: keys that make no number never reach it, a text that
// does not read (an old value, a paste) is refused with the field's own message and saves
// nothing, and a good text is saved.
TEST_F(SettingsScreenTest, EverySettingsNumberFieldTakesOnlyWhatReadsAndNamesItsError) {
    SettingsUpdate shown;
    // Surcharging is switched on because the surcharge field is hidden while it is off; the
    // rounding rule is set as well.
    shown.allowSurcharge = true;
    shown.roundingRule = RoundingRule::nearest;
    store().updateSettings(shown);
    const auto& s = store().settings();
    // typed goes in key by key and held is what the filter keeps. bad is set directly and must be
    // refused with message. good must save and read back as expected through stored.
    struct Case {
        const char* field;
        bool general;  // else the customer display tab
        const char* typed;
        const char* held;
        const char* bad;
        const char* message;
        const char* good;
        std::function<double()> stored;
        double expected;
    };
    // Worked cases for the filter: abc-1e5 keeps only 15, 1,000 loses its comma, and 0.05e loses
    // its e. 150 stops at 15 since 150 is over 100, 99999 stops at 999 under the 1000 cap, and
    // 2.5s becomes 25 because whole seconds take no point.
    const Case cases[] = {
        {"POINT VALUE (KSH)", true, "abc-1e5", "15", "nan", "Enter a valid point value", "2.5",
         [&] { return s.pointWorth; }, 2.5},
        {"MIN REDEMPTION", true, "1,000", "1000", "-5", "Enter a valid number of points", "50",
         [&] { return s.minRedeemablePoints; }, 50},
        {"ROUNDING INTERVAL", true, "0.05e", "0.05", "1e3", "Enter a valid rounding interval", "0.5",
         [&] { return s.roundingInterval; }, 0.5},
        {"MAX QUICK DISCOUNT (%)", true, "150", "15", "inf", "Enter a percentage from 0 to 100", "12.5",
         [&] { return s.maxDiscountPercentage; }, 12.5},
        {"MAX SURCHARGE (%)", true, "99999", "999", "-3", "Enter a percentage from 0 to 1000", "30",
         [&] { return s.maxSurchargePercentage; }, 30},
        {"AD ROTATION DELAY (SEC)", false, "2.5s", "25", "0", "Enter whole seconds from 1 to 3600", "45",
         [&] { return double(s.adInterval); }, 45},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        QWidget* tab = c.general ? static_cast<QWidget*>(mount(new GeneralSettingsTab))
                                 : static_cast<QWidget*>(mount(new CustomerDisplaySettingsTab));
        // GENERAL saves with save(); the display tab's sync does the same job for its delay field.
        const auto save = [&] {
            if (auto* general = qobject_cast<GeneralSettingsTab*>(tab)) general->save();
            else static_cast<CustomerDisplaySettingsTab*>(tab)->sync();
            processEvents(5);
        };
        auto* f = tab->findChild<AppTextField*>(c.field);
        ASSERT_NE(f, nullptr);
        // Cleared first, so the typed keys make up the whole text.
        f->controller()->clear();
        f->editor()->setFocus();
        QTest::keyClicks(f->editor(), QString::fromLatin1(c.typed));
        EXPECT_EQ(f->text(), c.held);

        f->controller()->setText(QString::fromLatin1(c.bad));
        save();
        EXPECT_EQ(f->errorText(), c.message);
        // Each good value differs from what is already stored, so this check shows that the
        // refused save wrote nothing.
        EXPECT_NE(c.stored(), c.expected);

        f->controller()->setText(QString::fromLatin1(c.good));
        save();
        EXPECT_EQ(f->errorText(), QString());
        EXPECT_EQ(c.stored(), c.expected);
        // Each case gets a fresh tab, deleted before the next one is mounted.
        delete tab;
        processEvents(5);
    }
}

// Each slider stop is written to the store at once: stops 6, 7 and 8 give 1.1, 1.2 and 1.3, and
// stop 6 reads 110%.
TEST_F(SettingsScreenTest, TheScaleSliderWritesEachStepAndShowsAPercentage) {
    auto* tab = mount(new GeneralSettingsTab);
    auto* slider = tab->findChild<QSlider*>("posUiScale");
    ASSERT_NE(slider, nullptr);
    QList<double> written;
    // Records the stored scale at each store change; tying the connection to the tab ends it when
    // the tab goes.
    QObject::connect(&store(), &InventoryProvider::changed, tab, [&] { written << store().settings().posUiScale; });
    for (int stop : {6, 7, 8}) slider->setValue(stop);
    EXPECT_EQ(written, (QList<double>{1.1, 1.2, 1.3}));
    slider->setValue(6);
    EXPECT_EQ(tab->findChild<QLabel*>("scalePercent")->text(), "110%");
}

// The tab is scrolled with the wheel, the pointer passing over the scale and the drop-downs:
// the interface scale went to 0.5x and the decimal places changed on the way.
TEST_F(SettingsScreenTest, ScrollingTheGeneralTabWithTheWheelChangesNoSetting) {
    auto* tab = mount(new GeneralSettingsTab);
    auto* scroll = tab->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    QScrollBar* bar = scroll->verticalScrollBar();
    const std::vector<const char*> controls = {"posUiScale", "themeChoice", "decimalPlaces", "roundingRule",
                                               "barcodeScannerType"};
    const double scale = store().settings().posUiScale;
    const AppTheme theme = ThemeProvider::instance().currentTheme();
    // Each control is scrolled into view with 200 px to spare, then turned three notches. The
    // wheel goes down unless the page is already at its end, and then up, so the page can always
    // move.
    for (const char* name : controls) {
        SCOPED_TRACE(name);
        auto* control = tab->findChild<QWidget*>(name);
        ASSERT_NE(control, nullptr);
        scroll->ensureWidgetVisible(control, 0, 200);
        processEvents(5);
        const int at = bar->value();
        // Sliders are read by value, the drop-downs by currentIndex.
        const char* value = qobject_cast<QSlider*>(control) ? "value" : "currentIndex";
        const int shown = control->property(value).toInt();
        for (int notch = 0; notch < 3; ++notch) turnWheel(control, bar->value() == bar->maximum() ? -1 : 1);
        processEvents(5);
        EXPECT_EQ(control->property(value).toInt(), shown);
        // The scroll bar must have moved, showing that the wheel reached the page instead of
        // changing the control.
        EXPECT_NE(bar->value(), at) << "the page did not scroll";
    }
    EXPECT_EQ(store().settings().posUiScale, scale);
    EXPECT_EQ(ThemeProvider::instance().currentTheme(), theme);
}

// A manager's tab hides the switch. For the admin, a click opens a consent dialog and the switch
// stays off until PROCEED. CANCEL leaves the draft off, and PROCEED changes only the draft.
TEST_F(SettingsScreenTest, LabelModeIsOfferedToAdminsAndNeedsConsent) {
    addCashier("Mary", "5678", CashierRole::manager);
    ASSERT_TRUE(store().login("5678"));
    auto* managerTab = mount(new GeneralSettingsTab);
    EXPECT_FALSE(switchOf(managerTab, "Label Printing Mode")->isVisibleTo(managerTab));
    delete managerTab;

    store().logout();
    ASSERT_TRUE(store().login("1234"));
    auto* tab = mount(new GeneralSettingsTab);
    auto* sw = switchOf(tab, "Label Printing Mode");
    ASSERT_TRUE(sw->isVisibleTo(tab));
    sw->click();
    processEvents(5);
    EXPECT_FALSE(sw->isChecked());
    clickInDialog("CANCEL");
    EXPECT_FALSE(tab->draft().labelPrintingMode);
    sw->click();
    processEvents(5);
    clickInDialog("PROCEED");
    EXPECT_TRUE(sw->isChecked());
    EXPECT_TRUE(tab->draft().labelPrintingMode);
    EXPECT_FALSE(store().settings().labelPrintingMode);  // nothing stored until the save
}

// Once the path is cleared and saved, a new tab labels the location Default Storage.
TEST_F(SettingsScreenTest, AClearedExportLocationShowsDefaultStorageNextTime) {
    SettingsUpdate u;
    u.exportPath = env->path("exports");
    store().updateSettings(u);
    auto* tab = mount(new GeneralSettingsTab);
    EXPECT_EQ(tab->findChild<QLabel*>("exportPath")->text(), env->path("exports"));
    tab->clearExportPath();
    tab->save();
    delete tab;
    auto* again = mount(new GeneralSettingsTab);
    EXPECT_EQ(again->findChild<QLabel*>("exportPath")->text(), "Default Storage");
}

// ---- SECURED ----

TEST_F(SettingsScreenTest, TheSecuredTabTakesOnlyAnAdminPin) {
    addCashier("Mary", "5678", CashierRole::manager);
    auto* tab = mount(new SecuredSettingsTab);
    tab->pinController()->setText("567");
    EXPECT_FALSE(tab->pinError());
    EXPECT_EQ(tab->pinController()->text(), "567");
    for (const char* pin : {"5678", "9999"}) {
        tab->pinController()->setText(QString::fromLatin1(pin));
        EXPECT_FALSE(tab->isUnlocked()) << pin;
        EXPECT_EQ(tab->pinError(), "Unauthorized Access: Admin PIN required") << pin;
        EXPECT_EQ(tab->pinController()->text(), "");
    }
    tab->pinController()->setText("1234");
    EXPECT_TRUE(tab->isUnlocked());
    EXPECT_FALSE(tab->pinError());
}

// Typed on the keyboard, key by key: a wrong PIN is cleared from the field as well as the
// controller, counts as one failure, and the next PIN starts afresh.
TEST_F(SettingsScreenTest, APinTypedOnTheKeyboardIsClearedAndCountedOnce) {
    addCashier("Mary", "5678", CashierRole::manager);
    auto* tab = mount(new SecuredSettingsTab);
    auto* field = tab->findChild<AppTextField*>("adminPin");
    ASSERT_NE(field, nullptr);
    auto* editor = qobject_cast<QLineEdit*>(field->editor());
    ASSERT_NE(editor, nullptr);
    // The failure count before typing, so the check can count exactly one more.
    const int before = PinAttemptLimiter::instance().failures();
    QTest::keyClicks(editor, "5678");
    EXPECT_EQ(tab->pinError(), "Unauthorized Access: Admin PIN required");
    EXPECT_EQ(editor->text(), "");
    EXPECT_EQ(tab->pinController()->text(), "");
    QTest::keyClick(editor, Qt::Key_Left);  // a cursor move checks nothing again
    QTest::keyClick(editor, Qt::Key_End);
    // One wrong four-digit PIN adds one failure, however many keys follow it.
    EXPECT_EQ(PinAttemptLimiter::instance().failures(), before + 1);
    QTest::keyClicks(editor, "1234");
    EXPECT_EQ(tab->pinController()->text(), "1234");
    EXPECT_TRUE(tab->isUnlocked());
    // A right PIN sets the failure count back to zero.
    EXPECT_EQ(PinAttemptLimiter::instance().failures(), 0);
    // "&" is no shortcut marker here: the button reads as written.
    EXPECT_NE(buttonShowing(tab, "WIPE & RESYNC"), nullptr);
}

// The store's warning of a wipe refused while a sync runs shows in the warning colour.
TEST_F(SettingsScreenTest, AWipeMeetingARunningSyncShowsTheStoresWarning) {
    CloudService& cloud = CloudService::instance();
    runTask(cloud._runFullSyncSequence(false));  // keeps its lock a moment after it ends
    ASSERT_TRUE(cloud.isSyncing());
    SqliteDb& db = DatabaseService::instance().database();
    // An item row that must survive the refused wipe.
    db.insert("items", Json{{"code", "C-1"}, {"name", "Beef"}, {"price", 100.0}, {"categoryId", 1}});
    auto* tab = mount(new SecuredSettingsTab);
    tab->pinController()->setText("1234");
    // Opens the confirmation; clicking its button runs the wipe, which then meets the running
    // sync.
    tab->wipeAndResync();
    processEvents(5);
    clickInDialog("WIPE & RESYNC");
    ASSERT_TRUE(waitUntil([&] { return !toastText().isEmpty(); }));
    EXPECT_EQ(toastText(), "Sync already in progress. Try again when it has finished.");
    EXPECT_EQ(toastColour(), Look::roles().warning);
    EXPECT_EQ(db.queryValue("SELECT COUNT(*) FROM items"), 1);
    // The sync lets its lock go a moment after it ends: seen out here, not left pending.
    EXPECT_TRUE(waitUntil([&] { return !cloud.isSyncing(); }, 10000));
}

// From AUTO, one step moves from the automatic count shown in brackets. At 1280 px wide that count
// is 6, so plus gives 7 and minus gives 5; at 900 px it is 3, giving 4 and 2. Reset goes back to
// AUTO.
TEST_F(SettingsScreenTest, TheGridStepperStepsFromAuto) {
    struct Case {
        int width;
        const char* button;
        int expected;
    };
    const Case cases[] = {{1280, "gridPlus", 7}, {1280, "gridMinus", 5}, {900, "gridPlus", 4}, {900, "gridMinus", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " at " + std::to_string(c.width));
        window.resize(c.width, 800);
        SettingsUpdate reset;
        // Zero stands for AUTO.
        reset.posGridCount = 0;
        store().updateSettings(reset);
        auto* tab = mount(new SecuredSettingsTab);
        tab->pinController()->setText("1234");
        EXPECT_EQ(tab->findChild<QLabel*>("gridValue")->text(), "AUTO");
        EXPECT_EQ(tab->findChild<QLabel*>("gridAutoHint")->text(), c.width > 950 ? "(6)" : "(3)");
        tab->findChild<QAbstractButton*>(c.button)->click();
        EXPECT_EQ(store().settings().posGridCount, c.expected);
        EXPECT_EQ(tab->findChild<QLabel*>("gridValue")->text(), QString::number(c.expected));
        tab->findChild<QAbstractButton*>("gridReset")->click();
        EXPECT_EQ(tab->findChild<QLabel*>("gridValue")->text(), "AUTO");
        delete tab;
    }
    // At the ends the steppers stop: plus at 12 and minus at 1 leave the count as it is.
    SettingsUpdate top;
    top.posGridCount = 12;
    store().updateSettings(top);
    auto* tab = mount(new SecuredSettingsTab);
    tab->gridPlus();
    EXPECT_EQ(store().settings().posGridCount, 12);
    top.posGridCount = 1;
    store().updateSettings(top);
    tab->gridMinus();
    EXPECT_EQ(store().settings().posGridCount, 1);
}

// A wrong current password is refused with a toast and the old password still matches; the right
// one saves the new password.
TEST_F(SettingsScreenTest, TheAdministratorPasswordCanBeChangedWithTheOldOne) {
    auto* tab = mount(new SecuredSettingsTab);
    EXPECT_FALSE(tab->changeAdminPassword(QStringLiteral("wrong"), "Better-One", "Better-One"));
    EXPECT_EQ(toastText(), "Current password is incorrect.");
    EXPECT_TRUE(AdminPassword::matches("Open-Sesame"));
    EXPECT_TRUE(tab->changeAdminPassword(QStringLiteral("Open-Sesame"), "Better-One", "Better-One"));
    EXPECT_EQ(toastText(), "Administrator password saved");
    EXPECT_TRUE(AdminPassword::matches("Better-One"));
}

// ---- CUSTOMER DISPLAY ----

TEST_F(SettingsScreenTest, TheMediaListStopsAtTen) {
    // Nine empty files are picked first. Four more are offered next, but only one place is left,
    // so the first of them, a.MP4, is taken and the list holds ten.
    QDir().mkpath(env->path("pick"));
    QStringList nine;
    for (int i = 0; i < 9; ++i) {
        const QString p = env->path(QStringLiteral("pick/old%1.png").arg(i));
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        nine << p;
    }
    auto* tab = mount(new CustomerDisplaySettingsTab);
    SettingsPickers::pickFiles = [&](QWidget*, const QStringList&) -> std::optional<QStringList> { return nine; };
    tab->pickMedia();
    EXPECT_EQ(tab->adMediaPaths().size(), 9);
    // Import stays open at nine items and closes at ten.
    EXPECT_TRUE(tab->importButton()->isEnabled());
    SettingsPickers::pickFiles = [&](QWidget*, const QStringList&) -> std::optional<QStringList> {
        return QStringList{"/p/a.MP4", "/p/b.png", "/p/c.png", "/p/d.png"};
    };
    tab->pickMedia();
    ASSERT_EQ(tab->adMediaPaths().size(), 10);
    EXPECT_EQ(tab->adMediaPaths().last(), "/p/a.MP4");
    EXPECT_FALSE(tab->importButton()->isEnabled());
    processEvents(5);
    int videos = 0;
    // Tiles mark videos with a property; only a.MP4 is a video, so an upper-case extension still
    // counts.
    for (auto* tile : tab->findChildren<QLabel*>("mediaTile")) videos += tile->property("isVideo").toBool();
    EXPECT_EQ(videos, 1);
    // Removing the tenth item, at index 9, opens import again.
    tab->removeMedia(9);
    processEvents(5);
    EXPECT_TRUE(tab->importButton()->isEnabled());
}

// An unreadable delay stops the whole sync, so neither the delay nor the welcome text is written;
// a good delay writes both and confirms with a toast.
TEST_F(SettingsScreenTest, SyncSavesTheDisplaySettingsThenConfirms) {
    auto* tab = mount(new CustomerDisplaySettingsTab);
    const int before = store().settings().adInterval;
    setText(tab, "AD ROTATION DELAY (SEC)", "abc");
    setText(tab, "IDLE WELCOME TEXT", "Karibu");
    tab->sync();
    EXPECT_EQ(store().settings().adInterval, before);
    EXPECT_NE(store().settings().welcomeMessage, "Karibu");  // nothing is written
    EXPECT_EQ(tab->findChild<AppTextField*>("AD ROTATION DELAY (SEC)")->errorText(),
              "Enter whole seconds from 1 to 3600");
    setText(tab, "AD ROTATION DELAY (SEC)", "15");
    tab->sync();
    EXPECT_EQ(store().settings().adInterval, 15);
    EXPECT_EQ(store().settings().welcomeMessage, "Karibu");
    EXPECT_EQ(toastText(), "Display settings updated");
    // Only the end of the text is checked, because the number of displays found varies from
    // machine to machine.
    EXPECT_EQ(tab->findChild<QLabel*>("displayCount")->text().endsWith(" hardware display(s) detected"), true);
}

// ---- BACKUP ----

TEST_F(SettingsScreenTest, BackupReportsItsResult) {
    // A first backup into a folder that does not exist yet succeeds and shows the last-backup
    // line. Then a plain file where a folder should be makes the path impossible to create, the
    // failure arrives as a toast and the busy flag drops.
    SettingsUpdate u;
    u.backupPath = env->path("backups/new");
    store().updateSettings(u);
    auto* tab = mount(new BackupRestoreTab);
    runTask(tab->backupNow());
    auto* bar = window.findChild<QLabel*>("backupDoneText");
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->text().startsWith("Backup successful: Kalvoro_Backup_"));
    EXPECT_TRUE(tab->findChild<QLabel*>("lastBackup")->isVisibleTo(tab));

    // A regular file named afile, so afile/inside cannot be created under it.
    QFile blocker(env->path("afile"));
    blocker.open(QIODevice::WriteOnly);
    blocker.close();
    u.backupPath = env->path("afile/inside");  // a folder that cannot be made
    store().updateSettings(u);
    runTask(tab->backupNow());
    EXPECT_TRUE(toastText().startsWith("Backup failed: ")) << toastText().toStdString();
    EXPECT_FALSE(tab->isBackingUp());
}

TEST_F(SettingsScreenTest, ANonDatabaseRestoreIsRefusedAndTheStoreStays) {
    // The file holds text, not a database. A wrong admin password leaves the dialog open; the
    // right one tries the restore, which fails with the invalid-file message and leaves the
    // payment methods as they were.
    const QString bogus = env->path("notes.db");
    QFile f(bogus);
    f.open(QIODevice::WriteOnly);
    f.write("not a database");
    f.close();
    const auto items = DatabaseService::instance().database().queryValue("SELECT COUNT(*) FROM payment_methods");
    ASSERT_TRUE(store().login("1234"));
    auto* tab = mount(new BackupRestoreTab);
    SettingsPickers::pickFile = [&](QWidget*) -> std::optional<QString> { return bogus; };
    tab->restore();
    processEvents(5);
    ASSERT_NE(dialog(), nullptr);
    setText(dialog(), "adminPassword", "wrong");
    clickInDialog("RESTORE");
    EXPECT_EQ(toastText(), "Verification failed");
    ASSERT_NE(dialog(), nullptr);  // still open
    setText(dialog(), "adminPassword", "Open-Sesame");
    clickInDialog("RESTORE");
    ASSERT_TRUE(waitUntil([&] { return toastText().startsWith("Restore failed"); }));
    EXPECT_EQ(toastText(), "Restore failed: Exception: Invalid database file.");
    EXPECT_EQ(DatabaseService::instance().database().queryValue("SELECT COUNT(*) FROM payment_methods"), items);
}

// A password that differs only in case is refused, so the check is case-sensitive. The right one
// leads to a second, final confirmation, and CANCEL there closes every dialog.
TEST_F(SettingsScreenTest, AWrongPurgePasswordKeepsTheDialogOpen) {
    ASSERT_TRUE(store().login("1234"));
    auto* tab = mount(new BackupRestoreTab);
    tab->purge();
    processEvents(5);
    setText(dialog(), "adminPassword", "open-sesame");
    clickInDialog("PURGE");
    EXPECT_EQ(toastText(), "Verification failed");
    ASSERT_NE(dialog(), nullptr);
    setText(dialog(), "adminPassword", "Open-Sesame");
    clickInDialog("PURGE");
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->findChild<QLabel*>("dialogTitle")->text(), "FINAL CONFIRMATION");
    clickInDialog("CANCEL");
    EXPECT_EQ(dialog(), nullptr);
}

TEST_F(SettingsScreenTest, WithoutAPasswordThePurgeSaysSo) {
    // With the stored hash removed no password can match, and the purge says so while keeping the
    // dialog open.
    DatabaseService::instance().removeSystemConfig("admin_password_hash");
    ASSERT_TRUE(store().login("1234"));
    auto* tab = mount(new BackupRestoreTab);
    tab->purge();
    processEvents(5);
    setText(dialog(), "adminPassword", "");
    clickInDialog("PURGE");
    EXPECT_EQ(toastText(), "Administrator password is not set.");
    EXPECT_NE(dialog(), nullptr);
}

// The dialog hands the password to the store state, which counts wrong ones: after five the
// right one is refused too until the pause is over, and the purge goes on only then.
TEST_F(SettingsScreenTest, WrongPurgePasswordsPauseTheDialogAndThePurgeTakesThePassword) {
    ASSERT_TRUE(store().login("1234"));
    // An unsynced expense row that the purge must remove.
    DatabaseService::instance().database().execute(
        "INSERT INTO expenses (description, amount, paymentMode, dateTime, isSynced) "
        "VALUES ('Fuel', 250, 'Cash', '2024-03-05T09:00:00.000', 0)");
    auto* tab = mount(new BackupRestoreTab);
    tab->purge();
    processEvents(5);
    // With five attempts allowed, the loop makes four failures, guess-1 to guess-4; guess-5 is the
    // fifth and starts the 30 s pause.
    for (int i = 1; i < PinAttemptLimiter::kMaxAttempts; ++i) {
        setText(dialog(), "adminPassword", QStringLiteral("guess-%1").arg(i));
        clickInDialog("PURGE");
        EXPECT_EQ(toastText(), "Verification failed") << i;
    }
    setText(dialog(), "adminPassword", "guess-5");
    clickInDialog("PURGE");
    EXPECT_EQ(toastText(), "Too many attempts. Try again in 30 s.");
    // During the pause the right password is refused the same way, and the first dialog stays
    // open.
    setText(dialog(), "adminPassword", "Open-Sesame");
    clickInDialog("PURGE");
    EXPECT_EQ(toastText(), "Too many attempts. Try again in 30 s.");
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->findChild<QLabel*>("dialogTitle")->text(), "PURGE SYSTEM DATA?");

    // The test clock moves past the pause. The field still holds the right password, so PURGE now
    // reaches the final confirmation.
    env->clock().advanceSecs(30);
    clickInDialog("PURGE");
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->findChild<QLabel*>("dialogTitle")->text(), "FINAL CONFIRMATION");
    clickInDialog("ERASE NOW");
    ASSERT_TRUE(waitUntil([&] { return toastText() == "System database cleared"; })) << toastText().toStdString();
    EXPECT_EQ(DatabaseService::instance().database().queryValue("SELECT COUNT(*) FROM expenses"), 0);
}

// ---- ORDERING SYSTEM, LOCAL NETWORK, ABOUT ----

TEST_F(SettingsScreenTest, TheManualHubAddressIsCheckedBeforeItIsTested) {
    // Three malformed addresses are refused by the entry itself and never reach the hub. An IPv4
    // address, an IPv6 address and a host name pass and reach it in that order. The recording hub
    // answers false, so the last toast reports a failed connection, and the standalone role
    // removes the manual entry.
    flag(false, true);
    store().setTerminalRole(TerminalRole::ordering);
    auto* tab = mount(new OrderingSystemSettingsTab);
    ManualIpEntry* entry = tab->manualIpEntry();
    ASSERT_NE(entry, nullptr);
    for (const char* bad : {"host/path?", "user@host", "a b"}) {
        entry->controller()->setText(QString::fromLatin1(bad));
        entry->testConnection();
        EXPECT_FALSE(entry->errorText().isEmpty()) << bad;
    }
    EXPECT_TRUE(hub->tested.isEmpty());
    for (const char* good : {"192.168.1.20", "fe80::1", "till-2.local"}) {
        entry->controller()->setText(QString::fromLatin1(good));
        entry->testConnection();
        EXPECT_TRUE(waitUntil([&] { return !entry->isTesting(); }));
        EXPECT_TRUE(entry->errorText().isEmpty()) << good;
    }
    EXPECT_EQ(hub->tested, (QStringList{"192.168.1.20", "fe80::1", "till-2.local"}));
    EXPECT_EQ(toastText(), "Hub Connection Failed. Check IP and Network.");
    store().setTerminalRole(TerminalRole::standalone);
    processEvents(5);
    EXPECT_EQ(tab->manualIpEntry(), nullptr);
}

// The role and home page choices are drawn bold once chosen; each keeps its whole text either way.
TEST_F(SettingsScreenTest, EveryRoleAndHomePageChoiceShowsItsWholeText) {
    flag(false, true);
    store().setP2PEnabled(true);
    for (const TerminalRole role : {TerminalRole::standalone, TerminalRole::main, TerminalRole::ordering, TerminalRole::kiosk}) {
        store().setTerminalRole(role);
        auto* tab = mount(new OrderingSystemSettingsTab);
        waitForSettled(tab);
        for (const char* text : {"Standalone", "Main Hub", "Ordering", "Kiosk", "POS", "ORDERING", "PENDING", "KIOSK"}) {
            auto* b = tab->findChild<QPushButton*>(QString::fromLatin1(text));
            ASSERT_NE(b, nullptr) << text;
            // Measures the room the style gives the button's text against the width of that text
            // in the font it is drawn in, bold when the button is checked.
            QStyleOptionButton opt;
            opt.initFrom(b);
            opt.text = b->text();
            const QRect room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
            QFont drawn = b->font();
            drawn.setBold(b->isChecked());
            EXPECT_GE(room.width(), QFontMetrics(drawn).horizontalAdvance(b->text()))
                << text << (b->isChecked() ? " (chosen)" : "");
        }
        delete tab;
    }
}

// The status block is empty while the P2P switch is off. Once on, it reads Inactive for the
// starting role, asks for a hub key on an ordering terminal that has none, searches once a key is
// saved, and empties again when the switch goes off.
TEST_F(SettingsScreenTest, TheNetworkStatusFollowsTheSwitch) {
    flag(false, true);
    ASSERT_TRUE(store().login("1234"));
    auto* tab = mount(new OrderingSystemSettingsTab);
    EXPECT_EQ(tab->statusText(), "");  // terminal-to-terminal orders off: no block
    auto* network = mount(new LocalNetworkSettingsTab);
    network->p2pSwitch()->click();
    EXPECT_TRUE(store().settings().isP2PEnabled);
    EXPECT_EQ(tab->statusText(), "Inactive");
    // Without a key no hub will answer: the terminal says so rather than search for ever.
    store().setTerminalRole(TerminalRole::ordering);
    EXPECT_EQ(tab->statusText(), "NO HUB KEY (SET IT IN LOCAL NETWORK)");
    HubKey::save(store(), HubKey::generate());
    EXPECT_EQ(tab->statusText(), "SEARCHING FOR MAIN...");
    network->p2pSwitch()->click();
    EXPECT_FALSE(store().settings().isP2PEnabled);
    EXPECT_EQ(tab->statusText(), "");
}

// Clicking the switches stores nothing: the view mode stays cart and a new tab shows the switch
// off. Only save() writes statusBoard and confirms with a toast.
TEST_F(SettingsScreenTest, OrderingSettingsAreSavedByTheButtonOnly) {
    flag(false, true);
    auto* tab = mount(new OrderingSystemSettingsTab);
    switchOf(tab, "Enable Live Status Board")->click();
    switchOf(tab, "Audio Alerts Enabled")->click();
    // After the audio switch is clicked, its details are hidden.
    EXPECT_FALSE(tab->findChild<QWidget*>("audioDetails")->isVisibleTo(tab));
    EXPECT_EQ(store().settings().customerDisplayViewMode, "cart");
    delete tab;
    auto* again = mount(new OrderingSystemSettingsTab);
    EXPECT_FALSE(switchOf(again, "Enable Live Status Board")->isChecked());
    switchOf(again, "Enable Live Status Board")->click();
    again->save();
    EXPECT_EQ(store().settings().customerDisplayViewMode, "statusBoard");
    EXPECT_EQ(toastText(), "Ordering settings saved");
}

TEST_F(SettingsScreenTest, AboutShowsTheVersionAndProcessor) {
    auto* tab = mount(new AboutSoftwareTab);
    processEvents(5);
    EXPECT_EQ(tab->findChild<QLabel*>("versionLine")->text(), "v1.4.4+31 (X64)");
}

// Pictures of every tab for a person to look at: written only when KALVORO_SCREENSHOT_DIR names a folder.
TEST_F(SettingsScreenTest, Screenshots) {
    const QString dir = qEnvironmentVariable("KALVORO_SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "KALVORO_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    window.setObjectName(QStringLiteral("shotWindow"));
    flag(true, true);
    store().setP2PEnabled(true);
    ASSERT_TRUE(store().login("1234"));
    auto* screen = mount(new SettingsScreen);
    // Every tab in the four themes looked at side by side, at both till sizes; the theme is
    // switched with the screen open, as a shopkeeper would from the general tab.
    for (const AppTheme theme : {AppTheme::brilliantDeepOrange, AppTheme::light, AppTheme::dark, AppTheme::midnight,
                                 AppTheme::brilliantOrange}) {
        ThemeProvider::instance().setAppTheme(theme);
        window.setStyleSheet(QStringLiteral("QWidget#shotWindow { background: %1; }")
                                 .arg(ThemeProvider::instance().themeData().scaffoldBackground.name()));
        const QString themeName = QString::fromLatin1(EnumTraits<AppTheme>::names[size_t(theme)]);
        // The first theme is captured only at 1280 x 800 and without a suffix; the other themes
        // add the theme name and the width to the file name.
        const bool first = theme == AppTheme::brilliantDeepOrange;
        for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
            if (first && size.width() > 1280) continue;
            window.resize(size);
            const QString suffix = first ? QString() : QStringLiteral("_%1_%2").arg(themeName).arg(size.width());
            for (int i = 0; i < screen->tabBar()->count(); ++i) {
                screen->selectTab(i);
                // In the first theme SECURED is captured once while locked, then unlocked with
                // 1234 before the usual picture.
                if (auto* secured = qobject_cast<SecuredSettingsTab*>(screen->currentContent());
                    secured && first) {
                    window.grab().save(dir + "/settings_secured_locked.png");
                    secured->pinController()->setText("1234");
                }
                waitForSettled(screen);
                // RECEIPT PRINTER at index 2 becomes settings_3_receipt_printer, followed by the
                // suffix.
                QString name = screen->tabBar()->tabText(i).toLower().replace(' ', '_');
                window.grab().save(dir + "/settings_" + QString::number(i + 1) + "_" + name + suffix + ".png");
            }
        }
    }
    // Size and theme go back to the ones the loop started with.
    window.resize(1280, 800);
    ThemeProvider::instance().setAppTheme(AppTheme::brilliantDeepOrange);
}

}  // namespace

// The main terminal makes its key when its hub is first switched on, shows it as a code to
// type, keeps it across switching off and on, and replaces it only when asked and confirmed.
// The key never reaches the console.
TEST_F(SettingsScreenTest, TheMainTerminalMakesItsKeyWhenTheHubIsFirstSwitchedOnAndShowsIt) {
    ASSERT_TRUE(store().login("1234"));
    // Collects console output for the whole test; the final loop checks it for every key.
    ConsoleCapture console;
    store().setTerminalRole(TerminalRole::main);
    auto* tab = mount(new LocalNetworkSettingsTab);
    auto* status = tab->findChild<QLabel*>("hubKeyStatus");
    EXPECT_EQ(tab->shownKey(), "");
    EXPECT_EQ(status->text(), "The key is made when Terminal-to-Terminal Orders are switched on.");
    EXPECT_FALSE(tab->findChild<QAbstractButton*>("newHubKey")->isVisibleTo(tab));

    tab->p2pSwitch()->click();
    processEvents(5);
    const QString made = HubKey::stored();
    // 28 characters grouped in fours make 7 groups joined by dashes.
    ASSERT_EQ(made.size(), 28);
    EXPECT_EQ(HubKey::problem(made), std::nullopt);
    EXPECT_EQ(tab->shownKey(), HubKey::grouped(made));
    EXPECT_EQ(tab->shownKey().split('-').size(), 7);
    EXPECT_TRUE(hub->isServerRunning());
    EXPECT_TRUE(hub->hasHubKey());
    // The typing field stays empty; the key is shown only in the grouped read-out.
    EXPECT_TRUE(tab->hubKeyField()->text().isEmpty());
    EXPECT_TRUE(status->text().startsWith("Type this key on every Ordering Terminal and Kiosk"));

    // Off and on again: the same key.
    tab->p2pSwitch()->click();
    tab->p2pSwitch()->click();
    processEvents(5);
    EXPECT_EQ(HubKey::stored(), made);

    // A new key replaces it only once confirmed.
    tab->newKey();
    processEvents(5);
    clickInDialog("CANCEL");
    EXPECT_EQ(HubKey::stored(), made);
    tab->newKey();
    processEvents(5);
    clickInDialog("REPLACE KEY");
    const QString renewed = HubKey::stored();
    EXPECT_NE(renewed, made);
    EXPECT_EQ(tab->shownKey(), HubKey::grouped(renewed));
    EXPECT_EQ(toastText(), "New hub key made.");

    // A key of one's own: refused when weak, taken in any case and grouping when strong.
    setText(tab, "hubKey", "aaaa-aaaa-aaaa-aaaa-aaaa-aaaa-aaaa");
    tab->saveKey();
    processEvents(5);
    // A weak key is refused before any confirmation dialog opens, and the stored key stays as it
    // was.
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_TRUE(toastText().startsWith("That key is too easy to guess.")) << toastText().toStdString();
    EXPECT_EQ(HubKey::stored(), renewed);
    setText(tab, "hubKey", "7qk3 m9xd 2hrt cw8z nb5f jye4 a6pv");
    tab->saveKey();
    processEvents(5);
    clickInDialog("REPLACE KEY");
    // Lower case and spaces are accepted: the key is stored upper-cased without spaces and shown
    // again in dash-separated fours.
    EXPECT_EQ(HubKey::stored(), "7QK3M9XD2HRTCW8ZNB5FJYE4A6PV");
    EXPECT_EQ(tab->shownKey(), "7QK3-M9XD-2HRT-CW8Z-NB5F-JYE4-A6PV");
    EXPECT_TRUE(tab->hubKeyField()->text().isEmpty());

    // Neither the plain form nor the grouped form of any of the three keys may appear in any
    // console line.
    for (const QString& printed : console.lines())
        for (const QString& key : {made, renewed, QStringLiteral("7QK3M9XD2HRTCW8ZNB5FJYE4A6PV")})
            EXPECT_FALSE(printed.contains(key) || printed.contains(HubKey::grouped(key))) << printed.toStdString();
}

// An ordering terminal or kiosk takes the key typed from the main terminal's screen; a stored key
// is never shown again.
TEST_F(SettingsScreenTest, ATerminalTakesTheTypedKeyAndNeverShowsIt) {
    ASSERT_TRUE(store().login("1234"));
    store().setTerminalRole(TerminalRole::kiosk);
    auto* tab = mount(new LocalNetworkSettingsTab);
    auto* status = tab->findChild<QLabel*>("hubKeyStatus");
    EXPECT_TRUE(status->text().startsWith("No hub key yet"));
    EXPECT_EQ(tab->shownKey(), "");
    EXPECT_FALSE(tab->findChild<QAbstractButton*>("newHubKey")->isVisibleTo(tab));
    struct Case {
        const char* typed;
        const char* toast;  // the start of it
    };
    // Refused in turn: nothing typed; 27 characters, one short; 29 characters, one over; 28 with a
    // character that is not a letter or digit; a short phrase; and a well-formed key judged too
    // easy. None of them is stored.
    const Case refused[] = {
        {"", "Type the hub key first."},
        {"7QK3-M9XD-2HRT-CW8Z-NB5F-JYE4-A6P", "A hub key is 28 letters and digits"},
        {"7QK3-M9XD-2HRT-CW8Z-NB5F-JYE4-A6PV-X", "A hub key is 28 letters and digits"},
        {"7QK3-M9XD-2HRT-CW8Z-NB5F-JYE4-A6P!", "A hub key is 28 letters and digits"},
        {"shop-secret-42", "A hub key is 28 letters and digits"},
        {"0123-4567-89AB-CDEF-GHJK-MNPQ-RSTV", "That key is too easy to guess."},
    };
    for (const Case& c : refused) {
        setText(tab, "hubKey", QString::fromLatin1(c.typed));
        tab->saveKey();
        processEvents(5);
        EXPECT_TRUE(toastText().startsWith(QString::fromLatin1(c.toast))) << c.typed << ": " << toastText().toStdString();
        EXPECT_FALSE(HubKey::isSet()) << c.typed;
    }
    // Dashes and lower case are accepted. A terminal saves without confirmation and stores the key
    // upper-cased with the dashes removed.
    setText(tab, "hubKey", "7qk3-m9xd-2hrt-cw8z-nb5f-jye4-a6pv");
    tab->saveKey();
    processEvents(5);
    EXPECT_EQ(dialog(), nullptr);  // nothing to confirm on a terminal
    EXPECT_EQ(DatabaseService::instance().getSystemConfig("hub_key"), "7QK3M9XD2HRTCW8ZNB5FJYE4A6PV");
    EXPECT_TRUE(hub->hasHubKey());
    EXPECT_EQ(toastText(), "Hub key saved.");
    EXPECT_TRUE(tab->hubKeyField()->text().isEmpty());
    EXPECT_TRUE(status->text().startsWith("A hub key is set"));

    // A new tab does not show the stored key anywhere.
    delete tab;
    auto* again = mount(new LocalNetworkSettingsTab);
    EXPECT_TRUE(again->hubKeyField()->text().isEmpty());
    EXPECT_EQ(again->shownKey(), "");
    // No label on a fresh tab may hold even the key's first group.
    for (auto* label : again->findChildren<QLabel*>()) EXPECT_FALSE(label->text().contains("7QK3")) << label->text().toStdString();
}

// The hub on a free port of loopback, announcing to the terminal's discovery port, and the
// terminal's own link to it.
struct LoopbackBranch {
    // The hub that the link talks to, owned here and destroyed with the branch.
    std::unique_ptr<LocalNetworkService> mainTerminal;
    // The service under test, installed as the app's instance.
    std::shared_ptr<LocalNetworkService> link;

    explicit LoopbackBranch(const QString& mainKey) {
        // Binding UDP port 0 on loopback yields a free port, which is closed again and then used
        // as the discovery port.
        QUdpSocket free;
        free.bind(QHostAddress::LocalHost, 0);
        const quint16 discovery = free.localPort();
        free.close();
        LocalNetworkService::Config config;
        // Port 0 lets the hub choose its own listening port. That port is read back after
        // startServer and written into the config so the link can reach it.
        config.hubPort = 0;
        config.discoveryPort = discovery;
        config.bindAddress = QHostAddress(QHostAddress::LocalHost);
        config.announceAddress = QHostAddress(QHostAddress::LocalHost);
        // Announcing every 100 ms keeps discovery quick within the tests' waits.
        config.announcePeriod = std::chrono::milliseconds(100);
        mainTerminal = std::make_unique<LocalNetworkService>(config);
        mainTerminal->setHubKey(mainKey);
        mainTerminal->startServer(QStringLiteral("LOCAL_SHOP"));
        config.hubPort = mainTerminal->hubListeningPort();
        link = std::make_shared<LocalNetworkService>(config);
        // Replaces the fixture's recording hub, so the store works through this link.
        LocalNetworkService::setInstance(link);
    }
};

// The key changed on the main terminal only: TEST and the status block say the key is refused,
// not that the address or the network is wrong; the same key on this terminal ends it.
TEST_F(SettingsScreenTest, AHubThatRefusesTheKeyIsShownAsSuch) {
    const QString first = HubKey::generate();
    LoopbackBranch branch(first);
    ASSERT_TRUE(branch.mainTerminal->isServerRunning());
    flag(false, true);
    ASSERT_TRUE(store().login("1234"));
    HubKey::save(store(), first);
    store().setP2PEnabled(true);
    store().setTerminalRole(TerminalRole::ordering);
    auto* tab = mount(new OrderingSystemSettingsTab);
    ManualIpEntry* entry = tab->manualIpEntry();
    ASSERT_NE(entry, nullptr);
    // Types the loopback address, runs the test, waits for it to end, then runs events so the
    // toast and status catch up.
    auto test = [&] {
        entry->controller()->setText(QStringLiteral("127.0.0.1"));
        entry->testConnection();
        EXPECT_TRUE(waitUntil([&] { return !entry->isTesting(); }));
        processEvents(5);
    };

    test();
    EXPECT_EQ(toastText(), "Hub Connection Successful! Main Terminal found.");
    EXPECT_EQ(tab->statusText(), "CONNECTED TO MAIN (127.0.0.1)");

    const QString second = HubKey::generate();
    branch.mainTerminal->setHubKey(second);  // a new key made on the main terminal
    test();
    EXPECT_EQ(toastText(), "Hub key mismatch. Check the hub key in LOCAL NETWORK.");
    EXPECT_EQ(tab->statusText(), "HUB KEY MISMATCH WITH MAIN (127.0.0.1)");

    // Saving the same key on this terminal ends the mismatch.
    HubKey::save(store(), second);
    test();
    EXPECT_EQ(toastText(), "Hub Connection Successful! Main Terminal found.");
    EXPECT_EQ(tab->statusText(), "CONNECTED TO MAIN (127.0.0.1)");
}

// Without TEST: a terminal without the key, or with another one, hears the hub, is refused by it
// and says so in its status line, and an order it tries says so too; the right key typed, it
// finds the hub.
TEST_F(SettingsScreenTest, ATerminalThatHearsAHubRefusingItsKeySaysSoWithoutATest) {
    const QString key = HubKey::generate();
    LoopbackBranch branch(key);
    flag(false, true);
    ASSERT_TRUE(store().login("1234"));
    store().setTerminalRole(TerminalRole::ordering);
    auto* tab = mount(new OrderingSystemSettingsTab);
    store().setP2PEnabled(true);
    // Discovery must be listening before the hub's announcements can be heard.
    ASSERT_TRUE(waitUntil([&] { return branch.link->discoveryListeningPort() != 0; }));
    // Counts each refusal the store signals; the message is the signal's first argument.
    QSignalSpy toasts(&store(), &InventoryProvider::hubKeyRefused);

    // First with no key, then with a freshly made key that is not the hub's. Each pass must bring
    // exactly one refusal, and the order save must fail with the same message.
    for (const QString& own : {QString(), HubKey::generate()}) {
        if (!own.isEmpty()) HubKey::save(store(), own);
        toasts.clear();
        EXPECT_TRUE(waitUntil([&] { return tab->statusText() == "HUB KEY MISMATCH WITH MAIN (127.0.0.1)"; }))
            << tab->statusText().toStdString();
        ASSERT_EQ(toasts.size(), 1);
        EXPECT_EQ(toasts[0][0].toString(), "Hub key mismatch. Check the hub key in LOCAL NETWORK.");
        PreOrder order;
        // An order with just a barcode, a time and a total; saving it goes through the refusing
        // hub and throws.
        order.orderBarcode = QStringLiteral("ORD-20240305-A001");
        order.dateTime = DateTime::local(2024, 3, 5, 9);
        order.totalAmount = 100;
        QString error;
        try {
            runTask(store().savePreOrder(order));
        } catch (const std::exception& e) {
            error = errorText(e);
        }
        EXPECT_EQ(error, "Hub key mismatch. Check the hub key in LOCAL NETWORK.");
    }

    // Saving the hub's own key ends the refusals, and the status reports the connection.
    HubKey::save(store(), key);
    EXPECT_TRUE(waitUntil([&] { return tab->statusText() == "CONNECTED TO MAIN (127.0.0.1)"; }))
        << tab->statusText().toStdString();
}

TEST_F(SettingsScreenTest, TheHubKeyNeedsTheSettingsRight) {
    // No one is logged in here, so the save throws and no hub_key config row is written.
    EXPECT_THROW(HubKey::save(store(), "k"), AppError);
    EXPECT_EQ(DatabaseService::instance().getSystemConfig("hub_key").value_or(""), "");
}

// The hub's state on the ORDERING SYSTEM tab and the key field, light and dark at both sizes:
// written only when KALVORO_SCREENSHOT_DIR names a folder.
TEST_F(SettingsScreenTest, HubScreenshots) {
    const QString dir = qEnvironmentVariable("KALVORO_SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "KALVORO_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    // A hub link that runs the hub and has found one.
    struct RunningHub : LocalNetworkService {
        RunningHub() {
            serverRunning_ = true;
            mainTerminalIp_ = QStringLiteral("192.168.1.20");
        }
        void startServer(const QString&) override { serverRunning_ = true; }
    };
    LocalNetworkService::setInstance(std::make_shared<RunningHub>());
    flag(false, true);
    store().setP2PEnabled(true);
    ASSERT_TRUE(store().login("1234"));
    HubKey::save(store(), "7QK3M9XD2HRTCW8ZNB5FJYE4A6PV");
    for (const AppTheme theme : {AppTheme::light, AppTheme::dark}) {
        ThemeProvider::instance().setAppTheme(theme);
        // The style is re-applied for each theme before the tabs are built.
        ThemeStyle::apply(ThemeProvider::instance().themeData());
        const QString themeName = theme == AppTheme::light ? "light" : "dark";
        for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
            window.resize(size);
            const QString suffix = QStringLiteral("_%1_%2x%3.png").arg(themeName).arg(size.width()).arg(size.height());
            for (const TerminalRole role : {TerminalRole::main, TerminalRole::ordering}) {
                store().setTerminalRole(role);
                // The ordering terminal is given the same main address by hand that the link
                // reports as found.
                if (role == TerminalRole::ordering) store().setMainTerminalIpManual("192.168.1.20");
                auto* tab = mount(new OrderingSystemSettingsTab);
                waitForSettled(tab);
                // The role and the hub's state are at the end of the tab.
                for (auto* area : tab->findChildren<QScrollArea*>())
                    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
                processEvents(5);
                window.grab().save(dir + (role == TerminalRole::main ? "/hub_status_main" : "/hub_status_found") + suffix);
                delete tab;
                // The main terminal shows its key; a terminal has it typed.
                auto* network = mount(new LocalNetworkSettingsTab);
                // A partial key is typed, so the picture shows the typing field in use.
                if (role == TerminalRole::ordering) setText(network, "hubKey", "7QK3-M9XD-2HRT-CW8Z-NB");
                waitForSettled(network);
                window.grab().save(dir + (role == TerminalRole::main ? "/hub_key_shown" : "/hub_key_typed") + suffix);
                delete network;
            }
        }
    }
}
