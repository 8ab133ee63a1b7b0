#pragma once
#include <QObject>
#include <QPointer>
#include <QTimer>

#include "services/display/json_line_reader.h"
#include "support/json.h"

class QTcpSocket;

// The display process's end of the link: connects to the till on loopback, hands on each
// line, and tries again 3 s after every failure for as long as it runs. It talks only to a
// listener of its own user: the port is open to every user of the machine. A till that
// sends nothing within 5 s of the connection (its state comes first) is left and tried again.
class DisplayLinkClient : public QObject {
    Q_OBJECT
public:
    explicit DisplayLinkClient(quint16 port, QObject* parent = nullptr);
    ~DisplayLinkClient() override;

    void start();
    bool isConnected() const;
    // Sends one event line; false when not connected or the write failed.
    bool sendEvent(const Json& event, QString* error = nullptr);
    // Drops the connection and stops trying.
    void stop();
    void setRetryInterval(int ms) { retry_.setInterval(ms); }
    void setStateTimeout(int ms) { stateWait_.setInterval(ms); }

signals:
    void lineReceived(const Json& line);
    void connectedChanged(bool connected);

private:
    void _connectToServer();
    void _reconnect();

    quint16 port_;
    QPointer<QTcpSocket> socket_;
    JsonLineReader reader_;  // kept across attempts
    QTimer retry_;
    QTimer stateWait_;  // from the connection to the first line
    bool stopped_ = false;
    bool verified_ = false;  // the listener is our own user's
};
