/*
 * Implements the members page's rules: the credit status, the CSV export, the member form's load,
 * check and build, the channel and repayment-method choices, and the parsing of coordinates into a
 * map position. Form::of fills the form from a member. error is checked before build turns the
 * entries back into a Member.
 */
#include "providers/reports/member_rules.h"

#include <cmath>

#include "providers/store/inventory_provider.h"
#include "support/csv_text.h"
#include "support/number_text.h"
#include "support/typed_number.h"

namespace MemberRules {

Status statusOf(const Member& m) {
    // A limit of 0 means no limit. Credit 500 with limit 0 is owing; credit 500 with limit 500 is
    // overLimit.
    if (m.creditLimit > 0 && m.credit >= m.creditLimit) return Status::overLimit;
    return m.credit > 0 ? Status::owing : Status::clear;
}

QString csv(const QList<Member>& members) {
    QString text = QStringLiteral("Name,Phone,Email,Points,Credit,Limit\n");
    for (const auto& m : members) {
        // An absent email becomes an empty cell.
        text += csvRow({m.name, m.phone, m.email.value_or(QString()), CsvCell::number(numberText(m.points)),
                        CsvCell::number(numberText(m.credit)), CsvCell::number(numberText(m.creditLimit))}) +
                QLatin1Char('\n');
    }
    return text;
}

QString initial(const QString& name) { return name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper(); }

Form Form::of(const std::optional<Member>& member) {
    Form f;
    f.edited = member;
    if (!member) return f;
    f.name = member->name;
    f.phone = member->phone;
    f.email = member->email.value_or(QString());
    f.channel = member->inductionChannel;
    f.locationName = member->locationName.value_or(QString());
    f.googlePin = member->googlePin.value_or(QString());
    f.creditLimit = toFixed(member->creditLimit, 0);
    return f;
}

std::optional<QString> Form::error() const {
    const QString n = name.trimmed();
    const QString p = phone.trimmed();
    if (n.isEmpty() || p.isEmpty()) return QStringLiteral("Name and Phone are required.");
    // "0712345678" passes and "712345678" fails. Only the length and the leading 0 are checked,
    // not that the rest are digits.
    if (p.size() != 10 || !p.startsWith(QLatin1Char('0')))
        return QStringLiteral("Phone number must be exactly 10 digits starting with 0.");
    return std::nullopt;
}

Member Form::build() const {
    Member m;
    if (edited) {
        m.id = edited->id;
        m.points = edited->points;
        m.credit = edited->credit;
    }
    m.name = name.trimmed();
    m.phone = phone.trimmed();
    // Email, location and pin are always set, so an empty entry is stored as empty text, not as
    // none.
    m.email = email.trimmed();
    m.inductionChannel = channel;
    m.locationName = locationName.trimmed();
    m.googlePin = googlePin.trimmed();
    m.creditLimit = TypedNumber::read(creditLimit, TypedNumber::money).value_or(0);
    return m;
}

QStringList channelChoices(InventoryProvider& store) {
    QStringList out;
    for (const auto& c : store.inductionChannels()) out << c.name;
    // The built-in list is used only when the store has no channels at all.
    if (out.isEmpty())
        out = {QStringLiteral("Walk-in"), QStringLiteral("Social Media"), QStringLiteral("Referral"),
               QStringLiteral("Advertisement"), QStringLiteral("Online Search"), QStringLiteral("Other")};
    return out;
}

Position mapPosition(const QString& text) {
    Position p;
    // Text without a comma keeps the default position. Only the first two parts are read, so
    // "1,2,3" uses 1 and 2.
    if (!text.contains(QLatin1Char(','))) return p;
    const QStringList parts = text.split(QLatin1Char(','));
    bool okLat = false, okLng = false;
    const double lat = parseNumber(parts[0].trimmed(), &okLat);
    const double lng = parseNumber(parts[1].trimmed(), &okLng);
    if (!okLat || !okLng) return p;
    // For "91, 190", latitude clamps to 90. For longitude, fmod(370, 360) gives 10, which maps to
    // -170. For -190, fmod gives -10, which becomes 350 and then 170.
    p.latitude = std::clamp(lat, -90.0, 90.0);
    double wrapped = std::fmod(lng + 180.0, 360.0);
    if (wrapped < 0) wrapped += 360.0;
    p.longitude = wrapped - 180.0;
    return p;
}

QString shownError(const QString& text) {
    QString t = text;
    // Removes every occurrence of the text, not only a leading one.
    t.remove(QStringLiteral("Exception: "));
    return t;
}

QList<PaymentMethod> repaymentChoices(const QList<PaymentMethod>& active) {
    QList<PaymentMethod> out;
    for (const auto& m : active)
        if (m.name != QLatin1String("Member") && m.name != QLatin1String("MPESA STK")) out << m;
    return out;
}

QString initialMethod(const QList<PaymentMethod>& choices) {
    for (const auto& m : choices)
        if (m.name == QLatin1String("Cash")) return m.name;
    return choices.isEmpty() ? QStringLiteral("Cash") : choices.first().name;
}

std::optional<double> repaymentAmount(const QString& text) {
    const auto v = TypedNumber::read(text, TypedNumber::money);
    // Zero and negative amounts are refused, as well as text that does not read.
    if (!v || *v <= 0) return std::nullopt;
    return v;
}

QString orderTitle(qint64 saleId) {
    const QString id = QString::number(saleId);
    // For id 12345678 this gives "ORDER #345678". An id of six digits or fewer is shown whole.
    return QStringLiteral("ORDER #") + (id.size() > 6 ? id.right(6) : id);
}

}  // namespace MemberRules
