/*
 * Keeps decoded item pictures in a QCache costed in bytes, keyed by shape, path and size, and
 * decodes misses on the global thread pool. lookUp() is the one path in: a hit returns the pixmap,
 * a key already in pending_ returns nothing, and any other key is marked pending while a decode
 * starts. The decode's result is queued back to the application object's thread, stored by keep()
 * and announced with ready(path). clear() empties the cache and pending_ and bumps generation_, so
 * a decode started before it is discarded when it lands. get() and thumbnail() turn the null
 * pixmap stored for an unreadable file into no picture or the placeholder.
 */
#include "widgets/item_image_cache.h"

#include "services/cloud/cloud_service.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QThreadPool>

#include "platform/assets.h"
#include "support/picture_size.h"

namespace {

// The cost is the key's UTF-16 bytes plus a flat 64, plus width × height × bytes per pixel, with
// bytes per pixel floored at 1. For example, a 10-character key with a 120 × 120 32-bit picture
// costs 20 + 64 + 57,600 = 57,684.
qint64 bytesOf(const QString& key, const QPixmap& picture) {
    // A file that cannot be read is remembered by its key alone.
    const qint64 keyBytes = key.size() * qint64(sizeof(QChar)) + 64;
    if (picture.isNull()) return keyBytes;
    return keyBytes + qint64(picture.width()) * picture.height() * std::max(1, picture.depth() / 8);
}

// The shape prefix keeps a plain and a rounded decode of the same path and size apart, as in
// "round:/a.jpg@48" and "plain:/a.jpg@48".
QString keyOf(const QString& path, int size, bool rounded) {
    return (rounded ? QStringLiteral("round:") : QStringLiteral("plain:")) + path + QLatin1Char('@') +
           QString::number(size);
}

// A square, rounded copy of the picture, filled edge to edge.
QImage rounded(const QImage& source, int size) {
    QImage out(size, size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    // Expanding makes the shorter side equal `size`, so the square is covered; the longer side
    // overflows and is centred and clipped. For example, 200×100 at size 50 scales to 100×50 and
    // is drawn at x = -25.
    const QImage scaled = source.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, size, size), size / 6.0, size / 6.0);
    p.setClipPath(clip);
    p.drawImage(QPoint((size - scaled.width()) / 2, (size - scaled.height()) / 2), scaled);
    return out;
}

}  // namespace

ItemImageCache::ItemImageCache(QObject* parent) : QObject(parent), pictures_(kDefaultByteLimit) {
    // A download that replaced picture files: the next paint reads them again.
    connect(&CloudService::instance(), &CloudService::mediaFilesChanged, this, &ItemImageCache::clear);
}

ItemImageCache& ItemImageCache::instance() {
    // Made on first call and parented to the application object, so it is deleted along with it.
    static ItemImageCache* cache = new ItemImageCache(QCoreApplication::instance());
    return *cache;
}

void ItemImageCache::clear() {
    pictures_.clear();
    pending_.clear();
    // Decodes already running carry the old number, fail the check in their completion lambda, and
    // neither refill the cache nor emit ready().
    ++generation_;
}

// QCache drops least recently used entries once the total cost passes this limit; the floor keeps
// the limit at 1 or more.
void ItemImageCache::setByteLimit(qint64 bytes) { pictures_.setMaxCost(std::max<qint64>(bytes, 1)); }

void ItemImageCache::keep(const QString& key, const QPixmap& picture) {
    // A picture larger than the whole budget is not kept; it is decoded again when asked for.
    pictures_.insert(key, new QPixmap(picture), bytesOf(key, picture));
}

