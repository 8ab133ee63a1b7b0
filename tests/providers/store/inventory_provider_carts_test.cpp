/*
 * Tests the inventory provider's held carts. At most ten can be held, each stored as a JSON string
 * in the pending_carts preference with a fixed key order. On load, carts 12 hours old and
 * unreadable entries are dropped and the preference is rewritten. A held cart can be resumed into
 * the till's lines, and a failed preference write leaves the list in memory unchanged.
 * HeldCartsTest reads the preference and the log file directly to check what was written. The last
 * test feeds random and mutated entries to PendingCart::fromJson and CartLine::fromMap, and it
 * requires every rejection to be an AppError.
 */
#include <QDir>
#include <QFile>
#include <QSet>

#include "platform/app_paths.h"

#include "providers/store/pending_cart.h"
#include "providers/store/provider_fixture.h"
#include "providers/till/cart_line.h"
#include "support/app_error.h"
#include "testlib/fuzz.h"

namespace {

const QString kKey = QStringLiteral("pending_carts");

// The two lines mix number kinds: the first has an integer qty and a real price, the second an
// integer price and a real qty. The tests check that each kind survives a round trip.
Json tillLines() {
    return Json::parse(R"([
        {"id": 7, "name": "Beef", "imagePath": null, "price": 150.0, "qty": 2, "isWeighted": false,
         "unit": "pcs", "isDiscounted": false, "originalPrice": 150.0, "isService": false},
        {"id": 9, "name": "Mince", "price": 640, "qty": 1.25, "isWeighted": true, "uom": "kg"}
    ])");
}

