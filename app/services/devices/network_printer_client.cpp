#include "services/devices/network_printer_client.h"

#include <QCoro/QCoroAbstractSocket>
#include <QCoro/QCoroIODevice>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <algorithm>
#include <atomic>

#include "support/signal_wait.h"

QString resultText(PosPrintResult result) {
    return result == PosPrintResult::success ? QStringLiteral("Success")
                                             : QStringLiteral("Error. Printer connection timeout");
}

namespace {
std::atomic<qint64> stallLimitMs{10000};
}  // namespace

void NetworkPrinterClient::setStallLimitForTests(std::chrono::milliseconds limit) { stallLimitMs = limit.count(); }

NetworkPrinterClient::NetworkPrinterClient(PaperWidth paper, const CapabilityProfile&)
    : paper_(paper), stallLimit_(stallLimitMs.load()) {}

NetworkPrinterClient::~NetworkPrinterClient() {
    if (socket_) socket_->abort();
}

QCoro::Task<PosPrintResult> NetworkPrinterClient::connect(const QString& host, int port,
                                                          std::chrono::milliseconds timeout) {
    socket_ = std::make_unique<QTcpSocket>();
    QTcpSocket* socket = socket_.get();
    // Whatever a printer sends back (status bytes, or a flood from a faulty one) is read and
    // dropped, so it never piles up in memory; the cap bounds what one read may hold.
    socket->setReadBufferSize(kReadChunk);
    QObject::connect(socket, &QIODevice::readyRead, socket, [socket] {
        while (socket->isOpen() && socket->bytesAvailable() > 0)
            if (socket->skip(socket->bytesAvailable()) <= 0) break;
    });
    // A refused connection ends at once, not at the end of the time-out.
    QElapsedTimer waited;
    waited.start();
    socket->connectToHost(host, quint16(port));
    while (socket->state() == QAbstractSocket::HostLookupState || socket->state() == QAbstractSocket::ConnectingState) {
        const auto left = timeout - std::chrono::milliseconds(waited.elapsed());
        if (left.count() <= 0) break;
        auto changed = waitForSignal(socket, &QAbstractSocket::stateChanged, left);
        const SignalWait how = co_await std::move(changed);
        if (how != SignalWait::signalled) break;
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
    // The wait's timer is a coarse one and may end up to a twentieth early: the stall is
    // measured here, so a printer is given up only after the whole limit without progress.
    QElapsedTimer stalled;
    stalled.start();
    while (socket->bytesToWrite() > 0) {
        const std::chrono::milliseconds wait =
            std::max(stallLimit_ - std::chrono::milliseconds(stalled.elapsed()), std::chrono::milliseconds(1));
        const std::optional<qint64> written = co_await qCoro(socket).waitForBytesWritten(wait);
        if (socket->state() != QAbstractSocket::ConnectedState) throw PrintError(socket->errorString());
        if (written) {
            stalled.restart();
            continue;
        }
        // A printer that takes the connection and then reads nothing.
        if (stalled.elapsed() >= stallLimit_.count())
            throw PrintError(QStringLiteral("Timeout after %1 s").arg(QString::number(stallLimit_.count() / 1000.0)));
    }
}

QCoro::Task<> NetworkPrinterClient::disconnect(std::chrono::milliseconds delay) {
    if (delay.count() > 0) co_await QCoro::sleepFor(delay);
    if (!socket_) co_return;
    QTcpSocket* socket = socket_.get();
    if (socket->state() == QAbstractSocket::ConnectedState) {
        socket->disconnectFromHost();
        if (socket->state() != QAbstractSocket::UnconnectedState) {
            auto closed = waitForSignal(socket, &QAbstractSocket::disconnected, std::chrono::milliseconds(2000));
            co_await std::move(closed);
        }
    }
    socket->abort();
}
