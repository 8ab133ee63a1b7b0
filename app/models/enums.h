#pragma once
#include <QString>
#include <array>
#include <optional>

// The closed value sets of the system. A value's index is its position in the declared order;
// the order of the enumerations stored by index must never change.

enum class TerminalRole { standalone, main, ordering, kiosk };
enum class TerminalHomePage { pos, ordering, pendingOrders, kiosk };
enum class RoundingRule { nearest, up, down, none };
enum class BarcodeScannerType { hid, camera };
enum class AppTheme {
    light, dark, dim, system, midnight, forest, strawberry, ocean, lavender, sunset,
    brilliantOrange, brilliantGreen, brilliantRed, brilliantBlue, brilliantPurple, brilliantYellow,
    brilliantCyan, brilliantPink, brilliantLime, brilliantAmber, brilliantIndigo, brilliantTeal,
    brilliantBrown, brilliantGrey, brilliantDeepOrange, brilliantDeepPurple
};
enum class CashierRole { admin, manager, regular };
enum class MemberTransactionType { creditSale, repayment };
enum class BarcodeSegmentType { constant, itemCode, barcodePrefix, totalPrice, weight, ean13Checksum, nullType };

// Stored by name ("action" of the audit trail).
enum class AuditAction {
    login, logout, saleCreated, saleVoided, itemCreated, itemUpdated, itemDeleted, stockAdjusted,
    stockReceived, conversionPerformed, expenseAdded, expenseVoided, memberCreated, dataCleared,
    databaseBackup, databaseRestore, mpesaRefunded
};

// Never stored.
enum class StockSortOrder { name, levelAsc, levelDesc };
enum class SalesReportType { detailed, dailySummary, weeklySummary, productSales, cashierSummary };

// Names of each enumeration; `fallback` is the value used when nothing is stored.
template <typename E>
struct EnumTraits;

template <>
struct EnumTraits<TerminalRole> {
    static constexpr const char* typeName = "TerminalRole";
    static constexpr std::array<const char*, 4> names{"standalone", "main", "ordering", "kiosk"};
    static constexpr TerminalRole fallback = TerminalRole::standalone;
};
template <>
struct EnumTraits<TerminalHomePage> {
    static constexpr const char* typeName = "TerminalHomePage";
    static constexpr std::array<const char*, 4> names{"pos", "ordering", "pendingOrders", "kiosk"};
    static constexpr TerminalHomePage fallback = TerminalHomePage::pos;
};
template <>
struct EnumTraits<RoundingRule> {
    static constexpr const char* typeName = "RoundingRule";
    static constexpr std::array<const char*, 4> names{"nearest", "up", "down", "none"};
    static constexpr RoundingRule fallback = RoundingRule::none;
};
template <>
struct EnumTraits<BarcodeScannerType> {
    static constexpr const char* typeName = "BarcodeScannerType";
    static constexpr std::array<const char*, 2> names{"hid", "camera"};
    static constexpr BarcodeScannerType fallback = BarcodeScannerType::hid;
};
template <>
struct EnumTraits<AppTheme> {
    static constexpr const char* typeName = "AppTheme";
    static constexpr std::array<const char*, 26> names{
        "light", "dark", "dim", "system", "midnight", "forest", "strawberry", "ocean", "lavender", "sunset",
        "brilliantOrange", "brilliantGreen", "brilliantRed", "brilliantBlue", "brilliantPurple",
        "brilliantYellow", "brilliantCyan", "brilliantPink", "brilliantLime", "brilliantAmber",
        "brilliantIndigo", "brilliantTeal", "brilliantBrown", "brilliantGrey", "brilliantDeepOrange",
        "brilliantDeepPurple"};
    // The customer display's theme; the application's own theme has its own reader below.
    static constexpr AppTheme fallback = AppTheme::light;
};
template <>
struct EnumTraits<CashierRole> {
    static constexpr const char* typeName = "CashierRole";
    static constexpr std::array<const char*, 3> names{"admin", "manager", "regular"};
    static constexpr CashierRole fallback = CashierRole::regular;
};
template <>
struct EnumTraits<MemberTransactionType> {
    static constexpr const char* typeName = "MemberTransactionType";
    static constexpr std::array<const char*, 2> names{"creditSale", "repayment"};
    static constexpr MemberTransactionType fallback = MemberTransactionType::creditSale;
};
template <>
struct EnumTraits<BarcodeSegmentType> {
    static constexpr const char* typeName = "BarcodeSegmentType";
    static constexpr std::array<const char*, 7> names{"constant", "itemCode", "barcodePrefix", "totalPrice",
                                                      "weight", "ean13Checksum", "nullType"};
    static constexpr BarcodeSegmentType fallback = BarcodeSegmentType::nullType;
};
template <>
struct EnumTraits<AuditAction> {
    static constexpr const char* typeName = "AuditAction";
    static constexpr std::array<const char*, 17> names{
        "login", "logout", "saleCreated", "saleVoided", "itemCreated", "itemUpdated", "itemDeleted",
        "stockAdjusted", "stockReceived", "conversionPerformed", "expenseAdded", "expenseVoided",
        "memberCreated", "dataCleared", "databaseBackup", "databaseRestore", "mpesaRefunded"};
};
template <>
struct EnumTraits<StockSortOrder> {
    static constexpr const char* typeName = "StockSortOrder";
    static constexpr std::array<const char*, 3> names{"name", "levelAsc", "levelDesc"};
    static constexpr StockSortOrder fallback = StockSortOrder::name;
};
template <>
struct EnumTraits<SalesReportType> {
    static constexpr const char* typeName = "SalesReportType";
    static constexpr std::array<const char*, 5> names{"detailed", "dailySummary", "weeklySummary", "productSales",
                                                      "cashierSummary"};
};

