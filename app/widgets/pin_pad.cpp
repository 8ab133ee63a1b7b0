#include "widgets/pin_pad.h"

#include <QGridLayout>
#include <QPainter>
#include <QPushButton>

#include "widgets/app_icons.h"

PinDots::PinDots(int length, QWidget* parent) : QWidget(parent), length_(length) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void PinDots::setFilled(int count) {
    if (count == filled_) return;
    filled_ = count;
    update();
}

void PinDots::setColour(QColor colour) {
    colour_ = colour;
    update();
}

QSize PinDots::sizeHint() const { return {length_ * 36, 32}; }

void PinDots::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    constexpr double kDot = 16;
    constexpr double kGap = 20;
    const double total = length_ * kDot + (length_ - 1) * kGap;
    double x = (width() - total) / 2;
    const double y = (height() - kDot) / 2;
    for (int i = 0; i < length_; ++i, x += kDot + kGap) {
        const QRectF dot(x, y, kDot, kDot);
        if (i < filled_) {
            QColor glow = colour_;
            glow.setAlphaF(0.25f);
            p.setPen(Qt::NoPen);
            p.setBrush(glow);
            p.drawEllipse(dot.adjusted(-4, -4, 4, 4));
            p.setBrush(colour_);
            p.drawEllipse(dot);
        } else {
            QColor ring = colour_;
            ring.setAlphaF(0.5f);
            p.setPen(QPen(ring, 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(dot.adjusted(1, 1, -1, -1));
        }
    }
}

PinKeypad::PinKeypad(QWidget* parent) : QWidget(parent) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(22);
    grid->setVerticalSpacing(14);
    const QString order = QStringLiteral("123456789");
    for (int i = 0; i < order.size(); ++i) {
        auto* button = new QPushButton(order.mid(i, 1), this);
        button->setObjectName(QStringLiteral("pinKey") + order[i]);
        grid->addWidget(button, i / 3, i % 3);
        digits_ << button;
    }
    auto* empty = new QWidget(this);
    empty->setFixedSize(kKeySize, kKeySize);
    grid->addWidget(empty, 3, 0);
    auto* zero = new QPushButton(QStringLiteral("0"), this);
    zero->setObjectName(QStringLiteral("pinKey0"));
    grid->addWidget(zero, 3, 1);
    digits_ << zero;
    backspace_ = new QPushButton(this);
    backspace_->setObjectName(QStringLiteral("pinKeyBackspace"));
    backspace_->setToolTip(QStringLiteral("Backspace"));
    grid->addWidget(backspace_, 3, 2);
    for (QPushButton* b : digits_) {
        b->setFixedSize(kKeySize, kKeySize);
        b->setFocusPolicy(Qt::NoFocus);
        const QChar digit = b->text().at(0);
        connect(b, &QPushButton::clicked, this, [this, digit] { emit digitTapped(digit); });
    }
    backspace_->setFixedSize(kKeySize, kKeySize);
    backspace_->setFocusPolicy(Qt::NoFocus);
    connect(backspace_, &QPushButton::clicked, this, &PinKeypad::backspaceTapped);
    setColours(QColor(0x1A, 0x1A, 0x1A), QColor(0, 0, 0, 30), QColor(0, 0, 0, 40));
}

void PinKeypad::setColours(QColor text, QColor ring, QColor pressed) {
    const QString style =
        QStringLiteral("QPushButton { color: %1; background: rgba(255,255,255,0); border: 1px solid %2; border-radius: %3px;"
                       " font-size: 26px; font-weight: 500; }"
                       "QPushButton:hover { background: %4; }"
                       "QPushButton:pressed { background: %5; }")
            .arg(text.name(QColor::HexArgb), ring.name(QColor::HexArgb))
            .arg(kKeySize / 2)
            .arg(QColor(pressed.red(), pressed.green(), pressed.blue(), pressed.alpha() / 2).name(QColor::HexArgb),
                 pressed.name(QColor::HexArgb));
    setStyleSheet(style);
    backspace_->setIcon(AppIcons::icon(AppIcon::backspace, text, 26));
    backspace_->setIconSize(QSize(26, 26));
}

QPushButton* PinKeypad::key(QChar digit) const {
    for (QPushButton* b : digits_)
        if (b->text() == QString(digit)) return b;
    return nullptr;
}
