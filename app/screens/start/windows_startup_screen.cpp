/*
 * Shows a spinning arc while a StartupWait polls whether the inventory store has finished
 * initializing, then replaces itself with the landing screen on a first launch or with the login
 * screen otherwise. The constructor builds the spin timer and the wait, and hands the wait's start
 * to the event loop. Show and hide events start and stop the spinner, and leadOn runs when the
 * wait emits finished.
 */
#include "screens/start/windows_startup_screen.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>

#include "providers/start/startup_wait.h"
#include "providers/store/inventory_provider.h"
#include "screens/start/landing_palette.h"
#include "screens/start/landing_screen.h"
#include "screens/start/login_screen.h"
#include "screens/start/start_navigation.h"

// Poll interval and time limit both come from a default-constructed StartupWait::Timing.
WindowsStartupScreen::WindowsStartupScreen(QWidget* parent)
    : WindowsStartupScreen(StartupWait::Timing{}.pollMs, StartupWait::Timing{}.limitMs, parent) {}

WindowsStartupScreen::WindowsStartupScreen(int pollMs, int limitMs, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("windowsStartupScreen"));
    spin_ = new QTimer(this);
    // At 16 ms per tick and 8 degrees per step the arc turns about 500 degrees a second; the
    // modulo keeps angle_ within 0 to 359.
    spin_->setInterval(16);
    connect(spin_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + 8) % 360;
        update();
    });
    wait_ = new StartupWait([] { return InventoryProvider::instance().isInitialized(); }, {pollMs, limitMs}, this);
    connect(wait_, &StartupWait::finished, this, &WindowsStartupScreen::leadOn);
    // Started once the screen is in place, not waited for.
    QPointer<WindowsStartupScreen> self(this);
    // The QPointer check skips _init if the screen is gone by the time the zero-delay timer fires.
    QTimer::singleShot(0, this, [self] {
        if (self) self->_init();
    });
}

void WindowsStartupScreen::_init() { wait_->start(); }

void WindowsStartupScreen::leadOn() {
    // The first-launch setting alone chooses the next screen.
    if (InventoryProvider::instance().settings().isFirstLaunch)
        StartNavigation::replace(this, new LandingScreen);
    else
        StartNavigation::replace(this, new LoginScreen);
}

void WindowsStartupScreen::showEvent(QShowEvent*) { spin_->start(); }

void WindowsStartupScreen::hideEvent(QHideEvent*) { spin_->stop(); }

void WindowsStartupScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), LandingPalette::startupBackground());
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF ring(width() / 2.0 - 20, height() / 2.0 - 20, 40, 40);
    p.setPen(QPen(LandingPalette::startupRing(), 4, Qt::SolidLine, Qt::RoundCap));
    // Qt arc angles are in sixteenths of a degree; the start moves by -angle_, so the 270-degree
    // arc turns clockwise as angle_ grows.
    p.drawArc(ring, -angle_ * 16, 270 * 16);
}
