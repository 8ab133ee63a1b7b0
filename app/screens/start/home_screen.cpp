/*
 * Builds the home shell. An app bar holds a drawer button, a centred title with a cloud sync
 * indicator, held-cart and expense buttons, and scale and printer status marks. Below it is a host
 * for the one live page, with a side drawer over everything and a login screen stacked in front
 * while nobody is logged in. Store changes go through showSelectedPage, which chooses the login or
 * the selected page and rebuilds the page only when its id changes. Cloud, theme, timer and device
 * signals refresh the bar. DeviceStatusItem and SyncIconItem are painted widgets that emit tapped
 * on a release inside them, and HomeScreen turns those taps into device reconnects or the cloud
 * route.
 */
#include "screens/start/home_screen.h"

#include <QApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

#include "platform/window_controller.h"
#include "providers/devices/printer_test_provider.h"
#include "providers/devices/scale_test_provider.h"
#include "providers/shell/virtual_keyboard_provider.h"
#include "providers/start/home_timers.h"
#include "providers/store/inventory_provider.h"
#include "screens/start/home_drawer.h"
#include "screens/start/home_pages.h"
#include "screens/start/login_screen.h"
#include "screens/start/unavailable_page.h"
#include "services/cloud/cloud_service.h"
#include "services/database/database_service.h"
#include "support/async.h"
#include "widgets/app_alert.h"
#include "widgets/count_badge.h"
#include "widgets/elided_label.h"
#include "widgets/look.h"
#include "widgets/page_dialogs.h"
#include "widgets/page_navigator.h"
#include "widgets/screen_app_bar.h"
#include "widgets/shell_icons.h"
#include "widgets/windows_title_bar.h"

namespace {

// The reason key under which this screen asks WindowsTitleBar to hide the caption in kiosk mode.
// The same key is passed when the caption is given back.
const QString kKioskReason = QStringLiteral("home_kiosk_tab");

using ColourRole::withAlpha;

// The bar is the theme colour: its marks take the colour on it ("white"), status colours shaded
// so they show on it.
QColor onBar() { return Look::roles().onPrimary; }
// Shades a status colour so it reads against the bar's primary colour; 3.0 is the threshold handed
// to readableOn.
QColor statusOnBar(const QColor& status) { return ColourRole::readableOn(status, {Look::roles().primary}, 3.0); }

// The white tones use the on-bar colour, at 38% alpha for the faint one. Green and orange use the
// success and warning colours shaded for the bar. The trailing return covers a value outside the
// listed cases.
QColor toneColour(SyncIndicator::Tone tone) {
    const ColourRoles& r = Look::roles();
    switch (tone) {
    case SyncIndicator::Tone::white: return onBar();
    case SyncIndicator::Tone::faintWhite: return withAlpha(onBar(), 0.38);
    case SyncIndicator::Tone::green: return statusOnBar(r.success);
    case SyncIndicator::Tone::orange: return statusOnBar(r.warning);
    }
    return onBar();
}

// The devices' link state, read from their state objects. The printer reports no link yet:
// its issue gives that reading and its reconnect tap the real answer.
struct DeviceReading {
    bool connected = false;
    bool busy = false;
};
DeviceReading scaleReading() {
    const auto& scales = ScaleTestProvider::instance();
    return {scales.isConnected(), scales.isConnecting()};
}
DeviceReading printerReading() {
    const auto& printer = PrinterTestProvider::instance();
    // Connected reflects only the receipt printer. Busy is true while the printer is either
    // scanning or printing.
    return {printer.isReceiptConnected(), printer.isScanning || printer.isPrinting};
}
void reconnectScale() {
    qDebug().noquote() << "Scale icon tapped - reconnecting the selected scale";
    startDetached(ScaleTestProvider::instance().autoConnect(), QStringLiteral("Scale reconnect failed:"));
}
void reconnectPrinter() {
    qDebug().noquote() << "Printer icon tapped - forcing reconnect";
    startDetached(PrinterTestProvider::instance().forceReconnect(), QStringLiteral("Printer reconnect failed:"));
}

void drawRing(QPainter& p, const QRectF& box, QColor colour, double width) {
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt angles are in sixteenths of a degree. The arc starts at 12 o'clock (90°) and sweeps 270°
    // clockwise, because the span is negative, leaving a quarter gap.
    p.drawArc(box, 90 * 16, -270 * 16);
}

}  // namespace

