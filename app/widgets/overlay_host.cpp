/*
 * Finds the widget that overlays float over by walking up from the asking widget: the first marked
 * area or window wins. A QPointer holds the root area, so it reads null once that widget is
 * deleted.
 */
#include "overlay_host.h"

namespace {
const char* const kMark = "kalvoroOverlayHost";
QPointer<QWidget>& rootArea() {
    static QPointer<QWidget> area;
    return area;
}
}  // namespace

void OverlayHost::mark(QWidget* area) { area->setProperty(kMark, true); }

QWidget* OverlayHost::of(QWidget* context) {
    if (!context) return root();
    for (QWidget* w = context; w; w = w->parentWidget()) {
        if (w->property(kMark).toBool()) return w;
        if (w->isWindow()) return w;
    }
    return context->window();
}

void OverlayHost::setRoot(QWidget* area) {
    rootArea() = area;
    if (area) mark(area);
}

QWidget* OverlayHost::root() { return rootArea(); }
