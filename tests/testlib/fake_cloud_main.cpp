// The fake cloud as a program, for trying a terminal by hand:
//   fake_cloud [--port 8787] [--data pull.json] [--changes changes.json] [--media DIR] [--state stored.json]
//              [--mpesa-pays-after S] [--mpesa-send-takes S]
// --data: the "data" object of the download (default: a small catalogue with pictures);
// --changes: [{"server_time": "...", "data": {...}}, ...], changes a download since an earlier
// time also gets (re-read at each request, so they can be added while it runs);
// --media: files served under the site root; --state: uploaded rows kept across restarts;
// --mpesa-pays-after: a payment prompt is answered that many seconds after it was sent;
// --mpesa-send-takes: the answer to sending a prompt comes that many seconds late.
// Prints one line per request (action, rows received); never the passwords it checks.
#include <QBuffer>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QSaveFile>
#include <QTextStream>
#include <QTimer>

#include "fake_cloud.h"

namespace {

// Draws a 64 by 64 square of one colour and returns it as PNG bytes, so the demo catalogue has
// real pictures to serve without any files on disk.
QByteArray picture(QRgb colour) {
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Fills the built-in download. The three pictures go into cloud.media under keys with no leading
// slash, while each item's imagePath names the same file from the site root with one. Items point
// at categories through categoryId matching a category's local_id, and each master_inventory row's
// id matches an item's local_id. The milk item has no isWeighted key at all.
Json demoCatalogue(FakeCloud& cloud) {
    cloud.media.insert(QStringLiteral("uploads/items/beef.png"), picture(qRgb(170, 40, 40)));
    cloud.media.insert(QStringLiteral("uploads/items/goat.png"), picture(qRgb(150, 110, 60)));
    cloud.media.insert(QStringLiteral("uploads/items/milk.png"), picture(qRgb(240, 240, 230)));
    return Json{
        {"categories", Json::array({Json{{"local_id", 2}, {"name", "Butchery"}}, Json{{"local_id", 3}, {"name", "Dairy"}}})},
        {"items", Json::array({Json{{"local_id", 101}, {"code", "BEEF01"}, {"name", "Beef Steak"}, {"price", 750}, {"costPrice", 600},
                                    {"categoryId", 2}, {"isWeighted", 1}, {"imagePath", "/uploads/items/beef.png"}},
                               Json{{"local_id", 102}, {"code", "GOAT01"}, {"name", "Goat Ribs"}, {"price", 800}, {"costPrice", 650},
                                    {"categoryId", 2}, {"isWeighted", 1}, {"imagePath", "/uploads/items/goat.png"}},
                               Json{{"local_id", 103}, {"code", "MILK05"}, {"name", "Milk 500ml"}, {"price", 65}, {"costPrice", 50},
                                    {"categoryId", 3}, {"imagePath", "/uploads/items/milk.png"}}})},
        {"master_inventory", Json::array({Json{{"id", 101}, {"total_on_hand", 40}}, Json{{"id", 102}, {"total_on_hand", 25}},
                                          Json{{"id", 103}, {"total_on_hand", 120}}})}};
}

// Writes every stored row as {module: [{android_id, row}, ...]}. QSaveFile writes to a temporary
// file and commit() swaps it in, so an interrupted save leaves the previous file whole. If the
// file cannot be opened, nothing is written and nothing is reported.
void saveState(const FakeCloud& cloud, const QString& path) {
    Json out = Json::object();
    for (const auto& [module, rows] : cloud.stored) {
        Json list = Json::array();
        // Only the first part of the storage key is written; loadState rebuilds the second part
        // from the row's own "id".
        for (const auto& [key, row] : rows) list.push_back(Json{{"android_id", str(key.first)}, {"row", row}});
        out[str(module)] = list;
    }
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(dumpJson(out).toUtf8());
        file.commit();
    }
}

// A missing or unreadable file leaves the store empty, so a first run starts from nothing.
void loadState(FakeCloud& cloud, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return;
    const Json in = parseJson(file.readAll());
    // A row without "id" is keyed with 0, so two such rows from the same android_id collapse into
    // one, the later one winning.
    for (auto it = in.begin(); it != in.end(); ++it)
        for (const Json& entry : it.value())
            cloud.stored[qstr(it.key())][{qstr(entry["android_id"].get<std::string>()), entry["row"].value("id", qint64(0))}] =
                entry["row"];
}

// An unopenable file returns before the list is cleared, so the changes read last time stay in
// force.
void loadChanges(FakeCloud& cloud, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return;
    try {
        // Cleared so that each read replaces the list rather than adding to it. If reading an
        // entry throws, the entries before it stay and the rest are left out.
        cloud.timedChanges.clear();
        for (const Json& change : parseJson(file.readAll()))
            cloud.timedChanges.emplace_back(qstr(change.at("server_time").get<std::string>()), change.at("data"));
    } catch (const std::exception&) {
        // Reported on stdout like every other line, and the server keeps running.
        QTextStream(stdout) << "fake_cloud: cannot read " << path << Qt::endl;
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1."), QStringLiteral("port"), QStringLiteral("8787")});
    parser.addOption({QStringLiteral("data"), QStringLiteral("JSON file: the download's data."), QStringLiteral("file")});
    parser.addOption({QStringLiteral("media"), QStringLiteral("Folder served under the site root."), QStringLiteral("dir")});
    parser.addOption({QStringLiteral("state"), QStringLiteral("JSON file keeping uploaded rows."), QStringLiteral("file")});
    parser.addOption({QStringLiteral("changes"), QStringLiteral("JSON file: changes made in the cloud, by server time."),
                      QStringLiteral("file")});
    parser.addOption({QStringLiteral("mpesa-pays-after"),
                      QStringLiteral("Seconds an M-Pesa prompt stays pending before it is paid (default 0)."),
                      QStringLiteral("seconds"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("mpesa-send-takes"),
                      QStringLiteral("Seconds the answer to sending an M-Pesa prompt takes (default 0)."),
                      QStringLiteral("seconds"), QStringLiteral("0")});
    parser.process(app);

    // toUInt gives 0 for text that is not a number, and port 0 asks for a free port. The cast to
    // quint16 wraps larger values, e.g. 70000 becomes 4464.
    FakeCloud cloud(quint16(parser.value(QStringLiteral("port")).toUInt()));
    QTextStream out(stdout);
    // The server starts listening in its constructor, so a busy port first shows here.
    if (!cloud.http().isListening()) {
        out << "fake_cloud: cannot listen on 127.0.0.1:" << parser.value(QStringLiteral("port")) << Qt::endl;
        return 1;
    }
    // With --data the demo pictures are never added, so pictures then come only from --media.
    if (parser.isSet(QStringLiteral("data"))) {
        QFile file(parser.value(QStringLiteral("data")));
        if (!file.open(QIODevice::ReadOnly)) {
            out << "fake_cloud: cannot read " << file.fileName() << Qt::endl;
            return 1;
        }
        cloud.pullData = parseJson(file.readAll());
    } else {
        cloud.pullData = demoCatalogue(cloud);
    }
    // Each file is keyed by its path relative to DIR, e.g. DIR/uploads/items/x.png is stored as
    // uploads/items/x.png, the same form the demo pictures use. Files that cannot be opened are
    // skipped.
    if (parser.isSet(QStringLiteral("media"))) {
        const QDir root(parser.value(QStringLiteral("media")));
        QDirIterator files(root.path(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            if (file.open(QIODevice::ReadOnly)) cloud.media.insert(root.relativeFilePath(path), file.readAll());
        }
    }
    const QString state = parser.value(QStringLiteral("state"));
    // An empty --state turns off both this load and the saving further down.
    if (!state.isEmpty()) loadState(cloud, state);
    // Seconds may be fractional: "1.5" gives 1500 ms, and text that is not a number gives 0.
    cloud.mpesaPaysAfterMs = qint64(parser.value(QStringLiteral("mpesa-pays-after")).toDouble() * 1000);
    cloud.mpesaSendTakesMs = int(parser.value(QStringLiteral("mpesa-send-takes")).toDouble() * 1000);

    const QString changes = parser.value(QStringLiteral("changes"));
    // cloud and out are captured by reference; both live in main until app.exec() returns, longer
    // than any request. The changes path is copied.
    cloud.http().onRequest = [&out, &cloud, changes](const FakeHttpServer::Request& request) {
        const QString action = actionOf(request.target);
        // The changes file is read again only for downloads, so edits to it show at the next
        // pull_data.
        if (!changes.isEmpty() && action == QLatin1String("pull_data")) loadChanges(cloud, changes);
        QString rows;
        // Only uploads whose body starts like a JSON object are counted. A parse failure is
        // swallowed, so the request is still logged.
        if (action.startsWith(QLatin1String("push_")) && request.body.startsWith('{')) {
            try {
                const Json body = parseJson(request.body);
                // If the object has several arrays, the size of the last one visited is shown,
                // e.g. {"sales":[a,b,c]} logs " rows=3".
                for (auto it = body.begin(); it != body.end(); ++it)
                    if (it.value().is_array()) rows = QStringLiteral(" rows=%1").arg(it.value().size());
            } catch (...) {
            }
        }
        // When actionOf finds no action, the line shows the method and target instead, e.g. "GET
        // /uploads/items/beef.png".
        out << (action.isEmpty() ? QString::fromUtf8(request.method + ' ' + request.target) : action) << rows << Qt::endl;
    };
    // Stored rows are saved after the request has been taken in.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&] {
        // An orderly quit saves once more, so rows taken in after the last timer tick are kept.
        if (!state.isEmpty()) saveState(cloud, state);
    });
    // A process killed by a signal never emits aboutToQuit. The timer rewrites the whole file
    // every 500 ms, so only the last half second or so of uploads can be lost.
    QTimer saver;
    if (!state.isEmpty()) {
        QObject::connect(&saver, &QTimer::timeout, [&] { saveState(cloud, state); });
        saver.start(500);
    }
    // Printed only after everything is loaded, so a script can wait for this line before it sends
    // requests.
    out << "fake_cloud: listening on " << cloud.baseUrl() << Qt::endl;
    return app.exec();
}
