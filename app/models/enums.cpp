/*
 * Backs the enum templates with their out-of-range error and config-text parser, and reads the
 * application theme, whose fallback differs from the one in AppTheme's traits.
 */
#include "enums.h"

#include "models/record_error.h"

namespace enumdetail {

void throwOutOfRange(const char* typeName, qint64 index, int count) {
    // The message shows the last valid index, so AppTheme, with 26 names, reports 0..25.
    throw RangeError(QStringLiteral("Range error: %1 index %2 is not in the range 0..%3")
                         .arg(QString::fromLatin1(typeName))
                         .arg(index)
                         .arg(count - 1));
}

std::optional<qint64> indexFromText(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    bool ok = false;
    const qint64 v = text->trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return v;
}

}  // namespace enumdetail

AppTheme appThemeModeFromIndex(const std::optional<qint64>& index) {
    if (!index || *index >= enumCount<AppTheme>()) return AppTheme::brilliantDeepOrange;
    return enumFromIndex<AppTheme>(*index);
}
