/*
 * Checks FilePreferences and MemoryPreferences. Typed values persist across reopening, and reading
 * a key as another type throws PreferenceTypeError. A file that is unreadable or not a map opens
 * empty, with its bytes kept in a .corrupt copy beside it. A failed write must leave memory as it
 * was, and a fuzz run checks that every file either opens or is kept aside.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <functional>

#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "testlib/fuzz.h"
#include "testlib/test_env.h"

TEST(Preferences, TypedValuesSurviveReopening) {
    TestEnv env;
    {
        // The block closes this instance before reopening, so the second instance reads only what
        // reached the file.
        FilePreferences p(AppPaths::preferencesFile());
        p.setBool("flag", true);
        p.setInt("count", 5);
        p.setDouble("rate", 1.0);
        p.setString("name", "Shop");
        p.setStringList("carts", {"a", "b"});
    }
    FilePreferences p(AppPaths::preferencesFile());
    EXPECT_EQ(p.getBool("flag"), true);
    EXPECT_EQ(p.getInt("count"), 5);
    EXPECT_EQ(p.getDouble("rate"), 1.0);
    EXPECT_EQ(p.getString("name"), QString("Shop"));
    EXPECT_EQ(p.getStringList("carts"), QStringList({"a", "b"}));
    EXPECT_FALSE(p.getString("absent").has_value());
    EXPECT_FALSE(p.containsKey("absent"));
}

TEST(Preferences, ReadingTheWrongTypeIsAnError) {
    MemoryPreferences p;
    p.setInt("count", 5);
    p.setDouble("rate", 2.0);
    p.setString("text", "5");
    // No value is converted between types: an int is not read as a double or the reverse, and the
    // string 5 is neither a bool nor a list.
    EXPECT_THROW(p.getDouble("count"), PreferenceTypeError);
    EXPECT_THROW(p.getInt("rate"), PreferenceTypeError);
    EXPECT_THROW(p.getBool("text"), PreferenceTypeError);
    EXPECT_THROW(p.getStringList("text"), PreferenceTypeError);
    // A removed key reads as absent, not as a type error.
    p.remove("count");
    EXPECT_FALSE(p.getInt("count").has_value());
}

TEST(Preferences, CorruptFileStartsEmptyAndKeepsACopy) {
    TestEnv env;
    const QString path = env.path("broken.json");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{ not json");
    f.close();
    // The unreadable file is copied to path.corrupt, and the next write replaces the original,
    // which then reads back.
    FilePreferences p(path);
    EXPECT_TRUE(p.keys().isEmpty());
    EXPECT_TRUE(QFile::exists(path + ".corrupt"));
    p.setString("k", "v");
    EXPECT_EQ(FilePreferences(path).getString("k"), QString("v"));
}

// A write that fails leaves memory as the file has it, for one key and for several.
TEST(Preferences, AFailedWriteChangesNothingInMemory) {
    TestEnv env;
    const QString path = env.path("prefs.json");
    FilePreferences p(path);
    p.setString("name", "Shop");
    p.setInt("count", 1);
    ASSERT_TRUE(QFile::remove(path));
    // A directory at the file's path makes every later write fail.
    ASSERT_TRUE(QDir().mkpath(path));  // a folder where the file goes

    struct Step {
        const char* name;
        std::function<void()> act;
    } steps[] = {
        {"set", [&] { p.setString("name", "Other"); }},
        {"new key", [&] { p.setBool("flag", true); }},
        {"several", [&] { p.setValues(Json{{"name", "Other"}, {"count", 2}}); }},
        {"remove", [&] { p.remove("count"); }},
        {"clear", [&] { p.clear(); }},
    };
    // Every kind of change, from a single set, a new key or a batch to a remove or a clear, must
    // throw AppError and leave both values and the absent flag as they were.
    for (const auto& step : steps) {
        EXPECT_THROW(step.act(), AppError) << step.name;
        EXPECT_EQ(p.getString("name"), QString("Shop")) << step.name;
        EXPECT_EQ(p.getInt("count"), 1) << step.name;
        EXPECT_FALSE(p.containsKey("flag")) << step.name;
    }

    // With the directory gone, writes succeed again, and a fresh instance reading all three values
    // shows the whole batch reached the file.
    ASSERT_TRUE(QDir().rmdir(path));
    p.setValues(Json{{"name", "Other"}, {"count", 2}, {"rate", 1.0}});
    FilePreferences reread(path);
    EXPECT_EQ(reread.getString("name"), QString("Other"));
    EXPECT_EQ(reread.getInt("count"), 2);
    EXPECT_EQ(reread.getDouble("rate"), 1.0);
}

// Valid JSON that is not a map, and a map too deep to copy, are kept aside like any unreadable
// file instead of being dropped and overwritten by the next write.
TEST(Preferences, FilesThatAreNotAReadableMapAreKeptAside) {
    // 75000 brackets opening and then closing form valid JSON nested that deep inside the map.
    const QByteArray deep = "{\"held_carts\":" + QByteArray(75000, '[') + QByteArray(75000, ']') + "}";
    const QByteArray cases[] = {"null", "[]", "42", "\"text\"", "true", "[{\"k\":1}]", deep};
    for (const QByteArray& content : cases) {
        SCOPED_TRACE(content.left(40).toStdString());
        TestEnv env;
        const QString path = env.path("prefs.json");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        FilePreferences p(path);
        EXPECT_TRUE(p.keys().isEmpty());
        // The write after opening must not overwrite the .corrupt copy, whose bytes must still
        // equal the original exactly.
        p.setString("k", "v");
        QFile kept(path + ".corrupt");
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), content);
        EXPECT_EQ(FilePreferences(path).getString("k"), QString("v"));
    }
}

// Random and mutated preference files: each opens, either with its map or empty with the file
// kept aside, and every value reads as its type or fails with PreferenceTypeError.
TEST(Preferences, FuzzedFilesOpenOrAreKeptAside) {
    // The sample holds every stored type, a list of strings one of which is JSON text, the largest
    // 64-bit integer and a negative number, so mutations land near edge values.
    const QByteArray sample = R"({"flag":true,"count":5,"rate":1.5,"name":"Shop","carts":["{\"id\":\"1\"}","b"],)"
                              R"("current_cashier_id":9223372036854775807,"last_ord_seq_number":-1})";
    TestEnv env;
    Fuzz fuzz;
    int opened = 0;
    for (int i = 0; i < 600; ++i) {
        const QString path = env.path(QStringLiteral("prefs-%1.json").arg(i));
        // Every tenth file is 100 random bytes; the rest are mutations of the sample.
        const QByteArray content = i % 10 == 0 ? fuzz.bytes(100) : fuzz.mutate(sample);
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        FilePreferences p(path);
        // A .corrupt copy means the file was refused, and then no keys may be loaded.
        if (QFile::exists(path + ".corrupt")) {
            EXPECT_TRUE(p.keys().isEmpty()) << content.toStdString();
            continue;
        }
        ++opened;
        // Each getter must either return or throw PreferenceTypeError; any other exception fails
        // the test.
        for (const QString& key : p.keys()) {
            try { (void)p.getBool(key); } catch (const PreferenceTypeError&) {}
            try { (void)p.getInt(key); } catch (const PreferenceTypeError&) {}
            try { (void)p.getDouble(key); } catch (const PreferenceTypeError&) {}
            try { (void)p.getString(key); } catch (const PreferenceTypeError&) {}
            try { (void)p.getStringList(key); } catch (const PreferenceTypeError&) {}
        }
        // Whether the file opened or was refused, a write must still work and read back.
        p.setString("k", "v");
        EXPECT_EQ(FilePreferences(path).getString("k"), QString("v"));
    }
    // At least one of the 600 files must open, so the run can't pass by refusing them all.
    EXPECT_GT(opened, 0);
}
