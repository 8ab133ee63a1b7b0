/*
 * Builds the first-launch carousel. It makes one SetupCard per entry of LandingSetups::setups()
 * and lays the cards side by side on a strip that slides inside a viewport. Under the cards are
 * page bars and a NEXT button, and SKIP and CLOUD SETUP float at the top right. goToPage moves the
 * strip to minus the page index times the viewport width, either animated or at once. layoutStrip
 * recomputes every card's geometry whenever the screen or the viewport is resized. The leaving_
 * flag lets the login or the online setup replace the screen at most once, however many taps
 * arrive.
 */
#include "screens/start/landing_screen.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

#include "providers/store/inventory_provider.h"
#include "screens/start/landing_palette.h"
#include "screens/cloud/onboarding_screen.h"
#include "screens/start/login_screen.h"
#include "screens/start/start_navigation.h"
#include "widgets/look.h"
#include "widgets/shell_icons.h"

namespace {

// Shown at the foot of every card.
const char* kWebAddress = "www.kalvoro.example";

// Maps a setup's icon name to an outlined shell icon. Any other name, an empty one included, falls
// back to the shopping cart.
ShellIcon landingIcon(const QString& name) {
    if (name == QLatin1String("checkroom")) return ShellIcon::checkroomOutlined;
    if (name == QLatin1String("restaurant")) return ShellIcon::restaurantOutlined;
    if (name == QLatin1String("local_bar")) return ShellIcon::localBarOutlined;
    if (name == QLatin1String("kebab_dining")) return ShellIcon::kebabDiningOutlined;
    if (name == QLatin1String("bakery_dining")) return ShellIcon::bakeryDiningOutlined;
    if (name == QLatin1String("inventory")) return ShellIcon::inventoryOutlined;
    if (name == QLatin1String("hub")) return ShellIcon::hubOutlined;
    return ShellIcon::shoppingCartOutlined;
}

// Takes the colour by value, so only the copy gets the new alpha and the caller's colour is
// unchanged.
QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(float(alpha));
    return c;
}

// The illustration: a tinted panel, a faint circle, the icon and two small decorations.
class Illustration : public QWidget {
public:
    // The fixed 320-pixel height keeps every card's illustration the same size whatever the card's
    // width.
    Illustration(const POSSetup& setup, QWidget* parent) : QWidget(parent), setup_(setup) { setFixedHeight(320); }

protected:
    // Everything is placed from the widget's centre c. The 100-pixel circle is centred on c, a
    // 15-pixel dot sits at (c.x + 110, c.y − 90) and a 50 × 8 bar at (c.x − 150, c.y + 90). The
    // 120-pixel icon is drawn from (c.x − 60, c.y − 60), so it is centred too.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(setup_.tintColor);
        p.drawRoundedRect(rect(), 24, 24);
        const QPointF c = rect().center();
        p.setBrush(withAlpha(setup_.accentColor, 0.1));
        p.drawEllipse(c, 100, 100);
        // Both decorations share a 20 % accent, stronger than the circle's 10 % and weaker than
        // the icon's 80 %.
        p.setBrush(withAlpha(setup_.accentColor, 0.2));
        p.drawEllipse(QPointF(c.x() + 110, c.y() - 90), 15, 15);
        p.drawRoundedRect(QRectF(c.x() - 150, c.y() + 90, 50, 8), 4, 4);
        const QPixmap icon = ShellIcons::pixmap(landingIcon(setup_.icon), withAlpha(setup_.accentColor, 0.8), 120,
                                                devicePixelRatioF());
        p.drawPixmap(QPointF(c.x() - 60, c.y() - 60), icon);
    }

private:
    POSSetup setup_;
};

// `kind` is one of the landing's own kinds (LandingPalette::dress).
QLabel* label(const QString& text, const QString& kind, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    Look::setKind(l, kind);
    return l;
}

}  // namespace

// ---- SetupCard ----

