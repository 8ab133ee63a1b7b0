#include "support/picture_size.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <cmath>

namespace PictureSize {

bool allowed(QSize declared) {
    if (!declared.isValid() || declared.isEmpty()) return false;
    if (declared.width() > kMaxSide || declared.height() > kMaxSide) return false;
    return qint64(declared.width()) * declared.height() <= kMaxPixels;
}

QSize fitting(QSize full, QSize box) {
    if (full.isEmpty() || box.isEmpty()) return QSize(1, 1);
    const double scale = std::min({1.0, double(box.width()) / full.width(), double(box.height()) / full.height()});
    const int w = std::clamp(int(std::lround(full.width() * scale)), 1, std::min(full.width(), box.width()));
    const int h = std::clamp(int(std::lround(full.height() * scale)), 1, std::min(full.height(), box.height()));
    return QSize(w, h);
}

namespace {

constexpr QSize kCheckBox(256, 256);

// Whether the JPEG stream's segments and scans run on to its end-of-image marker.
bool jpegReachesItsEnd(const QByteArray& bytes) {
    const qsizetype n = bytes.size();
    const auto at = [&bytes](qsizetype i) { return uchar(bytes[i]); };
    if (n < 4 || at(0) != 0xFF || at(1) != 0xD8) return false;
    const auto isRestart = [](uchar code) { return code >= 0xD0 && code <= 0xD7; };
    qsizetype i = 2;
    for (;;) {
        if (i >= n || at(i) != 0xFF) return false;
        while (i < n && at(i) == 0xFF) ++i;  // fill bytes before a marker
        if (i >= n) return false;
        const uchar code = at(i++);
        if (code == 0xD9) return true;
        if (code == 0x01 || isRestart(code)) continue;  // markers without a segment
        if (i + 2 > n) return false;
        const int length = (at(i) << 8) | at(i + 1);
        if (length < 2) return false;
        i += length;
        if (i > n) return false;
        if (code != 0xDA) continue;
        // A scan's coded data runs to the next marker other than a stuffed zero or a restart.
        for (;;) {
            if (i + 1 >= n) return false;
            if (at(i) == 0xFF && at(i + 1) != 0x00 && !isRestart(at(i + 1))) break;
            i += at(i) == 0xFF ? 2 : 1;
        }
    }
}

QImage readFrom(QImageReader& reader, QSize box) {
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (!allowed(full)) return {};
    // The scaled size is that of the stored picture, before it is turned a quarter (EXIF).
    if (reader.transformation() & QImageIOHandler::TransformationRotate90) box.transpose();
    const QSize target = fitting(full, box);
    if (target != full) reader.setScaledSize(target);
    return reader.read();
}

}  // namespace

QImage read(const QString& path, QSize box) {
    QImageReader reader(path);
    return readFrom(reader, box);
}

QImage read(QIODevice* device, QSize box) {
    QImageReader reader(device);
    return readFrom(reader, box);
}

bool isPicture(QIODevice* device) {
    QByteArray bytes = device->readAll();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    if (!allowed(reader.size()) || !reader.canRead()) return false;
    // The JPEG decoder fills a picture cut short with grey and reports success.
    if (reader.format() == "jpeg" && !jpegReachesItsEnd(bytes)) return false;
    // Decoded small: the whole stream is still read, and not held at full size where the
    // decoder scales as it reads.
    reader.setScaledSize(fitting(reader.size(), kCheckBox));
    return !reader.read().isNull();
}

}  // namespace PictureSize
