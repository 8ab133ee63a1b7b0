#pragma once
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <iterator>
#include <vector>

// Helpers shared by the implementation files of InventoryProvider.
namespace inventorydetail {

template <typename T>
QList<T> toList(std::vector<T>&& v) {
    return QList<T>(std::make_move_iterator(v.begin()), std::make_move_iterator(v.end()));
}
template <typename T>
QList<T> toList(QList<T>&& v) {
    return std::move(v);
}

// Whether the file exists and its canonical path lies inside the folder (links resolved).
inline bool isFileInFolder(const QString& path, const QString& folder) {
    const QFileInfo file(path);
    if (!file.isFile()) return false;
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QString canonical = file.canonicalFilePath();
    return !root.isEmpty() && canonical.startsWith(root + QLatin1Char('/'));
}

}  // namespace inventorydetail
