/*
 * Provides the two parts of PIN entry: PinDots paints a fixed row of dots, and PinKeypad builds
 * ten digit keys and a backspace that only emit signals. The two are not linked. The owner
 * connects the signals and calls setFilled itself. The keys take their look from the "pin-key"
 * kind.
 */
#include "widgets/pin_pad.h"

#include <QGridLayout>
#include <QPainter>
#include <QPushButton>

#include "widgets/app_icons.h"
#include "widgets/look.h"
#include "widgets/ui_kit.h"

PinDots::PinDots(int length, QWidget* parent) : QWidget(parent), length_(length) {
    colour_ = Look::roles().text;
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void PinDots::setFilled(int count) {
    // Nothing is checked against the length: a count above it fills every dot, and a negative
    // count fills none.
    if (count == filled_) return;
    filled_ = count;
    update();
}

void PinDots::setColour(QColor colour) {
    colour_ = colour;
    update();
}

// Each dot is given 36 pixels: 16 for the dot and 20 for the gap. Four dots ask for 144 by 32.
QSize PinDots::sizeHint() const { return {length_ * 36, 32}; }

void PinDots::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    constexpr double kDot = 16;
    constexpr double kGap = 20;
    // Example: 4 dots take 4×16 + 3×20 = 124 pixels; in a 144-wide widget x starts at (144−124)/2
    // = 10.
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
            // The halo, 4 pixels larger on every side, is drawn first so the solid dot covers its
            // centre.
            p.drawEllipse(dot.adjusted(-4, -4, 4, 4));
            p.setBrush(colour_);
            p.drawEllipse(dot);
        } else {
            QColor ring = colour_;
            ring.setAlphaF(0.5f);
            p.setPen(QPen(ring, 2));
            p.setBrush(Qt::NoBrush);
            // Inset by 1 so the 2-pixel pen stays inside the dot's box.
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
        // Example: '5' is i = 4, so it goes to row 4/3 = 1 and column 4%3 = 1, the centre.
        grid->addWidget(button, i / 3, i % 3);
        digits_ << button;
    }
    // A key-sized spacer keeps 0 in the middle column.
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
        // The digit comes from the label, which is also how key() finds the button.
        const QChar digit = b->text().at(0);
        connect(b, &QPushButton::clicked, this, [this, digit] { emit digitTapped(digit); });
    }
    backspace_->setFixedSize(kKeySize, kKeySize);
    backspace_->setFocusPolicy(Qt::NoFocus);
    connect(backspace_, &QPushButton::clicked, this, &PinKeypad::backspaceTapped);
    for (QPushButton* b : digits_) Look::setKind(b, QStringLiteral("pin-key"));
    Look::setKind(backspace_, QStringLiteral("pin-key"));
    backspace_->setIconSize(QSize(26, 26));
    // The icon is tinted with the theme's text colour, so it is rebuilt through the theme-change
    // hook.
    UiKit::onThemeChange(backspace_, [this] { backspace_->setIcon(AppIcons::icon(AppIcon::backspace, Look::roles().text, 26)); });
}

QPushButton* PinKeypad::key(QChar digit) const {
    for (QPushButton* b : digits_)
        if (b->text() == QString(digit)) return b;
    return nullptr;
}
