/*
 * Exercises SqliteDb through a fixture that opens a database at a TestEnv path and creates parent,
 * child and value tables, with foreign keys enabled. The tests cover how rows come back as ordered
 * Json objects with matching storage classes, and how parameters bind from Json and C++ values.
 * They also cover table helpers that check identifiers, how constraint errors are classified,
 * nested transactions, statement caching and read-only opening. Each TEST_F builds its own
 * fixture, so every test starts from the tables created here.
 */
#include <gtest/gtest.h>

#include "services/database/sqlite_db.h"
#include "testlib/test_env.h"

namespace {

struct SqliteDbTest : ::testing::Test {
    TestEnv env;
    // Declared after env, so env is already constructed when its path is used here.
    SqliteDb db{env.path("t.db")};
    SqliteDbTest() {
        db.exec(R"(PRAGMA foreign_keys = ON;
            CREATE TABLE parent (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE);
            CREATE TABLE child (id INTEGER PRIMARY KEY AUTOINCREMENT, parentId INTEGER NOT NULL,
                                FOREIGN KEY (parentId) REFERENCES parent (id));
            CREATE TABLE v (i INTEGER, r REAL, t TEXT, n TEXT, b BLOB);)");
    }
};

}  // namespace

TEST_F(SqliteDbTest, RowsKeepColumnOrderAndStorageClasses) {
    // One value per storage class: integer, real, text, null and a two-byte blob.
    db.execute("INSERT INTO v VALUES (?, ?, ?, ?, ?)",
               {qint64(7), 150.0, QStringLiteral("Sukuma wiki"), nullptr, SqlValue::blob(QByteArray("\x01\x02", 2))});
    // Columns are selected out of table order to show that row keys follow the SELECT list.
    const auto rows = db.query("SELECT t, i, r, n, b FROM v");
    ASSERT_EQ(rows.size(), 1u);
    const Json& row = rows[0];
    std::vector<std::string> keys;
    for (auto it = row.begin(); it != row.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"t", "i", "r", "n", "b"}));
    EXPECT_TRUE(row["i"].is_number_integer());
    EXPECT_TRUE(row["r"].is_number_float());
    EXPECT_TRUE(row["t"].is_string());
    EXPECT_TRUE(row["n"].is_null());
    EXPECT_TRUE(row["b"].is_binary());
    EXPECT_EQ(row["b"].get_binary().size(), 2u);
    // The blob is left out of the dump, and 150.0 must keep its fraction to show it stayed a
    // float.
    EXPECT_EQ(dumpJson(Json{{"i", row["i"]}, {"r", row["r"]}, {"t", row["t"]}, {"n", row["n"]}}),
              R"({"i":7,"r":150.0,"t":"Sukuma wiki","n":null})");
}

TEST_F(SqliteDbTest, ParametersFromJsonAndCppValues) {
    // Two texts stay two parameters (a braced Json would make them an object).
    db.execute("INSERT INTO v (t, n) VALUES (?, ?)", {"key", "value"});
    // As the dump below shows, true is stored as integer 1 and the nested array as the text
    // ["a","b"].
    const Json params = Json::array({true, 2.5, "x", nullptr, Json::array({"a", "b"})});
    db.execute("INSERT INTO v (i, r, t, n, b) VALUES (?, ?, ?, ?, ?)", sqlParams(params));
    const auto row = db.queryOne("SELECT i, r, t, n, b FROM v WHERE t = ?", {std::string("x")});
    ASSERT_TRUE(row);
    EXPECT_EQ(dumpJson(*row), R"({"i":1,"r":2.5,"t":"x","n":null,"b":"[\"a\",\"b\"]"})");
    EXPECT_EQ(db.queryValue("SELECT n FROM v WHERE t = 'key'"), "value");
    EXPECT_TRUE(db.queryValue("SELECT n FROM v WHERE t = 'none'").is_null());
    // An empty optional binds NULL, and i = NULL never matches, so the count is 0.
    EXPECT_EQ(db.queryValue("SELECT COUNT(*) FROM v WHERE i = ?", {std::optional<int>()}), 0);

    try {
        // The SQL has one placeholder but two arguments, which gives the message checked below.
        db.query("SELECT * FROM v WHERE i = ?", {1, 2});
        FAIL() << "wrong argument count accepted";
    } catch (const SqliteError& e) {
        EXPECT_EQ(e.message(), "Wrong number of arguments: 2 given, 1 expected");
    }
}

