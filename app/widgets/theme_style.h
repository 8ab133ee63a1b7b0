#pragma once
#include <QPalette>

#include "providers/shell/theme_data.h"

// Turns theme data into the look of Qt's widgets; screens read the theme data for the rest.
namespace ThemeStyle {
QPalette palette(const ThemeData& theme);
// The application's palette and base style sheet.
void apply(const ThemeData& theme);
}  // namespace ThemeStyle
