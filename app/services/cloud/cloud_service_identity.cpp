// The base address, the terminal's identity and the sync state the screens show.
#include <QCryptographicHash>
#include <QDebug>
#include <QSysInfo>
#include <QRandomGenerator>
#include <exception>

#include "platform/preferences.h"
#include "services/cloud/cloud_service.h"
#include "services/database/database_service.h"
#include "support/app_error.h"
#include "support/clock.h"

namespace {

std::optional<QString> nonBlank(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

// Any exception from the preferences store reads as an absent value, so callers fall through to
// their next source instead of failing.
std::optional<QString> preference(const QString& key) {
    try {
        return Preferences::instance().getString(key);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A throwing database reads as an absent value, just as the preferences store does.
std::optional<QString> systemConfig(const QString& key) {
    try {
        return DatabaseService::instance().getSystemConfig(key);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

// The preferences come first, then "system_config" in the database, then defaultBaseUrl(). A blank
// entry counts as unset at each step.
QString CloudService::getBaseUrl() {
    const QString key = QStringLiteral("cloud_base_url");
    if (const auto url = nonBlank(preference(key))) return *url;
    if (const auto url = nonBlank(systemConfig(key))) return *url;
    return defaultBaseUrl();
}

void CloudService::setBaseUrl(const QString& url) {
    const QString key = QStringLiteral("cloud_base_url");
    QString value = url.trimmed();
    if (value.isEmpty()) {
        value = defaultBaseUrl();
    } else {
        // A scheme typed in capitals is still a scheme, not part of a host.
        if (!value.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
            !value.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
            value = QStringLiteral("https://") + value;
        while (value.endsWith(QLatin1Char('/'))) value.chop(1);
    }
    // Records whether the preferences store holds the value, so that a database failure is only
    // fatal when neither store took it.
    bool prefsWritten = true;
    try {
        Preferences::instance().setString(key, value);
    } catch (const std::exception& e) {
        qInfo().noquote() << "CloudService setBaseUrl preferences error: " + errorText(e);
        // A store that cannot take one key is treated as damaged: emptied, then written again.
        try {
            Preferences::instance().clear();
            Preferences::instance().setString(key, value);
        } catch (const std::exception&) {
            prefsWritten = false;
        }
    }
    // The database is written even when the preferences failed. A failure in one store is only
    // logged; AppError is thrown only when both fail.
    try {
        DatabaseService::instance().saveSystemConfig(key, value);
    } catch (const std::exception& e) {
        qInfo().noquote() << "DatabaseService setBaseUrl error: " + errorText(e);
        if (!prefsWritten)
            throw AppError(QStringLiteral("Saving the URL failed in both the preferences store and the database: ") +
                           errorText(e));
    }
}

// Returns empty when the platform has no unique id. Otherwise it returns the first 16 hex digits
// (64 bits) of the SHA-256 of that id.
QString CloudService::machineIdentifier() {
    const QByteArray machine = QSysInfo::machineUniqueId();
    if (machine.isEmpty()) return QString();
    // A hash names the terminal without giving the machine id away.
    return QString::fromLatin1(QCryptographicHash::hash(machine, QCryptographicHash::Sha256).toHex().left(16));
}

namespace {
// The preferences are written before the database, so a throwing preferences store also skips the
// database write. Failures are logged and never raised.
void storeIdentity(const QString& id) {
    const QString key = QStringLiteral("app_instance_id");
    try {
        Preferences::instance().setString(key, id);
        DatabaseService::instance().saveSystemConfig(key, id);
    } catch (const std::exception& e) {
        qWarning().noquote() << "CloudService: device id not stored:" << e.what();
    }
}

// A missing, non-bool or unreadable flag counts as not linked.
bool linkedInPreferences() {
    try {
        return Preferences::instance().getBool(QStringLiteral("is_cloud_linked")).value_or(false);
    } catch (const std::exception&) {
        return false;
    }
}
}  // namespace

// Lookup order is the cached value, then the preferences, then "system_config". A value found only
// in the database is copied back into the preferences. When neither holds one, the machine
// identifier is used, or "win_dev" when it is empty, or "fallback_<ms since epoch>" when it
// throws.
QString CloudService::getAndroidId() {
    if (!cachedDeviceId_.isEmpty()) return cachedDeviceId_;
    const QString key = QStringLiteral("app_instance_id");
    std::optional<QString> id = nonBlank(preference(key));
    if (!id) {
        id = nonBlank(systemConfig(key));
        if (id) {
            try {
                Preferences::instance().setString(key, *id);
            } catch (const std::exception& e) {
                qWarning().noquote() << "CloudService: device id not copied to the preferences:" << e.what();
            }
        }
    }
    // Caching the stored id lets later calls skip both stores.
    if (id) {
        cachedDeviceId_ = *id;
        return *id;
    }
    QString identifier;
    try {
        identifier = machineIdentifier();
        if (identifier.isEmpty()) identifier = QStringLiteral("win_dev");
    } catch (const std::exception& e) {
        qInfo().noquote() << "DEVICE_INFO_ERROR: " + errorText(e);
        identifier = QStringLiteral("fallback_") + QString::number(SystemClock().now().msecsSinceEpoch());
    }
    // A linked terminal that lost both copies keeps the bare identifier the cloud may know it by.
    if (!linkedInPreferences()) return regenerateDeviceId();
    cachedDeviceId_ = identifier;
    storeIdentity(identifier);
    return identifier;
}

// Always creates, stores and caches a new id: the machine identifier ("dev" if it throws), an
// underscore and four random characters, e.g. "<16 hex>_k3z9". An empty machine identifier gives
// just "_" and the suffix.
QString CloudService::regenerateDeviceId() {
    QString identifier;
    try {
        identifier = machineIdentifier();
    } catch (const std::exception&) {
        identifier = QStringLiteral("dev");
    }
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString suffix;
    // bounded(36) yields 0 to 35, which covers the 26 letters and 10 digits and never reaches the
    // array's terminating zero.
    for (int i = 0; i < 4; ++i) suffix += QLatin1Char(kAlphabet[QRandomGenerator::global()->bounded(36)]);
    const QString id = identifier + QLatin1Char('_') + suffix;
    storeIdentity(id);
    cachedDeviceId_ = id;
    return id;
}

// Emits syncStateChanged once, and only when the flag or the status text actually changes.
void CloudService::setSyncState(bool syncing, const QString& status) {
    if (syncing == isSyncing_ && status == syncStatus_) return;
    isSyncing_ = syncing;
    syncStatus_ = status;
    emit syncStateChanged();
}

// Keeps the current status text, so only the flag can trigger a change.
void CloudService::setSyncing(bool syncing) { setSyncState(syncing, syncStatus_); }

// Keeps the current syncing flag.
void CloudService::setSyncStatus(const QString& status) { setSyncState(isSyncing_, status); }

// Compares exactly, so repeating the same progress value emits nothing.
void CloudService::setSyncProgress(double progress) {
    if (progress == syncProgress_) return;
    syncProgress_ = progress;
    emit syncProgressChanged(progress);
}
