#pragma once
#include <QString>
#include <optional>

#include "models/enums.h"
#include "providers/store/inventory_provider.h"
#include "support/typed_number.h"

// The GENERAL tab's working copy: filled once from the store state, written by one save.
struct GeneralSettingsDraft {
    QString storeName;
    QString pointWorth;
    QString minRedeemablePoints;
    QString roundingInterval;
    QString maxDiscountPercentage;
    QString maxSurchargePercentage;
    std::optional<QString> exportPath;  // none or empty: the default storage
    bool isCostingEnabled = true;
    bool notificationsEnabled = true;
    bool labelPrintingMode = false;
    bool allowSurcharge = false;
    bool showDiscountOnReceipt = true;
    bool printMemberDetailsOnReceipt = true;
    bool orderAudioAlertsEnabled = true;
    double voiceAnnouncementSpeed = 1.0;
    int decimalPlaces = 0;
    RoundingRule roundingRule = RoundingRule::none;

    static GeneralSettingsDraft from(const StoreSettings& s);
    // The message under each number field whose text its rule does not take; the tab saves
    // nothing while one is set. The rounding interval counts only with a rounding rule, the
    // surcharge only while surcharging is allowed.
    struct NumberErrors {
        std::optional<QString> pointWorth;
        std::optional<QString> minRedeemablePoints;
        std::optional<QString> roundingInterval;
        std::optional<QString> maxDiscountPercentage;
        std::optional<QString> maxSurchargePercentage;
        bool any() const {
            return pointWorth || minRedeemablePoints || roundingInterval || maxDiscountPercentage ||
                   maxSurchargePercentage;
        }
    };
    NumberErrors numberErrors() const;
    // A number field its rule does not take leaves its setting as it is. A cleared export
    // location is passed as an empty text, which the tab reads as the default storage.
    SettingsUpdate toUpdate() const;
};

namespace GeneralSettings {
// What each number field takes.
inline constexpr NumberRule kPointWorth = TypedNumber::money;
inline constexpr NumberRule kMinRedeemablePoints = TypedNumber::quantity;
inline constexpr NumberRule kRoundingInterval = TypedNumber::money;
inline constexpr NumberRule kMaxDiscount = TypedNumber::percentage;
inline constexpr NumberRule kMaxSurcharge{0, 1000};
// A plain decimal number of either sign within the money bound, or none (an empty text included).
std::optional<double> parseDecimal(const QString& text);
// At least one digit after the point: 1.0, 100.0, 0.01.
QString decimalText(double value);
// The interface scale as a whole percentage, cut: 1.1 → "110%".
QString scalePercent(double scale);
// The slider's stop (0.5 to 2.0 in steps of 0.1) for a value, and back.
int scaleStop(double scale);
double scaleAtStop(int stop);
bool hasExportPath(const std::optional<QString>& path);
}  // namespace GeneralSettings
