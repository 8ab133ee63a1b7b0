#include "platform/socket_owner.h"

#include <QAbstractSocket>
#include <QFile>
#include <QtEndian>
#include <unistd.h>

namespace {
std::shared_ptr<SocketOwner>& current() {
    static std::shared_ptr<SocketOwner> s;
    return s;
}

// "0100007F:B0EA": the address as the kernel's 32-bit word in memory order, the port in hex.
bool parseEndpoint(const QByteArray& text, quint32& address, quint16& port) {
    if (text.indexOf(':') != 8) return false;
    bool okA = false, okP = false;
    const quint32 word = text.left(8).toUInt(&okA, 16);
    port = static_cast<quint16>(text.mid(9).toUInt(&okP, 16));
    address = qFromBigEndian(word);  // the word's bytes are the address in network order
    return okA && okP;
}
}  // namespace

SocketOwner& SocketOwner::instance() {
    if (!current()) current() = std::make_shared<ProcSocketOwner>();
    return *current();
}

void SocketOwner::setInstance(std::shared_ptr<SocketOwner> owner) { current() = std::move(owner); }

uint SocketOwner::currentUser() { return ::getuid(); }

bool SocketOwner::peerIsOurs(const QAbstractSocket& socket) {
    const auto owner =
        instance().ownerOf(socket.peerAddress(), socket.peerPort(), socket.localAddress(), socket.localPort());
    return owner && *owner == currentUser();
}

std::optional<uint> ProcSocketOwner::ownerOf(const QHostAddress& local, quint16 localPort, const QHostAddress& remote,
                                             quint16 remotePort) {
    bool v4a = false, v4b = false;
    const quint32 wantLocal = local.toIPv4Address(&v4a);
    const quint32 wantRemote = remote.toIPv4Address(&v4b);
    if (!v4a || !v4b) return std::nullopt;
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly)) return std::nullopt;
    table.readLine();  // column titles
    while (!table.atEnd()) {
        const QList<QByteArray> f = table.readLine().simplified().split(' ');
        // sl local rem st queues timer retransmits uid ...
        if (f.size() < 8) continue;
        quint32 la = 0, ra = 0;
        quint16 lp = 0, rp = 0;
        if (!parseEndpoint(f[1], la, lp) || !parseEndpoint(f[2], ra, rp)) continue;
        if (la != wantLocal || lp != localPort || ra != wantRemote || rp != remotePort) continue;
        bool ok = false;
        const uint uid = f[7].toUInt(&ok);
        if (ok) return uid;
    }
    return std::nullopt;
}
