/*
 * Builds a frameless, transparent scroll area that takes its size from its content widget. The
 * size hint and height-for-width are the content's own, falling back to the plain scroll area's
 * only when no content is set. A layout request arriving on the viewport triggers updateGeometry,
 * so the surrounding layout reads those hints again.
 */
#include "screens/till/content_scroll_area.h"

#include <QEvent>

#include "widgets/look.h"

ContentScrollArea::ContentScrollArea(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    // A resizable content widget is stretched to the viewport width, and with the horizontal bar
    // off its height-for-width at that width decides how much there is to scroll.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setObjectName(QStringLiteral("contentScrollViewport"));
    Look::setKind(this, QStringLiteral("transparent"));
    Look::setKind(viewport(), QStringLiteral("transparent"));
}

QSize ContentScrollArea::sizeHint() const { return widget() ? widget()->sizeHint() : QScrollArea::sizeHint(); }

bool ContentScrollArea::hasHeightForWidth() const { return widget() && widget()->hasHeightForWidth(); }

int ContentScrollArea::heightForWidth(int width) const {
    return widget() ? widget()->heightForWidth(width) : QScrollArea::heightForWidth(width);
}

bool ContentScrollArea::viewportEvent(QEvent* event) {
    // The content's rows changed: the layout around hears the new height.
    if (event->type() == QEvent::LayoutRequest) updateGeometry();
    return QScrollArea::viewportEvent(event);
}
