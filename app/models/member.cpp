/*
 * Converts members, their credit ledger entries and induction channels from row maps, and converts
 * the first two back. All three take their key through idOrLocalId, so rows keyed by local_id read
 * the same way; toMap always writes the key as id.
 */
#include "member.h"

#include "models/map_read.h"

using namespace mapread;

namespace {
std::optional<qint64> idOrLocalId(const Json& row) {
    // present skips a null id: {"id": null, "local_id": 7} gives 7, {"id": 3, "local_id": 7} gives
    // 3, and with neither key the id is absent.
    return present(row, "id") ? optInt(row, "id") : optInt(row, "local_id");
}
}  // namespace

Member Member::fromMap(const Json& row) {
    requireMap(row, "a member");
    Member m;
    m.id = idOrLocalId(row);
    m.name = requireText(row, "name");
    m.phone = requireText(row, "phone");
    m.email = optText(row, "email");
    // Keys mix snake case (induction_channel, location_name, google_pin) with camel case
    // (creditLimit); toMap writes the same names.
    m.inductionChannel = optText(row, "induction_channel");
    m.points = readReal(row, "points", 0);
    m.credit = readReal(row, "credit", 0);
    m.creditLimit = readReal(row, "creditLimit", 0);
    m.locationName = optText(row, "location_name");
    m.googlePin = optText(row, "google_pin");
    return m;
}

Json Member::toMap() const {
    return Json{{"id", jsonOpt(id)},
                {"name", str(name)},
                {"phone", str(phone)},
                {"email", jsonOpt(email)},
                {"induction_channel", jsonOpt(inductionChannel)},
                {"points", points},
                {"credit", credit},
                {"creditLimit", creditLimit},
                {"location_name", jsonOpt(locationName)},
                {"google_pin", jsonOpt(googlePin)}};
}

MemberTransaction MemberTransaction::fromMap(const Json& row) {
    requireMap(row, "a member transaction");
    MemberTransaction t;
    t.id = idOrLocalId(row);
    t.memberPhone = requireText(row, "memberPhone");
    // A missing or null type gives creditSale and 1 gives repayment. A value of 2 throws
    // RangeError, and a real such as 1.0 throws TypeError from optInt.
    t.type = enumFromStored<MemberTransactionType>(optInt(row, "type"));
    t.amount = readReal(row, "amount", 0);
    t.dateTime = requireDateTime(row, "dateTime");
    t.paymentMethod = optText(row, "paymentMethod");
    t.reference = optText(row, "reference");
    t.cashierName = optText(row, "cashierName");
    t.deviceId = optText(row, "deviceId");
    return t;
}

// The type is written as its index, 0 or 1, the form fromMap reads.
Json MemberTransaction::toMap() const {
    return Json{{"id", jsonOpt(id)},
                {"memberPhone", str(memberPhone)},
                {"type", enumIndex(type)},
                {"amount", amount},
                {"dateTime", str(dateTime.toIso())},
                {"paymentMethod", jsonOpt(paymentMethod)},
                {"reference", jsonOpt(reference)},
                {"cashierName", jsonOpt(cashierName)},
                {"deviceId", jsonOpt(deviceId)}};
}

InductionChannel InductionChannel::fromMap(const Json& row) {
    requireMap(row, "an induction channel");
    InductionChannel c;
    c.id = idOrLocalId(row);
    c.name = requireText(row, "name");
    return c;
}
