/*
 * Provides the shared building blocks that settings tabs assemble their pages from: group headers,
 * cards of rows, a self-painted switch, list tiles, captioned text fields, a scrolling page
 * column, a primary button, dialog options, snack bars and a two-button question. The row and
 * field builders return a parentless widget that owns its children, so the returned widget gets a
 * parent only when the caller places it in a layout. Colours come from Look kinds and fonts, so
 * the active theme decides them. SettingsSwitch is the one exception: it reads the current
 * ColourRoles on every paint. askSettingsQuestion is a coroutine that suspends until its dialog
 * finishes.
 */
#include "screens/settings/settings_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "widgets/app_alert.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text_field.h"
#include "widgets/look.h"
#include "widgets/ui_kit.h"

// The context parameter is not read, so the row stays parentless until the caller lays it out. The
// divider gets stretch factor 1 so it fills whatever width the label leaves.
QWidget* _sectionHeader(QWidget* /*context*/, const QString& title) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("sectionHeader"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 24, 0, 10);
    layout->setSpacing(12);
    QLabel* label = UiKit::label(title.toUpper(), QStringLiteral("section"), row);
    Look::setFont(label, 11, true, 1);
    layout->addWidget(label);
    layout->addWidget(UiKit::divider(row), 1, Qt::AlignVCenter);
    return row;
}

// The layout is created once. rows() hands it out so callers can add stretches or nested layouts,
// beyond the plain widgets that addRow takes.
SettingsCard::SettingsCard(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("settingsCard"));
    Look::setKind(this, QStringLiteral("card"));
    rows_ = new QVBoxLayout(this);
    rows_->setContentsMargins(16, 8, 16, 8);
    rows_->setSpacing(4);
}

void SettingsCard::addRow(QWidget* row) { rows_->addWidget(row); }

// Being checkable makes a click flip the state and emit toggled, which _buildSwitchSetting listens
// to. The fixed size policy keeps the switch at its 46 by 26 hint.
SettingsSwitch::SettingsSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SettingsSwitch::sizeHint() const { return {46, 26}; }

// Geometry comes from width() and height(), not the hint. At 46 by 26 the track is the rect
// (1,3,44,20) with radius 10 and the knob diameter d is 22. The knob's left edge is 2 when off and
// 46-22-2 = 22 when on, so it sits 2 px in from either end. A disabled switch uses the disabled
// colour whatever its state.
void SettingsSwitch::paintEvent(QPaintEvent*) {
    const ColourRoles& r = Look::roles();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(1, 3, width() - 2, height() - 6);
    // onRole_ points at a ColourRoles member, so the on colour is looked up in the current roles
    // at each paint and follows theme changes.
    QColor trackColor = isChecked() ? r.*onRole_ : r.fieldBorder;
    if (!isEnabled()) trackColor = r.disabled;
    p.setPen(Qt::NoPen);
    p.setBrush(trackColor);
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal d = height() - 4;
    const qreal x = isChecked() ? width() - d - 2 : 2;
    // The knob: light on every theme, edged so it shows on a light track.
    p.setBrush(r.dark ? r.text : r.dialog);
    p.setPen(QPen(r.divider, 1));
    p.drawEllipse(QRectF(x, 2, d, d));
}

// An empty subtitle adds no second label. The text column takes stretch 1, which pushes the
// control to the right edge. A null control leaves a text-only tile.
QWidget* _buildListTileSetting(const QString& subtitle, const QString& title, QWidget* control) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 8, 0, 8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLabel = new QLabel(title, row);
    titleLabel->setObjectName(QStringLiteral("tileTitle"));
    Look::setKind(titleLabel, QStringLiteral("body"));
    Look::setFont(titleLabel, 14, true);
    texts->addWidget(titleLabel);
    if (!subtitle.isEmpty()) {
        auto* sub = new QLabel(subtitle, row);
        sub->setObjectName(QStringLiteral("tileSubtitle"));
        sub->setWordWrap(true);
        Look::setKind(sub, QStringLiteral("muted"));
        Look::setFont(sub, 12);
        texts->addWidget(sub);
    }
    layout->addLayout(texts, 1);
    if (control) layout->addWidget(control, 0, Qt::AlignVCenter);
    return row;
}

// The switch's object name and accessible name are both the title, so lookups by name find it.
// setChecked runs before the connection, so the initial value does not fire onChanged.
QWidget* _buildSwitchSetting(std::function<void(bool)> onChanged, const QString& subtitle, const QString& title,
                             bool value) {
    auto* sw = new SettingsSwitch;
    sw->setObjectName(title);
    sw->setAccessibleName(title);
    sw->setChecked(value);
    // onChanged is moved into the lambda and tested before each call, so an empty std::function is
    // accepted. Using the switch as the context ties the connection's lifetime to it.
    QObject::connect(sw, &QAbstractButton::toggled, sw, [onChanged = std::move(onChanged)](bool on) {
        if (onChanged) onChanged(on);
    });
    return _buildListTileSetting(subtitle, title, sw);
}

