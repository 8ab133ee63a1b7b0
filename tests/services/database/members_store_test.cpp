/*
 * Tests for the member store. A single member's balance comes from the ledger, while lists and
 * summary totals report the stored credit column. The tests also cover name ordering and search,
 * clearing of the sync flag on writes, and logging of failed writes. The ledger tests check how
 * entries take the terminal identity, how credit deltas add up, and how downloaded members and
 * ledger entries are merged. A merge must roll back whole on failure. Each test starts from the
 * fixture's fresh store, and rows are counted or read straight from the tables.
 */
#include "models/member.h"
#include "services/database/records_store_fixture.h"

namespace {

// Builds a member with only name, phone and credit set; the other fields keep their defaults until
// a test assigns them.
Member makeMember(const QString& name, const QString& phone, double credit = 0) {
    Member m;
    m.name = name;
    m.phone = phone;
    m.credit = credit;
    return m;
}

// A ledger entry keyed by the member's phone rather than a member id, which is why ledgers follow
// a phone across merges.
MemberTransaction entry(const QString& phone, MemberTransactionType type, double amount, DateTime when) {
    MemberTransaction t;
    t.memberPhone = phone;
    t.type = type;
    t.amount = amount;
    t.dateTime = when;
    return t;
}

// A function: local time must not be read before the test zone is set.
DateTime morning() { return DateTime::local(2024, 3, 5, 9, 30, 0); }

// Converts names to std::string so whole lists can be compared with EXPECT_EQ.
std::vector<std::string> namesOf(const std::vector<Member>& members) {
    std::vector<std::string> out;
    for (const auto& m : members) out.push_back(str(m.name));
    return out;
}

using MembersTest = RecordsStoreTest;

// ---- Members and balances ----

TEST_F(MembersTest, SingleMemberReportsTheLedgerWhileListsAndTotalsReportTheColumn) {
    store().insertMember(makeMember("Wanjiku", "0712000001", 500));
    store().insertMember(makeMember("Otieno", "0712000002", 40));
    store().insertMemberTransaction(entry("0712000001", MemberTransactionType::creditSale, 300, morning()));
    store().insertMemberTransaction(entry("0712000001", MemberTransactionType::repayment, 100, morning().addSecs(60)));

    // The column says 500, but the ledger gives 300 credit sale minus 100 repayment, which is 200.
    // A single lookup reports that 200.
    EXPECT_EQ(store().getMemberByPhone("0712000001")->credit, 200.0);
    EXPECT_EQ(store().getMemberByPhone("0712000002")->credit, 40.0);  // no entries: the column stands
    // One digit short of a stored phone finds nothing, so phone lookup is an exact match.
    EXPECT_FALSE(store().getMemberByPhone("071200000").has_value());
    // Lists show the column, so Wanjiku still reads 500 here despite her ledger.
    for (const auto& m : store().getMembers()) EXPECT_EQ(m.credit, m.phone == "0712000001" ? 500.0 : 40.0);
    // 540 is the two columns, 500 + 40; the ledger plays no part in totals.
    EXPECT_EQ(dump(store().getMemberSummaryStats()), R"({"count":2,"totalCredit":540.0})");

    db().execute("DELETE FROM member_transactions");
    db().execute("DELETE FROM members");
    // With no members, the count is 0 and the total is 0.0.
    EXPECT_EQ(dump(store().getMemberSummaryStats()), R"({"count":0,"totalCredit":0.0})");
}

TEST_F(MembersTest, ListIsByNameAndSearchMatchesNameOrPhone) {
    store().insertMember(makeMember("Zawadi", "0722555111"));
    store().insertMember(makeMember("akinyi", "0733444222"));
    store().insertMember(makeMember("Baraka", "0711999333"));
    using Names = std::vector<std::string>;
    // Uppercase names sort before lowercase ones, so 'akinyi' comes last: the order compares case.
    EXPECT_EQ(namesOf(store().getMembers()), (Names{"Baraka", "Zawadi", "akinyi"}));
    EXPECT_EQ(namesOf(store().getMembers({.query = QString()})), (Names{"Baraka", "Zawadi", "akinyi"}));
    EXPECT_EQ(namesOf(store().getMembers({.query = QStringLiteral("555")})), Names{"Zawadi"});
    // Search ignores case: AKIN finds akinyi.
    EXPECT_EQ(namesOf(store().getMembers({.query = QStringLiteral("AKIN")})), Names{"akinyi"});
    // The underscore matches any single character, so 07_1 finds 0711999333 and no other phone.
    EXPECT_EQ(namesOf(store().getMembers({.query = QStringLiteral("07_1")})), Names{"Baraka"});
    EXPECT_EQ(namesOf(store().getMembers({.limit = 2})), (Names{"Baraka", "Zawadi"}));
    // Offset 2 with limit 2 leaves only the third name.
    EXPECT_EQ(namesOf(store().getMembers({.limit = 2, .offset = 2})), Names{"akinyi"});
}

TEST_F(MembersTest, WritesClearTheSyncFlagAndFailuresAreLogged) {
    Member m = makeMember("Wanjiku", "0712000001");
    m.id = store().insertMember(m);
    EXPECT_EQ(db().queryValue("SELECT isSynced FROM members"), 0);
    // A second member with the same phone fails with SqliteError, and the failed write is logged
    // under the tag INSERT.
    EXPECT_THROW(store().insertMember(makeMember("Other", "0712000001")), SqliteError);
    EXPECT_EQ(loggedTags(), std::vector<std::string>{"INSERT"});

    db().execute("UPDATE members SET isSynced = 1");
    m.email = QStringLiteral("w@example.com");
    m.points = 12.5;
    m.creditLimit = 1000;
    m.locationName = QStringLiteral("Kisumu");
    // The update reports one row changed. Reading the member back matches every field, including
    // email, points, credit limit and location.
    EXPECT_EQ(store().updateMember(m), 1);
    EXPECT_EQ(*store().getMemberByPhone("0712000001"), m);
    EXPECT_EQ(db().queryValue("SELECT isSynced FROM members"), 0);

    const qint64 other = store().insertMember(makeMember("Otieno", "0712000002"));
    Member clash = m;
    clash.id = other;
    // Moving another member onto a phone that is already taken fails, and the failure is logged
    // under UPDATE after the earlier INSERT.
    EXPECT_THROW(store().updateMember(clash), SqliteError);
    EXPECT_EQ(loggedTags(), (std::vector<std::string>{"INSERT", "UPDATE"}));
}

// ---- The ledger ----

TEST_F(MembersTest, LedgerEntriesTakeTheTerminalIdentityAndComeNewestFirst) {
    store().insertMember(makeMember("Wanjiku", "0712000001"));
    MemberTransaction own = entry("0712000001", MemberTransactionType::creditSale, 300, morning());
    own.deviceId = QStringLiteral("ELSEWHERE");
    own.cashierName = QStringLiteral("Admin");
    // The store ignores the entry's own deviceId, 'ELSEWHERE'; with no terminal identity saved
    // yet, the stored id is empty.
    store().insertMemberTransaction(own);
    store().saveSystemConfig("app_instance_id", "PC01_ab12");
    // One hour later than the first entry, so it heads the newest-first list and carries the
    // identity saved just above.
    store().insertMemberTransaction(entry("0712000001", MemberTransactionType::repayment, 100, morning().addSecs(3600)));

    const auto list = store().getMemberTransactions("0712000001");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].type, MemberTransactionType::repayment);
    EXPECT_EQ(list[0].deviceId, "PC01_ab12");
    EXPECT_FALSE(list[1].deviceId.has_value());  // no identity yet on this terminal
    EXPECT_EQ(list[1].cashierName, "Admin");
    EXPECT_EQ(count("member_transactions", "isSynced = 0"), 2);

    // An entry for a phone with no member is rejected with SqliteError and leaves no row.
    EXPECT_THROW(store().insertMemberTransaction(entry("0799", MemberTransactionType::creditSale, 1, morning())),
                 SqliteError);
    EXPECT_TRUE(store().getMemberTransactions("0799").empty());
}

