#pragma once
#include <QColor>
#include <QPalette>
#include <QPushButton>
#include <QString>
#include <optional>

#include "providers/shell/theme_provider.h"
#include "widgets/back_office_icons.h"

// The buttons and chips of the back-office pages, styled from the theme.
namespace BoStyle {

inline ThemeData theme() { return ThemeProvider::instance().themeData(); }

inline QString filled(QColor background, QColor text = Qt::white) {
    return QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 8px; padding: 8px 16px;"
                          " font-weight: bold; } QPushButton:disabled { background: #BDBDBD; color: #F5F5F5; }")
        .arg(background.name(), text.name());
}
inline QString outlined(QColor colour) {
    return QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %1; border-radius: 8px;"
                          " padding: 8px 16px; font-weight: bold; } QPushButton:disabled { color: #BDBDBD; border-color: #BDBDBD; }")
        .arg(colour.name());
}
inline QString textButton(QColor colour) {
    return QStringLiteral("QPushButton { background: transparent; color: %1; border: none; padding: 6px 10px;"
                          " font-weight: bold; } QPushButton:disabled { color: #BDBDBD; }")
        .arg(colour.name());
}
inline QString chip() {
    const ThemeData t = theme();
    return QStringLiteral("QPushButton { background: #EEEEEE; color: #424242; border: 1px solid #E0E0E0; border-radius: 16px;"
                          " padding: 6px 14px; } QPushButton:checked { background: %1; color: %2; border-color: %1;"
                          " font-weight: bold; }")
        .arg(t.primary.lighter(175).name(), t.primary.darker(130).name());
}
inline QString fab(QColor background, QColor text = Qt::white) {
    return QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 28px; font-weight: bold;"
                          " padding: 0 18px; min-height: 56px; min-width: 56px; }")
        .arg(background.name(), text.name());
}

// A round 56 px button holding only an icon.
inline QString roundFab(QColor background) {
    return QStringLiteral("QPushButton { background: %1; border: none; border-radius: 28px; padding: 0;"
                          " min-width: 56px; max-width: 56px; min-height: 56px; max-height: 56px; }")
        .arg(background.name());
}

inline QPushButton* button(const QString& text, const QString& style, QWidget* parent,
                           std::optional<BoIcon> icon = std::nullopt, QColor iconColour = Qt::white) {
    auto* b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(style);
    if (icon) {
        b->setIcon(BoIcons::icon(*icon, iconColour, 20));
        b->setIconSize(QSize(20, 20));
    }
    return b;
}

// A page paints its own background: the shell's page area behind it is not filled, and
// showed black behind the search rows and the audit trail's title.
inline void fillPage(QWidget* page) {
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, theme().scaffoldBackground);
    page->setPalette(palette);
    page->setAutoFillBackground(true);
}

}  // namespace BoStyle
