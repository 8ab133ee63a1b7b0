/*
 * Maps each back-office symbol to a vector outline and renders it in one colour at a requested
 * size. pathOf holds the outlines as SVG path strings; pixmap passes the chosen string through
 * SvgIcon::path to SvgIcon::render with the colour and size, and icon wraps the resulting pixmap
 * in a QIcon. These functions store nothing themselves: each call hands the string on again. A
 * caller that needs another colour, such as after a theme switch, simply calls again with it.
 */
#include "widgets/back_office_icons.h"

#include "widgets/svg_icon.h"

namespace {

// Returns a pointer to a string literal, which has static storage, so callers may keep it after
// the call returns. The switch names enumerators one by one with no default label, so an
// enumerator without a case falls through to the return below it.
const char* pathOf(BoIcon icon) {
    switch (icon) {
    // Each string is SVG path data: letters are drawing commands and the numbers are their
    // coordinates, with uppercase commands absolute and lowercase ones relative to the current
    // point.
    case BoIcon::add: return "M19 13h-6v6h-2v-6H5v-2h6V5h2v6h6v2z";
    case BoIcon::addCircle:
        return "M12 2C6.48 2 2 6.48 2 12s4.48 10 10 10 10-4.48 10-10S17.52 2 12 2zm5 11h-4v4h-2v-4H7v-2h4V7h2v4h4v2z";
    case BoIcon::removeCircle: return "M12 2C6.48 2 2 6.48 2 12s4.48 10 10 10 10-4.48 10-10S17.52 2 12 2zm5 11H7v-2h10v2z";
    case BoIcon::del: return "M6 19c0 1.1.9 2 2 2h8c1.1 0 2-.9 2-2V7H6v12zM19 4h-3.5l-1-1h-5l-1 1H5v2h14V4z";
    case BoIcon::edit:
        // Adjacent string literals are joined with nothing between them, so a break must not split
        // a number or drop a needed separator. Here "-1.02-.39" followed by "-1.41 0l" joins as
        // "-.39-1.41", where the minus sign itself separates the two numbers.
        return "M3 17.25V21h3.75L17.81 9.94l-3.75-3.75L3 17.25zM20.71 7.04c.39-.39.39-1.02 0-1.41l-2.34-2.34c-.39-.39-1.02-.39"
               "-1.41 0l-1.83 1.83 3.75 3.75 1.83-1.83z";
    case BoIcon::search:
        return "M15.5 14h-.79l-.28-.27C15.41 12.59 16 11.11 16 9.5 16 5.91 13.09 3 9.5 3S3 5.91 3 9.5 5.91 16 9.5 16c1.61 0 "
               "3.09-.59 4.23-1.57l.27.28v.79l5 4.99L20.49 19l-4.99-5zm-6 0C7.01 14 5 11.99 5 9.5S7.01 5 9.5 5 14 7.01 14 9.5 "
               "11.99 14 9.5 14z";
    case BoIcon::print:
        return "M19 8H5c-1.66 0-3 1.34-3 3v6h4v4h12v-4h4v-6c0-1.66-1.34-3-3-3zm-3 11H8v-5h8v5zm3-7c-.55 0-1-.45-1-1s.45-1 1-1 "
               "1 .45 1 1-.45 1-1 1zm-1-9H6v4h12V3z";
    case BoIcon::share:
        return "M18 16.08c-.76 0-1.44.3-1.96.77L8.91 12.7c.05-.23.09-.46.09-.7s-.04-.47-.09-.7l7.05-4.11c.54.5 1.25.81 2.04.81 "
               "1.66 0 3-1.34 3-3s-1.34-3-3-3-3 1.34-3 3c0 .24.04.47.09.7L8.04 9.81C7.5 9.31 6.79 9 6 9c-1.66 0-3 1.34-3 3s1.34 "
               "3 3 3c.79 0 1.5-.31 2.04-.81l7.12 4.16c-.05.21-.08.43-.08.65 0 1.61 1.31 2.92 2.92 2.92s2.92-1.31 2.92-2.92-1.31"
               "-2.92-2.92-2.92z";
    case BoIcon::dateRange:
        return "M9 11H7v2h2v-2zm4 0h-2v2h2v-2zm4 0h-2v2h2v-2zm2-7h-1V2h-2v2H8V2H6v2H5c-1.11 0-1.99.9-1.99 2L3 20c0 1.1.89 2 2 "
               "2h14c1.1 0 2-.9 2-2V6c0-1.1-.9-2-2-2zm0 16H5V9h14v11z";
    case BoIcon::history:
        return "M13 3c-4.97 0-9 4.03-9 9H1l3.89 3.89.07.14L9 12H6c0-3.87 3.13-7 7-7s7 3.13 7 7-3.13 7-7 7c-1.93 0-3.68-.79-4.94"
               "-2.06l-1.42 1.42C8.27 19.99 10.51 21 13 21c4.97 0 9-4.03 9-9s-4.03-9-9-9zm-1 5v5l4.28 2.54.72-1.21-3.5-2.08V8H12z";
    case BoIcon::category: return "M12 2l-5.5 9h11L12 2zM17.5 13c-2.49 0-4.5 2.01-4.5 4.5s2.01 4.5 4.5 4.5 4.5-2.01 4.5-4.5-2.01-4.5-4.5-4.5zM3 21.5h8v-8H3v8z";
    case BoIcon::callSplit: return "M14 4l2.29 2.29-2.88 2.88 1.42 1.42 2.88-2.88L20 10V4zm-4 0H4v6l2.29-2.29 4.71 4.7V20h2v-8.41l-5.29-5.3z";
    case BoIcon::addPhoto:
        return "M3 4V1h2v3h3v2H5v3H3V6H0V4h3zm3 6V7h3V4h7l1.83 2H21c1.1 0 2 .9 2 2v12c0 1.1-.9 2-2 2H5c-1.1 0-2-.9-2-2V10h3zm7 "
               "9c2.76 0 5-2.24 5-5s-2.24-5-5-5-5 2.24-5 5 2.24 5 5 5zm-3.2-5c0 1.77 1.43 3.2 3.2 3.2s3.2-1.43 3.2-3.2-1.43-3.2"
               "-3.2-3.2-3.2 1.43-3.2 3.2z";
    case BoIcon::brokenImage:
        return "M21 5v6.59l-3-3.01-4 4.01-4-4-4 4-3-3.01V5c0-1.1.9-2 2-2h14c1.1 0 2 .9 2 2zm-3 6.42l3 3.01V19c0 1.1-.9 2-2 2H5c"
               "-1.1 0-2-.9-2-2v-6.58l3 2.99 4-4 4 4 4-3.99z";
    case BoIcon::refresh:
        return "M17.65 6.35C16.2 4.9 14.21 4 12 4c-4.42 0-7.99 3.58-7.99 8s3.57 8 7.99 8c3.73 0 6.84-2.55 7.73-6h-2.08c-.82 2.33"
               "-3.04 4-5.65 4-3.31 0-6-2.69-6-6s2.69-6 6-6c1.66 0 3.14.69 4.22 1.78L13 11h7V4l-2.35 2.35z";
    case BoIcon::qrScanner:
        return "M4 4h6v6H4zm2 2v2h2V6zM14 4h6v6h-6zm2 2v2h2V6zM4 14h6v6H4zm2 2v2h2v-2zM14 14h2v2h-2zM18 14h2v2h-2zM16 16h2v2h"
               "-2zM14 18h2v2h-2zM18 18h2v2h-2z";
    case BoIcon::calculate:
        return "M19 3H5c-1.1 0-2 .9-2 2v14c0 1.1.9 2 2 2h14c1.1 0 2-.9 2-2V5c0-1.1-.9-2-2-2zM6.25 7.72h5v1.5h-5v-1.5zM11.5 16h-2v2"
               "H8v-2H6v-1.5h2v-2h1.5v2h2V16zm6.5 1.25h-5v-1.5h5v1.5zm0-2.5h-5v-1.5h5v1.5zm-.41-6.53l1.06 1.06-1.41 1.41-1.06"
               "-1.06-1.06 1.06-1.06-1.06 1.06-1.06-1.06-1.06 1.06-1.06 1.06 1.06 1.06-1.06 1.06 1.06-1.06 1.06z";
    case BoIcon::sort: return "M3 18h6v-2H3v2zM3 6v2h18V6H3zm0 7h12v-2H3v2z";
    case BoIcon::cart:
        return "M7 18c-1.1 0-1.99.9-1.99 2S5.9 22 7 22s2-.9 2-2-.9-2-2-2zM1 2v2h2l3.6 7.59-1.35 2.45c-.16.28-.25.61-.25.96 0 "
               "1.1.9 2 2 2h12v-2H7.42c-.14 0-.25-.11-.25-.25l.03-.12.9-1.63h7.45c.75 0 1.41-.41 1.75-1.03l3.58-6.49A1 1 0 0 0 "
               "20 4H5.21l-.94-2H1zm16 16c-1.1 0-1.99.9-1.99 2s.89 2 1.99 2 2-.9 2-2-.9-2-2-2z";
    case BoIcon::store: return "M20 4H4v2h16V4zm1 10v-2l-1-5H4l-1 5v2h1v6h10v-6h4v6h2v-6h1zm-9 4H6v-4h6v4z";
    case BoIcon::visibilityOff:
        // When re-wrapping, keep each piece's characters exactly as they are. For example, ".79."
        // at the end of one piece and "2-1.53" at the start of the next join as ".79.2-1.53",
        // which reads as .79, .2 and -1.53. Adding a space or moving a character changes the
        // outline.
        return "M12 7c2.76 0 5 2.24 5 5 0 .65-.13 1.26-.36 1.83l2.92 2.92c1.51-1.26 2.7-2.89 3.43-4.75-1.73-4.39-6-7.5-11-7.5"
               "-1.4 0-2.74.25-3.98.7l2.16 2.16C10.74 7.13 11.35 7 12 7zM2 4.27l2.28 2.28.46.46C3.08 8.3 1.78 10.02 1 12c1.73 "
               "4.39 6 7.5 11 7.5 1.55 0 3.03-.3 4.38-.84l.42.42L19.73 22 21 20.73 3.27 3 2 4.27zM7.53 9.8l1.55 1.55c-.05.21"
               "-.08.43-.08.65 0 1.66 1.34 3 3 3 .22 0 .44-.03.65-.08l1.55 1.55c-.67.33-1.41.53-2.2.53-2.76 0-5-2.24-5-5 0-.79."
               "2-1.53.53-2.2zm4.31-.78l3.15 3.15.02-.16c0-1.66-1.34-3-3-3l-.17.01z";
    case BoIcon::arrowRight: return "M10 17l5-5-5-5v10z";
    case BoIcon::check: return "M9 16.17L4.83 12l-1.42 1.41L9 19 21 7l-1.41-1.41z";
    case BoIcon::close:
        return "M19 6.41L17.59 5 12 10.59 6.41 5 5 6.41 10.59 12 5 17.59 6.41 19 12 13.41 17.59 19 19 17.59 13.41 12z";
    case BoIcon::filterOff:
        return "M10 18h4v-2h-4v2zM3 6v2h18V6H3zm3 7h12v-2H6v2zM2.1 3.5L1 4.6 19.4 23l1.1-1.1z";
    case BoIcon::expandMore: return "M16.59 8.59L12 13.17 7.41 8.59 6 10l6 6 6-6z";
    case BoIcon::expandLess: return "M12 8l-6 6 1.41 1.41L12 10.83l4.59 4.58L18 14z";
    case BoIcon::inventory:
        return "M20 2H4c-1 0-2 .9-2 2v3.01c0 .72.43 1.34 1 1.69V20c0 1.1 1.1 2 2 2h14c.9 0 2-.9 2-2V8.7c.57-.35 1-.97 1-1.69V4c0"
               "-1.1-1-2-2-2zm-5 12H9v-2h6v2zm5-7H4V4h16v3z";
    case BoIcon::scale:
        return "M12 3c-1.27 0-2.4.8-2.82 2H3v2h1.95L2 14c-.47 2 1 3 3.5 3s4.06-1 3.5-3L6.05 7h3.12c.33.85.98 1.5 1.83 1.83V19H"
               "2v2h20v-2h-9V8.82c.85-.32 1.5-.97 1.82-1.82h3.13L15 14c-.47 2 1 3 3.5 3s4.06-1 3.5-3l-2.95-7H21V5h-6.17C14.4 3.8 "
               "13.27 3 12 3z";
    case BoIcon::merge: return "M17 20.41L18.41 19 15 15.59 13.59 17 17 20.41zM7.5 8H11v5.59L5.59 19 7 20.41l6-6V8h3.5L12 3.5 7.5 8z";
    case BoIcon::receipt:
        return "M18 17H6v-2h12v2zm0-4H6v-2h12v2zm0-4H6V7h12v2zM3 22l1.5-1.5L6 22l1.5-1.5L9 22l1.5-1.5L12 22l1.5-1.5L15 22l1.5"
               "-1.5L18 22l1.5-1.5L21 22V2l-1.5 1.5L18 2l-1.5 1.5L15 2l-1.5 1.5L12 2l-1.5 1.5L9 2 7.5 3.5 6 2 4.5 3.5 3 2v20z";
    case BoIcon::bookmarks:
        return "M19 18l2 1V3c0-1.1-.9-2-2-2H8.99C7.89 1 7 1.9 7 3h10c1.1 0 2 .9 2 2v13zM15 5H5c-1.1 0-2 .9-2 2v16l7-3 7 3V7c0"
               "-1.1-.9-2-2-2z";
    case BoIcon::bookmark: return "M17 3H7c-1.1 0-1.99.9-1.99 2L5 21l7-3 7 3V5c0-1.1-.9-2-2-2z";
    case BoIcon::chart: return "M5 9.2h3V19H5zM10.6 5h2.8v14h-2.8zm5.6 8H19v6h-2.8z";
    case BoIcon::undo:
        return "M12.5 8c-2.65 0-5.05.99-6.9 2.6L2 7v9h9l-3.62-3.62c1.39-1.16 3.16-1.88 5.12-1.88 3.54 0 6.55 2.31 7.6 5.5l2.37"
               "-.78C21.08 11.03 17.15 8 12.5 8z";
    case BoIcon::download: return "M19 9h-4V3H9v6H5l7 7 7-7zM5 18v2h14v-2H5z";
    case BoIcon::sparkle:
        return "M19 9l1.25-2.75L23 5l-2.75-1.25L19 1l-1.25 2.75L15 5l2.75 1.25L19 9zm-7.5.5L9 4 6.5 9.5 1 12l5.5 2.5L9 20l2.5"
               "-5.5L17 12l-5.5-2.5zM19 15l-1.25 2.75L15 19l2.75 1.25L19 23l1.25-2.75L23 19l-2.75-1.25L19 15z";
    case BoIcon::hourglass:
        return "M6 2v6h.01L6 8.01 10 12l-4 4 .01.01H6V22h12v-5.99h-.01L18 16l-4-4 4-3.99-.01-.01H18V2H6zm10 14.5V20H8v-3.5l4-4 "
               "4 4zm-4-5l-4-4V4h8v3.5l-4 4z";
    case BoIcon::cancel:
        return "M12 2C6.47 2 2 6.47 2 12s4.47 10 10 10 10-4.47 10-10S17.53 2 12 2zm5 13.59L15.59 17 12 13.41 8.41 17 7 15.59 "
               "10.59 12 7 8.41 8.41 7 12 10.59 15.59 7 17 8.41 13.41 12 17 15.59z";
    case BoIcon::checkCircle:
        return "M12 2C6.48 2 2 6.48 2 12s4.48 10 10 10 10-4.48 10-10S17.52 2 12 2zm-2 15l-5-5 1.41-1.41L10 14.17l7.59-7.59L19 "
               "8l-9 9z";
    case BoIcon::subArrow: return "M19 15l-6 6-1.42-1.42L15.17 16H4V4h2v10h9.17l-3.59-3.58L13 9l6 6z";
    case BoIcon::arrowDown: return "M20 12l-1.41-1.41L13 16.17V4h-2v12.17l-5.58-5.59L4 12l8 8 8-8z";
    }
    // Reached only for a value the switch has no case for; the empty string is passed on to
    // SvgIcon::path like any other outline.
    return "";
}

}  // namespace

namespace BoIcons {

// The colour and size go to SvgIcon::render unchanged; nothing here checks or clamps size, so a
// zero or negative value reaches the renderer as given.
QPixmap pixmap(BoIcon icon, QColor colour, int size) {
    return SvgIcon::render(SvgIcon::path(pathOf(icon)), colour, size);
}

// The icon holds only the one pixmap rendered at size (24 unless the caller says otherwise). A
// widget asking for another size gets it from that pixmap, not from a fresh render of the outline.
// For that reason BoStyle::button asks for 20 and also sets its icon size to 20.
QIcon icon(BoIcon icon, QColor colour, int size) { return QIcon(pixmap(icon, colour, size)); }

}  // namespace BoIcons
