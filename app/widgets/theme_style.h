#pragma once
#include <QPalette>

#include "providers/shell/colour_roles.h"
#include "providers/shell/theme_data.h"

// Turns theme data into the palette of Qt's widgets; the rest of the look is Look's sheet.
namespace ThemeStyle {
QPalette palette(const ColourRoles& roles);
QPalette palette(const ThemeData& theme);
// The application's palette.
void apply(const ThemeData& theme);
}  // namespace ThemeStyle
