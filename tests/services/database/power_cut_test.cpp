// Power cuts while the till records sales: every sale whose recording returned (its receipt
// printed, its money taken) must be in the store when the power comes back, whole.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <set>

#include "platform/app_paths.h"
#include "services/database/store_fixture.h"
#include "testlib/power_cut_vfs.h"

namespace {

constexpr double kStartStock = 1000;

struct Confirmed {
    int lines = 0;
    int payments = 0;
    double total = 0;
    bool voided = false;
};

struct PowerCutScenario : StoreTest, ::testing::WithParamInterface<powercut::Mode> {
    std::mt19937 rng{20261215};
    std::vector<qint64> counted, weighed;
    std::map<qint64, Confirmed> confirmed;
    std::optional<qint64> voidInFlight;  // a void the cut interrupted: either outcome is fine
    int recordedCount = 0;

    ~PowerCutScenario() override {
        DatabaseService::resetForTests();
        QThreadPool::globalInstance()->waitForDone();
        powercut::setDefault(false);
        powercut::reset(powercut::Mode::DropUnsynced, 0);
    }

    int pick(int from, int to) { return std::uniform_int_distribution<int>(from, to)(rng); }
    bool chance(double p) { return std::bernoulli_distribution(p)(rng); }

    void powerOn(std::uint32_t seed) {
        powercut::reset(GetParam(), seed);
        // The store (and its checkpoints) open through the power-cut VFS as the default one.
        powercut::setDefault(true);
        // POWER_CUT_SYNCHRONOUS=NORMAL measures what another setting would lose (the test then fails).
        const QString setting = qEnvironmentVariable("POWER_CUT_SYNCHRONOUS").toUpper();
        if (QStringList{"OFF", "NORMAL", "FULL", "EXTRA"}.contains(setting))
            db().exec("PRAGMA synchronous=" + setting.toStdString());
    }
    // Whatever the dead machine held is let go; the next opening uses the real VFS.
    void afterCut() {
        ASSERT_TRUE(powercut::isOff());
        DatabaseService::resetForTests();
        QThreadPool::globalInstance()->waitForDone();
        powercut::setDefault(false);
    }

    void stockTheShop() {
        for (int i = 0; i < 6; ++i) {
            const qint64 id = addItem(QStringLiteral("Counted %1").arg(i), {.stock = kStartStock, .cost = 40, .price = 60});
            for (int b = 0; b < 8; ++b)
                addBatch(id, 30, 35 + b, QStringLiteral("2024-01-01T08:%1:00.000").arg(b, 2, 10, QLatin1Char('0')));
            counted.push_back(id);
        }
        for (int i = 0; i < 3; ++i) {
            const qint64 id = addItem(QStringLiteral("Weighed %1").arg(i),
                                      {.stock = kStartStock, .cost = 500, .price = 700, .weighted = true});
            addBatch(id, 12.5, 480);
            weighed.push_back(id);
        }
        addMember("0711000001");
        addMember("0711000002");
        // The shop was set up long before the first cut.
        db().exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }

    Sale nextSale() {
        QList<SaleItem> lines;
        const int n = pick(1, 6);
        for (int i = 0; i < n; ++i) {
            if (chance(0.3)) {
                const int k = pick(0, int(weighed.size()) - 1);
                const double kg = pick(150, 2500) / 1000.0;
                lines.push_back(saleLine(weighed[k], QStringLiteral("Weighed %1").arg(k), kg,
                                         std::round(kg * 700 * 100) / 100, true));
            } else {
                const int k = pick(0, int(counted.size()) - 1);
                const int qty = pick(1, 3);
                lines.push_back(saleLine(counted[k], QStringLiteral("Counted %1").arg(k), qty, 60.0 * qty));
            }
        }
        double total = 0;
        for (const auto& l : lines) total += l.total;
        const QString member = chance(0.5) ? QStringLiteral("0711000001") : QStringLiteral("0711000002");
        switch (pick(0, 3)) {
        case 0: return makeSale(lines, QStringLiteral("Cash"), {payment(QStringLiteral("Cash"), total)});
        case 1: return makeSale(lines, QStringLiteral("M-Pesa"), {payment(QStringLiteral("M-Pesa"), total)});
        case 2: return makeSale(lines, QStringLiteral("Member"), {payment(QStringLiteral("Member"), total)}, member);
        default: {
            const double onCredit = std::round(total * 40) / 100;
            return makeSale(lines, QStringLiteral("Split"),
                            {payment(QStringLiteral("Member"), onCredit), payment(QStringLiteral("Cash"), total - onCredit)},
                            member);
        }
        }
    }

