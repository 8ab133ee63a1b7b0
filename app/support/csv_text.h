#pragma once
#include <QList>
#include <QString>

// One cell of an exported CSV line. Text is what people typed (names, reasons) and may be
// anything; a number is our own figure and goes out as it is.
struct CsvCell {
    QString text;
    bool isNumber = false;

    CsvCell(QString t) : text(std::move(t)) {}  // NOLINT: a plain text is the common cell
    CsvCell(const char* t) : text(QString::fromUtf8(t)) {}  // NOLINT
    static CsvCell number(QString t) {
        CsvCell c(std::move(t));
        c.isNumber = true;
        return c;
    }
};

// A text cell as a spreadsheet must read it: one starting with =, +, -, @, a tab or a CR
// gets a leading apostrophe so that it is never run as a formula; then a cell holding a
// comma, a quote, a CR or an LF is quoted, its quotes doubled.
QString csvField(const CsvCell& cell);
// The cells joined by commas, without the line end.
QString csvRow(const QList<CsvCell>& cells);
