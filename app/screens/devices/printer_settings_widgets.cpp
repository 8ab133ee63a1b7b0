/*
 * Provides the small widgets shared by the device settings pages: single-colour device icons, a
 * muted section heading, an action button that can show a busy spinner, selection chips, an on/off
 * switch and a list of connectable device cards. The page pushes state into each widget through
 * setState or showValue, and the widget compares it with what it last showed, so repeated calls
 * with unchanged values do little work. Theme changes reach ActionButton and ToggleSwitch through
 * Look's changed signal, which restyles or repaints them in the new colours.
 */
#include "screens/devices/printer_settings_widgets.h"

#include <QHBoxLayout>
#include <QHash>
#include <QPainter>
#include <QVBoxLayout>

#include "providers/shell/theme_provider.h"
#include "widgets/look.h"
#include "widgets/back_office_icons.h"
#include "widgets/shell_icons.h"
#include "widgets/svg_icon.h"

namespace {

// Gives the SVG path markup for the icons drawn from this file's own artwork rather than the shell
// or back-office sets; pixmap only calls it for those values, and any other value yields an empty
// string.
const char* elementsOf(DeviceIcon icon) {
    switch (icon) {
    case DeviceIcon::map:
        return "<path d='M20.5 3l-.16.03L15 5.1 9 3 3.36 4.9c-.21.07-.36.25-.36.48V20.5c0 .28.22.5.5.5l.16-.03L9 "
               "18.9l6 2.1 5.64-1.9c.21-.07.36-.25.36-.48V3.5c0-.28-.22-.5-.5-.5zM15 19l-6-2.11V5l6 2.11V19z'/>";
    case DeviceIcon::lan:
        return "<path d='M13 22h8v-7h-3v-4h-5V9h3V2H8v7h3v2H6v4H3v7h8v-7H8v-2h8v2h-3z'/>";
    case DeviceIcon::usb:
        return "<path d='M15 7v4h1v2h-3V5h2l-3-4-3 4h2v8H8v-2.07c.7-.37 1.2-1.08 1.2-1.93 0-1.21-.99-2.2-2.2-2.2-1.21 "
               "0-2.2.99-2.2 2.2 0 .85.5 1.56 1.2 1.93V13c0 1.11.89 2 2 2h3v3.05c-.71.37-1.2 1.1-1.2 1.95 0 1.22.99 2.2 "
               "2.2 2.2 1.21 0 2.2-.98 2.2-2.2 0-.85-.49-1.58-1.2-1.95V15h3c1.11 0 2-.89 2-2v-2h1V7h-4z'/>";
    case DeviceIcon::bluetooth:
        return "<path d='M17.71 7.71L12 2h-1v7.59L6.41 5 5 6.41 10.59 12 5 17.59 6.41 19 11 14.41V22h1l5.71-5.71-4.3-4.29 "
               "4.3-4.29zM13 5.83l1.88 1.88L13 9.59V5.83zm1.88 10.46L13 18.17v-3.76l1.88 1.88z'/>";
    case DeviceIcon::bluetoothSearch:
        return "<path d='M14.24 12.01l2.32 2.32c.28-.72.44-1.51.44-2.33 0-.82-.16-1.59-.43-2.31l-2.33 2.32zm5.29-5.3l-1.26 "
               "1.26c.63 1.21.98 2.57.98 4.02s-.36 2.82-.98 4.02l1.2 1.2c.97-1.54 1.54-3.36 1.54-5.31-.01-1.89-.55-3.67-1.48"
               "-5.19zm-3.82 1L10 2H9v7.59L4.41 5 3 6.41 8.59 12 3 17.59 4.41 19 9 14.41V22h1l5.71-5.71-4.3-4.29 4.3-4.29zM11 "
               "5.83l1.88 1.88L11 9.59V5.83zm1.88 10.46L11 18.17v-3.76l1.88 1.88z'/>";
    case DeviceIcon::cable:
        return "<path d='M20 5V4c0-.55-.45-1-1-1h-2c-.55 0-1 .45-1 1v1h-1v4c0 .55.45 1 1 1h1v7c0 1.1-.9 2-2 2s-2-.9-2-2V7c0"
               "-2.21-1.79-4-4-4S5 4.79 5 7v7H4c-.55 0-1 .45-1 1v4h1v1c0 .55.45 1 1 1h2c.55 0 1-.45 1-1v-1h1v-4c0-.55-.45-1-1"
               "-1H7V7c0-1.1.9-2 2-2s2 .9 2 2v10c0 2.21 1.79 4 4 4s4-1.79 4-4v-7h1c.55 0 1-.45 1-1V5h-1z'/>";
    default: return "";
    }
}

}  // namespace

