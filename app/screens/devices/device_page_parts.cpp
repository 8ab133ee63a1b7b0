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
ThemeData theme() { return ThemeProvider::instance().themeData(); }
QString rgba(QColor c, double alpha = 1.0) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(int(alpha * 255));
}
QFont monoFont() {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSizeF(10);
    return f;
}
}  // namespace

QColor accent(const ThemeData&) { return Look::roles().primaryText; }
QColor muted(const ThemeData&) { return Look::roles().muted; }
QColor kGreen() { return Look::roles().success; }
QColor kRed() { return Look::roles().danger; }
QColor kOrange() { return Look::roles().warning; }

QWidget* innerTabRow(QTabBar* tabs, QWidget* parent) { return UiKit::innerTabRow(tabs, parent); }

QLabel* sectionHeader(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPointSizeF(8.5);
    f.setBold(true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color:%1; margin-top:14px; margin-bottom:4px;").arg(rgba(muted(theme()), 0.6)));
    return label;
}

void setTextIfChanged(QLabel* label, const QString& text) {
    if (label->text() != text) label->setText(text);
}


ChoiceChip::ChoiceChip(const QString& label, QWidget* parent) : QPushButton(label.toUpper(), parent) {
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(34);
    restyle();
}

void ChoiceChip::setState(bool selected, bool editable) {
    if (selected == selected_ && editable == editable_) return;
    selected_ = selected;
    editable_ = editable;
    restyle();
}

void ChoiceChip::restyle() {
    const ThemeData t = theme();
    // A chip without the editing right keeps its look but takes no taps.
    setAttribute(Qt::WA_TransparentForMouseEvents, !editable_);
    setFocusPolicy(editable_ ? Qt::StrongFocus : Qt::NoFocus);
    QString css;
    if (selected_) {
        css = QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid %1;border-radius:8px;padding:6px 14px;"
                             "font-weight:bold;font-size:11px;}")
                  .arg(rgba(accent(t)), rgba(t.onPrimary));
    } else {
        css = QStringLiteral("QPushButton{background:transparent;color:%1;border:1px solid %2;border-radius:8px;"
                             "padding:6px 14px;font-weight:bold;font-size:11px;}")
                  .arg(rgba(t.onSurface, editable_ ? 0.87 : 0.35), rgba(t.onSurface, 0.25));
    }
    setStyleSheet(css);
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
    f.caption->setStyleSheet(QStringLiteral("color:%1;").arg(rgba(muted(theme()))));
    f.edit = new QLineEdit(f.box);
    f.edit->setPlaceholderText(hint);
    f.edit->setFont(monoFont());
    f.edit->setMinimumHeight(36);
    const ThemeData t = theme();
    f.edit->setStyleSheet(QStringLiteral("QLineEdit{background:%1;border:1px solid %2;border-radius:8px;padding:4px 10px;color:%3;}"
                                         "QLineEdit:focus{border:1px solid %4;}"
                                         "QLineEdit:disabled{color:%5;}")
                              .arg(rgba(t.onSurface, 0.04), rgba(t.onSurface, 0.18), rgba(t.onSurface),
                                   rgba(accent(t)), rgba(t.onSurface, 0.38)));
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
    const ThemeData t = theme();
    setStyleSheet(QStringLiteral("QPushButton{background:transparent;color:%1;border:1px solid %2;border-radius:10px;"
                                 "font-weight:bold;letter-spacing:1px;padding:6px 12px;}"
                                 "QPushButton:hover{background:%3;}"
                                 "QPushButton:disabled{color:%4;border-color:%5;}")
                      .arg(rgba(accent(t)), rgba(accent(t), 0.6), rgba(accent(t), 0.08), rgba(t.onSurface, 0.35),
                           rgba(t.onSurface, 0.15)));
    spinner_ = new Spinner(18, this);

    spinner_->hide();
}

void ActionButton::setBusy(bool busy, const QString& busyLabel) {
    const QString text = busy && !busyLabel.isEmpty() ? busyLabel : label_;
    if (this->text() != text) setText(text);
    if (busy == busy_) return;
    busy_ = busy;
    spinner_->setVisible(busy);
}

