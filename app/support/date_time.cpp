/*
 * Implements DateTime as a signed count of microseconds since 1970. Every calendar field comes
 * from a local QDateTime at millisecond precision, with the sub-millisecond part carried
 * separately. toIso() and format() build text from those local fields plus microsecond(), and
 * parse() reads ISO text back into the same count, taking local time, UTC or a fixed offset from
 * the suffix. floorDiv keeps the millisecond and second counts right before 1970, which
 * microsecond() relies on to stay within 0..999.
 */
#include "date_time.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace {

// Rounds toward minus infinity where C++ division rounds toward zero: floorDiv(-1500, 1000) gives
// -2, not -1, so -1.5 ms lies in the millisecond that starts at -2 ms.
qint64 floorDiv(qint64 a, qint64 b) {
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Zero-pads to the width and leaves a wider number whole: pad(7, 2) is 07, pad(123, 2) is 123.
QString pad(int v, int width) { return QString::number(v).rightJustified(width, QLatin1Char('0')); }

// Years before 1 keep their sign in front of at least four digits ("-0239"), as the reader
// expects; padding "-239" itself would give text no reader takes.
QString isoYear(int year) { return year < 0 ? QLatin1Char('-') + pad(-year, 4) : pad(year, 4); }

// Indexed by month - 1 and by dayOfWeek - 1 (Monday first); the names are English whatever the
// locale.
const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
const char* const kDays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

}  // namespace

DateTime DateTime::fromQDateTime(const QDateTime& dt) { return fromMSecsSinceEpoch(dt.toMSecsSinceEpoch()); }

DateTime DateTime::local(int year, int month, int day, int hour, int minute, int second, int msec, int usec) {
    QDateTime dt(QDate(year, month, day), QTime(hour, minute, second, msec), Qt::LocalTime);
    return fromMicrosSinceEpoch(dt.toMSecsSinceEpoch() * 1000 + usec);
}

qint64 DateTime::msecsSinceEpoch() const { return floorDiv(us_, 1000); }
qint64 DateTime::secsSinceEpoch() const { return floorDiv(us_, 1000000); }
// The sub-millisecond part is dropped here, toward the earlier millisecond for moments before
// 1970.
QDateTime DateTime::toQDateTime() const { return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch(), Qt::LocalTime); }

int DateTime::year() const { return toQDateTime().date().year(); }
int DateTime::month() const { return toQDateTime().date().month(); }
int DateTime::day() const { return toQDateTime().date().day(); }
int DateTime::hour() const { return toQDateTime().time().hour(); }
int DateTime::minute() const { return toQDateTime().time().minute(); }
int DateTime::second() const { return toQDateTime().time().second(); }
int DateTime::millisecond() const { return toQDateTime().time().msec(); }
// Always 0..999, even before 1970: for us_ -1500 the milliseconds are -2, so -1500 - (-2000) gives
// 500.
int DateTime::microsecond() const { return static_cast<int>(us_ - msecsSinceEpoch() * 1000); }
int DateTime::weekday() const { return toQDateTime().date().dayOfWeek(); }

DateTime DateTime::addDays(int days) const {
    const QDateTime dt = toQDateTime().addDays(days);
    // Days are added in local calendar terms through QDateTime, then the microseconds that
    // toQDateTime() dropped are put back.
    return fromMicrosSinceEpoch(dt.toMSecsSinceEpoch() * 1000 + microsecond());
}

DateTime DateTime::startOfDay() const {
    // Local midnight of the same local date, with the microseconds cleared.
    return fromMSecsSinceEpoch(toQDateTime().date().startOfDay(Qt::LocalTime).toMSecsSinceEpoch());
}

QString DateTime::toIso() const {
    const QDateTime dt = toQDateTime();
    const QDate d = dt.date();
    const QTime t = dt.time();
    QString s = QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
                    .arg(isoYear(d.year()), pad(d.month(), 2), pad(d.day(), 2), pad(t.hour(), 2),
                         pad(t.minute(), 2), pad(t.second(), 2), pad(t.msec(), 3));
    // Microseconds extend the milliseconds to six fraction digits: 12 ms and 34 µs give .012034,
    // and none leave three digits.
    if (const int us = microsecond(); us != 0) s += pad(us, 3);
    return s;
}

