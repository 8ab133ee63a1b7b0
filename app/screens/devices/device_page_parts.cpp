/*
 * Supplies the widgets shared by the device settings pages: headers, captioned fields, choice
 * chips, busy buttons, device cards, caption/value rows and a status pill with its dot. Each
 * widget takes its state from the page through setState or a setter and skips work when nothing
 * changed, so pages can push state on every notification without extra relayouts or repaints.
 * Colours come from Look kinds and roles, and StatusDot repaints itself whenever Look reports a
 * change.
 */
#include "screens/devices/device_page_parts.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPainter>
#include <QTabBar>
#include <QVBoxLayout>

#include "providers/shell/theme_provider.h"
#include "widgets/look.h"

namespace deviceparts {

namespace {
// Uses the system fixed-pitch font at 10 points for field input and map values, so characters line
// up.
QFont monoFont() {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSizeF(10);
    return f;
}
}  // namespace

QWidget* innerTabRow(QTabBar* tabs, QWidget* parent) { return UiKit::innerTabRow(tabs, parent); }

QLabel* sectionHeader(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPointSizeF(8.5);
    f.setBold(true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    label->setFont(f);
    label->setContentsMargins(0, 14, 0, 4);
    Look::setKind(label, QStringLiteral("muted"));
    return label;
}

void setTextIfChanged(QLabel* label, const QString& text) {
    if (label->text() != text) label->setText(text);
}


ChoiceChip::ChoiceChip(const QString& label, QWidget* parent) : QPushButton(label.toUpper(), parent) {
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(34);
    setCheckable(true);
    Look::setFont(this, 11, true);
    Look::setKind(this, QStringLiteral("chip"));
    restyle();
}

// Only the page decides the selection, from its provider.
void ChoiceChip::nextCheckState() {}

void ChoiceChip::setState(bool selected, bool editable) {
    // The early return keeps repeated notifications from re-applying attributes. The constructor
    // calls restyle directly because the default fields would match here and return early.
    if (selected == selected_ && editable == editable_) return;
    selected_ = selected;
    editable_ = editable;
    restyle();
}

void ChoiceChip::restyle() {
    // A chip without the editing right keeps its look but takes no taps; an unselected one dims.
    setAttribute(Qt::WA_TransparentForMouseEvents, !editable_);
    setFocusPolicy(editable_ ? Qt::StrongFocus : Qt::NoFocus);
    setChecked(selected_);
    // Stays enabled while editable or selected, so only an unselected chip without the editing
    // right goes disabled and dims; a selected one stays bright but ignores the mouse.
    setEnabled(editable_ || selected_);
}

CaptionedField captionedField(const QString& caption, const QString& hint, QWidget* parent) {
    CaptionedField f;
    f.box = new QWidget(parent);
    auto* col = new QVBoxLayout(f.box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    f.caption = new QLabel(caption, f.box);
    QFont cf = f.caption->font();
    cf.setPointSizeF(8);
    cf.setBold(true);
    cf.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    f.caption->setFont(cf);
    Look::setKind(f.caption, QStringLiteral("muted"));
    f.edit = new QLineEdit(f.box);
    f.edit->setPlaceholderText(hint);
    f.edit->setFont(monoFont());
    f.edit->setMinimumHeight(36);
    Look::setKind(f.edit, QStringLiteral("field"));
    col->addWidget(f.caption);
    col->addWidget(f.edit);
    return f;
}

void setFieldEditable(QLineEdit* edit, bool editable) {
    if (edit->isEnabled() != editable) edit->setEnabled(editable);
}

ActionButton::ActionButton(const QString& label, QWidget* parent) : QPushButton(label, parent), label_(label) {
    setMinimumHeight(42);
    setCursor(Qt::PointingHandCursor);
    Look::setFont(this, 0, true, 1);
    Look::setKind(this, QStringLiteral("outlined"));
    spinner_ = new Spinner(18, this);

    spinner_->hide();
}

void ActionButton::setBusy(bool busy, const QString& busyLabel) {
    // The text is set even when busy has not changed, so a new busy label replaces the old one
    // mid-busy; an empty busy label keeps the normal label.
    const QString text = busy && !busyLabel.isEmpty() ? busyLabel : label_;
    if (this->text() != text) setText(text);
    if (busy == busy_) return;
    busy_ = busy;
    spinner_->setVisible(busy);
}

void ActionButton::resizeEvent(QResizeEvent* e) {
    QPushButton::resizeEvent(e);
    // The spinner is a child outside any layout, placed 14 px from the left and vertically centred
    // on each resize. For example, a 42 px button with the 18 px spinner puts it at y 12.
    spinner_->move(14, (height() - spinner_->height()) / 2);
}

DeviceCard::DeviceCard(const QString& title, const QString& subtitle, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("deviceCard"));
    Look::setKind(this, QStringLiteral("outlined-card"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 10, 10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = new QLabel(title, this);
    QFont tf = title_->font();
    tf.setBold(true);
    title_->setFont(tf);
    subtitle_ = new QLabel(subtitle, this);
    Look::setFont(subtitle_, 11);
    Look::setKind(subtitle_, QStringLiteral("muted"));
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    row->addLayout(texts, 1);
    spinner_ = new Spinner(18, this);

    spinner_->hide();
    connect_ = new QPushButton(QStringLiteral("CONNECT"), this);
    connect_->setMinimumHeight(32);
    connect_->setCursor(Qt::PointingHandCursor);
    Look::setKind(connect_, QStringLiteral("outlined"));
    row->addWidget(spinner_);
    row->addWidget(connect_);
}

void DeviceCard::setState(bool connecting, bool editable) {
    // While connecting, the button is hidden and the spinner takes its place; without the editing
    // right, the button shows but cannot be pressed.
    connect_->setEnabled(editable && !connecting);
    connect_->setVisible(!connecting);
    spinner_->setVisible(connecting);
}

MapRows::MapRows(int captionWidth, QWidget* parent) : QWidget(parent), captionWidth_(captionWidth) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(4);
}

void MapRows::setRows(const QList<devicepages::MapRow>& rows) {
    // Equal rows skip the rebuild. Otherwise every row widget is deleted and recreated, with
    // captions at the fixed width so values start in one column.
    if (rows == rows_) return;
    rows_ = rows;
    while (QLayoutItem* item = layout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& r : rows) {
        auto* line = new QWidget(this);
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        auto* caption = new QLabel(r.caption, line);
        caption->setFixedWidth(captionWidth_);
        Look::setFont(caption, 10, true);
        Look::setKind(caption, QStringLiteral("muted"));
        auto* value = new QLabel(r.value, line);
        value->setFont(monoFont());
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setWordWrap(true);
        h->addWidget(caption);
        h->addWidget(value, 1);
        layout_->addWidget(line);
    }
}

StatusPill::StatusPill(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("statusPill"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 14, 6);
    row->setSpacing(8);
    spinner_ = new Spinner(14, this);
    dot_ = new StatusDot(this);
    word_ = new QLabel(this);
    QFont f = word_->font();
    f.setBold(true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    word_->setFont(f);
    message_ = new QLabel(this);
    Look::setKind(message_, QStringLiteral("primary"));
    row->addWidget(spinner_);
    row->addWidget(dot_);
    row->addWidget(word_);
    row->addWidget(message_);
    // Starts as an offline pill with no message, so it is consistent before the page's first
    // update.
    setState(false, false, false, QStringLiteral("OFFLINE"), std::nullopt);
}

void StatusPill::setState(bool connected, bool connecting, bool error, const QString& word,
                          const std::optional<QString>& message) {
    spinner_->setVisible(connecting);
    dot_->setVisible(!connecting);
    // An error shows red only when not connecting. Connected takes priority, so connected with an
    // error still shows the filled success dot.
    const bool red = error && !connecting;
    dot_->setState(connected ? StatusDot::on : red ? StatusDot::failed : StatusDot::off);
    setTextIfChanged(word_, word);
    Look::setKind(word_, connected ? QStringLiteral("body") : QStringLiteral("muted"));
    // The message appears only while connecting and when one is given; otherwise it is hidden and
    // keeps its old text.
    const bool showMessage = connecting && message;
    message_->setVisible(showMessage);
    if (showMessage) setTextIfChanged(message_, *message);
    Look::setKind(this, red ? QStringLiteral("pill-danger") : QStringLiteral("pill"));
}

StatusDot::StatusDot(QWidget* parent) : QWidget(parent) {
    setFixedSize(12, 12);
    // Repaints on every Look change, because paintEvent reads its colours from the current roles.
    connect(&Look::instance(), &Look::changed, this, qOverload<>(&QWidget::update));
}

void StatusDot::setState(State state) {
    if (state == state_) return;
    state_ = state;
    update();
}

void StatusDot::paintEvent(QPaintEvent*) {
    const ColourRoles& r = Look::roles();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (state_ == on) {
        p.setPen(Qt::NoPen);
        p.setBrush(r.success);
        p.drawEllipse(QRectF(1, 1, 10, 10));
    } else {
        // The 2 px pen is centred on the 8 px circle at offset 2, so the ring spans 1 to 11, like
        // the filled 10 px dot at offset 1; both states have the same outer size.
        p.setPen(QPen(state_ == failed ? r.danger : r.muted, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(2, 2, 8, 8));
    }
}

}  // namespace deviceparts
