/*
 * Checks the people and money records: Cashier, PaymentMethod, Expense, Member with its ledger and
 * induction-channel rows, AuditLog and HardwareLog. Most tests read a row and check fields and
 * defaults. They then dump toMap to pin the exact key order and value kinds, and read the dump
 * back expecting equality. Cashier also gets a hasPermission truth table and a check of the
 * permission options listed on its form.
 */
#include <gtest/gtest.h>

#include "models/audit_log.h"
#include "models/cashier.h"
#include "models/expense.h"
#include "models/hardware_log.h"
#include "models/member.h"
#include "models/payment_method.h"
#include "models/record_error.h"

namespace {
// Fixes the name and pin so that only the role and permission list vary between cases.
Cashier cashier(CashierRole role, QStringList permissions) {
    Cashier c;
    c.name = "C";
    c.pin = "1234";
    c.role = role;
    c.permissions = std::move(permissions);
    return c;
}
}  // namespace

TEST(Cashier, ReadsRolesAndPermissions) {
    // A missing role defaults to regular. The pin stays text, so leading zeros survive. Empty
    // entries in the comma-separated permissions are dropped, so "pos,,items" gives two ids.
    const Cashier c = Cashier::fromMap(Json{{"id", 3}, {"name", "Jane"}, {"pin", "0042"}, {"permissions", "pos,,items"}});
    EXPECT_EQ(c.role, CashierRole::regular);
    EXPECT_EQ(c.pin, "0042");
    EXPECT_EQ(c.permissions, QStringList({"pos", "items"}));
    // toMap writes the role as its index 2 and an unset imagePath as null, and rejoins the
    // permissions with single commas.
    EXPECT_EQ(dumpJson(c.toMap()),
              R"({"id":3,"name":"Jane","pin":"0042","role":2,"imagePath":null,"permissions":"pos,items"})");
    EXPECT_EQ(Cashier::fromMap(parseJson(dumpJson(c.toMap()))), c);

    // Null and empty permission text both give an empty list, which toMap writes back as an empty
    // string, not null.
    for (const Json& perms : {Json(nullptr), Json("")}) {
        const Cashier e = Cashier::fromMap(Json{{"name", "A"}, {"pin", "1"}, {"role", 0}, {"permissions", perms}});
        EXPECT_TRUE(e.permissions.isEmpty());
        EXPECT_EQ(e.toMap()["permissions"], "");
        EXPECT_EQ(e.role, CashierRole::admin);
    }
    // Role 3 lies past the last CashierRole and throws RangeError. A numeric pin and a missing pin
    // both throw TypeError.
    EXPECT_THROW(Cashier::fromMap(Json{{"name", "A"}, {"pin", "1"}, {"role", 3}}), RangeError);
    EXPECT_THROW(Cashier::fromMap(Json{{"name", "A"}, {"pin", 1234}}), TypeError);
    EXPECT_THROW(Cashier::fromMap(Json{{"name", "A"}}), TypeError);
}

TEST(Cashier, PermissionTruthTable) {
    // The ids include three void aliases and an id that no page has, which shows that only admin
    // is granted unknown ids.
    const QStringList ids = {"pos", "settings", "cloud", "conversions", "inter_store_transfers", "pending_preorders",
                             "preorders", "can_void_sale", "can_void", "void_sale", "no_such_page"};
    struct Case {
        const char* who;
        Cashier c;
        QStringList granted;
    };
    // Admin is granted every id, with an empty list. A manager with an empty list gets only the
    // three void ids, but a manager given "pos" gets only pos. Preorders and pending_preorders
    // grant each other, and so do the three void ids. Matching is case-sensitive, so "Settings"
    // grants nothing.
    const std::vector<Case> cases = {
        {"admin, empty list", cashier(CashierRole::admin, {}), ids},
        {"manager, empty list", cashier(CashierRole::manager, {}), {"can_void_sale", "can_void", "void_sale"}},
        {"manager with pos", cashier(CashierRole::manager, {"pos"}), {"pos"}},
        {"regular with preorders", cashier(CashierRole::regular, {"preorders"}), {"pending_preorders", "preorders"}},
        {"regular with pending_preorders", cashier(CashierRole::regular, {"pending_preorders"}),
         {"pending_preorders", "preorders"}},
        {"regular with void_sale", cashier(CashierRole::regular, {"void_sale"}), {"can_void_sale", "can_void", "void_sale"}},
        {"regular, empty list", cashier(CashierRole::regular, {}), {}},
        {"regular with conversions", cashier(CashierRole::regular, {"conversions", "Settings"}), {"conversions"}},
    };
    // Every case is checked against every id, so an extra grant fails just as a missing one does.
    for (const auto& c : cases)
        for (const QString& id : ids)
            EXPECT_EQ(c.c.hasPermission(id), c.granted.contains(id)) << c.who << ": " << id.toStdString();
}

