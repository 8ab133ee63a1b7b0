#include "app_dialog.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QFrame>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "widgets/app_alert.h"
#include "widgets/look.h"
#include "widgets/overlay_host.h"
#include "widgets/page_dialogs.h"
#include "widgets/virtual_keyboard_overlay.h"

namespace {

// Carries a dialog's result to whoever waits for it, also after the dialog is gone.
class DialogResult : public QObject {
    Q_OBJECT
public:
    QVariant value;
signals:
    void ready();
};

// Remembers, on the dialog, the widget it was opened from.
class DialogOpener : public QObject {
    Q_OBJECT
public:
    DialogOpener(QWidget* context, QObject* dialog) : QObject(dialog), context(context) {
        setObjectName(QStringLiteral("dialogOpener"));
    }
    QPointer<QWidget> context;
};

QWidget* openerOf(const AppDialog* dialog) {
    auto* opener = dialog->findChild<DialogOpener*>(QStringLiteral("dialogOpener"), Qt::FindDirectChildrenOnly);
    return opener ? opener->context.data() : nullptr;
}

QScrollArea* scrollOf(const QFrame* card) {
    return card->findChild<QScrollArea*>(QStringLiteral("appDialogScroll"), Qt::FindDirectChildrenOnly);
}

// A least height the content was given (a sheet taking most of the page) counts: its layout's
// hint knows nothing of it, and a card sized to the hint cut off the content's foot.
int contentHeight(const QWidget* content, int width) {
    const int hint = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
    return std::max(hint, content->minimumHeight());
}

// What a finger taps in a dialog is a finger high, as the pages' main buttons are: the shared
// buttons are only as high as their padding, 26 to 30 px. A height the screen fixed stays, and
// so do buttons showing only an icon, which size themselves, and a chip inside a text field,
// which the field's own height holds.
void raiseToFingerHeight(const QWidget* content) {
    const auto inField = [content](const QWidget* w) {
        for (w = w->parentWidget(); w && w != content; w = w->parentWidget())
            if (Look::kind(w) == QLatin1String("text-field")) return true;
        return false;
    };
    const auto raise = [&](QAbstractButton* b) {
        if (b->text().isEmpty() || b->maximumHeight() < Look::kFingerHeight || inField(b)) return;
        if (b->minimumHeight() < Look::kFingerHeight) b->setMinimumHeight(Look::kFingerHeight);
    };
    for (QPushButton* b : content->findChildren<QPushButton*>()) raise(b);
    for (QToolButton* b : content->findChildren<QToolButton*>()) raise(b);
}

}  // namespace

