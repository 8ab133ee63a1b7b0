/*
 * Tests DateTime's conversion to and from text, its arithmetic, and the swapping of the Clock
 * instance. toIso always shows milliseconds and adds microseconds only when they are set. parse
 * accepts date-only, compact, space-separated and zoned forms, converting zoned ones to local
 * time, and refuses impossible dates and moments outside its range. Expectations given in local
 * time depend on the zone the tests run under.
 */
#include <gtest/gtest.h>

#include "support/clock.h"
#include "support/date_time.h"

TEST(DateTime, IsoTextHasMillisecondsAndMicrosecondsOnlyWhenSet) {
    EXPECT_EQ(DateTime::local(2024, 3, 5, 9, 7, 3).toIso(), "2024-03-05T09:07:03.000");
    EXPECT_EQ(DateTime::local(2024, 3, 5, 9, 7, 3, 45).toIso(), "2024-03-05T09:07:03.045");
    // Microseconds add three more digits after the milliseconds: 45 ms and 6 µs give .045006.
    EXPECT_EQ(DateTime::local(2024, 3, 5, 9, 7, 3, 45, 6).toIso(), "2024-03-05T09:07:03.045006");
    EXPECT_EQ(DateTime::local(2024, 12, 31, 23, 59, 59, 999, 999).toIso(), "2024-12-31T23:59:59.999999");
}

TEST(DateTime, ParseAcceptsTheFormsStoredAndSent) {
    // Date-only and compact forms read as midnight. 30 February (2024 has only 29 days), hour 25,
    // empty text and free text must all fail.
    struct Case {
        const char* text;
        const char* iso;  // nullptr: must not parse
    } cases[] = {
        {"2024-03-05T09:07:03.045", "2024-03-05T09:07:03.045"},
        {"2024-03-05 09:07:03.045", "2024-03-05T09:07:03.045"},
        {"2024-03-05T09:07:03.045006", "2024-03-05T09:07:03.045006"},
        {"2024-03-05 09:07:03", "2024-03-05T09:07:03.000"},
        {"2024-03-05", "2024-03-05T00:00:00.000"},
        {"20240305", "2024-03-05T00:00:00.000"},
        {"2024-03-05T09:07", "2024-03-05T09:07:00.000"},
        {"2024-02-30", nullptr},
        {"yesterday", nullptr},
        {"", nullptr},
        {"2024-03-05T25:00:00", nullptr},
    };
    for (const auto& c : cases) {
        const auto d = DateTime::parse(QString::fromLatin1(c.text));
        if (!c.iso) {
            EXPECT_FALSE(d.has_value()) << c.text;
        } else {
            ASSERT_TRUE(d.has_value()) << c.text;
            EXPECT_EQ(d->toIso(), QString::fromLatin1(c.iso)) << c.text;
        }
    }
}

