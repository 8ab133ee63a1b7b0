#pragma once
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

struct BluetoothDevice {
    QString name;
    QString address;
    bool operator==(const BluetoothDevice&) const = default;
};

// An open classic Bluetooth serial link.
class BluetoothLink {
public:
    virtual ~BluetoothLink() = default;
    virtual bool isConnected() const = 0;
    // Adds bytes to the output; throws AppError when the link is no longer connected.
    virtual void add(const QByteArray& bytes) = 0;
    // Completes when everything added has been sent.
    virtual QCoro::Task<> allSent() = 0;
    virtual QCoro::Task<> close() = 0;
    // Incoming data is ignored; the end of it and its errors are reported once.
    virtual void onEnded(std::function<void()> ended, std::function<void(const QString&)> failed) = 0;
};

// The classic Bluetooth serial client. This build has no adapter support: the system client
// fails every call; tests use a socket-pair fake.
class BluetoothClassicClient {
public:
    virtual ~BluetoothClassicClient() = default;
    virtual QCoro::Task<QList<BluetoothDevice>> bondedDevices() = 0;
    virtual QCoro::Task<std::shared_ptr<BluetoothLink>> connect(const QString& address) = 0;

    static BluetoothClassicClient& instance();
    static void setInstance(std::shared_ptr<BluetoothClassicClient> client);  // null restores the system one
};

class UnavailableBluetoothClient : public BluetoothClassicClient {
public:
    QCoro::Task<QList<BluetoothDevice>> bondedDevices() override;
    QCoro::Task<std::shared_ptr<BluetoothLink>> connect(const QString& address) override;
};
