// The download and its merge into the local tables.
#include <QBuffer>
#include <QImage>

#include "cloud_fixture.h"
#include "models/member.h"
#include "models/sale.h"
#include "models/stock_adjustment.h"
#include "models/stock_request.h"
#include "support/clock.h"

namespace {

// Every test in this fixture starts linked, because link() runs in the constructor before the test
// body; download() then runs one downlink to its end through runTask and returns its result text.
struct DownloadTest : CloudFixture {
    DownloadTest() { link(); }
    // forceMedia is passed straight to _performDownlinkInternal; when true, the pull asks for
    // everything since 2000-01-01 00:00:00 even if a later since-time is stored, as the since-time
    // test checks.
    QString download(bool forceMedia = false) { return runTask(service._performDownlinkInternal(forceMedia)); }
    // A small real picture, as the cloud serves them.
    static QByteArray pngPicture() {
        // An 8 by 8 picture in one colour is enough: the tests only need bytes that decode as a
        // real PNG, so the stored picture path can be checked after the download saves it.
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(QColor(200, 60, 60));
        QByteArray bytes;
        // The buffer writes into bytes and must be opened for writing before QImage::save, or
        // nothing is written and an empty array comes back.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
    // Walks every request the fake server recorded and keeps overwriting out, so the result is the
    // target of the latest pull_data request, or an empty string if no pull was sent.
    QString lastPullTarget() {
        QString out;
        for (const auto& r : cloud.http().requests())
            if (actionOf(r.target) == "pull_data") out = QString::fromUtf8(r.target);
        return out;
    }
};

}  // namespace

// Items are matched by code, not by the cloud's local_id: A100 comes back under local_id 99 but
// lands on local row 5, and no row 99 is made.
TEST_F(DownloadTest, ItemsMergeByCodeAndOnlyItemsWithoutLocalChangesTakeTheClouds) {
    addItem(5, "A100", 50, 7, 0);  // sold here while the cloud was away: waits for upload
    addItem(6, "B200", 80, 4, 1);
    // A100 waits for upload (isSynced 0), B200 does not, and C300 is new; the stock figures come
    // only from master_inventory, keyed by the local id.
    cloud.pullData = parseJson(QByteArray(R"({
        "items":[{"code":"A100","local_id":99,"price":60,"name":"Beef"},{"code":"B200","local_id":6,"price":90,"name":"Goat"},
                 {"code":"C300","local_id":42,"name":"Goat"}],
        "master_inventory":[{"id":5,"total_on_hand":3},{"id":6,"total_on_hand":10}]})"));
    EXPECT_EQ(download(), "Successfully synchronized data and 0 product images.");

    // The row waiting for upload keeps price 50, its own name, stock 7 and no lastSyncedAt, even
    // though the cloud sent price 60, name Beef and 3 on hand.
    const Json a100 = row("SELECT * FROM items WHERE id = 5");
    EXPECT_EQ(a100["price"], 50.0);
    EXPECT_EQ(a100["name"], "A100");
    EXPECT_EQ(a100["stockQuantity"], 7.0);
    EXPECT_EQ(a100["isSynced"], 0);
    EXPECT_TRUE(a100["lastSyncedAt"].is_null());
    EXPECT_TRUE(row("SELECT id FROM items WHERE id = 99").is_null());
    // B200 had no local changes, so it takes price 90 and name Goat from items and 10 on hand from
    // master_inventory, and is stamped with the reply's server time in the stored ISO form.
    const Json b200 = row("SELECT * FROM items WHERE id = 6");
    EXPECT_EQ(b200["price"], 90.0);
    EXPECT_EQ(b200["name"], "Goat");
    EXPECT_EQ(b200["isSynced"], 1);
    EXPECT_EQ(b200["stockQuantity"], 10.0);
    EXPECT_EQ(b200["lastSyncedAt"], "2024-03-05T10:00:00.000");
    // C300 arrives without a price and without a master_inventory entry, so it is created under
    // the cloud's id 42 with price 0, stock 0, category 1 and as a till item.
    const Json goat = row("SELECT * FROM items WHERE id = 42");
    EXPECT_EQ(goat["code"], "C300");
    EXPECT_EQ(goat["categoryId"], 1);
    EXPECT_EQ(goat["stockQuantity"], 0.0);
    EXPECT_EQ(goat["price"], 0.0);
    EXPECT_EQ(goat["isPosItem"], 1);
    // The since-time becomes the reply's server_time, in the reply's own form, only once the whole
    // merge has finished.
    EXPECT_EQ(env.prefs().getString("last_downlink_time"), "2024-03-05 10:00:00");
    EXPECT_EQ(service.syncStatus(), "Downlink Complete");
    EXPECT_EQ(service.syncProgress(), 1.0);
}

// Every merge of the download leaves a row that waits for upload as it is, and unsynced, so the
// next upload sends what was changed here; rows without local changes take the cloud's values.
TEST_F(DownloadTest, RowsWaitingForUploadKeepTheirValuesThroughEveryMerge) {
    // Both items start synced; B200 is made to wait for upload further down, after its picture
    // path is cleared, so the cloud's picture still has to be fetched for a pending row.
    addItem(5, "A100", 50, 7, 1);
    addItem(6, "B200", 80, 4, 1);
    // Each of these rows is marked isSynced 0 with a value the cloud's copy below contradicts, one
    // row per table that the download merges.
    sql().insert("categories", Json{{"id", 4}, {"name", "Dairy (renamed here)"}, {"isSynced", 0}});
    sql().insert("suppliers", Json{{"id", 3}, {"name", "Farm Fresh"}, {"phone", "0700 new"}, {"isSynced", 0}});
    sql().insert("cashiers", Json{{"id", 9}, {"name", "Akinyi"}, {"pin", "h$new"}, {"role", 2}, {"isSynced", 0}});
    sql().insert("payment_methods", Json{{"id", 20}, {"name", "Voucher"}, {"isActive", 0}, {"isSystem", 0}, {"isSynced", 0}});
    // Owes 2,000 here, not yet sent; the second member waits under an id the cloud does not know.
    sql().insert("members", Json{{"id", 4}, {"name", "Amina"}, {"phone", "0733"}, {"credit", 2000.0}, {"isSynced", 0}});
    // Baraka waits here under id 5 while the cloud has the same phone under 77; the row is found
    // by phone and keeps id 5 and its 40 points.
    sql().insert("members", Json{{"id", 5}, {"name", "Baraka"}, {"phone", "0744"}, {"points", 40.0}, {"isSynced", 0}});
    // The same ledger entry is in the reply under local_id 11, so after the merge there must still
    // be exactly one entry and it must still be pending.
    sql().insert("member_transactions", Json{{"id", 11}, {"memberPhone", "0733"}, {"type", 0}, {"amount", 2000.0},
                                             {"dateTime", "2024-03-05T09:00:00.000"}, {"isSynced", 0}});
    // Received in part here: the status goes up with the next upload.
    sql().insert("stock_requests", Json{{"id", 1}, {"dateTime", "2024-03-05T09:00:00.000"}, {"status", "Partial"}, {"isSynced", 0}});
    // 4 of 10 received so far; the cloud's dispatch for this request must still fill in the
    // dispatched figures without touching the Partial status.
    sql().insert("stock_request_items", Json{{"requestId", 1}, {"itemId", 5}, {"itemName", "A100"}, {"orderedQty", 10.0},
                                             {"receivedQty", 4.0}});
    // A pending component link with ratio 2.5; the cloud sends the same pair with ratio 1, which
    // must not replace it.
    sql().insert("item_components", Json{{"childItemId", 6}, {"componentItemId", 5}, {"ratio", 2.5}, {"isSynced", 0}});
    sql().execute("UPDATE items SET imagePath = NULL, isSynced = 0 WHERE id = 6");
    // The fake cloud serves the picture under the same remote path the reply names in imagePath
    // for B200.
    cloud.media.insert("uploads/b200.png", pngPicture());
    cloud.pullData = parseJson(QByteArray(R"({
        "categories":[{"local_id":4,"name":"Dairy"}],
        "suppliers":[{"local_id":3,"name":"Farm Fresh","phone":"0700 old"}],
        "cashiers":[{"local_id":9,"name":"Akinyi","pin":"h$old","role":1}],
        "payment_methods":[{"local_id":20,"name":"Voucher","isActive":1,"isSystem":0}],
        "members":[{"local_id":4,"name":"Amina","phone":"0733","credit":0},{"local_id":77,"name":"Baraka","phone":"0744","points":0}],
        "member_transactions":[{"local_id":11,"memberPhone":"0733","type":0,"amount":2000,"dateTime":"2024-03-05T09:00:00.000"}],
        "dispatches":[{"id":1,"status":"Dispatched","itemId":5,"dispatchedQty":10,"dispatchedCost":45}],
        "items":[{"code":"B200","local_id":6,"price":99,"imagePath":"uploads/b200.png"}],
        "master_inventory":[{"id":6,"total_on_hand":1}],
        "item_components":[{"child_item_local_id":6,"component_item_local_id":5,"ratio":1}]})"));
    EXPECT_TRUE(download().startsWith("Successfully synchronized"));

    // Each case reads back the values changed here plus the flag and compares them with what was
    // written before the download; table is only a label for a failing case.
    struct Case {
        const char* table;
        const char* sql;  // the values changed here, and the flag
        Json kept;
    };
    const Case cases[] = {
        {"categories", "SELECT name, isSynced FROM categories WHERE id = 4", Json{{"name", "Dairy (renamed here)"}, {"isSynced", 0}}},
        {"suppliers", "SELECT phone, isSynced FROM suppliers WHERE id = 3", Json{{"phone", "0700 new"}, {"isSynced", 0}}},
        {"cashiers", "SELECT pin, role, isSynced FROM cashiers WHERE id = 9", Json{{"pin", "h$new"}, {"role", 2}, {"isSynced", 0}}},
        {"payment_methods", "SELECT isActive, isSynced FROM payment_methods WHERE id = 20", Json{{"isActive", 0}, {"isSynced", 0}}},
        {"members by id", "SELECT credit, isSynced FROM members WHERE id = 4", Json{{"credit", 2000.0}, {"isSynced", 0}}},
        {"members by phone", "SELECT id, points, isSynced FROM members WHERE phone = '0744'",
         Json{{"id", 5}, {"points", 40.0}, {"isSynced", 0}}},
        {"member_transactions", "SELECT COUNT(*) AS n, MIN(isSynced) AS isSynced FROM member_transactions",
         Json{{"n", 1}, {"isSynced", 0}}},
        {"stock_requests", "SELECT status, isSynced FROM stock_requests WHERE id = 1", Json{{"status", "Partial"}, {"isSynced", 0}}},
        {"item_components", "SELECT COUNT(*) AS n, MIN(ratio) AS ratio, MIN(isSynced) AS isSynced FROM item_components",
         Json{{"n", 1}, {"ratio", 2.5}, {"isSynced", 0}}},
        {"items", "SELECT price, stockQuantity, isSynced FROM items WHERE id = 6",
         Json{{"price", 80.0}, {"stockQuantity", 4.0}, {"isSynced", 0}}},
    };
    // The table label is streamed into the failure message so a broken merge names its table.
    for (const Case& c : cases) EXPECT_EQ(row(c.sql), c.kept) << c.table;
    // What is the cloud's alone comes in all the same: the dispatched figures and the picture.
    EXPECT_EQ(row("SELECT dispatchedQty, dispatchedCost FROM stock_request_items WHERE requestId = 1"),
              (Json{{"dispatchedQty", 10.0}, {"dispatchedCost", 45.0}}));
    // The picture is stored locally under item_images with the cloud's path kept as
    // remoteImagePath, while price and stock of the same pending row stay local.
    const Json picture = row("SELECT imagePath, remoteImagePath FROM items WHERE id = 6");
    EXPECT_TRUE(picture["imagePath"].get<std::string>().ends_with("/item_images/b200.png"));
    EXPECT_EQ(picture["remoteImagePath"], "uploads/b200.png");
}

// The since-time test runs three downloads in a row against the fake cloud's fixed reply, changing
// only the server time between them.
TEST_F(DownloadTest, TheRequestAsksForChangesSinceTheLastCompleteDownload) {
    download();
    // With no stored time the request asks from 2000-01-01 00:00:00, URL-encoded (space as %20,
    // colon as %3A), and carries an empty body.
    EXPECT_EQ(lastPullTarget(), "/api/sync.php?action=pull_data&branch_id=7&android_id=term-1&last_sync=2000-01-01%2000%3A00%3A00");
    EXPECT_TRUE(cloud.http().requests().back().body.isEmpty());
    // The second reply carries a new server time; the request still asks from the first reply's
    // time, and only after success is the new one stored.
    cloud.serverTime = "2024-03-06 08:15:00";
    download();
    EXPECT_TRUE(lastPullTarget().endsWith("&last_sync=2024-03-05%2010%3A00%3A00"));
    EXPECT_EQ(env.prefs().getString("last_downlink_time"), "2024-03-06 08:15:00");
    // Cleared so that index 0 and 1 below are the first two statuses of the forced download, not
    // leftovers from the earlier ones.
    statuses.clear();
    download(true);
    EXPECT_TRUE(lastPullTarget().endsWith("&last_sync=2000-01-01%2000%3A00%3A00"));
    EXPECT_EQ(statuses.value(0), "Connecting...");
    EXPECT_EQ(statuses.value(1), "Fetching catalog manifest...");
}

// Each failing reply must leave the stored since-time at 2024-01-01 00:00:00, so the next download
// asks again for the same span.
TEST_F(DownloadTest, FailuresLeaveTheSinceTimeAndSayWhy) {
    env.prefs().setString("last_downlink_time", "2024-01-01 00:00:00");
    struct Case {
        const char* name;
        FakeHttpServer::Reply reply;
        QString result;
    };
    // A refusal reports the cloud's message, or Unknown Error without one; a reply missing items
    // or server_time, an HTML error page, or a success flag that is not a boolean gives Error
    // pulling data.
    const Case cases[] = {
        {"refused", FakeHttpServer::json(R"({"success":false,"message":"Branch suspended"})"), "Error: Branch suspended"},
        {"refused without a message", FakeHttpServer::json(R"({"success":false})"), "Error: Unknown Error"},
        {"no items", FakeHttpServer::json(R"({"success":true,"data":{"categories":[{"local_id":4,"name":"Dairy"}],"server_time":"t"}})"),
         "Error pulling data: "},
        {"no server time", FakeHttpServer::json(R"({"success":true,"data":{"items":[]}})"), "Error pulling data: "},
        {"html", FakeHttpServer::html(500), "Error pulling data: "},
        {"success not a boolean", FakeHttpServer::json(R"({"success":1,"data":{"items":[]}})"), "Error pulling data: "},
    };
    // One reply is queued per download, so each case's download consumes exactly its own reply.
    for (const Case& c : cases) {
        cloud.http().enqueue(c.reply);
        ConsoleCapture console;
        const QString result = download();
        EXPECT_TRUE(result.startsWith(c.result)) << c.name << ": " << result.toStdString();
        EXPECT_EQ(env.prefs().getString("last_downlink_time"), "2024-01-01 00:00:00") << c.name;
        // Only the Error pulling data cases are expected to write exactly one DOWNLINK_ERROR line
        // and to set a status starting with Error.
        if (c.result.startsWith("Error pulling data: ")) {
            EXPECT_EQ(console.startingWith("DOWNLINK_ERROR: ").size(), 1) << c.name;
            EXPECT_TRUE(service.syncStatus().startsWith("Error: ")) << c.name;
        }
    }
    // The categories before the missing items were kept.
    EXPECT_EQ(row("SELECT name FROM categories WHERE id = 4")["name"], "Dairy");
    // The no items case merged its categories before failing: id 4 stays as Dairy, and the
    // existing General row is untouched.
    EXPECT_EQ(row("SELECT name FROM categories WHERE id = 1")["name"], "General");
}

TEST_F(DownloadTest, BasicsMergeByTheirLocalIds) {
    // Marked as uploaded so that the cloud is allowed to overwrite category 1; a pending row would
    // keep its name.
    sql().execute("UPDATE categories SET isSynced = 1");  // "General" went up with the first upload
    cloud.pullData = parseJson(QByteArray(R"({"items":[],
        "categories":[{"local_id":1,"name":"Everything"},{"local_id":"7","name":"Butchery"},{"name":"No id"}],
        "suppliers":[{"local_id":3,"name":"Farm Fresh","phone":"0700","email":null}],
        "cashiers":[{"local_id":9,"name":"Akinyi","pin":"h$1","role":"2"},{"local_id":10,"name":"Otieno","pin":"h$2"}],
        "payment_methods":[{"local_id":20,"name":"Voucher","isActive":1,"isSystem":0,"orderIndex":5}],
        "induction_channels":[{"name":"Radio"},{"name":"Flyer"}]})"));
    download();
    // Ids sent as strings are read as numbers, a missing local_id reads as 1, and of two rows for
    // id 1 the later one is what stays.
    EXPECT_EQ(row("SELECT name FROM categories WHERE id = 1")["name"], "No id");  // no id reads as 1, last one wins
    EXPECT_EQ(row("SELECT name, isSynced FROM categories WHERE id = 7"), (Json{{"name", "Butchery"}, {"isSynced", 1}}));
    EXPECT_EQ(row("SELECT name, phone FROM suppliers WHERE id = 3"), (Json{{"name", "Farm Fresh"}, {"phone", "0700"}}));
    // role arrives as the string 2 and is stored as the number 2; permissions, absent from the
    // reply, is stored as an empty string.
    EXPECT_EQ(row("SELECT role, permissions FROM cashiers WHERE id = 9"), (Json{{"role", 2}, {"permissions", ""}}));
    // A cashier without a role gets role 1.
    EXPECT_EQ(row("SELECT role FROM cashiers WHERE id = 10")["role"], 1);
    EXPECT_EQ(row("SELECT orderIndex, isSynced FROM payment_methods WHERE id = 20"), (Json{{"orderIndex", 5}, {"isSynced", 1}}));
    // Induction channels carry no ids and are both stored.
    EXPECT_EQ(sql().queryValue("SELECT COUNT(*) FROM induction_channels").get<qint64>(), 2);
}

// Each local row is synced but holds a different record than the cloud's row of the same id: a
// different code, phone or ledger detail.
TEST_F(DownloadTest, AnIdHeldByAnotherLocalRowIsNeverOverwritten) {
    addItem(42, "LOCAL1", 10, 2, 1);
    sql().insert("members", Json{{"id", 3}, {"name", "Local Member"}, {"phone", "0711000001"}});
    sql().insert("member_transactions", Json{{"id", 8}, {"memberPhone", "0711000001"}, {"type", 1}, {"amount", 50.0},
                                             {"dateTime", "2024-03-01T09:00:00.000"}});
    cloud.pullData = parseJson(QByteArray(R"({
        "items":[{"code":"C300","local_id":42,"name":"Goat","price":900}],
        "members":[{"local_id":3,"name":"Cloud Member","phone":"0722000002","points":5}],
        "member_transactions":[{"local_id":8,"memberPhone":"0711000001","type":0,"amount":75,"dateTime":"2024-03-02T10:00:00.000"}]})"));
    ConsoleCapture console;
    EXPECT_TRUE(download().startsWith("Successfully synchronized"));

    // The local item under 42 keeps code LOCAL1 and price 10; the cloud's C300 gets another id
    // with its price 900.
    EXPECT_EQ(row("SELECT code, price FROM items WHERE id = 42"), (Json{{"code", "LOCAL1"}, {"price", 10.0}}));
    const Json goat = row("SELECT id, price FROM items WHERE code = 'C300'");
    EXPECT_NE(goat["id"], 42);
    EXPECT_EQ(goat["price"], 900.0);

    // The same rule holds for members, whose identity here is the phone: a different phone under
    // id 3 makes a new member rather than an overwrite.
    EXPECT_EQ(row("SELECT name, phone FROM members WHERE id = 3"), (Json{{"name", "Local Member"}, {"phone", "0711000001"}}));
    const Json cloudMember = row("SELECT id, name, points FROM members WHERE phone = '0722000002'");
    EXPECT_EQ(cloudMember["name"], "Cloud Member");
    EXPECT_EQ(cloudMember["points"], 5.0);
    EXPECT_NE(cloudMember["id"], 3);

    EXPECT_EQ(row("SELECT memberPhone, amount FROM member_transactions WHERE id = 8"),
              (Json{{"memberPhone", "0711000001"}, {"amount", 50.0}}));
    // The cloud's ledger entry 8 is stored under a new id above 8, so the local entry 8 with 50
    // stays as it was.
    EXPECT_EQ(row("SELECT id FROM member_transactions WHERE amount = 75")["id"].get<qint64>() > 8, true);
    // One belongs to another line is logged per refused id: item, member and ledger entry, three
    // in all.
    EXPECT_EQ(console.lines().filter("belongs to another").size(), 3);
}

TEST_F(DownloadTest, MembersAndTheirLedgerTakeTheCloudsValues) {
    // Already synced, so every field, email included, is taken from the cloud's copy.
    sql().insert("members", Json{{"id", 4}, {"name", "Old"}, {"phone", "0733"}, {"email", "a@b.c"}, {"isSynced", 1}});
    cloud.pullData = parseJson(QByteArray(R"({"items":[],
        "members":[{"local_id":4,"name":"Amina","phone":"0733","points":12.5,"credit":3,"email":"amina@shop.ke"}],
        "member_transactions":[
          {"local_id":11,"memberPhone":"0733","type":1,"amount":20,"dateTime":"2024-03-01T09:00:00.000"},
          {"local_id":12,"memberPhone":"0799","type":1,"amount":5,"dateTime":"2024-03-01T09:00:00.000"},
          {"local_id":13,"memberPhone":"","type":1,"amount":5,"dateTime":"2024-03-01T09:00:00.000"}]})"));
    ConsoleCapture console;
    EXPECT_TRUE(download().startsWith("Successfully synchronized"));
    EXPECT_EQ(row("SELECT name, points, email, isSynced FROM members WHERE id = 4"),
              (Json{{"name", "Amina"}, {"points", 12.5}, {"email", "amina@shop.ke"}, {"isSynced", 1}}));
    EXPECT_EQ(row("SELECT amount FROM member_transactions WHERE id = 11")["amount"], 20.0);
    // Entry 12 names phone 0799, which no member has, so it is skipped with a logged reason
    // instead of failing the download.
    EXPECT_TRUE(row("SELECT id FROM member_transactions WHERE id = 12").is_null());
    EXPECT_TRUE(console.has("CloudService: Skipping member transaction 12 due to missing member phone reference: 0799"));
    // An empty phone names no member either: the store's reference to members refuses it.
    EXPECT_TRUE(row("SELECT id FROM member_transactions WHERE id = 13").is_null());
    // The foreign key failure is only logged; the download itself still succeeds.
    EXPECT_TRUE(console.has("CloudService: Error syncing member transaction record: FOREIGN KEY constraint failed"));
    // A second identical download adds nothing.
    EXPECT_TRUE(download().startsWith("Successfully synchronized"));
    // Only entry 11 is ever stored, so repeating the same reply changes nothing.
    EXPECT_EQ(sql().queryValue("SELECT COUNT(*) FROM member_transactions").get<qint64>(), 1);
}

// A ledger entry the till cannot read fails alone: the rest of the download, and every later
// one, goes on, and nothing of it is stored (an earlier download that stored it is undone).
TEST_F(DownloadTest, ALedgerEntryThatDoesNotReadFailsAloneAndIsNotStored) {
    // Item, member and since-time are set so the test can check that the rest of the download is
    // applied despite the failing entries.
    addItem(5, "A100", 50, 7, 1);
    sql().insert("members", Json{{"id", 4}, {"name", "Amina"}, {"phone", "0733"}, {"isSynced", 1}});
    // As a download that failed on it left it.
    sql().insert("member_transactions", Json{{"id", 12}, {"memberPhone", "0733"}, {"type", 2}, {"amount", 30.0},
                                             {"dateTime", "2024-03-01T10:00:00.000"}, {"isSynced", 1}});
    env.prefs().setString("last_downlink_time", "2024-01-01 00:00:00");
    // Entries 12 (type 2), 13 (type -1) and 14 (date yesterday) cannot be read; 11 and 15 can.
    cloud.pullData = parseJson(QByteArray(R"({
        "items":[{"code":"A100","local_id":5,"name":"Beef","price":75}],
        "master_inventory":[{"id":5,"total_on_hand":9}],
        "members":[{"local_id":4,"name":"Amina","phone":"0733"}],
        "member_transactions":[
          {"local_id":11,"memberPhone":"0733","type":0,"amount":20,"dateTime":"2024-03-01T09:00:00.000"},
          {"local_id":12,"memberPhone":"0733","type":2,"amount":30,"dateTime":"2024-03-01T10:00:00.000"},
          {"local_id":13,"memberPhone":"0733","type":-1,"amount":40,"dateTime":"2024-03-01T11:00:00.000"},
          {"local_id":14,"memberPhone":"0733","type":1,"amount":50,"dateTime":"yesterday"},
          {"local_id":15,"memberPhone":"0733","type":1,"amount":60,"dateTime":"2024-03-01T12:00:00.000"}],
        "server_time":"2024-03-06 08:00:00"})"));
    ConsoleCapture console;
    EXPECT_EQ(download(), "Successfully synchronized data and 0 product images.");
    EXPECT_EQ(row("SELECT price, stockQuantity FROM items WHERE id = 5"), (Json{{"price", 75.0}, {"stockQuantity", 9.0}}));
    EXPECT_EQ(env.prefs().getString("last_downlink_time"), "2024-03-06 08:00:00");
    // Only 11 and 15 remain: the entry 12 stored earlier is removed because it no longer reads.
    EXPECT_EQ(sql().query("SELECT id, type, amount FROM member_transactions ORDER BY id"),
              (std::vector<Json>{Json{{"id", 11}, {"type", 0}, {"amount", 20.0}}, Json{{"id", 15}, {"type", 1}, {"amount", 60.0}}}));
    const QStringList failed = console.startingWith("CloudService: Error syncing member transaction record: ");
    // Three failures are logged, one for each of 12, 13 and 14, and the type 2 one names the
    // allowed range 0..1.
    EXPECT_EQ(failed.size(), 3) << failed.join('\n').toStdString();
    EXPECT_TRUE(console.has("CloudService: Error syncing member transaction record: "
                            "Range error: MemberTransactionType index 2 is not in the range 0..1"));
    // None of these failures is a download error, so there is no DOWNLINK_ERROR line and the
    // since-time moves on.
    EXPECT_TRUE(console.startingWith("DOWNLINK_ERROR: ").isEmpty());
    // The member's ledger reads.
    EXPECT_EQ(DatabaseService::instance().getMemberTransactions("0733").size(), 2u);

    // The cloud still holds the entry: the next download goes through all the same.
    cloud.pullData["items"][0]["price"] = 80;
    // The price change and a later server time show that the second download is applied in full,
    // not stopped at the entry that still fails.
    cloud.pullData["server_time"] = "2024-03-07 08:00:00";
    EXPECT_EQ(download(), "Successfully synchronized data and 0 product images.");
    EXPECT_EQ(row("SELECT price FROM items WHERE id = 5")["price"], 80.0);
    EXPECT_EQ(env.prefs().getString("last_downlink_time"), "2024-03-07 08:00:00");
    // Still 11 and 15 only: the failing entries are not stored on the second pass either.
    EXPECT_EQ(sql().queryValue("SELECT COUNT(*) FROM member_transactions").get<qint64>(), 2);
}

// Request 1 is Pending and request 2 already Received; component 6 to 5 was uploaded, 7 to 5 was
// not.
TEST_F(DownloadTest, DispatchesComponentsAndDeletions) {
    addItem(5, "A100", 50, 7, 1);
    addItem(6, "B200", 80, 4, 1);
    addItem(7, "C300", 80, 4, 1);
    sql().insert("stock_requests", Json{{"id", 1}, {"dateTime", "2024-03-05T09:00:00.000"}, {"status", "Pending"}, {"isSynced", 1}});
    sql().insert("stock_requests", Json{{"id", 2}, {"dateTime", "2024-03-05T09:00:00.000"}, {"status", "Received"}, {"isSynced", 1}});
    for (int request : {1, 2})
        sql().insert("stock_request_items", Json{{"requestId", request}, {"itemId", 5}, {"itemName", "A100"}, {"orderedQty", 10.0}});
    sql().insert("item_components", Json{{"childItemId", 6}, {"componentItemId", 5}, {"ratio", 2.0}, {"isSynced", 1}});
    sql().insert("item_components", Json{{"childItemId", 7}, {"componentItemId", 5}, {"ratio", 3.0}, {"isSynced", 0}});
    sql().insert("members", Json{{"id", 4}, {"name", "Gone"}, {"phone", "0733"}});
    // Dispatch 1 sends its cost as a string, 77 names no local request, one component names a
    // missing child 99, and the deletions include local_id 0 and a sale.
    cloud.pullData = parseJson(QByteArray(R"({"items":[],
        "dispatches":[{"id":1,"status":"Dispatched","itemId":5,"dispatchedQty":8,"dispatchedCost":"400"},
                      {"id":2,"status":"Dispatched","itemId":5,"dispatchedQty":8},
                      {"id":77,"status":"Dispatched","itemId":5,"dispatchedQty":8}],
        "item_components":[{"child_item_local_id":7,"component_item_local_id":6},{"child_item_local_id":99,"component_item_local_id":5}],
        "deletions":[{"entity_type":"member","local_id":0},{"entity_type":"item","local_id":6},{"entity_type":"sale","local_id":1},
                     {"entity_type":"member","local_id":4}]})"));
    ConsoleCapture console;
    download();
    // A pending request takes the dispatch: status Dispatched, requestType External, still synced,
    // and the string cost read as 400.
    EXPECT_EQ(row("SELECT status, requestType, isSynced FROM stock_requests WHERE id = 1"),
              (Json{{"status", "Dispatched"}, {"requestType", "External"}, {"isSynced", 1}}));
    EXPECT_EQ(row("SELECT dispatchedQty, dispatchedCost FROM stock_request_items WHERE requestId = 1"),
              (Json{{"dispatchedQty", 8.0}, {"dispatchedCost", 400.0}}));
    // A request already Received is not moved back by a later dispatch, and its line keeps
    // dispatchedQty 0.
    EXPECT_EQ(row("SELECT status FROM stock_requests WHERE id = 2")["status"], "Received");
    EXPECT_EQ(row("SELECT dispatchedQty FROM stock_request_items WHERE requestId = 2")["dispatchedQty"], 0.0);
    // A dispatch for an unknown request creates nothing.
    EXPECT_TRUE(row("SELECT id FROM stock_requests WHERE id = 77").is_null());

    // Uploaded links are replaced by the cloud's; the one not yet uploaded stays.
    EXPECT_EQ(sql().query("SELECT childItemId, componentItemId, ratio FROM item_components ORDER BY id").size(), 2u);
    // The uploaded link 6 to 5 is replaced; the pending 7 to 5 stays beside the cloud's 7 to 6.
    EXPECT_TRUE(row("SELECT id FROM item_components WHERE childItemId = 6 AND componentItemId = 5").is_null());
    // The cloud's link carries no ratio and is stored with ratio 1.
    EXPECT_EQ(row("SELECT ratio FROM item_components WHERE childItemId = 7 AND componentItemId = 6")["ratio"], 1.0);
    EXPECT_TRUE(console.has("CloudService: Skipping orphan item component link (99 -> 5) due to missing parent items."));

    // The deletions remove item 6 and member 4 named in them.
    EXPECT_TRUE(row("SELECT id FROM items WHERE id = 6").is_null());
    EXPECT_TRUE(row("SELECT id FROM members WHERE id = 4").is_null());
    // Foreign key checks are still on after the merge.
    EXPECT_EQ(row("PRAGMA foreign_keys")["foreign_keys"], 1);
}

// Recipes and templates are only stored when the items they name exist locally.
TEST_F(DownloadTest, RecipesAndTemplatesNeedTheirItems) {
    addItem(5, "A100", 50, 7, 1);
    addItem(6, "B200", 80, 4, 1);
    cloud.pullData = parseJson(QByteArray(R"({"items":[{"code":"NEW1","local_id":50}],
        "recipes":[{"id":1,"name":"Mince","outputItemId":5,"defaultOutputQuantity":1,"inputs":[{"itemId":6,"quantity":1.2},{"itemId":90,"quantity":1}]},
                   {"id":2,"name":"Later","outputItemId":50,"defaultOutputQuantity":1}],
        "conversion_templates":[{"id":3,"parent_item_id":6,"name":"Side","outputs":[{"item_id":5,"default_qty":2,"default_cost":10}]},
                                {"id":4,"parent_item_id":91,"name":"None"}]})"));
    ConsoleCapture console;
    download();
    // Recipe 1 keeps its input on item 6 and drops the one on item 90, which does not exist.
    EXPECT_EQ(sql().queryValue("SELECT COUNT(*) FROM recipe_inputs WHERE recipeId = 1").get<qint64>(), 1);
    // Recipe 2 is skipped with a logged reason even though the same reply carries an item with
    // local_id 50.
    EXPECT_TRUE(row("SELECT id FROM recipes WHERE id = 2").is_null());
    EXPECT_TRUE(console.has("CloudService: Skipping recipe 2 due to missing output item 50"));
    // Template 3's output is stored with default_qty read as defaultQty 2; template 4 names parent
    // 91 and is skipped.
    EXPECT_EQ(row("SELECT defaultQty FROM conversion_template_outputs WHERE templateId = 3")["defaultQty"], 2.0);
    EXPECT_TRUE(console.has("CloudService: Skipping breakdown template 4 due to missing parent item 91"));
}

// Branch name and governance mode go to the preferences, and the two request lists go to the
// service's notifiers.
TEST_F(DownloadTest, TheBranchNameModeAndListsComeFromTheReply) {
    cloud.pullData = parseJson(QByteArray(R"({"items":[],"branch_name":"Karen","stock_governance_mode":"unified",
        "internal_requests":[{"id":1}],"incoming_transfers":[{"id":2},{"id":3}]})"));
    int transferSignals = 0;
    QObject counting;  // the count ends with this test, not with a download still running after it
    // The connection is tied to counting, so the lambda cannot run after this test's locals are
    // gone.
    QObject::connect(&service.incomingTransfers, &ListNotifier::changed, &counting, [&] { ++transferSignals; });
    download();
    EXPECT_EQ(env.prefs().getString("cloud_branch_name"), "Karen");
    EXPECT_EQ(env.prefs().getString("stock_governance_mode"), "unified");
    // The unified mode from the reply arms the unified poll.
    EXPECT_TRUE(service.isUnifiedPollArmed());
    EXPECT_EQ(service.internalRequests.value().size(), 1u);
    EXPECT_EQ(service.incomingTransfers.value().size(), 2u);
    // Two transfers arrive but the list notifier signals once, for the list as a whole.
    EXPECT_EQ(transferSignals, 1);
    // Lets events queued by the download run while counting and transferSignals still exist.
    processEvents(50);
}

// 45 items are enough to show the step: statuses at 20 and 40, none at 45.
TEST_F(DownloadTest, ItemProgressIsShownEveryTwentyEntries) {
    Json items = Json::array();
    Json stock = Json::array();
    // Item i gets id 100 + i and on hand i, so item 145 must end with 45 in stock.
    for (int i = 1; i <= 45; ++i) {
        items.push_back(Json{{"code", "I" + std::to_string(i)}, {"local_id", 100 + i}, {"name", "Item"}, {"price", i}});
        stock.push_back(Json{{"id", 100 + i}, {"total_on_hand", i}});
    }
    cloud.pullData = Json{{"items", items}, {"master_inventory", stock}};
    download();
    EXPECT_EQ(statuses.filter("Downlink: Finalizing Items").join("|"),
              "Downlink: Finalizing Items (20/45)...|Downlink: Finalizing Items (40/45)...");
    // The stock pass reports four Calibrating Stock statuses for the same 45 entries.
    EXPECT_EQ(statuses.filter("Downlink: Calibrating Stock").size(), 4);
    EXPECT_EQ(row("SELECT stockQuantity FROM items WHERE id = 145")["stockQuantity"], 45.0);
}

// A branch works on while the cloud is away: a credit sale to a member, a stock request received
// in part, a transfer sent. The next full sync downloads first; nothing done here may be undone
// by it, and each change reaches the cloud exactly once.
TEST_F(DownloadTest, AFullSyncKeepsWhatWasDoneWhileTheCloudWasAwayAndSendsItOnce) {
    // Stock starts at 25, the same figure the cloud still holds below.
    addItem(5, "A100", 800, 25, 1);
    sql().insert("members", Json{{"id", 4}, {"name", "Amina"}, {"phone", "0733"}, {"isSynced", 1}});
    sql().insert("stock_requests", Json{{"id", 1}, {"dateTime", "2024-03-05T08:00:00.000"}, {"status", "Dispatched"}, {"isSynced", 1}});
    sql().insert("stock_request_items", Json{{"id", 10}, {"requestId", 1}, {"itemId", 5}, {"itemName", "A100"}, {"orderedQty", 20.0},
                                             {"dispatchedQty", 20.0}, {"dispatchedCost", 600.0}});

    // A half portion of A100 at 800 is sold on credit to member 0733, a sale of 400.
    Sale sale;
    sale.dateTime = Clock::instance().now();
    sale.total = 400;
    sale.paymentMode = "Member";
    sale.memberPhone = "0733";
    SaleItem line;
    line.itemId = 5;
    line.itemName = "A100";
    line.price = 800;
    line.qty = 0.5;
    line.total = 400;
    sale.items = {line};
    DatabaseService::instance().recordSale(sale, 0);
    // Credit is raised here while the cloud still holds 0, so the merge must not take the cloud's
    // figure.
    DatabaseService::instance().updateMemberCredit("0733", 1600);  // an older debt typed in here
    // 10 of the 20 dispatched units are received, which leaves the request Partial.
    StockRequestItem received;
    received.id = 10;
    received.itemId = 5;
    received.itemName = "A100";
    received.dispatchedCost = 600;
    received.receivedQty = 10;
    DatabaseService::instance().receiveStock(1, {received});
    // A transfer of 5 out; local stock is 25 - 0.5 + 10 - 5 = 29.5, which the assertion below
    // confirms.
    StockAdjustment transfer;
    transfer.itemId = 5;
    transfer.itemName = "A100";
    transfer.quantity = -5;
    transfer.reason = "Transfer Out to Kilimani";
    transfer.dateTime = Clock::instance().now();
    DatabaseService::instance().insertAdjustment(transfer);
    ASSERT_EQ(row("SELECT stockQuantity FROM items WHERE id = 5")["stockQuantity"], 29.5);

    // The cloud still has the branch as it was before.
    cloud.pullData = parseJson(QByteArray(R"({
        "items":[{"code":"A100","local_id":5,"price":800,"name":"A100"}],
        "master_inventory":[{"id":5,"total_on_hand":25}],
        "members":[{"local_id":4,"name":"Amina","phone":"0733","credit":0}],
        "dispatches":[{"id":1,"status":"Dispatched","itemId":5,"dispatchedQty":20,"dispatchedCost":600}]})"));
    // The full sync downloads first, so its merge meets all these pending rows before anything is
    // uploaded.
    EXPECT_TRUE(runTask(service.performFullSync()).startsWith("Successfully synchronized"));

    // Stock 29.5, credit 2000 and Partial all survive the cloud's older figures.
    EXPECT_EQ(row("SELECT stockQuantity FROM items WHERE id = 5")["stockQuantity"], 29.5);
    EXPECT_EQ(row("SELECT credit FROM members WHERE id = 4")["credit"], 2000.0);
    EXPECT_EQ(row("SELECT status FROM stock_requests WHERE id = 1")["status"], "Partial");
    // The cloud's stored rows, keyed by terminal term-1 and the local id, hold the values changed
    // here.
    EXPECT_EQ(cloud.stored["items"].at({"term-1", 5})["stockQuantity"], 29.5);
    EXPECT_EQ(cloud.stored["members"].at({"term-1", 4})["credit"], 2000.0);
    EXPECT_EQ(cloud.stored["stock_requests"].at({"term-1", 1})["status"], "Partial");
    EXPECT_EQ(cloud.stored["stock_requests"].at({"term-1", 1})["items"][0]["receivedQty"], 10.0);
    // The one ledger entry from the credit sale went up once.
    EXPECT_EQ(cloud.storedCount("member_transactions"), 1u);
    EXPECT_EQ(cloud.storedCount("stock_adjustments"), 2u);  // the receipt and the transfer
    // After the sync nothing in these tables still waits for upload.
    for (const char* module : {"items", "members", "member_transactions", "sales", "stock_requests", "stock_adjustments"}) {
        EXPECT_EQ(sql().queryValue(std::string("SELECT COUNT(*) FROM ") + module + " WHERE isSynced = 0").get<qint64>(), 0) << module;
    }

    // Sent once: a second full sync finds nothing more to send.
    const auto sent = cloud.actions().filter("push_").size();
    // The second sync's reply has no items, so the push count shows what it sent.
    cloud.pullData = Json{{"items", Json::array()}};
    EXPECT_TRUE(runTask(service.performFullSync()).startsWith("Successfully synchronized"));
    // No further push actions: each change went up exactly once.
    EXPECT_EQ(cloud.actions().filter("push_").size(), sent);
}