TEST_F(MembersTest, CreditChangesAddUpAndIgnoreUnknownPhones) {
    store().insertMember(makeMember("Wanjiku", "0712000001", 100));
    db().execute("UPDATE members SET isSynced = 1");
    // Credit changes are deltas: 100 + 250.5 − 50 gives 300.5.
    store().updateMemberCredit("0712000001", 250.5);
    store().updateMemberCredit("0712000001", -50);
    // An unknown phone changes nothing and creates no member, as the count of 1 confirms.
    store().updateMemberCredit("0700000000", 999);
    const auto row = *db().queryOne("SELECT credit, isSynced FROM members");
    EXPECT_EQ(row["credit"], 300.5);
    EXPECT_EQ(row["isSynced"], 0);
    EXPECT_EQ(count("members"), 1);
}

// ---- Merges of downloaded rows ----

TEST_F(MembersTest, DownloadedMemberOverwritesTheLocalOneWithTheSamePhoneAndTakesItsId) {
    const qint64 local = store().insertMember(makeMember("Wanjiku", "0712000001", 80));
    store().markAsSynced("members", local);  // uploaded before: nothing of it waits to go up
    store().insertMember(makeMember("Local only", "0712000009"));
    store().insertMemberTransaction(entry("0712000001", MemberTransactionType::creditSale, 80, morning()));

    Member down = makeMember("Wanjiku M.", "0712000001", 120);
    down.id = 501;
    down.email = QStringLiteral("w@example.com");
    down.inductionChannel = QStringLiteral("Radio");
    down.points = 7;
    down.creditLimit = 2000;
    down.locationName = QStringLiteral("Kisumu");
    down.googlePin = QStringLiteral("-0.09,34.76");
    Member fresh = makeMember("Baraka", "0711999333");
    fresh.id = 900;
    // The downloaded member with Wanjiku's phone replaces her local row, taking id 501 and every
    // downloaded field, and is marked synced. The new phone is inserted as a synced row.
    store().saveMembersFromSync({down, fresh});

    const auto row = *db().queryOne("SELECT * FROM members WHERE phone = '0712000001'");
    EXPECT_EQ(Member::fromMap(row), down);
    EXPECT_EQ(row["isSynced"], 1);
    // The old local id is gone, so the merge replaced the row rather than updating it in place.
    EXPECT_FALSE(db().queryOne("SELECT 1 FROM members WHERE id = ?", {local}).has_value());
    // A new phone gets a key of its own, not the downloaded one.
    const auto added = *db().queryOne("SELECT * FROM members WHERE phone = '0711999333'");
    EXPECT_NE(added["id"], 900);
    EXPECT_EQ(added["isSynced"], 1);
    // The three members are Wanjiku under id 501, Local only, and Baraka.
    EXPECT_EQ(count("members"), 3);
    // The ledger follows the phone, so it still belongs to the member.
    EXPECT_EQ(store().getMemberByPhone("0712000001")->credit, 80.0);
}

