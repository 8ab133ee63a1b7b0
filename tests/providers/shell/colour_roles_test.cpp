#include <gtest/gtest.h>

#include "models/enums.h"
#include "providers/shell/colour_roles.h"

namespace {

using CR = ColourRoles;

struct Pair {
    const char* name;
    QColor CR::*ink;
    QColor CR::*under;
};

std::vector<AppTheme> allThemes() {
    std::vector<AppTheme> out;
    for (int i = 0; i < int(EnumTraits<AppTheme>::names.size()); ++i) out.push_back(AppTheme(i));
    return out;
}

const char* nameOf(AppTheme t) { return EnumTraits<AppTheme>::names[size_t(t)]; }

// The wash behind status text in notices, as the sheet draws it.
constexpr double kWash = 0.08;

// A translucent surface as it is seen: over the solid page.
QColor seen(const ColourRoles& r, const QColor& c) { return ColourRole::over(c, r.pageSolid); }

}  // namespace

TEST(ColourRoles, TextReadsOnEverySurfaceItIsDrawnOnInEveryTheme) {
    // Text roles on the surfaces screens put them on.
    const std::vector<QColor CR::*> inks{&CR::text,    &CR::muted,  &CR::primaryText, &CR::success,
                                         &CR::warning, &CR::danger, &CR::info,        &CR::fulfilment};
    const std::vector<QColor CR::*> surfaces{&CR::pageSolid, &CR::card, &CR::raisedCard, &CR::field};
    const char* inkNames[] = {"text", "muted", "primaryText", "success", "warning", "danger", "info", "fulfilment"};
    const char* surfaceNames[] = {"page", "card", "raisedCard", "field"};
    for (AppTheme theme : allThemes()) {
        const ColourRoles r = ColourRole::of(theme);
        for (size_t i = 0; i < inks.size(); ++i)
            for (size_t j = 0; j < surfaces.size(); ++j) {
                const QColor under = seen(r, r.*surfaces[j]);
                EXPECT_GE(ColourRole::contrast(r.*inks[i], under), 4.5)
                    << nameOf(theme) << ": " << inkNames[i] << " on " << surfaceNames[j] << " "
                    << (r.*inks[i]).name().toStdString() << " / " << under.name().toStdString();
            }
    }
}

TEST(ColourRoles, LabelsOnFilledColoursReadInEveryTheme) {
    const std::vector<Pair> pairs{
        {"onPrimary on primary", &CR::onPrimary, &CR::primary},   {"onAccent on accent", &CR::onAccent, &CR::accent},
        {"onSuccess on success", &CR::onSuccess, &CR::success},   {"onWarning on warning", &CR::onWarning, &CR::warning},
        {"onDanger on danger", &CR::onDanger, &CR::danger},       {"onInfo on info", &CR::onInfo, &CR::info},
        {"onFulfilment on fulfilment", &CR::onFulfilment, &CR::fulfilment},
        {"onSelection on selection", &CR::onSelection, &CR::selection},
    };
    for (AppTheme theme : allThemes()) {
        const ColourRoles r = ColourRole::of(theme);
        for (const Pair& p : pairs)
            EXPECT_GE(ColourRole::contrast(r.*p.ink, seen(r, r.*p.under)), 4.5)
                << nameOf(theme) << ": " << p.name << " " << (r.*p.ink).name().toStdString() << " / "
                << (r.*p.under).name().toStdString();
    }
}

TEST(ColourRoles, StatusTextReadsOnItsOwnNoticeWash) {
    // A notice box: the status colour on a light wash of itself over the card.
    for (AppTheme theme : allThemes()) {
        const ColourRoles r = ColourRole::of(theme);
        const QColor card = seen(r, r.card);
        for (QColor CR::*status : {&CR::success, &CR::warning, &CR::danger, &CR::info, &CR::fulfilment, &CR::primaryText}) {
            const QColor wash = ColourRole::over(ColourRole::withAlpha(r.*status, kWash), card);
            EXPECT_GE(ColourRole::contrast(r.*status, wash), 4.5) << nameOf(theme) << " " << (r.*status).name().toStdString();
        }
    }
}

TEST(ColourRoles, FieldEdgesAndDividersShowAgainstTheirSurface) {
    for (AppTheme theme : allThemes()) {
        const ColourRoles r = ColourRole::of(theme);
        // Outlines of fields and chips: 3:1, the measure for parts of a control.
        EXPECT_GE(ColourRole::contrast(r.fieldBorder, seen(r, r.field)), 3.0) << nameOf(theme);
        EXPECT_GE(ColourRole::contrast(r.fieldBorder, seen(r, r.card)), 3.0) << nameOf(theme);
        // A disabled label is dimmer than live text, but still there.
        EXPECT_LT(ColourRole::contrast(r.onDisabled, r.disabled), ColourRole::contrast(r.text, seen(r, r.card)))
            << nameOf(theme);
        EXPECT_GE(ColourRole::contrast(r.onDisabled, r.disabled), 2.0) << nameOf(theme);
    }
}

TEST(ColourRoles, UsualStatusShadesAreKeptWhereTheyAlreadyRead) {
    // The white-card themes keep the familiar greens and reds; the dark ones use the light shades.
    struct Case {
        AppTheme theme;
        QColor CR::*role;
        QRgb expected;
    };
    const std::vector<Case> cases{
        {AppTheme::brilliantDeepOrange, &CR::success, 0xFF2E7D32},
        {AppTheme::brilliantOrange, &CR::success, 0xFF2E7D32},
        {AppTheme::ocean, &CR::success, 0xFF2E7D32},
        {AppTheme::midnight, &CR::success, 0xFF81C784},
        {AppTheme::midnight, &CR::danger, 0xFFE57373},
        {AppTheme::forest, &CR::warning, 0xFFFFB74D},
        {AppTheme::brilliantDeepOrange, &CR::fulfilment, 0xFF00796B},
        {AppTheme::midnight, &CR::fulfilment, 0xFF4DB6AC},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QColor(ColourRole::of(c.theme).*c.role).rgba(), c.expected) << nameOf(c.theme);
}

TEST(ColourRoles, ContrastAndReadableShadeFollowTheDefinition) {
    EXPECT_NEAR(ColourRole::contrast(Qt::white, Qt::black), 21.0, 1e-9);
    EXPECT_NEAR(ColourRole::contrast(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
    // An orange that does not read on white is darkened, in its own hue, until it does.
    const QColor orange(0xEF, 0x6C, 0x00);
    const QColor readable = ColourRole::readableOn(orange, {Qt::white});
    EXPECT_GE(ColourRole::contrast(readable, Qt::white), 4.5);
    EXPECT_LT(ColourRole::contrast(readable, Qt::white), 5.0);
    EXPECT_NEAR(readable.hueF(), orange.hueF(), 0.02);
    // A colour that reads already is left as it is.
    EXPECT_EQ(ColourRole::readableOn(QColor(0x2E, 0x7D, 0x32), {Qt::white}), QColor(0x2E, 0x7D, 0x32));
}
