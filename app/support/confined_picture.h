#pragma once
#include <QImage>
#include <QSize>
#include <QString>
#include <optional>

// Pictures named by a stored path (a cashier's photo, the receipt logo) are read only from
// the folder they belong to: a path edited to point anywhere else, a link leading out, a
// directory, a device or pipe, or a file too large for a picture is refused before a byte of
// it is read, and what is read is decoded at the size it is shown.
namespace ConfinedPicture {

constexpr qint64 kMaxFileBytes = 10 * 1024 * 1024;

// Why the file may not be read, or none: it must be a regular file lying inside `folder` once
// links are resolved, of at most `maxBytes`.
std::optional<QString> refusal(const QString& path, const QString& folder, qint64 maxBytes = kMaxFileBytes);
// The picture decoded within `box` (see PictureSize) when it may be read and reads; a null
// image otherwise. The file is read once, never past `maxBytes`, and decoded from memory.
QImage read(const QString& path, const QString& folder, QSize box, qint64 maxBytes = kMaxFileBytes);

// A copy of a picture chosen anywhere, kept in `folder` as `baseName` plus its extension, for
// read() to find later; the copy's path, or the reason it was not made (not a readable
// picture, too large).
struct Kept {
    std::optional<QString> path;
    QString error;
};
Kept keepCopy(const QString& source, const QString& folder, const QString& baseName, qint64 maxBytes = kMaxFileBytes);

}  // namespace ConfinedPicture
