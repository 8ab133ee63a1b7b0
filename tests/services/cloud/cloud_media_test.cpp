// Item pictures and advert files of a download.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QtEndian>

#include "cloud_fixture.h"
#include "platform/app_paths.h"
#include "testlib/memory_cap.h"

namespace {

// A small picture of its own for each n.
QByteArray png(int n) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(qRgb(n * 37 % 256, n * 91 % 256, n * 13 % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A picture with detail in every block, so that a cut lands inside its coded data.
QByteArray photo(const char* format, QSize size = {240, 180}) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) image.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, x * y % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

quint32 crc32(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A valid PNG whose header declares width x height: what a decoder would allocate for.
QByteArray pngDeclaring(quint32 width, quint32 height) {
    QByteArray bytes = png(1);
    // Signature (8), IHDR length (4), "IHDR" (4), then width and height; the chunk's CRC follows its 13 bytes.
    qToBigEndian(width, bytes.data() + 16);
    qToBigEndian(height, bytes.data() + 20);
    qToBigEndian(crc32(bytes.mid(12, 17)), bytes.data() + 29);
    return bytes;
}

struct MediaTest : CloudFixture {
    MediaTest() { link(); }
    QString pictures() { return QDir(AppPaths::documentsDir()).filePath("item_images"); }
    QString adverts() { return QDir(AppPaths::documentsDir()).filePath("ads_media"); }
    QString download(bool force = false) { return runTask(service._performDownlinkInternal(force)); }
    QByteArray read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void write(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    int mediaFetches() { return int(cloud.actions().filter(QRegularExpression("^GET /(uploads|ads)/")).size()); }
};

}  // namespace

TEST_F(MediaTest, PicturesArriveAndCurrentOnesAreNotFetchedAgain) {
    cloud.media.insert("uploads/items/beef.png", png(1));
    cloud.pullData = parseJson(QByteArray(R"({"items":[{"code":"A100","local_id":5,"name":"Beef","imagePath":"/uploads/items/beef.png"}]})"));
    EXPECT_EQ(download(), "Successfully synchronized data and 1 product images.");
    const QString path = QDir(pictures()).filePath("beef.png");
    EXPECT_EQ(read(path), png(1));
    EXPECT_EQ(row("SELECT imagePath, remoteImagePath FROM items WHERE id = 5"),
              (Json{{"imagePath", str(path)}, {"remoteImagePath", "/uploads/items/beef.png"}}));
    EXPECT_EQ(cloud.actions().filter("GET /uploads/items/beef.png").size(), 1);
    EXPECT_TRUE(QDir(pictures()).entryList(QDir::Files).contains("beef.png"));
    EXPECT_EQ(QDir(pictures()).entryList(QDir::Files).size(), 1);  // no temporary file left behind

    cloud.media.insert("uploads/items/beef.png", png(2));
    EXPECT_EQ(download(), "Successfully synchronized data and 1 product images.");
    EXPECT_EQ(mediaFetches(), 1);
    EXPECT_EQ(read(path), png(1));
    download(true);
    EXPECT_EQ(mediaFetches(), 2);
    EXPECT_EQ(read(path), png(2));
}

TEST_F(MediaTest, AMovedPictureReplacesTheOldFileWhenNothingElseShowsIt) {
    cloud.media.insert("uploads/old.png", png(1));
    cloud.media.insert("uploads/new.png", png(2));
    cloud.pullData = parseJson(QByteArray(R"({"items":[{"code":"A100","local_id":5,"imagePath":"uploads/old.png"},
                                                      {"code":"B200","local_id":6,"imagePath":"uploads/old.png"}]})"));
    download();
    const QString oldPath = QDir(pictures()).filePath("old.png");
    ASSERT_TRUE(QFileInfo::exists(oldPath));

    // A100 moves; B200 still shows the old file, so it stays.
    cloud.pullData["items"][0]["imagePath"] = "uploads/new.png";
    download();
    EXPECT_EQ(row("SELECT imagePath FROM items WHERE id = 5")["imagePath"], str(QDir(pictures()).filePath("new.png")));
    EXPECT_TRUE(QFileInfo::exists(oldPath));
    cloud.pullData["items"][1]["imagePath"] = "uploads/new.png";
    download();
    EXPECT_FALSE(QFileInfo::exists(oldPath));
}

TEST_F(MediaTest, UnfetchablePicturesKeepTheOldOneAndStillCount) {
    const QString old = QDir(pictures()).filePath("kept.png");
    write(old, "KEPT");
    addItem(5, "A100", 50, 1, 1);
    sql().execute("UPDATE items SET imagePath = ?, remoteImagePath = 'uploads/gone.png' WHERE id = 5", {old});
    cloud.media.insert("uploads/big.png", QByteArray(int(CloudService::kMaxPictureBytes) + 1, 'x'));
    cloud.pullData = parseJson(QByteArray(R"({"items":[
        {"code":"A100","imagePath":"uploads/missing.png"},
        {"code":"B200","local_id":6,"imagePath":"uploads/big.png"},
        {"code":"C300","local_id":7,"imagePath":"uploads/../.."},
        {"code":"D400","local_id":8,"imagePath":"uploads/bad name.png"},
        {"code":"E500","local_id":9,"imagePath":"uploads/.."}]})"));
    EXPECT_EQ(download(), "Successfully synchronized data and 0 product images.");
    EXPECT_EQ(row("SELECT imagePath FROM items WHERE id = 5")["imagePath"], str(old));
    EXPECT_EQ(read(old), "KEPT");
    EXPECT_TRUE(statuses.contains("Downloading Media (5/5)..."));
    EXPECT_EQ(QDir(pictures()).entryList(QDir::Files), QStringList{"kept.png"});
    EXPECT_EQ(mediaFetches(), 2);  // the names that are no plain file names were never asked for
}

TEST_F(MediaTest, TwelvePicturesGoInGroupsOfFive) {
    Json items = Json::array();
    for (int i = 1; i <= 12; ++i) {
        const std::string name = "p" + std::to_string(i) + ".png";
        cloud.media.insert(QString::fromStdString("uploads/" + name), png(i));
        items.push_back(Json{{"code", "C" + std::to_string(i)}, {"local_id", i}, {"imagePath", "uploads/" + name}});
    }
    cloud.pullData = Json{{"items", items}};
    std::vector<double> progress;
    QObject listening;  // ends with this test, not with work still running after it
    QObject::connect(&service, &CloudService::syncProgressChanged, &listening, [&](double p) { progress.push_back(p); });
    EXPECT_EQ(download(), "Successfully synchronized data and 12 product images.");
    const QStringList media = statuses.filter("Downloading Media");
    ASSERT_EQ(media.size(), 12);
    EXPECT_EQ(media.first(), "Downloading Media (1/12)...");
    EXPECT_EQ(media.last(), "Downloading Media (12/12)...");
    EXPECT_EQ(progress.back(), 1.0);
}

TEST_F(MediaTest, TheCloudsAdvertListDecidesWhichAdvertFilesStay) {
    write(QDir(adverts()).filePath("old_promo.mp4"), "OLD");
    write(QDir(adverts()).filePath("keep.jpg"), "KEEP");
    write(env.path("outside.txt"), "OUTSIDE");
    QFile::link(env.path("outside.txt"), QDir(adverts()).filePath("link.txt"));
    QDir().mkpath(QDir(adverts()).filePath("sub"));
    cloud.media.insert("ads/new.jpg", "NEW");
    cloud.pullData = parseJson(QByteArray(R"({"items":[],"adverts":[{"media_path":"ads/keep.jpg"},{"media_path":"/ads/new.jpg"},
                                                                   {"media_path":"ads/missing.jpg"}]})"));
    ConsoleCapture console;
    download();
    const QStringList files = QDir(adverts()).entryList(QDir::Files | QDir::System | QDir::Hidden);
    EXPECT_TRUE(files.contains("keep.jpg"));
    EXPECT_TRUE(files.contains("new.jpg"));
    EXPECT_FALSE(files.contains("old_promo.mp4"));
    EXPECT_TRUE(files.contains("link.txt"));  // only regular files are removed
    EXPECT_EQ(read(env.path("outside.txt")), "OUTSIDE");
    EXPECT_TRUE(QFileInfo(QDir(adverts()).filePath("sub")).isDir());
    EXPECT_EQ(console.startingWith("CloudService: Deleting orphan ad media: ").size(), 1);
    const Json list = parseJson(*DatabaseService::instance().getSystemConfig("ad_images_list"));
    EXPECT_EQ(list.size(), 2u);

