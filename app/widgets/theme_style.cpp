/*
 * Maps the theme's colour roles onto a QPalette one role at a time. apply installs that palette
 * for the whole application, and the ThemeData overload converts through ColourRole::of first.
 */
#include "theme_style.h"

#include <QApplication>

namespace ThemeStyle {

QPalette palette(const ColourRoles& r) {
    QPalette p;
    // Transparent pages (dark, dim) show the root's picture; plain widgets use the solid page.
    p.setColor(QPalette::Window, r.pageSolid);
    p.setColor(QPalette::WindowText, r.text);
    p.setColor(QPalette::Base, r.field);
    p.setColor(QPalette::AlternateBase, ColourRole::over(r.raisedCard, r.pageSolid));
    p.setColor(QPalette::Text, r.text);
    p.setColor(QPalette::PlaceholderText, r.muted);
    p.setColor(QPalette::Button, ColourRole::over(r.card, r.pageSolid));
    p.setColor(QPalette::ButtonText, r.text);
    p.setColor(QPalette::BrightText, r.danger);
    p.setColor(QPalette::Highlight, r.primary);
    p.setColor(QPalette::HighlightedText, r.onPrimary);
    p.setColor(QPalette::Link, r.primaryText);
    p.setColor(QPalette::ToolTipBase, ColourRole::over(r.raisedCard, r.pageSolid));
    p.setColor(QPalette::ToolTipText, r.text);
    // Light and Dark are derived: lighter(120) brightens raisedCard by a fifth, and darker(130)
    // divides fieldBorder's value by 1.3.
    p.setColor(QPalette::Light, r.raisedCard.lighter(120));
    p.setColor(QPalette::Midlight, r.raisedCard);
    p.setColor(QPalette::Mid, r.fieldBorder);
    p.setColor(QPalette::Dark, r.fieldBorder.darker(130));
    // Shadow is a fixed translucent black, the same in every theme.
    p.setColor(QPalette::Shadow, QColor(0, 0, 0, 90));
    // Only the disabled group is overridden here. Three text roles take onDisabled, and Base and
    // Button take disabled. Every other disabled role keeps the colour set above for all groups.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, r.onDisabled);
    p.setColor(QPalette::Disabled, QPalette::Base, r.disabled);
    p.setColor(QPalette::Disabled, QPalette::Button, r.disabled);
    return p;
}

QPalette palette(const ThemeData& t) { return palette(ColourRole::of(t)); }

void apply(const ThemeData& t) { QApplication::setPalette(palette(t)); }

}  // namespace ThemeStyle
