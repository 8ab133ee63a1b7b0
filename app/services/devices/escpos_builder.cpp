/*
 * Builds ESC/POS byte streams for receipts and renders Code 128 images. EscPosGenerator appends
 * commands to one buffer and keeps the last sent style in current_, so applyStyles emits only the
 * commands whose values changed. text, row, barcode128 and qrcode encode their text before
 * appending anything, so a PrintError from an unencodable character leaves the buffer untouched.
 * CapabilityProfile::load accepts only "default", and a test switch can make it fail. code128Image
 * asks zint for the symbol's module pattern and stretches its first row over an image.
 */
#include "services/devices/escpos_builder.h"

#include <zint.h>

#include <atomic>
#include <memory>

namespace {
// This is atomic so a test can flip it while loads happen on another thread.
std::atomic<bool> forcedProfileFailure{false};

constexpr char ESC = 0x1B;
constexpr char GS = 0x1D;

// ESC/POS takes 16-bit values as a low byte then a high byte: 300 becomes 0x2C, 0x01.
void appendLe16(QByteArray& out, int value) {
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>((value >> 8) & 0xFF));
}
}  // namespace

CapabilityProfile CapabilityProfile::load(const QString& name) {
    if (forcedProfileFailure.load() || name != QLatin1String("default")) {
        throw PrintError(QStringLiteral("Capability profile \"%1\" not found").arg(name));
    }
    return CapabilityProfile{name};
}

void CapabilityProfile::setLoadFailureForTests(bool fail) { forcedProfileFailure = fail; }

QString stripControls(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 32 || u == 127) continue;
        out.append(c);
    }
    return out;
}

// The profile is accepted but not used, and the buffer starts with room for a typical receipt.
EscPosGenerator::EscPosGenerator(PaperWidth paper, const CapabilityProfile&) : paper_(paper) { bytes_.reserve(2048); }

QByteArray EscPosGenerator::encodeText(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 32 || u == 127) continue;
        // Latin-1 has no byte for code points above 255, so these fail the whole text rather than
        // being dropped.
        if (u > 255) throw PrintError(QStringLiteral("Invalid argument (string): Contains invalid characters."));
        out.append(static_cast<char>(u));
    }
    return out;
}

void EscPosGenerator::applyStyles(const PosStyles& s) {
    if (s.bold != current_.bold) {
        bytes_.append(ESC).append('E').append(static_cast<char>(s.bold ? 1 : 0));
    }
    if (s.align != current_.align) {
        bytes_.append(ESC).append('a').append(static_cast<char>(static_cast<int>(s.align)));
    }
    if (s.width != current_.width || s.height != current_.height) {
        // Magnifications outside 1..3 are sent as 1. The byte holds width-1 in the high nibble and
        // height-1 in the low one, so title() (height 2, width 1) sends 0x01.
        const int w = (s.width >= 1 && s.width <= 3) ? s.width : 1;
        const int h = (s.height >= 1 && s.height <= 3) ? s.height : 1;
        bytes_.append(GS).append('!').append(static_cast<char>(((w - 1) << 4) | (h - 1)));
    }
    // The requested values are stored unclamped, so a later request with the same out-of-range
    // value sends nothing.
    current_ = s;
}

void EscPosGenerator::reset() {
    bytes_.append(ESC).append('@');
    // ESC @ returns the printer to its defaults, so current_ must match or later style changes
    // would be skipped.
    current_ = PosStyles{};
}

void EscPosGenerator::text(const QString& line, const PosStyles& styles) {
    const QByteArray encoded = encodeText(line);  // fails before anything is appended
    applyStyles(styles);
    bytes_.append(encoded);
    bytes_.append('\n');
}

// This prints 32 or 48 dashes, depending on paper width.
void EscPosGenerator::rule() { text(QString(charsPerLine(), QLatin1Char('-')), PosStyles::plain()); }

