/*
 * Tests the printer provider's transports beneath the documents: serial ports through a recording
 * fake, a port that stalls, and a real pseudo-terminal from socat; raw jobs through a fake spooler
 * and a private cupsd; a Bluetooth link over a Unix socket pair; and network printers that never
 * read or that flood bytes back. The fakes are installed through the platform classes' static
 * setInstance before the provider links. The checks cover chunk sizes and pauses, how a failed
 * send unlinks the slot, what gets toasted and logged, stall time limits, and memory. The tests
 * that need socat or cupsd skip when the program is missing.
 */
#include <QDir>
#include <condition_variable>
#include <mutex>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <QCoro/QCoroTimer>
#include <QLocalSocket>

#include "platform/bluetooth_classic.h"
#include "platform/print_spooler.h"
#include "providers/devices/printer_fixture.h"
#include "services/devices/network_printer_client.h"
#include "testlib/wait_for.h"

using namespace std::chrono_literals;

using PrinterSerialTest = PrinterFixture;

TEST_F(PrinterSerialTest, DocumentGoesOutIn512ByteChunksWithPauses) {
    auto fake = std::make_shared<FakeSerialPorts>();
    SerialPortSystem::setInstance(fake);
    provider->config.baudRate = 19200;
    ASSERT_TRUE(runTask(provider->connectSerialPrinter("/dev/ttyFAKE0")));
    EXPECT_EQ(fake->state->baud, 19200);
    EXPECT_EQ(provider->connectedPrinterName, "Serial: /dev/ttyFAKE0");

    // 1300 bytes go out as 512 + 512 + 276.
    EXPECT_TRUE(runTask(provider->_sendBytes(QByteArray(1300, 'x'))));
    const auto& w = fake->state->writes;
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[0].bytes.size(), 512);
    EXPECT_EQ(w[1].bytes.size(), 512);
    EXPECT_EQ(w[2].bytes.size(), 276);
    // At least 5 ms pass between one chunk and the next.
    EXPECT_GE(w[1].atMs - w[0].atMs, 5);
    EXPECT_GE(w[2].atMs - w[1].atMs, 5);

    // An empty document sends nothing.
    fake->state->writes.clear();
    // An empty document returns true without touching the port.
    EXPECT_TRUE(runTask(provider->_sendBytes({})));
    EXPECT_TRUE(fake->state->writes.empty());
}

TEST_F(PrinterSerialTest, ShortWriteIsASendFailure) {
    auto fake = std::make_shared<FakeSerialPorts>();
    SerialPortSystem::setInstance(fake);
    ASSERT_TRUE(runTask(provider->connectSerialPrinter("/dev/ttyFAKE0")));
    // Each write now comes up 12 bytes short, so the first 512-byte chunk reports 500.
    fake->state->shortBy = 12;
    EXPECT_FALSE(runTask(provider->_sendBytes(QByteArray(1300, 'x'))));
    // The short write fails the send at once, and the rest of the document is never written.
    EXPECT_EQ(fake->state->writes.size(), 1u);  // no further chunk
    EXPECT_FALSE(provider->isConnected);
    EXPECT_EQ(toasts, QStringList{"[Receipt Printer] Failed to send data to printer"});
    EXPECT_TRUE(logRows().join('\n').contains("Disconnected|Reason: Send failed: Exception: Short write: 500 of 512 bytes ["))
        << logRows().join('\n').toStdString();
}

TEST_F(PrinterSerialTest, MissingOrUnopenablePorts) {
    auto fake = std::make_shared<FakeSerialPorts>();
    SerialPortSystem::setInstance(fake);
    // An empty name and a port that is not listed both fail quietly, with no toast and no event.
    EXPECT_FALSE(runTask(provider->connectSerialPrinter("")));
    EXPECT_FALSE(runTask(provider->connectSerialPrinter("/dev/ttyGONE")));
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_TRUE(events().isEmpty());
    // Only a listed port that will not open is toasted, and isConnecting is cleared afterwards.
    fake->openable = false;
    EXPECT_FALSE(runTask(provider->connectSerialPrinter("/dev/ttyFAKE0")));
    EXPECT_EQ(toasts, QStringList{"[Receipt Printer] Failed to open serial port /dev/ttyFAKE0"});
    EXPECT_FALSE(provider->isConnecting);
}

