/*
 * An application-wide event filter switches each label still on Qt::AutoText to plain text when
 * the label is polished. The install function puts a single filter on the application, and any
 * later call returns at once.
 */
#include "widgets/plain_labels.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>

namespace {

class PlainLabelFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Polish comes once per widget, before its first show.
        if (event->type() == QEvent::Polish) {
            if (auto* label = qobject_cast<QLabel*>(watched); label && label->textFormat() == Qt::AutoText)
                label->setTextFormat(Qt::PlainText);
        }
        // Returning false lets the Polish event carry on to the label, so its own polishing still
        // runs.
        return false;
    }
};

}  // namespace

void PlainLabels::install(QApplication& app) {
    static PlainLabelFilter* filter = nullptr;
    if (filter) return;
    filter = new PlainLabelFilter(&app);
    app.installEventFilter(filter);
}
