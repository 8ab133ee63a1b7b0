/*
 * Checks the label designer's rules with fixed inputs: who may edit, how field text becomes
 * numbers, canvas size and export names, placeholder previews, barcode segment edits, the field
 * cache and property display. Each test calls the rules directly and compares results, so none
 * needs a window, database or printer.
 */
#include <gtest/gtest.h>

#include "providers/devices/label_designer_rules.h"

using namespace LabelDesignerRules;

namespace {

TEST(LabelDesignerRules, EditingRightNeedsAnAdministratorOrManager) {
    Cashier c;
    // A missing cashier is refused before any role is looked at; only manager and admin are
    // accepted.
    EXPECT_FALSE(canEdit(std::nullopt));
    c.role = CashierRole::regular;
    EXPECT_FALSE(canEdit(c));
    c.role = CashierRole::manager;
    EXPECT_TRUE(canEdit(c));
    c.role = CashierRole::admin;
    EXPECT_TRUE(canEdit(c));
}

TEST(LabelDesignerRules, FieldNumbers) {
    struct Case {
        const char* text;
        std::optional<double> decimal;
        int whole;  // fallback 70
    } cases[] = {
        {"35.5", 35.5, 70}, {"12", 12, 12},   {" -4 ", -4, -4}, {"1a", std::nullopt, 70},
        {"", std::nullopt, 70}, {"inf", std::nullopt, 70}, {"nan", std::nullopt, 70}, {"1e2", 100, 70},
    };
    // Each text is read both ways: "1e2" parses as the decimal 100 but is not taken as a whole
    // number, so 70 comes back; "inf" and "nan" are refused by both, and the spaces around " -4 "
    // are ignored.
    for (const auto& c : cases) {
        EXPECT_EQ(parseDecimal(QString::fromLatin1(c.text)), c.decimal) << c.text;
        EXPECT_EQ(parseWholeOr(QString::fromLatin1(c.text), 70), c.whole) << c.text;
    }
}

TEST(LabelDesignerRules, CanvasSizeFollowsTheDensity) {
    // The expected sizes equal millimetres / 25.4 × dots per inch, e.g. 60 / 25.4 × 203 ≈ 479.5
    // and 40 / 25.4 × 300 ≈ 472.4; a negative width gives 0.
    const QSizeF at203 = canvasSize(60, 40, 203);
    EXPECT_NEAR(at203.width(), 479.5, 0.05);
    EXPECT_NEAR(at203.height(), 319.7, 0.05);
    const QSizeF at300 = canvasSize(60, 40, 300);
    EXPECT_NEAR(at300.width(), 708.7, 0.05);
    EXPECT_NEAR(at300.height(), 472.4, 0.05);
    EXPECT_EQ(canvasSize(-5, 40, 203).width(), 0);
    // sizeText shows one decimal on each side, so 60 becomes "60.0".
    EXPECT_EQ(sizeText(60, 40), QStringLiteral("60.0x40.0mm"));
    EXPECT_EQ(sizeText(62.5, 40), QStringLiteral("62.5x40.0mm"));
}

TEST(LabelDesignerRules, ExportNameIsOnePathComponent) {
    struct Case {
        const char* name;
        const char* file;
    } cases[] = {
        {"Meat Label", "Meat_Label.klb"}, {"../x", "_x.klb"},       {"..\\..\\x", "_.._x.klb"},
        {".hidden", "hidden.klb"},        {"a/b\\c", "a_b_c.klb"},  {"...", ".klb"},
    };
    // The cases match this order: spaces, slashes and backslashes become underscores, then leading
    // dots are dropped and ".klb" is added. So "..\\..\\x" becomes ".._.._x" and then "_.._x", and
    // "..." leaves only ".klb".
    for (const auto& c : cases) EXPECT_EQ(exportFileName(QString::fromLatin1(c.name)), QString::fromLatin1(c.file)) << c.name;
}

TEST(LabelDesignerRules, PreviewSamples) {
    // A fixed clock makes the date placeholders predictable; the shelf date comes out two days
    // after it.
    const DateTime now = DateTime::local(2026, 3, 4, 13, 5, 9);
    struct Case {
        const char* data;
        Json props;
        const char* shown;
    } cases[] = {
        {"{{productName}} {{weight}}{{unit}}", Json::object(), "SAMPLE PRODUCT 0.220kg"},
        {"{{storeName}}|{{productCode}}|{{unitPrice}}|{{totalPrice}}|{{footerName}}", Json::object(),
         "KALVORO|12345|1000|220|THANK YOU"},
        {"{{barcode}}", Json::object(), "{{barcode}}"},
        {"{{saleDate}}", Json::object(), "2026.03.04"},
        {"{{saleTime}}", Json::object(), "13:05:09"},
        {"{{shelfDate}}", Json::object(), "2026.03.06"},
        {"{{saleDate}} {{saleTime}}", Json{{"dateFormat", "HH:mm"}}, "13:05 13:05"},
    };
    // previewText fills each known placeholder with a fixed sample: 0.220 kg at a unit price of
    // 1000 gives the total 220. {{barcode}} stays as typed, and a dateFormat property sets the
    // pattern for both the date and the time placeholders.
    for (const auto& c : cases) {
        LabelComponent comp;
        comp.data = QString::fromLatin1(c.data);
        comp.properties = c.props;
        EXPECT_EQ(previewText(comp, now), QString::fromLatin1(c.shown)) << c.data;
    }
    // Text holding a time placeholder gets the time pattern, a date-only placeholder gets the date
    // pattern, and plain words count as no placeholder.
    EXPECT_EQ(defaultDateFormat(QStringLiteral("{{saleDate}} {{saleTime}}")), QStringLiteral("HH:mm:ss"));
    EXPECT_EQ(defaultDateFormat(QStringLiteral("{{shelfDate}}")), QStringLiteral("yyyy.MM.dd"));
    EXPECT_FALSE(hasDatePlaceholder(QStringLiteral("Sale Date")));
}

TEST(LabelDesignerRules, SegmentEditsChangeOneField) {
    BarcodeSegment w;
    w.type = BarcodeSegmentType::weight;
    w.length = 5;
    w.decimalPlaces = 3;
    w.isCheck = true;
    // Changing the type keeps every other field, even ones the new type does not show, such as the
    // decimal places and check flag of an item code.
    const auto asCode = withType(w, BarcodeSegmentType::itemCode);
    EXPECT_EQ(asCode.decimalPlaces, 3);
    EXPECT_TRUE(asCode.isCheck);
    EXPECT_FALSE(segmentFields(asCode.type).dot);
    EXPECT_FALSE(segmentFields(asCode.type).check);

    // A constant segment's length follows its value: "27" gives 2 and an empty value gives 0.
    const auto constant = withValue(withType(w, BarcodeSegmentType::constant), QStringLiteral("27"));
    EXPECT_EQ(constant.value, QStringLiteral("27"));
    EXPECT_EQ(constant.length, 2);
    EXPECT_EQ(withValue(constant, {}).length, 0);
    // An unset check choice clears the flag.
    EXPECT_FALSE(withCheck(w, std::nullopt).isCheck);
    EXPECT_EQ(segmentTypeName(BarcodeSegmentType::ean13Checksum), QStringLiteral("EAN-13 Checksum"));
    EXPECT_EQ(fontLabel(QStringLiteral("6")), QStringLiteral("Font 6 (OCR-B)"));
}

TEST(LabelDesignerRules, FieldCacheKeepsAFieldTheUserIsIn) {
    FieldCache cache;
    // Until a field is focused, resolve returns the model's latest value. After focus and typing
    // it keeps the typed text against later model values until clear forgets it.
    EXPECT_EQ(cache.resolve("c_x", "20"), QStringLiteral("20"));
    EXPECT_EQ(cache.resolve("c_x", "25"), QStringLiteral("25"));  // never focused: follows
    cache.focused("c_x");
    cache.typed("c_x", "35.5");
    EXPECT_EQ(cache.resolve("c_x", "35"), QStringLiteral("35.5"));
    EXPECT_EQ(cache.resolve("c_x", "60"), QStringLiteral("35.5"));  // a drag later
    cache.clear();
    EXPECT_EQ(cache.resolve("c_x", "60"), QStringLiteral("60"));
}

TEST(LabelDesignerRules, PropertyTextShowsStoredValues) {
    // Whole numbers and doubles keep their stored form ("100" against "105.0"), and null or
    // missing keys fall back to the given default.
    const Json p{{"xEnd", 100}, {"yEnd", 105.0}, {"font", "3"}, {"n", nullptr}};
    EXPECT_EQ(propertyText(p, "xEnd", "x"), QStringLiteral("100"));
    EXPECT_EQ(propertyText(p, "yEnd", "x"), QStringLiteral("105.0"));
    EXPECT_EQ(propertyText(p, "font", "x"), QStringLiteral("3"));
    EXPECT_EQ(propertyText(p, "n", "70"), QStringLiteral("70"));
    EXPECT_EQ(propertyText(p, "gone", "70"), QStringLiteral("70"));
}

}  // namespace