// A port whose write hangs until the port is closed, as a stalled printer's does; close waits
// for the write to leave, as the real ports do.
class StallingPorts : public SerialPortSystem {
public:
    // State shared by the factory and every port it opens; all fields are guarded by m, and cv
    // wakes the threads waiting on them.
    struct Shared {
        std::mutex m;
        std::condition_variable cv;
        int opened = 0;
        int writesRunning = 0;
        bool closedUnderWrite = false;  // a close that returned while its write still ran
    };
    class Port : public SerialPortHandle {
    public:
        explicit Port(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
        void setBaudRate(int) override {}
        // Counts itself as running, then blocks until close() marks the port closed. It returns
        // half the bytes, so the send sees a short write.
        qint64 writeAll(const QByteArray& bytes, int) override {
            std::unique_lock lock(s_->m);
            if (closed_) throw AppError(QStringLiteral("Port closed"));
            ++s_->writesRunning;
            s_->cv.notify_all();
            s_->cv.wait(lock, [this] { return closed_; });
            --s_->writesRunning;
            s_->cv.notify_all();
            return bytes.size() / 2;
        }
        // Marks the port closed, wakes the blocked write, then waits until no write on any port is
        // still running before it returns.
        void close() override {
            std::unique_lock lock(s_->m);
            closed_ = true;
            s_->cv.notify_all();
            s_->cv.wait(lock, [this] { return s_->writesRunning == 0; });
        }

    private:
        std::shared_ptr<Shared> s_;
        bool closed_ = false;
    };
    QStringList listPorts() override { return {QStringLiteral("/dev/ttyFAKE0"), QStringLiteral("/dev/ttyFAKE1")}; }
    // Each open makes a new Port over the same Shared state and counts toward opened.
    std::unique_ptr<SerialPortHandle> open(const QString&) override {
        std::lock_guard lock(shared->m);
        ++shared->opened;
        return std::make_unique<Port>(shared);
    }
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
};

// Linking another port while a receipt is stuck on the first: the old write ends with its port,
// and its failure does not unlink the new port nor blame it in a toast.
TEST_F(PrinterSerialTest, ANewLinkDuringAStalledWriteKeepsTheNewLink) {
    auto ports = std::make_shared<StallingPorts>();
    SerialPortSystem::setInstance(ports);
    ASSERT_TRUE(runTask(provider->connectSerialPrinter("/dev/ttyFAKE0")));
    bool sent = true, finished = false;
    // The send runs on its own so the test can relink while the write is blocked.
    auto send = [&]() -> QCoro::Task<> {
        sent = co_await provider->_sendBytes(QByteArray(100, 'x'));
        finished = true;
    };
    auto running = send();
    // Waits until the write is really blocked inside the port before the second link starts.
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(ports->shared->m);
        return ports->shared->writesRunning == 1;
    }));
    // Linking the second port closes the first, which releases the stalled write.
    ASSERT_TRUE(runTask(provider->connectSerialPrinter("/dev/ttyFAKE1")));
    ASSERT_TRUE(waitFor([&] { return finished; }));
    // The old send fails, yet the new link stays up and no toast is raised for its failure.
    EXPECT_FALSE(sent);
    EXPECT_TRUE(provider->isConnected);
    EXPECT_EQ(provider->connectedPrinterName, "Serial: /dev/ttyFAKE1");
    EXPECT_TRUE(toasts.isEmpty()) << toasts.join('\n').toStdString();
    // Two opens: the stalled port and the new one.
    EXPECT_EQ(ports->shared->opened, 2);
}

