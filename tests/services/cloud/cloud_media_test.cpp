// Item pictures and advert files of a download.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "cloud_fixture.h"
#include "platform/app_paths.h"

namespace {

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
    cloud.media.insert("uploads/items/beef.png", "BEEF-1");
    cloud.pullData = parseJson(QByteArray(R"({"items":[{"code":"A100","local_id":5,"name":"Beef","imagePath":"/uploads/items/beef.png"}]})"));
    EXPECT_EQ(download(), "Successfully synchronized data and 1 product images.");
    const QString path = QDir(pictures()).filePath("beef.png");
    EXPECT_EQ(read(path), "BEEF-1");
    EXPECT_EQ(row("SELECT imagePath, remoteImagePath FROM items WHERE id = 5"),
              (Json{{"imagePath", str(path)}, {"remoteImagePath", "/uploads/items/beef.png"}}));
    EXPECT_EQ(cloud.actions().filter("GET /uploads/items/beef.png").size(), 1);
    EXPECT_TRUE(QDir(pictures()).entryList(QDir::Files).contains("beef.png"));
    EXPECT_EQ(QDir(pictures()).entryList(QDir::Files).size(), 1);  // no temporary file left behind

    cloud.media.insert("uploads/items/beef.png", "BEEF-2");
    EXPECT_EQ(download(), "Successfully synchronized data and 1 product images.");
    EXPECT_EQ(mediaFetches(), 1);
    EXPECT_EQ(read(path), "BEEF-1");
    download(true);
    EXPECT_EQ(mediaFetches(), 2);
    EXPECT_EQ(read(path), "BEEF-2");
}

TEST_F(MediaTest, AMovedPictureReplacesTheOldFileWhenNothingElseShowsIt) {
    cloud.media.insert("uploads/old.png", "OLD");
    cloud.media.insert("uploads/new.png", "NEW");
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
        cloud.media.insert(QString::fromStdString("uploads/" + name), QByteArray::number(i));
        items.push_back(Json{{"code", "C" + std::to_string(i)}, {"local_id", i}, {"imagePath", "uploads/" + name}});
    }
    cloud.pullData = Json{{"items", items}};
    std::vector<double> progress;
    QObject::connect(&service, &CloudService::syncProgressChanged, [&](double p) { progress.push_back(p); });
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

    cloud.media.insert("uploads/a.png", "A");
    cloud.pullData = parseJson(QByteArray(R"({"items":[{"code":"A100","local_id":5,"imagePath":"/uploads/a.png"}]})"));
    download();
    EXPECT_EQ(cloud.actions().filter("GET ").value(0), "GET /uploads/a.png");
}
