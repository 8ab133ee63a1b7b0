#include "support/typed_number.h"

#include <QRegularExpression>
#include <cmath>

namespace TypedNumber {

namespace {

struct Shape {
    bool plain = false;     // sign, digits and one point only
    bool hasDigits = false;
    bool negative = false;
    bool hasPoint = false;
    int decimals = 0;
    double value = 0;
};

Shape shapeOf(const QString& text) {
    // ASCII digits only: other scripts' digits do not read as numbers here.
    static const QRegularExpression plain(QStringLiteral("^(-?)([0-9]*)(?:\\.([0-9]*))?$"));
    Shape s;
    const QString t = text.trimmed();
    const auto m = plain.match(t);
    if (!m.hasMatch()) return s;
    s.plain = true;
    s.negative = !m.captured(1).isEmpty();
    s.hasPoint = m.capturedStart(3) >= 0;
    s.decimals = int(m.capturedLength(3));
    s.hasDigits = m.capturedLength(2) + m.capturedLength(3) > 0;
    if (!s.hasDigits) return s;
    bool ok = false;
    s.value = t.toDouble(&ok);
    if (!ok || !std::isfinite(s.value)) s.plain = false;  // hundreds of digits
    return s;
}

}  // namespace

std::optional<double> read(const QString& text, const NumberRule& rule) {
    if (check(text, rule) != Progress::acceptable) return std::nullopt;
    const Shape s = shapeOf(text);
    if (!s.hasDigits) return std::nullopt;  // empty
    return s.value == 0 ? 0.0 : s.value;     // "-0" reads as 0
}

Progress check(const QString& text, const NumberRule& rule) {
    const Shape s = shapeOf(text);
    if (!s.plain) return Progress::invalid;
    if (s.negative && !rule.allowsNegative()) return Progress::invalid;
    if (rule.maxDecimals == 0 && s.hasPoint) return Progress::invalid;
    if (rule.maxDecimals >= 0 && s.decimals > rule.maxDecimals) return Progress::invalid;
    if (!s.hasDigits) return text.trimmed().isEmpty() ? Progress::acceptable : Progress::partial;
    if (s.value > rule.max) return Progress::invalid;
    // More digits move a value away from zero: below min it may still grow into the range
    // when it is not negative, never when it is.
    if (s.value < rule.min) return s.value < 0 ? Progress::invalid : Progress::partial;
    return Progress::acceptable;
}

}  // namespace TypedNumber