// ---- DeviceStatusItem ----

DeviceStatusItem::DeviceStatusItem(Device device, QWidget* parent) : QWidget(parent), device_(device) {
    setCursor(Qt::PointingHandCursor);
    // A fixed 32×40 box holds a 20 px icon from y 4 and a 12 px label band from y 26.
    setFixedSize(32, 40);
    setToolTip(device == Device::scale ? QStringLiteral("Scale") : QStringLiteral("Printer"));
}

QString DeviceStatusItem::label() const { return device_ == Device::scale ? QStringLiteral("S") : QStringLiteral("P"); }

void DeviceStatusItem::setState(bool connected, bool busy) {
    // Repaints only when a flag actually changes, so repeated provider signals with the same
    // reading cost nothing.
    if (connected == connected_ && busy == busy_) return;
    connected_ = connected;
    busy_ = busy;
    update();
}

void DeviceStatusItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The icon is centred horizontally; in the 32 px item, x = (32 − 20) / 2 = 6.
    const QRectF icon((width() - 20) / 2.0, 4, 20, 20);
    const ShellIcon symbol = device_ == Device::scale ? ShellIcon::scale : ShellIcon::print;
    p.drawPixmap(icon.topLeft(), ShellIcons::pixmap(symbol, connected_ ? onBar() : withAlpha(onBar(), 0.24), 20,
                                                    devicePixelRatioF()));
    const QPointF corner = icon.bottomRight();
    // While busy, a warning ring is drawn at the corner; otherwise a dot is drawn, green when
    // connected and red when not. Both are centred one pixel inside the icon's bottom-right
    // corner: the ring at corner − 6 + 10/2 and the dot at corner − 5 + 8/2.
    if (busy_) {
        drawRing(p, QRectF(corner.x() - 6, corner.y() - 6, 10, 10), statusOnBar(Look::roles().warning), 2);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(statusOnBar(connected_ ? Look::roles().success : Look::roles().danger));
        p.drawEllipse(QRectF(corner.x() - 5, corner.y() - 5, 8, 8));
    }
    QFont f = font();
    f.setPixelSize(9);
    f.setBold(true);
    p.setFont(f);
    p.setPen(withAlpha(onBar(), 0.7));
    p.drawText(QRectF(0, 26, width(), 12), Qt::AlignCenter, label());
}

// Accepting the press makes this widget receive the matching release, which carries the tap.
void DeviceStatusItem::mousePressEvent(QMouseEvent* e) { e->accept(); }

void DeviceStatusItem::mouseReleaseEvent(QMouseEvent* e) {
    // A tap counts only if the release lands inside the item; dragging off before releasing emits
    // nothing.
    if (rect().contains(e->position().toPoint())) emit tapped();
}

// ---- SyncIconItem ----

SyncIconItem::SyncIconItem(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setToolTip(QStringLiteral("Cloud Connectivity"));
}

void SyncIconItem::setIndicator(const SyncIndicator& indicator) {
    // An equal indicator is ignored. Only a caption change can alter the item's width, so only
    // then are the geometry and layout told.
    if (indicator == indicator_) return;
    const bool wider = indicator.caption != indicator_.caption;
    indicator_ = indicator;
    if (wider) {
        updateGeometry();
        // HomeScreen answers this by re-running its hand-made app bar layout, because the title
        // box is placed with setGeometry rather than by a layout manager.
        emit widthWanted();
    }
    update();
}

QFont SyncIconItem::captionFont() const {
    QFont f = font();
    f.setPixelSize(9);
    f.setBold(true);
    return f;
}