// Microseconds since 1970 overflow 64 bits near the year 292,278: such years used to read as
// other, negative years. The reader keeps to 100,000,000 days either side of 1970.
TEST(DateTime, ParseRefusesMomentsOutOfRange) {
    // At 100,000,000 days the maximum is 8.64×10^18 microseconds, still below the 64-bit limit of
    // about 9.22×10^18, so this product does not overflow. The text for that exact moment must
    // match it, and one millisecond more is refused.
    constexpr qint64 edge = DateTime::kMaxMSecsSinceEpoch * 1000;
    struct Case {
        const char* text;
        std::optional<qint64> micros;  // nullopt: must not parse
    } cases[] = {
        {"+275760-09-13T00:00:00Z", edge},
        {"-271000-01-01T00:00:00Z", -8614069632000000000},
        {"+275760-09-13T00:00:00.001Z", std::nullopt},
        {"-271823-01-01T00:00:00Z", std::nullopt},
        {"+292278-12-31T23:59:59Z", std::nullopt},
        {"+425830-10-27T08:18:48.84-13:48", std::nullopt},
        {"999999-12-31", std::nullopt},
        {"-999999-01-01T00:00:00+14:00", std::nullopt},
        {"-300000-01-01", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto d = DateTime::parse(QString::fromLatin1(c.text));
        if (!c.micros) {
            // gtest evaluates the streamed message only when the expectation fails, that is, only
            // when d holds a value, so d-> is never reached on an empty result.
            EXPECT_FALSE(d.has_value()) << d->microsSinceEpoch();
        } else {
            ASSERT_TRUE(d.has_value());
            EXPECT_EQ(d->microsSinceEpoch(), *c.micros);
        }
    }
}

TEST(DateTime, ParseWithZoneConvertsToLocal) {
    // The tests run with TZ=Africa/Nairobi (UTC+3, no daylight saving).
    const auto d = DateTime::parse(QStringLiteral("2024-03-05T06:00:00Z"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->toIso(), "2024-03-05T09:00:00.000");
    // 06:00 at +01:00 is 05:00 UTC, and adding Nairobi's three hours gives 08:00. The Z case above
    // goes from 06:00 to 09:00 the same way.
    const auto e = DateTime::parse(QStringLiteral("2024-03-05T06:00:00+01:00"));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->toIso(), "2024-03-05T08:00:00.000");
}

TEST(DateTime, FormatPatterns) {
    const DateTime d = DateTime::local(2024, 3, 5, 14, 7, 3, 45);
    // Quoted text is copied as is, hh is the 12-hour clock (14 becomes 02 with PM), EEE and MMM
    // give short day and month names, and SSS gives milliseconds.
    const std::pair<const char*, const char*> cases[] = {
        {"yyyy-MM-dd HH:mm:ss", "2024-03-05 14:07:03"},
        {"yyyyMMdd", "20240305"},
        {"dd/MM/yyyy", "05/03/2024"},
        {"yyyy-MM-dd", "2024-03-05"},
        {"hh:mm a", "02:07 PM"},
        {"EEE, d MMM yyyy", "Tue, 5 Mar 2024"},
        {"EEEE MMMM", "Tuesday March"},
        {"HH:mm:ss.SSS", "14:07:03.045"},
        {"'Date:' dd", "Date: 05"},
        {"yy", "24"},
    };
    for (const auto& [pattern, expected] : cases)
        EXPECT_EQ(d.format(QString::fromLatin1(pattern)), QString::fromLatin1(expected)) << pattern;
}

TEST(DateTime, TextOrderFollowsTimeOrder) {
    const DateTime a = DateTime::local(2024, 3, 5, 9, 7, 3, 45);
    // One microsecond still changes the ISO text because microseconds are printed once set, so
    // comparing the text orders the two moments the same way as comparing the values.
    const DateTime b = a.addMicros(1);
    EXPECT_LT(a.toIso(), b.toIso());
    EXPECT_LT(a, b);
    // addDays keeps the time of day, while startOfDay clears it to midnight.
    EXPECT_EQ(DateTime::local(2024, 3, 5, 23, 0).addDays(1).toIso(), "2024-03-06T23:00:00.000");
    EXPECT_EQ(DateTime::local(2024, 3, 5, 23, 10, 5).startOfDay().toIso(), "2024-03-05T00:00:00.000");
}

// Clock::instance returns the installed manual clock until setInstance(nullptr); after that it
// falls back to a clock checked only loosely, by its year.
TEST(Clock, ManualClockIsTheInstanceUntilReset) {
    auto manual = std::make_shared<ManualClock>(DateTime::local(2024, 1, 1));
    Clock::setInstance(manual);
    EXPECT_EQ(Clock::instance().now().toIso(), "2024-01-01T00:00:00.000");
    // Advancing 1500 ms shows as one second and 500 milliseconds.
    manual->advanceMSecs(1500);
    EXPECT_EQ(Clock::instance().now().toIso(), "2024-01-01T00:00:01.500");
    Clock::setInstance(nullptr);
    EXPECT_GT(Clock::instance().now().year(), 2020);
}
