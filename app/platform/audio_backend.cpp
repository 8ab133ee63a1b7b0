#include "audio_backend.h"

#include <gst/gst.h>

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <memory>

namespace {

struct CheckState {
    std::optional<QFuture<AudioBackend::Status>> running;
    std::optional<AudioBackend::Status> answer;
};

CheckState& state() {
    static CheckState s;
    return s;
}

}  // namespace

QStringList AudioBackend::requiredElements() {
    // What Qt 6.4 creates for a player, its audio output and a file source (seen with
    // GST_DEBUG=GST_ELEMENT_FACTORY:4). Without a sound device autoaudiosink falls back
    // to a fake sink, so a machine without speakers still plays, silently.
    return {
        // GStreamer's own elements
        QStringLiteral("queue"), QStringLiteral("input-selector"), QStringLiteral("fakesink"),
        QStringLiteral("typefind"), QStringLiteral("filesrc"),
        // gstreamer1.0-plugins-base
        QStringLiteral("audioconvert"), QStringLiteral("audioresample"), QStringLiteral("volume"),
        QStringLiteral("decodebin"), QStringLiteral("uridecodebin"), QStringLiteral("videoconvert"),
        // gstreamer1.0-plugins-good
        QStringLiteral("autoaudiosink"),
    };
}

AudioBackend::Status AudioBackend::probe(const QStringList& elements) {
    // Another backend chosen by hand is not the one that crashes; trust it.
    const QByteArray chosen = qgetenv("QT_MEDIA_BACKEND");
    if (!chosen.isEmpty() && chosen != "gstreamer") return {};

    GError* error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
        const QString why = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
        if (error) g_error_free(error);
        return {false, QStringLiteral("GStreamer does not start: ") + why};
    }
    QStringList missing;
    for (const QString& name : elements) {
        GstElementFactory* factory = gst_element_factory_find(name.toUtf8().constData());
        if (factory) gst_object_unref(factory);
        else missing << name;
    }
    if (missing.isEmpty()) return {};
    return {false, QStringLiteral("GStreamer elements missing: ") + missing.join(QStringLiteral(", ")) +
                       QStringLiteral(" (packages gstreamer1.0-plugins-base and gstreamer1.0-plugins-good)")};
}

std::optional<AudioBackend::Status> AudioBackend::cached() { return state().answer; }

QCoro::Task<AudioBackend::Status> AudioBackend::check() {
    CheckState& s = state();
    if (s.answer) co_return *s.answer;
    if (!s.running) {
        auto promise = std::make_shared<QPromise<Status>>();
        s.running = promise->future();
        promise->start();
        QThreadPool::globalInstance()->start([promise] {
            promise->addResult(probe());
            promise->finish();
        });
    }
    const QFuture<Status> future = *s.running;
    const Status answer = co_await future;
    s.answer = answer;
    co_return answer;
}
