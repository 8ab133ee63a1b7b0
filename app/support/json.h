#pragma once
#include <QString>
#include <QStringList>
#include <QVariant>
#include <nlohmann/json.hpp>
#include <optional>

// Every map of the system (records, rows, settings, peer messages) is an ordered JSON
// value: it keeps key order, and integers and reals stay apart (150.0 stays "150.0").
using Json = nlohmann::ordered_json;

inline std::string str(const QString& s) { return s.toStdString(); }
inline QString qstr(const std::string& s) { return QString::fromStdString(s); }

// Compact text of a JSON value, as peers expect it.
QString dumpJson(const Json& value);
// Lists and maps nested deeper than this do not read (files, peers and the store alike).
constexpr int kMaxJsonDepth = 64;
// Parses JSON text; throws AppError with the parser's message when it does not read or nests
// deeper than kMaxJsonDepth.
Json parseJson(const QString& text);
Json parseJson(const QByteArray& utf8);

QVariant jsonToVariant(const Json& value);
Json variantToJson(const QVariant& value);

// Reading helpers for maps that may lack keys or hold other types.
bool hasKey(const Json& map, const char* key);
// Text of a value: strings as they are, numbers as their shortest text, null/missing as fallback.
QString jsonText(const Json& map, const char* key, const QString& fallback = {});
std::optional<double> jsonNumber(const Json& map, const char* key);

// The result map that services hand to screens: {"success": bool, "message": text}.
Json resultMap(bool success, const QString& message);
