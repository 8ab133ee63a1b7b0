#pragma once
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <memory>

#include "services/devices/escpos_builder.h"

class QTcpSocket;

// The outcome of linking a raw TCP printer.
enum class PosPrintResult { success, timeout };
// The client's text for a result ("Success", "Error. Printer connection timeout").
QString resultText(PosPrintResult result);

// A raw TCP printer client (port 9100): initialises the printer on connecting (ESC @) and
// sends each job behind a cancel of Chinese character mode (FS .). A refused or unreachable
// printer is reported as a time-out.
class NetworkPrinterClient {
public:
    NetworkPrinterClient(PaperWidth paper, const CapabilityProfile& profile);
    ~NetworkPrinterClient();

    QCoro::Task<PosPrintResult> connect(const QString& host, int port, std::chrono::milliseconds timeout);
    // Sends FS . and the bytes and waits until they are written; throws PrintError on a
    // broken connection, and "Timeout after 10 s" when the printer takes nothing for that long.
    QCoro::Task<> printBytes(const QByteArray& bytes);
    // Tests: the stall limit of the clients made from now on (10 s).
    static void setStallLimitForTests(std::chrono::milliseconds limit);
    // Closes after the given pause.
    QCoro::Task<> disconnect(std::chrono::milliseconds delay = std::chrono::milliseconds(0));

    // The most a read of what the printer sends back holds; the rest is dropped as it comes.
    static constexpr qint64 kReadChunk = 64 * 1024;

private:
    PaperWidth paper_;
    std::chrono::milliseconds stallLimit_;
    std::unique_ptr<QTcpSocket> socket_;
};
