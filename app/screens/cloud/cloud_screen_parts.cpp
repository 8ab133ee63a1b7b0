/*
 * Shared builders for the cloud screens: tone-coloured snackbars, badges, dialog titles, text
 * fields, a CANCEL-plus-action row for dialogs, and cached icon and rounded-shape pixmaps. The
 * widget builders give each field and button its label or action text as objectName. The caches
 * are function-local statics keyed by every input that changes the pixels.
 */
#include "screens/cloud/cloud_screen_parts.h"

#include <QBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPaintDevice>
#include <QPushButton>

#include "widgets/app_alert.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text_field.h"
#include "widgets/back_office_icons.h"
#include "widgets/shell_icons.h"
#include "widgets/look.h"
#include "widgets/ui_kit.h"

namespace CloudScreenParts {

// Only the tones success, danger, warning and fulfilment map to a colour. Any other tone, such as
// "info", passes no colour and leaves the snackbar's own default.
void say(QWidget* context, const QString& text, const QString& tone, int durationMs) {
    const ColourRoles& r = Look::roles();
    std::optional<QColor> colour;
    if (tone == QLatin1String("success")) colour = r.success;
    else if (tone == QLatin1String("danger")) colour = r.danger;
    else if (tone == QLatin1String("warning")) colour = r.warning;
    else if (tone == QLatin1String("fulfilment")) colour = r.fulfilment;
    AppAlert::showSnackBar(context, text, colour, durationMs);
}

// Styled through the kind "badge-" plus tone. The Maximum horizontal policy keeps the chip no
// wider than its text.
QLabel* badge(const QString& text, const QString& tone, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    Look::setFont(l, 11, true);
    Look::setKind(l, QStringLiteral("badge-") + tone);
    l->setAlignment(Qt::AlignCenter);
    l->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return l;
}

QLabel* dialogTitle(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    Look::setFont(l, 17, true);
    Look::setKind(l, QStringLiteral("body"));
    l->setWordWrap(true);
    return l;
}

// The label doubles as the objectName, so two fields with the same label in one parent share a
// name.
AppTextField* field(const QString& label, QWidget* parent, bool obscured, const QString& hint) {
    AppTextFieldParams p;
    p.decoration.labelText = label;
    p.decoration.hintText = hint;
    p.obscureText = obscured;
    auto* f = new AppTextField(p, parent);
    f->setObjectName(label);
    return f;
}

// Numeric quantity field prefilled with text.
AppTextField* quantityField(const QString& label, const QString& text, QWidget* parent) {
    AppTextFieldParams p;
    p.decoration.labelText = label;
    p.keyboardType = TextInputType::numberWithOptions(false, true);
    p.number = TypedNumber::quantity;
    auto* f = new AppTextField(p, parent);
    f->setObjectName(label);
    f->controller()->setText(text);
    return f;
}

// CANCEL closes the enclosing dialog with no result. The returned action button has no handler
// yet; the caller connects it and decides when to call done().
QPushButton* dialogActions(QBoxLayout* column, QWidget* content, const QString& action, const QString& kind) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = UiKit::button(QStringLiteral("CANCEL"), QStringLiteral("neutral-text"), content);
    cancel->setObjectName(QStringLiteral("CANCEL"));
    auto* go = UiKit::button(action, kind, content);
    go->setObjectName(action);
    row->addWidget(cancel);
    row->addWidget(go);
    column->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, cancel, [cancel] {
        if (auto* d = AppDialog::of(cancel)) d->done();
    });
    return go;
}

// Keyed by icon number, colour rgba and size. Entries are never removed, which suits the small
// fixed set of icons and colours.
QPixmap cachedIcon(ShellIcon icon, const QColor& colour, int size) {
    static QHash<QString, QPixmap> cache;
    const QString key = QStringLiteral("%1/%2/%3").arg(int(icon)).arg(colour.rgba()).arg(size);
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.insert(key, ShellIcons::pixmap(icon, colour, size));
    return *it;
}

QPixmap cachedIcon(BoIcon icon, const QColor& colour, int size) {
    static QHash<QString, QPixmap> cache;
    const QString key = QStringLiteral("%1/%2/%3").arg(int(icon)).arg(colour.rgba()).arg(size);
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.insert(key, BoIcons::pixmap(icon, colour, size));
    return *it;
}

// An empty rect draws nothing; a painter without a device is treated as ratio 1.
void drawShape(QPainter* p, const QRect& rect, qreal radius, const QColor& fill, const QColor& edge) {
    if (rect.isEmpty()) return;
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    static QHash<QString, QPixmap> cache;
    // The key includes the pixel ratio so the same shape on a high-DPI screen gets its own sharp
    // pixmap. An invalid edge is keyed as 0.
    const QString key = QStringLiteral("%1x%2/%3/%4/%5/%6")
                            .arg(rect.width())
                            .arg(rect.height())
                            .arg(radius)
                            .arg(fill.rgba())
                            .arg(edge.isValid() ? edge.rgba() : 0u)
                            .arg(dpr);
    auto it = cache.find(key);
    if (it == cache.end()) {
        // Shapes are few (a card per row height, a badge per status): bound it all the same.
        if (cache.size() > 200) cache.clear();
        // The pixmap is sized in device pixels and tagged with the ratio. For example, a 100×40
        // rect at ratio 2 becomes 200×80 and still paints at 100×40 logical size.
        QPixmap drawn(rect.size() * dpr);
        drawn.setDevicePixelRatio(dpr);
        drawn.fill(Qt::transparent);
        QPainter s(&drawn);
        s.setRenderHint(QPainter::Antialiasing);
        s.setPen(edge.isValid() ? QPen(edge, 1) : QPen(Qt::NoPen));
        s.setBrush(fill);
        // The edge is centred on the shape's outline, half a pixel in from the pixmap's border.
        const QRectF shape = edge.isValid() ? QRectF(0.5, 0.5, rect.width() - 1, rect.height() - 1)
                                            : QRectF(0, 0, rect.width(), rect.height());
        s.drawRoundedRect(shape, radius, radius);
        s.end();
        it = cache.insert(key, drawn);
    }
    p->drawPixmap(rect.topLeft(), *it);
}

}  // namespace CloudScreenParts
