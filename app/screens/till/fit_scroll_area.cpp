/*
 * Makes a frameless scroll area with a see-through background that reports its content widget's
 * size hint and height-for-width as its own. It also re-announces its geometry whenever the
 * content's layout changes.
 */
#include "screens/till/fit_scroll_area.h"

#include <QEvent>

FitScrollArea::FitScrollArea(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The object name is what the style sheet below selects to clear the viewport's background.
    viewport()->setObjectName(QStringLiteral("fitScrollViewport"));
    setStyleSheet(QStringLiteral("QScrollArea, QWidget#fitScrollViewport { background: transparent; }"));
}

QSize FitScrollArea::sizeHint() const { return widget() ? widget()->sizeHint() : QScrollArea::sizeHint(); }

bool FitScrollArea::hasHeightForWidth() const { return widget() && widget()->hasHeightForWidth(); }

int FitScrollArea::heightForWidth(int width) const {
    return widget() ? widget()->heightForWidth(width) : QScrollArea::heightForWidth(width);
}

bool FitScrollArea::viewportEvent(QEvent* event) {
    // The content's rows changed: the layout around hears the new height.
    if (event->type() == QEvent::LayoutRequest) updateGeometry();
    return QScrollArea::viewportEvent(event);
}
