#pragma once
#include <QObject>
#include <memory>

// The terminal-to-terminal ordering link of the branch: the hub that a main terminal runs
// and the client of the other terminals. One instance per process.
class LocalNetworkService : public QObject {
    Q_OBJECT
public:
    ~LocalNetworkService() override = default;

    static LocalNetworkService& instance();
    static void setInstance(std::shared_ptr<LocalNetworkService> service);  // tests; null restores the default

    bool isServerRunning() const { return serverRunning_; }
    // Closes the hub and its announcement socket; the hub is then marked as not running.
    virtual void stopServer();

protected:
    bool serverRunning_ = false;
};
