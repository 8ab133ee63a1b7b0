// The base address, the terminal's identity, the heartbeat and the sync state the screens show.
#include <QCryptographicHash>
#include <QDebug>
#include <QSysInfo>
#include <QUuid>
#include <exception>

#include "platform/preferences.h"
#include "services/cloud/cloud_service.h"
#include "services/database/database_service.h"

namespace {

std::optional<QString> nonBlank(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

std::optional<QString> preference(const QString& key) {
    try {
        return Preferences::instance().getString(key);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<QString> systemConfig(const QString& key) {
    try {
        return DatabaseService::instance().getSystemConfig(key);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

QString CloudService::getBaseUrl() {
    const QString key = QStringLiteral("cloud_base_url");
    if (const auto url = nonBlank(preference(key))) return *url;
    if (const auto url = nonBlank(systemConfig(key))) return *url;
    return defaultBaseUrl();
}

QString CloudService::getAndroidId() {
    const QString key = QStringLiteral("app_instance_id");
    if (const auto id = nonBlank(preference(key))) return *id;
    if (const auto id = nonBlank(systemConfig(key))) return *id;
    // A hash of the machine id names the terminal without giving the machine id away.
    QByteArray machine = QSysInfo::machineUniqueId();
    if (machine.isEmpty()) machine = QUuid::createUuid().toByteArray();
    const QString id = QString::fromLatin1(QCryptographicHash::hash(machine, QCryptographicHash::Sha256).toHex().left(16));
    try {
        Preferences::instance().setString(key, id);
        DatabaseService::instance().saveSystemConfig(key, id);
    } catch (const std::exception& e) {
        qWarning().noquote() << "CloudService: device id not stored:" << e.what();
    }
    return id;
}

// Not linked to a branch: there is nobody to tell.
QCoro::Task<> CloudService::sendHeartbeat() { co_return; }

void CloudService::setSyncState(bool syncing, const QString& status) {
    if (syncing == isSyncing_ && status == syncStatus_) return;
    isSyncing_ = syncing;
    syncStatus_ = status;
    emit syncStateChanged();
}
