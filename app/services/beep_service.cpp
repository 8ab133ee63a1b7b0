/*
 * Plays the click sound for a scan, logging a failure instead of passing it on.
 */
#include "beep_service.h"

#include <QDebug>

#include "platform/click_sound.h"

QCoro::Task<> BeepService::beep() {
    try {
        ClickSound::instance().play();
    } catch (const std::exception& e) {
        qWarning() << "Beep failed:" << e.what();
    }
    co_return;
}
