/*
 * Keeps one process-wide monitor source, built on first use from the screens when none was set,
 * and answers from QGuiApplication's screen list before returning.
 */
#include "platform/monitor_source.h"

#include <QGuiApplication>
#include <QScreen>

namespace {
std::shared_ptr<MonitorSource>& current() {
    static std::shared_ptr<MonitorSource> s;
    return s;
}
}  // namespace

MonitorSource& MonitorSource::instance() {
    if (!current()) current() = std::make_shared<ScreenMonitorSource>();
    return *current();
}

void MonitorSource::setInstance(std::shared_ptr<MonitorSource> source) { current() = std::move(source); }

void ScreenMonitorSource::requestMonitors(Reply reply) {
    // A console or core application has no screens to read, so this counts as a failed
    // enumeration.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        reply(std::nullopt);
        return;
    }
    QList<Monitor> out;
    for (const QScreen* s : QGuiApplication::screens()) {
        const QSizeF size = s->geometry().size();
        out.append({s->name(), size.width(), size.height()});
    }
    reply(out);
}
