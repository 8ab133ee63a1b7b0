/*
 * Tests for the audit and hardware journals. They cover when an insert triggers rotation, a
 * rotation put off until commits pause, the age and count limits of each trim, and how an audit
 * entry's cashier and device id are settled. They also cover paging and ranges of the audit list,
 * and the stored layout of a hardware row. JournalTest::seed writes rows straight into a table,
 * bypassing the store, so rotation can be checked on rows the store never saw. The tests set the
 * fixture clock before inserting, because the millisecond it returns decides whether an insert
 * rotates.
 */
#include <QElapsedTimer>

#include "models/audit_log.h"
#include "models/cashier.h"
#include "models/hardware_log.h"
#include "services/database/records_store_fixture.h"

namespace {

// A function: local time must not be read before the test zone is set.
DateTime now() { return DateTime::local(2024, 3, 5, 10, 0, 0); }

// Builds an itemUpdated entry whose cashier stays unset unless one is passed; the cashier-link
// test depends on that default.
AuditLog audit(const QString& details, DateTime when, std::optional<qint64> cashierId = std::nullopt) {
    AuditLog a;
    a.dateTime = when;
    a.action = QStringLiteral("itemUpdated");
    a.details = details;
    a.cashierId = cashierId;
    return a;
}

HardwareLog hardware(const QString& details, DateTime when) {
    HardwareLog h;
    h.dateTime = when;
    h.deviceType = QStringLiteral("printer");
    h.event = QStringLiteral("PRINT_FAILED");
    h.details = details;
    return h;
}

struct JournalTest : RecordsStoreTest {
    // Rows written directly, n of them, one second apart going back from `newest`.
    void seed(const std::string& table, int n, DateTime newest) {
        // One transaction around the whole loop makes seeding thousands of rows, as the
        // count-limit tests do, a single commit rather than one per row.
        SqliteTransaction tx(db());
        for (int i = 0; i < n; ++i) {
            const QString when = newest.addSecs(-i).toIso();
            if (table == "audit_logs") {
                db().execute("INSERT INTO audit_logs (dateTime, action, details) VALUES (?, 'login', 'seed')", {when});
            } else {
                db().execute("INSERT INTO hardware_logs (dateTime, deviceType, event, details) VALUES (?, 'scale', 'E', 'seed')",
                             {when});
            }
        }
        tx.commit();
    }
};

// ---- Rotation ----

TEST_F(JournalTest, InsertRotatesOnlyAtTheRightMilliseconds) {
    struct Case {
        int ms;
        bool audit;     // a multiple of 50
        bool hardware;  // a multiple of 20
    };
    // Each case gives the clock's millisecond and whether each journal should rotate. For example,
    // 950 is 19×50 but not a multiple of 20, so only the audit log is trimmed; 980 is 49×20 but
    // not a multiple of 50, so only the hardware log is.
    const std::vector<Case> cases = {{0, true, true},    {20, false, true},  {40, false, true}, {50, true, false},
                                     {100, true, true},  {950, true, false}, {980, false, true}, {1, false, false},
                                     {49, false, false}, {51, false, false}, {999, false, false}};
    for (const Case& c : cases) {
        // Both tables are emptied so that rows left by the previous case cannot change this case's
        // counts.
        db().execute("DELETE FROM audit_logs");
        db().execute("DELETE FROM hardware_logs");
        const DateTime at = now().addMSecs(c.ms);
        // One second past the maximum age, so any rotation that runs must drop this seeded row.
        const DateTime stale = at.addSecs(-DatabaseService::kAuditMaxAgeSecs - 1);
        seed("audit_logs", 1, stale);
        seed("hardware_logs", 1, at.addSecs(-DatabaseService::kHardwareMaxAgeSecs - 1));
        // The store reads this clock when it decides whether to rotate, so it must be set before
        // the inserts.
        env.clock().set(at);

        store().insertAuditLog(audit("now", at));
        store().insertHardwareLog(hardware("now", at));
        // One row left means rotation ran and removed the stale seed; two means it did not run.
        EXPECT_EQ(count("audit_logs"), c.audit ? 1 : 2) << "ms " << c.ms;
        EXPECT_EQ(count("hardware_logs"), c.hardware ? 1 : 2) << "ms " << c.ms;
    }
}

// A trim put off by the sale path runs on this thread, so it waits until commits pause: in
// the middle of a run of sales it would stall the next one. No duration is asserted, only
// that the trim is not done while commits keep coming and is done once they stop.
TEST_F(JournalTest, APutOffTrimWaitsUntilCommitsPause) {
    // 50 ms is a multiple of 50, so this audit insert is due to trim.
    const DateTime at = now().addMSecs(50);
    env.clock().set(at);
    seed("audit_logs", 1, at.addSecs(-DatabaseService::kAuditMaxAgeSecs - 1));
    // The true flag puts the trim off; two rows right after the call show that it did not run
    // inline.
    store().insertAuditLog(audit("sale", at), true);
    ASSERT_EQ(count("audit_logs"), 2);

    // Commits far closer together than the pause the housekeeping waits for, for longer than it.
    QElapsedTimer busy;
    busy.start();
    // An update every few milliseconds for 2.5 s. Processing events between commits gives the
    // put-off trim every chance to run early if it ignored the commits.
    for (int i = 0; busy.elapsed() < 2500; ++i) {
        db().execute("UPDATE audit_logs SET action = ? WHERE details = 'sale'", {QString::number(i)});
        processEvents(5);
    }
    EXPECT_EQ(count("audit_logs"), 2);

    QElapsedTimer quiet;
    quiet.start();
    while (count("audit_logs") == 2 && quiet.elapsed() < 10000) processEvents(20);
    EXPECT_EQ(count("audit_logs"), 1);
}

TEST_F(JournalTest, AuditRotationDropsOldEntriesThenKeepsTheNewest5000) {
    // An entry exactly at the limit stays; one microsecond older goes.
    const DateTime limit = now().addSecs(-2592000);
    // 2592000 s is 30 days. The 'at limit' row sits exactly on the cutoff and 'older' sits one
    // microsecond before it.
    db().execute("INSERT INTO audit_logs (dateTime, action, details) VALUES (?, 'login', 'at limit')", {limit.toIso()});
    db().execute("INSERT INTO audit_logs (dateTime, action, details) VALUES (?, 'login', 'older')",
                 {limit.addMicros(-1).toIso()});
    store().rotateAuditLogs();
    EXPECT_EQ(count("audit_logs"), 1);
    EXPECT_EQ(count("audit_logs", "details = 'at limit'"), 1);

    db().execute("DELETE FROM audit_logs");
    seed("audit_logs", 5000, now());
    store().rotateAuditLogs();
    EXPECT_EQ(count("audit_logs"), 5000);  // young and not too many: nothing lost

    // These land at now-5000 s, now-5001 s and now-5002 s, giving 5003 rows. The count limit must
    // then remove exactly these three.
    seed("audit_logs", 3, now().addSecs(-5000));  // three older than all the others
    store().rotateAuditLogs();
    EXPECT_EQ(count("audit_logs"), 5000);
    // Every row left is from now-4999 s or later, so the three oldest are the ones cut.
    EXPECT_EQ(count("audit_logs", "dateTime < '" + str(now().addSecs(-4999).toIso()) + "'"), 0);
}

TEST_F(JournalTest, HardwareRotationKeepsTheNewest1000WithinSevenDays) {
    // 1003 young rows, from now back to now-1002 s, plus one just over 604800 s (seven days) old.
    seed("hardware_logs", 1003, now());
    db().execute("INSERT INTO hardware_logs (dateTime, deviceType, event, details) VALUES (?, 'scale', 'E', 'old')",
                 {now().addSecs(-604800).addMSecs(-1).toIso()});
    store().rotateHardwareLogs();
    // The age trim drops 'old' and the count trim drops the 3 oldest young rows, leaving now to
    // now-999 s.
    EXPECT_EQ(count("hardware_logs"), 1000);
    EXPECT_EQ(count("hardware_logs", "details = 'old'"), 0);
    EXPECT_EQ(count("hardware_logs", "dateTime < '" + str(now().addSecs(-999).toIso()) + "'"), 0);
}

// ---- Audit entries ----

TEST_F(JournalTest, EntryWithACashierThatDoesNotExistIsKeptWithoutOne) {
    // 7 ms is a multiple of neither 50 nor 20, so none of these inserts rotates and nothing seeded
    // or inserted is lost.
    env.clock().set(now().addMSecs(7));  // no rotation
    Cashier temp;
    temp.name = QStringLiteral("Temp");
    temp.pin = QStringLiteral("5555");
    const qint64 tempId = store().insertCashier(temp);
    // Deleting the row directly leaves tempId pointing at no cashier.
    db().execute("DELETE FROM cashiers WHERE id = ?", {tempId});

    store().insertAuditLog(audit("by admin", now(), 1));
    store().insertAuditLog(audit("by deleted", now().addSecs(1), tempId));
    store().insertAuditLog(audit("never here", now().addSecs(2), 4242));
    store().insertAuditLog(audit("nobody", now().addSecs(3)));

    // Newest first, so the order is nobody (+3 s), never here, by deleted, by admin. Ids 1 (Admin)
    // survive and get a cashier name; the dangling ids 4242 and tempId come back empty rather than
    // making the insert fail.
    const auto logs = store().getAuditLogs();
    ASSERT_EQ(logs.size(), 4u);
    EXPECT_EQ(logs[0].details, "nobody");
    EXPECT_FALSE(logs[0].cashierName.has_value());
    EXPECT_EQ(logs[1].details, "never here");
    EXPECT_FALSE(logs[1].cashierId.has_value());
    EXPECT_FALSE(logs[1].cashierName.has_value());
    EXPECT_FALSE(logs[2].cashierId.has_value());
    EXPECT_EQ(logs[3].cashierId, 1);
    EXPECT_EQ(logs[3].cashierName, "Admin");
    EXPECT_EQ(count("audit_logs", "isSynced = 0"), 4);
}

TEST_F(JournalTest, AuditEntryTakesItsOwnDeviceIdElseTheTerminalsElseNone) {
    env.clock().set(now().addMSecs(7));
    // Inserts the entry and reads back the deviceId column the store actually wrote.
    const auto deviceOf = [&](const AuditLog& a) {
        const qint64 id = store().insertAuditLog(a);
        return db().queryValue("SELECT deviceId FROM audit_logs WHERE id = ?", {id});
    };
    AuditLog a = audit("x", now());
    EXPECT_TRUE(deviceOf(a).is_null());
    store().saveSystemConfig("app_instance_id", "PC01_ab12");
    // A default QString counts as no id of its own, so the terminal's configured id is used.
    a.deviceId = QString();
    EXPECT_EQ(deviceOf(a), "PC01_ab12");
    a.deviceId = QStringLiteral("TILL-2");
    EXPECT_EQ(deviceOf(a), "TILL-2");
}

TEST_F(JournalTest, AuditPagesOf50NewestFirstWithAnInclusiveRange) {
    env.clock().set(now().addMSecs(7));
    // Seeding steps back one second per row, so the rows run from now() down to now()-119 s.
    seed("audit_logs", 120, now());  // now(), now()-1s, ... now()-119s
    const auto page = store().getAuditLogs();
    ASSERT_EQ(page.size(), 50u);
    EXPECT_EQ(page.front().dateTime, now());
    EXPECT_EQ(page.back().dateTime, now().addSecs(-49));
    // The third argument is an offset: 50 skips the first page, and 100 leaves the last 20 of 120
    // rows.
    EXPECT_EQ(store().getAuditLogs(std::nullopt, std::nullopt, 50).front().dateTime, now().addSecs(-50));
    EXPECT_EQ(store().getAuditLogs(std::nullopt, std::nullopt, 100).size(), 20u);

    // One bound alone is ignored.
    EXPECT_EQ(store().getAuditLogs(now(), std::nullopt).front().dateTime, now());
    EXPECT_EQ(store().getAuditLogs(std::nullopt, now().addSecs(-100)).size(), 50u);

    // Both ends are included, giving 6 rows from -5 s to -10 s, newest first.
    const auto range = store().getAuditLogs(now().addSecs(-10), now().addSecs(-5));
    ASSERT_EQ(range.size(), 6u);
    EXPECT_EQ(range.front().dateTime, now().addSecs(-5));
    EXPECT_EQ(range.back().dateTime, now().addSecs(-10));
}

TEST_F(JournalTest, HardwareEntryIsStoredAsGiven) {
    env.clock().set(now().addMSecs(7));
    const qint64 id = store().insertHardwareLog(hardware("Paper out", now()));
    const auto row = *db().queryOne("SELECT * FROM hardware_logs WHERE id = ?", {id});
    // The row holds exactly the given fields. Its time is stored as ISO text with milliseconds and
    // a T separator.
    EXPECT_EQ(dump(row), R"({"id":1,"dateTime":"2024-03-05T10:00:00.000","deviceType":"printer",)"
                             R"("event":"PRINT_FAILED","details":"Paper out"})");
}

}  // namespace
