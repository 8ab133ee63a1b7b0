/*
 * Escapes cell texts for CSV export and joins them into lines; csvField() guards formula-like text
 * before quoting, so the added apostrophe ends up inside any quotes.
 */
#include "support/csv_text.h"

QString csvField(const CsvCell& cell) {
    QString out = cell.text;
    // Numbers skip the apostrophe so that a negative figure such as -12.50 stays a number.
    if (!cell.isNumber && !out.isEmpty()) {
        const QChar first = out.front();
        if (first == QLatin1Char('=') || first == QLatin1Char('+') || first == QLatin1Char('-') ||
            first == QLatin1Char('@') || first == QLatin1Char('\t') || first == QLatin1Char('\r'))
            out.prepend(QLatin1Char('\''));
    }
    if (out.contains(QLatin1Char(',')) || out.contains(QLatin1Char('"')) || out.contains(QLatin1Char('\r')) ||
        out.contains(QLatin1Char('\n'))) {
        // For example, a"b,c becomes "a""b,c".
        out.replace(QLatin1String("\""), QLatin1String("\"\""));
        out = QLatin1Char('"') + out + QLatin1Char('"');
    }
    return out;
}

QString csvRow(const QList<CsvCell>& cells) {
    QString line;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i > 0) line += QLatin1Char(',');
        line += csvField(cells[i]);
    }
    return line;
}
