#pragma once
#include <QPushButton>
#include <QString>
#include <optional>

#include "providers/shell/colour_roles.h"
#include "widgets/back_office_icons.h"
#include "widgets/look.h"
#include "widgets/ui_kit.h"

// The back-office pages' buttons: the shared buttons with a back-office symbol in a role's colour.
namespace BoStyle {

// A button of a kind (see UiKit::button) with an optional symbol, drawn again on a theme switch.
inline QPushButton* button(const QString& text, const QString& kind, QWidget* parent,
                           std::optional<BoIcon> icon = std::nullopt,
                           QColor ColourRoles::*iconRole = &ColourRoles::primaryText) {
    QPushButton* b = UiKit::button(text, kind, parent);
    if (icon) {
        const BoIcon symbol = *icon;
        UiKit::setIcon(b, [symbol, iconRole](const ColourRoles& r) { return BoIcons::icon(symbol, r.*iconRole, 20); });
        b->setIconSize(QSize(20, 20));
    }
    return b;
}

// A page paints its own background: the shell's page area behind it is not filled, and
// showed black behind the search rows and the audit trail's title.
inline void fillPage(QWidget* page) {
    page->setAttribute(Qt::WA_StyledBackground);
    Look::setKind(page, QStringLiteral("page"));
}

}  // namespace BoStyle
