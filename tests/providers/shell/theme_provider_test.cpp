/*
 * Checks how the shell's theme choice is read from and written to the preferences store, and what
 * the theme table yields for a few themes. A ThemeProvider reads the integer stored under
 * "app_theme_mode" when it is built, so each case fills the preferences first and builds the
 * provider after. setAppTheme writes the index back and emits changed. Themes::forTheme, themeMode
 * and showsBackground are checked as plain functions of the AppTheme value.
 */
#include <gtest/gtest.h>

#include "providers/shell/theme_provider.h"
#include "testlib/test_env.h"

TEST(ThemeProvider, StoredIndexChoosesTheThemeAndEverythingElseFallsBack) {
    struct Case {
        const char* what;
        std::function<void(Preferences&)> store;
        AppTheme expected;
    };
    // Indices 0 to 25 map straight to AppTheme values, so 25 is the last valid one. An empty
    // store, 26, a negative number or a stored string all give the default, brilliantDeepOrange.
    const std::vector<Case> cases = {
        {"nothing stored", [](Preferences&) {}, AppTheme::brilliantDeepOrange},
        {"0", [](Preferences& p) { p.setInt("app_theme_mode", 0); }, AppTheme::light},
        {"3", [](Preferences& p) { p.setInt("app_theme_mode", 3); }, AppTheme::system},
        {"25", [](Preferences& p) { p.setInt("app_theme_mode", 25); }, AppTheme::brilliantDeepPurple},
        {"26", [](Preferences& p) { p.setInt("app_theme_mode", 26); }, AppTheme::brilliantDeepOrange},
        {"-1", [](Preferences& p) { p.setInt("app_theme_mode", -1); }, AppTheme::brilliantDeepOrange},
        {"text", [](Preferences& p) { p.setString("app_theme_mode", "dark"); }, AppTheme::brilliantDeepOrange},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh environment, so a value stored by one case cannot leak into the
        // next.
        TestEnv env;
        c.store(env.prefs());
        ThemeProvider provider;
        EXPECT_EQ(provider.currentTheme(), c.expected) << c.what;
    }
}

TEST(ThemeProvider, ChoiceNotifiesAtOnceAndSurvivesARestart) {
    TestEnv env;
    ThemeProvider provider;
    int notified = 0;
    QObject::connect(&provider, &ThemeProvider::changed, [&] { ++notified; });
    provider.setAppTheme(AppTheme::ocean);
    EXPECT_EQ(notified, 1);
    // The enum index is what gets stored, and ocean is 7.
    EXPECT_EQ(env.prefs().getInt("app_theme_mode"), 7);

    // Reading the file again through a new FilePreferences, made the shared instance, shows the
    // choice reached the file and not just the in-memory store.
    auto reread = std::make_shared<FilePreferences>(env.path("config/preferences.json"));
    Preferences::setInstance(reread);
    EXPECT_EQ(ThemeProvider().currentTheme(), AppTheme::ocean);
}

TEST(ThemeData, FollowsTheTableForTheThemesThatDiffer) {
    const ThemeData grey = Themes::forTheme(AppTheme::brilliantGrey);
    EXPECT_EQ(grey.primary, QColor("#424242"));  // grey 800
    EXPECT_EQ(grey.secondary, QColor("#BDBDBD"));  // grey 400
    EXPECT_EQ(grey.appBarBackground, QColor("#9E9E9E"));  // grey 500
    EXPECT_EQ(grey.appBarText(), QColor(Qt::white));
    EXPECT_EQ(grey.scaffoldBackground, QColor("#F5F5F5"));
    EXPECT_EQ(grey.surface, QColor(Qt::white));
    EXPECT_FALSE(grey.dark);

    // "system" looks like "light"
    const ThemeData system = Themes::forTheme(AppTheme::system);
    EXPECT_EQ(system.primary, QColor("#1976D2"));
    EXPECT_EQ(system.appBarText(), QColor("#0D47A1"));
    EXPECT_EQ(system.tabIndicator, QColor("#EF6C00"));
    EXPECT_EQ(Themes::themeMode(AppTheme::system), ThemeMode::system);

    // dark: transparent pages over the background picture, cards at 85 %
    const ThemeData dark = Themes::forTheme(AppTheme::dark);
    EXPECT_TRUE(dark.dark);
    // Zero alpha on the page and the app bar lets the background picture show through, while the
    // card keeps #1E1E1E at about 85 % opacity.
    EXPECT_EQ(dark.scaffoldBackground.alpha(), 0);
    EXPECT_EQ(dark.appBarBackground.alpha(), 0);
    EXPECT_EQ(dark.card().rgb(), QColor("#1E1E1E").rgb());
    EXPECT_NEAR(dark.card().alphaF(), 0.85, 0.01);
    EXPECT_TRUE(Themes::showsBackground(AppTheme::dark));
    EXPECT_TRUE(Themes::showsBackground(AppTheme::dim));
    EXPECT_FALSE(Themes::showsBackground(AppTheme::midnight));

    const ThemeData sunset = Themes::forTheme(AppTheme::sunset);
    EXPECT_TRUE(sunset.dark);
    EXPECT_EQ(sunset.appBarBackground, QColor("#3E2723"));
    EXPECT_EQ(sunset.card(), QColor("#4E342E"));
    EXPECT_EQ(Themes::themeMode(AppTheme::sunset), ThemeMode::dark);
    EXPECT_EQ(Themes::themeMode(AppTheme::strawberry), ThemeMode::light);
}

TEST(ThemeData, EveryBrilliantThemeUsesItsOwnColour) {
    const std::vector<std::pair<AppTheme, QRgb>> primaries = {
        {AppTheme::brilliantOrange, 0xFFEF6C00}, {AppTheme::brilliantBlue, 0xFF1565C0},
        {AppTheme::brilliantYellow, 0xFFF9A825}, {AppTheme::brilliantDeepOrange, 0xFFD84315},
        {AppTheme::brilliantDeepPurple, 0xFF4527A0}};
    // rgb() always reports full alpha, which is why every expected value begins with 0xFF.
    for (const auto& [theme, rgb] : primaries) {
        EXPECT_EQ(Themes::forTheme(theme).primary.rgb(), rgb) << enumName(theme).toStdString();
    }
    EXPECT_EQ(enumName(AppTheme::brilliantDeepOrange), "brilliantDeepOrange");
}
