#include "widgets/focused_wheel.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QScrollBar>

namespace {

bool guards(const QWidget* widget) {
    if (qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget)) return true;
    return qobject_cast<const QAbstractSlider*>(widget) && !qobject_cast<const QScrollBar*>(widget);
}

class FocusedWheelFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type != QEvent::Wheel && type != QEvent::Polish) || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!guards(widget)) return false;
        if (type == QEvent::Polish) {
            // A drop-down takes the focus from a wheel turned over it, and with it the wheel.
            if (widget->focusPolicy() == Qt::WheelFocus) widget->setFocusPolicy(Qt::StrongFocus);
            return false;
        }
        if (widget->hasFocus()) return false;
        // Left unaccepted, the wheel goes on to the widgets around it: the form scrolls.
        event->ignore();
        return true;
    }
};

}  // namespace

void FocusedWheel::install(QApplication& app) {
    static FocusedWheelFilter* filter = nullptr;
    if (filter) return;
    filter = new FocusedWheelFilter(&app);
    app.installEventFilter(filter);
}
