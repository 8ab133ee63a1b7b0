/*
 * Reads the cloud client's settings from the preferences store and turns loosely typed fields of
 * downloaded JSON entries into ids, numbers, flags and text. The settings readers treat a throwing
 * store as unset. The entry readers share plainText, which renders any JSON value as text, so
 * quoted numbers such as "42" still parse. Each reader returns a fixed default for a non-object
 * entry or a missing key instead of throwing.
 */
#include "services/cloud/cloud_service_internal.h"

#include <QUrl>
#include <cmath>

#include "platform/preferences.h"

namespace cloud {

bool isLinked() {
    try {
        return Preferences::instance().getBool(QStringLiteral("is_cloud_linked")).value_or(false);
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<QString> prefText(const QString& key) {
    try {
        return Preferences::instance().getString(key);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<QString> branchId() { return prefText(QStringLiteral("cloud_branch_id")); }

QString governanceMode() { return prefText(QStringLiteral("stock_governance_mode")).value_or(QStringLiteral("isolated")); }

QString syncUrl(const QString& base, const QString& action) { return base + QStringLiteral("/sync.php?action=") + action; }

// Example: {("a b", "x&y"), ("k", "")} gives "a%20b=x%26y&k=". An empty list gives "".
QString encodePairs(const std::vector<std::pair<QString, QString>>& pairs) {
    QString out;
    for (const auto& [key, value] : pairs) {
        if (!out.isEmpty()) out += QLatin1Char('&');
        out += QString::fromLatin1(QUrl::toPercentEncoding(key)) + QLatin1Char('=') +
               QString::fromLatin1(QUrl::toPercentEncoding(value));
    }
    return out;
}

namespace {
// Integers go through qint64 so they carry no decimal point. Other numbers, null, objects and
// arrays are serialised by dumpJson.
QString plainText(const Json& value) {
    if (value.is_string()) return qstr(value.get<std::string>());
    if (value.is_number_integer()) return QString::number(value.get<qint64>());
    if (value.is_number()) return dumpJson(value);
    if (value.is_boolean()) return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    return dumpJson(value);
}
}  // namespace

// Both 17 and " 17 " give 17. Both 1.5 and "1.5" give 0, because the text "1.5" fails toLongLong.
qint64 idOf(const Json& entry, const char* key) {
    if (!entry.is_object()) return 0;
    const auto it = entry.find(key);
    if (it == entry.end() || it->is_null()) return 0;
    if (it->is_number_integer()) return it->get<qint64>();
    bool ok = false;
    const qint64 id = plainText(*it).trimmed().toLongLong(&ok);
    return ok ? id : 0;
}

double numberOf(const Json& entry, const char* key, double fallback) {
    if (!entry.is_object()) return fallback;
    const auto it = entry.find(key);
    if (it == entry.end() || it->is_null()) return fallback;
    if (it->is_number()) return it->get<double>();
    bool ok = false;
    const double n = plainText(*it).trimmed().toDouble(&ok);
    // Text such as "inf" or "nan" that parses but is not finite yields the fallback.
    return ok && std::isfinite(n) ? n : fallback;
}

int flagOf(const Json& entry, const char* key) {
    if (!entry.is_object()) return 0;
    const auto it = entry.find(key);
    if (it == entry.end()) return 0;
    if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
    // Only 1, 1.0 or true give 1. The text "1", 2 and null all give 0.
    if (it->is_number()) return it->get<double>() == 1 ? 1 : 0;
    return 0;
}

Json textOf(const Json& entry, const char* key) {
    if (!entry.is_object()) return nullptr;
    const auto it = entry.find(key);
    if (it == entry.end() || it->is_null()) return nullptr;
    return str(plainText(*it));
}

const Json* listOf(const Json& map, const char* key) {
    if (!map.is_object()) return nullptr;
    const auto it = map.find(key);
    if (it == map.end() || !it->is_array()) return nullptr;
    return &*it;
}

}  // namespace cloud
