/*
 * Builds the PIN login. A painted branding side shows the logo, the name and the tag, and a card
 * holds the branch, the PIN dots, the error line and the keypad; both sit in a scroll area over an
 * animated background. Keypad taps go to a LoginPinEntry that is given PinAttemptLimiter and
 * callbacks to InventoryProvider's login and loginError. Its changed signal, the store's and the
 * theme's all run refresh, and its accepted signal opens the home screen full screen. One timer,
 * read against one elapsed clock, drives the logo's entrance, the glow's pulse and the background
 * phase. It runs only while the screen is visible and its window is not minimised.
 */
#include "screens/start/login_screen.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "platform/assets.h"
#include "platform/window_controller.h"
#include "widgets/look.h"
#include "providers/start/login_pin_entry.h"
#include "providers/start/pin_attempt_limiter.h"
#include "providers/store/inventory_provider.h"
#include "screens/start/home_screen.h"
#include "screens/start/start_navigation.h"
#include "widgets/pin_pad.h"
#include "widgets/shell_icons.h"

namespace {

// The background drifts slowly under a heavy blur and a till waits here for hours on a fanless
// box: a few frames a second look the same as sixty at a fraction of the work.
constexpr int kFrameMs = 350;
constexpr int kEntranceFrameMs = 40;  // the logo's fade-in, the first moments only

using ColourRole::withAlpha;

}  // namespace

// ---- LoginBrandingSide ----

LoginBrandingSide::LoginBrandingSide(QWidget* parent) : QWidget(parent) {
    // The branding never takes mouse events, so presses pass to whatever lies behind it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // If the asset fails to load, logo_ stays null and paintEvent draws the storefront icon
    // instead.
    logo_.load(Assets::path(QStringLiteral("assets/icon_android.png")));
}

void LoginBrandingSide::setSmall(bool small) {
    // updateGeometry lets the layout pick up the new sizeHint: 320 × 230 when small, 520 × 420
    // when large.
    small_ = small;
    updateGeometry();
    update();
}

void LoginBrandingSide::setAnimation(double entrance, double pulse) {
    // Only stores the two values and schedules no repaint of its own.
    entrance_ = entrance;
    pulse_ = pulse;
}

QSize LoginBrandingSide::sizeHint() const { return small_ ? QSize(320, 230) : QSize(520, 420); }

