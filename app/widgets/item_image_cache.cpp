#include "widgets/item_image_cache.h"

#include "services/cloud/cloud_service.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QThreadPool>

ItemImageCache::ItemImageCache(QObject* parent) : QObject(parent) {
    // A download that replaced picture files: the next paint reads them again.
    connect(&CloudService::instance(), &CloudService::mediaFilesChanged, this, &ItemImageCache::clear);
}

void ItemImageCache::clear() {
    pixmaps_.clear();
    failed_.clear();
}

ItemImageCache& ItemImageCache::instance() {
    static ItemImageCache* cache = new ItemImageCache(QCoreApplication::instance());
    return *cache;
}

std::optional<QPixmap> ItemImageCache::get(const QString& path, int width) {
    if (path.isEmpty()) return std::nullopt;
    const QString k = key(path, width);
    if (auto it = pixmaps_.constFind(k); it != pixmaps_.constEnd()) return *it;
    if (failed_.contains(k) || pending_.contains(k)) return std::nullopt;
    pending_.insert(k);
    QPointer<ItemImageCache> self(this);
    QThreadPool::globalInstance()->start([self, path, width, k] {
        QImage image;
        if (QFileInfo::exists(path)) {
            QImageReader reader(path);
            reader.setAutoTransform(true);
            const QSize size = reader.size();
            if (size.isValid() && size.width() > width)
                reader.setScaledSize(QSize(width, qMax(1, size.height() * width / size.width())));
            image = reader.read();
        }
        if (!self) return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, path, k, image] {
                if (!self) return;
                self->pending_.remove(k);
                if (image.isNull()) {
                    self->failed_.insert(k);
                    return;
                }
                self->pixmaps_.insert(k, QPixmap::fromImage(image));
                emit self->ready(path);
            },
            Qt::QueuedConnection);
    });
    return std::nullopt;
}

QPixmap ItemImageCache::placeholder(QSize size, bool dark) {
    QPixmap pm(size.isValid() ? size : QSize(1, 1));
    pm.fill(dark ? QColor(0x3a, 0x3a, 0x40) : QColor(0xec, 0xee, 0xf1));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const int s = qMin(size.width(), size.height()) / 3;
    if (s < 6) return pm;
    const QRectF bag(size.width() / 2.0 - s / 2.0, size.height() / 2.0 - s / 2.0 + s * 0.1, s, s * 0.8);
    QPen pen(dark ? QColor(0x70, 0x70, 0x78) : QColor(0xb8, 0xbc, 0xc4), qMax(1.5, s / 14.0));
    p.setPen(pen);
    p.drawRoundedRect(bag, s * 0.08, s * 0.08);
    p.drawArc(QRectF(bag.center().x() - s * 0.2, bag.top() - s * 0.25, s * 0.4, s * 0.5), 0, 180 * 16);
    return pm;
}