// A pseudo-terminal pair from socat: the printer service writes to one end, we read the other.
TEST_F(PrinterSerialTest, RealPortOnAPseudoTerminal) {
    if (QStandardPaths::findExecutable("socat").isEmpty()) GTEST_SKIP() << "socat is not installed";
    QTemporaryDir dir;
    const QString a = dir.filePath("printer"), b = dir.filePath("reader");
    QProcess socat;
    // -d makes socat log a little; each end is a raw pty with no echo, reached through the
    // symlinks a and b.
    socat.start("socat", {"-d", "pty,raw,echo=0,link=" + a, "pty,raw,echo=0,link=" + b});
    // Waits up to about 2 s for socat to create both symlinks.
    for (int i = 0; i < 200 && !(QFile::exists(a) && QFile::exists(b)); ++i) processEvents(10);
    ASSERT_TRUE(QFile::exists(a) && QFile::exists(b));

    auto system = std::make_shared<LinuxSerialPortSystem>();
    // Adds the pty path to the ports this system offers, so connectSerialPrinter accepts it.
    system->setExtraPorts({a});
    SerialPortSystem::setInstance(system);
    ASSERT_TRUE(runTask(provider->connectSerialPrinter(a)));
    QFile reader(b);
    // Unbuffered, so the raw reads on the handle below see the bytes as they arrive.
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    const QByteArray document = QByteArray(1300, 'z') + "END";
    EXPECT_TRUE(runTask(provider->_sendBytes(document)));
    QByteArray got;
    // Reads for up to about 1 s, until the whole document, chunks and "END" included, has arrived
    // on the other end.
    for (int i = 0; i < 200 && got.size() < document.size(); ++i) {
        processEvents(5);
        const qint64 ready = reader.bytesAvailable();
        if (ready > 0 || true) {
            char buf[4096];
            const qint64 n = ::read(reader.handle(), buf, sizeof buf);
            if (n > 0) got.append(buf, n);
        }
    }
    EXPECT_EQ(got, document);
    // Unlinks before socat ends, so the port is not closed under a vanished pty.
    runTask(provider->disconnect());
    socat.terminate();
    socat.waitForFinished(2000);
}

// ---- Spooler ----

class FakeSpooler : public PrintSpooler {
public:
    // failWith throws before anything else is checked; a name not in printers returns false;
    // otherwise the job is recorded and true is returned.
    bool sendRawJob(const QString& name, const QByteArray& bytes) override {
        if (failWith) throw AppError(*failWith);
        if (!printers.contains(name)) return false;
        jobs.append({name, bytes});
        return true;
    }
    QStringList installedPrinters() override { return printers; }
    // Starts with one installed queue, which is what scanWindowsPrinters reports.
    QStringList printers{"POS-80"};
    QList<QPair<QString, QByteArray>> jobs;
    std::optional<QString> failWith;
};

using PrinterSpoolerTest = PrinterFixture;

TEST_F(PrinterSpoolerTest, RawJobsAndTheirFailures) {
    auto spooler = std::make_shared<FakeSpooler>();
    PrintSpooler::setInstance(spooler);
    runTask(provider->scanWindowsPrinters());
    EXPECT_EQ(provider->windowsPrinters, QStringList{"POS-80"});
    // A printer that is not installed still links.
    ASSERT_TRUE(runTask(provider->connectWindowsPrinter("Nowhere")));
    EXPECT_TRUE(provider->isConnected);
    // A send to a queue that is not installed fails through the false return and gives the usual
    // send toast.
    EXPECT_FALSE(runTask(provider->_sendBytes("A")));
    EXPECT_EQ(toasts.last(), "[Receipt Printer] Failed to send data to printer");

    ASSERT_TRUE(runTask(provider->connectWindowsPrinter("POS-80")));
    EXPECT_TRUE(runTask(provider->_sendBytes("JOB")));
    ASSERT_EQ(spooler->jobs.size(), 1);
    EXPECT_EQ(spooler->jobs[0].second, "JOB");
    // When the spooler throws, its message goes into the Disconnected row word for word, with no
    // "Exception:" prefix.
    spooler->failWith = "Print job could not be written: broken pipe";
    EXPECT_FALSE(runTask(provider->_sendBytes("JOB")));
    EXPECT_TRUE(logRows().contains("Disconnected|Reason: Send failed: Print job could not be written: broken pipe "
                                   "[Type: Windows System Printer] [Addr: POS-80, Paper: 58mm]"))
        << logRows().join('\n').toStdString();
    PrintSpooler::setInstance(nullptr);
}

