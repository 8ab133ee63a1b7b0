#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <functional>

#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "testlib/test_env.h"

TEST(Preferences, TypedValuesSurviveReopening) {
    TestEnv env;
    {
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
    EXPECT_THROW(p.getDouble("count"), PreferenceTypeError);
    EXPECT_THROW(p.getInt("rate"), PreferenceTypeError);
    EXPECT_THROW(p.getBool("text"), PreferenceTypeError);
    EXPECT_THROW(p.getStringList("text"), PreferenceTypeError);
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
    for (const auto& step : steps) {
        EXPECT_THROW(step.act(), AppError) << step.name;
        EXPECT_EQ(p.getString("name"), QString("Shop")) << step.name;
        EXPECT_EQ(p.getInt("count"), 1) << step.name;
        EXPECT_FALSE(p.containsKey("flag")) << step.name;
    }

    ASSERT_TRUE(QDir().rmdir(path));
    p.setValues(Json{{"name", "Other"}, {"count", 2}, {"rate", 1.0}});
    FilePreferences reread(path);
    EXPECT_EQ(reread.getString("name"), QString("Other"));
    EXPECT_EQ(reread.getInt("count"), 2);
    EXPECT_EQ(reread.getDouble("rate"), 1.0);
}
