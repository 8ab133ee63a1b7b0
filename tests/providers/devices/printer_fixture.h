/*
 * Shared test doubles for the printer tests: a loopback TCP printer that records each connection's
 * bytes and close time, a serial port system whose ports all write into one shared record, and a
 * fixture that owns the provider and collects its error toasts. Tests link the provider to a fake,
 * print, then wait on the fake's records. The fixture clears the static toast sink and the serial
 * instance on teardown so neither carries over into the next test.
 */
#pragma once
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <deque>
#include <mutex>

#include "platform/serial_port_system.h"
#include "providers/devices/printer_test_provider.h"
#include "services/database/database_service.h"
#include "services/database/sqlite_db.h"
#include "testlib/test_env.h"

// A port-9100 printer on loopback: records the bytes of each connection and when it closed.
class FakeNetworkPrinter : public QObject {
public:
    struct Connection {
        QByteArray bytes;
        // -1 means no data yet or not closed; set times are milliseconds since the fake printer
        // was made.
        qint64 lastDataMs = -1;
        qint64 closedMs = -1;
    };

    FakeNetworkPrinter() {
        clock_.start();
        // Port 0 lets the system pick a free port, which port() reports for connecting.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            // Several connections may be pending at once, so all are taken; each gets a slot index
            // that its handlers capture.
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                const std::size_t index = connections.size();
                connections.push_back({});
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s, index] {
                    connections[index].bytes += s->readAll();
                    connections[index].lastDataMs = clock_.elapsed();
                });
                QObject::connect(s, &QTcpSocket::disconnected, this, [this, s, index] {
                    // Bytes still buffered at disconnect are read before closedMs is set, so a
                    // closed connection's bytes are complete.
                    connections[index].bytes += s->readAll();
                    connections[index].closedMs = clock_.elapsed();
                    s->deleteLater();
                });
            }
        });
    }
    int port() const { return server_.serverPort(); }
    void stop() { server_.close(); }
    // Waits until `count` connections have closed.
    bool waitForClosed(std::size_t count, int ms = 5000) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            std::size_t closed = 0;
            // Every closed connection counts, not just new ones, so callers pass the total they
            // expect.
            for (const auto& c : connections) closed += c.closedMs >= 0;
            if (closed >= count) return true;
            // The server and sockets only deliver in the event loop, so events must be pumped
            // while waiting.
            processEvents(5);
        }
        return false;
    }

    std::deque<Connection> connections;

private:
    QTcpServer server_;
    QElapsedTimer clock_;
};

// A serial port system whose one port records each write and when it happened.
class FakeSerialPorts : public SerialPortSystem {
public:
    struct Write {
        QByteArray bytes;
        qint64 atMs;
    };
    struct State {
        std::mutex m;
        std::vector<Write> writes;
        qint64 shortBy = 0;  // the next write is this many bytes short
        int baud = 0;
        QElapsedTimer clock;
    };
    class Port : public SerialPortHandle {
    public:
        // The state is shared, so every opened port records into one list and the writes stay
        // readable after a port is gone.
        explicit Port(std::shared_ptr<State> s) : s_(std::move(s)) {}
        void setBaudRate(int rate) override { s_->baud = rate; }
        qint64 writeAll(const QByteArray& bytes, int) override {
            std::lock_guard lock(s_->m);
            // std::exchange uses the shortfall once: with shortBy 3, a 10-byte write records and
            // returns 7, and the next write is whole.
            const qint64 n = bytes.size() - std::exchange(s_->shortBy, 0);
            s_->writes.push_back({bytes.left(n), s_->clock.elapsed()});
            return n;
        }
        void close() override {}

    private:
        std::shared_ptr<State> s_;
    };

    FakeSerialPorts() { state->clock.start(); }
    QStringList listPorts() override { return ports; }
    std::unique_ptr<SerialPortHandle> open(const QString& name) override {
        // With openable false every open returns nullptr; the port name is never checked.
        if (!openable) return nullptr;
        return std::make_unique<Port>(state);
    }

    QStringList ports{QStringLiteral("/dev/ttyFAKE0")};
    bool openable = true;
    std::shared_ptr<State> state = std::make_shared<State>();
};

// A fresh store, a printer service that starts nothing by itself, and the toasts it shows.
class PrinterFixture : public ::testing::Test {
protected:
    PrinterFixture() {
        // The sink is static, so it is set before the provider exists and cleared in the
        // destructor.
        PrinterTestProvider::setErrorToastSink([this](const QString& text) { toasts.append(text); });
        PrinterTestProvider::Timing timing;
        timing.powerOnDelayMs = 20;
        provider = std::make_unique<PrinterTestProvider>(timing, false);
        provider->profile = CapabilityProfile::load(QStringLiteral("default"));
    }
    ~PrinterFixture() override {
        PrinterTestProvider::setErrorToastSink({});
        // Also drops any serial system a test installed, then pumps events so queued deletions run
        // before teardown ends.
        SerialPortSystem::setInstance(nullptr);
        processEvents(20);
    }

    // Events of the hardware log, oldest first, as "event|details".
    QStringList logRows() {
        QStringList rows;
        for (const Json& row : DatabaseService::instance().database().query(
                 "SELECT event, details FROM hardware_logs WHERE deviceType = 'printer' ORDER BY id")) {
            rows.append(jsonText(row, "event") + QLatin1Char('|') + jsonText(row, "details"));
        }
        return rows;
    }
    QStringList events() {
        QStringList out;
        // Only the part before the first "|" is kept.
        for (const QString& r : logRows()) out.append(r.section(QLatin1Char('|'), 0, 0));
        return out;
    }

    TestEnv env;
    QStringList toasts;
    std::unique_ptr<PrinterTestProvider> provider;
};
