#pragma once
#include <QString>
#include <QtGlobal>
#include <sys/types.h>

// The folder of the program's lock files and local sockets. It must be the user's own and
// closed to everyone else, so no other local user can squat a lock or talk to a socket.
namespace RuntimeFolder {

// Creates AppPaths::runtimeDir() when missing and narrows it to 0700. False, with the reason
// written as a warning, when it cannot be made or belongs to another user.
bool ensure();
bool ensure(const QString& dir);

// The process at the other end of a connected local socket, when it runs as this user.
// -1 when the peer is another user or cannot be told.
pid_t sameUserPeer(qintptr socketDescriptor);

// A blocking connection to the local socket at `path` (close-on-exec); -1 when refused.
int connectLocal(const QString& path);

}  // namespace RuntimeFolder
