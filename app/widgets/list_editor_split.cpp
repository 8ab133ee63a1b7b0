/*
 * Lays out a list and, when wide, an embedded editor by hand with setGeometry rather than a
 * layout. resizeEvent compares the width with kBreakpoint: crossing it rebuilds the editor and
 * emits layoutChanged, otherwise it only calls place(). place() gives either a split with a 1 px
 * divider, or the full list with a floating button in the corner.
 */
#include "widgets/list_editor_split.h"

#include <QPushButton>
#include <QResizeEvent>

#include "widgets/look.h"
#include "widgets/ui_kit.h"

ListEditorSplit::ListEditorSplit(QWidget* list, std::function<QWidget*(QWidget*)> makeEmbedded,
                                 const QString& buttonText, std::function<void()> openDialog, QWidget* parent)
    : QWidget(parent), list_(list), makeEmbedded_(std::move(makeEmbedded)) {
    // The list is reparented here, so it is positioned and deleted with the split.
    list_->setParent(this);
    divider_ = new QWidget(this);
    divider_->setAttribute(Qt::WA_StyledBackground);
    Look::setKind(divider_, QStringLiteral("divider"));
    button_ = UiKit::button(QStringLiteral("+  ") + buttonText, QStringLiteral("pill"), this);
    connect(button_, &QPushButton::clicked, this, [open = std::move(openDialog)] { open(); });
    // Before the first resize wide_ is false, so the list starts full size with the button shown.
    place();
}

void ListEditorSplit::rebuildEditor() {
    if (editor_) {
        editor_->hide();
        // The editor is hidden at once and deleted later. editor_ is nulled first, so place() and
        // a new build never see the old editor.
        editor_->deleteLater();
        editor_ = nullptr;
    }
    if (wide_) {
        editor_ = makeEmbedded_(this);
        editor_->show();
    }
    place();
}

void ListEditorSplit::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The comparison is strict: a width of exactly 900 counts as narrow.
    const bool wide = width() > kBreakpoint;
    if (wide != wide_) {
        wide_ = wide;
        rebuildEditor();
        emit layoutChanged(wide_);
        return;
    }
    place();
}

void ListEditorSplit::place() {
    const int w = width(), h = height();
    if (wide_ && editor_) {
        // At a width of 1000 the list gets 400, the divider sits at 400, and the editor fills 401
        // to 999.
        const int listWidth = w * 4 / 10;
        list_->setGeometry(0, 0, listWidth, h);
        divider_->setGeometry(listWidth, 0, 1, h);
        divider_->show();
        editor_->setGeometry(listWidth + 1, 0, w - listWidth - 1, h);
        button_->hide();
    } else {
        list_->setGeometry(0, 0, w, h);
        divider_->hide();
        button_->adjustSize();
        // The button sits 16 px in from the bottom-right corner and is raised above the list.
        button_->move(w - button_->width() - 16, h - button_->height() - 16);
        button_->show();
        button_->raise();
    }
}
