#pragma once
#include <QAbstractAnimation>
#include <QWidget>

#include "testlib/wait_for.h"

// Runs the event loop until the window's animations have ended and the work queued when it
// opened has run: what a picture of it should show, however slow the machine. True when it
// settled within `ms`.
inline bool waitForSettled(QWidget* w, int ms = 10000) {
    QWidget* top = w->window();
    const bool settled = waitFor(
        [top] {
            for (const QAbstractAnimation* a : top->findChildren<QAbstractAnimation*>()) {
                if (a->state() == QAbstractAnimation::Running) return false;
            }
            return true;
        },
        ms);
    processEvents();
    return settled;
}
