#pragma once
#include <QString>
#include <optional>

#include "models/record_error.h"
#include "support/date_time.h"
#include "support/json.h"

// Strict readers for row maps. A "require" reader fails with TypeError when the key is missing,
// null or of another kind; an "opt" reader gives nullopt for missing or null and fails on another
// kind; a "read" reader gives the fallback for missing or null and fails on another kind.
// Integers are JSON integers only; reals accept an integer or a real.
namespace mapread {

// Fails unless the value is a map; `what` names the record in the message.
void requireMap(const Json& map, const char* what);

// The value under the key, or nullptr when the key is missing or holds null.
const Json* present(const Json& map, const char* key);

qint64 requireInt(const Json& map, const char* key);
std::optional<qint64> optInt(const Json& map, const char* key);
qint64 readInt(const Json& map, const char* key, qint64 fallback);
// Fails unless the key is missing, null or an integer (a parent key that is not kept).
void checkIntOrNull(const Json& map, const char* key);

// An integer, or a real taken by its whole part; fails when the real is not finite or its whole
// part lies outside 64 bits.
std::optional<qint64> optWholeNumber(const Json& map, const char* key);

double requireReal(const Json& map, const char* key);
std::optional<double> optReal(const Json& map, const char* key);
double readReal(const Json& map, const char* key, double fallback);

QString requireText(const Json& map, const char* key);
std::optional<QString> optText(const Json& map, const char* key);
QString readText(const Json& map, const char* key, const QString& fallback);

// True exactly when the value is the number 1 (1 or 1.0); anything else, booleans included, is false.
bool readFlag(const Json& map, const char* key);
bool isOne(const Json& value);
// A JSON boolean (peer and settings maps, not rows): missing or null gives the fallback.
bool readBool(const Json& map, const char* key, bool fallback);

// ISO-8601 text: missing, null or not text is a TypeError, text that does not parse a FormatError.
DateTime requireDateTime(const Json& map, const char* key);

}  // namespace mapread

// Writers for the optional fields of toMap: absent values become null.
inline Json jsonOpt(const std::optional<qint64>& v) { return v ? Json(*v) : Json(nullptr); }
inline Json jsonOpt(const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); }
inline Json jsonOpt(const std::optional<QString>& v) { return v ? Json(str(*v)) : Json(nullptr); }
inline Json jsonFlag(bool v) { return v ? 1 : 0; }
