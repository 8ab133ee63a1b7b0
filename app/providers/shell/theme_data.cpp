/*
 * Defines the fixed colour themes: each is a row of raw colours passed to build(), which fills a
 * ThemeData and derives the text colour on primary and secondary from their brightness. forTheme()
 * maps each AppTheme to its builder, wrapping dark and dim in _makeTransparent for the background
 * picture; themeMode() and showsBackground() classify the same enum.
 */
#include "providers/shell/theme_data.h"

namespace {

// Text on a colour: white on dark colours, near-black on light ones.
QColor onColour(const QColor& c) {
    // A weighted sum of the raw channels, without the sRGB linearisation ColourRole::luminance
    // applies; above 0.6 counts as light. White (1.0) gets near-black, pure blue (0.0722) gets
    // white.
    const double luminance = 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF();
    return luminance > 0.6 ? QColor(0x1C, 0x1B, 0x1F) : QColor(Qt::white);
}

// One theme's raw colours in the order build() reads them.
struct ThemeColours {
    QRgb seed;
    bool dark;
    QRgb primary;
    QRgb secondary;
    QRgb surface;
    QRgb background;
    QRgb appBar;
    std::optional<QRgb> appBarText;
    QRgb card;
};

ThemeData build(const ThemeColours& s) {
    ThemeData t;
    t.dark = s.dark;
    t.seed = QColor(s.seed);
    t.primary = QColor(s.primary);
    t.onPrimary = onColour(t.primary);
    t.secondary = QColor(s.secondary);
    t.onSecondary = onColour(t.secondary);
    t.surface = QColor(s.surface);
    // onSurface is fixed per brightness, not derived from the surface colour.
    t.onSurface = s.dark ? QColor(0xE6, 0xE1, 0xE5) : QColor(0x1C, 0x1B, 0x1F);
    t.scaffoldBackground = QColor(s.background);
    t.appBarBackground = QColor(s.appBar);
    // Left unset when absent, so appBarText() falls back to onSurface.
    if (s.appBarText) t.appBarForeground = QColor(*s.appBarText);
    t.cardColor = QColor(s.card);
    return t;
}

constexpr QRgb kWhite = 0xFFFFFFFF;

}  // namespace

