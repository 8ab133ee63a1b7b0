#pragma once
#include <QApplication>
#include <QSpontaneKeyEvent>
#include <QWheelEvent>
#include <QWidget>

// Turns the mouse wheel by `notches` (positive: towards the user, a page scrolls down) with the
// pointer at `at` in `widget`, delivered as the window system's own: to the widget under the
// pointer, then on to its parents while none takes it.
inline void turnWheel(QWidget* widget, QPoint at, int notches) {
    QWidget* window = widget->window();
    const QPoint inWindow = widget->mapTo(window, at);
    QWidget* under = window->childAt(inWindow);
    if (!under) under = window;
    const QPointF local = under->mapFrom(window, inWindow);
    QWheelEvent wheel(local, under->mapToGlobal(local), QPoint(), QPoint(0, -120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(under, &wheel);
}

inline void turnWheel(QWidget* widget, int notches) { turnWheel(widget, widget->rect().center(), notches); }
