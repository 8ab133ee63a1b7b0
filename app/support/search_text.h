#pragma once
#include <QString>

// The longest text a search field takes. Longer text (pasted, or from elsewhere) is cut
// before it reaches SQL: a long pattern makes LIKE slow or "too complex" and fails the query.
constexpr qsizetype kMaxSearchTextLength = 256;

// The text a search runs with: NULs dropped (SQLite's text search would stop at one and fail),
// then cut to kMaxSearchTextLength characters without splitting a character in two.
QString searchTextOf(const QString& typed);