    // A reply without adverts empties the list and the folder's regular files.
    cloud.pullData.erase("adverts");
    download();
    EXPECT_EQ(DatabaseService::instance().getSystemConfig("ad_images_list"), "[]");
    EXPECT_FALSE(QFileInfo::exists(QDir(adverts()).filePath("keep.jpg")));
}

TEST_F(MediaTest, MediaComeFromTheSiteRootOfTheSameHost) {
    struct Case {
        const char* base;
        const char* root;
    };
    const Case cases[] = {
        {"https://shop.example/api", "https://shop.example"},
        {"https://shop.example/backend/api", "https://shop.example"},
        {"https://api.shop.example/api", "https://api.shop.example"},
        {"https://backend.example/v2/api", "https://backend.example/v2"},
        {"http://127.0.0.1:8080/api/", "http://127.0.0.1:8080"},
    };
    for (const Case& c : cases) EXPECT_EQ(CloudService::mediaBaseUrl(c.base), c.root) << c.base;

    cloud.media.insert("uploads/a.png", png(1));
    cloud.pullData = parseJson(QByteArray(R"({"items":[{"code":"A100","local_id":5,"imagePath":"/uploads/a.png"}]})"));
    download();
    EXPECT_EQ(cloud.actions().filter("GET ").value(0), "GET /uploads/a.png");
}