// A private cupsd from its own folder with a raw queue; the system's CUPS is not touched.
TEST_F(PrinterSpoolerTest, PrivateCupsServerTakesARawJob) {
    const QString cupsd = QStandardPaths::findExecutable("cupsd", {"/usr/sbin", "/usr/local/sbin"});
    if (cupsd.isEmpty()) GTEST_SKIP() << "cupsd is not installed (package cups-daemon)";
    QTemporaryDir dir;
    const QString root = dir.path();
    QFile::setPermissions(root, QFileDevice::Permissions(0x7777));
    // Every folder cupsd uses lives under the temporary root, so nothing outside it is written.
    for (const char* sub : {"spool", "cache", "state", "log", "ppd", "tmp", "out"}) {
        QDir(root).mkpath(sub);
        QFile::setPermissions(root + "/" + sub, QFileDevice::Permissions(0x7777));
    }
    const QString socketPath = root + "/cups.sock";
    const QString output = root + "/out/printer.bin";
    auto write = [&](const QString& name, const QString& text) {
        QFile f(root + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    };
    // cupsd listens only on the local socket in the temporary folder, with no web interface and no
    // authentication.
    write("cupsd.conf", QStringLiteral("Listen %1\nLogLevel debug\nWebInterface No\nDefaultAuthType None\n"
                                       "<Location />\nOrder allow,deny\nAllow all\n</Location>\n")
                            .arg(socketPath));
    // cupsd refuses to run jobs as root.
    const bool isRoot = ::getuid() == 0;
    write("cups-files.conf",
          QStringLiteral("ServerRoot %1\nRequestRoot %1/spool\nCacheDir %1/cache\nStateDir %1/state\nTempDir %1/tmp\n"
                         "AccessLog %1/log/access_log\nErrorLog %1/log/error_log\nPageLog %1/log/page_log\n"
                         "User %2\nGroup %3\nSystemGroup lpadmin root\nFileDevice Yes\n")
              .arg(root, isRoot ? "lp" : qEnvironmentVariable("USER"), isRoot ? "lp" : qEnvironmentVariable("USER")));
    // One raw queue whose device is a file under out/; FileDevice Yes in cups-files.conf allows
    // that device.
    write("printers.conf", QStringLiteral("<Printer KalvoroTest>\nDeviceURI file://%1\nState Idle\nAccepting Yes\n"
                                          "Shared No\n</Printer>\n")
                               .arg(output));

    QProcess server;
    // -f keeps cupsd in the foreground, so QProcess owns it and can end it.
    server.start(cupsd, {"-f", "-c", root + "/cupsd.conf", "-s", root + "/cups-files.conf"});
    if (!server.waitForStarted(3000)) GTEST_SKIP() << "cupsd did not start";
    // The socket appears once cupsd is ready; this waits up to about 3 s.
    for (int i = 0; i < 300 && !QFile::exists(socketPath); ++i) processEvents(10);
    ASSERT_TRUE(QFile::exists(socketPath)) << "private cupsd did not listen: "
                                           << server.readAllStandardError().toStdString();

    // Points the CUPS client library at the private server instead of the system's.
    qputenv("CUPS_SERVER", socketPath.toUtf8());
    PrintSpooler::setInstance(std::make_shared<CupsPrintSpooler>());
    runTask(provider->scanWindowsPrinters());
    EXPECT_TRUE(provider->windowsPrinters.contains("KalvoroTest")) << provider->windowsPrinters.join(',').toStdString();
    ASSERT_TRUE(runTask(provider->connectWindowsPrinter("KalvoroTest")));
    // The length is given explicitly, so all 17 bytes are sent.
    const QByteArray receipt = QByteArray("\x1b\x40RAW-RECEIPT\n\x1dV0", 17);
    EXPECT_TRUE(runTask(provider->_sendBytes(receipt)));
    // The scheduler takes the job as one raw document named "POS Receipt" and completes it.
    // (Delivery to a device is not checked: this machine's CUPS has no socket backend.)
    QByteArray log;
    // Polls the server's error log for up to about 5 s until job 1 has completed.
    for (int i = 0; i < 500 && !log.contains("[Job 1] Job completed."); ++i) {
        processEvents(10);
        QFile f(root + "/log/error_log");
        if (f.open(QIODevice::ReadOnly)) log = f.readAll();
    }
    EXPECT_TRUE(log.contains("[Job 1] File of type application/vnd.cups-raw queued")) << log.toStdString();
    EXPECT_TRUE(log.contains("[Job 1] argv[3]=\"POS Receipt\""));
    EXPECT_TRUE(log.contains("[Job 1] Job completed."));
    EXPECT_TRUE(toasts.isEmpty()) << toasts.join('\n').toStdString();

    // A queue the server does not know is a send failure.
    ASSERT_TRUE(runTask(provider->connectWindowsPrinter("NoSuchQueue")));
    // Linking to an unknown queue still succeeds; it is the send that fails.
    EXPECT_FALSE(runTask(provider->_sendBytes(receipt)));

    // Restores the global spooler and environment before the server is stopped.
    PrintSpooler::setInstance(nullptr);
    qunsetenv("CUPS_SERVER");
    server.terminate();
    server.waitForFinished(5000);
}

// ---- Bluetooth ----

// A link over one end of a socket pair; the test reads the other end.
class SocketPairLink : public BluetoothLink {
public:
    // Adopts one end of the socket pair as a connected local socket.
    explicit SocketPairLink(int fd) { socket_.setSocketDescriptor(fd); }
    bool isConnected() const override { return socket_.state() == QLocalSocket::ConnectedState; }
    void add(const QByteArray& bytes) override {
        if (!isConnected()) throw AppError("Not connected");
        socket_.write(bytes);
    }
    // Blocks until the socket's write buffer is empty, waiting at most 1 s each round; a round
    // with no progress throws.
    QCoro::Task<> allSent() override {
        while (socket_.bytesToWrite() > 0) {
            if (!socket_.waitForBytesWritten(1000)) throw AppError("Write failed");
        }
        co_return;
    }
    QCoro::Task<> close() override {
        socket_.close();
        co_return;
    }
    // Only the ended callback is wired, to the socket's disconnected signal; the second callback
    // is not used.
    void onEnded(std::function<void()> ended, std::function<void(const QString&)>) override {
        QObject::connect(&socket_, &QLocalSocket::disconnected, &socket_, [ended] { ended(); });
    }

private:
    QLocalSocket socket_;
};

class SocketPairBluetooth : public BluetoothClassicClient {
public:
    QCoro::Task<QList<BluetoothDevice>> bondedDevices() override { co_return QList<BluetoothDevice>{{"BT-58", "00:11"}}; }
    // Each connect makes a new socket pair, hands one end to the link and keeps the other in peer
    // for the test to read or close.
    QCoro::Task<std::shared_ptr<BluetoothLink>> connect(const QString&) override {
        int fds[2];
        ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
        peer = fds[1];
        co_return std::make_shared<SocketPairLink>(fds[0]);
    }
    int peer = -1;
};

using PrinterBluetoothTest = PrinterFixture;

TEST_F(PrinterBluetoothTest, ChunksOf512WithPausesAndALostLink) {
    auto bt = std::make_shared<SocketPairBluetooth>();
    BluetoothClassicClient::setInstance(bt);
    runTask(provider->scanBluetoothPrinters());
    ASSERT_EQ(provider->bluetoothDevices.size(), 1);
    ASSERT_TRUE(runTask(provider->connectBluetoothPrinter(provider->bluetoothDevices[0])));
    EXPECT_EQ(provider->statusMessage, "Connected");
    EXPECT_TRUE(logRows().last().startsWith("Connected|Bluetooth: BT-58 (00:11)"));

    QElapsedTimer t;
    t.start();
    // 1100 bytes make three chunks, 512 + 512 + 76.
    EXPECT_TRUE(runTask(provider->_sendBytes(QByteArray(1100, 'b'))));
    EXPECT_GE(t.elapsed(), 30);  // three chunks, 10 ms after each
    QByteArray got(2000, 0);
    // The send has already waited until everything was written, so a single non-blocking read gets
    // all 1100 bytes.
    const ssize_t n = ::recv(bt->peer, got.data(), got.size(), MSG_DONTWAIT);
    EXPECT_EQ(n, 1100);

    ::close(bt->peer);
    // Waits up to about 1 s for the disconnect to be handled through the event loop.
    for (int i = 0; i < 100 && provider->isConnected; ++i) processEvents(10);
    EXPECT_FALSE(provider->isConnected);
    EXPECT_TRUE(logRows().last().startsWith("Disconnected|Reason: Bluetooth connection lost"));
    runTask(provider->disconnect());
    BluetoothClassicClient::setInstance(nullptr);
}

// ---- Network printers that misbehave ----

namespace {

// A loopback listener on a socket of its own: it never accepts, so the kernel queues the
// connection and nothing ever reads what is sent to it (a tiny receive buffer fills at once).
class SilentPrinter {
public:
    // Binds to port 0 on loopback so the kernel picks a free port, read back with getsockname. The
    // small receive buffer is set before listen so queued connections inherit it.
    SilentPrinter() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int small = 4096;
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 8);
        socklen_t n = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
    }
    ~SilentPrinter() { ::close(fd_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A printer that reads what it is sent and answers each connection with a flood of bytes, on a
// thread of its own so the flood does not wait for the event loop under test.
class ChattyPrinter {
public:
    // Same loopback setup as SilentPrinter with the default buffer; floodPerConnection is how many
    // bytes each accepted connection is sent.
    explicit ChattyPrinter(qint64 floodPerConnection) : flood_(floodPerConnection) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 8);
        socklen_t n = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
        // The thread starts only once the listening socket and port are ready.
        thread_ = std::thread([this] { run(); });
    }
    // stop_ ends both loops within one 50 ms poll; shutdown also wakes a blocked poll on the
    // listening socket before the join.
    ~ChattyPrinter() {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }
    int port() const { return port_; }
    qint64 sent() const { return sent_; }
    qint64 received() const { return received_; }

private:
    // Serves one connection at a time: it reads and counts all input, and sends 64 KiB chunks
    // until flood_ bytes have gone.
    void run() {
        std::vector<char> chunk(64 * 1024, '\x10');
        std::vector<char> in(64 * 1024);
        while (!stop_) {
            pollfd l{fd_, POLLIN, 0};
            // The 50 ms poll timeout lets the loop notice stop_ even when no client connects.
            if (::poll(&l, 1, 50) <= 0) continue;
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            qint64 left = flood_;
            while (!stop_) {
                // Asks for POLLOUT only while part of the flood is left, so a finished flood does
                // not spin on a writable socket.
                pollfd p{c, short(POLLIN | (left > 0 ? POLLOUT : 0)), 0};
                if (::poll(&p, 1, 50) < 0) break;
                if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
                    const ssize_t r = ::recv(c, in.data(), in.size(), MSG_DONTWAIT);
                    // A closed or failed connection ends this client; EAGAIN just means there was
                    // nothing to read yet.
                    if (r == 0 || (r < 0 && errno != EAGAIN)) break;
                    if (r > 0) received_ += r;
                }
                // Non-blocking sends of at most one chunk at a time; MSG_NOSIGNAL keeps a client
                // that has gone from raising SIGPIPE.
                if ((p.revents & POLLOUT) && left > 0) {
                    const ssize_t w = ::send(c, chunk.data(), size_t(std::min<qint64>(left, qint64(chunk.size()))),
                                             MSG_DONTWAIT | MSG_NOSIGNAL);
                    if (w > 0) {
                        left -= w;
                        sent_ += w;
                    }
                }
            }
            ::close(c);
        }
    }
    int fd_ = -1;
    int port_ = 0;
    qint64 flood_;
    std::atomic<bool> stop_{false};
    // Atomic because the test thread reads them while run() updates them.
    std::atomic<qint64> sent_{0}, received_{0};
    std::thread thread_;
};

