#pragma once
#include <QColor>
#include <QWidget>

class QGridLayout;
class QPushButton;

// A row of PIN dots: dot i is filled while i is below the count of digits entered.
class PinDots : public QWidget {
    Q_OBJECT
public:
    explicit PinDots(int length = 4, QWidget* parent = nullptr);

    void setFilled(int count);
    int filled() const { return filled_; }
    void setColour(QColor colour);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int length_;
    int filled_ = 0;
    QColor colour_;
};

// The on-screen PIN keypad: 1-9 in three rows, then an empty place, 0 and backspace.
// Keys are never disabled; what a key does is the owner's rule.
class PinKeypad : public QWidget {
    Q_OBJECT
public:
    static constexpr int kKeySize = 68;

    explicit PinKeypad(QWidget* parent = nullptr);

    // The key's colours: text and the ring around it.
    QPushButton* key(QChar digit) const;
    QPushButton* backspaceKey() const { return backspace_; }

signals:
    void digitTapped(QChar digit);
    void backspaceTapped();

private:
    QList<QPushButton*> digits_;
    QPushButton* backspace_ = nullptr;
};
