#include "platform/socket_owner.h"

#include <QAbstractSocket>
#include <QFile>
#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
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
    if (!current()) current() = std::make_shared<DiagSocketOwner>();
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

std::optional<uint> DiagSocketOwner::ownerOf(const QHostAddress& local, quint16 localPort, const QHostAddress& remote,
                                             quint16 remotePort) {
    if (unavailable_) return table_.ownerOf(local, localPort, remote, remotePort);
    bool v4a = false, v4b = false;
    const quint32 ownEnd = local.toIPv4Address(&v4a);
    const quint32 otherEnd = remote.toIPv4Address(&v4b);
    if (!v4a || !v4b) return std::nullopt;

    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0) {
        unavailable_ = true;
        return table_.ownerOf(local, localPort, remote, remotePort);
    }
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } ask{};
    ask.header.nlmsg_len = sizeof ask;
    ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.header.nlmsg_flags = NLM_F_REQUEST;  // one socket, not a dump of them all
    ask.request.sdiag_family = AF_INET;
    ask.request.sdiag_protocol = IPPROTO_TCP;
    ask.request.idiag_states = ~0u;
    ask.request.id.idiag_sport = qToBigEndian(localPort);
    ask.request.id.idiag_dport = qToBigEndian(remotePort);
    ask.request.id.idiag_src[0] = qToBigEndian(ownEnd);
    ask.request.id.idiag_dst[0] = qToBigEndian(otherEnd);
    ask.request.id.idiag_cookie[0] = ask.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    alignas(nlmsghdr) char answer[4096];
    ssize_t got = -1;
    // The kernel answers while the question is sent, so the answer never has to be waited for.
    if (::send(fd, &ask, sizeof ask, 0) == ssize_t(sizeof ask)) got = ::recv(fd, answer, sizeof answer, MSG_DONTWAIT);
    ::close(fd);
    const auto* header = reinterpret_cast<const nlmsghdr*>(answer);
    if (got < ssize_t(sizeof(nlmsghdr)) || !NLMSG_OK(header, size_t(got))) {
        unavailable_ = true;
        return table_.ownerOf(local, localPort, remote, remotePort);
    }
    if (header->nlmsg_type == NLMSG_ERROR) {
        const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
        const bool noSuchSocket = header->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr)) && error->error == -ENOENT;
        if (noSuchSocket && answered_) return std::nullopt;
        // Until the lookup has once found a socket, "none" may mean a kernel without it: the
        // table decides, and a socket it knows settles that the lookup is missing.
        const auto owner = table_.ownerOf(local, localPort, remote, remotePort);
        if (owner || !noSuchSocket) unavailable_ = true;
        return owner;
    }
    if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY || header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
        return std::nullopt;
    const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
    answered_ = true;
    // A listener or a closed end answers for no connection; only a live socket's owner counts.
    if (found->idiag_state == TCP_LISTEN || found->idiag_state == TCP_TIME_WAIT || found->idiag_state == TCP_CLOSE)
        return std::nullopt;
    if (found->id.idiag_sport != ask.request.id.idiag_sport || found->id.idiag_dport != ask.request.id.idiag_dport ||
        found->id.idiag_src[0] != ask.request.id.idiag_src[0] || found->id.idiag_dst[0] != ask.request.id.idiag_dst[0])
        return std::nullopt;
    return found->idiag_uid;
}
