/*
 * Converts payment methods to and from row maps and gives the name shown to users.
 */
#include "payment_method.h"

#include "models/map_read.h"

using namespace mapread;

PaymentMethod PaymentMethod::fromMap(const Json& row) {
    requireMap(row, "a payment method");
    PaymentMethod p;
    p.id = optInt(row, "id");
    p.name = requireText(row, "name");
    // isActive and isSystem are true only for the number 1, so a missing key reads as false.
    p.isActive = readFlag(row, "isActive");
    p.isSystem = readFlag(row, "isSystem");
    p.orderIndex = readInt(row, "orderIndex", 0);
    return p;
}

Json PaymentMethod::toMap() const {
    return Json{{"id", jsonOpt(id)},
                {"name", str(name)},
                {"isActive", jsonFlag(isActive)},
                {"isSystem", jsonFlag(isSystem)},
                {"orderIndex", orderIndex}};
}

QString PaymentMethod::displayName() const {
    // Only the exact, case-sensitive name "Member" is relabelled; every other name is shown as
    // stored.
    return name == QLatin1String("Member") ? QStringLiteral("Members(credit)") : name;
}
