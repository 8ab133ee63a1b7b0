/*
 * Drops NULs from typed search text, then cuts it to the cap, stepping back one unit rather than
 * splitting a surrogate pair.
 */
#include "search_text.h"

QString searchTextOf(const QString& typed) {
    QString text = typed;
    text.remove(QChar(u'\0'));
    if (text.size() > kMaxSearchTextLength) {
        qsizetype cut = kMaxSearchTextLength;
        if (text.at(cut - 1).isHighSurrogate()) --cut;
        text.truncate(cut);
    }
    return text;
}
