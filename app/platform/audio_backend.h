#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

// Whether Qt's media backend can play sound on this machine, found without constructing
// a player: Qt 6.4's GStreamer backend dereferences the elements it could not create, so
// a machine without GStreamer's plugins crashes in the QMediaPlayer constructor. Looks
// the elements the backend builds up in GStreamer's registry instead.
class AudioBackend {
public:
    struct Status {
        bool usable = true;
        QString reason;  // why not, when not usable
    };

    // Once per run, on a worker thread (starting GStreamer reads its plugin registry);
    // later calls get the first answer.
    static QCoro::Task<Status> check();
    // The answer of check() if it has finished.
    static std::optional<Status> cached();

    // The check itself, blocking. The elements are those Qt 6.4's backend creates when it
    // builds a player, its audio output and the decoder of a source.
    static Status probe(const QStringList& elements = requiredElements());
    static QStringList requiredElements();
};