// Resident memory of the process in kB, now or at its peak since resetPeak().
qint64 memoryKb(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qsizetype(strlen(field))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}
// Writing to clear_refs resets the peak, so a later VmHWM reading covers only what comes after.
void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

}  // namespace

class PrinterNetworkPeerTest : public PrinterFixture {
protected:
    // The stall limit is static, so every test in this fixture puts the 10 s default back when it
    // ends.
    ~PrinterNetworkPeerTest() override { NetworkPrinterClient::setStallLimitForTests(10s); }
    // Replaces the fixture's provider with one built from this timing and sets the client's stall
    // limit; the power-on delay is shortened to 20 ms.
    void useTiming(int holdMs, std::chrono::milliseconds stall) {
        PrinterTestProvider::Timing timing;
        timing.powerOnDelayMs = 20;
        timing.networkHoldMs = holdMs;
        NetworkPrinterClient::setStallLimitForTests(stall);
        provider = std::make_unique<PrinterTestProvider>(timing, false);
        provider->profile = CapabilityProfile::load(QStringLiteral("default"));
    }
};

// A printer that takes the connection and reads nothing: the write that makes no progress fails
// after the stall limit with the cause, not "Unknown error", and the slot is unlinked.
TEST_F(PrinterNetworkPeerTest, APrinterThatNeverReadsTimesOutWithItsCause) {
    // A 50 ms hold and a 400 ms stall limit; 32 MiB cannot fit in the silent printer's small
    // buffer.
    useTiming(50, 400ms);
    SilentPrinter printer;
    ASSERT_TRUE(runTask(provider->connectNetworkPrinter("127.0.0.1", printer.port())));
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(runTask(provider->_sendBytes(QByteArray(32 * 1024 * 1024, 'x'))));
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_FALSE(provider->isConnected);
    EXPECT_EQ(toasts, QStringList{"[Receipt Printer] Failed to send data to printer"});
    const QStringList rows = logRows();
    // The 400 ms limit shows up as "0.4 s" in the cause.
    EXPECT_TRUE(rows.contains("Disconnected|Reason: Send failed: Exception: Timeout after 0.4 s [Type: Network (LAN)] "
                              "[Addr: 127.0.0.1, Paper: 58mm]"))
        << rows.join('\n').toStdString();
}