std::optional<QPixmap> ItemImageCache::lookUp(const QString& path, int size, Shape shape) {
    const bool round = shape == Shape::roundedSquare;
    const QString key = keyOf(path, size, round);
    // object() also marks the entry as recently used. A stored null pixmap is a hit as well, so an
    // unreadable file is not decoded again until it is evicted or cleared.
    if (const QPixmap* hit = pictures_.object(key)) return *hit;
    // There is one decode per key at a time; later callers get nothing until ready() fires.
    if (pending_.contains(key)) return std::nullopt;
    pending_.insert(key);
    // The pool task touches no member: it carries a guarded pointer and the generation, and both
    // are checked back on the application object's thread.
    QPointer<ItemImageCache> self(this);
    const quint64 generation = generation_;
    QThreadPool::globalInstance()->start([self, path, size, round, key, generation] {
        QImage image;
        if (QFileInfo(path).isFile()) {
            // Within a square of the size shown (twice it for a thumbnail, for sharp edges on
            // dense screens): a tall sliver must not decode tall.
            image = PictureSize::read(path, round ? QSize(size * 2, size * 2) : QSize(size, size));
            if (round && !image.isNull()) image = rounded(image, size);
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, path, key, image, generation] {
                if (!self || self->generation_ != generation) return;
                self->pending_.remove(key);
                // An unreadable file is kept as a null pixmap that costs only its key.
                self->keep(key, image.isNull() ? QPixmap() : QPixmap::fromImage(image));
                emit self->ready(path);
            },
            Qt::QueuedConnection);
    });
    return std::nullopt;
}

std::optional<QPixmap> ItemImageCache::get(const QString& path, int width) {
    if (path.isEmpty()) return std::nullopt;
    auto picture = lookUp(path, width, Shape::plain);
    if (!picture || picture->isNull()) return std::nullopt;
    return picture;
}

QPixmap ItemImageCache::thumbnail(const std::optional<QString>& path, int size) {
    if (!path || path->isEmpty()) return thumbnailPlaceholder(size);
    const auto picture = lookUp(*path, size, Shape::roundedSquare);
    if (!picture || picture->isNull()) return thumbnailPlaceholder(size);
    return *picture;
}

QPixmap ItemImageCache::thumbnailPlaceholder(int size) {
    // Unlike pictures, the placeholder is read and rounded on the calling thread. Its key has no
    // shape prefix, so it cannot meet a picture's key.
    const QString key = QStringLiteral("placeholder@") + QString::number(size);
    if (const QPixmap* hit = pictures_.object(key)) return *hit;
    QImage picture = PictureSize::read(Assets::path(QStringLiteral("assets/placeholder.jpg")), QSize(size * 2, size * 2));
    // Without the placeholder file beside the program, the drawn one.
    if (picture.isNull()) picture = placeholder(QSize(size, size), false).toImage();
    const QPixmap tile = QPixmap::fromImage(rounded(picture, size));
    keep(key, tile);
    return tile;
}

QPixmap ItemImageCache::placeholder(QSize size, bool dark) {
    // An invalid size falls back to a 1 × 1 pixmap.
    QPixmap pm(size.isValid() ? size : QSize(1, 1));
    pm.fill(dark ? QColor(0x3a, 0x3a, 0x40) : QColor(0xec, 0xee, 0xf1));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The bag is a third of the shorter side; below 6 px the tile stays plain. For 48×48, s = 16:
    // the bag is 16 × 12.8 at (16, 17.6), with a handle arc 6.4 × 8 drawn over its top as the
    // upper half of an ellipse.
    const int s = qMin(size.width(), size.height()) / 3;
    if (s < 6) return pm;
    const QRectF bag(size.width() / 2.0 - s / 2.0, size.height() / 2.0 - s / 2.0 + s * 0.1, s, s * 0.8);
    QPen pen(dark ? QColor(0x70, 0x70, 0x78) : QColor(0xb8, 0xbc, 0xc4), qMax(1.5, s / 14.0));
    p.setPen(pen);
    p.drawRoundedRect(bag, s * 0.08, s * 0.08);
    p.drawArc(QRectF(bag.center().x() - s * 0.2, bag.top() - s * 0.25, s * 0.4, s * 0.5), 0, 180 * 16);
    return pm;
}
