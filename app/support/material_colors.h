/*
 * Material Design colours as QRgb constants for the themes, toasts and keyboard. Each named swatch
 * holds four shades of one hue, and a few lone shades stand outside any swatch. All are inline
 * constexpr, so every file that includes this header shares one definition and can use the colours
 * in constant expressions.
 */
#pragma once
#include <QtGui/qrgb.h>

// The Material Design palette shades the themes, toasts and keyboard use.
// A colour named without a shade is its shade 500.
struct MaterialSwatch {
    // Only these four shades are kept for each hue; a shade outside them is added as a lone
    // constant at the end of the namespace.
    QRgb shade400;
    QRgb shade500;
    QRgb shade700;
    QRgb shade800;
};

namespace Material {
// Swatches are aggregate-initialised by position, so the four values on each line fill shade400,
// shade500, shade700 and shade800 in that order. Reordering the fields would silently swap shades
// everywhere.
inline constexpr MaterialSwatch red{0xFFEF5350, 0xFFF44336, 0xFFD32F2F, 0xFFC62828};
inline constexpr MaterialSwatch pink{0xFFEC407A, 0xFFE91E63, 0xFFC2185B, 0xFFAD1457};
inline constexpr MaterialSwatch purple{0xFFAB47BC, 0xFF9C27B0, 0xFF7B1FA2, 0xFF6A1B9A};
inline constexpr MaterialSwatch deepPurple{0xFF7E57C2, 0xFF673AB7, 0xFF512DA8, 0xFF4527A0};
inline constexpr MaterialSwatch indigo{0xFF5C6BC0, 0xFF3F51B5, 0xFF303F9F, 0xFF283593};
inline constexpr MaterialSwatch blue{0xFF42A5F5, 0xFF2196F3, 0xFF1976D2, 0xFF1565C0};
inline constexpr MaterialSwatch cyan{0xFF26C6DA, 0xFF00BCD4, 0xFF0097A7, 0xFF00838F};
inline constexpr MaterialSwatch teal{0xFF26A69A, 0xFF009688, 0xFF00796B, 0xFF00695C};
inline constexpr MaterialSwatch green{0xFF66BB6A, 0xFF4CAF50, 0xFF388E3C, 0xFF2E7D32};
inline constexpr MaterialSwatch lime{0xFFD4E157, 0xFFCDDC39, 0xFFAFB42B, 0xFF9E9D24};
inline constexpr MaterialSwatch yellow{0xFFFFEE58, 0xFFFFEB3B, 0xFFFBC02D, 0xFFF9A825};
inline constexpr MaterialSwatch amber{0xFFFFCA28, 0xFFFFC107, 0xFFFFA000, 0xFFFF8F00};
inline constexpr MaterialSwatch orange{0xFFFFA726, 0xFFFF9800, 0xFFF57C00, 0xFFEF6C00};
inline constexpr MaterialSwatch deepOrange{0xFFFF7043, 0xFFFF5722, 0xFFE64A19, 0xFFD84315};
inline constexpr MaterialSwatch brown{0xFF8D6E63, 0xFF795548, 0xFF5D4037, 0xFF4E342E};
inline constexpr MaterialSwatch grey{0xFFBDBDBD, 0xFF9E9E9E, 0xFF616161, 0xFF424242};
inline constexpr MaterialSwatch blueGrey{0xFF78909C, 0xFF607D8B, 0xFF455A64, 0xFF37474F};

// Lone shades, named by hue and shade, for uses that need no other shade of that hue.
inline constexpr QRgb blueGrey900 = 0xFF263238;
inline constexpr QRgb orangeAccentA200 = 0xFFFFAB40;
inline constexpr QRgb redAccentA200 = 0xFFFF5252;
inline constexpr QRgb pinkAccentA200 = 0xFFFF4081;
inline constexpr QRgb purpleAccentA200 = 0xFFE040FB;
inline constexpr QRgb indigoAccentA200 = 0xFF536DFE;
inline constexpr QRgb greenAccentA200 = 0xFF69F0AE;
inline constexpr QRgb yellowAccentA200 = 0xFFFFFF00;
inline constexpr QRgb cyanAccentA400 = 0xFF00E5FF;
}  // namespace Material