// The box holds the caption and the field. When out is given it receives the field, so the caller
// can reach it afterwards.
QWidget* _buildTextField(TextEditingController* controller, const QString& hint, const QString& label,
                         AppTextField** out, std::optional<NumberRule> number) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(6);
    auto* caption = new QLabel(label, box);
    Look::setKind(caption, QStringLiteral("muted"));
    Look::setFont(caption, 11, true, 1);
    column->addWidget(caption);
    AppTextFieldParams params;
    params.controller = controller;
    params.decoration.hintText = hint;
    if (number) {
        // Negatives follow the rule, and the decimal key is offered only when maxDecimals is
        // nonzero. For example, maxDecimals 0 gives a numeric keyboard without decimals.
        params.keyboardType = TextInputType::numberWithOptions(number->allowsNegative(), number->maxDecimals != 0);
        params.virtualKeyboardType = KeyboardType::numeric;
        params.number = number;
    }
    auto* field = new AppTextField(params, box);
    field->setObjectName(label);
    column->addWidget(field);
    if (out) *out = field;
    return box;
}

// column must point to valid storage, because it receives the body's layout for the caller's rows.
// The body resizes with the viewport and horizontal scrolling is off, so content has to fit the
// width.
QScrollArea* settingsScrollPage(QWidget* parent, QVBoxLayout** column, int margin) {
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("settingsBody"));
    Look::setKind(body, QStringLiteral("transparent"));
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(margin, 4, margin, 24);
    layout->setSpacing(6);
    scroll->setWidget(body);
    // The viewport stops painting its own background, so the transparent body lets the page behind
    // show through.
    scroll->viewport()->setAutoFillBackground(false);
    *column = layout;
    return scroll;
}

// The top-level window is measured rather than the context itself, so every tab in one window gets
// the same margin. A null context gives 12.
int settingsSideMargin(QWidget* context) {
    const QWidget* w = context ? context->window() : nullptr;
    return w && w->width() > 950 ? 20 : 12;
}

QAbstractButton* settingsPrimaryButton(const QString& text, QWidget* parent) {
    QPushButton* b = UiKit::button(text, QStringLiteral("primary"), parent);
    b->setObjectName(text);
    b->setMinimumHeight(48);
    Look::setFont(b, 0, true, 1);
    return b;
}

// Only maxWidth is set; every other option keeps the AppDialogOptions default.
AppDialogOptions dialogWidth(int maxWidth) {
    AppDialogOptions o;
    o.maxWidth = maxWidth;
    return o;
}

AppDialogOptions fixedDialog(int maxWidth) {
    AppDialogOptions o = dialogWidth(maxWidth);
    // A tap on the barrier no longer closes the dialog.
    o.barrierDismissible = false;
    return o;
}

// With neutral, bg stays empty and AppAlert applies its own default background. The 4000 is the
// display time in milliseconds.
void showSettingsSnack(QWidget* context, const QString& text, SnackTone tone) {
    std::optional<QColor> bg;
    if (tone == SnackTone::success) bg = Look::roles().success;
    if (tone == SnackTone::failure) bg = Look::roles().danger;
    if (tone == SnackTone::warning) bg = Look::roles().warning;
    AppAlert::showSnackBar(context, text, bg, 4000);
}

// The strings are taken by value because the coroutine's frame outlives the caller's arguments
// across co_await. Each button looks up its enclosing dialog through AppDialog::of at click time,
// since the dialog only exists once AppDialog::exec has created it.
QCoro::Task<bool> askSettingsQuestion(QWidget* context, QString title, QString text, QString cancelText,
                                      QString confirmText, bool destructive) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 22, 24, 16);
    column->setSpacing(12);
    auto* heading = new QLabel(title, content);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    Look::setKind(heading, QStringLiteral("body"));
    Look::setFont(heading, 17, true);
    column->addWidget(heading);
    auto* body = new QLabel(text, content);
    body->setObjectName(QStringLiteral("dialogText"));
    body->setWordWrap(true);
    Look::setKind(body, QStringLiteral("body"));
    Look::setFont(body, 13);
    column->addWidget(body);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* cancel = UiKit::button(cancelText, QStringLiteral("neutral-text"), content);
    cancel->setObjectName(cancelText);
    cancel->setMinimumHeight(40);
    QPushButton* confirm =
        UiKit::button(confirmText, destructive ? QStringLiteral("danger") : QStringLiteral("primary"), content);
    confirm->setObjectName(confirmText);
    confirm->setMinimumHeight(40);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    // Cancel finishes the dialog with false and confirm with true; that value becomes the answer
    // awaited below.
    QObject::connect(cancel, &QPushButton::clicked, cancel, [cancel] { AppDialog::of(cancel)->done(false); });
    QObject::connect(confirm, &QPushButton::clicked, confirm, [confirm] { AppDialog::of(confirm)->done(true); });
    const QVariant answer = co_await AppDialog::exec(context, content, dialogWidth(460));
    // Anything other than a valid true answer counts as a refusal.
    co_return answer.isValid() && answer.toBool();
}
