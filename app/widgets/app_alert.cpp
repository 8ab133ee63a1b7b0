/*
 * Shows short floating toasts over a page area, and the till's success dialog. AppAlert picks
 * colour, icon and duration and hands the text to AppToast::show, which removes the host's earlier
 * toasts and builds a new one. Each toast watches its host's resizes and re-runs place(), which
 * narrows or lifts it away from controls marked through a dynamic property; a single-shot timer
 * later hides and deletes it.
 */
#include "app_alert.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "providers/shell/colour_roles.h"
#include "widgets/app_dialog.h"
#include "widgets/app_icons.h"
#include "widgets/look.h"
#include "widgets/overlay_host.h"

namespace {
constexpr int kMargin = 16;
// Narrower than this a toast wraps into too many lines: it rises above the control instead.
constexpr int kMinBesideWidth = 320;
// Dynamic property name that keepClear sets on a control and place() looks for among all of the
// host's descendants.
constexpr char kKeepClear[] = "appToastKeepClear";
}

AppToast::AppToast(QWidget* host, const QString& message, QColor background, std::optional<QPixmap> icon, int durationMs)
    : QFrame(host), host_(host), background_(background), durationMs_(durationMs) {
    setObjectName(QStringLiteral("appToast"));
    // The toast's own colour tells the outcome (drawn in paintEvent); its text is whichever of
    // white and ink reads on it.
    QPalette palette = this->palette();
    // Only the text label gets this palette; the frame's fill comes from paintEvent, not from the
    // palette.
    palette.setColor(QPalette::WindowText, ColourRole::textOn(background));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    if (icon) {
        auto* iconLabel = new QLabel(this);
        iconLabel->setPixmap(*icon);
        iconLabel->setFixedSize(20, 20);
        row->addWidget(iconLabel, 0, Qt::AlignVCenter);
    }
    text_ = new QLabel(message, this);
    text_->setWordWrap(true);
    text_->setPalette(palette);
    QFont font = text_->font();
    font.setPixelSize(14);
    font.setWeight(QFont::Medium);
    text_->setFont(font);
    row->addWidget(text_, 1);
    host->installEventFilter(this);
    // The timer's context is the toast, so a toast already removed by a newer one never runs this.
    QTimer::singleShot(durationMs, this, [this] {
        hide();
        deleteLater();
    });
}

void AppToast::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(background_);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
}