    // One till operation: a sale, now and then a void of an earlier one, now and then the idle
    // housekeeping's checkpoint. Throws once the power is off.
    void tillOperation() {
        if (chance(0.08) && !confirmed.empty()) {
            auto it = confirmed.begin();
            std::advance(it, pick(0, int(confirmed.size()) - 1));
            if (!it->second.voided) {
                voidInFlight = it->first;
                service().voidSale(it->first, QStringLiteral("Wrong item"));
                it->second.voided = true;
                voidInFlight.reset();
            }
        }
        const Sale sale = nextSale();
        const qint64 id = service().recordSale(sale, 0);
        confirmed[id] = {int(sale.items.size()), int(sale.payments.size()), sale.total, false};
        ++recordedCount;
        if (chance(0.05)) db().exec("PRAGMA wal_checkpoint(PASSIVE)");
    }

    // The store as the power left it: sound, and every confirmed sale in it, whole. Yields the
    // confirmed sales that are missing (they are then forgotten).
    int checkStoreAfterCut() {
        EXPECT_EQ(value("PRAGMA integrity_check"), "ok");
        EXPECT_TRUE(rows("PRAGMA foreign_key_check").empty());

        int lost = 0;
        for (auto it = confirmed.begin(); it != confirmed.end();) {
            const auto row = db().queryOne(
                "SELECT s.total, s.isVoided, (SELECT COUNT(*) FROM sale_items WHERE saleId = s.id) AS lines, "
                "(SELECT COUNT(*) FROM sale_payments WHERE saleId = s.id) AS payments FROM sales s WHERE s.id = ?",
                {it->first});
            if (!row) {
                ++lost;
                it = confirmed.erase(it);
                continue;
            }
            SCOPED_TRACE(testing::Message() << "sale " << it->first);
            EXPECT_EQ((*row)["lines"], it->second.lines);
            EXPECT_EQ((*row)["payments"], it->second.payments);
            EXPECT_NEAR((*row)["total"].get<double>(), it->second.total, 1e-6);
            if (voidInFlight != it->first) { EXPECT_EQ((*row)["isVoided"], it->second.voided ? 1 : 0); }
            it->second.voided = (*row)["isVoided"] == 1;
            ++it;
        }
        voidInFlight.reset();

        // No sale in part, confirmed or not: its lines and payments add up to its total.
        EXPECT_EQ(value("SELECT COUNT(*) FROM sales s WHERE "
                        "ABS(s.total - (SELECT COALESCE(SUM(total), 0) FROM sale_items WHERE saleId = s.id)) > 1e-6 OR "
                        "ABS(s.total - (SELECT COALESCE(SUM(amount), 0) FROM sale_payments WHERE saleId = s.id)) > 1e-6"),
                  0);
        // Every credit charge has its sale, and a voided sale its refund.
        EXPECT_EQ(value("SELECT COUNT(*) FROM sale_payments p JOIN sales s ON s.id = p.saleId WHERE p.method = 'Member' "
                        "AND (SELECT COUNT(*) FROM member_transactions t WHERE t.reference = CAST(s.id AS TEXT)) != 1"),
                  0);
        EXPECT_EQ(value("SELECT COUNT(*) FROM sales s WHERE s.isVoided = 1 AND EXISTS (SELECT 1 FROM sale_payments "
                        "WHERE saleId = s.id AND method = 'Member') AND (SELECT COUNT(*) FROM member_transactions t "
                        "WHERE t.reference = 'VOID: ' || s.id) != 1"),
                  0);
        // Credit = ledger.
        EXPECT_EQ(value("SELECT COUNT(*) FROM members m WHERE ABS(m.credit - (SELECT COALESCE(SUM(CASE WHEN t.type = 0 "
                        "THEN t.amount ELSE -t.amount END), 0) FROM member_transactions t WHERE t.memberPhone = m.phone)) > 1e-6"),
                  0);
        // Batches: what is drawn by the sales still standing is gone from them.
        EXPECT_EQ(value("SELECT COUNT(*) FROM stock_batches b WHERE ABS(b.quantity - (b.initialQuantity - "
                        "(SELECT COALESCE(SUM(l.quantityTaken), 0) FROM sale_item_batch_links l JOIN sale_items si "
                        "ON si.id = l.saleItemId JOIN sales s ON s.id = si.saleId WHERE l.batchId = b.id AND s.isVoided = 0))) > 1e-6"),
                  0);
        // Stock = start + movements - sold.
        EXPECT_EQ(value("SELECT COUNT(*) FROM items i WHERE ABS(i.stockQuantity - (? + "
                        "(SELECT COALESCE(SUM(quantity), 0) FROM stock_adjustments WHERE itemId = i.id) - "
                        "(SELECT COALESCE(SUM(qty), 0) FROM sale_items WHERE itemId = i.id))) > 1e-6",
                        {kStartStock}),
                  0);
        return lost;
    }
};

TEST_P(PowerCutScenario, NoRecordedSaleIsLostAndNoneIsHalfStored) {
    powerOn(1);
    stockTheShop();

    constexpr int kCuts = 50;
    int lostTotal = 0, mostInOneCut = 0;
    for (int cut = 0; cut < kCuts; ++cut) {
        SCOPED_TRACE(testing::Message() << "cut " << cut);
        const int sales = pick(3, 12);
        const bool midSale = cut % 2 == 1;
        try {
            for (int i = 0; i < sales; ++i) tillOperation();
            if (midSale) {
                // The power fails while a sale is being written.
                powercut::cutAtWrite(pick(1, 30));
                for (;;) tillOperation();
            }
            powercut::cut();
        } catch (const std::exception&) {
            ASSERT_TRUE(powercut::isOff()) << "a till operation failed with the power on";
        }
        afterCut();
        const int lost = checkStoreAfterCut();
        lostTotal += lost;
        mostInOneCut = std::max(mostInOneCut, lost);
        DatabaseService::resetForTests();
        powerOn(1000 + cut);
    }
    std::printf("[power cut] %d of %d recorded sales lost over %d cuts; at most %d in one cut\n", lostTotal,
                recordedCount, kCuts, mostInOneCut);
    EXPECT_EQ(lostTotal, 0);
    EXPECT_GT(recordedCount, 200);
}

INSTANTIATE_TEST_SUITE_P(Modes, PowerCutScenario,
                         ::testing::Values(powercut::Mode::DropUnsynced, powercut::Mode::TearUnsynced),
                         [](const auto& info) {
                             return info.param == powercut::Mode::DropUnsynced ? "UnsyncedWritesLost"
                                                                                : "UnsyncedSectorsTorn";
                         });

// Commits that never pause for the second the housekeeping waits for, so every checkpoint is a
// forced one: rounds on a pool thread overtaken by the commits, then the last few frames
// copied by the store's own connection between two commits.
struct NonstopCommits : StoreTest {
    NonstopCommits() {
        powercut::reset(powercut::Mode::DropUnsynced, 5);
        powercut::setDefault(true);
        DatabaseService::setCheckpointPagesForTests(16, 64);
        db().exec("CREATE TABLE filler (id INTEGER PRIMARY KEY, data BLOB)");
    }
    ~NonstopCommits() override {
        DatabaseService::setCheckpointPagesForTests(1000, 10000);
        DatabaseService::resetForTests();
        QThreadPool::globalInstance()->waitForDone();
        powercut::setDefault(false);
        powercut::reset(powercut::Mode::DropUnsynced, 0);
    }
    QString logPath() const { return AppPaths::storeDir() + "/" + DatabaseService::kFileName + "-wal"; }
    // A log that starts again gets a new salt in its header (on the disk: every commit is synced).
    QByteArray logSalt() const {
        QFile f(logPath());
        if (!f.open(QIODevice::ReadOnly) || !f.seek(16)) return {};
        return f.read(8);
    }
    void commit(qint64 id) {
        db().execute("INSERT INTO filler (id, data) VALUES (?, randomblob(8000))", {id});  // three pages
    }
};

// What the pool thread's rounds copy is on the disk before the store's own connection finishes
// the checkpoint, so that connection (the sale path) syncs only the few frames of the commits
// made during the last round. Before, SQLite synced the file only when a checkpoint completed
// the log: the rounds, overtaken by commits, left their whole copy for the store's connection
// to sync, a stall of some 60 ms in a sale on the benchmark store.
TEST_F(NonstopCommits, TheStoreConnectionFindsTheRoundsCopyOnTheDiskAlready) {
    // What is still unsynced when the checkpoint queued for the store's connection is about to
    // run (the only call queued to the application here).
    struct AtQueuedCall : QObject {
        int calls = 0;
        long long mostUnsynced = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::MetaCall) {
                ++calls;
                mostUnsynced = std::max(mostUnsynced, powercut::pendingBytes());
            }
            return false;
        }
    } watch;
    QCoreApplication::instance()->installEventFilter(&watch);
    QElapsedTimer t;
    t.start();
    for (qint64 id = 1; watch.calls < 3 && t.elapsed() < 20000; ++id) {
        commit(id);
        QCoreApplication::processEvents();
    }
    QCoreApplication::instance()->removeEventFilter(&watch);
    ASSERT_GE(watch.calls, 3) << "the rounds were never overtaken by the commits";
    EXPECT_EQ(watch.mostUnsynced, 0);
}