SetupCard::SetupCard(const POSSetup& setup, QWidget* parent) : QWidget(parent), setup_(setup) {
    // Two stretches of 1 around a column of 12 give the column about twelve fourteenths of the
    // row, centred. A 1040-pixel card less its 80 pixels of margins gives a column of about 823
    // pixels.
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(40, 24, 40, 12);
    auto* column = new QVBoxLayout;
    column->setSpacing(14);
    outer->addStretch(1);
    outer->addLayout(column, 12);
    outer->addStretch(1);

    // The label is kept in typeLabel_ so that typeLabel() can read back the text shown.
    typeLabel_ = label(LandingSetups::typeLabel(setup), QStringLiteral("landing-type"), this);
    column->addWidget(typeLabel_);
    column->addWidget(new Illustration(setup, this));
    auto* title = label(setup.title, QStringLiteral("landing-title"), this);
    title->setObjectName(QStringLiteral("setupTitle"));
    column->addWidget(title);
    auto* tags = new QHBoxLayout;
    tags->setSpacing(8);
    // One pill per tag, packed to the left by the trailing stretch.
    for (const QString& tag : setup.tags) {
        tags->addWidget(label(tag, QStringLiteral("landing-tag"), this));
    }
    tags->addStretch(1);
    column->addLayout(tags);
    auto* description = label(setup.description, QStringLiteral("landing-description"), this);
    description->setWordWrap(true);
    column->addWidget(description);
    // This stretch pushes the foot line to the bottom of the card whatever the description's
    // length.
    column->addStretch(1);
    auto* foot = new QHBoxLayout;
    const QString faint = QStringLiteral("landing-faint");
    foot->addWidget(label(QStringLiteral("SAME SYSTEM. SET UP YOUR WAY."), faint, this));
    foot->addStretch(1);
    foot->addWidget(label(QString::fromLatin1(kWebAddress), faint, this));
    column->addLayout(foot);
}

QString SetupCard::typeLabel() const { return typeLabel_->text(); }

// ---- LandingScreen ----

LandingScreen::LandingScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("landingScreen"));
    // WA_StyledBackground lets the sheet's QWidget#landingScreen background rule paint this plain
    // QWidget subclass.
    setAttribute(Qt::WA_StyledBackground);
    LandingPalette::dress(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The strip is a child of the viewport and sits in no layout. It can therefore be wider than
    // the viewport and be moved freely, and the viewport clips it to one card. The event filter
    // catches the viewport's resizes so the strip is laid out again.
    viewport_ = new QWidget(this);
    viewport_->installEventFilter(this);
    strip_ = new QWidget(viewport_);
    for (const POSSetup& setup : LandingSetups::setups()) {
        // Cards belong to the strip and are kept in cards_ in setups() order, which is the page
        // order.
        auto* card = new SetupCard(setup, strip_);
        cards_ << card;
    }
    column->addWidget(viewport_, 1);

    // SKIP and CLOUD SETUP are not added to the column. layoutStrip places them by hand over the
    // top right.
    skip_ = new QPushButton(QStringLiteral("SKIP"), this);
    skip_->setObjectName(QStringLiteral("skipButton"));
    skip_->setCursor(Qt::PointingHandCursor);
    Look::setKind(skip_, QStringLiteral("landing-skip"));
    connect(skip_, &QPushButton::clicked, this, &LandingScreen::_navigateToLogin);
    cloudSetup_ = new QPushButton(QStringLiteral("CLOUD SETUP"), this);
    cloudSetup_->setObjectName(QStringLiteral("cloudSetupButton"));
    cloudSetup_->setCursor(Qt::PointingHandCursor);
    Look::setKind(cloudSetup_, QStringLiteral("landing-skip"));
    // Sets the same leaving_ guard as _navigateToLogin, so a second tap, or a tap on SKIP
    // afterwards, does nothing. Unlike SKIP, this path does not mark the first launch as
    // completed.
    connect(cloudSetup_, &QPushButton::clicked, this, [this] {
        if (leaving_) return;
        leaving_ = true;
        StartNavigation::replace(this, new OnboardingScreen, true);
    });

    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(40, 12, 40, 28);
    row->setSpacing(6);
    // One bar per card, so the bars and the pages stay in step.
    for (int i = 0; i < cards_.size(); ++i) {
        auto* indicator = new QWidget(bar);
        indicator->setFixedHeight(8);
        indicator->setAttribute(Qt::WA_StyledBackground);
        bars_ << indicator;
        row->addWidget(indicator, 0, Qt::AlignVCenter);
    }
    row->addStretch(1);
    next_ = new QPushButton(bar);
    next_->setObjectName(QStringLiteral("nextButton"));
    next_->setCursor(Qt::PointingHandCursor);
    next_->setMinimumHeight(48);
    Look::setKind(next_, QStringLiteral("landing-next"));
    connect(next_, &QPushButton::clicked, this, &LandingScreen::onNext);
    row->addWidget(next_);
    column->addWidget(bar);
    // Called once here so the first bar is current and NEXT has its label before the first show.
    refreshIndicator();
}

// On the last card the button leaves instead of moving on. With 4 cards, pages 0 to 2 step forward
// and page 3 goes to the login.
void LandingScreen::onNext() {
    if (currentPage_ < pageCount() - 1)
        goToPage(currentPage_ + 1);
    else
        _navigateToLogin();
}

