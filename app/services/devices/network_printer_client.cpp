#include "services/devices/network_printer_client.h"

#include <QCoro/QCoroAbstractSocket>
#include <QCoro/QCoroIODevice>
#include <QCoro/QCoroTimer>
#include <QCoro/QCoroSignal>
#include <QElapsedTimer>
#include <QTcpSocket>

QString resultText(PosPrintResult result) {
    return result == PosPrintResult::success ? QStringLiteral("Success")
                                             : QStringLiteral("Error. Printer connection timeout");
}

NetworkPrinterClient::NetworkPrinterClient(PaperWidth paper, const CapabilityProfile&) : paper_(paper) {}

NetworkPrinterClient::~NetworkPrinterClient() {
    if (socket_) socket_->abort();
}

QCoro::Task<PosPrintResult> NetworkPrinterClient::connect(const QString& host, int port,
                                                          std::chrono::milliseconds timeout) {
    socket_ = std::make_unique<QTcpSocket>();
    QTcpSocket* socket = socket_.get();
    // A refused connection ends at once, not at the end of the time-out.
    QElapsedTimer waited;
    waited.start();
    socket->connectToHost(host, quint16(port));
    while (socket->state() == QAbstractSocket::HostLookupState || socket->state() == QAbstractSocket::ConnectingState) {
        const auto left = timeout - std::chrono::milliseconds(waited.elapsed());
        if (left.count() <= 0) break;
        const auto changed = co_await qCoro(socket, &QAbstractSocket::stateChanged, left);
        if (!changed) break;
    }
    if (socket->state() != QAbstractSocket::ConnectedState) {
        socket->abort();
        co_return PosPrintResult::timeout;
    }
    socket->write(QByteArray("\x1b\x40", 2));
    co_await qCoro(socket).waitForBytesWritten(timeout);
    co_return PosPrintResult::success;
}

QCoro::Task<> NetworkPrinterClient::printBytes(const QByteArray& bytes) {
    QTcpSocket* socket = socket_.get();
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) throw PrintError(QStringLiteral("Printer not connected"));
    QByteArray job("\x1c\x2e", 2);
    job.append(bytes);
    if (socket->write(job) != job.size()) throw PrintError(socket->errorString());
    while (socket->bytesToWrite() > 0) {
        const std::optional<qint64> written = co_await qCoro(socket).waitForBytesWritten(std::chrono::milliseconds(10000));
        if (!written || socket->state() != QAbstractSocket::ConnectedState) throw PrintError(socket->errorString());
    }
}

QCoro::Task<> NetworkPrinterClient::disconnect(std::chrono::milliseconds delay) {
    if (delay.count() > 0) co_await QCoro::sleepFor(delay);
    if (!socket_) co_return;
    QTcpSocket* socket = socket_.get();
    if (socket->state() == QAbstractSocket::ConnectedState) {
        socket->disconnectFromHost();
        if (socket->state() != QAbstractSocket::UnconnectedState) {
            co_await qCoro(socket).waitForDisconnected(std::chrono::milliseconds(2000));
        }
    }
    socket->abort();
}
