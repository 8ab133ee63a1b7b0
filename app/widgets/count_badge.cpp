/*
 * A label that paints its own rounded background and centred text from the colours, size and font
 * fixed in setColours, and shows itself only for a positive count.
 */
#include "widgets/count_badge.h"

#include <QPainter>

#include "widgets/look.h"

CountBadge::CountBadge(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignCenter);
    // The error container: the danger colour on a light wash of itself.
    const ColourRoles& r = Look::roles();
    setColours(ColourRole::over(ColourRole::withAlpha(r.danger, 0.16), r.dialog), r.danger);
    // Hidden until setCount receives a value above zero.
    hide();
}

void CountBadge::setCount(int count) {
    count_ = count;
    setText(QString::number(count));
    setVisible(count > 0);
}

void CountBadge::setColours(QColor background, QColor text, int fontPx, int minSize) {
    setMinimumSize(minSize, minSize);
    background_ = background;
    text_ = text;
    radius_ = minSize / 2.0;
    setContentsMargins(4, 0, 4, 0);
    QFont f = font();
    f.setPixelSize(fontPx);
    f.setBold(true);
    setFont(f);
    update();
}

void CountBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(background_);
    // The radius is capped at half the shorter side: minSize 18 gives 9, but a badge laid out 14
    // pixels high uses 7.
    const double r = std::min(radius_, std::min(width(), height()) / 2.0);
    p.drawRoundedRect(QRectF(rect()), r, r);
    p.setPen(text_);
    p.setFont(font());
    p.drawText(contentsRect(), int(alignment()), text());
}