TEST_F(SqliteDbTest, TableHelpersBindValuesAndRefuseOddNames) {
    const qint64 a = db.insert("parent", Json{{"name", "Meat"}});
    const qint64 b = db.insert("parent", Json{{"name", "Veg"}});
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    // Replace with id 2 overwrites the Veg row in place and still reports id 2.
    EXPECT_EQ(db.insert("parent", Json{{"id", 2}, {"name", "Fruit"}}, SqliteDb::Conflict::Replace), 2);
    // Fruit already exists, so Ignore skips the row and 0 comes back.
    EXPECT_EQ(db.insert("parent", Json{{"name", "Fruit"}}, SqliteDb::Conflict::Ignore), 0);
    // The name is bound as a value, so the quote and semicolon are stored as text and the table
    // survives.
    EXPECT_EQ(db.update("parent", Json{{"name", "Beef'); DROP TABLE parent; --"}}, "id = ?", {1}), 1);
    EXPECT_EQ(db.queryTable("parent", "id = ?", {1})[0]["name"], "Beef'); DROP TABLE parent; --");
    // Still two rows: ids 1 and 2, because the replace added none.
    EXPECT_EQ(db.queryTable("parent").size(), 2u);
    EXPECT_EQ(db.remove("parent", "id = ?", {2}), 1);
    const auto r = db.execute("INSERT INTO parent (name) VALUES (?)", {"Fish"});
    EXPECT_EQ(r.changes, 1);
    EXPECT_EQ(r.lastInsertId, db.queryValue("SELECT id FROM parent WHERE name = 'Fish'").get<qint64>());

    // Semicolons, spaces, empty, a leading digit and a quote are refused both as table names and
    // as column names.
    for (const char* bad : {"parent; DROP TABLE parent", "par ent", "", "1abc", "parent\""}) {
        EXPECT_THROW(db.queryTable(bad), SqliteError) << bad;
        EXPECT_THROW(db.insert("parent", Json{{bad, 1}}), SqliteError) << bad;
    }
    EXPECT_EQ(db.columnNames("child"), (std::vector<std::string>{"id", "parentId"}));
    // A missing table yields an empty list rather than an error.
    EXPECT_TRUE(db.columnNames("missing").empty());
    EXPECT_TRUE(db.tableExists("child"));
    EXPECT_FALSE(db.tableExists("missing"));
}

TEST_F(SqliteDbTest, ConstraintFailuresAreRecognisable) {
    db.insert("parent", Json{{"name", "Meat"}});
    db.insert("child", Json{{"parentId", 1}});
    struct Case {
        const char* sql;
        bool foreignKey;
        bool unique;
    };
    // Case order matters: the child of parent 1 makes the delete a foreign-key failure; the
    // duplicate name is a unique failure; NULL breaks only NOT NULL.
    for (const Case& c : {Case{"INSERT INTO child (parentId) VALUES (99)", true, false},
                          Case{"DELETE FROM parent WHERE id = 1", true, false},
                          Case{"INSERT INTO parent (name) VALUES ('Meat')", false, true},
                          Case{"INSERT INTO parent (name) VALUES (NULL)", false, false}}) {
        try {
            db.execute(c.sql);
            ADD_FAILURE() << "no error for " << c.sql;
        } catch (const SqliteError& e) {
            EXPECT_TRUE(e.isConstraint()) << c.sql;
            EXPECT_EQ(e.isForeignKey(), c.foreignKey) << c.sql;
            EXPECT_EQ(e.isUnique(), c.unique) << c.sql;
            EXPECT_EQ(e.sql(), c.sql);
        }
    }
    // Caught here as AppError; the message is SQLite's own text.
    try {
        db.execute("DELETE FROM parent WHERE id = 1");
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "FOREIGN KEY constraint failed");
    }
    EXPECT_THROW(db.query("SELECT * FROM nowhere"), SqliteError);
}

