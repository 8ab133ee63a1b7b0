/*
 * Maps each AppIcon to a single-colour path and renders it through SvgIcon. pixmap draws one size
 * at one pixel ratio, and icon packs two such renderings into a QIcon.
 */
#include "app_icons.h"

#include "widgets/svg_icon.h"

namespace {

// Path data of the Material icons (24 x 24).
const char* pathOf(AppIcon icon) {
    // Every enumerator has its own case, so adding an enumerator without a case here falls through
    // to the return below.
    switch (icon) {
    case AppIcon::checkCircle:
        return "M12 2C6.48 2 2 6.48 2 12s4.48 10 10 10 10-4.48 10-10S17.52 2 12 2zm-2 15l-5-5 1.41-1.41L10 14.17l7.59-7.59L19 "
               "8l-9 9z";
    case AppIcon::checkCircleOutline:
        return "M16.59 7.58L10 14.17l-3.59-3.58L5 12l5 5 8-8zM12 2C6.48 2 2 6.48 2 12s4.48 10 10 10 10-4.48 10-10S17.52 2 12 "
               "2zm0 18c-4.42 0-8-3.58-8-8s3.58-8 8-8 8 3.58 8 8-3.58 8-8 8z";
    case AppIcon::errorOutline:
        return "M11 15h2v2h-2zm0-8h2v6h-2zm.99-5C6.47 2 2 6.48 2 12s4.47 10 9.99 10C17.52 22 22 17.52 22 12S17.52 2 11.99 "
               "2zM12 20c-4.42 0-8-3.58-8-8s3.58-8 8-8 8 3.58 8 8-3.58 8-8 8z";
    case AppIcon::infoOutline:
        return "M11 7h2v2h-2zm0 4h2v6h-2zm1-9C6.48 2 2 6.48 2 12s4.48 10 10 10 10-4.48 10-10S17.52 2 12 2zm0 18c-4.41 "
               "0-8-3.59-8-8s3.59-8 8-8 8 3.59 8 8-3.59 8-8 8z";
    case AppIcon::keyboard:
        return "M20 5H4c-1.1 0-1.99.9-1.99 2L2 17c0 1.1.9 2 2 2h16c1.1 0 2-.9 2-2V7c0-1.1-.9-2-2-2zm-9 3h2v2h-2V8zm0 "
               "3h2v2h-2v-2zM8 8h2v2H8V8zm0 3h2v2H8v-2zm-1 2H5v-2h2v2zm0-3H5V8h2v2zm9 7H8v-2h8v2zm0-4h-2v-2h2v2zm0-3h-2V8h2v2zm3 "
               "3h-2v-2h2v2zm0-3h-2V8h2v2z";
    case AppIcon::keyboardHide:
        return "M20 3H4c-1.1 0-1.99.9-1.99 2L2 15c0 1.1.9 2 2 2h16c1.1 0 2-.9 2-2V5c0-1.1-.9-2-2-2zm-9 3h2v2h-2V6zm0 "
               "3h2v2h-2V9zM8 6h2v2H8V6zm0 3h2v2H8V9zm-1 2H5V9h2v2zm0-3H5V6h2v2zm9 7H8v-2h8v2zm0-4h-2V9h2v2zm0-3h-2V6h2v2zm3 "
               "3h-2V9h2v2zm0-3h-2V6h2v2zm-7 15l4-4H8l4 4z";
    case AppIcon::backspace:
        return "M22 3H7c-.69 0-1.23.35-1.59.88L0 12l5.41 8.11c.36.53.9.89 1.59.89h15c1.1 0 2-.9 2-2V5c0-1.1-.9-2-2-2zm-3 "
               "12.59L17.59 17 14 13.41 10.41 17 9 15.59 12.59 12 9 8.41 10.41 7 14 10.59 17.59 7 19 8.41 15.41 12 19 15.59z";
    case AppIcon::arrowUpward: return "M4 12l1.41 1.41L11 7.83V20h2V7.83l5.58 5.59L20 12l-8-8-8 8z";
    case AppIcon::keyboardReturn: return "M19 7v4H5.83l3.58-3.59L8 6l-6 6 6 6 1.41-1.41L5.83 13H21V7z";
    case AppIcon::spaceBar: return "M18 9v4H6V9H4v6h16V9z";
    case AppIcon::close:
        return "M19 6.41L17.59 5 12 10.59 6.41 5 5 6.41 10.59 12 5 17.59 6.41 19 12 13.41 17.59 19 19 17.59 13.41 12z";
    case AppIcon::store:
        return "M20 4H4v2h16V4zm1 10v-2l-1-5H4l-1 5v2h1v6h10v-6h4v6h2v-6h1zm-9 4H6v-4h6v4z";
    case AppIcon::minimize: return "M6 11.5h12v1H6z";
    case AppIcon::maximize: return "M6 6h12v12H6zm1 1v10h10V7z";
    case AppIcon::restore: return "M6 9h9v9H6zm1 1v7h7v-7zM9 6h9v9h-2v-1h1V7h-7v1H9z";
    }
    // Reached only for a value outside the enumerators, because every listed case returns above.
    return "";
}

}  // namespace

namespace AppIcons {

// The path string is wrapped by SvgIcon::path, then drawn in the given colour at the given size
// and pixel ratio.
QPixmap pixmap(AppIcon icon, QColor colour, int size, qreal devicePixelRatio) {
    return SvgIcon::render(SvgIcon::path(pathOf(icon)), colour, size, devicePixelRatio);
}

// The size is shared by both renderings, and only the pixel ratio differs between them.
QIcon icon(AppIcon icon, QColor colour, int size) {
    QIcon result;
    // One pixmap at ratio 1.0 and one at ratio 2.0 let the QIcon offer the same symbol for normal
    // and double-density screens.
    result.addPixmap(pixmap(icon, colour, size, 1.0));
    result.addPixmap(pixmap(icon, colour, size, 2.0));
    return result;
}

}  // namespace AppIcons
