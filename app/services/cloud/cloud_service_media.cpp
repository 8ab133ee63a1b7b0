// Item pictures and advert files named by a download.
#include <QCoro/QCoroSignal>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <filesystem>
#include <memory>
#include <system_error>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include "platform/app_paths.h"
#include "services/cloud/cloud_service.h"
#include "services/cloud/cloud_service_internal.h"
#include "services/database/database_service.h"
#include "support/app_error.h"
#include "support/picture_size.h"
#include "support/task_limit.h"
#include "support/worker.h"

namespace {

constexpr int kGroup = 5;

QString folder(const char* name) { return QDir(AppPaths::documentsDir()).filePath(QLatin1String(name)); }

QString textValue(const Json& entry, const char* key) {
    const Json value = cloud::textOf(entry, key);
    return value.is_string() ? qstr(value.get<std::string>()) : QString();
}

// The local file name: the last segment of the cloud's path, when it is a plain name.
std::optional<QString> localName(const QString& remotePath) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._-]{1,128}$"));
    const QString name = remotePath.section(QLatin1Char('/'), -1);
    if (name == QLatin1String(".") || name == QLatin1String("..") || !plain.match(name).hasMatch()) return std::nullopt;
    return name;
}

QString fileAddress(const QString& base, QString remotePath) {
    if (remotePath.startsWith(QLatin1Char('/'))) remotePath.remove(0, 1);
    return base + QLatin1Char('/') + remotePath;
}

// The folder's own place once links are resolved, or none when it is a link that leads
// elsewhere (or is missing).
std::optional<QString> ownPlace(const QString& folder) {
    const QFileInfo place(folder);
    const QString parent = QFileInfo(place.absolutePath()).canonicalFilePath();
    const QString canonical = place.canonicalFilePath();
    if (parent.isEmpty() || canonical != parent + QLatin1Char('/') + place.fileName()) return std::nullopt;
    return canonical;
}

