/*
 * Tests ConfinedPicture, which reads pictures only from inside a given folder and keeps copies of
 * chosen pictures there. The fixture builds, in a temporary folder, the picture folder "logos", a
 * separate "elsewhere", and a "logos_not" whose name begins with the folder's name, so a plain
 * prefix comparison of path text would be caught. The first test runs refusal and read over the
 * same cases and expects them to agree. The second checks that keepCopy stores a valid picture
 * under a fixed name and, for sources that are not whole pictures or break a rule, returns an
 * error and leaves no file behind.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "support/confined_picture.h"

namespace {

// A folder of pictures and, beside it, places a stored path may point to instead.
struct ConfinedPictureTest : ::testing::Test {
    QTemporaryDir root;
    QString folder = root.filePath("logos");
    ConfinedPictureTest() {
        QDir().mkpath(folder);
        QDir().mkpath(root.filePath("elsewhere"));
        QDir().mkpath(root.filePath("logos_not"));
    }
    QString in(const QString& name) const { return QDir(folder).filePath(name); }
    // Writes a solid image of the given size and returns its path, so one call both creates and
    // names a file. The default 400×300 gives the 4:3 shape that the size checks rely on.
    QString picture(const QString& path, QSize size = {400, 300}) const {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        EXPECT_TRUE(image.save(path));
        return path;
    }
};

}  // namespace

TEST_F(ConfinedPictureTest, OnlyRegularFilesOfBoundedSizeInsideTheFolderAreRead) {
    picture(in("good.png"));
    picture(root.filePath("elsewhere/outside.png"));
    picture(root.filePath("logos_not/neighbour.png"));
    QDir().mkpath(in("a_folder.png"));
    ASSERT_TRUE(QFile::link(root.filePath("elsewhere/outside.png"), in("link_out.png")));
    ASSERT_TRUE(QFile::link(in("good.png"), in("link_in.png")));
    ASSERT_TRUE(QFile::link(root.filePath("elsewhere"), in("folder_link")));
    // A named pipe is a path that exists but is neither a regular file nor a folder.
    ASSERT_EQ(::mkfifo(in("pipe.png").toLocal8Bit().constData(), 0600), 0);
    // Most cases use the good picture's exact size as the limit. That picture is read, and the
    // case with one byte less is refused, so a file of exactly the limit passes.
    const qint64 goodBytes = QFileInfo(in("good.png")).size();

    struct Case {
        const char* what;
        QString path;
        qint64 maxBytes;
        bool read;
    } const cases[] = {
        {"a picture in the folder", in("good.png"), goodBytes, true},
        {"a link to a picture in the folder", in("link_in.png"), goodBytes, true},
        {"a file outside the folder", root.filePath("elsewhere/outside.png"), goodBytes, false},
        {"a way out through ..", in("../elsewhere/outside.png"), goodBytes, false},
        {"a folder whose name starts like it", root.filePath("logos_not/neighbour.png"), goodBytes, false},
        {"a link in the folder leading out", in("link_out.png"), goodBytes, false},
        {"through a linked folder", in("folder_link/outside.png"), goodBytes, false},
        {"a directory", in("a_folder.png"), goodBytes, false},
        {"a pipe", in("pipe.png"), goodBytes, false},
        {"a file one byte too large", in("good.png"), goodBytes - 1, false},
        {"a missing file", in("gone.png"), goodBytes, false},
        {"no path", QString(), goodBytes, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // refusal returns a reason when a path is refused and nothing when it may be read, so both
        // calls must agree for every case.
        EXPECT_EQ(!ConfinedPicture::refusal(c.path, folder, c.maxBytes).has_value(), c.read);
        // Asked for 140×140, a 400×300 picture scales to keep its shape: 140/400 = 0.35, and 300 ×
        // 0.35 = 105, giving 140×105.
        const QImage image = ConfinedPicture::read(c.path, folder, QSize(140, 140), c.maxBytes);
        EXPECT_EQ(!image.isNull(), c.read);
        // Decoded at the size shown, not at the size stored.
        if (c.read) { EXPECT_EQ(image.size(), QSize(140, 105)); }
    }
}

TEST_F(ConfinedPictureTest, APictureChosenAnywhereIsKeptAsACopyInTheFolder) {
    // The source lies outside the folder and has spaces and an upper-case extension. The kept copy
    // is named from the given base, "logo", with a lower-case .png.
    const QString chosen = picture(root.filePath("elsewhere/Shop Logo.PNG"));
    QFile junk(root.filePath("elsewhere/notes.png"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture");
    junk.close();

    // Pictures cut short: their headers read, the rest does not (or reads as grey).
    auto cut = [&](const char* name, const char* format) {
        QImage image(240, 180, QImage::Format_RGB32);
        for (int y = 0; y < 180; ++y)
            for (int x = 0; x < 240; ++x) image.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, x * y % 256));
        const QString path = root.filePath(QStringLiteral("elsewhere/") + name);
        EXPECT_TRUE(image.save(path, format));
        QFile file(path);
        EXPECT_TRUE(file.resize(file.size() / 2));
        return path;
    };
    const QString cutPng = cut("cut.png", "PNG");
    const QString cutJpeg = cut("cut.jpg", "JPEG");

    const auto kept = ConfinedPicture::keepCopy(chosen, folder, "logo");
    // path is set only on success; on failure, error carries the message that is streamed here.
    ASSERT_TRUE(kept.path) << kept.error.toStdString();
    EXPECT_EQ(*kept.path, in("logo.png"));
    // The 400×300 copy, read at 256×256, scales by 0.64 to 256×192, which shows the kept file is
    // the whole picture.
    EXPECT_EQ(ConfinedPicture::read(*kept.path, folder, QSize(256, 256)).size(), QSize(256, 192));

    // Each source is refused under its own limit. The "too large" case reuses the valid chosen
    // picture with a 100-byte limit, so only the size check can refuse it.
    struct Refused {
        const char* what;
        QString source;
        qint64 maxBytes;
    } const refused[] = {
        {"not a picture", junk.fileName(), ConfinedPicture::kMaxFileBytes},
        {"a PNG cut in half", cutPng, ConfinedPicture::kMaxFileBytes},
        {"a JPEG cut in half", cutJpeg, ConfinedPicture::kMaxFileBytes},
        {"a directory", root.filePath("elsewhere"), ConfinedPicture::kMaxFileBytes},
        {"too large", chosen, 100},
        {"missing", root.filePath("elsewhere/gone.png"), ConfinedPicture::kMaxFileBytes},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        // A fresh name, "other", lets the check below catch a file left behind by a refused copy,
        // whatever its extension.
        const auto copy = ConfinedPicture::keepCopy(r.source, folder, "other", r.maxBytes);
        EXPECT_FALSE(copy.path);
        EXPECT_FALSE(copy.error.isEmpty());
        EXPECT_TRUE(QDir(folder).entryList({"other.*"}).isEmpty());
    }
}
