#include "app_dialog.h"

#include <QCoro/QCoroSignal>
#include <QFrame>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <memory>

#include "widgets/look.h"
#include "widgets/overlay_host.h"

namespace {

// Carries a dialog's result to whoever waits for it, also after the dialog is gone.
class DialogResult : public QObject {
    Q_OBJECT
public:
    QVariant value;
signals:
    void ready();
};

}  // namespace

AppDialog::AppDialog(QWidget* host, QWidget* content, AppDialogOptions options)
    : QWidget(host), host_(host), content_(content), options_(options) {
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    card_ = new QFrame(this);
    card_->setObjectName(QStringLiteral("appDialogCard"));
    if (options_.background || options_.radius != 20)
        card_->setStyleSheet(QStringLiteral("QFrame#appDialogCard { background: %1; border-radius: %2px; }")
                                 .arg(Look::css(options_.background.value_or(Look::roles().dialog)))
                                 .arg(options_.radius));
    else
        Look::setKind(card_, QStringLiteral("dialog"));  // follows a theme switch while open
    auto* layout = new QVBoxLayout(card_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content_);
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

void AppDialog::done(const QVariant& result) {
    if (finished_) return;
    finished_ = true;
    emit finished(result);
    close();
}

void AppDialog::fitContent() {
    content_->updateGeometry();  // its size as the card's layout last saw it is stale
    layoutCard();
}

void AppDialog::layoutCard() {
    const int width = std::min(options_.maxWidth, std::max(0, this->width() - 80));
    card_->setFixedWidth(width);
    QLayout* l = card_->layout();
    const int wanted = l->hasHeightForWidth() ? l->totalHeightForWidth(width) : l->totalSizeHint().height();
    const int height = std::min(wanted, std::max(0, this->height() - 48));
    card_->setFixedHeight(height);
    card_->move((this->width() - width) / 2, (this->height() - height) / 2);
}

bool AppDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == host_ && event->type() == QEvent::Resize) {
        setGeometry(host_->rect());
        layoutCard();
    }
    if (watched == host_ && event->type() == QEvent::LayoutRequest) layoutCard();
    return QWidget::eventFilter(watched, event);
}

void AppDialog::mousePressEvent(QMouseEvent* event) {
    if (options_.barrierDismissible && !card_->geometry().contains(event->position().toPoint())) done();
    event->accept();
}

void AppDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && options_.barrierDismissible) {
        done();
        return;
    }
    event->accept();  // keys go no further than the dialog
}

void AppDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Look::roles().scrim);
}

#include "app_dialog.moc"