struct HeldCartsTest : ProviderTest {
    // An unset preference reads as an empty list.
    QStringList storedTexts() { return env.prefs().getStringList(kKey).value_or(QStringList()); }
    // Reads the whole log file, or gives an empty text if the file cannot be opened.
    QString logText() {
        QFile f(LoggerService::instance().logFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

TEST_F(HeldCartsTest, TenCartsAreHeldAndTheEleventhIsRefused) {
    auto& p = start();
    // The clock moves 1 ms between holds so each cart has its own time.
    for (int i = 0; i < 10; ++i) {
        p.savePendingCart(tillLines(), std::nullopt, QStringLiteral("Cart %1").arg(i));
        env.clock().advanceMSecs(1);
    }
    EXPECT_EQ(p.pendingCarts().size(), 10);
    // The eleventh hold must throw, and it must leave both the list in memory and the preference
    // at ten.
    try {
        p.savePendingCart(tillLines());
        FAIL() << "an eleventh cart was held";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "Maximum 10 pending carts allowed. Please complete or clear existing ones.");
    }
    EXPECT_EQ(p.pendingCarts().size(), 10);
    EXPECT_EQ(storedTexts().size(), 10);
    EXPECT_EQ(p.pendingCarts().first().name, "Cart 0");  // oldest first
}

TEST_F(HeldCartsTest, StoredFormKeepsKeyOrderAndIntegersApartFromReals) {
    auto& p = start();
    // A blank name is stored as null. The id is the clock's milliseconds since the epoch at the
    // moment of holding.
    p.savePendingCart(tillLines(), std::nullopt, QStringLiteral("   "));
    const auto texts = storedTexts();
    ASSERT_EQ(texts.size(), 1);
    const QString id = QString::number(env.clock().now().msecsSinceEpoch());
    // The expected text fixes the key order (id, name, createdAt, items, memberPhone) and keeps
    // each line's keys as given, with 150.0 still a real and 2 still an integer.
    EXPECT_EQ(texts[0], QStringLiteral(R"({"id":"%1","name":null,"createdAt":"2024-03-05T10:00:00.000","items":[)"
                                       R"({"id":7,"name":"Beef","imagePath":null,"price":150.0,"qty":2,"isWeighted":false,)"
                                       R"("unit":"pcs","isDiscounted":false,"originalPrice":150.0,"isService":false},)"
                                       R"({"id":9,"name":"Mince","price":640,"qty":1.25,"isWeighted":true,"uom":"kg"}],)"
                                       R"("memberPhone":null})")
                            .arg(id));

    env.clock().advanceMSecs(1);
    // The name is trimmed to "Table 4".
    p.savePendingCart(tillLines(), QStringLiteral("0712345678"), QStringLiteral("  Table 4 "));
    reload();  // read back from the preference
    ASSERT_EQ(p.pendingCarts().size(), 2);
    const auto& back = p.pendingCarts()[1];
    EXPECT_EQ(back.name, "Table 4");
    EXPECT_EQ(back.memberPhone, "0712345678");
    EXPECT_EQ(back.items, tillLines());
    EXPECT_TRUE(back.items[0]["qty"].is_number_integer());
    EXPECT_TRUE(back.items[0]["price"].is_number_float());
    EXPECT_TRUE(back.items[1]["price"].is_number_integer());
    EXPECT_TRUE(back.items[0]["imagePath"].is_null());
}

TEST_F(HeldCartsTest, ALoadForgetsCartsTwelveHoursOldAndRewritesThePreference) {
    auto& p = start();
    const DateTime t0 = env.clock().now();
    p.savePendingCart(tillLines(), std::nullopt, QStringLiteral("old"));
    env.clock().advanceSecs(60);
    p.savePendingCart(tillLines(), std::nullopt, QStringLiteral("younger"));
    // "future" is held while the clock is 30 seconds past 12 hours, so its createdAt lies ahead of
    // the time the load runs at.
    env.clock().set(t0.addSecs(12 * 3600 + 30));
    p.savePendingCart(tillLines(), std::nullopt, QStringLiteral("future"));
    env.clock().set(t0.addSecs(12 * 3600));  // "old" is 12 h, "younger" 11 h 59 min, "future" ahead

    // "old" is exactly 12 hours old and is dropped, so the limit includes 12 hours. A cart dated
    // ahead of now is kept, and the preference is rewritten with the two survivors.
    reload();
    QStringList names;
    for (const auto& c : p.pendingCarts()) names << c.name.value_or("-");
    EXPECT_EQ(names, QStringList({"younger", "future"}));
    EXPECT_EQ(storedTexts().size(), 2);
}

TEST_F(HeldCartsTest, AnUnreadableEntryIsSkippedWithALogLineAndTheLoadSucceeds) {
    // The entries that fail are "not json", a numeric id, the date "yesterday" and a non-object
    // line. The first and last entries are kept; the last one's date has a space in place of the
    // T.
    env.prefs().setStringList(kKey, {
        R"({"id":"1","name":null,"createdAt":"2024-03-05T09:00:00.000","items":[{"qty":1}],"memberPhone":null})",
        "not json",
        R"({"id":5,"createdAt":"2024-03-05T09:00:00.000","items":[]})",
        R"({"id":"2","name":"x","createdAt":"yesterday","items":[]})",
        R"({"id":"3","name":"x","createdAt":"2024-03-05T09:00:00.000","items":[1]})",
        R"({"id":"4","name":"kept","createdAt":"2024-03-05 09:30:00","items":[],"memberPhone":"0700"})",
    });
    auto& p = start();
    EXPECT_EQ(logCount("LOAD_DATA_FAILED"), 0);
    ASSERT_EQ(p.pendingCarts().size(), 2);
    EXPECT_EQ(p.pendingCarts()[0].id, "1");
    EXPECT_EQ(p.pendingCarts()[1].id, "4");
    EXPECT_EQ(p.pendingCarts()[1].memberPhone, "0700");
    EXPECT_EQ(storedTexts().size(), 2);
    // Each of the four skipped entries writes one log line, which quotes the raw entry.
    EXPECT_EQ(logText().count("PENDING_CART_SKIPPED"), 4);
    EXPECT_TRUE(logText().contains("Entry: not json"));
    EXPECT_FALSE(p.cashiers().isEmpty());  // the rest of the load ran
}

TEST_F(HeldCartsTest, ASkippedEntryIsLoggedWithTheMembersPhoneMasked) {
    // The number +254 712 345 678 must appear only in its masked local form, 0712***678.
    env.prefs().setStringList(kKey, {R"({"id":"1","createdAt":"yesterday","items":[],"memberPhone":"+254 712 345 678"})"});
    start();
    ASSERT_EQ(logText().count("PENDING_CART_SKIPPED"), 1);
    EXPECT_TRUE(logText().contains(R"("memberPhone":"0712***678")")) << logText().toStdString();
    EXPECT_FALSE(logText().contains("345 678")) << logText().toStdString();
}

// Hostile entries: a line nested far too deep to copy, and a date beyond what the clock can hold.
TEST_F(HeldCartsTest, EntriesTooDeepOrTooFarInTimeAreSkipped) {
    // Nests 75000 arrays inside one line's field.
    const QString deep = R"({"id":"1","name":null,"createdAt":"2024-03-05T09:00:00.000","items":[{"x":)" +
                         QString(75000, '[') + QString(75000, ']') + "}]}";
    // Holds dates in the years +425830 and -300000.
    env.prefs().setStringList(kKey, {
        deep,
        R"({"id":"2","createdAt":"+425830-10-27T08:18:48.84-13:48","items":[]})",
        R"({"id":"3","createdAt":"-300000-01-01T00:00:00.000","items":[]})",
        R"({"id":"4","name":"kept","createdAt":"2024-03-05T09:30:00.000","items":[]})",
    });
    auto& p = start();
    EXPECT_EQ(logCount("LOAD_DATA_FAILED"), 0);
    ASSERT_EQ(p.pendingCarts().size(), 1);
    EXPECT_EQ(p.pendingCarts()[0].id, "4");
    // Three entries are skipped and logged; the fourth is kept, and the preference is rewritten to
    // that one.
    EXPECT_EQ(logText().count("PENDING_CART_SKIPPED"), 3);
    EXPECT_EQ(storedTexts().size(), 1);
}

TEST_F(HeldCartsTest, ResumingMovesTheLinesOutUntilCleared) {
    auto& p = start();
    p.savePendingCart(tillLines(), QStringLiteral("0711"), QStringLiteral("a"));
    env.clock().advanceMSecs(5);
    p.savePendingCart(Json::array({Json{{"id", 1}}}), std::nullopt, QStringLiteral("b"));
    const PendingCart first = p.pendingCarts().first();
    const int before = notifications;

    // Resuming raises a notification and takes the cart off both the list and the preference. It
    // sets the resumed lines and the member phone, and clearResumedCart empties both.
    p.resumeCart(first);
    EXPECT_GT(notifications, before);
    ASSERT_EQ(p.pendingCarts().size(), 1);
    EXPECT_EQ(p.pendingCarts()[0].name, "b");
    EXPECT_EQ(storedTexts().size(), 1);
    EXPECT_EQ(p.resumedCartItems(), tillLines());
    EXPECT_EQ(p.resumedMemberPhone(), "0711");

    p.clearResumedCart();
    EXPECT_FALSE(p.resumedCartItems());
    EXPECT_FALSE(p.resumedMemberPhone());
}

TEST_F(HeldCartsTest, CartsHeldInOneMillisecondGetIdsOfTheirOwn) {
    auto& p = start();
    // a and b are held in the same millisecond, and c one millisecond later. All three must still
    // get distinct ids.
    p.savePendingCart(tillLines(), std::nullopt, QStringLiteral("a"));
    p.savePendingCart(tillLines(), std::nullopt, QStringLiteral("b"));
    env.clock().advanceMSecs(1);
    p.savePendingCart(tillLines(), std::nullopt, QStringLiteral("c"));  // its millisecond is b's id
    QSet<QString> ids;
    for (const auto& cart : p.pendingCarts()) ids.insert(cart.id);
    EXPECT_EQ(ids.size(), 3);
    // Removing the first cart leaves b and c in order. Removing an unknown id changes neither the
    // list nor the preference.
    p.removePendingCart(p.pendingCarts().first().id);
    ASSERT_EQ(p.pendingCarts().size(), 2);
    EXPECT_EQ(p.pendingCarts()[0].name, "b");
    EXPECT_EQ(p.pendingCarts()[1].name, "c");
    p.removePendingCart(QStringLiteral("unknown"));
    EXPECT_EQ(storedTexts().size(), 2);
}

// The list in memory changes only once its write succeeded, so a restart never brings back a
// cart the till has taken, nor loses one it shows.
TEST_F(HeldCartsTest, AFailedWriteChangesNothingAndIsReported) {
    auto& p = start();
    p.savePendingCart(tillLines(), QStringLiteral("0711"), QStringLiteral("kept"));
    const PendingCart kept = p.pendingCarts().first();
    // Replacing the preferences file with a folder of the same path makes every later write fail.
    const QString file = AppPaths::preferencesFile();
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkpath(file));  // a folder where the file goes: every write fails

    struct Step {
        const char* name;
        std::function<void()> act;
    } steps[] = {
        {"hold", [&] { p.savePendingCart(tillLines(), std::nullopt, QStringLiteral("new")); }},
        {"resume", [&] { p.resumeCart(kept); }},
        {"remove", [&] { p.removePendingCart(kept.id); }},
    };
    // Each of hold, resume and remove must throw AppError. The kept cart must stay the only one
    // listed, and nothing may be resumed.
    for (const auto& step : steps) {
        EXPECT_THROW(step.act(), AppError) << step.name;
        ASSERT_EQ(p.pendingCarts().size(), 1) << step.name;
        EXPECT_EQ(p.pendingCarts()[0].id, kept.id) << step.name;
        EXPECT_FALSE(p.resumedCartItems()) << step.name;
    }

    // With the folder gone, resume writes again: the list and the preference empty, and the kept
    // lines become the resumed ones.
    ASSERT_TRUE(QDir().rmdir(file));
    p.resumeCart(kept);
    EXPECT_TRUE(p.pendingCarts().isEmpty());
    EXPECT_EQ(p.resumedCartItems(), tillLines());
    EXPECT_TRUE(storedTexts().isEmpty());
}

}  // namespace


