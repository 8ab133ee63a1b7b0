/*
 * Picks the customer display's screen index and rectangle from the screen list.
 */
#include "window_placement.h"

WindowPlacement::Placement WindowPlacement::customerDisplay(const QList<Screen>& screens) {
    for (int i = 0; i < screens.size(); ++i) {
        if (!screens[i].primary) return {i, screens[i].geometry};
    }
    // Reached only when every screen is primary or the list is empty. For a 1920 x 1080 primary at
    // 0,0 the window goes to 448,156; for an empty list it goes to -512,-384.
    int primary = screens.isEmpty() ? -1 : 0;
    for (int i = 0; i < screens.size(); ++i) {
        if (screens[i].primary) primary = i;
    }
    const QRect area = primary >= 0 ? screens[primary].geometry : QRect();
    const int x = area.x() + (area.width() - kDisplayFallbackSize.width()) / 2;
    const int y = area.y() + (area.height() - kDisplayFallbackSize.height()) / 2;
    return {primary, QRect(QPoint(x, y), kDisplayFallbackSize)};
}
