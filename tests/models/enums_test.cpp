/*
 * Checks the shared enumeration helpers by asserting on their results. It covers zero-based
 * indexes and counts, bare names, the dotted text form, lookup by name, reading config text and
 * stored indexes with per-enumeration defaults, and the two theme readers. It also checks the
 * wording of the RangeError they throw. Each expectation calls one helper on one enumeration, so a
 * failure points at exactly that pair.
 */
#include <gtest/gtest.h>

#include "models/enums.h"
#include "models/record_error.h"

TEST(Enums, IndexesNamesAndTextForm) {
    // Indexes are declaration positions counted from zero, so kiosk is the fourth TerminalRole.
    // Reordering an enumeration changes these numbers and with them the meaning of any index
    // already stored.
    EXPECT_EQ(enumIndex(TerminalRole::kiosk), 3);
    EXPECT_EQ(enumIndex(RoundingRule::none), 3);
    EXPECT_EQ(enumIndex(CashierRole::regular), 2);
    EXPECT_EQ(enumIndex(BarcodeSegmentType::nullType), 6);
    EXPECT_EQ(enumIndex(AppTheme::brilliantDeepPurple), 25);
    // The count is one past the last index: brilliantDeepPurple sits at 25, so 25 + 1 = 26.
    EXPECT_EQ(enumCount<AppTheme>(), 26);
    EXPECT_EQ(enumName(AppTheme::brilliantDeepOrange), "brilliantDeepOrange");
    EXPECT_EQ(enumName(AuditAction::saleCreated), "saleCreated");
    // enumText puts the enumeration's name and a dot before the value name, while enumName gives
    // the value name alone.
    EXPECT_EQ(enumText(TerminalRole::main), "TerminalRole.main");
    EXPECT_EQ(enumText(TerminalHomePage::pendingOrders), "TerminalHomePage.pendingOrders");
    EXPECT_EQ(enumFromName<AuditAction>("databaseRestore"), AuditAction::databaseRestore);
    // Name lookup is case-sensitive. "SaleCreated" differs from saleCreated only in its first
    // letter and yields no value rather than a throw.
    EXPECT_FALSE(enumFromName<AuditAction>("SaleCreated").has_value());
    EXPECT_EQ(enumFromName<StockSortOrder>("levelDesc"), StockSortOrder::levelDesc);
}

TEST(Enums, ConfigTextDefaultsAndRange) {
    struct Case {
        std::optional<QString> text;
        std::optional<RoundingRule> expected;  // nullopt: RangeError
    };
    // Absent, empty and non-numeric text all fall back to the default, none. Numeric text is read
    // as an index, so "0" is nearest and "2" is down. "4" and "-1" lie outside the indexes 0 to 3
    // and throw RangeError.
    const std::vector<Case> cases = {
        {std::nullopt, RoundingRule::none}, {QString(), RoundingRule::none}, {QStringLiteral("abc"), RoundingRule::none},
        {QStringLiteral("0"), RoundingRule::nearest}, {QStringLiteral("2"), RoundingRule::down},
        {QStringLiteral("4"), std::nullopt},       {QStringLiteral("-1"), std::nullopt},
    };
    for (const auto& c : cases) {
        // The label names the failing case in the message, with "<absent>" standing for nullopt.
        const QString label = c.text.value_or(QStringLiteral("<absent>"));
        if (c.expected)
            EXPECT_EQ(enumFromConfigText<RoundingRule>(c.text), *c.expected) << label.toStdString();
        else
            EXPECT_THROW(enumFromConfigText<RoundingRule>(c.text), RangeError) << label.toStdString();
    }
    // The fallback differs per enumeration: RoundingRule gives none, TerminalRole gives standalone
    // and TerminalHomePage gives pos. Out-of-range numbers throw for every one of them.
    EXPECT_EQ(enumFromConfigText<TerminalRole>(QStringLiteral("3")), TerminalRole::kiosk);
    EXPECT_THROW(enumFromConfigText<TerminalRole>(QStringLiteral("-1")), RangeError);
    EXPECT_EQ(enumFromConfigText<TerminalRole>(std::nullopt), TerminalRole::standalone);
    EXPECT_EQ(enumFromConfigText<TerminalHomePage>(QStringLiteral("x")), TerminalHomePage::pos);
    EXPECT_THROW(enumFromConfigText<TerminalHomePage>(QStringLiteral("4")), RangeError);
}

TEST(Enums, StoredIndexesAndThemeClamp) {
    // enumFromStored maps a null stored value to the enumeration's default, here hid. Otherwise it
    // acts like an index lookup: 1 is camera and 2 lies past the last BarcodeScannerType.
    EXPECT_EQ(enumFromStored<BarcodeScannerType>(std::nullopt), BarcodeScannerType::hid);
    EXPECT_EQ(enumFromStored<BarcodeScannerType>(1), BarcodeScannerType::camera);
    EXPECT_THROW(enumFromStored<BarcodeScannerType>(2), RangeError);
    EXPECT_EQ(enumFromStored<CashierRole>(std::nullopt), CashierRole::regular);
    EXPECT_EQ(enumFromStored<MemberTransactionType>(std::nullopt), MemberTransactionType::creditSale);
    EXPECT_EQ(enumFromStored<BarcodeSegmentType>(std::nullopt), BarcodeSegmentType::nullType);
    // nullType at index 6 is the last BarcodeSegmentType, so 7 throws.
    EXPECT_THROW(enumFromIndex<BarcodeSegmentType>(7), RangeError);

    // Only the application's own theme clamps, and only upwards.
    EXPECT_EQ(appThemeModeFromIndex(std::nullopt), AppTheme::brilliantDeepOrange);
    EXPECT_EQ(appThemeModeFromIndex(25), AppTheme::brilliantDeepPurple);
    EXPECT_EQ(appThemeModeFromIndex(26), AppTheme::brilliantDeepOrange);
    EXPECT_THROW(appThemeModeFromIndex(-1), RangeError);
    EXPECT_EQ(customerDisplayThemeFromIndex(std::nullopt), AppTheme::light);
    EXPECT_EQ(customerDisplayThemeFromIndex(25), AppTheme::brilliantDeepPurple);
    EXPECT_THROW(customerDisplayThemeFromIndex(26), RangeError);
}

TEST(Enums, RangeErrorNamesTheEnumerationAndIndex) {
    try {
        enumFromIndex<CashierRole>(5);
        // FAIL is reached only if enumFromIndex returned instead of throwing.
        FAIL();
    } catch (const RangeError& e) {
        // The message must carry both the enumeration's name and the rejected index.
        EXPECT_TRUE(e.message().contains("CashierRole")) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains("5"));
    }
}