// Held carts come back from a file anyone can edit: random and mutated entries read or fail
// with the reader's own error, and the lines that read give their values without fault.
TEST(HeldCartFuzz, EntriesReadOrFailWithTheReadersError) {
    // The second line's id is the real 9.5, so the line reader also meets a non-integer id.
    const QByteArray sample =
        R"({"id":"1709622000000","name":"Table 4","createdAt":"2024-03-05T10:00:00.000","items":[)"
        R"({"id":7,"name":"Beef","imagePath":null,"price":150.0,"qty":2,"isWeighted":false,"unit":"pcs",)"
        R"("isDiscounted":false,"originalPrice":150.0,"isService":false},)"
        R"({"id":9.5,"name":"Mince","price":640,"qty":1.25,"isWeighted":true,"uom":"kg"}],"memberPhone":"0700"})";
    Fuzz fuzz;
    int reads = 0;
    // Every tenth round parses 200 random bytes. Among the rest, rounds divisible by 3 mutate each
    // line's map inside a valid cart, and the others mutate the sample text.
    for (int i = 0; i < 4000; ++i) {
        QString text;
        if (i % 10 == 0) {
            text = QString::fromUtf8(fuzz.bytes(200));
        } else if (i % 3 == 0) {
            // Hostile values in the lines themselves.
            Json cart = parseJson(sample);
            for (auto& line : cart["items"]) line = fuzz.mutateMap(line);
            text = QString::fromStdString(cart.dump());
        } else {
            text = QString::fromUtf8(fuzz.mutate(sample));
        }
        // An AppError counts as a proper rejection. Any other standard exception fails the test
        // and prints the text that caused it.
        try {
            const PendingCart cart = PendingCart::fromJson(text);
            ++reads;
            for (const auto& map : cart.items) {
                const CartLine line = CartLine::fromMap(map);
                (void)line.id();
                (void)line.lineTotal();
                (void)line.name();
                (void)line.originalPrice();
            }
            (void)cart.toJson();
        } catch (const AppError&) {
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what() << "\n" << text.toStdString();
        }
    }
    // At least one entry must read, so the line accessors above were reached.
    EXPECT_GT(reads, 0);
}
