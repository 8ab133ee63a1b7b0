#include "widgets/count_badge.h"

CountBadge::CountBadge(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignCenter);
    setColours(QColor(0xFF, 0xDA, 0xD6), QColor(0x41, 0x00, 0x02));
    hide();
}

void CountBadge::setCount(int count) {
    count_ = count;
    setText(QString::number(count));
    setVisible(count > 0);
}

void CountBadge::setColours(QColor background, QColor text, int fontPx, int minSize) {
    setMinimumSize(minSize, minSize);
    setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: %3px; font-size: %4px; font-weight: bold;"
                                 " padding: 0px 4px;")
                      .arg(background.name(QColor::HexArgb), text.name(QColor::HexArgb))
                      .arg(minSize / 2)
                      .arg(fontPx));
}