void EscPosGenerator::feed(int lines) {
    // n is one byte, so the count is clamped to 0..255.
    bytes_.append(ESC).append('d').append(static_cast<char>(qBound(0, lines, 255)));
}

void EscPosGenerator::cut() {
    bytes_.append("\n\n\n\n\n", 5);
    bytes_.append(GS).append('V').append('0');
}

void EscPosGenerator::image(const QImage& picture) {
    if (picture.isNull()) return;
    const QImage img = picture.convertToFormat(QImage::Format_ARGB32);
    const int w = img.width();
    const int h = img.height();
    // Each row is packed eight pixels per byte and rounded up: 100 pixels need 13 bytes.
    const int widthBytes = (w + 7) / 8;
    applyStyles(PosStyles{current_.bold, PosAlign::center, current_.height, current_.width});
    // This is raster mode 0 (normal size), followed by the width in bytes and the height in dots.
    bytes_.append(GS).append('v').append('0').append('\0');
    appendLe16(bytes_, widthBytes);
    appendLe16(bytes_, h);
    const qsizetype start = bytes_.size();
    // The raster starts all zero (paper), and bits are set only for dark pixels.
    bytes_.resize(start + qsizetype(widthBytes) * h, '\0');
    char* out = bytes_.data() + start;
    for (int y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        char* row = out + qsizetype(y) * widthBytes;
        for (int x = 0; x < w; ++x) {
            const QRgb p = line[x];
            // Transparent pixels are paper; dark opaque ones print.
            if (qAlpha(p) < 128) continue;
            // This is weighted luminance: pure red gives 255*299/1000 = 76, which is below 128, so
            // it prints.
            const int lum = (qRed(p) * 299 + qGreen(p) * 587 + qBlue(p) * 114) / 1000;
            // The leftmost pixel is the high bit: x = 9 goes to byte 1 with mask 0x40.
            if (lum < 128) row[x >> 3] = static_cast<char>(row[x >> 3] | (0x80 >> (x & 7)));
        }
    }
}

// On 58 mm paper (384 dots), 6 units start at 6*384/12-1 = 191.
int EscPosGenerator::columnStart(int units) const { return units == 0 ? 0 : units * dotWidth() / 12 - 1; }

int EscPosGenerator::columnCapacity(int units, int width, int magnification) const {
    // There are 5 dots of margin and 12-dot characters scaled by magnification. For two 6-unit
    // columns on 58 mm paper: (191-5-0)/12 = 15 and (383-5-191)/12 = 15.
    const int room = columnStart(units + width) - 5 - columnStart(units);
    return std::max(0, room / (12 * std::max(1, magnification)));
}

void EscPosGenerator::row(const QList<PosColumn>& columns) {
    int sum = 0;
    for (const PosColumn& c : columns) {
        if (c.width < 1 || c.width > 12) throw PrintError(QStringLiteral("Column width must be between 1..12"));
        sum += c.width;
    }
    if (sum != 12) throw PrintError(QStringLiteral("Total columns width must be equal to 12"));

    struct Cell {
        QByteArray rest;
        int start;
        int capacity;
        PosStyles styles;
    };
    QList<Cell> cells;
    int units = 0;
    for (const PosColumn& c : columns) {
        const int mag = (c.styles.width >= 1 && c.styles.width <= 3) ? c.styles.width : 1;
        // Capacity is at least 1, so every pass shortens a non-empty cell and the loop ends.
        cells.append({encodeText(c.text), columnStart(units), std::max(1, columnCapacity(units, c.width, mag)), c.styles});
        units += c.width;
    }
    bool first = true;
    // Each pass prints up to capacity bytes of every unfinished cell on one line. A 20-character
    // text in a 15-character cell takes two lines. An all-empty row still prints one blank line.
    for (;;) {
        bool any = false;
        for (const Cell& cell : cells) any = any || !cell.rest.isEmpty();
        if (!any && !first) break;
        for (Cell& cell : cells) {
            if (cell.rest.isEmpty()) continue;
            applyStyles(cell.styles);
            // ESC $ moves to an absolute dot position from the left margin.
            bytes_.append(ESC).append('$');
            appendLe16(bytes_, cell.start);
            bytes_.append(cell.rest.left(cell.capacity));
            cell.rest.remove(0, std::min<qsizetype>(cell.capacity, cell.rest.size()));
        }
        bytes_.append('\n');
        first = false;
    }
}

