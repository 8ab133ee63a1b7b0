/*
 * Checks and locks down the runtime folder with POSIX calls, reads the user and process of a local
 * socket's peer, and opens Unix-socket connections.
 */
#include "runtime_folder.h"

#include <QDebug>
#include <QDir>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/app_paths.h"

bool RuntimeFolder::ensure() { return ensure(AppPaths::runtimeDir()); }

bool RuntimeFolder::ensure(const QString& dir) {
    // mkpath also succeeds when the folder already exists, so the checks below run on every call.
    if (!QDir().mkpath(dir)) {
        qWarning().noquote() << "Runtime folder cannot be made:" << dir;
        return false;
    }
    const QByteArray path = QFile::encodeName(dir);
    struct stat st {};
    // lstat: a link planted in place of the folder is not followed.
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        qWarning().noquote() << "Runtime folder is not a folder:" << dir;
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        qWarning().noquote() << "Runtime folder belongs to another user:" << dir;
        return false;
    }
    // All twelve mode bits are compared, so set-id or sticky bits also trigger the chmod; for
    // example, 0755 becomes 0700.
    if ((st.st_mode & 07777) != 0700 && ::chmod(path.constData(), 0700) != 0) {
        qWarning().noquote() << "Runtime folder cannot be closed to other users:" << dir;
        return false;
    }
    return true;
}

pid_t RuntimeFolder::sameUserPeer(qintptr socketDescriptor) {
    struct ucred cred {};
    socklen_t len = sizeof cred;
    // SO_PEERCRED gives the credentials the peer had when it connected.
    if (::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return -1;
    if (cred.uid != ::geteuid()) return -1;
    return cred.pid;
}

int RuntimeFolder::connectLocal(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The zeroed address must keep a terminating zero, so a name that fills sun_path exactly is
    // refused.
    if (name.size() >= static_cast<qsizetype>(sizeof addr.sun_path)) return -1;
    std::memcpy(addr.sun_path, name.constData(), name.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        const int error = errno;  // the caller may want to know why
        ::close(fd);
        // Restored because close may overwrite errno.
        errno = error;
        return -1;
    }
    return fd;
}
