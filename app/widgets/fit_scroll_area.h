#pragma once

#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <memory>

#include "widgets/app_dialog.h"

// A scroll area that asks for its content's full size (a plain one asks for at most 24 lines),
// so a dialog around it is as tall as the content, up to the page, and only the rest scrolls.
class FitScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override {
        const int frame = 2 * frameWidth();
        return (widget() ? widget()->sizeHint() : QScrollArea::sizeHint()) + QSize(frame, frame);
    }
    // After rows were added or removed: measured again once the rows have laid themselves out
    // (their layout request was posted before this call), and the dialog around fitted to it.
    void contentChanged() {
        QMetaObject::invokeMethod(
            this,
            [this] {
                updateGeometry();
                if (auto* dialog = AppDialog::of(this)) dialog->fitContent();
            },
            Qt::QueuedConnection);
    }
    // After a row was appended at the end: the range grows only when the rows' layouts have
    // run, one level after another, so the end is taken when it does (within half a second).
    void scrollToEndWhenLaidOut() {
        QScrollBar* bar = verticalScrollBar();
        bar->setValue(bar->maximum());
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = connect(bar, &QScrollBar::rangeChanged, this, [bar, once](int, int max) {
            bar->setValue(max);
            QObject::disconnect(*once);
        });
        QTimer::singleShot(500, this, [once] { QObject::disconnect(*once); });
    }
};
