#pragma once
#include <QColor>
#include <QList>

#include "providers/shell/theme_data.h"

// The colours every screen asks for by meaning, made from one theme. Text roles are chosen so
// they stay readable (4.5:1) on the surfaces they are drawn on in that theme; a status colour
// keeps its usual shade where that shade is readable and takes a darker or lighter one of the
// same hue where it is not.
struct ColourRoles {
    bool dark = false;
    QColor page;        // behind everything; transparent where the background picture shows
    QColor pageSolid;   // the page as drawn when nothing shows through
    QColor card;        // panels and dialogs (may be translucent over the picture)
    QColor raisedCard;  // a card on a card: menus, popups, selected rows
    QColor dialog;      // the card of a dialog: always opaque
    QColor text;
    QColor muted;       // secondary text, captions, hints
    QColor primary;     // filled main actions
    QColor onPrimary;
    QColor primaryText;  // the theme colour where it is text or a line on a card (links, outlines, ticks)
    QColor accent;       // the second theme colour: indicators, badges
    QColor onAccent;
    QColor success;  // status text on cards, and the fill of success badges
    QColor onSuccess;
    QColor warning;
    QColor onWarning;
    QColor danger;
    QColor onDanger;
    QColor info;
    QColor onInfo;
    QColor fulfilment;  // the teal of a pre-order being fulfilled at the till
    QColor onFulfilment;
    QColor divider;
    QColor field;  // the inside of a text field
    QColor fieldBorder;
    QColor disabled;  // the fill of a disabled control
    QColor onDisabled;
    QColor selection;
    QColor onSelection;
    QColor scrim;  // laid over the page behind a dialog or a sheet
    QColor appBar;
    QColor onAppBar;
    QColor appBarIndicator;  // the line under the current tab of an app bar's tab row
};

namespace ColourRole {
ColourRoles of(const ThemeData& theme);
ColourRoles of(AppTheme theme);

// WCAG relative luminance and contrast ratio of two opaque colours.
double luminance(const QColor& c);
double contrast(const QColor& a, const QColor& b);
// `top` laid over `under` (both may be translucent; the result is opaque when `under` is).
QColor over(const QColor& top, const QColor& under);
// The nearest shade of `c` (mixed towards black or white) readable at `ratio` on every background.
QColor readableOn(const QColor& c, const QList<QColor>& backgrounds, double ratio = 4.5);
// White or near-black, whichever reads better on `fill`.
QColor textOn(const QColor& fill);
// `c` with another alpha.
QColor withAlpha(QColor c, double alpha);
}  // namespace ColourRole
