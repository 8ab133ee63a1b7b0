#pragma once
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

#include "models/enums.h"
#include "support/json.h"

// A till user (a row of "cashiers"). The PIN travels and is stored exactly as entered; never log it.
class Cashier {
public:
    std::optional<qint64> id;
    QString name;
    QString pin;
    CashierRole role = CashierRole::regular;
    std::optional<QString> imagePath;
    QStringList permissions;

    static Cashier fromMap(const Json& row);
    // "permissions" joined with ",".
    Json toMap() const;

    // Whether this cashier may open that page or do that action. Admins may do everything;
    // "preorders" is an older id of "pending_preorders", "can_void" and "void_sale" of "can_void_sale";
    // a manager with an empty list may void sales.
    bool hasPermission(const QString& permissionId) const;

    bool operator==(const Cashier&) const = default;
};

// The permission ids the cashier form offers, in order, with their labels.
const std::vector<std::pair<QString, QString>>& cashierPermissionOptions();
