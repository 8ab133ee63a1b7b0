/*
 * Moves the settings between the store and the GENERAL tab's text draft. from writes each number
 * with decimalText, so the fields show a point. numberErrors reads each text by its field's rule
 * and collects a message for each that fails. toUpdate reads the same texts again and passes none
 * for any that fails. It reports nothing itself, so numberErrors must be checked before a save.
 */
#include "providers/settings/general_settings_form.h"

#include <cmath>

#include "support/number_text.h"

namespace GeneralSettings {

std::optional<double> parseDecimal(const QString& text) { return TypedNumber::read(text, TypedNumber::signedMoney); }

QString decimalText(double value) {
    QString t = numberText(value);
    // A whole number gets ".0" (100 → "100.0"); a text in exponent form is left as numberText
    // writes it.
    if (!t.contains(QLatin1Char('.')) && !t.contains(QLatin1Char('e'))) t += QStringLiteral(".0");
    return t;
}

QString scalePercent(double scale) {
    // 1.1 * 100 is 110.00000000000001 and 1.15 may come as 114.9999…: a hair of slack before cutting.
    return QString::number(static_cast<long long>(std::floor(scale * 100 + 1e-6))) + QLatin1Char('%');
}

// The stops start at 0 for a scale of 0.5: 1.1 gives (1.1 − 0.5) × 10 ≈ 6. lround absorbs the
// float error in that product.
int scaleStop(double scale) { return static_cast<int>(std::lround((scale - 0.5) * 10)); }

// Rounding to tenths removes the drift of stop × 0.1: stop 6 gives 0.5 + 0.6000000000000001, which
// comes back as 1.1.
double scaleAtStop(int stop) { return std::round((0.5 + stop * 0.1) * 10) / 10; }

// An empty path counts like none, which matches the empty text that toUpdate uses for the default
// storage.
bool hasExportPath(const std::optional<QString>& path) { return path && !path->isEmpty(); }

}  // namespace GeneralSettings

GeneralSettingsDraft GeneralSettingsDraft::from(const StoreSettings& s) {
    using GeneralSettings::decimalText;
    GeneralSettingsDraft d;
    d.storeName = s.storeName;
    d.pointWorth = decimalText(s.pointWorth);
    d.minRedeemablePoints = decimalText(s.minRedeemablePoints);
    d.roundingInterval = decimalText(s.roundingInterval);
    d.maxDiscountPercentage = decimalText(s.maxDiscountPercentage);
    d.maxSurchargePercentage = decimalText(s.maxSurchargePercentage);
    d.exportPath = s.exportPath;
    d.isCostingEnabled = s.isCostingEnabled;
    d.notificationsEnabled = s.notificationsEnabled;
    d.labelPrintingMode = s.labelPrintingMode;
    d.allowSurcharge = s.allowSurcharge;
    d.showDiscountOnReceipt = s.showDiscountOnReceipt;
    d.printMemberDetailsOnReceipt = s.printMemberDetailsOnReceipt;
    d.orderAudioAlertsEnabled = s.orderAudioAlertsEnabled;
    d.voiceAnnouncementSpeed = s.voiceAnnouncementSpeed;
    d.decimalPlaces = s.decimalPlaces;
    d.roundingRule = s.roundingRule;
    return d;
}

GeneralSettingsDraft::NumberErrors GeneralSettingsDraft::numberErrors() const {
    using namespace GeneralSettings;
    // A message is made only when the text does not read under the rule.
    const auto unlessReads = [](const QString& text, const NumberRule& rule, const char* message) {
        return TypedNumber::read(text, rule) ? std::nullopt : std::optional<QString>(QString::fromLatin1(message));
    };
    NumberErrors e;
    e.pointWorth = unlessReads(pointWorth, kPointWorth, "Enter a valid point value");
    e.minRedeemablePoints = unlessReads(minRedeemablePoints, kMinRedeemablePoints, "Enter a valid number of points");
    // Without a rounding rule the interval is not checked, so a bad interval text cannot block a
    // save. toUpdate still reads it and passes none.
    if (roundingRule != RoundingRule::none)
        e.roundingInterval = unlessReads(roundingInterval, kRoundingInterval, "Enter a valid rounding interval");
    e.maxDiscountPercentage = unlessReads(maxDiscountPercentage, kMaxDiscount, "Enter a percentage from 0 to 100");
    // The surcharge limit is checked only while surcharging is allowed; otherwise its bad text
    // reaches toUpdate and goes through as none.
    if (allowSurcharge)
        e.maxSurchargePercentage = unlessReads(maxSurchargePercentage, kMaxSurcharge, "Enter a percentage from 0 to 1000");
    return e;
}

SettingsUpdate GeneralSettingsDraft::toUpdate() const {
    using namespace GeneralSettings;
    SettingsUpdate u;
    u.storeName = storeName;
    // Each text is read with the same rule numberErrors uses, so a field that failed there arrives
    // here as none.
    u.pointWorth = TypedNumber::read(pointWorth, kPointWorth);
    u.minRedeemablePoints = TypedNumber::read(minRedeemablePoints, kMinRedeemablePoints);
    u.roundingInterval = TypedNumber::read(roundingInterval, kRoundingInterval);
    u.maxDiscountPercentage = TypedNumber::read(maxDiscountPercentage, kMaxDiscount);
    u.maxSurchargePercentage = TypedNumber::read(maxSurchargePercentage, kMaxSurcharge);
    // A missing export path becomes an empty text, the tab's sign for the default storage.
    u.exportPath = exportPath.value_or(QString());
    u.isCostingEnabled = isCostingEnabled;
    u.notificationsEnabled = notificationsEnabled;
    u.orderAudioAlertsEnabled = orderAudioAlertsEnabled;
    u.labelPrintingMode = labelPrintingMode;
    u.decimalPlaces = decimalPlaces;
    u.roundingRule = roundingRule;
    u.allowSurcharge = allowSurcharge;
    u.showDiscountOnReceipt = showDiscountOnReceipt;
    u.printMemberDetailsOnReceipt = printMemberDetailsOnReceipt;
    u.voiceAnnouncementSpeed = voiceAnnouncementSpeed;
    return u;
}
