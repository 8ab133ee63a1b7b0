#pragma once
#include <QPixmap>
#include <QString>
#include <optional>

// Square, rounded item thumbnails, read once per path and size; an unset path or a file
// that cannot be read gives the placeholder picture.
namespace ItemPictureCache {
QPixmap thumbnail(const std::optional<QString>& path, int size);
void clear();
}  // namespace ItemPictureCache
