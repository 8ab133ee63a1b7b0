#pragma once
#include <QHostAddress>
#include <memory>
#include <optional>

class QAbstractSocket;

// Who owns a TCP socket on this machine, from the kernel's socket table. A loopback port is
// open to every user of the machine; this tells our own processes from others.
class SocketOwner {
public:
    virtual ~SocketOwner() = default;
    // The user id owning the IPv4 socket whose own end is local:localPort and whose other
    // end is remote:remotePort; none when the table has no such socket.
    virtual std::optional<uint> ownerOf(const QHostAddress& local, quint16 localPort, const QHostAddress& remote,
                                        quint16 remotePort) = 0;

    // Whether the far end of a connected socket belongs to the user running this process.
    static bool peerIsOurs(const QAbstractSocket& socket);
    static uint currentUser();

    static SocketOwner& instance();
    static void setInstance(std::shared_ptr<SocketOwner> owner);  // null restores the kernel's table
};

// /proc/net/tcp.
class ProcSocketOwner : public SocketOwner {
public:
    std::optional<uint> ownerOf(const QHostAddress& local, quint16 localPort, const QHostAddress& remote,
                                quint16 remotePort) override;
};