TEST_F(MembersTest, FailedMemberMergeLeavesNothingBehind) {
    const qint64 taken = store().insertMember(makeMember("Otieno", "0712000002"));
    store().insertMember(makeMember("Wanjiku", "0712000001"));
    db().execute("UPDATE members SET isSynced = 1");  // both uploaded before
    Member first = makeMember("New one", "0711111111");
    Member clash = makeMember("Wanjiku M.", "0712000001");
    clash.id = taken;  // already the key of another row
    // The second member claims another row's id, so the batch fails. A downloaded member with no
    // id fails the same way.
    EXPECT_THROW(store().saveMembersFromSync({first, clash}), SqliteError);
    Member noId = makeMember("Wanjiku M.", "0712000001");
    EXPECT_THROW(store().saveMembersFromSync({first, noId}), SqliteError);
    EXPECT_EQ(count("members"), 2);
    // Neither failed batch left anything, not even its valid first member.
    EXPECT_EQ(count("members", "name IN ('New one', 'Wanjiku M.')"), 0);

    // An empty batch is accepted and changes nothing.
    store().saveMembersFromSync({});
    EXPECT_EQ(count("members"), 2);
}

TEST_F(MembersTest, DownloadedLedgerEntriesAlreadyPresentAreSkipped) {
    store().insertMember(makeMember("Wanjiku", "0712000001"));
    // Stored by an older writer with a blank instead of "T".
    db().execute("INSERT INTO member_transactions (memberPhone, type, amount, dateTime) "
                 "VALUES ('0712000001', 0, 300.0, '2024-03-05 09:30:00.000')");
    store().insertMemberTransaction(entry("0712000001", MemberTransactionType::repayment, 100, morning()));

    // Its device id and reference differ from the stored row, yet it still counts as present. Only
    // the type, the amount and the time to the millisecond tell entries apart, and a blank or a T
    // between date and time compare equal.
    MemberTransaction fromCloud = entry("0712000001", MemberTransactionType::creditSale, 300, morning());
    fromCloud.deviceId = QStringLiteral("TILL-2");
    fromCloud.reference = QStringLiteral("Sale #12");
    const std::vector<MemberTransaction> batch = {
        fromCloud,                                                                          // blank vs "T": present
        entry("0712000001", MemberTransactionType::repayment, 100, morning()),               // present
        entry("0712000001", MemberTransactionType::creditSale, 300, morning().addMSecs(500)),  // other fraction
        entry("0712000001", MemberTransactionType::repayment, 300, morning()),               // other type
        entry("0712000001", MemberTransactionType::creditSale, 300.01, morning()),           // other amount
    };
    store().saveMemberTransactionsFromSync(batch);
    // Two stored rows plus the three new ones from the batch gives 5. Only those three are marked
    // synced.
    EXPECT_EQ(count("member_transactions"), 5);
    EXPECT_EQ(count("member_transactions", "isSynced = 1"), 3);
    // Running the same download again adds nothing.
    store().saveMemberTransactionsFromSync(batch);
    EXPECT_EQ(count("member_transactions"), 5);

    MemberTransaction kept = entry("0712000001", MemberTransactionType::creditSale, 5, morning().addSecs(7));
    kept.deviceId = QStringLiteral("TILL-2");
    kept.cashierName = QStringLiteral("Eve");
    kept.paymentMethod = QStringLiteral("Cash");
    // A downloaded entry keeps its own device id, cashier and payment method, unlike a locally
    // inserted one.
    store().saveMemberTransactionsFromSync({kept});
    const auto row = *db().queryOne("SELECT * FROM member_transactions WHERE amount = 5");
    EXPECT_EQ(row["deviceId"], "TILL-2");
    EXPECT_EQ(row["cashierName"], "Eve");
    EXPECT_EQ(row["paymentMethod"], "Cash");
}

