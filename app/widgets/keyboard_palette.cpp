/*
 * Builds the on-screen keyboard's style sheet from fixed dark colours that ignore the theme, and
 * sets it on the keyboard widget given. Rules select the panel by object name and the keys,
 * caption and hide button by their kind property. face() writes a normal rule and a pressed rule
 * for each key kind.
 */
#include "widgets/keyboard_palette.h"

#include <QWidget>

#include "support/material_colors.h"
#include "widgets/look.h"

namespace KeyboardPalette {

QColor panel() { return QColor(0x12, 0x12, 0x12); }
QColor keyFace() { return QColor(0x2C, 0x2C, 0x2C); }
QColor cyan() { return QColor(Material::cyanAccentA400); }
QColor caption() { return QColor(0x9E, 0x9E, 0x9E); }
QColor backspaceInk() { return QColor(0xFF, 0x8A, 0x80); }

void dress(QWidget* keyboard) {
    // css() gives #rrggbb for opaque colours and rgba() otherwise.
    const auto c = [](const QColor& colour) { return Look::css(colour); };
    QString s;
    const auto rule = [&s](const QString& selector, const QString& body) {
        s += selector + QStringLiteral(" { ") + body + QStringLiteral(" }\n");
    };
    rule(QStringLiteral("QWidget#virtualKeyboard"),
         QStringLiteral("background: %1; border-top: 1px solid %2;").arg(c(panel()), c(keyFace().lighter(130))));
    rule(QStringLiteral("QLabel[kind=\"key-caption\"]"),
         QStringLiteral("color: %1; font-size: 12px; font-weight: bold; letter-spacing: 1px;").arg(c(caption())));
    rule(QStringLiteral("QPushButton[kind=\"key-hide\"]"),
         QStringLiteral("color: %1; background: transparent; border: none; font-weight: bold;").arg(c(cyan())));
    const auto face = [&](const QString& kind, const QColor& background, const QColor& text, int fontPx) {
        rule(QStringLiteral("QPushButton[kind=\"%1\"]").arg(kind),
             QStringLiteral("background: %1; color: %2; border: none; border-radius: 10px; font-size: %3px; font-weight: 900;")
                 .arg(c(background), c(text))
                 .arg(fontPx));
        // Pressed keys show their own fill made 40% lighter.
        rule(QStringLiteral("QPushButton[kind=\"%1\"]:pressed").arg(kind),
             QStringLiteral("background: %1;").arg(c(background.lighter(140))));
    };
    const QColor white(Qt::white);
    face(QStringLiteral("key"), keyFace(), white, 17);
    face(QStringLiteral("key-large"), keyFace(), white, 24);
    face(QStringLiteral("key-enter"), cyan(), panel(), 17);
    face(QStringLiteral("key-shift-on"), cyan(), white, 17);
    // An alpha of 70 out of 255 makes the red a tint over the dark panel.
    QColor backspace(0xF4, 0x43, 0x36, 70);
    face(QStringLiteral("key-backspace"), backspace, white, 17);
    // The sheet set here reaches the keyboard and every child that carries a matching kind.
    keyboard->setStyleSheet(s);
}

}  // namespace KeyboardPalette
