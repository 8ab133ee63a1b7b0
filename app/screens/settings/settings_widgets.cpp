#include "screens/settings/settings_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "providers/shell/theme_provider.h"
#include "widgets/app_alert.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text_field.h"
#include "widgets/literal_text.h"

namespace {

ThemeData theme() { return ThemeProvider::instance().themeData(); }

QColor dim(const QColor& c, int alpha) {
    QColor out = c;
    out.setAlpha(alpha);
    return out;
}

QString rgba(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

}  // namespace

QWidget* _sectionHeader(QWidget* /*context*/, const QString& title) {
    const ThemeData t = theme();
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("sectionHeader"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 24, 0, 10);
    layout->setSpacing(12);
    auto* label = new QLabel(title.toUpper(), row);
    label->setStyleSheet(QStringLiteral("color: %1; background: %2; font-size: 11px; font-weight: bold;"
                                        "letter-spacing: 1px; padding: 4px 10px; border-radius: 6px;")
                             .arg(t.primary.name(), rgba(dim(t.primary, 26))));
    layout->addWidget(label);
    auto* line = new QFrame(row);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(rgba(dim(t.onSurface, 30))));
    layout->addWidget(line, 1, Qt::AlignVCenter);
    return row;
}

SettingsCard::SettingsCard(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("settingsCard"));
    const ThemeData t = theme();
    setStyleSheet(QStringLiteral("QFrame#settingsCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
                      .arg(t.card().name(), rgba(dim(t.onSurface, 30))));
    rows_ = new QVBoxLayout(this);
    rows_->setContentsMargins(16, 8, 16, 8);
    rows_->setSpacing(4);
}

void SettingsCard::addRow(QWidget* row) { rows_->addWidget(row); }

SettingsSwitch::SettingsSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SettingsSwitch::sizeHint() const { return {46, 26}; }

void SettingsSwitch::paintEvent(QPaintEvent*) {
    const ThemeData t = theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(1, 3, width() - 2, height() - 6);
    const QColor on = onColor_.value_or(t.primary);
    QColor trackColor = isChecked() ? on : dim(t.onSurface, 50);
    if (!isEnabled()) trackColor.setAlpha(60);
    p.setPen(Qt::NoPen);
    p.setBrush(trackColor);
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal d = height() - 4;
    const qreal x = isChecked() ? width() - d - 2 : 2;
    p.setBrush(Qt::white);
    p.setPen(QPen(dim(Qt::black, 40), 1));
    p.drawEllipse(QRectF(x, 2, d, d));
}

QWidget* _buildListTileSetting(const QString& subtitle, const QString& title, QWidget* control) {
    const ThemeData t = theme();
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 8, 0, 8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLabel = new QLabel(title, row);
    titleLabel->setObjectName(QStringLiteral("tileTitle"));
    titleLabel->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 14px; color: %1;").arg(t.onSurface.name()));
    texts->addWidget(titleLabel);
    if (!subtitle.isEmpty()) {
        auto* sub = new QLabel(subtitle, row);
        sub->setObjectName(QStringLiteral("tileSubtitle"));
        sub->setWordWrap(true);
        sub->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(rgba(dim(t.onSurface, 150))));
        texts->addWidget(sub);
    }
    layout->addLayout(texts, 1);
    if (control) layout->addWidget(control, 0, Qt::AlignVCenter);
    return row;
}

QWidget* _buildSwitchSetting(std::function<void(bool)> onChanged, const QString& subtitle, const QString& title,
                             bool value) {
    auto* sw = new SettingsSwitch;
    sw->setObjectName(title);
    sw->setAccessibleName(title);
    sw->setChecked(value);
    QObject::connect(sw, &QAbstractButton::toggled, sw, [onChanged = std::move(onChanged)](bool on) {
        if (onChanged) onChanged(on);
    });
    return _buildListTileSetting(subtitle, title, sw);
}

