#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <string>

#include "services/database/sqlite_db.h"
#include "testlib/power_cut_vfs.h"

namespace {

// A small store of its own, opened through the power-cut VFS or, after the cut, the real one.
struct PowerCutVfsTest : ::testing::Test {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("cut.db"));

    void SetUp() override { powercut::reset(powercut::Mode::DropUnsynced, 7); }
    void TearDown() override { powercut::reset(powercut::Mode::DropUnsynced, 7); }

    std::unique_ptr<SqliteDb> openThroughVfs(const char* journal) {
        powercut::setDefault(true);
        auto db = std::make_unique<SqliteDb>(path, SqliteDb::OpenMode::ReadWriteCreate);
        powercut::setDefault(false);
        db->exec(std::string("PRAGMA journal_mode=") + journal);
        db->exec("PRAGMA synchronous=FULL");
        return db;
    }
    std::vector<std::string> namesAfterCut() {
        SqliteDb db(path, SqliteDb::OpenMode::ReadWrite);
        EXPECT_EQ(db.queryValue("PRAGMA integrity_check"), "ok");
        std::vector<std::string> out;
        for (const auto& r : db.query("SELECT name FROM t ORDER BY id")) out.push_back(r["name"].get<std::string>());
        return out;
    }
};

// What a commit leaves on the disk depends on whether it was synced, in either journal.
TEST_F(PowerCutVfsTest, SyncedCommitsSurviveACutAndUnsyncedOnesDoNot) {
    for (const char* journal : {"WAL", "DELETE"}) {
        SCOPED_TRACE(journal);
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-wal"));
        powercut::reset(powercut::Mode::DropUnsynced, 7);
        auto db = openThroughVfs(journal);
        db->exec("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)");
        db->execute("INSERT INTO t (name) VALUES ('synced')");
        db->exec("PRAGMA synchronous=OFF");
        db->execute("INSERT INTO t (name) VALUES ('unsynced')");
        // Before the cut the connection reads its own unsynced write back.
        EXPECT_EQ(db->queryValue("SELECT COUNT(*) FROM t"), 2);
        EXPECT_GT(powercut::pendingBytes(), 0);

        powercut::cut();
        EXPECT_THROW(db->execute("INSERT INTO t (name) VALUES ('after')"), SqliteError);
        db.reset();
        EXPECT_EQ(namesAfterCut(), std::vector<std::string>{"synced"});
    }
}

TEST_F(PowerCutVfsTest, AWriteThatFailsCutsThePowerAndNothingAfterReachesTheDisk) {
    auto db = openThroughVfs("WAL");
    db->exec("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)");
    db->execute("INSERT INTO t (name) VALUES ('kept')");
    const long before = powercut::writeCount();
    powercut::cutAtWrite(2);
    EXPECT_THROW(db->execute("INSERT INTO t (name) VALUES ('cut short')"), SqliteError);
    EXPECT_TRUE(powercut::isOff());
    EXPECT_EQ(powercut::writeCount(), before + 2);
    db.reset();
    EXPECT_EQ(namesAfterCut(), std::vector<std::string>{"kept"});
}

// A commit whose log frames reach the disk only in part is recognised by the log's checksums
// and left out; the one before it stays.
TEST_F(PowerCutVfsTest, TornLogIsDetectedAndItsCommitLeftOut) {
    struct Case {
        const char* name;
        std::function<bool(std::int64_t sector, std::int64_t sectors)> through;  // sectors of the log
        bool committed;
    };
    const std::vector<Case> cases = {
        {"every sector through", [](std::int64_t, std::int64_t) { return true; }, true},
        // The middle of the log holds the text's overflow pages (the first page is mostly free space,
        // whose zeros a lost sector would leave as they were).
        {"one sector in the middle of the log lost", [](std::int64_t s, std::int64_t n) { return s != n / 2; }, false},
        {"the commit frame's last sector lost", [](std::int64_t s, std::int64_t n) { return s != n - 1; }, false},
        {"nothing through", [](std::int64_t, std::int64_t) { return false; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-wal"));
        powercut::reset(powercut::Mode::TearUnsynced, 7);
        auto db = openThroughVfs("WAL");
        db->exec("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)");
        db->execute("INSERT INTO t (name) VALUES ('synced')");
        db->exec("PRAGMA wal_checkpoint(TRUNCATE)");
        db->exec("PRAGMA synchronous=OFF");
        // Several pages of one commit, spanning many sectors of the log.
        db->execute("INSERT INTO t (name) VALUES (?)", {std::string(20000, 'x')});
        const QString wal = path + QStringLiteral("-wal");
        // Only the log has writes waiting: the checkpoint synced the store file.
        const long long pending = powercut::pendingBytes();
        ASSERT_GT(pending, 4 * 4096);
        const std::int64_t logSectors = pending / powercut::kSectorSize;
        powercut::setSectorChooser([&](const std::string& file, std::int64_t sector) {
            return QString::fromStdString(file) != wal || c.through(sector, logSectors);
        });
        powercut::cut();
        db.reset();
        const auto names = namesAfterCut();
        EXPECT_EQ(names.size(), c.committed ? 2u : 1u);
        EXPECT_EQ(names.front(), "synced");
    }
}

}  // namespace