// A picture reply that is no picture, one cut short, or one too large to show, must not take the place of
// the item's picture: neither at a new cloud path nor when media are fetched again.
TEST_F(MediaTest, APictureReplyThatIsNoPictureLeavesTheItemsPicture) {
    struct Case {
        const char* name;
        FakeHttpServer::Reply reply;
    };
    auto bytes = [](const QByteArray& body, const QByteArray& type = "image/png") {
        FakeHttpServer::Reply r = FakeHttpServer::json(body);
        r.contentType = type;
        return r;
    };
    const Case cases[] = {
        {"an error page served with 200", FakeHttpServer::html(200)},
        {"a 40,000 x 40,000 PNG", bytes(pngDeclaring(40000, 40000))},
        {"a PNG of 20,001 x 1", bytes(pngDeclaring(20001, 1))},
        {"an empty body", bytes("")},
        {"JSON", FakeHttpServer::json(R"({"success":false,"message":"Not found"})")},
        // Cut short with a clean reply: the decoders read the header, one even fills in the rest.
        {"a PNG cut in half", bytes(photo("PNG").left(photo("PNG").size() / 2))},
        {"a JPEG cut in half", bytes(photo("JPEG").left(photo("JPEG").size() / 2), "image/jpeg")},
        {"a JPEG cut before its end marker", bytes(photo("JPEG").chopped(2), "image/jpeg")},
        {"garbage behind a PNG header", bytes(photo("PNG").left(33) + QByteArray(4000, 'x'))},
    };
    const QString old = QDir(pictures()).filePath("old.png");
    for (const Case& c : cases) {
        write(old, png(7));
        sql().execute("DELETE FROM items");
        addItem(5, "A100", 50, 1, 1);
        sql().execute("UPDATE items SET imagePath = ?, remoteImagePath = 'uploads/old.png' WHERE id = 5", {old});
        cloud.mediaReplies.insert("uploads/old.png", c.reply);
        cloud.mediaReplies.insert("uploads/new.png", c.reply);
        statuses.clear();

        // Fetched again by the MEDIA action (the picture stays the item's), then moved to a new cloud path.
        for (const char* remote : {"uploads/old.png", "uploads/new.png"}) {
            cloud.pullData = Json{{"items", Json::array({Json{{"code", "A100"}, {"local_id", 5}, {"imagePath", remote}}})}};
            const int kept = QString(remote) == "uploads/old.png" ? 1 : 0;
            EXPECT_EQ(download(true), QStringLiteral("Successfully synchronized data and %1 product images.").arg(kept))
                << c.name << " " << remote;
            EXPECT_EQ(row("SELECT imagePath FROM items WHERE id = 5")["imagePath"], str(old)) << c.name << " " << remote;
            EXPECT_EQ(read(old), png(7)) << c.name << " " << remote;
            EXPECT_EQ(QDir(pictures()).entryList(QDir::Files | QDir::Hidden), QStringList{"old.png"}) << c.name;
        }
        EXPECT_EQ(statuses.filter("Downloading Media (1/1)...").size(), 2) << c.name;  // counted all the same
    }

    // A whole picture still takes the place of the old one.
    cloud.mediaReplies.clear();
    cloud.media.insert("uploads/new.png", png(8));
    EXPECT_EQ(download(true), "Successfully synchronized data and 1 product images.");
    EXPECT_EQ(read(QDir(pictures()).filePath("new.png")), png(8));
    EXPECT_FALSE(QFileInfo::exists(old));
    const std::pair<const char*, QByteArray> whole[] = {{"uploads/photo.png", photo("PNG")},
                                                        {"uploads/photo.jpg", photo("JPEG")},
                                                        {"uploads/big.jpg", photo("JPEG", {1600, 1200})}};
    for (const auto& [remote, picture] : whole) {
        cloud.media.insert(remote, picture);
        cloud.pullData = Json{{"items", Json::array({Json{{"code", "A100"}, {"local_id", 5}, {"imagePath", remote}}})}};
        EXPECT_EQ(download(), "Successfully synchronized data and 1 product images.") << remote;
        const QString path = QDir(pictures()).filePath(QFileInfo(remote).fileName());
        EXPECT_EQ(read(path), picture) << remote;
        EXPECT_EQ(row("SELECT imagePath FROM items WHERE id = 5")["imagePath"], str(path)) << remote;
    }
}

