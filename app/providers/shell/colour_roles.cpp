#include "providers/shell/colour_roles.h"

#include <cmath>

namespace ColourRole {

namespace {

double channel(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

QColor mix(const QColor& a, const QColor& b, double f) {
    return QColor::fromRgbF(float(a.redF() * (1 - f) + b.redF() * f), float(a.greenF() * (1 - f) + b.greenF() * f),
                            float(a.blueF() * (1 - f) + b.blueF() * f), float(a.alphaF() * (1 - f) + b.alphaF() * f));
}

const QColor kInk(0x1C, 0x1B, 0x1F);
// How much of a status colour tints the wash it is written on in notices and chips (the sheet's
// notice, section and tonal kinds use the same).
constexpr double kWash = 0.08;
const QColor kWhite(Qt::white);

// Keeps a fill's own text colour and moves the fill until that text reads on it.
QColor fillFor(const QColor& fill, const QColor& textOnIt, double ratio = 4.5) {
    return readableOn(fill, {textOnIt}, ratio);
}

}  // namespace

QColor textOn(const QColor& fill) { return contrast(kWhite, fill) >= contrast(kInk, fill) ? kWhite : kInk; }

double luminance(const QColor& c) {
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor over(const QColor& top, const QColor& under) {
    const double a = top.alphaF();
    if (a >= 1.0) return top;
    QColor out = mix(under, top, a);
    out.setAlphaF(float(a + under.alphaF() * (1 - a)));
    return out;
}

QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(float(alpha));
    return c;
}

QColor readableOn(const QColor& c, const QList<QColor>& backgrounds, double ratio) {
    const auto reads = [&](const QColor& x) {
        for (const QColor& b : backgrounds)
            if (contrast(x, b) < ratio) return false;
        return true;
    };
    if (reads(c)) return c;
    // Darken on light backgrounds, lighten on dark ones; try the other way when that fails.
    double lum = 0;
    for (const QColor& b : backgrounds) lum += luminance(b);
    lum /= std::max<qsizetype>(1, backgrounds.size());
    const QColor first = lum > 0.18 ? QColor(Qt::black) : kWhite;
    const QColor second = lum > 0.18 ? kWhite : QColor(Qt::black);
    for (const QColor& towards : {first, second})
        for (int step = 1; step <= 50; ++step) {
            const QColor x = mix(c, towards, step / 50.0);
            if (reads(x)) return x;
        }
    return textOn(backgrounds.value(0, kWhite));
}

ColourRoles of(const ThemeData& t) {
    ColourRoles r;
    r.dark = t.dark;
    r.pageSolid = t.scaffoldBackground.alpha() == 255 ? t.scaffoldBackground : t.surface;
    r.page = t.scaffoldBackground;
    r.card = t.card();
    const QColor cardSolid = over(r.card, r.pageSolid);
    r.dialog = cardSolid;
    r.raisedCard = t.dark ? mix(cardSolid, kWhite, 0.08) : mix(cardSolid, t.primary, 0.06);
    r.field = t.dark ? mix(cardSolid, kWhite, 0.05) : t.surface == cardSolid ? mix(cardSolid, QColor(Qt::black), 0.03)
                                                                               : t.surface;
    const QList<QColor> surfaces{r.pageSolid, cardSolid, r.raisedCard, r.field};
    r.text = readableOn(t.bodyLarge.value_or(t.onSurface), surfaces);
    r.muted = readableOn(mix(r.text, cardSolid, 0.35), surfaces);

    r.onPrimary = t.onPrimary;
    r.primary = fillFor(t.primary, r.onPrimary);
    r.primaryText = t.primary;
    r.accent = t.secondary;
    r.onAccent = textOn(r.accent);
    r.accent = fillFor(r.accent, r.onAccent);

    // Status colours: the usual Material shades, readable on this theme's surfaces.
    // A status colour is also drawn on a light wash of itself (notices, section chips), so it must
    // read there too; the wash follows the colour, so settle it in a few rounds.
    const auto readableWithWash = [&](QColor c) {
        for (int round = 0; round < 4; ++round) {
            const QColor wash = over(withAlpha(c, kWash), cardSolid);
            c = readableOn(c, surfaces + QList<QColor>{wash});
        }
        return c;
    };
    const auto status = [&](QRgb light, QRgb dark, QColor& fill, QColor& on) {
        fill = readableWithWash(QColor(t.dark ? dark : light));
        on = textOn(fill);
    };
    status(0xFF2E7D32, 0xFF81C784, r.success, r.onSuccess);
    status(0xFFEF6C00, 0xFFFFB74D, r.warning, r.onWarning);
    status(0xFFD32F2F, 0xFFE57373, r.danger, r.onDanger);
    status(0xFF1976D2, 0xFF64B5F6, r.info, r.onInfo);
    status(0xFF00796B, 0xFF4DB6AC, r.fulfilment, r.onFulfilment);
    r.primaryText = readableWithWash(r.primaryText);

    r.divider = withAlpha(r.text, t.dark ? 0.16 : 0.12);
    // Edges of fields and chips: 3:1 against what they stand on, the measure for parts of a control.
    r.fieldBorder = readableOn(mix(r.field, r.text, 0.42), {r.field, cardSolid, r.pageSolid}, 3.0);
    r.disabled = mix(cardSolid, r.text, 0.12);
    r.onDisabled = mix(cardSolid, r.text, 0.45);
    r.selection = mix(cardSolid, t.primary, t.dark ? 0.35 : 0.18);
    r.onSelection = readableOn(r.text, {r.selection});
    r.scrim = QColor(0, 0, 0, 0x8A);
    r.appBar = t.appBarBackground;
    r.onAppBar = t.appBarText();
    r.appBarIndicator = t.tabIndicator.value_or(t.primary);
    return r;
}

ColourRoles of(AppTheme theme) { return of(Themes::forTheme(theme)); }

}  // namespace ColourRole
