/*
 * Copies cloud linking and the device id from the database's system config into preferences when
 * preferences have lost them. recoverSettingsFromDatabase runs this synchronously and completes at
 * once.
 */
#include <QDebug>

#include "services/cloud/cloud_service.h"
#include "platform/preferences.h"
#include "services/database/database_service.h"

namespace {
bool prefsSayLinked(const Preferences& prefs) {
    try {
        return prefs.getBool(QStringLiteral("is_cloud_linked")).value_or(false);
    } catch (const PreferenceTypeError&) {
        return false;  // a value of another type does not say linked
    }
}

// Plain function: the coroutine below holds no text temporaries (a g++ 12 pitfall).
void recover() {
    auto& db = DatabaseService::instance();
    auto& prefs = Preferences::instance();
    // Only the exact text "true" in the database counts, and only when preferences do not already
    // say linked, so branch and company values already in preferences are not overwritten here.
    if (db.getSystemConfig(QStringLiteral("is_cloud_linked")) == QStringLiteral("true") && !prefsSayLinked(prefs)) {
        prefs.setBool(QStringLiteral("is_cloud_linked"), true);
        for (const char* key : {"cloud_branch_id", "cloud_branch_name", "cloud_company_id"}) {
            if (const auto value = db.getSystemConfig(QLatin1String(key))) prefs.setString(QLatin1String(key), *value);
        }
        qInfo().noquote() << "RECOVERY: Cloud linking settings restored from Database.";
    }
    const auto deviceId = db.getSystemConfig(QStringLiteral("app_instance_id"));
    // Copied only when preferences hold no such key at all, whatever the database says.
    if (deviceId && !prefs.containsKey(QStringLiteral("app_instance_id"))) {
        prefs.setString(QStringLiteral("app_instance_id"), *deviceId);
        qInfo().noquote() << "RECOVERY: Device ID restored from Database: " + *deviceId;
    }
}

}  // namespace

QCoro::Task<> CloudService::recoverSettingsFromDatabase() {
    recover();
    co_return;
}
