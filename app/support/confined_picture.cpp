/*
 * Checks whether a stored picture path may be read and reads it, or copies a chosen picture into
 * its folder. refusal() resolves links on both the path and the folder and checks containment,
 * then fileRefusal() checks type and size. read() repeats these checks and reads the resolved path
 * through boundedBytes(), decoding from an in-memory buffer. keepCopy() applies the file and size
 * checks to the source, checks that its bytes are a picture, then writes them into the folder.
 */
#include "support/confined_picture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "support/picture_size.h"

namespace ConfinedPicture {

namespace {

// The file's bytes when it is a regular file of at most maxBytes; read once, so a file that
// grows or is swapped after the checks still gives at most maxBytes.
std::optional<QByteArray> boundedBytes(const QString& path, qint64 maxBytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // Asking for one byte more than allowed tells a file at the limit from a larger one: with
    // maxBytes 10, reading 10 bytes fits and 11 is refused.
    QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes) return std::nullopt;
    return bytes;
}

std::optional<QString> fileRefusal(const QFileInfo& info, qint64 maxBytes) {
    if (!info.exists()) return QStringLiteral("The picture file is missing");
    if (!info.isFile()) return QStringLiteral("Not a picture file");
    if (info.size() > maxBytes) return QStringLiteral("The picture file is too large");
    return std::nullopt;
}

}  // namespace

std::optional<QString> refusal(const QString& path, const QString& folder, qint64 maxBytes) {
    if (path.isEmpty()) return QStringLiteral("No picture");
    const QFileInfo info(path);
    if (!info.exists()) return QStringLiteral("The picture file is missing");
    // Links resolved on both sides: a link in the folder that leads out is out.
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QString canonical = info.canonicalFilePath();
    // The added slash stops a sibling such as /pics-old from matching the root /pics, and refuses
    // the folder itself.
    if (root.isEmpty() || canonical.isEmpty() || !canonical.startsWith(root + QLatin1Char('/')))
        return QStringLiteral("The picture is not in its folder");
    return fileRefusal(QFileInfo(canonical), maxBytes);
}

QImage read(const QString& path, const QString& folder, QSize box, qint64 maxBytes) {
    if (refusal(path, folder, maxBytes)) return {};
    // Reads through the resolved path that refusal() checked rather than through the stored name.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const auto bytes = boundedBytes(canonical, maxBytes);
    if (!bytes) return {};
    QBuffer buffer;
    buffer.setData(*bytes);
    buffer.open(QIODevice::ReadOnly);
    return PictureSize::read(&buffer, box);
}

Kept keepCopy(const QString& source, const QString& folder, const QString& baseName, qint64 maxBytes) {
    const QFileInfo info(source);
    // When the source cannot be resolved, the plain path is checked instead, so a missing file
    // still gets the "missing" reason.
    if (const auto why = fileRefusal(QFileInfo(info.canonicalFilePath().isEmpty() ? source : info.canonicalFilePath()), maxBytes))
        return {std::nullopt, *why};
    const auto bytes = boundedBytes(source, maxBytes);
    if (!bytes) return {std::nullopt, QStringLiteral("The picture file could not be read")};
    QBuffer buffer;
    buffer.setData(*bytes);
    buffer.open(QIODevice::ReadOnly);
    if (!PictureSize::isPicture(&buffer)) return {std::nullopt, QStringLiteral("Not a picture")};

    if (!QDir().mkpath(folder)) return {std::nullopt, QStringLiteral("The picture folder could not be made")};
    // The extension is kept lower-cased, so Photo.PNG becomes baseName.png; a source without one
    // gives a copy without an extension.
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix().toLower();
    const QString target = QDir(folder).filePath(baseName + suffix);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves any earlier copy as it was.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(*bytes) != bytes->size() || !out.commit())
        return {std::nullopt, QStringLiteral("The picture could not be saved: ") + out.errorString()};
    return {target, {}};
}

}  // namespace ConfinedPicture
