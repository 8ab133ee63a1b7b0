/*
 * Routes Qt console messages into the live ConsoleCapture's lines_ through a file-level pointer,
 * and turns default debug output on while the capture lives.
 */
#include "console_capture.h"

#include <QLoggingCategory>
#include <QtGlobal>

namespace {
QStringList* activeLines = nullptr;
QtMessageHandler previous = nullptr;

// Messages are dropped once the destructor has cleared the pointer.
void handler(QtMsgType, const QMessageLogContext&, const QString& msg) {
    if (activeLines) activeLines->append(msg);
}
}  // namespace

ConsoleCapture::ConsoleCapture() {
    activeLines = &lines_;
    // The previous handler is kept so the destructor can reinstall it.
    previous = qInstallMessageHandler(handler);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=true"));
}

ConsoleCapture::~ConsoleCapture() {
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    qInstallMessageHandler(previous);
    activeLines = nullptr;
}

QStringList ConsoleCapture::startingWith(const QString& prefix) const {
    QStringList out;
    for (const auto& l : lines_)
        if (l.startsWith(prefix)) out << l;
    return out;
}