TEST(Cashier, PermissionOptionsOfTheForm) {
    const auto& options = cashierPermissionOptions();
    // The form lists twenty id-and-label pairs, from pos to settings; the ninth label is checked
    // as well.
    ASSERT_EQ(options.size(), 20u);
    EXPECT_EQ(options.front(), std::make_pair(QStringLiteral("pos"), QStringLiteral("POS Terminal")));
    EXPECT_EQ(options[8].second, "Profits & Margins");
    EXPECT_EQ(options.back(), std::make_pair(QStringLiteral("settings"), QStringLiteral("App Settings")));
}

TEST(PaymentMethod, FlagsOrderAndDisplayName) {
    // Null isActive reads false and isSystem 1 reads true. A missing orderIndex defaults to 0.
    const PaymentMethod p = PaymentMethod::fromMap(Json{{"id", 5}, {"name", "Member"}, {"isActive", nullptr}, {"isSystem", 1}});
    EXPECT_FALSE(p.isActive);
    EXPECT_TRUE(p.isSystem);
    EXPECT_EQ(p.orderIndex, 0);
    // Only the exact name "Member" is shown as "Members(credit)". Case variants and "Members" keep
    // their own name.
    EXPECT_EQ(p.displayName(), "Members(credit)");
    // Both flags are written back as the integers 0 or 1.
    EXPECT_EQ(dumpJson(p.toMap()), R"({"id":5,"name":"Member","isActive":0,"isSystem":1,"orderIndex":0})");
    EXPECT_EQ(PaymentMethod::fromMap(p.toMap()), p);
    for (const char* other : {"member", "MEMBER", "Members", "Cash"}) {
        PaymentMethod o;
        o.name = other;
        EXPECT_EQ(o.displayName(), other);
    }
}

TEST(Expense, DefaultsAndRoundTrip) {
    // A missing description defaults to empty and a missing paymentMode to "Cash". Null isVoided
    // reads false, and the integer amount becomes 250.0.
    const Expense e = Expense::fromMap(
        Json{{"id", 1}, {"amount", 250}, {"dateTime", "2024-03-05 12:00:00.000123"}, {"isVoided", nullptr}});
    EXPECT_EQ(e.description, "");
    EXPECT_EQ(e.paymentMode, "Cash");
    EXPECT_FALSE(e.isVoided);
    EXPECT_DOUBLE_EQ(e.amount, 250.0);
    // The date-time is written with a T separator and keeps all six fraction digits, so reading
    // the dump back compares equal.
    EXPECT_EQ(dumpJson(e.toMap()),
              R"({"id":1,"description":"","amount":250.0,"paymentMode":"Cash","dateTime":"2024-03-05T12:00:00.000123",)"
              R"("cashierId":null,"isVoided":0,"voidReason":null,"deviceId":null})");
    EXPECT_EQ(Expense::fromMap(parseJson(dumpJson(e.toMap()))), e);
    // A missing amount throws TypeError. A dateTime that cannot be parsed throws FormatError.
    EXPECT_THROW(Expense::fromMap(Json{{"dateTime", "2024-03-05T12:00:00"}}), TypeError);
    EXPECT_THROW(Expense::fromMap(Json{{"amount", 1}, {"dateTime", "12:00 today"}}), FormatError);
}

TEST(Member, LocalIdFallbackDefaultsAndRoundTrip) {
    const Json base = {{"name", "Ann"}, {"phone", "0712345678"}};
    // Copies the base row and overlays the extra keys on it.
    const auto with = [&](const Json& extra) {
        Json r = base;
        r.update(extra);
        return r;
    };
    // The id comes from "id" when it is a non-null integer, otherwise from "local_id", and is
    // otherwise absent. The loop checks that Member, MemberTransaction and InductionChannel all
    // follow this rule.
    const std::vector<std::pair<Json, std::optional<qint64>>> ids = {
        {with({{"local_id", 4}}), 4},
        {with({{"id", 9}, {"local_id", 4}}), 9},
        {with({{"id", nullptr}, {"local_id", 4}}), 4},
        {base, std::nullopt},
    };
    for (const auto& [row, id] : ids) {
        EXPECT_EQ(Member::fromMap(row).id, id) << row.dump();
        Json ledger = row;
        ledger.update(Json{{"memberPhone", "0712345678"}, {"dateTime", "2024-03-05T10:00:00.000"}});
        EXPECT_EQ(MemberTransaction::fromMap(ledger).id, id) << row.dump();
        EXPECT_EQ(InductionChannel::fromMap(row).id, id) << row.dump();
    }
    // local_id must be an integer: both the text "4" and the real 4.0 throw.
    EXPECT_THROW(Member::fromMap(with({{"local_id", "4"}})), TypeError);
    EXPECT_THROW(Member::fromMap(with({{"local_id", 4.0}})), TypeError);

    const Member m = Member::fromMap(base);
    // points, credit and creditLimit default to zero. Text points throw, and a row without a phone
    // is rejected.
    EXPECT_EQ(m.points, 0.0);
    EXPECT_EQ(m.credit, 0.0);
    EXPECT_EQ(m.creditLimit, 0.0);
    EXPECT_THROW(Member::fromMap(with({{"points", "10"}})), TypeError);
    EXPECT_THROW(Member::fromMap(Json{{"name", "Ann"}}), TypeError);

    const Member full = Member::fromMap(with({{"id", 2}, {"email", "a@b.c"}, {"induction_channel", "Radio"}, {"points", 12},
                                              {"credit", -50.5}, {"creditLimit", 1000}, {"location_name", "Market"},
                                              {"google_pin", "-1.28,36.82"}, {"isSynced", 1}}));
    EXPECT_EQ(full.inductionChannel, "Radio");
    EXPECT_EQ(full.googlePin, "-1.28,36.82");
    // toMap writes the integer inputs as reals and keeps the negative credit. It leaves out
    // isSynced although that key was read.
    EXPECT_EQ(dumpJson(full.toMap()),
              R"({"id":2,"name":"Ann","phone":"0712345678","email":"a@b.c","induction_channel":"Radio",)"
              R"("points":12.0,"credit":-50.5,"creditLimit":1000.0,"location_name":"Market","google_pin":"-1.28,36.82"})");
    EXPECT_EQ(Member::fromMap(parseJson(dumpJson(full.toMap()))), full);
}