// A media file is written beside its place under a temporary name, as it arrives, and moved
// over the old one once it is complete and checked. The folder must be the media folder
// itself once links are resolved, not a link planted in its place that leads elsewhere; and a
// link planted at the file's name is replaced by the new file, never written through.
class MediaFile {
public:
    MediaFile(const QString& folder, const QString& name) {
        const auto dir = ownPlace(folder);
        if (!dir) throw AppError(QStringLiteral("%1 is not a folder of its own").arg(folder));
        dir_ = *dir;
        target_ = dir_ + QLatin1Char('/') + name;
        part_.setFileName(QStringLiteral("%1/.%2.part-%3")
                              .arg(dir_, name)
                              .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        // A new file only: nothing already at the temporary name, a link least of all, is opened.
        if (!part_.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw AppError(QStringLiteral("Cannot write %1: %2").arg(part_.fileName(), part_.errorString()));
    }
    ~MediaFile() {
        if (moved_) return;
        part_.close();
        QFile::remove(part_.fileName());
    }
    MediaFile(const MediaFile&) = delete;
    MediaFile& operator=(const MediaFile&) = delete;

    QIODevice* device() { return &part_; }

    // The bytes written so far, on the disk and readable from partPath().
    void finish() {
        if (!part_.isOpen()) return;
        bool synced = part_.flush();
#ifdef Q_OS_UNIX
        synced = synced && ::fsync(part_.handle()) == 0;
#endif
        part_.close();
        if (!synced) throw AppError(QStringLiteral("Cannot write %1").arg(part_.fileName()));
    }
    QString partPath() const { return part_.fileName(); }

    // The file in its place. rename() replaces what the name held, a link included, in one step.
    void moveIntoPlace() {
        finish();
        std::error_code error;
        std::filesystem::rename(QFile::encodeName(part_.fileName()).toStdString(),
                                QFile::encodeName(target_).toStdString(), error);
        if (error) throw AppError(QStringLiteral("Cannot write %1: %2").arg(target_, QString::fromStdString(error.message())));
        moved_ = true;
    }

private:
    QString dir_;
    QString target_;
    QFile part_;
    bool moved_ = false;
};

// Temporary files of a download cut short (a crash, a kill) are not left to pile up.
void removeStaleParts(const QString& folder) {
    static const QRegularExpression part(QStringLiteral("^\\..+\\.part-[0-9a-f]{8}$"));
    const auto dir = ownPlace(folder);
    if (!dir) return;
    for (const QFileInfo& entry : QDir(*dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (!entry.isSymLink() && entry.isFile() && part.match(entry.fileName()).hasMatch())
            QFile::remove(entry.absoluteFilePath());
}

bool holdsPicture(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && PictureSize::isPicture(&file);
}

// A file of the media folder that is there and is no link.
bool isPlainFile(const QString& path) {
    const QFileInfo info(path);
    return !info.isSymLink() && info.isFile();
}

bool isInside(const QString& path, const QString& dir) {
    const QString canonicalDir = QFileInfo(dir).canonicalFilePath();
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return !canonicalDir.isEmpty() && !canonical.isEmpty() &&
           canonical.startsWith(canonicalDir + QLatin1Char('/'));
}

struct StoredPicture {
    bool exists = false;
    QString imagePath;
    QString remoteImagePath;
};

StoredPicture storedPicture(const QString& code) {
    StoredPicture out;
    const auto row = DatabaseService::instance().database().queryOne(
        "SELECT imagePath, remoteImagePath FROM items WHERE code = ?", {code});
    if (!row) return out;
    out.exists = true;
    if ((*row)["imagePath"].is_string()) out.imagePath = qstr((*row)["imagePath"].get<std::string>());
    if ((*row)["remoteImagePath"].is_string()) out.remoteImagePath = qstr((*row)["remoteImagePath"].get<std::string>());
    return out;
}

struct Group {
    int pending = 0;
    TaskDone notifier;
};

QCoro::Task<> runInGroup(QCoro::Task<> task, std::shared_ptr<Group> group) {
    try {
        co_await std::move(task);
    } catch (...) {
        // Each fetch handles its own failures; nothing reaches here.
    }
    if (--group->pending == 0) emit group->notifier.done();
}

// kept: the file names the advert list holds.
void removeOrphanAdverts(const QString& dir, const QSet<QString>& kept) {
    try {
        const QFileInfoList entries = QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
        for (const QFileInfo& entry : entries) {
            // Only regular files are removed; links and folders stay.
            if (entry.isSymLink() || !entry.isFile()) continue;
            const QString path = entry.absoluteFilePath();
            if (kept.contains(entry.fileName())) continue;
            qInfo().noquote() << "CloudService: Deleting orphan ad media: " + path;
            if (!QFile::remove(path)) throw AppError(QStringLiteral("cannot delete ") + path);
        }
    } catch (const std::exception& e) {
        qInfo().noquote() << "CloudService: Error during ad garbage collection: " + errorText(e);
    }
}

}  // namespace

// "/api" and "/backend" are taken out of the address's path only; the host stays as it is.
QString CloudService::mediaBaseUrl(const QString& baseUrl) {
    QUrl url(baseUrl);
    QString path = url.path();
    path.remove(QStringLiteral("/api"));
    path.remove(QStringLiteral("/backend"));
    if (path.endsWith(QLatin1Char('/'))) path.chop(1);
    url.setPath(path);
    QString text = url.toString();
    if (text.endsWith(QLatin1Char('/'))) text.chop(1);
    return text;
}

struct CloudService::MediaRun {
    bool forceMedia = false;
    QString base;
    QString pictureDir;
    QString advertDir;
    int total = 0;
    int done = 0;
    MediaOutcome outcome;
    QStringList advertOrder;             // local paths, in the order they entered the map
    QHash<QString, QString> adverts;     // cloud media path -> local path
};

void CloudService::countMediaDone(MediaRun& run) {
    ++run.done;
    setSyncStatus(QStringLiteral("Downloading Media (%1/%2)...").arg(run.done).arg(run.total));
    setSyncProgress(double(run.done) / double(run.total == 0 ? 1 : run.total));
}

QCoro::Task<> CloudService::downloadItem(Json entry, MediaRun* run) {
    try {
        const QString remote = textValue(entry, "imagePath");
        const QString code = textValue(entry, "code");
        const StoredPicture stored = storedPicture(code);
        bool current = false;
        if (stored.exists && stored.remoteImagePath == remote && !stored.imagePath.isEmpty() &&
            isPlainFile(stored.imagePath)) {
            run->outcome.pictures.insert(code, stored.imagePath);
            current = true;
        }
        const std::optional<QString> name = localName(remote);
        if (name && (!current || run->forceMedia)) {
            const QString url = fileAddress(run->base, remote);
            MediaFile file(run->pictureDir, *name);
            const HttpReply reply = co_await httpGet(url, timing_.pictureLimit, kMaxPictureBytes, file.device());
            if (reply.status == 200) {
                file.finish();
                // An error page served as a success, a picture cut short or one too large to show
                // leaves the old one. Decoding a large picture takes a while: not on the UI thread.
                auto check = [part = file.partPath()] { return holdsPicture(part); };
                const bool whole = co_await runOnWorker(std::move(check));
                if (whole) {
                    file.moveIntoPlace();
                    const QString path = QDir(run->pictureDir).filePath(*name);
                    if (!stored.imagePath.isEmpty() && stored.imagePath != path) run->outcome.replaced.append(stored.imagePath);
                    run->outcome.pictures.insert(code, path);
                    run->outcome.written = true;
                } else {
                    qInfo().noquote() << QStringLiteral("CloudService: %1 is not a picture of an allowed size; %2 keeps its own")
                                             .arg(remote, code);
                }
            }
        }
    } catch (...) {
        // A picture that cannot be fetched keeps the item's old one.
    }
    countMediaDone(*run);
}

QCoro::Task<> CloudService::downloadAd(Json entry, MediaRun* run) {
    try {
        const QString mediaPath = textValue(entry, "media_path");
        const std::optional<QString> name = localName(mediaPath);
        if (name) {
            const QString path = QDir(run->advertDir).filePath(*name);
            bool present = false;
            if (isPlainFile(path)) {
                if (!run->adverts.contains(mediaPath)) run->advertOrder.append(path);
                run->adverts.insert(mediaPath, path);
                present = true;
            }
            if (!present || run->forceMedia) {
                const QString url = fileAddress(run->base, mediaPath);
                // Up to 200 MB each, five at a time: on the disk as they come, never in memory.
                MediaFile file(run->advertDir, *name);
                const HttpReply reply = co_await httpGet(url, timing_.advertLimit, kMaxAdvertBytes, file.device());
                if (reply.status == 200) {
                    file.moveIntoPlace();
                    if (!run->adverts.contains(mediaPath)) run->advertOrder.append(path);
                    run->adverts.insert(mediaPath, path);
                    run->outcome.written = true;
                }
            }
        }
    } catch (...) {
        // An advert that cannot be fetched is left out of the list.
    }
    countMediaDone(*run);
}

QCoro::Task<CloudService::MediaOutcome> CloudService::_runMediaPhase(const Json& items, const Json* adverts,
                                                                     bool forceMedia) {
    MediaRun run;
    run.forceMedia = forceMedia;
    std::vector<Json> pictures;
    for (const Json& e : items)
        if (!textValue(e, "imagePath").isEmpty()) pictures.push_back(e);
    std::vector<Json> ads;
    if (adverts)
        for (const Json& e : *adverts)
            if (!textValue(e, "media_path").isEmpty()) ads.push_back(e);
    run.total = int(pictures.size() + ads.size());
    run.pictureDir = folder("item_images");
    run.advertDir = folder("ads_media");
    if (!QDir().mkpath(run.pictureDir) || !QDir().mkpath(run.advertDir))
        throw AppError(QStringLiteral("Cannot create the media folders under ") + AppPaths::documentsDir());
    removeStaleParts(run.pictureDir);
    removeStaleParts(run.advertDir);
    run.base = mediaBaseUrl(getBaseUrl());

    for (size_t from = 0; from < pictures.size(); from += kGroup) {
        stopIfStoreHeld();
        auto group = std::make_shared<Group>();
        const size_t to = std::min(pictures.size(), from + kGroup);
        group->pending = int(to - from);
        for (size_t i = from; i < to; ++i) runInGroup(downloadItem(pictures[i], &run), group);
        if (group->pending > 0) co_await qCoro(&group->notifier, &TaskDone::done);
    }
    for (size_t from = 0; from < ads.size(); from += kGroup) {
        stopIfStoreHeld();
        auto group = std::make_shared<Group>();
        const size_t to = std::min(ads.size(), from + kGroup);
        group->pending = int(to - from);
        for (size_t i = from; i < to; ++i) runInGroup(downloadAd(ads[i], &run), group);
        if (group->pending > 0) co_await qCoro(&group->notifier, &TaskDone::done);
    }

    Json names = Json::array();
    QSet<QString> kept;
    for (const QString& path : run.advertOrder) {
        const QString name = QFileInfo(path).fileName();
        names.push_back(str(name));
        kept.insert(name);
    }
    DatabaseService::instance().saveSystemConfig(QStringLiteral("ad_images_list"), dumpJson(names));
    removeOrphanAdverts(run.advertDir, kept);
    co_return run.outcome;
}

void CloudService::_finishMediaPhase(const MediaOutcome& media) {
    if (media.written) emit mediaFilesChanged();
    const QString pictureDir = folder("item_images");
    SqliteDb& db = DatabaseService::instance().database();
    for (const QString& path : media.replaced) {
        try {
            const QFileInfo info(path);
            // Only a regular file of the pictures folder that no item shows any more.
            if (info.isSymLink() || !info.isFile() || !isInside(path, pictureDir)) continue;
            if (db.queryOne("SELECT 1 FROM items WHERE imagePath = ?", {path})) continue;
            QFile::remove(path);
        } catch (...) {
        }
    }
}
