/*
 * maskPhone turns one number into ten digits and keeps its first four and last three. maskPhonesIn
 * finds numbers in free text with a regex and rebuilds the text around the masked matches.
 */
#include "support/phone_mask.h"

#include <QRegularExpression>

QString maskPhone(const QString& phone) {
    if (phone.size() <= 9) return phone;
    QString digits = phone;
    digits.remove(QLatin1Char('+'));
    digits.remove(QLatin1Char(' '));
    // "+254 712 345 678" becomes "254712345678" and then "0712345678".
    if (digits.startsWith(QLatin1String("254")) && digits.size() == 12) digits = QLatin1Char('0') + digits.mid(3);
    if (digits.size() == 10) return digits.left(4) + QStringLiteral("***") + digits.right(3);
    return phone;
}

QString maskPhonesIn(const QString& text) {
    static const QRegularExpression phone(
        QStringLiteral(R"((?<![\d+])(?:\+ ?)?(?:254 ?\d{3} ?\d{3} ?\d{3}|0\d{3} ?\d{3} ?\d{3})(?!\d))"));
    if (!text.contains(phone)) return text;
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    for (auto it = phone.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += QStringView(text).mid(from, m.capturedStart() - from);
        out += maskPhone(m.captured());
        from = m.capturedEnd();
    }
    out += QStringView(text).mid(from);
    return out;
}
