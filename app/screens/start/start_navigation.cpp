/*
 * Replaces the current start screen on a page navigator, optionally fading the new page in; when
 * no navigator is found the next page is deleted, since nothing else would own it.
 */
#include "screens/start/start_navigation.h"

#include <QWidget>

#include "widgets/page_fade.h"
#include "widgets/page_navigator.h"

namespace {

// The nearest navigator among the widget's ancestors wins, with the root navigator as the
// fallback.
PageNavigator* navigatorOf(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* nav = qobject_cast<PageNavigator*>(w)) return nav;
    return navigatorKey.currentState();
}

}  // namespace

namespace StartNavigation {

void replace(QWidget* current, QWidget* next, bool fade) {
    PageNavigator* nav = navigatorOf(current);
    if (!nav) {
        delete next;
        return;
    }
    nav->pushReplacement(next);
    if (fade) PageFade::fadeIn(next);
}

void replaceRoute(QWidget* next, bool fade) {
    PageNavigator* nav = navigatorKey.currentState();
    if (!nav) {
        delete next;
        return;
    }
    // Closing down to the first page before replacing it leaves the new screen alone on the stack.
    nav->popUntilFirst();
    nav->pushReplacement(next);
    if (fade) PageFade::fadeIn(next);
}

}  // namespace StartNavigation
