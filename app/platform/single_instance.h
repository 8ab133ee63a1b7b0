#pragma once
#include <QLockFile>
#include <QObject>
#include <memory>

class QLocalServer;

// One process per window role: a lock file in the runtime folder, held for the life of the
// process. The main role also listens on a local socket through which a second start asks
// the first to come forward.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role { main, customerDisplay };

    explicit SingleInstance(Role role, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the role's lock, retrying for up to retryMs while another process holds it.
    // A lock left by a process that has ended is taken over. False when another process
    // of the role runs (or the runtime folder is not safe to use).
    bool acquire(int retryMs = 0);
    // Main role, after acquire(): serves requests to come forward.
    bool listen();
    // Asks the running main process to come forward; true when it took the request.
    static bool askRunningToComeForward(int timeoutMs = 1000);

    static QString lockPath(Role role);
    static QString socketPath();

signals:
    void comeForwardRequested();

private:
    void onConnection();

    Role role_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
};
