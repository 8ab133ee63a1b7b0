#pragma once
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "providers/start/login_background.h"
#include "screens/start/premium_liquid_painter.h"

class LoginPinEntry;
class PinDots;
class PinKeypad;
class QBoxLayout;
class QFrame;
class QLabel;
class QScrollArea;
class QTimer;
class QVBoxLayout;

// The logo, product name and tag line beside (wide) or above (narrow) the login card.
class LoginBrandingSide : public QWidget {
    Q_OBJECT
public:
    explicit LoginBrandingSide(QWidget* parent = nullptr);
    void setSmall(bool small);
    bool isSmall() const { return small_; }
    // Entrance fade (0..1) and the logo glow's pulse (0..1).
    void setAnimation(double entrance, double pulse);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool small_ = false;
    double entrance_ = 0;
    double pulse_ = 0;
    QPixmap logo_;
};

// The PIN login: a four-digit keypad over a slowly moving background. A wrong PIN says
// "Invalid PIN"; five in a row pause the pad for 30 s; a right one opens the home screen.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBackgroundCycleMs = 30000;
    static constexpr int kPulseMs = 4000;
    static constexpr int kEntranceMs = 1500;

    explicit LoginScreen(QWidget* parent = nullptr);
    ~LoginScreen() override;

    LoginPinEntry* entry() const { return entry_; }
    PinKeypad* keypad() const { return keypad_; }
    PinDots* dots() const { return dots_; }
    QLabel* errorLabel() const { return error_; }
    QLabel* branchLabel() const { return branch_; }
    QLabel* footerLabel() const { return footer_; }
    LoginBrandingSide* branding() const { return branding_; }
    bool isWideLayout() const { return wide_; }
    bool isAnimating() const;
    const QList<Particle>& particles() const { return particles_; }

    // One frame of the moving background at the value t (the benchmark and tests drive it).
    void setBackgroundValue(double t);
    double backgroundValue() const { return bgValue_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _resizeForLogin();
    void refresh();
    void applyLayout();
    void tick();
    void updateAnimationState();
    void onAccepted();

    LoginPinEntry* entry_ = nullptr;
    QList<Particle> particles_;
    LiquidPaintCache cache_;
    double bgValue_ = 0;
    QElapsedTimer clock_;     // drives the background, pulse and entrance
    qint64 pausedAt_ = -1;    // the clock's reading when the animation paused
    qint64 offsetMs_ = 0;     // time spent paused, left out of the animation
    QTimer* frame_ = nullptr;
    QTimer* lockoutTick_ = nullptr;
    QPointer<QWidget> watchedWindow_;

    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QBoxLayout* contentLayout_ = nullptr;
    LoginBrandingSide* branding_ = nullptr;
    QFrame* card_ = nullptr;
    QWidget* wideInner_ = nullptr;  // the wide layout's row, at most 1200 wide
    QVBoxLayout* cardLayout_ = nullptr;
    QLabel* branch_ = nullptr;
    QLabel* enterPin_ = nullptr;
    PinDots* dots_ = nullptr;
    QLabel* error_ = nullptr;
    PinKeypad* keypad_ = nullptr;
    QLabel* footer_ = nullptr;
    bool wide_ = false;
    bool layoutBuilt_ = false;
};
