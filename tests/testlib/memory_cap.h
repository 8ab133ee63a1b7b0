#pragma once
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>

#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <functional>

// Lets the address space of this process grow by at most `extraMb` from now on. Under
// AddressSanitizer, which reserves terabytes of address space up front, nothing is capped.
inline void capAddressSpaceGrowth(qint64 extraMb) {
#if !defined(__SANITIZE_ADDRESS__)
    // One malloc arena: each further one would reserve 64 MB of address space.
    mallopt(M_ARENA_MAX, 1);
    qint64 usedKb = 0;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmSize:")) usedKb = line.mid(7).trimmed().split(' ').value(0).toLongLong();
    const rlim_t cap = rlim_t(usedKb + extraMb * 1024) * 1024;
    const rlimit limit{cap, cap};
    setrlimit(RLIMIT_AS, &limit);
#else
    (void)extraMb;
#endif
}

// Runs a body that meets hostile input in a child process whose address space may grow only by
// `extraMb`, so that a runaway allocation fails the test instead of taking the machine. The
// child runs the test from its start (gtest's "threadsafe" death tests), then the body.
inline void runWithMemoryCap(qint64 extraMb, const std::function<void()>& body) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            capAddressSpaceGrowth(extraMb);
            body();
            std::fflush(stderr);
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}
