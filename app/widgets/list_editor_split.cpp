#include "widgets/list_editor_split.h"

#include <QPushButton>
#include <QResizeEvent>

#include "providers/shell/theme_provider.h"

ListEditorSplit::ListEditorSplit(QWidget* list, std::function<QWidget*(QWidget*)> makeEmbedded,
                                 const QString& buttonText, std::function<void()> openDialog, QWidget* parent)
    : QWidget(parent), list_(list), makeEmbedded_(std::move(makeEmbedded)) {
    list_->setParent(this);
    divider_ = new QWidget(this);
    divider_->setAttribute(Qt::WA_StyledBackground);
    divider_->setStyleSheet(QStringLiteral("background: #E0E0E0;"));
    button_ = new QPushButton(QStringLiteral("+  ") + buttonText, this);
    const ThemeData theme = ThemeProvider::instance().themeData();
    button_->setCursor(Qt::PointingHandCursor);
    button_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 22px; padding: 0 22px;"
                                          " font-weight: bold; min-height: 44px; }")
                               .arg(theme.primary.name(), theme.onPrimary.name()));
    connect(button_, &QPushButton::clicked, this, [open = std::move(openDialog)] { open(); });
    place();
}

void ListEditorSplit::rebuildEditor() {
    if (editor_) {
        editor_->hide();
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
        button_->move(w - button_->width() - 16, h - button_->height() - 16);
        button_->show();
        button_->raise();
    }
}