AppToast* AppToast::show(QWidget* host, const QString& message, QColor background, std::optional<QPixmap> icon,
                         int durationMs) {
    // Only direct children are removed, so toasts of hosts nested inside this one stay;
    // deleteLater leaves the deletion to the event loop.
    for (auto* old : host->findChildren<AppToast*>(Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->deleteLater();
    }
    auto* toast = new AppToast(host, message, background, std::move(icon), durationMs);
    toast->place();
    // Qualified because the static show declared here hides QWidget::show.
    toast->QFrame::show();
    toast->raise();
    return toast;
}

QString AppToast::message() const { return text_->text(); }

void AppToast::keepClear(QWidget* control) {
    control->setProperty(kKeepClear, true);
}

// Starts as a band the host's width less the margins, resting on the bottom margin; for each
// visible marked control the band would touch (with 8 px slack) it moves left of it when 320 px
// fit, else right of it, else above it. Example: host 800 wide, control over x 500 to 799: 500 -
// 16 - 16 = 468 ≥ 320, so right becomes 484 and the toast is 468 wide.
void AppToast::place() {
    if (!host_) return;
    int left = kMargin;
    int right = host_->width() - kMargin;
    int bottom = host_->height() - kMargin;
    // Word wrap makes the height depend on the width; a negative width is clamped to 0.
    const auto heightFor = [this](int width) { return layout()->totalHeightForWidth(std::max(0, width)); };
    for (QWidget* control : host_->findChildren<QWidget*>()) {
        if (!control->property(kKeepClear).toBool() || !control->isVisibleTo(host_)) continue;
        const QRect area(control->mapTo(host_.data(), QPoint(0, 0)), control->size());
        // Rebuilt each pass because earlier controls may already have narrowed or lifted the band.
        const QRect toast(left, bottom - heightFor(right - left), right - left, heightFor(right - left));
        if (!toast.intersects(area.adjusted(-kMargin / 2, -kMargin / 2, kMargin / 2, kMargin / 2))) continue;
        if (area.left() - kMargin - left >= kMinBesideWidth)
            right = area.left() - kMargin;
        else if (right - (area.right() + 1 + kMargin) >= kMinBesideWidth)
            left = area.right() + 1 + kMargin;
        else
            bottom = area.top() - kMargin;
    }
    // Controls on both sides can push left past right; the width then clamps to 0.
    const int width = std::max(0, right - left);
    setFixedWidth(width);
    const int height = heightFor(width);
    setFixedHeight(height);
    // No room above what it keeps clear of (a dialog filling a page the on-screen keyboard has
    // shortened): it goes to the top of the page, over the dialog's title rather than its buttons.
    move(left, std::max(kMargin, bottom - height));
}

bool AppToast::eventFilter(QObject* watched, QEvent* event) {
    if (watched == host_ && event->type() == QEvent::Resize) {
        // Placed at once, so the toast follows the new size without waiting for the queued pass
        // below.
        place();
        // A dialog on the same page moves its card in its own handler of this resize, which may
        // run after this one.
        QMetaObject::invokeMethod(this, &AppToast::place, Qt::QueuedConnection);
    }
    return QFrame::eventFilter(watched, event);
}

void AppAlert::showToast(QWidget* context, const QString& message, ToastOptions options) {
    QWidget* host = OverlayHost::of(context);
    if (!host) return;
    const ColourRoles& r = Look::roles();
    QColor colour = r.success;
    AppIcon icon = AppIcon::checkCircleOutline;
    if (options.isError) {
        colour = r.danger;
        icon = AppIcon::errorOutline;
    } else if (!options.isSuccess) {
        colour = r.info;
        icon = AppIcon::infoOutline;
    }
    // An explicit duration, even 0, is used as given instead of these defaults.
    const int duration = options.durationMs.value_or(options.isError ? 1500 : 800);
    // The icon is drawn in the same text colour textOn picks for the fill, so it reads on it as
    // the text does.
    AppToast::show(host, _sanitizeMessage(message), colour,
                   AppIcons::pixmap(icon, ColourRole::textOn(colour), 20, host->devicePixelRatioF()), duration);
}

// Unlike showToast, the message is shown as given, without _sanitizeMessage, and with no icon.
void AppAlert::showSnackBar(QWidget* context, const QString& message, std::optional<QColor> background, int durationMs) {
    QWidget* host = OverlayHost::of(context);
    if (!host) return;
    // A plain notice: the page's text colour as its fill, dark on a light page and light on a dark one.
    AppToast::show(host, message, background.value_or(Look::roles().text), std::nullopt, durationMs);
}

QString AppAlert::_sanitizeMessage(const QString& message) {
    const QString exception = QStringLiteral("Exception");
    if (!message.contains(exception) && message.size() <= 60) return message;
    if (message.contains(QLatin1String("connect_error")) || message.contains(QLatin1String("10048"))) {
        return QStringLiteral("Connection failed: Device busy");
    }
    if (message.contains(QLatin1String("timeout")) || message.contains(QLatin1String("Timeout"))) {
        return QStringLiteral("Handshake timed out");
    }
    if (message.contains(QLatin1String("read_error")) || message.contains(QLatin1String("write_error"))) {
        return QStringLiteral("Hardware communication error");
    }
    const QString firstLine = message.section(QLatin1Char('\n'), 0, 0);
    const QStringList parts = firstLine.split(QLatin1Char(':'));
    // With no colon the first line is kept, cut to 57 characters plus "..." so it stays at 60.
    if (parts.size() == 1) return firstLine.size() <= 60 ? firstLine : firstLine.left(57) + QStringLiteral("...");
    const QString head = parts.first().trimmed();
    // A head shorter than 50 without "Exception" is the message; a bracketed head is kept at any
    // length.
    if (head.size() < 50 && !head.contains(exception)) return head;
    if (head.startsWith(QLatin1Char('['))) return head;
    return parts.last().trimmed().section(QLatin1Char('('), 0, 0).trimmed();
}

// AppDialog::show takes the parentless content, and deletes it when no overlay host is found.
void AppAlert::_showCustomDialog(QWidget* context) {
    const ColourRoles& r = Look::roles();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 28, 24, 24);
    column->setSpacing(0);

    auto* disc = new QLabel;
    disc->setFixedSize(96, 96);
    disc->setAlignment(Qt::AlignCenter);
    Look::setKind(disc, QStringLiteral("emblem-success"));
    disc->setPixmap(AppIcons::pixmap(AppIcon::checkCircle, r.success, 60, content->devicePixelRatioF()));
    column->addWidget(disc, 0, Qt::AlignHCenter);
    column->addSpacing(20);

    auto* title = new QLabel(QStringLiteral("Success"));
    title->setAlignment(Qt::AlignCenter);
    Look::setFont(title, 22, true);
    Look::setKind(title, QStringLiteral("body"));
    column->addWidget(title);
    column->addSpacing(10);

    auto* message = new QLabel(_sanitizeMessage(QStringLiteral("Transaction Saved Successfully")));
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    Look::setFont(message, 14);
    Look::setKind(message, QStringLiteral("muted"));
    column->addWidget(message);
    column->addSpacing(24);

    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setMinimumHeight(48);
    ok->setCursor(Qt::PointingHandCursor);
    Look::setFont(ok, 16, true);
    Look::setKind(ok, QStringLiteral("success"));
    column->addWidget(ok);
    // AppDialog::of walks up from the button to its dialog, which done(true) finishes and closes.
    QObject::connect(ok, &QPushButton::clicked, ok, [ok] {
        if (auto* d = AppDialog::of(ok)) d->done(true);
    });
    AppDialog::show(context, content, {.barrierDismissible = true, .maxWidth = 400});
}