TEST_F(MembersTest, LedgerMergeWithAnUnknownPhoneRollsBackWhole) {
    store().insertMember(makeMember("Wanjiku", "0712000001"));
    EXPECT_THROW(store().saveMemberTransactionsFromSync(
                     {entry("0712000001", MemberTransactionType::creditSale, 10, morning()),
                      entry("0799999999", MemberTransactionType::creditSale, 10, morning())}),
                 SqliteError);
    // The unknown phone in the second entry undoes the whole batch, including the valid first
    // entry.
    EXPECT_EQ(count("member_transactions"), 0);
    store().saveMemberTransactionsFromSync({});
    EXPECT_EQ(count("member_transactions"), 0);
}

TEST_F(MembersTest, ChannelListIsReplacedWhole) {
    const auto names = [&] {
        std::vector<std::string> out;
        for (const auto& c : store().getInductionChannels()) out.push_back(str(c.name));
        return out;
    };
    // A first list whose names must be gone after the next save. Flyer appears in neither later
    // result.
    store().saveInductionChannels({InductionChannel{7, "Radio"}, InductionChannel{8, "Flyer"}});
    store().saveInductionChannels({InductionChannel{1, "Walk-in"}, InductionChannel{2, "Church"}, InductionChannel{3, "Radio"}});
    // The saved ids are ignored for ordering: the list comes back sorted by name.
    EXPECT_EQ(names(), (std::vector<std::string>{"Church", "Radio", "Walk-in"}));
    store().saveInductionChannels({});
    EXPECT_TRUE(names().empty());
}

}  // namespace