void ActionButton::resizeEvent(QResizeEvent* e) {
    QPushButton::resizeEvent(e);
    spinner_->move(14, (height() - spinner_->height()) / 2);
}

DeviceCard::DeviceCard(const QString& title, const QString& subtitle, QWidget* parent) : QFrame(parent) {
    const ThemeData t = theme();
    setObjectName(QStringLiteral("deviceCard"));
    setStyleSheet(QStringLiteral("QFrame#deviceCard{border:1px solid %1;border-radius:10px;}").arg(rgba(t.onSurface, 0.15)));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 10, 10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = new QLabel(title, this);
    QFont tf = title_->font();
    tf.setBold(true);
    title_->setFont(tf);
    subtitle_ = new QLabel(subtitle, this);
    subtitle_->setStyleSheet(QStringLiteral("color:%1;font-size:11px;").arg(rgba(muted(t))));
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    row->addLayout(texts, 1);
    spinner_ = new Spinner(18, this);

    spinner_->hide();
    connect_ = new QPushButton(QStringLiteral("CONNECT"), this);
    connect_->setMinimumHeight(32);
    connect_->setCursor(Qt::PointingHandCursor);
    connect_->setStyleSheet(QStringLiteral("QPushButton{color:%1;border:1px solid %1;border-radius:8px;padding:4px 14px;"
                                           "font-weight:bold;background:transparent;}"
                                           "QPushButton:disabled{color:%2;border-color:%3;}")
                                .arg(rgba(accent(t)), rgba(t.onSurface, 0.35), rgba(t.onSurface, 0.15)));
    row->addWidget(spinner_);
    row->addWidget(connect_);
}

void DeviceCard::setState(bool connecting, bool editable) {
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
    if (rows == rows_) return;
    rows_ = rows;
    while (QLayoutItem* item = layout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const ThemeData t = theme();
    for (const auto& r : rows) {
        auto* line = new QWidget(this);
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        auto* caption = new QLabel(r.caption, line);
        caption->setFixedWidth(captionWidth_);
        caption->setStyleSheet(QStringLiteral("color:%1;font-size:10px;font-weight:bold;").arg(rgba(muted(t))));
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
    dot_ = new QLabel(this);
    dot_->setFixedSize(12, 12);
    word_ = new QLabel(this);
    QFont f = word_->font();
    f.setBold(true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    word_->setFont(f);
    message_ = new QLabel(this);
    row->addWidget(spinner_);
    row->addWidget(dot_);
    row->addWidget(word_);
    row->addWidget(message_);
    setState(false, false, false, QStringLiteral("OFFLINE"), std::nullopt);
}

void StatusPill::setState(bool connected, bool connecting, bool error, const QString& word,
                          const std::optional<QString>& message) {
    const ThemeData t = theme();

    spinner_->setVisible(connecting);
    dot_->setVisible(!connecting);
    const bool red = error && !connecting;
    QString dotCss;
    if (connected) dotCss = QStringLiteral("background:%1;border-radius:6px;").arg(rgba(kGreen()));
    else if (red) dotCss = QStringLiteral("border:2px solid %1;border-radius:6px;").arg(rgba(kRed()));
    else dotCss = QStringLiteral("border:2px solid %1;border-radius:6px;").arg(rgba(QColor(0x9E, 0x9E, 0x9E)));
    if (dot_->styleSheet() != dotCss) dot_->setStyleSheet(dotCss);
    setTextIfChanged(word_, word);
    const QString wordCss = QStringLiteral("color:%1;").arg(rgba(t.onSurface, connected ? 1.0 : 0.55));
    if (word_->styleSheet() != wordCss) word_->setStyleSheet(wordCss);
    const bool showMessage = connecting && message;
    message_->setVisible(showMessage);
    if (showMessage) {
        setTextIfChanged(message_, *message);
        message_->setStyleSheet(QStringLiteral("color:%1;").arg(rgba(accent(t))));
    }
    const QString css = QStringLiteral("QFrame#statusPill{border:1px solid %1;border-radius:16px;background:%2;}")
                            .arg(red ? rgba(kRed(), 0.6) : rgba(t.onSurface, 0.15), rgba(t.onSurface, 0.03));
    if (styleSheet() != css) setStyleSheet(css);
}

}  // namespace deviceparts