// Links planted in the media folders, or in their place, lead out of them: a file is never
// written through one.
TEST_F(MediaTest, PlantedLinksAreReplacedNeverWrittenThrough) {
    const QString outside = env.path("outside.txt");
    write(outside, "OUTSIDE");
    cloud.media.insert("uploads/items/beef.png", png(1));
    cloud.media.insert("ads/promo.mp4", "PROMO");
    cloud.pullData = parseJson(QByteArray(R"({"items":[{"code":"A100","local_id":5,"imagePath":"/uploads/items/beef.png"}],
                                             "adverts":[{"media_path":"ads/promo.mp4"}]})"));
    QDir().mkpath(pictures());
    QDir().mkpath(adverts());
    const QString picture = QDir(pictures()).filePath("beef.png");
    const QString advert = QDir(adverts()).filePath("promo.mp4");
    ASSERT_TRUE(QFile::link(outside, picture));
    ASSERT_TRUE(QFile::link(outside, advert));

    // Forced, as the MEDIA action does: the advert's link would otherwise count as its file.
    EXPECT_EQ(download(true), "Successfully synchronized data and 1 product images.");
    EXPECT_EQ(read(outside), "OUTSIDE");
    EXPECT_FALSE(QFileInfo(picture).isSymLink());
    EXPECT_EQ(read(picture), png(1));
    EXPECT_FALSE(QFileInfo(advert).isSymLink());
    EXPECT_EQ(read(advert), "PROMO");

    // Without forcing, a link where a current file should be is no current file.
    QFile::remove(advert);
    ASSERT_TRUE(QFile::link(outside, advert));
    download();
    EXPECT_FALSE(QFileInfo(advert).isSymLink());
    EXPECT_EQ(read(outside), "OUTSIDE");

    // A picture folder that is a link to another place gets nothing; the item keeps no picture.
    const QString elsewhere = env.path("elsewhere");
    QDir().mkpath(elsewhere);
    QDir(pictures()).removeRecursively();
    ASSERT_TRUE(QFile::link(elsewhere, pictures()));
    sql().execute("UPDATE items SET imagePath = NULL, remoteImagePath = NULL");
    EXPECT_EQ(download(true), "Successfully synchronized data and 0 product images.");
    EXPECT_TRUE(QDir(elsewhere).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(row("SELECT imagePath FROM items WHERE id = 5")["imagePath"].is_null());
}

// Adverts of up to 200 MB, five at a time, go to the disk as they arrive.
TEST_F(MediaTest, AdvertsAreStreamedToTheDiskNotHeldInMemory) {
    constexpr qint64 kSize = 40LL * 1024 * 1024;
    Json ads = Json::array();
    for (int i = 1; i <= 5; ++i) {
        const QString path = QStringLiteral("ads/big%1.mp4").arg(i);
        cloud.mediaReplies.insert(path, FakeHttpServer::filler(kSize, i % 2 == 0, char('a' + i)));
        ads.push_back(Json{{"media_path", str(path)}});
    }
    cloud.pullData = Json{{"items", Json::array()}, {"adverts", ads}};
    // Five adverts held whole would take 200 MB and more.
    runWithMemoryCap(96, [&] {
        download();
        for (int i = 1; i <= 5; ++i) {
            const QFileInfo file(QDir(adverts()).filePath(QStringLiteral("big%1.mp4").arg(i)));
            EXPECT_EQ(file.size(), kSize) << i;
        }
        EXPECT_EQ(parseJson(*DatabaseService::instance().getSystemConfig("ad_images_list")).size(), 5u);
        EXPECT_EQ(QDir(adverts()).entryList(QDir::Files | QDir::Hidden).size(), 5);  // no temporary file left
    });
}