namespace Themes {

// The only theme that also sets tab and body text colours; the unselected tab label is the primary
// at 70 % alpha.
ThemeData lightTheme() {
    ThemeData t = build({Material::blue.shade500, false, 0xFF1976D2, Material::orange.shade800, 0xFFF0F4F8, 0xFFE8EEF3,
                         0xFFD1E3F5, 0xFF0D47A1, kWhite});
    t.tabIndicator = QColor(Material::orange.shade800);
    t.tabLabel = QColor(0xFF0D47A1);
    QColor unselected(0xFF1976D2);
    unselected.setAlphaF(0.7f);
    t.tabUnselectedLabel = unselected;
    t.bodyLarge = QColor(0xFF263238);
    t.bodyMedium = QColor(0xFF37474F);
    return t;
}

ThemeData darkTheme() {
    return build({Material::blue.shade500, true, Material::blue.shade500, Material::orange.shade500, 0xFF121212,
                  0xFF0A0A0A, 0xFF121212, std::nullopt, 0xFF1E1E1E});
}

ThemeData dimTheme() {
    return build({Material::blue.shade500, true, Material::blueGrey.shade500, Material::orangeAccentA200, 0xFF2C2C2C,
                  0xFF1E1E1E, 0xFF2C2C2C, std::nullopt, 0xFF383838});
}

ThemeData midnightTheme() {
    return build({Material::indigo.shade500, true, Material::indigoAccentA200, Material::pinkAccentA200, 0xFF0A0E21,
                  0xFF020414, 0xFF0A0E21, std::nullopt, 0xFF111328});
}

ThemeData forestTheme() {
    return build({Material::green.shade500, true, Material::greenAccentA200, Material::yellowAccentA200, 0xFF1B2E1B,
                  0xFF0D1B0D, 0xFF1B2E1B, std::nullopt, 0xFF243B24});
}

ThemeData sunsetTheme() {
    return build({Material::deepOrange.shade500, true, Material::orangeAccentA200, Material::redAccentA200, 0xFF2D1B1B,
                  0xFF1A0F0F, 0xFF3E2723, std::nullopt, 0xFF4E342E});
}

ThemeData strawberryTheme() {
    return build({Material::red.shade500, false, Material::red.shade700, Material::pink.shade400, 0xFFFFEBEE, 0xFFFFF1F0,
                  0xFFFFCDD2, 0xFFB71C1C, kWhite});
}

ThemeData oceanTheme() {
    return build({Material::cyan.shade500, false, Material::cyan.shade800, Material::teal.shade400, 0xFFE0F7FA,
                  0xFFE1F5FE, 0xFFB2EBF2, 0xFF006064, kWhite});
}

ThemeData lavenderTheme() {
    return build({Material::deepPurple.shade500, false, Material::deepPurple.shade400, Material::purpleAccentA200,
                  0xFFF3E5F5, 0xFFF8F0FB, 0xFFE1BEE7, 0xFF4A148C, kWhite});
}

// These named builders and the other brilliant cases in forTheme all go through
// _makeBrilliantTheme with one swatch.
ThemeData brilliantOrangeTheme() { return _makeBrilliantTheme(Material::orange); }
ThemeData brilliantGreenTheme() { return _makeBrilliantTheme(Material::green); }
ThemeData brilliantRedTheme() { return _makeBrilliantTheme(Material::red); }

// Everything comes from one swatch: shade500 as seed and app bar, shade800 as primary, shade400 as
// secondary, with a white surface, card and app bar text.
ThemeData _makeBrilliantTheme(const MaterialSwatch& c) {
    return build({c.shade500, false, c.shade800, c.shade400, kWhite, 0xFFF5F5F5, c.shade500, kWhite, kWhite});
}

// Only the card's own alpha is scaled by 0.85, so an opaque card becomes 85 % opaque; the card
// changes only when cardColor is set.
ThemeData _makeTransparent(ThemeData data) {
    data.scaffoldBackground = QColor(Qt::transparent);
    data.appBarBackground = QColor(Qt::transparent);
    if (data.cardColor) data.cardColor->setAlphaF(data.cardColor->alphaF() * 0.85f);
    return data;
}

ThemeData forTheme(AppTheme theme) {
    switch (theme) {
    case AppTheme::light:
    // system shares the light theme's colours; themeMode() still reports it as system.
    case AppTheme::system: return lightTheme();
    case AppTheme::dark: return _makeTransparent(darkTheme());
    case AppTheme::dim: return _makeTransparent(dimTheme());
    case AppTheme::midnight: return midnightTheme();
    case AppTheme::forest: return forestTheme();
    case AppTheme::strawberry: return strawberryTheme();
    case AppTheme::ocean: return oceanTheme();
    case AppTheme::lavender: return lavenderTheme();
    case AppTheme::sunset: return sunsetTheme();
    case AppTheme::brilliantOrange: return brilliantOrangeTheme();
    case AppTheme::brilliantGreen: return brilliantGreenTheme();
    case AppTheme::brilliantRed: return brilliantRedTheme();
    case AppTheme::brilliantBlue: return _makeBrilliantTheme(Material::blue);
    case AppTheme::brilliantPurple: return _makeBrilliantTheme(Material::purple);
    case AppTheme::brilliantYellow: return _makeBrilliantTheme(Material::yellow);
    case AppTheme::brilliantCyan: return _makeBrilliantTheme(Material::cyan);
    case AppTheme::brilliantPink: return _makeBrilliantTheme(Material::pink);
    case AppTheme::brilliantLime: return _makeBrilliantTheme(Material::lime);
    case AppTheme::brilliantAmber: return _makeBrilliantTheme(Material::amber);
    case AppTheme::brilliantIndigo: return _makeBrilliantTheme(Material::indigo);
    case AppTheme::brilliantTeal: return _makeBrilliantTheme(Material::teal);
    case AppTheme::brilliantBrown: return _makeBrilliantTheme(Material::brown);
    case AppTheme::brilliantGrey: return _makeBrilliantTheme(Material::grey);
    case AppTheme::brilliantDeepOrange: return _makeBrilliantTheme(Material::deepOrange);
    case AppTheme::brilliantDeepPurple: return _makeBrilliantTheme(Material::deepPurple);
    }
    // Any value no case matches falls back to brilliantDeepOrange, the same default ThemeProvider
    // uses.
    return _makeBrilliantTheme(Material::deepOrange);
}

// These five are the themes built with dark set; every theme but system falls to light, the
// brilliant ones included.
ThemeMode themeMode(AppTheme theme) {
    switch (theme) {
    case AppTheme::dark:
    case AppTheme::dim:
    case AppTheme::midnight:
    case AppTheme::forest:
    case AppTheme::sunset: return ThemeMode::dark;
    case AppTheme::system: return ThemeMode::system;
    default: return ThemeMode::light;
    }
}

// Only dark and dim, the two themes forTheme() passes through _makeTransparent.
bool showsBackground(AppTheme theme) { return theme == AppTheme::dark || theme == AppTheme::dim; }

}  // namespace Themes
