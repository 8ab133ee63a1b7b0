#include "widgets/item_picture_cache.h"

#include <QCache>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QThreadPool>

#include "platform/assets.h"
#include "support/picture_size.h"

namespace {

QCache<QString, QPixmap>& cache() {
    static QCache<QString, QPixmap> c(400);
    return c;
}

// Pictures being decoded, by cache key.
QSet<QString>& pending() {
    static QSet<QString> p;
    return p;
}

// A square, rounded copy of the picture; a plain grey tile when there is none.
QImage rounded(const QImage& source, int size) {
    QImage out(size, size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    if (source.isNull()) {
        // No placeholder file beside the program.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xEC, 0xEF, 0xF1));
        p.drawRoundedRect(QRectF(0, 0, size, size), size / 6.0, size / 6.0);
        p.setBrush(QColor(0xB0, 0xBE, 0xC5));
        p.drawRoundedRect(QRectF(size * 0.28, size * 0.3, size * 0.44, size * 0.4), 3, 3);
        return out;
    }
    const QImage scaled = source.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, size, size), size / 6.0, size / 6.0);
    p.setClipPath(clip);
    p.drawImage(QPoint((size - scaled.width()) / 2, (size - scaled.height()) / 2), scaled);
    return out;
}

QImage readScaled(const QString& file, int size) {
    // Decoding at the shown size keeps large camera photos cheap; a picture whose header asks
    // for too much is not decoded at all.
    return PictureSize::read(file, QSize(size * 2, size * 2));
}

}  // namespace

namespace ItemPictureCache {

ItemPictureNotifier& notifier() {
    static ItemPictureNotifier n;
    return n;
}

QPixmap thumbnail(const std::optional<QString>& path, int size) {
    const QString placeholderKey = QStringLiteral(":placeholder@") + QString::number(size);
    const auto placeholder = [&] {
        if (auto* hit = cache().object(placeholderKey)) return *hit;
        auto* pixmap = new QPixmap(QPixmap::fromImage(
            rounded(readScaled(Assets::path(QStringLiteral("assets/placeholder.jpg")), size), size)));
        cache().insert(placeholderKey, pixmap);
        return *pixmap;
    };
    if (!path || path->isEmpty()) return placeholder();
    const QString key = *path + QLatin1Char('@') + QString::number(size);
    if (auto* hit = cache().object(key)) return *hit;
    // Photos are decoded off the UI thread, so a list scrolled onto many of them keeps its
    // frames short; the placeholder stands in until then.
    if (!pending().contains(key)) {
        pending().insert(key);
        ItemPictureNotifier* back = &notifier();  // made here, on the UI thread
        QThreadPool::globalInstance()->start([key, file = *path, size, back] {
            const QImage image = readScaled(file, size);
            const QImage picture = image.isNull() ? QImage() : rounded(image, size);
            QMetaObject::invokeMethod(
                back,
                [key, picture, size] {
                    pending().remove(key);
                    // A file that cannot be read keeps showing the placeholder.
                    cache().insert(key, new QPixmap(picture.isNull() ? thumbnail(std::nullopt, size)
                                                                     : QPixmap::fromImage(picture)));
                    emit notifier().ready();
                },
                Qt::QueuedConnection);
        });
    }
    return placeholder();
}

void clear() { cache().clear(); }

}  // namespace ItemPictureCache
