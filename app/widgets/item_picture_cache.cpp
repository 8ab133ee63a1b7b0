#include "widgets/item_picture_cache.h"

#include <QCache>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include "platform/assets.h"

namespace {

QCache<QString, QPixmap>& cache() {
    static QCache<QString, QPixmap> c(400);
    return c;
}

QPixmap rounded(const QImage& source, int size) {
    QPixmap out(size, size);
    out.fill(Qt::transparent);
    if (source.isNull()) {
        // No placeholder file beside the program: a plain grey tile.
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xEC, 0xEF, 0xF1));
        p.drawRoundedRect(QRectF(0, 0, size, size), size / 6.0, size / 6.0);
        p.setBrush(QColor(0xB0, 0xBE, 0xC5));
        p.drawRoundedRect(QRectF(size * 0.28, size * 0.3, size * 0.44, size * 0.4), 3, 3);
        return out;
    }
    const QImage scaled = source.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, size, size), size / 6.0, size / 6.0);
    p.setClipPath(clip);
    p.drawImage(QPoint((size - scaled.width()) / 2, (size - scaled.height()) / 2), scaled);
    return out;
}

QImage readScaled(const QString& file, int size) {
    QImageReader reader(file);
    const QSize full = reader.size();
    // Decoding at the shown size keeps large camera photos cheap.
    if (full.isValid() && (full.width() > size * 2 || full.height() > size * 2)) {
        reader.setScaledSize(full.scaled(size * 2, size * 2, Qt::KeepAspectRatioByExpanding));
    }
    return reader.read();
}

}  // namespace

namespace ItemPictureCache {

QPixmap thumbnail(const std::optional<QString>& path, int size) {
    const bool own = path && !path->isEmpty() && QFileInfo::exists(*path);
    const QString key = (own ? *path : QStringLiteral(":placeholder")) + QLatin1Char('@') + QString::number(size);
    if (auto* hit = cache().object(key)) return *hit;
    QImage image;
    if (own) image = readScaled(*path, size);
    if (image.isNull()) image = readScaled(Assets::path(QStringLiteral("assets/placeholder.jpg")), size);
    auto* pixmap = new QPixmap(rounded(image, size));
    cache().insert(key, pixmap);
    return *pixmap;
}

void clear() { cache().clear(); }

}  // namespace ItemPictureCache