AppDialog::AppDialog(QWidget* host, QWidget* content, AppDialogOptions options)
    : QWidget(host), host_(host), content_(content), options_(options) {
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    card_ = new QFrame(this);
    card_->setObjectName(QStringLiteral("appDialogCard"));
    // A refusal shown while the dialog is open must leave its buttons in sight.
    AppToast::keepClear(card_);
    if (options_.background || options_.radius != 20)
        card_->setStyleSheet(QStringLiteral("QFrame#appDialogCard { background: %1; border-radius: %2px; }")
                                 .arg(Look::css(options_.background.value_or(Look::roles().dialog)))
                                 .arg(options_.radius));
    else
        Look::setKind(card_, QStringLiteral("dialog"));  // follows a theme switch while open
    auto* layout = new QVBoxLayout(card_);
    layout->setContentsMargins(0, 0, 0, 0);
    // The content lies on a scroll area the size of the card: while the page has room it fills
    // the card as before; on a page too short for it (the on-screen keyboard up) it keeps its
    // full height and scrolls rather than being squeezed.
    auto* scroll = new QScrollArea(card_);
    scroll->setObjectName(QStringLiteral("appDialogScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(false);
    Look::setKind(scroll, QStringLiteral("transparent"));
    scroll->viewport()->setAutoFillBackground(false);
    const bool filled = content_->autoFillBackground();
    scroll->setWidget(content_);
    content_->setAutoFillBackground(filled);  // the scroll area would paint it a box over the card
    layout->addWidget(scroll);
    content_->installEventFilter(this);
    host->installEventFilter(this);
    setGeometry(host->rect());
    layoutCard();
}

AppDialog::~AppDialog() {
    if (!finished_) {
        finished_ = true;
        emit finished({});
    }
}

AppDialog* AppDialog::show(QWidget* context, QWidget* content, AppDialogOptions options) {
    QWidget* host = OverlayHost::of(context);
    if (!host) {
        delete content;
        return nullptr;
    }
    auto* dialog = new AppDialog(host, content, options);
    new DialogOpener(context, dialog);
    dialog->QWidget::show();
    dialog->raise();
    // A field that took the focus as it showed (autofocus) keeps it.
    if (!content->focusWidget()) content->setFocus();
    if (!content->focusWidget()) dialog->setFocus();
    return dialog;
}

QCoro::Task<QVariant> AppDialog::exec(QWidget* context, QWidget* content, AppDialogOptions options) {
    auto result = std::make_shared<DialogResult>();
    AppDialog* dialog = show(context, content, options);
    if (!dialog) co_return QVariant();
    connect(dialog, &AppDialog::finished, result.get(), [r = result.get()](const QVariant& value) {
        r->value = value;
        emit r->ready();
    });
    co_await qCoro(result.get(), &DialogResult::ready);
    co_return result->value;
}

AppDialog* AppDialog::of(QWidget* inside) {
    for (QWidget* w = inside; w; w = w->parentWidget()) {
        if (auto* d = qobject_cast<AppDialog*>(w)) return d;
    }
    return nullptr;
}

void closeDialogsOpenedFrom(QWidget* page) {
    if (!page) return;
    const auto openedFrom = [page](const AppDialog* dialog) {
        QWidget* w = openerOf(dialog);
        for (int depth = 0; w && depth < 16; ++depth) {
            if (w == page || page->isAncestorOf(w)) return true;
            const AppDialog* outer = AppDialog::of(w);
            if (!outer || outer == dialog) return false;
            w = openerOf(outer);  // a dialog opened from a dialog belongs where that one does
        }
        return false;
    };
    QList<QPointer<AppDialog>> closing;
    for (QWidget* top : QApplication::topLevelWidgets())
        for (AppDialog* d : top->findChildren<AppDialog*>())
            if (openedFrom(d)) closing.append(d);
    for (const auto& d : closing)
        if (d) d->done();
}

void AppDialog::done(const QVariant& result) {
    if (finished_) return;
    finished_ = true;
    emit finished(result);
    returnFocus();
    close();
}

// Left to Qt, the focus of a closing dialog moves on to the next widget of the window's chain:
// on the till that is the catalogue's search field, whose on-screen keys then came up over the
// cards and took the cashier's next tap. It goes back to where the dialog was opened from.
void AppDialog::returnFocus() {
    QWidget* focus = QApplication::focusWidget();
    if (!focus || (focus != this && !isAncestorOf(focus))) return;  // a later dialog holds it
    QWidget* opener = openerOf(this);
    if (opener && opener->isVisible() && opener->window() == window() && !isAncestorOf(opener))
        opener->setFocus(Qt::OtherFocusReason);
    else if (host_ && host_->isVisible())
        host_->setFocus(Qt::OtherFocusReason);
    else
        focus->clearFocus();
}

void AppDialog::fitContent() {
    content_->updateGeometry();  // its size as the card's layout last saw it is stale
    layoutCard();
}

void AppDialog::layoutCard() {
    if (property("layingOut").toBool()) return;
    setProperty("layingOut", true);
    raiseToFingerHeight(content_);
    QScrollArea* scroll = scrollOf(card_);
    const int width = std::min(options_.maxWidth, std::max(0, this->width() - 80));
    card_->setFixedWidth(width);
    const int wanted = contentHeight(content_, width);
    const int room = std::max(0, this->height() - 48);
    const int height = std::min(wanted, room);
    // Squeezed below its least height the content's fields would shrink to slivers: it keeps
    // its full height instead and scrolls, and a field taking the focus brings itself into view.
    const bool scrolls = room < std::max(content_->minimumSizeHint().height(), content_->minimumHeight());
    scroll->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    const int bar = scrolls ? scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll->verticalScrollBar())
                            : 0;
    const int innerWidth = std::max(0, width - bar);
    content_->resize(innerWidth, scrolls ? std::max(height, contentHeight(content_, innerWidth)) : height);
    card_->setFixedHeight(height);
    card_->move((this->width() - width) / 2, (this->height() - height) / 2);
    setProperty("layingOut", false);
}

bool AppDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == host_ && event->type() == QEvent::Resize) {
        setGeometry(host_->rect());
        layoutCard();
    }
    if (watched == host_ && event->type() == QEvent::LayoutRequest) layoutCard();
    // The content's own layout changed (a row added, a text longer): the card follows it.
    if (watched == content_ && event->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, &AppDialog::layoutCard, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void AppDialog::mousePressEvent(QMouseEvent* event) {
    if (options_.barrierDismissible && !card_->geometry().contains(event->position().toPoint())) done();
    event->accept();
}

void AppDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // With the on-screen keyboard up, Escape puts it away first: closing the dialog would lose
        // what was typed.
        auto& keyboard = VirtualKeyboardProvider::instance();
        if (keyboard.isVisible() && VirtualKeyboardOverlay::isEnabled()) {
            keyboard.hide();
            event->accept();
            return;
        }
        if (options_.barrierDismissible) {
            done();
            return;
        }
    }
    event->accept();  // keys go no further than the dialog
}

void AppDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Look::roles().scrim);
}

#include "app_dialog.moc"
