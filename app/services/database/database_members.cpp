// Members (keyed by phone), their credit ledger and the recruitment channels, with the
// merges of the rows the cloud client downloads.
//
// A member's balance lives twice: the credit column, which local credit movements adjust and
// downloads overwrite, and the ledger. A single member read by phone reports the ledger;
// lists and totals report the column.
#include "models/member.h"
#include "services/database/database_service.h"
#include "support/search_text.h"

namespace {

Json unsynced(Json map) {
    map["isSynced"] = 0;
    return map;
}

}  // namespace

qint64 DatabaseService::insertMember(const Member& member) {
    return safeInsert(QStringLiteral("members"), unsynced(member.toMap()));
}

qint64 DatabaseService::updateMember(const Member& member) {
    const Json id = member.id ? Json(*member.id) : Json(nullptr);
    return safeUpdate(QStringLiteral("members"), unsynced(member.toMap()), QStringLiteral("id = ?"), Json::array({id}));
}

std::vector<Member> DatabaseService::getMembers(const MemberQuery& filter) {
    std::string sql = "SELECT * FROM members";
    SqlParams params;
    if (filter.query && !filter.query->isEmpty()) {
        const QString pattern = QLatin1Char('%') + searchTextOf(*filter.query) + QLatin1Char('%');
        sql += " WHERE name LIKE ? OR phone LIKE ?";
        params = {pattern, pattern};
    }
    sql += " ORDER BY name ASC";
    if (filter.limit || filter.offset) {
        sql += " LIMIT ? OFFSET ?";
        params.emplace_back(filter.limit.value_or(-1));
        params.emplace_back(filter.offset.value_or(0));
    }
    std::vector<Member> out;
    for (const auto& row : database().query(sql, params)) out.push_back(Member::fromMap(row));
    return out;
}

std::optional<Member> DatabaseService::getMemberByPhone(const QString& phone) {
    auto row = database().queryOne(
        "SELECT m.*, (SELECT SUM(CASE WHEN t.type = 0 THEN t.amount ELSE -t.amount END) FROM member_transactions t "
        "WHERE t.memberPhone = m.phone) AS ledgerBalance FROM members m WHERE m.phone = ? LIMIT 1",
        {phone});
    if (!row) return std::nullopt;
    Json& balance = (*row)["ledgerBalance"];
    if (!balance.is_null()) (*row)["credit"] = balance;
    row->erase("ledgerBalance");
    return Member::fromMap(*row);
}

Json DatabaseService::getMemberSummaryStats() {
    const auto row = database().queryOne("SELECT COUNT(*) AS count, SUM(credit) AS totalCredit FROM members");
    const qint64 count = row ? (*row)["count"].get<qint64>() : 0;
    const Json& total = row ? (*row)["totalCredit"] : Json();
    return Json{{"count", count}, {"totalCredit", total.is_number() ? total.get<double>() : 0.0}};
}

qint64 DatabaseService::insertMemberTransaction(const MemberTransaction& entry) {
    SqliteDb& db = database();
    Json row = unsynced(entry.toMap());
    const auto identity = deviceIdentity(db);
    row["deviceId"] = identity ? Json(str(*identity)) : Json(nullptr);
    return db.insert("member_transactions", row);
}

void DatabaseService::updateMemberCredit(const QString& phone, double delta) {
    database().execute("UPDATE members SET credit = credit + ?, isSynced = 0 WHERE phone = ?", {delta, phone});
}

std::vector<MemberTransaction> DatabaseService::getMemberTransactions(const QString& phone) {
    std::vector<MemberTransaction> out;
    for (const auto& row :
         database().query("SELECT * FROM member_transactions WHERE memberPhone = ? ORDER BY dateTime DESC", {phone}))
        out.push_back(MemberTransaction::fromMap(row));
    return out;
}

void DatabaseService::saveMembersFromSync(const std::vector<Member>& members) {
    if (members.empty()) return;
    transaction([&](SqliteDb& db) {
        for (const Member& m : members) {
            Json row = m.toMap();  // id, name, phone, email, induction_channel, points, credit, creditLimit, location_name, google_pin
            row["isSynced"] = 1;
            if (const auto local = db.queryOne("SELECT isSynced FROM members WHERE phone = ? LIMIT 1", {m.phone})) {
                // Local changes not yet uploaded (a credit sale, a repayment, an edit) are kept
                // and go up with the next upload.
                if (local->value("isSynced", Json(nullptr)) == 0) continue;
                // The local row takes the downloaded id with every other value.
                db.update("members", row, "phone = ?", {m.phone});
            } else {
                row.erase("id");
                db.insert("members", row);
            }
        }
    });
}

void DatabaseService::saveMemberTransactionsFromSync(const std::vector<MemberTransaction>& entries) {
    if (entries.empty()) return;
    transaction([&](SqliteDb& db) {
        for (const MemberTransaction& t : entries) {
            Json row = t.toMap();
            row["isSynced"] = 1;
            const std::string when = row["dateTime"].get<std::string>();
            // The same entry may be stored with a blank instead of "T" in its time.
            const bool present =
                db.queryOne("SELECT 1 FROM member_transactions WHERE memberPhone = ? AND type = ? AND amount = ? AND "
                            "(dateTime = ? OR REPLACE(dateTime, ' ', 'T') = REPLACE(?, ' ', 'T')) LIMIT 1",
                            {t.memberPhone, row["type"], t.amount, when, when})
                    .has_value();
            if (present) continue;
            row.erase("id");
            db.insert("member_transactions", row);
        }
    });
}

void DatabaseService::saveInductionChannels(const std::vector<InductionChannel>& channels) {
    transaction([&](SqliteDb& db) {
        db.execute("DELETE FROM induction_channels");
        for (const InductionChannel& c : channels) db.execute("INSERT INTO induction_channels (name) VALUES (?)", {c.name});
    });
}

std::vector<InductionChannel> DatabaseService::getInductionChannels() {
    std::vector<InductionChannel> out;
    for (const auto& row : database().query("SELECT * FROM induction_channels ORDER BY name ASC"))
        out.push_back(InductionChannel::fromMap(row));
    return out;
}