// Under commits that never pause the log still starts again, forced checkpoint after forced
// checkpoint, so the log file stops growing; and a log written over from its beginning loses no
// commit at a power cut (the rounds' copy reached the disk before the frames it came from were
// written over).
TEST_F(NonstopCommits, TheLogStartsAgainEachForcedCheckpointAndACutLosesNoCommit) {
    QByteArray salt = logSalt();
    int restarts = 0;
    qint64 sizeAtFirstRestart = 0, largest = 0, committed = 0;
    QElapsedTimer t;
    t.start();
    while (restarts < 4 && t.elapsed() < 30000) {
        commit(++committed);
        QCoreApplication::processEvents();
        const qint64 size = QFileInfo(logPath()).size();
        largest = std::max(largest, size);
        if (const QByteArray now = logSalt(); now != salt) {
            salt = now;
            if (++restarts == 1) sizeAtFirstRestart = largest;
        }
    }
    ASSERT_GE(restarts, 4) << "the log grew to " << largest << " bytes over " << committed << " commits";
    // Each start again reuses the file: later cycles as long as the first do not make it grow.
    EXPECT_LE(largest, 3 * sizeAtFirstRestart);

    powercut::cut();
    DatabaseService::resetForTests();
    QThreadPool::globalInstance()->waitForDone();
    powercut::setDefault(false);
    EXPECT_EQ(value("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(value("SELECT COUNT(*) FROM filler"), committed);
    EXPECT_EQ(value("SELECT MAX(id) FROM filler"), committed);
}

}  // namespace
