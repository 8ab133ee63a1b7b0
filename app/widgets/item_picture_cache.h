#pragma once
#include <QObject>
#include <QPixmap>
#include <QString>
#include <optional>

// Says that pictures finished decoding: lists showing thumbnails paint again.
class ItemPictureNotifier : public QObject {
    Q_OBJECT
signals:
    void ready();
};

// Square, rounded item thumbnails, read once per path and size; an unset path or a file
// that cannot be read gives the placeholder picture. A photo is decoded off the UI thread:
// until it is ready the placeholder is given and notifier() says when to paint again.
namespace ItemPictureCache {
QPixmap thumbnail(const std::optional<QString>& path, int size);
ItemPictureNotifier& notifier();
void clear();
}  // namespace ItemPictureCache
