#include "support/worker.h"

#include <QCoreApplication>

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

void lowerThisThreadsPriority() {
#if defined(__linux__)
    // Linux keeps a nice value per thread; raising it needs no right, and the thread ends with it.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
#endif
}

QThreadPool& backgroundLane(int lane) {
    static QThreadPool lanes[2];
    static const bool set = [] {
        for (QThreadPool& pool : lanes) {
            pool.setMaxThreadCount(1);
            pool.setExpiryTimeout(-1);
        }
        // A read still queued at exit runs while the store it reads is still there: the
        // program's own singletons outlive the application object, not the other way round.
        qAddPostRoutine([] {
            for (QThreadPool& pool : lanes) pool.waitForDone();
        });
        return true;
    }();
    (void)set;
    return lanes[lane == 0 ? 0 : 1];
}
