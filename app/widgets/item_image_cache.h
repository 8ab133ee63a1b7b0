#pragma once
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <optional>

// Item pictures decoded off the UI thread at a reduced width and kept for the next paint.
// get() answers at once: the picture when ready, none while it is being decoded (then
// ready() tells when to paint again) or when the file cannot be read.
class ItemImageCache : public QObject {
    Q_OBJECT
public:
    static ItemImageCache& instance();

    std::optional<QPixmap> get(const QString& path, int width);
    // The picture drawn for an item without one: a soft grey tile with a bag outline.
    static QPixmap placeholder(QSize size, bool dark);
    // Forgets every decoded picture.
    void clear();

signals:
    void ready(const QString& path);

private:
    explicit ItemImageCache(QObject* parent = nullptr);
    QString key(const QString& path, int width) const { return path + QLatin1Char('@') + QString::number(width); }

    QHash<QString, QPixmap> pixmaps_;
    QSet<QString> pending_;
    QSet<QString> failed_;
};
