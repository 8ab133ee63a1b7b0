#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>
#include <functional>

#include "support/app_error.h"

// Raised by invokeMethod: code "notImplemented" when nobody serves the channel or method,
// otherwise the handler's own code.
class MethodChannelError : public AppError {
public:
    MethodChannelError(QString code, const QString& message) : AppError(message), code_(std::move(code)) {}
    const QString& code() const { return code_; }

private:
    QString code_;
};

// Named channel between the host program and the application: method name plus plain values.
class MethodChannel {
public:
    using Handler = std::function<QCoro::Task<QVariant>(const QString& method, const QVariant& arguments)>;

    explicit MethodChannel(QString name) : name_(std::move(name)) {}
    const QString& name() const { return name_; }

    // Answers with the handler's reply; throws MethodChannelError when unserved or refused.
    QCoro::Task<QVariant> invokeMethod(const QString& method, const QVariant& arguments = {}) const;
    // Serves this channel for the whole process; an empty handler stops serving it.
    void setMethodCallHandler(Handler handler) const;
    static bool isServed(const QString& channel);

    // The other direction: calls that the host sends to the application (no reply is used).
    using CallHandler = std::function<void(const QString& method, const QVariant& arguments)>;
    // The application's handler of this channel's incoming calls; an empty handler removes it.
    void setApplicationCallHandler(CallHandler handler) const;
    // Sent by the host; dropped while the application handles nothing on this channel.
    void sendToApplication(const QString& method, const QVariant& arguments) const;

private:
    QString name_;
};
