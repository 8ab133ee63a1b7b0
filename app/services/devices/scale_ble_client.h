#pragma once
#include <QByteArray>
#include <QString>
#include <QCoro/QCoroTask>

#include "services/devices/scale_config.h"
#include "support/app_error.h"

// A Bluetooth LE link that did not answer in time.
class BleTimeoutError : public AppError {
public:
    using AppError::AppError;
};

// The Bluetooth LE client of the scale service: links a device by its identifier, delivers its
// weight notifications through `onData` and writes tare and zero commands.
class ScaleBleClient {
public:
    virtual ~ScaleBleClient() = default;
    // Throws BleTimeoutError on a time-out and AppError on any other failure.
    virtual QCoro::Task<> connect(const QString& deviceId, const BleScaleConfig& config) = 0;
    virtual QCoro::Task<> disconnect(const QString& deviceId) = 0;
    virtual QCoro::Task<> write(const QString& deviceId, const BleScaleConfig& config, const QByteArray& bytes) = 0;
};

// This system's form: the desktop has no Bluetooth LE stack to drive, so every link fails.
class UnavailableBleScaleClient : public ScaleBleClient {
public:
    QCoro::Task<> connect(const QString&, const BleScaleConfig&) override {
        throw AppError(QStringLiteral("Bluetooth LE is not available on this terminal"));
        co_return;
    }
    QCoro::Task<> disconnect(const QString&) override { co_return; }
    QCoro::Task<> write(const QString&, const BleScaleConfig&, const QByteArray&) override { co_return; }
};
