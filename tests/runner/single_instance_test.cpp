/*
 * Exercises the runtime folder that holds the locks and the single-instance guard built on it.
 * `RuntimeFolder::ensure` must leave a folder owned by the user with mode 0700 before any lock or
 * socket is used, so each test calls it first inside its own `TestEnv`. `SingleInstance` takes a
 * per-role lock file, waits for it if asked, and listens on a local socket through which a second
 * start asks the first to come forward. Forked children hold or leave locks to stand in for other
 * processes, and tests that switch user run only as root.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <atomic>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/app_paths.h"
#include "platform/runtime_folder.h"
#include "platform/single_instance.h"
#include "testlib/test_env.h"
#include "testlib/wait_for.h"

namespace {

mode_t modeOf(const QString& path) {
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    // Only the permission bits are kept. `lstat` reports a link's own mode, not its target's.
    return st.st_mode & 07777;
}

// Runs `body` in a child process as the unprivileged user "nobody"; its exit code, or -1.
template <typename F>
int asOtherUser(F body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Exit code 100 shows that dropping to the other user failed before `body` ran.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
        ::_exit(body());
    }
    int status = 0;
    waitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 10000);
    // -1 when the child did not exit normally, for example when a signal ended it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int connectAsClient(const QString& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // The copy leaves at least one zero byte at the end of the zero-initialised address, so the
    // path stays terminated.
    std::memcpy(addr.sun_path, name.constData(), std::min<size_t>(name.size(), sizeof addr.sun_path - 1));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // -1 when the connection is refused. Otherwise the caller owns the open descriptor.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return -1;
    return fd;
}

}  // namespace

TEST(RuntimeFolder, IsMadeTheUsersOwnAndClosedToOthers) {
    TestEnv env;
    const QString base = env.path("rt");
    QDir().mkpath(base + "/open");
    ::chmod(QFile::encodeName(base + "/open").constData(), 0777);
    QDir().mkpath(base + "/target");
    QFile::link(base + "/target", base + "/link");

    EXPECT_TRUE(RuntimeFolder::ensure(base + "/fresh/run"));
    EXPECT_EQ(modeOf(base + "/fresh/run"), 0700u);
    EXPECT_TRUE(RuntimeFolder::ensure(base + "/open"));
    EXPECT_EQ(modeOf(base + "/open"), 0700u);
    // A link put where the folder belongs could lead the locks anywhere.
    EXPECT_FALSE(RuntimeFolder::ensure(base + "/link"));

    // The remaining check needs a folder that belongs to another user, which only root can set up.
    if (::geteuid() != 0) GTEST_SKIP() << "handing a folder to another user needs root";
    QDir().mkpath(base + "/foreign");
    ASSERT_EQ(::chown(QFile::encodeName(base + "/foreign").constData(), 65534, 65534), 0);
    EXPECT_FALSE(RuntimeFolder::ensure(base + "/foreign"));
}

TEST(SingleInstance, OneProcessPerRoleAndTheLockIsFreedWithItsHolder) {
    TestEnv env;
    ASSERT_TRUE(RuntimeFolder::ensure());
    {
        SingleInstance first(SingleInstance::Role::main);
        ASSERT_TRUE(first.acquire());
        // A temporary guard of the same role fails while `first` holds the lock.
        EXPECT_FALSE(SingleInstance(SingleInstance::Role::main).acquire());
        // The roles are independent: a display runs beside a main.
        SingleInstance display(SingleInstance::Role::customerDisplay);
        EXPECT_TRUE(display.acquire());
        EXPECT_FALSE(SingleInstance(SingleInstance::Role::customerDisplay).acquire());
    }
    // All guards above left scope, so the lock is free again.
    EXPECT_TRUE(SingleInstance(SingleInstance::Role::main).acquire());
}

TEST(SingleInstance, ALockLeftByAnEndedButUnreapedProcessIsTakenOver) {
    TestEnv env;
    ASSERT_TRUE(RuntimeFolder::ensure());
    const QString path = SingleInstance::lockPath(SingleInstance::Role::main);
    const pid_t pid = ::fork();
    if (pid == 0) {
        QLockFile lock(path);
        ::_exit(lock.tryLock(0) ? 0 : 1);  // ends holding it, the file left behind
    }
    // Not reaped yet: the process still answers to its id.
    ASSERT_TRUE(waitFor([&] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // `) Z ` in /proc/<pid>/stat marks a process that has ended but is not yet reaped, so its
        // pid still exists.
        return stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z ");
    }));
    ASSERT_TRUE(QFile::exists(path));
    SingleInstance next(SingleInstance::Role::main);
    EXPECT_TRUE(next.acquire());
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(SingleInstance, AWaitingStartTakesTheLockWhenItsHolderEnds) {
    TestEnv env;
    ASSERT_TRUE(RuntimeFolder::ensure());
    const QString path = SingleInstance::lockPath(SingleInstance::Role::main);
    // `locked` tells the parent the child holds the lock, and `release` tells the child when to
    // let it go.
    int locked[2], release[2];
    ASSERT_EQ(::pipe(locked), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        QLockFile lock(path);
        const char ok = lock.tryLock(0) ? 1 : 0;
        [[maybe_unused]] auto w = ::write(locked[1], &ok, 1);
        char c;
        [[maybe_unused]] auto r = ::read(release[0], &c, 1);
        lock.unlock();
        ::_exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(locked[0], &ok, 1), 1);
    ASSERT_EQ(ok, 1);
    // A timeout of 0 fails at once while the child holds the lock.
    EXPECT_FALSE(SingleInstance(SingleInstance::Role::main).acquire(0));
    std::thread releaser([&] {
        ::usleep(200 * 1000);
        [[maybe_unused]] auto w = ::write(release[1], "x", 1);
    });
    SingleInstance next(SingleInstance::Role::main);
    EXPECT_TRUE(next.acquire(5000));
    releaser.join();
    ::waitpid(pid, nullptr, 0);
    for (int fd : {locked[0], locked[1], release[0], release[1]}) ::close(fd);
}

TEST(SingleInstance, ASecondStartAsksTheFirstToComeForward) {
    TestEnv env;
    ASSERT_TRUE(RuntimeFolder::ensure());
    SingleInstance first(SingleInstance::Role::main);
    ASSERT_TRUE(first.acquire());
    ASSERT_TRUE(first.listen());
    int forward = 0;
    QObject::connect(&first, &SingleInstance::comeForwardRequested, [&] { ++forward; });

    std::atomic<int> answered{-1};
    // The asking runs on its own thread, and the main thread polls until it has an answer.
    std::thread second([&] { answered = SingleInstance::askRunningToComeForward(5000) ? 1 : 0; });
    EXPECT_TRUE(waitFor([&] { return answered != -1; }));
    second.join();
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(forward, 1);
}

TEST(SingleInstance, ACallerOfAnotherUserIsNotHeard) {
    if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
    TestEnv env;
    ASSERT_TRUE(RuntimeFolder::ensure());
    SingleInstance first(SingleInstance::Role::main);
    ASSERT_TRUE(first.acquire());
    ASSERT_TRUE(first.listen());
    int forward = 0;
    QObject::connect(&first, &SingleInstance::comeForwardRequested, [&] { ++forward; });
    const QString socket = SingleInstance::socketPath();

    // Opened by mistake, the socket still ignores a caller of another user.
    ::chmod(QFile::encodeName(AppPaths::dataDir()).constData(), 0711);
    ::chmod(QFile::encodeName(AppPaths::runtimeDir()).constData(), 0777);
    ::chmod(QFile::encodeName(socket).constData(), 0777);
    EXPECT_EQ(asOtherUser([&] {
                  const int fd = connectAsClient(socket);
                  // 2 means the connect failed, 1 means a reply arrived, and 0 means the connect
                  // succeeded but nothing came back. Only 0 passes.
                  if (fd < 0) return 2;
                  // Refused at once, the write may find the socket closed: no SIGPIPE.
                  [[maybe_unused]] auto w = ::send(fd, "raise\n", 6, MSG_NOSIGNAL);
                  char reply[8] = {};
                  return ::read(fd, reply, sizeof reply) > 0 ? 1 : 0;
              }),
              0);
    // Gives any queued come-forward signal a chance to be delivered before the count is checked.
    processEvents(20);
    EXPECT_EQ(forward, 0);
}