namespace enumdetail {
[[noreturn]] void throwOutOfRange(const char* typeName, qint64 index, int count);
std::optional<qint64> indexFromText(const std::optional<QString>& text);
}  // namespace enumdetail

template <typename E>
constexpr int enumCount() {
    return static_cast<int>(EnumTraits<E>::names.size());
}

template <typename E>
constexpr int enumIndex(E value) {
    return static_cast<int>(value);
}

// "main" for TerminalRole::main.
template <typename E>
QString enumName(E value) {
    return QString::fromLatin1(EnumTraits<E>::names[static_cast<size_t>(value)]);
}

// The text form: "TerminalRole.main".
template <typename E>
QString enumText(E value) {
    return QString::fromLatin1(EnumTraits<E>::typeName) + QLatin1Char('.') + enumName(value);
}

template <typename E>
std::optional<E> enumFromName(const QString& name) {
    for (int i = 0; i < enumCount<E>(); ++i)
        if (name == QLatin1String(EnumTraits<E>::names[static_cast<size_t>(i)])) return static_cast<E>(i);
    return std::nullopt;
}

// The value at a stored index; an index outside the enumeration throws RangeError.
template <typename E>
E enumFromIndex(qint64 index) {
    if (index < 0 || index >= enumCount<E>()) enumdetail::throwOutOfRange(EnumTraits<E>::typeName, index, enumCount<E>());
    return static_cast<E>(index);
}

// A stored index that may be absent: absent gives the enumeration's fallback.
template <typename E>
E enumFromStored(const std::optional<qint64>& index) {
    return index ? enumFromIndex<E>(*index) : EnumTraits<E>::fallback;
}

// The decimal text of an index (the "system_config" settings): absent, empty or not a number
// gives the fallback; a number outside the enumeration throws RangeError.
template <typename E>
E enumFromConfigText(const std::optional<QString>& text) {
    return enumFromStored<E>(enumdetail::indexFromText(text));
}

// "app_theme_mode": absent or above the last theme gives brilliantDeepOrange; negative throws RangeError.
AppTheme appThemeModeFromIndex(const std::optional<qint64>& index);
// "customer_display_theme": absent gives light; outside the range throws RangeError.
inline AppTheme customerDisplayThemeFromIndex(const std::optional<qint64>& index) {
    return enumFromStored<AppTheme>(index);
}