std::optional<DateTime> DateTime::parse(const QString& text) {
    // Takes a signed year of 4 to 6 digits, optional separators, optional minutes and seconds, a
    // fraction of any length after a dot or comma, and an optional Z or ±HH[:MM] zone after at
    // most one blank; a zone is read only when a time is present.
    static const QRegularExpression re(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?\s?(Z|z|[+-]\d\d(?::?\d\d)?)?)?$)"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    const int year = m.captured(1).toInt();
    const int month = m.captured(2).toInt();
    const int day = m.captured(3).toInt();
    const int hour = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    const int minute = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
    const int second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    QString frac = m.captured(7);
    int usTotal = 0;
    // Only the first six fraction digits count, padded on the right: .5 gives 500000 µs, and
    // .1234567 gives 123456.
    if (!frac.isEmpty()) usTotal = frac.left(6).leftJustified(6, QLatin1Char('0')).toInt();
    const QDate date(year, month, day);
    // The pattern allows only two digits for each time field, so only the upper bounds need
    // checking; 24:00 and a 60th second are refused.
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    // The millisecond part goes into QTime, and the rest (usTotal % 1000) is added after the
    // conversion.
    const QTime time(hour, minute, second, usTotal / 1000);
    QDateTime dt;
    const QString zone = m.captured(8);
    if (zone.isEmpty()) {
        dt = QDateTime(date, time, Qt::LocalTime);
    } else if (zone.compare(QLatin1String("Z"), Qt::CaseInsensitive) == 0) {
        dt = QDateTime(date, time, Qt::UTC);
    } else {
        // A suffix -05:30 gives sign -1 and digits 0530, so the offset is -(5*3600 + 30*60) =
        // -19800 s.
        const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
        QString digits = zone.mid(1);
        digits.remove(QLatin1Char(':'));
        const int offH = digits.left(2).toInt();
        // A bare -05 has no minute digits and reads as 0 minutes.
        const int offM = digits.size() >= 4 ? digits.mid(2, 2).toInt() : 0;
        dt = QDateTime(date, time, QTimeZone(sign * (offH * 3600 + offM * 60)));
    }
    if (!dt.isValid()) return std::nullopt;
    // Microseconds since 1970 overflow 64 bits near the year 292,000; keep well inside.
    const qint64 ms = dt.toMSecsSinceEpoch();
    // At the limit, ms * 1000 is 8.64e18, below the 64-bit maximum of about 9.22e18, so the
    // product cannot overflow.
    if (ms > kMaxMSecsSinceEpoch || ms < -kMaxMSecsSinceEpoch) return std::nullopt;
    return fromMicrosSinceEpoch(ms * 1000 + usTotal % 1000);
}

QString DateTime::format(const QString& pattern) const {
    const QDateTime dt = toQDateTime();
    const QDate d = dt.date();
    const QTime t = dt.time();
    QString out;
    const qsizetype n = pattern.size();
    // Walks the pattern once: quoted text and non-letters are copied, and each run of one letter
    // is a field whose length picks the form.
    for (qsizetype i = 0; i < n;) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('\'')) {
            qsizetype j = i + 1;
            if (j < n && pattern[j] == QLatin1Char('\'')) {  // '' is a literal quote
                out += QLatin1Char('\'');
                i = j + 1;
                continue;
            }
            while (j < n && pattern[j] != QLatin1Char('\'')) out += pattern[j++];
            i = j + 1;
            continue;
        }
        if (!c.isLetter()) {
            out += c;
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < n && pattern[j] == c) ++j;
        const int count = static_cast<int>(j - i);
        switch (c.toLatin1()) {
        case 'y':
            // yy keeps the last two digits (2024 gives 24); any other count pads the full year, so
            // a single y still gives 2024.
            out += count == 2 ? pad(d.year() % 100, 2) : pad(d.year(), count);
            break;
        case 'M':
            // Four or more M give the full English name, and MMM gives its first three letters,
            // such as Sep.
            if (count >= 4) out += QLatin1String(kMonths[d.month() - 1]);
            else if (count == 3) out += QLatin1String(kMonths[d.month() - 1]).left(3);
            else out += pad(d.month(), count);
            break;
        case 'd': out += pad(d.day(), count); break;
        case 'E':
            out += count >= 4 ? QLatin1String(kDays[d.dayOfWeek() - 1])
                              : QLatin1String(kDays[d.dayOfWeek() - 1]).left(3);
            break;
        case 'H': out += pad(t.hour(), count); break;
        // Twelve-hour clock: hours 0 and 12 show as 12, and 13 shows as 1.
        case 'h': out += pad(t.hour() % 12 == 0 ? 12 : t.hour() % 12, count); break;
        case 'm': out += pad(t.minute(), count); break;
        case 's': out += pad(t.second(), count); break;
        case 'S': {
            // Digits come from the six-digit millisecond-plus-microsecond string, cut or
            // zero-padded to the run length: for 12 ms 345 µs, SSS is 012 and SSSSSSSS is
            // 01234500.
            const QString frac = pad(t.msec(), 3) + pad(microsecond(), 3);
            out += frac.left(count).leftJustified(count, QLatin1Char('0'));
            break;
        }
        // A run of any length gives one AM or PM.
        case 'a': out += t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"); break;
        // Unknown letters are copied as they stand, keeping the run length.
        default: out += QString(count, c); break;
        }
        i = j;
    }
    return out;
}
