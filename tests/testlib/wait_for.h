#pragma once
#include <QElapsedTimer>

#include "testlib/test_env.h"

// Runs the event loop until `done` holds, at most `ms`: a wait that ends as soon as what it
// waits for has happened, and still holds on a loaded machine. True when it held.
template <typename F>
bool waitFor(F done, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return done();
        processEvents(2);
    }
    return true;
}
