/*
 * Tests the application root placed in a window the way the entry point builds it. It covers how
 * the on-screen keyboard overlay reacts to taps, page navigation and the store's keyboard setting,
 * and how the page area gives up room to the keyboard. It also covers how dark themes let the
 * background picture through a transparent page, and how a crash under a page watchdog and a
 * printer error reach the user as toasts. The fixture builds the window, theme and root before
 * each test and resets the keyboard, static hooks, store and logger afterwards, so every test
 * starts on the same plain first page. Several checks run processEvents after an action, since the
 * root's reaction lands only once events are handled.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "providers/store/inventory_provider.h"
#include "providers/devices/printer_test_provider.h"
#include "providers/shell/theme_provider.h"
#include "services/database/database_service.h"
#include "services/logger_service.h"
#include "support/app_error.h"
#include "testlib/test_env.h"
#include "widgets/app_alert.h"
#include "widgets/error_view.h"
#include "widgets/hardware_tester_app.h"
#include "widgets/page_navigator.h"
#include "widgets/page_watchdog.h"
#include "widgets/virtual_keyboard_overlay.h"

namespace {

// The root in a window as the entry point builds it, over a plain first page.
struct RootViewTest : ::testing::Test {
    // Declared first, so it is constructed before the other members and destroyed after them.
    TestEnv env;
    QWidget window;
    // Handed to the root as its first page; tests add widgets through the QVBoxLayout the
    // constructor puts on it.
    QWidget* firstPage = new QWidget;
    HardwareTesterApp* root = nullptr;
    // The keyboard is a singleton shared by every test, which is why the destructor hides it.
    VirtualKeyboardProvider& keyboard = VirtualKeyboardProvider::instance();
    // The text controller showKeyboard shows the keyboard for; no field on the page edits it.
    TextEditingController target;

    RootViewTest() {
        LoggerService::resetForTests();
        ErrorHooks::install();
        ThemeProvider::instance().setAppTheme(AppTheme::light);
        new QVBoxLayout(firstPage);
        window.setObjectName("mainWindow");
        window.setAttribute(Qt::WA_StyledBackground);
        // A near-black window behind the root: the dark-theme test checks that its probe pixel
        // differs from this #0A0A0A, so a transparent page shows the picture and not the bare
        // window.
        window.setStyleSheet("QWidget#mainWindow { background: #0A0A0A; }");
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        root = new HardwareTesterApp(firstPage);
        layout->addWidget(root);
        window.resize(1200, 780);
        window.show();
        // The window must be active for setFocus and the simulated clicks to move keyboard focus;
        // the wait's result is ignored.
        QApplication::setActiveWindow(&window);
        (void)QTest::qWaitForWindowActive(&window);
    }
    // Every static setting and hook is set back to empty and the store singleton reset, then
    // pending events run before the logger is cleared, so no test sees another's state.
    ~RootViewTest() override {
        keyboard.hide();
        VirtualKeyboardOverlay::setEnabledSetting({});
        PageWatchdog::setHardwareLogWriter({});
        PageWatchdog::setReturnToPos({});
        PrinterTestProvider::setErrorToastSink({});
        InventoryProvider::resetInstanceForTests();
        ErrorHooks::uninstallForTests();
        processEvents();
        LoggerService::resetForTests();
    }
    // Shows an alphanumeric keyboard for the fixture's controller and lets the overlay react
    // before the caller checks it.
    void showKeyboard() {
        keyboard.show(&target, {}, KeyboardType::alphanumeric);
        processEvents();
    }
    // A fresh named page with its own layout, ready to push onto the navigator.
    QWidget* page(const QString& name) {
        auto* p = new QWidget;
        p->setObjectName(name);
        new QVBoxLayout(p);
        return p;
    }
};

}  // namespace

// A tap on the focused field keeps both the keyboard and the focus. A tap on the label, which
// takes no focus, counts as a tap beside every control, so the keyboard hides and the field loses
// focus.
TEST_F(RootViewTest, ATapBesideEveryControlHidesTheKeyboardAndATapOnAControlDoesNot) {
    auto* field = new QLineEdit;
    auto* label = new QLabel("Total");
    firstPage->layout()->addWidget(field);
    firstPage->layout()->addWidget(label);
    firstPage->layout()->addItem(new QSpacerItem(10, 400));
    processEvents();
    field->setFocus();
    showKeyboard();
    ASSERT_TRUE(root->keyboardOverlay()->isVisible());

    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_TRUE(keyboard.isVisible());
    EXPECT_TRUE(field->hasFocus());

    QTest::mouseClick(label, Qt::LeftButton);  // a label takes no taps
    EXPECT_FALSE(keyboard.isVisible());
    EXPECT_FALSE(field->hasFocus());
    EXPECT_FALSE(root->keyboardOverlay()->isVisible());
}

// A tall page takes what room is left above the keyboard: the window keeps its size, and the page
// has its whole height again once the keyboard is gone.
TEST_F(RootViewTest, TheKeyboardNeverMakesTheWindowTallerThanATallPageLeavesIt) {
    auto* field = new QLineEdit;
    firstPage->layout()->addWidget(field);
    firstPage->layout()->addItem(new QSpacerItem(10, 600, QSizePolicy::Minimum, QSizePolicy::Fixed));
    processEvents();
    const QSize before = window.size();
    // The page area's height with no keyboard. It is compared with the height while the keyboard
    // shows and after it hides.
    const int pageHeight = root->background()->height();
    field->setFocus();
    showKeyboard();
    ASSERT_TRUE(root->keyboardOverlay()->isVisible());
    EXPECT_EQ(window.size(), before);
    EXPECT_LT(root->background()->height(), pageHeight);

    keyboard.hide();
    processEvents();
    EXPECT_EQ(window.size(), before);
    EXPECT_EQ(root->background()->height(), pageHeight);
}

// Pushing a page hides the keyboard and clears focus, but only once the push has been handled by
// the event loop. Popping back and then replacing a page leave a shown keyboard up.
TEST_F(RootViewTest, OpeningAPageHidesTheKeyboardAndClosingOneDoesNot) {
    auto* field = new QLineEdit;
    firstPage->layout()->addWidget(field);
    field->setFocus();
    showKeyboard();

    root->navigator()->push(page("second"));
    EXPECT_TRUE(keyboard.isVisible());  // after the push has been handled
    processEvents();
    EXPECT_FALSE(keyboard.isVisible());
    EXPECT_EQ(QApplication::focusWidget(), nullptr);

    showKeyboard();
    root->navigator()->pop();
    root->navigator()->pushReplacement(page("third"));
    processEvents();
    EXPECT_TRUE(keyboard.isVisible());
}

// With the store's setting off, showing the keyboard leaves the overlay hidden. Turning the
// setting on brings the overlay up without showing the keyboard again, and the setting is written
// to system config as the text true.
TEST_F(RootViewTest, TheKeyboardPanelFollowsTheStoresKeyboardSetting) {
    auto& store = InventoryProvider::instance();
    SettingsUpdate off;
    off.isVirtualKeyboardEnabled = false;
    store.updateSettings(off);
    showKeyboard();
    EXPECT_FALSE(root->keyboardOverlay()->isVisible());

    SettingsUpdate on;
    on.isVirtualKeyboardEnabled = true;
    store.updateSettings(on);
    processEvents();
    EXPECT_TRUE(root->keyboardOverlay()->isVisible());
    EXPECT_EQ(DatabaseService::instance().getSystemConfig("is_virtual_keyboard_enabled"), "true");
}

// Under the system theme, resolved to light here, the page paints the light scaffold colour and
// the picture is off. Under dark, the scaffold is fully transparent, so the probe sees the faint
// picture: not the window's #0A0A0A, and with lightness below 60.
TEST_F(RootViewTest, DarkThemesShowThePictureThroughTransparentPagesOthersHideIt) {
    const QPoint probe(30, 300);  // inside the page area, away from any text
    // Each theme change starts a fade. The lambda expects one to be running, polls in short slices
    // for up to 3 s until it ends, then reads the probe pixel from a grab of the whole window.
    auto pixel = [&] {
        EXPECT_TRUE(root->isFading());  // the old look lies over the new one until the fade ends
        QElapsedTimer waited;
        waited.start();
        while (root->isFading() && waited.elapsed() < 3000) processEvents(10);
        EXPECT_FALSE(root->isFading());
        return window.grab().toImage().pixelColor(probe);
    };
    // The first page paints the theme's page background, as every page does.
    firstPage->setAttribute(Qt::WA_StyledBackground);
    // Re-applied after each theme change, since the style sheet holds the colour of the moment;
    // HexArgb keeps the alpha, which the dark theme sets to 0.
    auto paintPage = [&] {
        firstPage->setStyleSheet(QString("QWidget { background: %1; }")
                                     .arg(root->themeData().scaffoldBackground.name(QColor::HexArgb)));
    };

    ThemeProvider::instance().setAppTheme(AppTheme::system);
    paintPage();
    EXPECT_FALSE(root->background()->showBackground());
    EXPECT_EQ(pixel(), Themes::lightTheme().scaffoldBackground);

    ThemeProvider::instance().setAppTheme(AppTheme::dark);
    paintPage();
    EXPECT_TRUE(root->background()->showBackground());
    EXPECT_EQ(root->themeData().scaffoldBackground.alpha(), 0);
    const QColor dark = pixel();
    EXPECT_NE(dark, QColor(0x0A, 0x0A, 0x0A));  // the picture shows, faintly
    EXPECT_LT(dark.lightness(), 60);
}

// The first page, a pushed page and the watchdog page make depth 3. The error thrown while
// building a part under the watchdog pops back to depth 1, sets the store's return-to-POS flag,
// logs one SYSTEM CRASH_RECOVERY row and shows a toast naming the watchdog's page.
TEST_F(RootViewTest, AFailingPartUnderThePageWatchdogTakesTheUserBackToTheFirstPage) {
    auto* editor = page("editor");
    root->navigator()->push(new QWidget);
    root->navigator()->push(new PageWatchdog(editor, "Item Editor Form"));
    processEvents();

    QWidget* part = ErrorView::guard([]() -> QWidget* { throw AppError("Null check operator used on a null value"); });
    editor->layout()->addWidget(part);
    processEvents(20);

    EXPECT_EQ(root->navigator()->depth(), 1);
    EXPECT_TRUE(InventoryProvider::instance().resetToPos());
    const auto rows = DatabaseService::instance().safeQuery("hardware_logs");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["deviceType"], "SYSTEM");
    EXPECT_EQ(rows[0]["event"], "CRASH_RECOVERY");
    auto* toast = root->navigator()->findChild<AppToast*>();
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->message(), "Recovered from a hitch in Item Editor Form. Returning to POS.");
}

TEST_F(RootViewTest, PrinterErrorsAreShownOnTheCurrentPage) {
    // The device tag and the message are joined by one space, and the toast stays for 4000 ms.
    PrinterTestProvider::instance()._showErrorToast("[Receipt Printer]", "Failed to print receipt: Paper out");
    auto* toast = root->navigator()->findChild<AppToast*>();
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->message(), "[Receipt Printer] Failed to print receipt: Paper out");
    EXPECT_EQ(toast->durationMs(), 4000);
}
