/*
 * Keeps two process-wide tables keyed by channel name: handlers that answer invokeMethod and
 * handlers that receive sendToApplication calls. Setting a null handler removes the entry, so
 * isServed is true only while a handler is set.
 */
#include "method_channel.h"

#include <QHash>

namespace {
QHash<QString, MethodChannel::Handler>& handlers() {
    static QHash<QString, MethodChannel::Handler> map;
    return map;
}
QHash<QString, MethodChannel::CallHandler>& applicationHandlers() {
    static QHash<QString, MethodChannel::CallHandler> map;
    return map;
}
}  // namespace

QCoro::Task<QVariant> MethodChannel::invokeMethod(const QString& method, const QVariant& arguments) const {
    const auto it = handlers().constFind(name_);
    // A missing handler fails the task with the code "notImplemented", naming the method and
    // channel.
    if (it == handlers().constEnd() || !*it) {
        throw MethodChannelError(QStringLiteral("notImplemented"),
                                 QStringLiteral("No implementation found for method %1 on channel %2").arg(method, name_));
    }
    // Copied so that replacing or removing the channel's handler during the await does not destroy
    // the function that is running.
    Handler handler = *it;  // the handler may be replaced while we wait
    co_return co_await handler(method, arguments);
}

void MethodChannel::setMethodCallHandler(Handler handler) const {
    if (handler) handlers().insert(name_, std::move(handler));
    else handlers().remove(name_);
}

bool MethodChannel::isServed(const QString& channel) { return handlers().contains(channel); }

void MethodChannel::setApplicationCallHandler(CallHandler handler) const {
    if (handler) applicationHandlers().insert(name_, std::move(handler));
    else applicationHandlers().remove(name_);
}

void MethodChannel::sendToApplication(const QString& method, const QVariant& arguments) const {
    const auto it = applicationHandlers().constFind(name_);
    // With no application handler the call is dropped silently.
    if (it == applicationHandlers().constEnd()) return;
    CallHandler handler = *it;  // the handler may replace itself while it runs
    handler(method, arguments);
}
