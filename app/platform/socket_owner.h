#pragma once
#include <QHostAddress>
#include <memory>
#include <optional>

class QAbstractSocket;

// Who owns a TCP socket on this machine, asked of the kernel. A loopback port is open to every
// user of the machine; this tells our own processes from others.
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
    static void setInstance(std::shared_ptr<SocketOwner> owner);  // null restores the kernel's answer
};

// /proc/net/tcp: the whole table read for each question, a few milliseconds once many sockets
// are open.
class ProcSocketOwner : public SocketOwner {
public:
    std::optional<uint> ownerOf(const QHostAddress& local, quint16 localPort, const QHostAddress& remote,
                                quint16 remotePort) override;
};

// The kernel's socket diagnostics: one socket looked up by its two ends, some microseconds
// however many are open. Where the kernel offers no such lookup, the table above answers.
class DiagSocketOwner : public SocketOwner {
public:
    std::optional<uint> ownerOf(const QHostAddress& local, quint16 localPort, const QHostAddress& remote,
                                quint16 remotePort) override;

private:
    bool unavailable_ = false;  // the kernel has no such lookup: the table answers
    bool answered_ = false;     // the lookup has found a socket once
    ProcSocketOwner table_;
};
