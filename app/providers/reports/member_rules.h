#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "models/member.h"
#include "models/payment_method.h"

class InventoryProvider;

// The members page's rules: the list's export and colours, the member form's checks, the
// map position of its coordinates and the repayment dialog's choices.
namespace MemberRules {

// Red when the debt reached a limit above 0, orange for any other debt, else green.
enum class Status { clear, owing, overLimit };
Status statusOf(const Member& member);

// The loaded members as "Name,Phone,Email,Points,Credit,Limit" lines.
QString csv(const QList<Member>& members);
inline QString csvName() { return QStringLiteral("members"); }

// The first character in upper case, "?" for an empty name.
QString initial(const QString& name);

// The member form's entries as typed.
struct Form {
    std::optional<Member> edited;
    QString name;
    QString phone;
    QString email;
    std::optional<QString> channel;  // the chosen channel, else the edited member's own
    QString locationName;
    QString googlePin;
    QString creditLimit = QStringLiteral("0");

    static Form of(const std::optional<Member>& member);
    // The refusal the form shows before anything is stored, or none.
    std::optional<QString> error() const;
    // The member to store: blanks trimmed; points and credit carried over; a limit that does
    // not read as a number is 0.
    Member build() const;
};

// The channels offered: the store's, else the built-in list.
QStringList channelChoices(InventoryProvider& store);

// Where the map opens for the "Lat,Long" text.
struct Position {
    double latitude = -1.2833;
    double longitude = 36.8167;
    bool operator==(const Position&) const = default;
};
Position mapPosition(const QString& text);

// A failure's text as the form shows it.
QString shownError(const QString& text);

// The repayment's methods: the active ones in order, without credit and push payments.
QList<PaymentMethod> repaymentChoices(const QList<PaymentMethod>& active);
// "Cash" when offered, else the first; "Cash" when nothing is offered.
QString initialMethod(const QList<PaymentMethod>& choices);
// The amount to record, or none when the text is not a number above 0.
std::optional<double> repaymentAmount(const QString& text);

// "ORDER #" and the last six digits of the sale id.
QString orderTitle(qint64 saleId);

}  // namespace MemberRules
