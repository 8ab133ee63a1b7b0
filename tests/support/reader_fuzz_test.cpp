// The text readers of support meet random and mutated input: they read it or refuse it with
// their own error, within their limits.
#include <gtest/gtest.h>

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
            // What reads is within the depth limit and prints and reads back the same.
            EXPECT_EQ(parseJson(QByteArray::fromStdString(v.dump())), v) << text.toStdString();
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