QWidget* _buildTextField(TextEditingController* controller, const QString& hint, const QString& label,
                         AppTextField** out) {
    const ThemeData t = theme();
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(6);
    auto* caption = new QLabel(label, box);
    caption->setStyleSheet(QStringLiteral("font-size: 11px; font-weight: bold; letter-spacing: 1px; color: %1;")
                               .arg(rgba(dim(t.onSurface, 170))));
    column->addWidget(caption);
    AppTextFieldParams params;
    params.controller = controller;
    params.decoration.hintText = hint;
    auto* field = new AppTextField(params, box);
    field->setObjectName(label);
    column->addWidget(field);
    if (out) *out = field;
    return box;
}

QScrollArea* settingsScrollPage(QWidget* parent, QVBoxLayout** column, int margin) {
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("settingsBody"));
    body->setStyleSheet(QStringLiteral("QWidget#settingsBody { background: transparent; }"));
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(margin, 4, margin, 24);
    layout->setSpacing(6);
    scroll->setWidget(body);
    scroll->viewport()->setAutoFillBackground(false);
    *column = layout;
    return scroll;
}

int settingsSideMargin(QWidget* context) {
    const QWidget* w = context ? context->window() : nullptr;
    return w && w->width() > 950 ? 20 : 12;
}

QAbstractButton* settingsPrimaryButton(const QString& text, QWidget* parent, std::optional<QColor> color) {
    const ThemeData t = theme();
    auto* b = new QPushButton(literalText(text), parent);
    b->setObjectName(text);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(48);
    const QColor bg = color.value_or(t.primary);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; font-weight: bold; border: none;"
                                    "border-radius: 10px; padding: 0 18px; letter-spacing: 1px; }"
                                    "QPushButton:disabled { background: %2; }")
                         .arg(bg.name(), rgba(dim(bg, 110))));
    return b;
}

AppDialogOptions dialogWidth(int maxWidth) {
    AppDialogOptions o;
    o.maxWidth = maxWidth;
    return o;
}

AppDialogOptions fixedDialog(int maxWidth) {
    AppDialogOptions o = dialogWidth(maxWidth);
    o.barrierDismissible = false;
    return o;
}

void showSettingsSnack(QWidget* context, const QString& text, SnackTone tone) {
    std::optional<QColor> bg;
    if (tone == SnackTone::success) bg = QColor(0x2e, 0x7d, 0x32);
    if (tone == SnackTone::failure) bg = QColor(0xc6, 0x28, 0x28);
    AppAlert::showSnackBar(context, text, bg, 4000);
}

QCoro::Task<bool> askSettingsQuestion(QWidget* context, QString title, QString text, QString cancelText,
                                      QString confirmText, bool destructive) {
    const ThemeData t = theme();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 22, 24, 16);
    column->setSpacing(12);
    auto* heading = new QLabel(title, content);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    heading->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: bold; color: %1;").arg(t.onSurface.name()));
    column->addWidget(heading);
    auto* body = new QLabel(text, content);
    body->setObjectName(QStringLiteral("dialogText"));
    body->setWordWrap(true);
    body->setStyleSheet(QStringLiteral("font-size: 13px; color: %1;").arg(t.onSurface.name()));
    column->addWidget(body);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(literalText(cancelText), content);
    cancel->setObjectName(cancelText);
    cancel->setFlat(true);
    cancel->setMinimumHeight(40);
    auto* confirm = new QPushButton(literalText(confirmText), content);
    confirm->setObjectName(confirmText);
    confirm->setMinimumHeight(40);
    const QColor red(0xd3, 0x2f, 0x2f);
    confirm->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; font-weight: bold; border: none;"
                                          "border-radius: 8px; padding: 0 16px; }")
                               .arg(destructive ? red.name() : t.primary.name()));
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, cancel, [cancel] { AppDialog::of(cancel)->done(false); });
    QObject::connect(confirm, &QPushButton::clicked, confirm, [confirm] { AppDialog::of(confirm)->done(true); });
    const QVariant answer = co_await AppDialog::exec(context, content, dialogWidth(460));
    co_return answer.isValid() && answer.toBool();
}
