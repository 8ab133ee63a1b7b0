/*
 * Decodes pictures on the global thread pool and keeps them in a cost-limited QCache. get answers
 * from the cache, marks a miss as pending and starts a single decode for it. The result is posted
 * back to the application object's thread, stored and announced through ready. clear bumps
 * generation_, so decodes already running are dropped.
 */
#include "widgets/confined_picture_cache.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

#include "support/confined_picture.h"

ConfinedPictureCache::ConfinedPictureCache(QObject* parent) : QObject(parent), pictures_(kByteLimit) {}

ConfinedPictureCache& ConfinedPictureCache::instance() {
    static ConfinedPictureCache* cache = new ConfinedPictureCache(QCoreApplication::instance());
    return *cache;
}

void ConfinedPictureCache::clear() {
    pictures_.clear();
    pending_.clear();
    ++generation_;
}

std::optional<QImage> ConfinedPictureCache::get(const QString& path, const QString& folder, QSize box) {
    if (path.isEmpty()) return QImage();
    // A file replaced under the same name is read again.
    const QFileInfo info(path);
    // Example: /a/p.png in a 64x64 box, modified at 1000 ms and 5000 bytes long, gives
    // "/a/p.png@64x64:1000:5000".
    const QString key = QStringLiteral("%1@%2x%3:%4:%5")
                            .arg(path)
                            .arg(box.width())
                            .arg(box.height())
                            .arg(info.lastModified().toMSecsSinceEpoch())
                            .arg(info.size());
    if (const QImage* hit = pictures_.object(key)) return *hit;
    if (pending_.contains(key)) return std::nullopt;
    pending_.insert(key);
    QPointer<ConfinedPictureCache> self(this);
    const quint64 generation = generation_;
    QThreadPool::globalInstance()->start([self, path, folder, box, key, generation] {
        const QImage image = ConfinedPicture::read(path, folder, box);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, path, key, image, generation] {
                if (!self || self->generation_ != generation) return;
                self->pending_.remove(key);
                // The cost is the pixel bytes (at least 1, even for a null image) plus two bytes
                // per key character, counted against kByteLimit.
                self->pictures_.insert(key, new QImage(image), std::max<qint64>(image.sizeInBytes(), 1) + key.size() * 2);
                emit self->ready(path);
            },
            Qt::QueuedConnection);
    });
    return std::nullopt;
}