void EscPosGenerator::barcode128(const QString& data) {
    const QByteArray payload = QByteArrayLiteral("{B") + encodeText(data);
    // GS k gives the length in one byte, counting the "{B" prefix, so 253 data bytes is the limit.
    if (payload.size() > 255) throw PrintError(QStringLiteral("Barcode data is too long"));
    applyStyles(PosStyles{current_.bold, PosAlign::center, current_.height, current_.width});
    bytes_.append(GS).append('H').append('\x02');
    bytes_.append(GS).append('w').append('\x02');
    bytes_.append(GS).append('h').append(static_cast<char>(80));
    bytes_.append(GS).append('k').append(static_cast<char>(73)).append(static_cast<char>(payload.size()));
    bytes_.append(payload);
}

void EscPosGenerator::qrcode(const QString& data) {
    const QByteArray payload = encodeText(data);
    applyStyles(PosStyles{current_.bold, PosAlign::center, current_.height, current_.width});
    // Model 2, module size 4, error correction L, store, print.
    bytes_.append("\x1d\x28\x6b\x04\x00\x31\x41\x32\x00", 9);
    bytes_.append("\x1d\x28\x6b\x03\x00\x31\x43\x04", 8);
    bytes_.append("\x1d\x28\x6b\x03\x00\x31\x45\x30", 8);
    bytes_.append(GS).append('(').append('k');
    // The length also counts the three bytes "1P0" that precede the data.
    appendLe16(bytes_, payload.size() + 3);
    bytes_.append("\x31\x50\x30", 3);
    bytes_.append(payload);
    bytes_.append("\x1d\x28\x6b\x03\x00\x31\x51\x30", 8);
}

QImage code128Image(const QString& data, int width, int height) {
    if (width <= 0 || height <= 0) throw PrintError(QStringLiteral("Invalid barcode image size"));
    // The deleter frees the zint symbol on every exit, including the throws below.
    std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> symbol(ZBarcode_Create(), ZBarcode_Delete);
    if (!symbol) throw PrintError(QStringLiteral("Barcode renderer unavailable"));
    symbol->symbology = BARCODE_CODE128;
    symbol->show_hrt = 0;
    const QByteArray utf8 = data.toUtf8();
    const int rc = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(utf8.constData()), int(utf8.size()));
    // Results below ZINT_ERROR are warnings and still produce a symbol.
    if (rc >= ZINT_ERROR) throw PrintError(QString::fromLatin1(symbol->errtxt));
    const int modules = symbol->width;
    if (modules <= 0) throw PrintError(QStringLiteral("Empty barcode"));
    QImage img(width, height, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QRgb* first = reinterpret_cast<QRgb*>(img.scanLine(0));
    for (int x = 0; x < width; ++x) {
        // Each pixel column maps proportionally to a module: 200 pixels over 100 modules puts x =
        // 3 on module 1. The 64-bit product avoids overflow.
        const int m = int(qint64(x) * modules / width);
        // This reads bit m&7 of byte m>>3 in the symbol's first row.
        const bool dark = (symbol->encoded_data[0][m >> 3] >> (m & 7)) & 1;
        first[x] = dark ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
    }
    // Every row repeats the first, since a Code 128 symbol has the same pattern all the way down.
    for (int y = 1; y < height; ++y) memcpy(img.scanLine(y), first, size_t(width) * 4);
    return img;
}
