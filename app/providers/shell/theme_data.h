#pragma once
#include <QColor>
#include <optional>

#include "models/enums.h"
#include "support/material_colors.h"

// The colours of one theme, as the screens read them. Every theme is built the same way:
// a colour scheme with its primary, secondary and surface, a page background, app bars
// and cards.
struct ThemeData {
    bool dark = false;  // brightness
    QColor seed;
    QColor primary;
    QColor onPrimary;
    QColor secondary;
    QColor onSecondary;
    QColor surface;
    QColor onSurface;
    QColor scaffoldBackground;  // page background
    QColor appBarBackground;
    std::optional<QColor> appBarForeground;  // none: the scheme's text colour
    std::optional<QColor> cardColor;
    double cardElevation = 2;
    int cardRadius = 12;
    // Only the light theme sets these.
    std::optional<QColor> tabIndicator;
    std::optional<QColor> tabLabel;
    std::optional<QColor> tabUnselectedLabel;
    std::optional<QColor> bodyLarge;
    std::optional<QColor> bodyMedium;

    QColor appBarText() const { return appBarForeground.value_or(onSurface); }
    QColor card() const { return cardColor.value_or(surface); }
};

enum class ThemeMode { light, dark, system };

namespace Themes {
ThemeData lightTheme();
ThemeData darkTheme();
ThemeData dimTheme();
ThemeData midnightTheme();
ThemeData forestTheme();
ThemeData strawberryTheme();
ThemeData oceanTheme();
ThemeData lavenderTheme();
ThemeData sunsetTheme();
ThemeData brilliantOrangeTheme();
ThemeData brilliantGreenTheme();
ThemeData brilliantRedTheme();
ThemeData _makeBrilliantTheme(const MaterialSwatch& colour);
// Transparent page and app bar backgrounds, cards at 85 % opacity: for the background picture.
ThemeData _makeTransparent(ThemeData data);

// The theme data the root uses for a theme (transparent for dark and dim).
ThemeData forTheme(AppTheme theme);
ThemeMode themeMode(AppTheme theme);
// Dark and dim show the background picture behind their transparent pages.
bool showsBackground(AppTheme theme);
}  // namespace Themes