namespace DeviceIcons {

// Six values are delegated to the shell and back-office icon sets, mapping names where they differ
// (receipt becomes receiptLong); the remaining values fall through to rendering this file's path
// markup in the requested colour and size.
QPixmap pixmap(DeviceIcon icon, QColor colour, int size) {
    switch (icon) {
    case DeviceIcon::print: return ShellIcons::pixmap(ShellIcon::print, colour, size);
    case DeviceIcon::receipt: return ShellIcons::pixmap(ShellIcon::receiptLong, colour, size);
    case DeviceIcon::scale: return ShellIcons::pixmap(ShellIcon::scale, colour, size);
    case DeviceIcon::search: return BoIcons::pixmap(BoIcon::search, colour, size);
    case DeviceIcon::del: return BoIcons::pixmap(BoIcon::del, colour, size);
    case DeviceIcon::check: return BoIcons::pixmap(BoIcon::check, colour, size);
    default: break;
    }
    return SvgIcon::render(elementsOf(icon), colour, size);
}

// Wraps the pixmap in an icon; the header defaults size to 20, matching ActionButton's 20 px icon
// size.
QIcon icon(DeviceIcon icon, QColor colour, int size) { return QIcon(pixmap(icon, colour, size)); }

}  // namespace DeviceIcons



QLabel* sectionHeading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    // The inherited point size is scaled to 85 percent, so 10 pt becomes 8.5 pt; together with
    // bold, 1.5 px letter spacing and 14 px above and 4 px below, this sets headings apart from
    // the sections they start.
    f.setPointSizeF(f.pointSizeF() * 0.85);
    f.setBold(true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    label->setFont(f);
    label->setContentsMargins(0, 14, 0, 4);
    Look::setKind(label, QStringLiteral("muted"));
    return label;
}

// ---- ActionButton ----

ActionButton::ActionButton(const QString& text, std::optional<DeviceIcon> icon, QWidget* parent)
    : QPushButton(text, parent), icon_(icon) {
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(44);
    setIconSize(QSize(20, 20));
    // Each 60 ms tick turns the spinner by 30 degrees, so one full turn takes 12 frames, or 720
    // ms.
    spin_.setInterval(60);
    connect(&spin_, &QTimer::timeout, this, &ActionButton::tick);
    Look::setFont(this, 0, true, 1);
    Look::setKind(this, QStringLiteral("outlined"));
    // The icon is drawn in the text's colour: again after a theme switch.
    connect(&Look::instance(), &Look::changed, this, &ActionButton::restyle);
    // Sets the first icon and records styledEnabled_, which setState compares against later.
    restyle();
}

void ActionButton::setState(bool enabled, bool busy, const QString& text) {
    // An empty text keeps the current label, so callers can change only the enabled or busy state.
    if (!text.isEmpty() && text != this->text()) setText(text);
    if (isEnabled() != enabled) setEnabled(enabled);
    if (busy != busy_) {
        busy_ = busy;
        if (busy) {
            spin_.start();
            // Draws the first spinner frame at once instead of waiting 60 ms for the timer's first
            // timeout.
            tick();
        } else {
            spin_.stop();
        }
    }
    // restyle runs only when the enabled state differs from the one last used to colour the icon.
    if (styledEnabled_ != enabled) restyle();
}

void ActionButton::tick() {
    // The angle wraps modulo 360, so 330 becomes 0; each frame is drawn in the theme's muted
    // colour.
    angle_ = (angle_ + 30) % 360;
    setIcon(QIcon(Spinner::frame(angle_, Look::roles().muted, 20)));
}

void ActionButton::restyle() {
    const bool on = isEnabled();
    styledEnabled_ = on;
    const QColor colour = on ? Look::roles().primaryText : Look::roles().onDisabled;
    // While busy, the spinner frame owns the icon, so a theme or enabled change does not replace
    // it; a button built without a device icon gets an empty icon.
    if (!busy_) setIcon(icon_ ? DeviceIcons::icon(*icon_, colour, 20) : QIcon());
}

// ---- ChoiceChip ----

ChoiceChip::ChoiceChip(const QString& label, QWidget* parent) : QPushButton(label.toUpper(), parent) {
    setCursor(Qt::PointingHandCursor);
    // Checkable so the chip can show selection through its checked look; the empty nextCheckState
    // below stops clicks from flipping it.
    setCheckable(true);
    // Tall enough for the chip's round ends.
    setMinimumHeight(32);
    Look::setFont(this, 0, true);
    Look::setKind(this, QStringLiteral("chip"));
    restyle();
}

// Only the page decides the selection, from its provider.
void ChoiceChip::nextCheckState() {}

void ChoiceChip::setState(bool selected, bool enabled) {
    selected_ = selected;
    if (isEnabled() != enabled) setEnabled(enabled);
    // restyle runs only when the (selected, enabled) pair differs from the pair last applied; the
    // constructor's restyle call fills styled_ first.
    if (styled_ != std::pair(selected, enabled)) restyle();
}