// A step such as "SYNCHRONIZED" fits beside the title; cut to the icon's width it read "SYNCHRO…".
QSize SyncIconItem::sizeHint() const {
    // The width is the caption's advance plus 8 px, never below kMinimumWidth. For example, a
    // caption 60 px wide asks for 68 px.
    const int caption = QFontMetrics(captionFont()).horizontalAdvance(indicator_.caption) + 8;
    return {std::max(kMinimumWidth, caption), kHeight};
}

QString SyncIconItem::shownCaption() const {
    // The caption is cut with an ellipsis only when the item ends up narrower than the caption, as
    // on a bar too narrow for the sizeHint.
    return QFontMetrics(captionFont()).elidedText(indicator_.caption, Qt::ElideRight, width());
}

void SyncIconItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF icon((width() - 18) / 2.0, 5, 18, 18);
    p.drawPixmap(icon.topLeft(), ShellIcons::pixmap(ShellIcon::cloudUpload, toneColour(indicator_.iconTone), 18,
                                                    devicePixelRatioF()));
    // While busy, a warning ring is drawn 1 px outside the 18 px icon.
    if (indicator_.busy) drawRing(p, icon.adjusted(-1, -1, 1, 1), statusOnBar(Look::roles().warning), 2);
    // Draws a red count badge at the icon's upper right. Its width is the text width plus 6, never
    // below 12: text 15 px wide gives 21 px, and text 4 px wide is raised to 12.
    if (indicator_.badge > 0) {
        QFont f = font();
        f.setPixelSize(8);
        f.setBold(true);
        const QString text = QString::number(indicator_.badge);
        const double w = std::max(12.0, QFontMetricsF(f).horizontalAdvance(text) + 6);
        const QRectF badge(icon.right() - 4, icon.top() - 5, w, 12);
        p.setPen(Qt::NoPen);
        p.setBrush(Look::roles().danger);
        p.drawRoundedRect(badge, 6, 6);
        p.setFont(f);
        p.setPen(Look::roles().onDanger);
        p.drawText(badge, Qt::AlignCenter, text);
    }
    p.setFont(captionFont());
    p.setPen(toneColour(indicator_.captionTone));
    p.drawText(QRectF(0, 26, width(), 12), Qt::AlignCenter, shownCaption());
}

void SyncIconItem::mousePressEvent(QMouseEvent* e) { e->accept(); }

void SyncIconItem::mouseReleaseEvent(QMouseEvent* e) {
    if (rect().contains(e->position().toPoint())) emit tapped();
}

// ---- HomeScreen ----

HomeScreen::HomeScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("homeScreen"));
    // Strong focus lets the shell receive the Back and Alt+Left keys that keyPressEvent handles.
    setFocusPolicy(Qt::StrongFocus);
    build();
    auto& store = InventoryProvider::instance();
    auto& cloud = CloudService::instance();

    WindowController::instance().setFullScreen(true);
    // HomeTimers gets three callbacks: whether a cashier is logged in, a future of the unsynced
    // record count, and a heartbeat sender. It is parented to this screen.
    timers_ = new HomeTimers(
        {[] { return InventoryProvider::instance().currentCashier().has_value(); },
         []() -> QFuture<int> {
             // If starting the background count throws at once, the exception is returned as a
             // failed future, so every failure reaches the timers the same way.
             try {
                 QFuture<qint64> counting = DatabaseService::instance().getUnsyncedCountInBackground();
                 // The 64-bit count is narrowed to int for the indicator.
                 return counting.then([](qint64 n) { return int(n); });
             } catch (...) {
                 return QtFuture::makeExceptionalFuture<int>(std::current_exception());
             }
         },
         [] { startDetached(CloudService::instance().sendHeartbeat(), QStringLiteral("Heartbeat failed:")); }},
        this);
    connect(timers_, &HomeTimers::unsyncedCountChanged, this, &HomeScreen::refreshAppBar);
    timers_->start();
    startDetached(cloud.startAutoSync(), QStringLiteral("Auto sync failed to start:"));

    // Every store change re-runs page selection, which is how login, logout and the reset-to-till
    // flag take effect.
    connect(&store, &InventoryProvider::changed, this, &HomeScreen::showSelectedPage);
    connect(&cloud, &CloudService::syncStateChanged, this, &HomeScreen::refreshAppBar);
    connect(&Look::instance(), &Look::changed, this, &HomeScreen::applyTheme);
    connect(&ScaleTestProvider::instance(), &ScaleTestProvider::changed, this, &HomeScreen::refreshDevices);
    connect(&PrinterTestProvider::instance(), &PrinterTestProvider::changed, this, &HomeScreen::refreshDevices);
    applyTheme();
    showSelectedPage();
    // startPage is deferred to the next event-loop turn, after construction; the guarded pointer
    // skips it if the screen is gone by then.
    QPointer<HomeScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->startPage();
    });
}

