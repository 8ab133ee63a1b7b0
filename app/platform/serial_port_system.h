#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

// One open serial port. Calls block; the printer service makes them on a worker, one at a time.
class SerialPortHandle {
public:
    virtual ~SerialPortHandle() = default;
    // Sets the speed and keeps data bits, parity, stop bits and flow control as they are.
    // Throws AppError with the system's text on failure.
    virtual void setBaudRate(int rate) = 0;
    // Writes all bytes or fails: returns the count written before the time-out ran out (a
    // short count is the caller's failure); throws AppError on an error of the port.
    virtual qint64 writeAll(const QByteArray& bytes, int timeoutMs) = 0;
    virtual void close() = 0;
};

// The machine's serial ports: libserialport, with a termios fallback for pseudo-terminals
// (which libserialport does not configure). Tests replace it with a fake.
class SerialPortSystem {
public:
    virtual ~SerialPortSystem() = default;
    virtual QStringList listPorts() = 0;
    // Null when the port cannot be opened for reading and writing.
    virtual std::unique_ptr<SerialPortHandle> open(const QString& name) = 0;

    static SerialPortSystem& instance();
    static void setInstance(std::shared_ptr<SerialPortSystem> system);  // null restores the real one
};

class LinuxSerialPortSystem : public SerialPortSystem {
public:
    QStringList listPorts() override;
    std::unique_ptr<SerialPortHandle> open(const QString& name) override;
    // Extra names listed with the system's (pseudo-terminals in tests).
    void setExtraPorts(QStringList names) { extra_ = std::move(names); }

private:
    QStringList extra_;
};