// The client on its own, with the limit it is built with.
TEST(NetworkPrinterClientTest, AWriteWithoutProgressFailsAfterTenSeconds) {
    SilentPrinter printer;
    NetworkPrinterClient client(PaperWidth::mm80, CapabilityProfile::load(QStringLiteral("default")));
    // Connecting succeeds because the kernel completes the connection even though nobody calls
    // accept.
    ASSERT_EQ(runTask(client.connect(QStringLiteral("127.0.0.1"), printer.port(), 2s)), PosPrintResult::success);
    QElapsedTimer t;
    t.start();
    try {
        runTask(client.printBytes(QByteArray(32 * 1024 * 1024, 'x')));
        FAIL() << "the write did not fail";
    } catch (const PrintError& e) {
        EXPECT_EQ(e.message(), "Exception: Timeout after 10 s");
    }
    // The failure must not come before the whole 10 s limit, and it must come well before 20 s.
    EXPECT_GE(t.elapsed(), 10000);  // never before the whole limit, whatever the timer does
    EXPECT_LT(t.elapsed(), 20000);
    runTask(client.disconnect());
}

// A printer that talks back while a receipt prints: what it sends is read and dropped, so the
// memory of the program stays flat, and the receipt still goes through whole.
TEST_F(PrinterNetworkPeerTest, WhatAPrinterSendsBackIsDropped) {
    // A 1500 ms hold keeps the connection open after the receipt while the printer keeps sending.
    useTiming(1500, 10s);
    // 256 MiB of replies per connection, far more than the receipt and than the allowed growth in
    // memory.
    constexpr qint64 flood = 256LL * 1024 * 1024;
    ChattyPrinter printer(flood);
    ASSERT_TRUE(runTask(provider->connectNetworkPrinter("127.0.0.1", printer.port())));
    const QByteArray receipt(200 * 1024, 'r');
    const qint64 before = memoryKb("VmRSS:");
    resetPeak();
    EXPECT_TRUE(runTask(provider->_sendBytes(receipt)));
    const qint64 peak = memoryKb("VmHWM:");
    EXPECT_TRUE(provider->isConnected);
    // More than 32 MiB must have gone out, which shows the replies were read while the document
    // was sent.
    EXPECT_GT(printer.sent(), 32LL * 1024 * 1024) << "the flood did not happen";
    EXPECT_GE(printer.received(), receipt.size());
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer keeps freed buffers aside for a while: resident memory says nothing here.
    (void)before;
    (void)peak;
#else
    // The peak may rise at most 48 MiB (48 × 1024 kB) above the resident size before the send.
    EXPECT_LT(peak - before, 48 * 1024) << "kB: " << before << " -> " << peak;
#endif
}