HomeScreen::~HomeScreen() {
    // Gives back the kiosk caption request, so the title bar returns when the shell is destroyed
    // in kiosk mode.
    if (kioskReasonSet_) WindowsTitleBar::setHideTitleBar(false, kKioskReason);
    // Pages tell the store as they go (a search cleared); this shell must no longer answer, its
    // own fields go before its pages do.
    disconnect(&InventoryProvider::instance(), nullptr, this, nullptr);
    // The reentry flag makes any selection pass reached during teardown only set showAgain_
    // instead of building. The page is then deleted here, while this shell's fields still exist,
    // instead of later during QObject child cleanup.
    showingPage_ = true;
    delete page_.data();
}

void HomeScreen::build() {
    stack_ = new QStackedLayout(this);
    stack_->setStackingMode(QStackedLayout::StackOne);
    shell_ = new QWidget(this);
    stack_->addWidget(shell_);
    auto* column = new QVBoxLayout(shell_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    appBar_ = new QWidget(shell_);
    appBar_->setObjectName(QStringLiteral("homeAppBar"));
    appBar_->setAttribute(Qt::WA_StyledBackground);
    appBar_->setFixedHeight(kAppBarHeight);
    menu_ = new QToolButton(appBar_);
    menu_->setObjectName(QStringLiteral("drawerButton"));
    menu_->setToolTip(QStringLiteral("Open navigation menu"));
    menu_->setAutoRaise(true);
    menu_->setFixedSize(44, 44);
    menu_->setIconSize(QSize(24, 24));
    connect(menu_, &QToolButton::clicked, this, &HomeScreen::openDrawer);

    titleBox_ = new QWidget(appBar_);
    auto* titleRow = new QHBoxLayout(titleBox_);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(12);
    syncIcon_ = new SyncIconItem(titleBox_);
    // Tapping the sync indicator pushes the Cloud Connectivity route, the same as the drawer's
    // cloud entry.
    connect(syncIcon_, &SyncIconItem::tapped, this, [this] { openRoute(QStringLiteral("cloud"), QStringLiteral("Cloud Connectivity")); });
    connect(syncIcon_, &SyncIconItem::widthWanted, this, &HomeScreen::layoutAppBar);
    titleRow->addWidget(syncIcon_);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    title_ = new ElidedLabel(titleBox_);
    title_->setObjectName(QStringLiteral("homeTitle"));
    storeName_ = new ElidedLabel(titleBox_);
    storeName_->setObjectName(QStringLiteral("homeStoreName"));
    for (QLabel* l : {title_, storeName_}) l->setAlignment(Qt::AlignCenter);
    texts->addStretch(1);
    texts->addWidget(title_);
    texts->addWidget(storeName_);
    texts->addStretch(1);
    titleRow->addLayout(texts);

    actions_ = new QWidget(appBar_);
    auto* actionRow = new QHBoxLayout(actions_);
    actionRow->setContentsMargins(0, 0, 8, 0);
    actionRow->setSpacing(2);
    heldCarts_ = new QToolButton(actions_);
    heldCarts_->setObjectName(QStringLiteral("heldCartsButton"));
    heldCarts_->setToolTip(QStringLiteral("Pending Carts"));
    expense_ = new QToolButton(actions_);
    expense_->setObjectName(QStringLiteral("expenseButton"));
    expense_->setToolTip(QStringLiteral("Post Expense"));
    for (QToolButton* b : {heldCarts_, expense_}) {
        b->setAutoRaise(true);
        b->setFixedSize(44, 44);
        b->setIconSize(QSize(20, 20));
        actionRow->addWidget(b);
    }
    // The badge is a child of the basket button and is placed by hand in refreshAppBar. Clicks
    // pass through it to the button.
    heldCartsBadge_ = new CountBadge(heldCarts_);
    heldCartsBadge_->setColours(Look::roles().warning, Look::roles().onWarning, 10, 16);
    heldCartsBadge_->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(heldCarts_, &QToolButton::clicked, this, &HomeScreen::showPendingCarts);
    connect(expense_, &QToolButton::clicked, this, &HomeScreen::showQuickExpense);
    scaleStatus_ = new DeviceStatusItem(DeviceStatusItem::Device::scale, actions_);
    printerStatus_ = new DeviceStatusItem(DeviceStatusItem::Device::printer, actions_);
    connect(scaleStatus_, &DeviceStatusItem::tapped, this, [] { reconnectScale(); });
    connect(printerStatus_, &DeviceStatusItem::tapped, this, [] { reconnectPrinter(); });
    actionRow->addWidget(scaleStatus_);
    actionRow->addWidget(printerStatus_);
    column->addWidget(appBar_);

    pageHost_ = new QWidget(shell_);
    pageLayout_ = new QVBoxLayout(pageHost_);
    pageLayout_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(pageHost_, 1);

    // The drawer is a child of the whole screen, not of the shell's column, so openDrawer can
    // stretch it over the full rect.
    drawer_ = new HomeDrawer(this);
    drawer_->hide();
    connect(drawer_, &HomeDrawer::pageSelected, this, &HomeScreen::onPageSelected);
    connect(drawer_, &HomeDrawer::cloudRequested, this, [this] { openRoute(QStringLiteral("cloud"), QStringLiteral("Cloud Connectivity")); });
    connect(drawer_, &HomeDrawer::settingsRequested, this, [this] { openRoute(QStringLiteral("settings"), QStringLiteral("Settings")); });
}

void HomeScreen::applyTheme() {
    const ColourRoles& r = Look::roles();
    Look::setKind(appBar_, QStringLiteral("home-bar"));
    for (QToolButton* b : {menu_, heldCarts_, expense_}) Look::setKind(b, QStringLiteral("home-bar-button"));
    Look::setFont(title_, 15, true);
    Look::setKind(title_, QStringLiteral("on-primary"));
    Look::setFont(storeName_, 10);
    Look::setKind(storeName_, QStringLiteral("home-store"));
    // Badge colours are read again on each theme change.
    heldCartsBadge_->setColours(r.warning, r.onWarning, 10, 16);
    menu_->setIcon(ShellIcons::icon(ShellIcon::menu, r.onPrimary, 24));
    heldCarts_->setIcon(ShellIcons::icon(ShellIcon::shoppingBasket, r.onPrimary, 20));
    expense_->setIcon(ShellIcons::icon(ShellIcon::moneyOff, r.onPrimary, 20));
    // These painted items read their colours while painting, so a repaint is enough for them.
    syncIcon_->update();
    scaleStatus_->update();
    printerStatus_->update();
    refreshAppBar();
}

void HomeScreen::hideKeyboard() {
    VirtualKeyboardProvider::instance().hide();
    // Focus is cleared only from a widget inside this screen, so a field elsewhere keeps it.
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
}

// The shell as the store state says: the login in its place with nobody logged in,
// else the selected page among those the cashier may use.
void HomeScreen::closePage() {
    // page_ and the id are cleared first, so nothing reached during removal sees the page that is
    // leaving.
    QWidget* old = page_;
    page_ = nullptr;
    currentPageId_.clear();
    if (!old) return;
    // Its dialogs go with it; the page itself goes once the signal that brought us here (a
    // store change the page may still be handling) has returned.
    closeDialogsOpenedFrom(old);
    pageLayout_->removeWidget(old);
    old->hide();
    old->deleteLater();
}

void HomeScreen::showSelectedPage() {
    // Reentry guard: a store change emitted while a pass is running is not nested. It becomes one
    // more pass on the next event-loop turn, however many changes arrived.
    if (showingPage_) {
        showAgain_ = true;
        return;
    }
    showingPage_ = true;
    showSelectedPageNow();
    showingPage_ = false;
    if (showAgain_) {
        showAgain_ = false;
        QTimer::singleShot(0, this, &HomeScreen::showSelectedPage);
    }
}

void HomeScreen::showSelectedPageNow() {
    auto& store = InventoryProvider::instance();
    // The reset-to-till flag is cleared at once. The reset itself runs next turn: index 0, no
    // remembered id, then a fresh pass.
    if (store.resetToPos()) {
        store.clearResetToPos();
        QPointer<HomeScreen> self(this);
        QTimer::singleShot(0, this, [self] {
            if (!self) return;
            self->selectedIndex_ = 0;
            self->selectedId_.clear();
            self->showSelectedPage();
        });
    }
    // With nobody logged in, the drawer and page close and the kiosk caption is given back. The
    // login is created once and reused until someone logs in.
    if (!store.currentCashier()) {
        drawer_->close();
        if (page_) closePage();
        if (kioskReasonSet_) {
            // The login needs the caption to move or close the window.
            WindowsTitleBar::setHideTitleBar(false, kKioskReason);
            kioskReasonSet_ = false;
        }
        if (!login_) {
            login_ = new LoginScreen(this);
            stack_->addWidget(login_);
            // A page opens: the keyboard of the page left goes, or it would cover the keypad.
            hideKeyboard();
        }
        stack_->setCurrentWidget(login_);
        return;
    }
    // After a login, the shell is brought to the front and the login widget is deleted once
    // control returns to the event loop.
    if (login_) {
        stack_->setCurrentWidget(shell_);
        login_->deleteLater();
        login_ = nullptr;
    }
    // The offered pages depend on the cashier and on whether pre-orders are enabled.
    visible_ = HomePageTable::visiblePages(store.currentCashier(), store.settings().isPreOrderSystemEnabled);
    // With a remembered id, the index follows that page wherever it now sits: if "items" moves to
    // position 3, selectedIndex_ becomes 3. An empty id, as left by selectPage, keeps the chosen
    // index.
    if (!selectedId_.isEmpty()) {
        // A page that is no longer offered gives way to the first one.
        selectedIndex_ = 0;
        for (int i = 0; i < visible_.size(); ++i)
            if (visible_[i].id == selectedId_) selectedIndex_ = i;
    }
    // Keeps the index within the size of the visible list.
    selectedIndex_ = HomePageTable::clampSelection(selectedIndex_, int(visible_.size()));
    const HomePageEntry& entry = visible_[selectedIndex_];
    selectedId_ = entry.id;
    // The page is rebuilt only when the id changes or no page exists. A store change that keeps
    // the same page leaves the page and its state alone.
    if (entry.id != currentPageId_ || !page_) {
        // Only the selected page lives: the page left is closed, the chosen one made anew.
        closePage();
        page_ = createHomePage(entry.id, entry.title, pageHost_);
        pageLayout_->addWidget(page_);
        currentPageId_ = entry.id;
        hideKeyboard();
    }
    // The kiosk page hides the bar and closes the drawer, and openDrawer refuses to open over it.
    const bool kiosk = entry.id == QLatin1String("kiosk");
    appBar_->setVisible(!kiosk);
    if (kiosk) drawer_->close();
    drawer_->setPages(selectedIndex_, visible_);
    QPointer<HomeScreen> self(this);
    // The caption change waits for the next turn. It runs only if a cashier is still logged in and
    // the wanted state differs from the last one asked for, so repeated passes ask once.
    QTimer::singleShot(0, this, [self, kiosk] {
        if (!self || !InventoryProvider::instance().currentCashier()) return;
        if (kiosk == self->kioskReasonSet_) return;
        WindowsTitleBar::setHideTitleBar(kiosk, kKioskReason);
        self->kioskReasonSet_ = kiosk;
    });
    refreshAppBar();
}

void HomeScreen::selectPage(int position) {
    selectedIndex_ = position;
    // Clearing the id makes the index decide this pass.
    selectedId_.clear();
    showSelectedPage();
}

void HomeScreen::onPageSelected(int position) {
    // Choosing a page from the drawer clears the store's search before switching.
    InventoryProvider::instance().clearSearch();
    selectPage(position);
    drawer_->close();
}

// Goes to the till page if this cashier is offered it; otherwise nothing changes.
void HomeScreen::navigateToPage() {
    if (!InventoryProvider::instance().currentCashier()) return;
    for (int i = 0; i < visible_.size(); ++i) {
        if (visible_[i].id == QLatin1String("pos")) {
            selectPage(i);
            return;
        }
    }
}

void HomeScreen::startPage() {
    auto& store = InventoryProvider::instance();
    if (!store.currentCashier()) return;
    // Opens the terminal's configured home page. If this cashier is not offered it, the current
    // selection stays.
    const QString home = HomePageTable::homePageId(store.settings().terminalHomePage);
    for (int i = 0; i < visible_.size(); ++i) {
        if (visible_[i].id == home) {
            selectPage(i);
            return;
        }
    }
}

void HomeScreen::handleBack() {
    if (!InventoryProvider::instance().currentCashier()) return;
    // backTarget gives no index when back is not allowed from here, and a one-second snack bar
    // then says so.
    const auto target =
        HomePageTable::backTarget(visible_, InventoryProvider::instance().settings().terminalHomePage, selectedIndex_);
    if (!target) {
        AppAlert::showSnackBar(this, QStringLiteral("Back navigation restricted to home page."), std::nullopt, 1000);
        return;
    }
    selectPage(*target);
}

void HomeScreen::keyPressEvent(QKeyEvent* event) {
    // Alt+Left is treated the same as the platform Back key.
    const bool back = event->key() == Qt::Key_Back ||
                      (event->key() == Qt::Key_Left && event->modifiers().testFlag(Qt::AltModifier));
    if (back) {
        // Back closes an open drawer first. Page navigation happens only when the drawer is
        // closed.
        if (drawer_->isOpen())
            drawer_->close();
        else
            handleBack();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HomeScreen::mousePressEvent(QMouseEvent* event) {
    // The mouse's back button goes straight to back navigation.
    if (event->button() == Qt::BackButton) {
        handleBack();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void HomeScreen::openDrawer() {
    // There is no drawer while nobody is logged in or on the kiosk page. The drawer is sized to
    // the whole screen when it opens, and resizeEvent keeps it that way.
    if (!InventoryProvider::instance().currentCashier() || currentPageId_ == QLatin1String("kiosk")) return;
    drawer_->setGeometry(rect());
    drawer_->open();
}

QString HomeScreen::appBarTitle() const { return title_->fullText(); }

void HomeScreen::refreshAppBar() {
    auto& store = InventoryProvider::instance();
    const auto& cashier = store.currentCashier();
    if (!cashier || visible_.isEmpty()) return;
    // The index is capped at the last entry; for example, index 5 with 4 pages reads entry 3.
    const HomePageEntry& entry = visible_[std::min(selectedIndex_, int(visible_.size()) - 1)];
    title_->setText(entry.title);
    storeName_->setText(store.settings().storeName);
    // The sync indicator is shown only to cashiers with the "cloud" permission.
    syncIcon_->setVisible(cashier->hasPermission(QStringLiteral("cloud")));
    auto& cloud = CloudService::instance();
    // Without timers the unsynced count is taken as 0.
    syncIcon_->setIndicator(HomeStatus::syncIndicator(cloud.isSyncing(), cloud.syncStatus(), timers_ ? timers_->unsyncedCount() : 0, Look::roles().dark));
    heldCartsBadge_->setCount(int(store.pendingCarts().size()));
    heldCartsBadge_->adjustSize();
    // The badge is pinned 2 px in from the button's top-right corner; for example, a 44 px button
    // and a 16 px badge put it at x 26.
    heldCartsBadge_->move(heldCarts_->width() - heldCartsBadge_->width() - 2, 2);
    scaleStatus_->setVisible(store.settings().isScalesSystemEnabled);
    refreshDevices();
    // The layout runs last, because the texts and shown items set above change the widths it
    // reads.
    layoutAppBar();
}

void HomeScreen::refreshDevices() {
    const DeviceReading scale = scaleReading();
    const DeviceReading printer = printerReading();
    scaleStatus_->setState(scale.connected, scale.busy);
    printerStatus_->setState(printer.connected, printer.busy);
}

// The title stays centred on the bar; the drawer button is on the left, the actions on the right.
void HomeScreen::layoutAppBar() {
    const int h = appBar_->height();
    // The drawer button sits 4 px from the left edge, centred vertically.
    menu_->move(4, (h - menu_->height()) / 2);
    actions_->adjustSize();
    actions_->move(appBar_->width() - actions_->width(), (h - actions_->height()) / 2);
    titleBox_->adjustSize();
    const int left = menu_->geometry().right() + 8;
    const int right = actions_->x() - 8;
    // The title box takes its preferred width, shrunk to the room between the drawer button and
    // the actions, and never below 0.
    const int width = std::min(titleBox_->sizeHint().width(), std::max(0, right - left));
    int x = (appBar_->width() - width) / 2;
    // The title is centred on the whole bar when it fits, otherwise pushed to stay between the
    // button and the actions. For example, with a bar 800 wide, left 56 and right 600: a width of
    // 300 gives x 250, which stays; a width of 540 gives 130, which is clamped to 60.
    x = std::clamp(x, left, std::max(left, right - width));
    titleBox_->setGeometry(x, 0, width, h);
}

void HomeScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutAppBar();
    // An open drawer keeps the screen's full size.
    if (drawer_->isOpen()) drawer_->setGeometry(rect());
}

void HomeScreen::showPendingCarts() {
    QPointer<HomeScreen> self(this);
    // The result is the chosen cart's id. It is looked up again among the store's held carts and
    // that cart is resumed; the till opens if the cashier has the "pos" permission. An invalid
    // result, an unknown id or a destroyed screen does nothing.
    const bool opened = HomePages::openDialog(QStringLiteral("pending_carts"), this, [self](const QVariant& result) {
        if (!self || !result.isValid()) return;
        auto& store = InventoryProvider::instance();
        const QString id = result.toString();
        for (const auto& cart : store.pendingCarts()) {
            if (cart.id != id) continue;
            store.resumeCart(cart);
            const auto& cashier = store.currentCashier();
            if (cashier && cashier->hasPermission(QStringLiteral("pos"))) self->navigateToPage();
            return;
        }
    });
    // When no dialog is registered, a two-second snack bar shows the unavailable note.
    if (!opened) AppAlert::showSnackBar(this, UnavailablePage::noteFor(QStringLiteral("Pending Carts")), std::nullopt, 2000);
}

void HomeScreen::showQuickExpense() {
    if (!HomePages::openDialog(QStringLiteral("quick_expense"), this))
        AppAlert::showSnackBar(this, UnavailablePage::noteFor(QStringLiteral("Post Expense")), std::nullopt, 2000);
}

// Routes are pushed on the global navigator over the home page, which stays as it is. Without a
// navigator nothing happens, and an id with no screen gets a framed unavailable page.
void HomeScreen::openRoute(const QString& id, const QString& title) {
    drawer_->close();
    PageNavigator* nav = navigatorKey.currentState();
    if (!nav) return;
    QWidget* page = HomePages::create(id);
    nav->push(page ? page : framedScreen(title, new UnavailablePage(title)));
}
