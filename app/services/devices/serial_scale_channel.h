#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QCoro/QCoroTask>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

// The host's side of the scale channel "com.qvd.kalvoro/usb_scale": it opens one serial port per
// scale slot (libserialport; plain termios for pseudo-terminals), reads each port on a thread of
// its own and hands every read to the application as an "onData" call on the UI thread, in order.
// Lives on the UI thread; the connect workers and readers touch only the port map under its lock.
class SerialScaleService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kChannel = "com.qvd.kalvoro/usb_scale";
    static constexpr int kReadSize = 1024;
    static constexpr int kOpenAttempts = 5;
    static constexpr int kBusyPauseMs = 250;

    static SerialScaleService& instance();
    ~SerialScaleService() override;

    // Serves the channel in this process.
    void registerChannel();
    // The channel's method handler ("connectWindowsSerial", "disconnect", "writeBytes", ...).
    QCoro::Task<QVariant> handleCall(const QString& method, const QVariant& arguments);

    // Opens the port for the slot (closing its old one first); on failure `error` is the system
    // error code the reply reports (2 not found, 5 busy or denied, 121 time-out, else errno).
    bool openPort(const QString& portName, int baudRate, int slot, int& error);
    void closePort(int slot);
    void writePort(const QByteArray& bytes, int slot);
    // Closes every port and ends every reader; no "onData" follows.
    void shutdown();

    bool hasPort(int slot) const;
    // "System Error Code: <n>" and its hint.
    static QString connectErrorMessage(int code);

private:
    SerialScaleService() = default;
    struct Entry {
        int fd = -1;
        int wakeFd = -1;  // wakes the reader's poll when the port closes
        struct sp_port* port = nullptr;  // null when opened through termios
        std::atomic<bool> running{true};
        std::thread reader;
        int slot = 0;
        QString portName;
    };
    void readLoop(int slot, Entry* entry);
    static void closeEntry(std::unique_ptr<Entry> entry);
    void deliver(int slot, QByteArray bytes);

    mutable std::mutex portLock_;
    std::map<int, std::unique_ptr<Entry>> ports_;
    std::atomic<bool> shutDown_{false};
};
