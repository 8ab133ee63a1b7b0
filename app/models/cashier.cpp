/*
 * Maps cashier rows to the Cashier model and back, storing permissions as one comma-joined text
 * column. It also decides access: admins pass every check, and two permissions are also accepted
 * under alternate ids. Every other permission needs its exact id in the list.
 * cashierPermissionOptions supplies the fixed ids and labels that the cashier form offers.
 */
#include "cashier.h"

#include "models/map_read.h"

using namespace mapread;

Cashier Cashier::fromMap(const Json& row) {
    requireMap(row, "a cashier");
    Cashier c;
    c.id = optInt(row, "id");
    c.name = requireText(row, "name");
    c.pin = requireText(row, "pin");
    c.role = enumFromStored<CashierRole>(optInt(row, "role"));
    c.imagePath = optText(row, "imagePath");
    // A missing column reads as an empty list. SkipEmptyParts drops empty pieces, so "pos,,items"
    // gives two ids.
    c.permissions = readText(row, "permissions", QString()).split(QLatin1Char(','), Qt::SkipEmptyParts);
    return c;
}

Json Cashier::toMap() const {
    // Ids must not contain commas, or they split into separate ids on the next read.
    return Json{{"id", jsonOpt(id)},
                {"name", str(name)},
                {"pin", str(pin)},
                {"role", enumIndex(role)},
                {"imagePath", jsonOpt(imagePath)},
                {"permissions", str(permissions.join(QLatin1Char(',')))}};
}

bool Cashier::hasPermission(const QString& permissionId) const {
    if (role == CashierRole::admin) return true;
    const auto holdsAny = [this](std::initializer_list<const char*> ids) {
        for (const char* id : ids)
            if (permissions.contains(QLatin1String(id))) return true;
        return false;
    };
    // Either pending-orders id grants the other, so a list holding only "preorders" passes a check
    // for "pending_preorders".
    if (permissionId == QLatin1String("pending_preorders") || permissionId == QLatin1String("preorders"))
        return holdsAny({"pending_preorders", "preorders"});
    if (permissionId == QLatin1String("can_void_sale") || permissionId == QLatin1String("can_void") ||
        permissionId == QLatin1String("void_sale")) {
        // Only a completely empty list lets a manager void. Once any permission is set, even an
        // unrelated one, one of the three void ids must be listed.
        if (role == CashierRole::manager && permissions.isEmpty()) return true;
        return holdsAny({"can_void_sale", "can_void", "void_sale"});
    }
    // An exact, case-sensitive match for every other id.
    return permissions.contains(permissionId);
}

const std::vector<std::pair<QString, QString>>& cashierPermissionOptions() {
    // Built on the first call and returned by reference for the rest of the run.
    static const std::vector<std::pair<QString, QString>> options = {
        {QStringLiteral("pos"), QStringLiteral("POS Terminal")},
        {QStringLiteral("ordering"), QStringLiteral("Ordering Terminal")},
        {QStringLiteral("pending_preorders"), QStringLiteral("Pending Orders KDS")},
        {QStringLiteral("kiosk"), QStringLiteral("Kiosk Mode")},
        {QStringLiteral("can_void_sale"), QStringLiteral("Can Void Sale")},
        {QStringLiteral("items"), QStringLiteral("Items Management")},
        {QStringLiteral("stock_levels"), QStringLiteral("Stock Levels")},
        {QStringLiteral("adjustments"), QStringLiteral("Stock Adjustments")},
        {QStringLiteral("profits"), QStringLiteral("Profits & Margins")},
        {QStringLiteral("audit_trail"), QStringLiteral("Audit Trail")},
        {QStringLiteral("stock_requests"), QStringLiteral("Stock Requests")},
        {QStringLiteral("sales_reports"), QStringLiteral("Sales Reports")},
        {QStringLiteral("expenses"), QStringLiteral("Expense Manager")},
        {QStringLiteral("reconciliation"), QStringLiteral("Daily Reconciliation")},
        {QStringLiteral("members"), QStringLiteral("Member Directory")},
        {QStringLiteral("payment_methods"), QStringLiteral("Payment Methods")},
        {QStringLiteral("suppliers"), QStringLiteral("Suppliers Management")},
        {QStringLiteral("cashiers"), QStringLiteral("Cashier Management")},
        {QStringLiteral("cloud"), QStringLiteral("Cloud Connectivity")},
        {QStringLiteral("settings"), QStringLiteral("App Settings")},
    };
    return options;
}
