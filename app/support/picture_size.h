#pragma once
#include <QImage>
#include <QIODevice>
#include <QSize>
#include <QString>

// Pictures come from files anyone can put on the disk: a header may declare any size, and a
// decoder asked for it allocates it. These keep each decode to what a screen can show.
namespace PictureSize {

// Pictures whose header declares more pixels, or a longer side, are not decoded.
constexpr qint64 kMaxPixels = 50'000'000;
constexpr int kMaxSide = 20'000;

// A declared size worth decoding: known, not empty, within both limits.
bool allowed(QSize declared);
// The size to decode a picture of `full` pixels at for a place of `box`: the aspect ratio
// kept, inside the box in both dimensions, never larger than the picture, at least 1 x 1.
QSize fitting(QSize full, QSize box);
// The picture in the file decoded at fitting(its size, box), turned as its EXIF says; a null
// image when it does not read or its header declares a size that is not allowed.
QImage read(const QString& path, QSize box);
// The same for a picture already open (bytes held in memory, say).
QImage read(QIODevice* device, QSize box);
// Whether the device's bytes, whatever their file name says, are a picture whose header
// declares an allowed size and that decodes to its end: a file cut short is no picture, even
// where a decoder would fill in the rest. The bytes are read into memory; callers bound them.
bool isPicture(QIODevice* device);

}  // namespace PictureSize