void ChoiceChip::restyle() {
    styled_ = std::pair(selected_, isEnabled());
    // setChecked from code still works even though clicks no longer toggle, so the checked look
    // follows selected_ as set by the page.
    setChecked(selected_);
}

// ---- ToggleSwitch ----

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // Fixes the widget at its 44 by 24 size hint.
    setFixedSize(sizeHint());
    // Repaints with the new theme roles on a theme change.
    connect(&Look::instance(), &Look::changed, this, qOverload<>(&QWidget::update));
}

void ToggleSwitch::showValue(bool on) {
    if (isChecked() == on) return;
    // Signals are blocked so a value shown from the provider is not reported as a user toggle; the
    // previous blocking state is restored rather than forced off.
    const bool was = blockSignals(true);
    setChecked(on);
    blockSignals(was);
    update();
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColourRoles& roles = Look::roles();
    const bool on = isChecked();
    // On: the theme colour with its on-colour knob; off: a field's edge with a field's knob.
    const QColor track = !isEnabled() ? roles.disabled : on ? roles.primary : roles.fieldBorder;
    const QColor knob = on && isEnabled() ? roles.onPrimary : roles.field;
    p.setPen(Qt::NoPen);
    p.setBrush(track);
    // At 44 by 24 the track is 42 by 18 starting at (1, 3), and the 9 px radius makes its ends
    // fully round.
    const QRectF r = QRectF(rect()).adjusted(1, 3, -1, -3);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    // The knob is 20 px across and 2 px from the top, at x = 22 when on (44 - 20 - 2) and x = 2
    // when off, so it is taller than the 18 px track.
    const double d = height() - 4;
    const double x = on ? width() - d - 2 : 2;
    p.setBrush(knob);
    p.setPen(QPen(roles.divider, 1));
    p.drawEllipse(QRectF(x, 2, d, d));
}

// ---- DeviceCard ----

DeviceCard::DeviceCard(const QString& title, const QString& subtitle, std::function<void()> onConnect, QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("deviceCard"));
    Look::setKind(this, QStringLiteral("outlined-card"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 10, 10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = new QLabel(title, this);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    subtitle_ = new QLabel(subtitle, this);
    Look::setKind(subtitle_, QStringLiteral("muted"));
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    // Stretch factor 1 gives the texts all spare width, pushing the spinner and button to the
    // right edge.
    row->addLayout(texts, 1);
    spinner_ = new Spinner(16, this);
    // The spinner stays hidden until setState reports a connection in progress; it then takes the
    // button's place.
    spinner_->hide();
    row->addWidget(spinner_);
    button_ = new QPushButton(QStringLiteral("CONNECT"), this);
    button_->setCursor(Qt::PointingHandCursor);
    Look::setKind(button_, QStringLiteral("text"));
    row->addWidget(button_);
    // The callback is moved into the lambda and checked before each call, so a card built with an
    // empty function ignores clicks.
    connect(button_, &QPushButton::clicked, this, [onConnect = std::move(onConnect)] {
        if (onConnect) onConnect();
    });
}

void DeviceCard::setState(bool enabled, bool connecting) {
    // While connecting, the button is disabled, emptied and hidden, and the spinner shows instead;
    // otherwise the button is enabled exactly when enabled is true.
    button_->setEnabled(enabled && !connecting);
    button_->setText(connecting ? QString() : QStringLiteral("CONNECT"));
    button_->setVisible(!connecting);
    spinner_->setVisible(connecting);
}

// ---- DeviceCardList ----

DeviceCardList::DeviceCardList(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
}

void DeviceCardList::setEntries(const QList<Entry>& entries) {
    QStringList keys;
    // Title and subtitle are joined with a control character, so the pairs "ab"/"c" and "a"/"bc"
    // give different keys.
    for (const Entry& e : entries) keys << e.title + QChar(0x1F) + e.subtitle;
    // If the keys match those shown, the existing cards and their original callbacks are kept, so
    // repeated updates with the same devices do not rebuild the column.
    if (keys == shown_) return;
    shown_ = keys;
    for (DeviceCard* card : cards_) {
        layout()->removeWidget(card);
        card->hide();
        // The card leaves the layout and is hidden at once, but deleteLater defers deletion to the
        // event loop, so a card whose click led to this rebuild is not destroyed inside its own
        // handler.
        card->deleteLater();
    }
    cards_.clear();
    for (const Entry& e : entries) {
        auto* card = new DeviceCard(e.title, e.subtitle, e.onConnect, this);
        // New cards start in the last state given to setState, so a rebuild during a connection
        // shows spinners right away.
        card->setState(enabled_, connecting_);
        layout()->addWidget(card);
        cards_.append(card);
    }
}

void DeviceCardList::setState(bool enabled, bool connecting) {
    // Stores the state for cards built by later setEntries calls and applies it to the current
    // ones.
    enabled_ = enabled;
    connecting_ = connecting;
    for (DeviceCard* card : cards_) card->setState(enabled, connecting);
}
