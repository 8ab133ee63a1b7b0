/*
 * Supplies the landing and start-up screens' fixed colours and builds the landing's style sheet
 * from them. Each colour comes from a plain function that returns a new QColor, so callers never
 * share or change a palette object. dress() gathers one rule per widget kind into a single string
 * and sets it on the landing widget. Any label or button below the landing whose kind property
 * matches a rule then takes that rule's look.
 */
#include "screens/start/landing_palette.h"

#include <QWidget>

#include "providers/shell/colour_roles.h"
#include "widgets/look.h"

namespace LandingPalette {

QColor background() { return QColor::fromRgba(0xFFFBF9F6); }
QColor ink() { return QColor::fromRgba(0xFF1A1A1A); }
QColor accent() { return QColor::fromRgba(0xFFE67E22); }
QColor onInk() { return QColor(Qt::white); }
QColor startupBackground() { return QColor::fromRgba(0xFF0A0A0A); }
QColor startupRing() { return QColor(0xFF, 0x98, 0x00); }

void dress(QWidget* landing) {
    // c turns a colour into CSS text through Look::css. inkAt gives the ink at the alpha it is
    // passed, so the description (0.6), the faint foot (0.35) and the idle bars (0.1) are paler
    // shades of the same ink.
    const auto c = [](const QColor& colour) { return Look::css(colour); };
    const auto inkAt = [](double alpha) { return ColourRole::withAlpha(ink(), alpha); };
    QString s;
    // Each call appends one "selector { body }" line. The sheet is built in full and set once at
    // the end, so all the rules take effect together.
    const auto rule = [&s](const QString& selector, const QString& body) {
        s += selector + QStringLiteral(" { ") + body + QStringLiteral(" }\n");
    };
    rule(QStringLiteral("QWidget#landingScreen"), QStringLiteral("background: %1;").arg(c(background())));
    rule(QStringLiteral("QLabel[kind=\"landing-type\"]"),
         QStringLiteral("color: %1; font-size: 12px; font-weight: bold; letter-spacing: 2px;").arg(c(accent())));
    rule(QStringLiteral("QLabel[kind=\"landing-title\"]"),
         QStringLiteral("color: %1; font-size: 48px; font-weight: 900;").arg(c(ink())));
    rule(QStringLiteral("QLabel[kind=\"landing-tag\"]"),
         QStringLiteral("color: %1; border: 1px solid %1; border-radius: 12px; padding: 4px 12px; font-size: 11px;"
                        " font-weight: bold; letter-spacing: 1px;")
             .arg(c(accent())));
    rule(QStringLiteral("QLabel[kind=\"landing-description\"]"), QStringLiteral("color: %1; font-size: 18px;").arg(c(inkAt(0.6))));
    rule(QStringLiteral("QLabel[kind=\"landing-faint\"]"),
         QStringLiteral("color: %1; font-size: 10px; letter-spacing: 1px;").arg(c(inkAt(0.35))));
    rule(QStringLiteral("QPushButton[kind=\"landing-skip\"]"),
         QStringLiteral("color: %1; background: transparent; border: none; font-size: 13px; font-weight: bold;"
                        " letter-spacing: 1px; padding: 8px 14px;")
             .arg(c(inkAt(0.6))));
    // On hover the skip text goes from 60 % ink to full ink.
    rule(QStringLiteral("QPushButton[kind=\"landing-skip\"]:hover"), QStringLiteral("color: %1;").arg(c(ink())));
    rule(QStringLiteral("QPushButton[kind=\"landing-next\"]"),
         QStringLiteral("color: %1; background: %2; border: none; border-radius: 24px; font-size: 14px; font-weight: bold;"
                        " letter-spacing: 1px; padding: 0px 32px; outline: none;")
             .arg(c(onInk()), c(ink())));
    // When pressed, the NEXT button's background is the ink lightened by QColor::lighter(200), a
    // lighter shade of the same hue.
    rule(QStringLiteral("QPushButton[kind=\"landing-next\"]:pressed"), QStringLiteral("background: %1;").arg(c(ink().lighter(200))));
    // These are the page indicator bars: the other cards are ink at 10 % and the current one is
    // solid ink. refreshIndicator switches a bar between these two kinds and changes its width.
    rule(QStringLiteral("QWidget[kind=\"landing-bar\"]"), QStringLiteral("background: %1; border-radius: 4px;").arg(c(inkAt(0.1))));
    rule(QStringLiteral("QWidget[kind=\"landing-bar-current\"]"), QStringLiteral("background: %1; border-radius: 4px;").arg(c(ink())));
    // The sheet is set on the landing itself, so it applies to the landing and its descendants.
    // The #landingScreen rule matches because LandingScreen gives itself that object name.
    landing->setStyleSheet(s);
}

}  // namespace LandingPalette
