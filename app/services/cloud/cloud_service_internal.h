#pragma once
// Helpers shared by the cloud client's files; plain functions, so the coroutines that use
// them hold no temporaries across their waits.
#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "support/json.h"

namespace cloud {

// The preference "is_cloud_linked" is true (a value of another type is not).
bool isLinked();
// The preference "cloud_branch_id", nullopt when absent.
std::optional<QString> branchId();
// A preference text, nullopt when absent or of another type.
std::optional<QString> prefText(const QString& key);
// "stock_governance_mode", "isolated" when unset.
QString governanceMode();

// "<base>/sync.php?action=<action>".
QString syncUrl(const QString& base, const QString& action);
// Query or form text of the pairs, each key and value percent-encoded.
QString encodePairs(const std::vector<std::pair<QString, QString>>& pairs);

// Reading values of downloaded entries through their text.
qint64 idOf(const Json& entry, const char* key);                     // 0 when absent or not a whole number
double numberOf(const Json& entry, const char* key, double fallback = 0);  // fallback when absent or not a number
int flagOf(const Json& entry, const char* key);                      // 1 for 1 or true, else 0
Json textOf(const Json& entry, const char* key);                     // the value as text, null when absent
const Json* listOf(const Json& map, const char* key);               // the list under key, or null

}  // namespace cloud
