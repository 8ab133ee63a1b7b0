#pragma once
#include <QCache>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <optional>

// The one store of decoded item pictures, for the till's cards and lines and the back
// office's thumbnails. Pictures are decoded off the UI thread at the size shown and kept
// within a budget of bytes: the least recently used go first, however many items a shop
// has. get() and thumbnail() answer at once; ready() says when a decode has finished.
class ItemImageCache : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kDefaultByteLimit = 64ll * 1024 * 1024;

    static ItemImageCache& instance();

    // The picture within a square of `width`: none while it is being decoded or when the
    // file cannot be read.
    std::optional<QPixmap> get(const QString& path, int width);
    // A square, rounded thumbnail of `size`; the placeholder for an unset path, while the
    // picture is being decoded, or when the file cannot be read.
    QPixmap thumbnail(const std::optional<QString>& path, int size);
    // The picture drawn for an item without one: a soft grey tile with a bag outline.
    static QPixmap placeholder(QSize size, bool dark);

    // Forgets every decoded picture; decodes still running are dropped when they finish.
    void clear();
    // The budget, and what the kept pictures take (pixels for a picture, the key for a file
    // that could not be read).
    void setByteLimit(qint64 bytes);
    qint64 byteLimit() const { return pictures_.maxCost(); }
    qint64 bytesHeld() const { return pictures_.totalCost(); }

signals:
    // A decode of the file finished, read or not: paint it again.
    void ready(const QString& path);

private:
    enum class Shape { plain, roundedSquare };
    explicit ItemImageCache(QObject* parent = nullptr);
    // The decoded picture (null when unreadable), or none when it is not decoded yet.
    std::optional<QPixmap> lookUp(const QString& path, int size, Shape shape);
    QPixmap thumbnailPlaceholder(int size);
    void keep(const QString& key, const QPixmap& picture);

    QCache<QString, QPixmap> pictures_;
    QSet<QString> pending_;
    quint64 generation_ = 0;
};
