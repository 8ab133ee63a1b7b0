// The text readers of support meet random and mutated input: they read it or refuse it with
// their own error, within their limits.
#include <gtest/gtest.h>

#include <random>

#include "support/app_error.h"
#include "support/date_time.h"
#include "support/json.h"
#include "support/search_text.h"
#include "testlib/fuzz.h"

TEST(ReaderFuzz, JsonReadsOrFailsWithAFormatError) {
    const QByteArray samples[] = {
        R"({"id":"1","name":null,"createdAt":"2024-03-05T09:00:00.000","items":[{"id":7,"qty":1.25}]})",
        R"({"theme":3,"carts":["a","b"],"rate":1.0,"deep":[[[[{"a":[1,2,{"b":null}]}]]]]})",
        R"([1,-0,1e308,"\u00e9\ud83d\ude00",true,false,null,{}])",
    };
    Fuzz fuzz;
    int reads = 0;
    for (int i = 0; i < 6000; ++i) {
        const QByteArray text = i % 10 == 0 ? fuzz.bytes(200) : fuzz.mutate(samples[i % std::size(samples)]);
        try {
            const Json v = parseJson(text);
            // What reads is within the depth limit and prints and reads back the same, and is what
            // the library's own reader makes of it.
            EXPECT_EQ(parseJson(QByteArray::fromStdString(v.dump())), v) << text.toStdString();
            EXPECT_EQ(Json::parse(text.constBegin(), text.constEnd()), v) << text.toStdString();
            ++reads;
        } catch (const AppError& e) {
            EXPECT_TRUE(e.message().startsWith("FormatException: ")) << e.message().toStdString();
        }
    }
    EXPECT_GT(reads, 0);
}

TEST(ReaderFuzz, DateTimesReadWithinRangeOrNotAtAll) {
    const QByteArray samples[] = {"2024-03-05T09:07:03.045006", "2024-03-05 09:07:03", "20240305",
                                  "+275760-09-13T00:00:00Z", "2024-03-05T06:00:00+01:00", "-271821-04-20"};
    Fuzz fuzz;
    int reads = 0;
    for (int i = 0; i < 6000; ++i) {
        const QByteArray text = i % 10 == 0 ? fuzz.bytes(40) : fuzz.mutate(samples[i % std::size(samples)]);
        const auto d = DateTime::parse(QString::fromUtf8(text));
        if (!d) continue;
        ++reads;
        EXPECT_LE(std::abs(d->msecsSinceEpoch()), DateTime::kMaxMSecsSinceEpoch) << text.toStdString();
        EXPECT_FALSE(d->toIso().isEmpty());
    }
    EXPECT_GT(reads, 0);
}

TEST(ReaderFuzz, SearchTextsAreCutAndFreeOfNuls) {
    Fuzz fuzz;
    for (int i = 0; i < 3000; ++i) {
        QByteArray typed = fuzz.bytes(i % 100 == 0 ? 20000 : 400);
        if (i % 7 == 0) typed.insert(fuzz.below(static_cast<int>(typed.size()) + 1), QByteArray(3, '\0'));
        const QString text = QString::fromUtf8(typed);
        const QString kept = searchTextOf(text);
        EXPECT_LE(kept.size(), kMaxSearchTextLength);
        EXPECT_FALSE(kept.contains(QChar(u'\0')));
        QString withoutNuls = text;
        withoutNuls.remove(QChar(u'\0'));
        EXPECT_TRUE(withoutNuls.startsWith(kept));
        EXPECT_TRUE(kept.isEmpty() || !kept.back().isHighSurrogate());
    }
}

// What the writer gives the reader takes back to the same moment, across the whole range the
// reader accepts: years before 1 included, which are written with their sign.
TEST(ReaderFuzz, EveryWrittenDateTimeReadsBack) {
    const char* const crafted[] = {"-0239-07-15T12:49:29.000", "-0001-12-31T23:59:59.999999", "0001-01-01T00:00:00.000",
                                   "9999-12-31T23:59:59.999", "+10000-01-01", "-271000-01-01T00:00:00Z",
                                   "0001-01-01T00:00:00+14:00", "+275760-09-13T00:00:00Z"};
    for (const char* text : crafted) {
        SCOPED_TRACE(text);
        const auto d = DateTime::parse(QString::fromLatin1(text));
        ASSERT_TRUE(d.has_value());
        const auto back = DateTime::parse(d->toIso());
        ASSERT_TRUE(back.has_value()) << d->toIso().toStdString();
        EXPECT_EQ(*back, *d) << d->toIso().toStdString();
    }
    EXPECT_EQ(DateTime::parse(QStringLiteral("-0239-07-15T12:49:29.000"))->toIso(), "-0239-07-15T12:49:29.000");

    std::mt19937_64 rng(20261215);
    constexpr qint64 edge = DateTime::kMaxMSecsSinceEpoch * 1000;
    for (int i = 0; i < 20000; ++i) {
        // Half over the whole range, half within a few thousand years of year 1.
        const quint64 span = 2 * static_cast<quint64>(edge) + 1;
        const qint64 us = i % 2 == 0 ? static_cast<qint64>(rng() % span - static_cast<quint64>(edge))
                                     : -62135596800000000 + static_cast<qint64>(rng() % 200000000000000000ULL) -
                                           100000000000000000;
        const DateTime d = DateTime::fromMicrosSinceEpoch(us);
        const auto back = DateTime::parse(d.toIso());
        ASSERT_TRUE(back.has_value()) << us << " " << d.toIso().toStdString();
        ASSERT_EQ(back->microsSinceEpoch(), us) << d.toIso().toStdString();
    }
}