void LoginBrandingSide::paintEvent(QPaintEvent*) {
    const ColourRoles& r = Look::roles();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Fades in over the first 60 % of the entrance, easing out.
    const double t = std::min(1.0, entrance_ / 0.6);
    // 1 − (1 − t)² eases out: halfway through the fade, at t = 0.5, the opacity is already 0.75.
    p.setOpacity(1 - (1 - t) * (1 - t));

    const double circle = small_ ? 120 : 220;
    const double nameSize = small_ ? 20 : 38;
    const double pillHeight = small_ ? 24 : 30;
    const double gap = small_ ? 14 : 26;
    // The height of the whole stack is used to centre it vertically. The stack is the circle, a
    // gap, the name line at 1.4 times its size, a smaller gap and the pill. In the small form that
    // is 120 + 14 + 28 + 8.4 + 24 = 194.4 pixels.
    const double total = circle + gap + nameSize * 1.4 + gap * 0.6 + pillHeight;
    double y = (height() - total) / 2;
    const QPointF centre(width() / 2.0, y + circle / 2);

    // The glow breathes between 0.1 and 0.2 with the pulse.
    QRadialGradient glow(centre, circle * 0.75);
    glow.setColorAt(0.6, withAlpha(r.primary, 0.1 + 0.1 * pulse_));
    glow.setColorAt(1.0, withAlpha(r.primary, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(centre, circle * 0.75, circle * 0.75);
    // On a dark theme the disc is the text colour at 10 %; on a light one it is the dialog colour.
    p.setBrush(r.dark ? withAlpha(r.text, 0.1) : r.dialog);
    p.drawEllipse(centre, circle / 2, circle / 2);
    if (!logo_.isNull()) {
        // The logo fills 70 % of the circle. The fallback icon fills 45 %, and its integer side is
        // halved to centre it.
        const double side = circle * 0.7;
        p.drawPixmap(QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), logo_, logo_.rect());
    } else {
        const int side = int(circle * 0.45);
        p.drawPixmap(QPointF(centre.x() - side / 2.0, centre.y() - side / 2.0),
                     ShellIcons::pixmap(ShellIcon::storefront, r.primaryText, side, devicePixelRatioF()));
    }
    y += circle + gap;

    QFont name = font();
    name.setPixelSize(int(nameSize));
    name.setWeight(QFont::Black);
    name.setLetterSpacing(QFont::AbsoluteSpacing, small_ ? 4 : 8);
    p.setFont(name);
    p.setPen(r.text);
    const QRectF nameRect(0, y, width(), nameSize * 1.4);
    p.drawText(nameRect, Qt::AlignCenter, QStringLiteral("Kalvoro POS").toUpper());
    y += nameSize * 1.4 + gap * 0.6;

    QFont pillFont = font();
    pillFont.setPixelSize(small_ ? 10 : 12);
    pillFont.setBold(true);
    pillFont.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    p.setFont(pillFont);
    const QString tag = QStringLiteral("RETAIL MANAGEMENT SYSTEM");
    // The pill is the tag's measured width plus 36 pixels, 18 on each side. Its corner radius is
    // half its height, so its ends are round.
    const double pillWidth = QFontMetricsF(pillFont).horizontalAdvance(tag) + 36;
    const QRectF pill((width() - pillWidth) / 2, y, pillWidth, pillHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(r.accent, 0.12));
    p.drawRoundedRect(pill, pillHeight / 2, pillHeight / 2);
    p.setPen(ColourRole::readableOn(r.accent, {r.pageSolid}));
    p.drawText(pill, Qt::AlignCenter, tag);
}

// ---- LoginScreen ----

LoginScreen::LoginScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("loginScreen"));
    auto& store = InventoryProvider::instance();
    // The entry gets the shared attempt limiter and two callbacks that look up InventoryProvider
    // only when they are called.
    entry_ = new LoginPinEntry(
        PinAttemptLimiter::instance(), [](const QString& pin) { return InventoryProvider::instance().login(pin); },
        [] { return InventoryProvider::instance().loginError(); }, this);
    // The particles are made once per screen and handed to the background painter on every paint.
    particles_ = LoginBackground::makeParticles();

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Look::setKind(scroll_, QStringLiteral("transparent"));
    // Neither the viewport nor the content paints a background, so the animated background painted
    // on the LoginScreen itself shows through the scroll area.
    scroll_->viewport()->setAutoFillBackground(false);
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("loginContent"));
    content_->setAutoFillBackground(false);
    Look::setKind(content_, QStringLiteral("transparent"));
    scroll_->setWidget(content_);

    branding_ = new LoginBrandingSide(content_);
    card_ = new QFrame(content_);
    card_->setObjectName(QStringLiteral("loginCard"));
    cardLayout_ = new QVBoxLayout(card_);
    cardLayout_->setContentsMargins(36, 32, 36, 28);
    cardLayout_->setSpacing(12);
    branch_ = new QLabel(card_);
    branch_->setObjectName(QStringLiteral("branchLabel"));
    branch_->setAlignment(Qt::AlignCenter);
    enterPin_ = new QLabel(QStringLiteral("ENTER PIN"), card_);
    enterPin_->setAlignment(Qt::AlignCenter);
    // The dots hold LoginPinEntry::kPinLength places, and refresh fills as many as there are
    // digits entered.
    dots_ = new PinDots(LoginPinEntry::kPinLength, card_);
    error_ = new QLabel(card_);
    error_->setObjectName(QStringLiteral("errorLabel"));
    error_->setAlignment(Qt::AlignCenter);
    error_->setWordWrap(true);
    // The minimum height keeps a line's room for the error even when there is none.
    error_->setMinimumHeight(22);
    keypad_ = new PinKeypad(card_);
    cardLayout_->addWidget(branch_);
    cardLayout_->addWidget(enterPin_);
    cardLayout_->addWidget(dots_);
    cardLayout_->addWidget(error_);
    cardLayout_->addWidget(keypad_, 0, Qt::AlignHCenter);
    // The footer starts outside the card. applyLayout puts it inside the card in the wide form and
    // under the card in the narrow one.
    footer_ = new QLabel(QStringLiteral("Version ") + QStringLiteral(KALVORO_APP_VERSION), content_);
    footer_->setObjectName(QStringLiteral("footerLabel"));
    footer_->setAlignment(Qt::AlignCenter);

    connect(keypad_, &PinKeypad::digitTapped, entry_, &LoginPinEntry::onNumberTap);
    connect(keypad_, &PinKeypad::backspaceTapped, entry_, &LoginPinEntry::onBackspace);
    // Three sources run refresh: the PIN entry here, the store's changes below, and the theme's
    // changes after the fonts are set.
    connect(entry_, &LoginPinEntry::changed, this, &LoginScreen::refresh);
    connect(entry_, &LoginPinEntry::accepted, this, &LoginScreen::onAccepted);
    connect(&store, &InventoryProvider::changed, this, &LoginScreen::refresh);
    Look::setFont(branch_, 12, true, 2);
    Look::setKind(branch_, QStringLiteral("primary"));
    Look::setFont(enterPin_, 14, true, 3);
    Look::setKind(enterPin_, QStringLiteral("muted"));
    Look::setFont(error_, 13, true);
    Look::setKind(error_, QStringLiteral("danger"));
    Look::setFont(footer_, 11);
    Look::setKind(footer_, QStringLiteral("muted"));
    connect(&Look::instance(), &Look::changed, this, &LoginScreen::refresh);

    frame_ = new QTimer(this);
    frame_->setTimerType(Qt::CoarseTimer);
    frame_->setInterval(kEntranceFrameMs);
    connect(frame_, &QTimer::timeout, this, &LoginScreen::tick);
    lockoutTick_ = new QTimer(this);
    lockoutTick_->setInterval(1000);
    // While locked out, the entry's lockout is refreshed every second. refresh starts and stops
    // this timer.
    connect(lockoutTick_, &QTimer::timeout, entry_, &LoginPinEntry::refreshLockout);
    clock_.start();

    applyLayout();
    refresh();
    QPointer<LoginScreen> self(this);
    // The window resize waits for the event loop, after construction has finished. The QPointer
    // skips it if the screen was deleted before then.
    QTimer::singleShot(0, this, [self] {
        if (self) self->_resizeForLogin();
    });
}

