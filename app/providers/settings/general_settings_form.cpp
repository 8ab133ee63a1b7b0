#include "providers/settings/general_settings_form.h"

#include <QRegularExpression>
#include <cmath>

#include "support/number_text.h"

namespace GeneralSettings {

std::optional<double> parseDecimal(const QString& text) {
    // Digits with an optional sign and point, as a number field takes them; no exponents,
    // no "inf" or "nan".
    static const QRegularExpression decimal(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)\\s*$"));
    if (!decimal.match(text).hasMatch()) return std::nullopt;
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

QString decimalText(double value) {
    QString t = numberText(value);
    if (!t.contains(QLatin1Char('.')) && !t.contains(QLatin1Char('e'))) t += QStringLiteral(".0");
    return t;
}

QString scalePercent(double scale) {
    // 1.1 * 100 is 110.00000000000001 and 1.15 may come as 114.9999…: a hair of slack before cutting.
    return QString::number(static_cast<long long>(std::floor(scale * 100 + 1e-6))) + QLatin1Char('%');
}

int scaleStop(double scale) { return static_cast<int>(std::lround((scale - 0.5) * 10)); }

double scaleAtStop(int stop) { return std::round((0.5 + stop * 0.1) * 10) / 10; }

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

SettingsUpdate GeneralSettingsDraft::toUpdate() const {
    using GeneralSettings::parseDecimal;
    SettingsUpdate u;
    u.storeName = storeName;
    u.pointWorth = parseDecimal(pointWorth);
    u.minRedeemablePoints = parseDecimal(minRedeemablePoints);
    u.roundingInterval = parseDecimal(roundingInterval);
    u.maxDiscountPercentage = parseDecimal(maxDiscountPercentage);
    u.maxSurchargePercentage = parseDecimal(maxSurchargePercentage);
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
