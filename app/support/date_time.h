#pragma once
#include <QDateTime>
#include <QString>
#include <compare>
#include <optional>

// A moment with microsecond precision, shown in local time. Stored dates are the
// ISO-8601 local text of toIso(); ranges compare those texts, so it must be exact.
class DateTime {
public:
    DateTime() = default;
    static DateTime fromMicrosSinceEpoch(qint64 us) { DateTime d; d.us_ = us; return d; }
    static DateTime fromMSecsSinceEpoch(qint64 ms) { return fromMicrosSinceEpoch(ms * 1000); }
    static DateTime fromQDateTime(const QDateTime& dt);
    // Local wall-clock time.
    static DateTime local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                          int msec = 0, int usec = 0);

    qint64 microsSinceEpoch() const { return us_; }
    qint64 msecsSinceEpoch() const;
    qint64 secsSinceEpoch() const;
    QDateTime toQDateTime() const;  // local, millisecond precision

    int year() const;
    int month() const;
    int day() const;
    int hour() const;
    int minute() const;
    int second() const;
    int millisecond() const;
    int microsecond() const;  // 0..999 beyond the millisecond
    int weekday() const;      // 1 = Monday .. 7 = Sunday

    DateTime addMicros(qint64 us) const { return fromMicrosSinceEpoch(us_ + us); }
    DateTime addMSecs(qint64 ms) const { return addMicros(ms * 1000); }
    DateTime addSecs(qint64 s) const { return addMicros(s * 1000000); }
    DateTime addDays(int days) const;  // calendar days in local time
    DateTime startOfDay() const;       // local midnight

    // "yyyy-MM-ddTHH:mm:ss.mmm", plus three more digits when the microseconds are not zero.
    QString toIso() const;
    // The widest moment parse() accepts either side of 1970 (100,000,000 days, about the
    // year 275,760): later or earlier moments would not fit in microseconds.
    static constexpr qint64 kMaxMSecsSinceEpoch = 8'640'000'000'000'000;
    // ISO-8601 date or date-time; a blank may stand for "T"; a zone suffix reads as UTC/offset,
    // anything else as local time; nullopt for text that does not parse or lies out of range.
    static std::optional<DateTime> parse(const QString& text);
    // Date patterns as the system prints them: yyyy yy MMMM MMM MM M dd d EEEE EEE HH H hh h
    // mm m ss s SSS a, text in single quotes.
    QString format(const QString& pattern) const;

    auto operator<=>(const DateTime&) const = default;

private:
    qint64 us_ = 0;
};

// Shorthand for formatting.
inline QString formatDate(const DateTime& d, const QString& pattern) { return d.format(pattern); }