void LandingScreen::goToPage(int index, bool animate) {
    // Clamping keeps a swipe past either end on the first or last card; with 4 cards, index 4
    // becomes 3 and −1 becomes 0.
    index = std::clamp(index, 0, pageCount() - 1);
    currentPage_ = index;
    refreshIndicator();
    // Card i sits at x = i × width, so moving the strip to −index × width brings that card into
    // view. For example, page 2 on an 800-pixel viewport moves the strip to x = −1600.
    const QPoint target(-index * viewport_->width(), 0);
    // slide_ is a QPointer, so an earlier animation that has already deleted itself reads as null
    // here and is skipped.
    if (slide_) slide_->stop();
    // While hidden there is nothing to watch, so the strip jumps straight to its place.
    if (!animate || !isVisible()) {
        strip_->move(target);
        return;
    }
    // Each move starts a new animation from the strip's current position, so a slide that was cut
    // short continues from where it stopped. DeleteWhenStopped frees the animation when it ends or
    // is stopped.
    slide_ = new QPropertyAnimation(strip_, "pos", this);
    slide_->setDuration(kSlideMs);
    slide_->setEasingCurve(QEasingCurve::InOutCubic);
    slide_->setEndValue(target);
    slide_->start(QAbstractAnimation::DeleteWhenStopped);
}

void LandingScreen::_navigateToLogin() {
    // leaving_ is set before anything else, so repeated taps on SKIP or the last NEXT replace the
    // screen only once.
    if (leaving_) return;
    leaving_ = true;
    // The move to the login does not wait for the store; a failure shows the landing again next time.
    try {
        InventoryProvider::instance().completeFirstLaunch();
    } catch (const std::exception& e) {
        qWarning().noquote() << "Landing: first launch not stored:" << e.what();
    }
    StartNavigation::replace(this, new LoginScreen, true);
}

void LandingScreen::refreshIndicator() {
    // The current bar is 30 pixels wide and the rest are 8. The change of kind swaps its colour
    // through the palette's sheet.
    for (int i = 0; i < bars_.size(); ++i) {
        const bool current = i == currentPage_;
        bars_[i]->setFixedWidth(current ? 30 : 8);
        Look::setKind(bars_[i], current ? QStringLiteral("landing-bar-current") : QStringLiteral("landing-bar"));
    }
    next_->setText(LandingSetups::buttonLabel(currentPage_, pageCount()));
}

void LandingScreen::layoutStrip() {
    // The strip is as wide as all the cards together. Four cards in an 800 × 600 viewport give a
    // 3200 × 600 strip, with card 1 at x = 800.
    const QSize page = viewport_->size();
    strip_->resize(page.width() * pageCount(), page.height());
    for (int i = 0; i < cards_.size(); ++i) cards_[i]->setGeometry(i * page.width(), 0, page.width(), page.height());
    // A running slide is stopped and the strip snapped to the current page, because the slide's
    // target was computed from the old width.
    if (slide_) slide_->stop();
    strip_->move(-currentPage_ * page.width(), 0);
    skip_->adjustSize();
    // SKIP sits 24 pixels from the right edge and 20 from the top, and CLOUD SETUP sits 12 pixels
    // to its left. raise keeps both above the cards.
    skip_->move(width() - skip_->width() - 24, 20);
    skip_->raise();
    cloudSetup_->adjustSize();
    cloudSetup_->move(skip_->x() - cloudSetup_->width() - 12, 20);
    cloudSetup_->raise();
}

void LandingScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The screen's own resize also places the buttons, which depend on the screen's width rather
    // than the viewport's.
    layoutStrip();
}

// A horizontal drag over the cards swipes to the next or previous one.
void LandingScreen::swipe(int dx) {
    // A drag of at least 60 pixels turns the page: leftwards (negative dx) to the next card,
    // rightwards to the previous one. Shorter drags do nothing. For example, a press at x = 500
    // and a release at x = 420 give dx = −80, which moves to the next card.
    if (dx <= -60) goToPage(currentPage_ + 1);
    if (dx >= 60) goToPage(currentPage_ - 1);
}

// Only the difference between the press and the release is used, measured in screen coordinates.
void LandingScreen::mousePressEvent(QMouseEvent* event) { pressX_ = int(event->globalPosition().x()); }

void LandingScreen::mouseReleaseEvent(QMouseEvent* event) { swipe(int(event->globalPosition().x()) - pressX_); }

bool LandingScreen::eventFilter(QObject* watched, QEvent* event) {
    // Only the viewport's resizes are handled here. Every event still goes on to the base filter,
    // so none is eaten.
    if (watched == viewport_ && event->type() == QEvent::Resize) layoutStrip();
    return QWidget::eventFilter(watched, event);
}
