/*
 * Converts an expense between a row map and an Expense using the strict mapread readers. fromMap
 * and toMap use the same keys, so a row that is read writes back in the same shape.
 */
#include "expense.h"

#include "models/map_read.h"

using namespace mapread;

Expense Expense::fromMap(const Json& row) {
    requireMap(row, "an expense");
    Expense e;
    e.id = optInt(row, "id");
    e.description = readText(row, "description", QString());
    // Amount and dateTime are the only fields read with require readers, so a missing amount or an
    // unparsable dateTime throws instead of taking a default.
    e.amount = requireReal(row, "amount");
    e.paymentMode = readText(row, "paymentMode", QStringLiteral("Cash"));
    e.dateTime = requireDateTime(row, "dateTime");
    e.cashierId = optInt(row, "cashierId");
    e.isVoided = readFlag(row, "isVoided");
    e.voidReason = optText(row, "voidReason");
    e.deviceId = optText(row, "deviceId");
    return e;
}

Json Expense::toMap() const {
    return Json{{"id", jsonOpt(id)},
                {"description", str(description)},
                {"amount", amount},
                {"paymentMode", str(paymentMode)},
                {"dateTime", str(dateTime.toIso())},
                {"cashierId", jsonOpt(cashierId)},
                {"isVoided", jsonFlag(isVoided)},
                {"voidReason", jsonOpt(voidReason)},
                {"deviceId", jsonOpt(deviceId)}};
}
