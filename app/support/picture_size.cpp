#include "support/picture_size.h"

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
    QImageReader reader(device);
    reader.setDecideFormatFromContent(true);
    return allowed(reader.size()) && reader.canRead();
}

}  // namespace PictureSize