LoginScreen::~LoginScreen() {
    // Removes the filter so the top-level window no longer sends events to a destroyed screen.
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
}

// Back to the login size; a window manager that refuses a step leaves the window as it is.
void LoginScreen::_resizeForLogin() {
    auto& window = WindowController::instance();
    // Full screen and any maximised state are undone first, so the size and the centring act on a
    // normal window.
    window.setFullScreen(false);
    window.restore();
    window.setSize(QSize(1200, 780));
    window.center();
}

void LoginScreen::refresh() {
    const ColourRoles& r = Look::roles();
    const auto& settings = InventoryProvider::instance().settings();

    const bool linked = settings.isCloudLinked;
    branch_->setVisible(linked);
    // The branch name is shown only for a cloud-linked store, upper-cased; a missing name gives an
    // empty label.
    branch_->setText(linked ? settings.cloudBranchName.value_or(QString()).toUpper() : QString());
    dots_->setColour(r.accent);
    dots_->setFilled(int(entry_->enteredPin().size()));
    error_->setText(entry_->errorText());
    // A pane of glass over the moving background: clearer where the window is narrow.
    Look::setKind(card_, wide_ ? QStringLiteral("glass") : QStringLiteral("glass-clear"));
    // The lockout timer runs only while the entry is locked. It is started only when it is not
    // already active, so a refresh never restarts its one-second count.
    if (entry_->isLocked() && !lockoutTick_->isActive()) lockoutTick_->start();
    if (!entry_->isLocked()) lockoutTick_->stop();
    update();
}

void LoginScreen::applyLayout() {
    const bool wide = LoginLayout::isWide(width(), height());
    // The wide form always shows the branding; the narrow one asks LoginLayout::showsBranding with
    // the current size.
    const bool showBranding = wide || LoginLayout::showsBranding(true, width(), height());
    // Within the same width class only the branding's visibility is updated. The widgets are moved
    // only on the first call or when the width class flips.
    if (layoutBuilt_ && wide == wide_) {
        branding_->setVisible(showBranding);
        return;
    }
    wide_ = wide;
    layoutBuilt_ = true;
    // Deleting the old top layout frees it and its sub-layouts but none of the widgets. The footer
    // is then taken out of the card's layout so that either form can place it again.
    delete content_->layout();
    cardLayout_->removeWidget(footer_);
    footer_->setParent(content_);
    if (wide) {
        auto* row = new QHBoxLayout(content_);
        row->setContentsMargins(24, 24, 24, 24);
        auto* inner = new QWidget(content_);
        wideInner_ = inner;
        inner->setMaximumWidth(1200);
        inner->setAttribute(Qt::WA_NoSystemBackground);
        row->addWidget(inner);
        auto* halves = new QHBoxLayout(inner);
        halves->setContentsMargins(0, 0, 0, 0);
        // The branding and the card move into a new inner widget capped at 1200 pixels wide, split
        // into two equal halves.
        branding_->setParent(inner);
        card_->setParent(inner);
        halves->addWidget(branding_, 1);
        auto* right = new QVBoxLayout;
        right->addStretch(1);
        right->addWidget(card_, 0, Qt::AlignHCenter);
        right->addStretch(1);
        halves->addLayout(right, 1);
        card_->setFixedWidth(420);
        footer_->setParent(card_);
        cardLayout_->addWidget(footer_);
        branding_->setSmall(false);
    } else {
        auto* column = new QVBoxLayout(content_);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(16);
        branding_->setParent(content_);
        card_->setParent(content_);
        column->addStretch(1);
        column->addWidget(branding_);
        column->addWidget(card_, 0, Qt::AlignHCenter);
        column->addWidget(footer_);
        column->addStretch(1);
        // The narrow card is the window width less 32, kept between 280 and 400. A 360-pixel
        // window gives 328, a 1000-pixel one gives 400 and a 250-pixel one gives 280.
        card_->setFixedWidth(std::min(400, std::max(280, width() - 32)));
        branding_->setSmall(true);
        // The old inner widget is deleted only after the branding and the card have been moved out
        // of it, so it takes neither with it.
        delete wideInner_;
        wideInner_ = nullptr;
    }
    // Changing a widget's parent hides it, so all three are shown again.
    for (QWidget* w : {static_cast<QWidget*>(branding_), static_cast<QWidget*>(card_), static_cast<QWidget*>(footer_)})
        w->show();
    branding_->setVisible(showBranding);
    refresh();
}

void LoginScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The scroll area sits in no layout, so it is sized by hand to fill the screen.
    scroll_->setGeometry(rect());
    applyLayout();
    // A narrow layout that was not rebuilt still needs its card width set from the new window
    // width.
    if (!wide_) card_->setFixedWidth(std::min(400, std::max(280, width() - 32)));
}

bool LoginScreen::isAnimating() const { return frame_->isActive(); }

// Runs only while the screen can be seen: hidden or minimised, it costs nothing.
void LoginScreen::updateAnimationState() {
    QWidget* top = window();
    // The top-level window can change when the screen is reparented. The filter follows it so that
    // a minimise of the current window is seen.
    if (top != watchedWindow_) {
        if (watchedWindow_) watchedWindow_->removeEventFilter(this);
        watchedWindow_ = top;
        if (top && top != this) top->installEventFilter(this);
    }
    // The animation runs only while the screen is visible and its window is not minimised.
    const bool run = isVisible() && !(top && top->isMinimized());
    if (run && !frame_->isActive()) {
        // The time spent paused is added to offsetMs_, so tick's clock resumes where it stopped
        // instead of jumping. For example, paused at 5000 ms and resumed at 8000 ms, the offset
        // grows by 3000.
        if (pausedAt_ >= 0) offsetMs_ += clock_.elapsed() - pausedAt_;
        pausedAt_ = -1;
        frame_->start();
    } else if (!run && frame_->isActive()) {
        frame_->stop();
        pausedAt_ = clock_.elapsed();
    }
}

void LoginScreen::showEvent(QShowEvent*) { updateAnimationState(); }

void LoginScreen::hideEvent(QHideEvent*) { updateAnimationState(); }

bool LoginScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedWindow_ && event->type() == QEvent::WindowStateChange) updateAnimationState();
    return QWidget::eventFilter(watched, event);
}

void LoginScreen::tick() {
    const qint64 ms = clock_.elapsed() - offsetMs_;
    // The phase runs from 0 to 2 over two kPulseMs periods and is folded into a triangle wave: 0.3
    // stays 0.3 and 1.4 becomes 0.6.
    const double pulsePhase = std::fmod(double(ms) / kPulseMs, 2.0);
    branding_->setAnimation(std::min(1.0, double(ms) / kEntranceMs), pulsePhase <= 1 ? pulsePhase : 2 - pulsePhase);
    // After the entrance the timer slows to kFrameMs. The interval check stops it from being set
    // again on every tick.
    if (ms >= kEntranceMs && frame_->interval() != kFrameMs) frame_->setInterval(kFrameMs);
    // The background phase wraps within [0, 1) once per kBackgroundCycleMs.
    setBackgroundValue(std::fmod(double(ms) / kBackgroundCycleMs, 1.0));
}

void LoginScreen::setBackgroundValue(double t) {
    bgValue_ = t;
    update();
}

void LoginScreen::paintEvent(QPaintEvent*) {
    const ColourRoles& r = Look::roles();
    QPainter p(this);
    const PremiumLiquidPainter painter(bgValue_, r.dark, particles_, r.primary, r.accent, r.pageSolid);
    // cache_ is passed to the painter on every paint and kept between paints.
    painter.paint(p, size(), cache_);
}

void LoginScreen::onAccepted() {
    auto& window = WindowController::instance();
    // The window is shown, focused and made full screen before the home screen replaces the route.
    window.showAndFocus();
    window.setFullScreen(true);
    StartNavigation::replaceRoute(new HomeScreen, true);
}
