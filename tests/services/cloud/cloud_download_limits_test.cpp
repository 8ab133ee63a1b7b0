// The download's bound: a reply over the cap is refused before anything is written, and the
// largest reply the cap admits is merged within the memory bound.
#include <QFile>
#include <QFileInfo>

#include "cloud_fixture.h"
#include "testlib/memory_cap.h"

namespace {

struct DownloadLimitTest : CloudFixture {
    DownloadLimitTest() { link(); }
    QString download() { return runTask(service._performDownlinkInternal(false)); }
    qint64 count(const char* table) {
        return sql().queryValue(std::string("SELECT COUNT(*) FROM ") + table).get<qint64>();
    }
};

// A reply of the benchmark branch's kind, `scale` times its size (20,000 items, 5,000 members
// and 50,000 ledger entries at 1), written as text straight to a file so that building it
// leaves nothing behind in this process.
QString writeBranchReply(const QString& path, double scale) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    const int items = qRound(20000 * scale);
    const int members = qRound(5000 * scale);
    const int ledger = qRound(50000 * scale);
    QByteArray out = R"({"success":true,"data":{"server_time":"2024-03-05 10:00:00","items":[)";
    auto flush = [&] {
        file.write(out);
        out.clear();
    };
    for (int i = 1; i <= items; ++i) {
        out += QStringLiteral(R"(%1{"local_id":%2,"code":"CODE%2","barcode":"%3","name":"Item %2","price":%4,"costPrice":%5,)"
                              R"("categoryId":1,"isWeighted":%6,"is_pos_item":1})")
                   .arg(i == 1 ? "" : ",")
                   .arg(i)
                   .arg(6001000000000LL + i)
                   .arg(100 + i % 900)
                   .arg(80 + i % 700)
                   .arg(i % 5 == 0 ? 1 : 0)
                   .toUtf8();
        if (out.size() > 1 << 20) flush();
    }
    out += R"(],"master_inventory":[)";
    for (int i = 1; i <= items; ++i) out += QStringLiteral(R"(%1{"id":%2,"total_on_hand":%3})").arg(i == 1 ? "" : ",").arg(i).arg(i % 300).toUtf8();
    out += R"(],"members":[)";
    for (int m = 1; m <= members; ++m)
        out += QStringLiteral(R"(%1{"local_id":%2,"name":"Member %2","phone":"07%3","points":%4,"credit":%5,"creditLimit":5000})")
                   .arg(m == 1 ? "" : ",")
                   .arg(m)
                   .arg(10000000 + m)
                   .arg(m % 50)
                   .arg(m % 7 * 100)
                   .toUtf8();
    flush();
    out += R"(],"member_transactions":[)";
    for (int t = 1; t <= ledger; ++t) {
        out += QStringLiteral(R"(%1{"local_id":%2,"memberPhone":"07%3","type":%4,"amount":%5,)"
                              R"("dateTime":"2024-%6-%7T%8:%9:00.000","paymentMethod":"Cash"})")
                   .arg(t == 1 ? "" : ",")
                   .arg(t)
                   .arg(10000000 + 1 + t % members)
                   .arg(t % 2)
                   .arg(50 + t % 400)
                   .arg(1 + t % 12, 2, 10, QLatin1Char('0'))
                   .arg(1 + t % 28, 2, 10, QLatin1Char('0'))
                   .arg(t % 24, 2, 10, QLatin1Char('0'))
                   .arg(t % 60, 2, 10, QLatin1Char('0'))
                   .toUtf8();
        if (out.size() > 1 << 20) flush();
    }
    out += "]}}";
    flush();
    return path;
}

}  // namespace

// Today's trouble: a 200 MB reply was read, copied and merged whole (+844 MiB).
TEST_F(DownloadLimitTest, AReplyOverTheCapIsRefusedAndNothingChanges) {
    addItem(3, "A100", 50, 7, 0);
    env.prefs().setString("last_downlink_time", "2024-03-01 08:00:00");
    const QString refused = QStringLiteral("Error pulling data: The reply is larger than 24 MB");
    struct Case {
        const char* name;
        FakeHttpServer::Reply reply;
    };
    const Case cases[] = {
        {"200 MB, its size announced", FakeHttpServer::filler(200LL * 1024 * 1024, true)},
        {"200 MB, its size not announced", FakeHttpServer::filler(200LL * 1024 * 1024, false)},
        {"one byte over the cap", FakeHttpServer::filler(CloudService::kMaxReplyBytes + 1, false)},
    };
    runWithMemoryCap(150, [&] {
        for (const Case& c : cases) {
            // Every request gets it, one sent again after a cut-off connection included.
            cloud.http().handler = [reply = c.reply](const FakeHttpServer::Request&) { return std::optional(reply); };
            EXPECT_EQ(download(), refused) << c.name;
            EXPECT_EQ(service.syncStatus(), "Error: The reply is larger than 24 MB") << c.name;
            EXPECT_EQ(count("items"), 1) << c.name;
            EXPECT_EQ(row("SELECT stockQuantity, isSynced FROM items WHERE id = 3"), (Json{{"stockQuantity", 7.0}, {"isSynced", 0}}))
                << c.name;
            EXPECT_EQ(env.prefs().getString("last_downlink_time"), "2024-03-01 08:00:00") << c.name;
        }
    });
}

// 2.3 times the benchmark branch is about 24 MB, the largest reply the cap admits: merged whole
// within 150 MiB over what the program held before.
TEST_F(DownloadLimitTest, TheLargestReplyTheCapAdmitsIsMergedWithinTheMemoryBound) {
    const QString path = writeBranchReply(env.path("largest.json"), 2.3);
    const qint64 size = QFileInfo(path).size();
    ASSERT_GT(size, CloudService::kMaxReplyBytes * 9 / 10);
    ASSERT_LE(size, CloudService::kMaxReplyBytes);
    cloud.http().enqueue(FakeHttpServer::file(path));
    runWithMemoryCap(150, [&] {
        EXPECT_EQ(download(), "Successfully synchronized data and 0 product images.");
        EXPECT_EQ(count("items"), 46000);
        EXPECT_EQ(count("members"), 11500);
        EXPECT_EQ(count("member_transactions"), 115000);
        EXPECT_EQ(env.prefs().getString("last_downlink_time"), "2024-03-05 10:00:00");
    });
}
