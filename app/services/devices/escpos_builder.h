#pragma once
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include "support/app_error.h"

// A failure while building a printed document. The text carries the "Exception: " prefix that
// the toast shortener recognises ("Exception: Printer not connected").
class PrintError : public AppError {
public:
    explicit PrintError(const QString& message) : AppError(QStringLiteral("Exception: ") + message) {}
};

enum class PaperWidth { mm58, mm80 };

// The printer's capability profile. Only "default" exists; it changes none of the bytes we
// send, but documents need it loaded, as the printer service does once at start.
class CapabilityProfile {
public:
    QString name;
    // Throws PrintError when the profile cannot be loaded (unknown name, or a forced failure).
    static CapabilityProfile load(const QString& name);
    // Tests: makes every load fail until switched off.
    static void setLoadFailureForTests(bool fail);
};

enum class PosAlign { left = 0, center = 1, right = 2 };

struct PosStyles {
    bool bold = false;
    PosAlign align = PosAlign::left;
    int height = 1;  // magnification 1..3
    int width = 1;

    static PosStyles plain() { return {}; }
    static PosStyles centred() { return {false, PosAlign::center, 1, 1}; }
    static PosStyles boldLeft() { return {true, PosAlign::left, 1, 1}; }
    static PosStyles boldCentred() { return {true, PosAlign::center, 1, 1}; }
    static PosStyles title() { return {true, PosAlign::center, 2, 1}; }
    static PosStyles total() { return {true, PosAlign::left, 2, 1}; }
    static PosStyles right() { return {false, PosAlign::right, 1, 1}; }
    bool operator==(const PosStyles&) const = default;
};

// One column of a 12-unit grid row.
struct PosColumn {
    int width = 1;
    QString text;
    PosStyles styles;
};

// Builds ESC/POS bytes into one buffer. Text is Latin-1 without control characters: every
// text loses its characters below 32 and 127, so no printed text can act as a command; a
// character above 255 fails the document. Style commands (ESC E, ESC a, GS !) are sent only
// when the style changes.
class EscPosGenerator {
public:
    EscPosGenerator(PaperWidth paper, const CapabilityProfile& profile);

    int dotWidth() const { return paper_ == PaperWidth::mm58 ? 384 : 576; }
    int charsPerLine() const { return paper_ == PaperWidth::mm58 ? 32 : 48; }

    void reset();                                        // ESC @
    void text(const QString& line, const PosStyles& styles = {});  // text + LF
    void rule();                                         // a plain line of "-"
    void feed(int lines);                                // ESC d n
    void cut();                                          // five LF, GS V 48
    void image(const QImage& picture);                   // GS v 0, centred
    // Columns of a 12-unit grid (ESC $ places each); widths 1..12 adding up to 12.
    void row(const QList<PosColumn>& columns);
    // Code 128 with the text under it: GS H 2, GS w 2, GS h 80, GS k 73 "{B" + data; centred.
    void barcode128(const QString& data);
    // QR code with the printer's command (GS ( k): module 4, level L; centred.
    void qrcode(const QString& data);

    const QByteArray& bytes() const { return bytes_; }
    QByteArray take() { return std::move(bytes_); }

    // The Latin-1 bytes of a text without its control characters; throws PrintError on a
    // character above 255.
    static QByteArray encodeText(const QString& text);
    // Column start of u units: 0, else u * dots / 12 - 1.
    int columnStart(int units) const;
    // Characters a column of `width` units after `units` units holds at a width magnification.
    int columnCapacity(int units, int width, int magnification) const;

private:
    void applyStyles(const PosStyles& styles);

    PaperWidth paper_;
    QByteArray bytes_;
    PosStyles current_;
};

// Removes the characters below 32 and 127 from a text.
QString stripControls(const QString& text);

// A white image of the given size with a Code 128 symbol of the data over all of it in black,
// without text (zint). Throws PrintError when the data cannot be encoded.
QImage code128Image(const QString& data, int width, int height);