TEST_F(SqliteDbTest, TransactionsCommitRollBackAndNest) {
    {
        SqliteTransaction tx(db);
        db.insert("parent", Json{{"name", "kept"}});
        tx.commit();
    }
    // The transaction is destroyed without commit while the exception unwinds, so "lost" is rolled
    // back.
    try {
        SqliteTransaction tx(db);
        db.insert("parent", Json{{"name", "lost"}});
        throw std::runtime_error("boom");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(db.inTransaction());
    {
        SqliteTransaction outer(db);
        db.insert("parent", Json{{"name", "outer"}});
        try {
            // Only this inner insert is undone, and the outer transaction stays open.
            SqliteTransaction inner(db);
            db.insert("parent", Json{{"name", "inner"}});
            throw std::runtime_error("inner fails");
        } catch (const std::runtime_error&) {
        }
        {
            SqliteTransaction inner(db);
            db.insert("parent", Json{{"name", "inner kept"}});
            inner.commit();
        }
        EXPECT_TRUE(db.inTransaction());
        outer.commit();
    }
    std::vector<std::string> names;
    for (const auto& r : db.query("SELECT name FROM parent ORDER BY id")) names.push_back(r["name"].get<std::string>());
    // "lost" and "inner" are absent, and the order follows insertion ids.
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "outer", "inner kept"}));
}

TEST_F(SqliteDbTest, CachedStatementsAreReusedAndNestedUseGetsItsOwn) {
    for (int i = 0; i < 3; ++i) db.insert("parent", Json{{"name", "p" + std::to_string(i)}});
    const std::string sql = "SELECT id, name FROM parent WHERE id >= ? ORDER BY id";
    sqlite3_stmt* first = nullptr;
    {
        // Stepping starts at id 1, so outer row k has id k. The inner query then returns ids k..3,
        // which is 4 − k rows.
        SqliteStatement outer = db.cached(sql);
        first = outer.handle();
        outer.bind(1, 1);
        int outerRows = 0;
        while (outer.step()) {
            ++outerRows;
            // The same text while the first is still stepping.
            const auto inner = db.query(sql, {outer.columnInt(0)});
            EXPECT_EQ(inner.size(), static_cast<size_t>(4 - outerRows));
        }
        EXPECT_EQ(outerRows, 3);
    }
    SqliteStatement again = db.cached(sql);
    // Once outer is released, the cache hands back the same handle.
    EXPECT_EQ(again.handle(), first);
    // A closed connection lets a statement still held finalize itself later.
    db.close();
    EXPECT_FALSE(db.isOpen());
    // After close, any new query throws instead of running.
    EXPECT_THROW(db.query("SELECT 1"), SqliteError);
}

TEST(SqliteDbOpen, ReadOnlyAndMissingFiles) {
    TestEnv env;
    // Opening a missing file read-only throws instead of creating it.
    EXPECT_THROW(SqliteDb(env.path("missing.db"), SqliteDb::OpenMode::ReadOnly), SqliteError);
    {
        // The scope closes the writer before the read-only open below.
        SqliteDb db(env.path("ro.db"));
        db.exec("CREATE TABLE items (id INTEGER)");
    }
    SqliteDb ro(env.path("ro.db"), SqliteDb::OpenMode::ReadOnly);
    EXPECT_TRUE(ro.tableExists("items"));
    // Reads work on the read-only connection, but writes throw.
    EXPECT_THROW(ro.exec("INSERT INTO items VALUES (1)"), SqliteError);
}