TEST(MemberTransaction, TypeAmountAndRoundTrip) {
    const Json row = {{"memberPhone", "0712345678"}, {"dateTime", "2024-03-05T10:00:00.000"}};
    const MemberTransaction t = MemberTransaction::fromMap(row);
    // A missing type defaults to creditSale and a missing amount to 0.
    EXPECT_EQ(t.type, MemberTransactionType::creditSale);
    EXPECT_EQ(t.amount, 0.0);

    Json repay = row;
    repay.update(Json{{"id", 5}, {"type", 1}, {"amount", 300}, {"paymentMethod", "Cash"}, {"reference", "VOID: 7"}});
    const MemberTransaction r = MemberTransaction::fromMap(repay);
    EXPECT_EQ(r.type, MemberTransactionType::repayment);
    // The type is written as its index 1. Unset cashierName and deviceId are written as null.
    EXPECT_EQ(dumpJson(r.toMap()),
              R"({"id":5,"memberPhone":"0712345678","type":1,"amount":300.0,"dateTime":"2024-03-05T10:00:00.000",)"
              R"("paymentMethod":"Cash","reference":"VOID: 7","cashierName":null,"deviceId":null})");
    EXPECT_EQ(MemberTransaction::fromMap(parseJson(dumpJson(r.toMap()))), r);

    Json bad = row;
    bad["type"] = 2;
    // Type 2 lies past the last MemberTransactionType and throws RangeError, while the text "1"
    // throws TypeError. A missing dateTime throws, and an induction channel row holding only an id
    // is rejected.
    EXPECT_THROW(MemberTransaction::fromMap(bad), RangeError);
    bad["type"] = "1";
    EXPECT_THROW(MemberTransaction::fromMap(bad), TypeError);
    bad = row;
    bad.erase("dateTime");
    EXPECT_THROW(MemberTransaction::fromMap(bad), TypeError);
    EXPECT_THROW(InductionChannel::fromMap(Json{{"id", 1}}), TypeError);
}

TEST(AuditLog, KeepsAnyActionTextAndJoinedName) {
    const Json row = {{"id", 4}, {"dateTime", "2024-03-05T10:00:00.000"}, {"action", "legacyThing"},
                      {"details", "Sale #7"}, {"cashierId", 2}, {"deviceId", "dev-1"}, {"isSynced", 0}};
    // The action text is kept as read even though it names no AuditAction value. The cashier name
    // comes from the second argument, not from the row.
    const AuditLog a = AuditLog::fromMap(row, QStringLiteral("Jane"));
    EXPECT_EQ(a.action, "legacyThing");
    EXPECT_EQ(a.cashierName, "Jane");
    // toMap leaves out cashierName and isSynced. Reading the dump back therefore has no name, and
    // equality holds only once the name is restored.
    EXPECT_EQ(dumpJson(a.toMap()),
              R"({"id":4,"dateTime":"2024-03-05T10:00:00.000","action":"legacyThing","details":"Sale #7",)"
              R"("cashierId":2,"deviceId":"dev-1"})");
    AuditLog back = AuditLog::fromMap(a.toMap());
    EXPECT_EQ(back.cashierName, std::nullopt);
    back.cashierName = a.cashierName;
    EXPECT_EQ(back, a);
    // dateTime, action and details are each required.
    for (const char* key : {"dateTime", "action", "details"}) {
        Json r = row;
        r.erase(key);
        EXPECT_THROW(AuditLog::fromMap(r), TypeError) << key;
    }
}

TEST(HardwareLog, WritesItsRow) {
    HardwareLog h;
    h.dateTime = DateTime::local(2024, 3, 5, 10, 0, 0, 5);
    h.deviceType = "SYSTEM";
    h.event = "CRASH_RECOVERY";
    h.details = "restarted";
    // The unset id is written as null, and 5 milliseconds are written as three fraction digits,
    // ".005".
    EXPECT_EQ(dumpJson(h.toMap()),
              R"({"id":null,"dateTime":"2024-03-05T10:00:00.005","deviceType":"SYSTEM","event":"CRASH_RECOVERY",)"
              R"("details":"restarted"})");
}
