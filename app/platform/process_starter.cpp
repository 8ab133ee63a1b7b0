/*
 * Starts programs detached through QProcess, behind a process-wide starter that is built on first
 * use and can be replaced.
 */
#include "platform/process_starter.h"

#include <QProcess>

namespace {
std::shared_ptr<ProcessStarter>& current() {
    static std::shared_ptr<ProcessStarter> s;
    return s;
}
}  // namespace

ProcessStarter& ProcessStarter::instance() {
    if (!current()) current() = std::make_shared<QProcessStarter>();
    return *current();
}

void ProcessStarter::setInstance(std::shared_ptr<ProcessStarter> starter) { current() = std::move(starter); }

bool QProcessStarter::startDetached(const QString& program, const QStringList& arguments, QString* error) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // A detached child is never read, so its output goes to the null device instead of this
    // program's terminal or log.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (process.startDetached()) return true;
    // error may be null when the caller does not need the reason.
    if (error) *error = process.errorString();
    return false;
}
