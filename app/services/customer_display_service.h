#pragma once
#include <QCoro/QCoroTask>
#include <QString>

#include "support/json.h"

class QTcpSocket;

// The link to the customer-display processes: static operations with static state.
// Each message is one JSON object {"method", "data"} and a line end, sent to every
// connected display; with no display connected nothing is sent. No operation fails
// towards its caller.
class CustomerDisplayService {
public:
    // Takes over a display's connection (the link's server hands each accepted one here);
    // it receives every later message.
    static void addDisplayConnection(QTcpSocket* socket);
    static int connectedDisplayCount();

    // Sends "closeProcess" to every connected display, waits 150 ms, then closes every
    // connection; failures while closing are ignored.
    static QCoro::Task<> closeAllDisplayInstances();

private:
    static void _broadcast(const QString& method, const Json& data);
};
