/*
 * Runs the till's sale screen: a top bar over a work area that holds the product grid, a side cart
 * and a bottom cart, plus the pre-order buttons, a toast host and a busy overlay. The constructor
 * creates the sale state, the checkout and the held carts before build(), because the panels keep
 * references into them; the state's signals then drive refreshAll() and relayout(). Global key
 * presses come in through a registered hook and go to the state's scanner handling. Dialogs are
 * opened through present(), which records them so the destructor can delete them before the state
 * goes. The second half answers the checkout's calls for phone numbers, confirmations, choices,
 * STK progress dialogs, toasts and the print preview.
 */
#include "screens/till/pos_screen.h"

#include <algorithm>
#include <QApplication>
#include <QChildEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/key_hook_registry.h"
#include "providers/devices/printer_test_provider.h"
#include "providers/devices/receipt_printing.h"
#include "providers/devices/scale_test_provider.h"
#include "providers/store/inventory_provider.h"
#include "providers/till/checkout_rules.h"
#include "providers/till/sale_receipt.h"
#include "providers/till/till_view_rules.h"
#include "screens/till/cart_panel.h"
#include "screens/till/pre_order_buttons.h"
#include "screens/till/product_grid.h"
#include "screens/start/home_pages.h"
#include "screens/till/till_dialogs.h"
#include "screens/till/content_scroll_area.h"
#include "screens/till/receipt_preview_paper.h"
#include "screens/till/till_top_bar.h"
#include "services/cloud/cloud_service.h"
#include "services/cloud/mpesa_service.h"
#include "support/async.h"
#include "support/clock.h"
#include "widgets/app_alert.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text_field.h"
#include "widgets/look.h"
#include "widgets/page_navigator.h"
#include "widgets/camera_scanner_sheet.h"
#include "widgets/overlay_host.h"
#include "widgets/virtual_keyboard_overlay.h"

namespace {

// A function-local static, so one hook is shared by every screen and can be set before any screen
// exists; it is empty until setSetupHook is called.
std::function<void(PosScreen&)>& setupHook() {
    static std::function<void(PosScreen&)> hook;
    return hook;
}

// `kind` is a text role of the sheet ("warning", "muted", ...); a size of 0 keeps the usual one.
QLabel* text(const QString& t, QWidget* parent, const QString& kind = {}, double pt = 0, bool bold = false) {
    auto* l = new QLabel(t, parent);
    l->setWordWrap(true);
    // The font is only changed when a size or bold is asked for; otherwise the label keeps the
    // font it inherits.
    if (pt > 0 || bold) {
        QFont f = l->font();
        if (pt > 0) f.setPointSizeF(pt);
        f.setBold(bold);
        l->setFont(f);
    }
    if (!kind.isEmpty()) Look::setKind(l, kind);  // after the font: the sheet keeps the font it finds
    return l;
}

// The busy overlay: dims the screen, takes its taps and shows what is going on.
class BusyOverlay : public QWidget {
public:
    explicit BusyOverlay(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_NoMousePropagation); }

protected:
    // The scrim colour at 80 % opacity dims everything under the overlay.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), ColourRole::withAlpha(Look::roles().scrim, 0.8));
    }
    // The empty handlers leave presses accepted, and WA_NoMousePropagation keeps them from
    // reaching the widgets beneath, so the screen cannot be tapped while busy.
    void mousePressEvent(QMouseEvent*) override {}
    void mouseReleaseEvent(QMouseEvent*) override {}
};

// Calls back whenever the watched widget changes size.
class ResizeWatch : public QObject {
public:
    // Parented to the watched widget, so the watch is deleted along with it.
    ResizeWatch(QWidget* watched, std::function<void()> onResize) : QObject(watched), onResize_(std::move(onResize)) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) onResize_();
        // Returning false lets the widget still handle its own resize.
        return false;
    }

private:
    std::function<void()> onResize_;
};

// The host of the screen's toasts: draws nothing, lets taps through and hides when its last
// toast has gone.
class ToastArea : public QWidget {
public:
    explicit ToastArea(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("posToastArea"));
        // Taps fall through the host to the grid beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        OverlayHost::mark(this);
    }

protected:
    void childEvent(QChildEvent* event) override {
        QWidget::childEvent(event);
        // The host is hidden only after a second check on the next event-loop turn, so a toast
        // that arrives just after the last one has gone keeps the host shown.
        if (event->type() == QEvent::ChildRemoved && findChildren<AppToast*>(Qt::FindDirectChildrenOnly).isEmpty())
            QTimer::singleShot(0, this, [this] {
                if (findChildren<AppToast*>(Qt::FindDirectChildrenOnly).isEmpty()) hide();
            });
    }
};

}  // namespace

// Takes effect for screens constructed afterwards; the hook runs at the end of each constructor.
void PosScreen::setSetupHook(std::function<void(PosScreen&)> hook) { setupHook() = std::move(hook); }

PosScreen::PosScreen(QWidget* parent)
    : PosScreen(InventoryProvider::instance(), MpesaService::instance(), parent, &ScaleTestProvider::instance()) {
    // Only this constructor gives the top bar the printer provider; a screen built through the
    // other constructor gets none here.
    topBar_->setPrinters(&PrinterTestProvider::instance());
}

PosScreen::PosScreen(InventoryProvider& store, MpesaService& mpesa, QWidget* parent, ScaleTestProvider* scales)
    : QWidget(parent), store_(store), mpesa_(mpesa), scales_(scales) {
    setObjectName(QStringLiteral("posScreen"));
    // Order matters: the checkout and held carts take references into the state, and build() hands
    // *state_ and *checkout_ to the cart panels, so all three must exist first.
    state_ = std::make_unique<PosScreenState>(store_);
    checkout_ = std::make_unique<TillCheckout>(*state_, *this, mpesa_);
    held_ = std::make_unique<TillHeldCarts>(*state_);
    // The terminal's identity goes on every sale this screen records.
    state_->setDeviceId(CloudService::instance().getAndroidId());
    build();

    // A cart change refreshes both panels, slides the bottom cart to its new place, and on the
    // next turn checks for a resumed cart and a pre-order to take over.
    connect(state_.get(), &PosScreenState::cartChanged, this, [this] {
        refreshAll();
        relayout(true);
        QTimer::singleShot(0, this, &PosScreen::afterFrame);
    });
    connect(state_.get(), &PosScreenState::changed, this, [this] {
        // The catalogue's chip and text are the grid's alone: the cart has nothing to redraw.
        if (state_->searchText() != seenSearch_ || state_->categoryFilterId() != seenFilter_) {
            // seenSearch_ and seenFilter_ hold the last values seen. An emission that changes
            // either only records them; the next emission with both unchanged refreshes the cart.
            seenSearch_ = state_->searchText();
            seenFilter_ = state_->categoryFilterId();
            return;
        }
        refreshAll();
        relayout(true);
        updateOverlay();
    });
    connect(state_.get(), &PosScreenState::toast, this, [this](const QString& m, bool e) { showToast(m, e); });
    connect(state_.get(), &PosScreenState::infoToast, this, [this](const QString& m) {
        // An info toast is styled as neither error nor success.
        toast(m, {.isError = false, .isSuccess = false});
    });
    connect(state_.get(), &PosScreenState::weighingRequested, this,
            [this](const Item& item, bool validation) { _showWeightAdjustmentModal(item, validation); });
    connect(state_.get(), &PosScreenState::reservedStockWarningRequested, this,
            [this](const ReservedStockWarning& w) {
                auto* frame = new TillDialogFrame(w.title);
                frame->body()->addWidget(text(w.heading, frame, {}, 0, true));
                frame->body()->addWidget(text(w.physicalStock, frame));
                frame->body()->addWidget(text(w.reserved, frame, QStringLiteral("warning")));
                frame->body()->addWidget(text(w.availableToSell, frame, QStringLiteral("success"), 0, true));
                frame->body()->addWidget(text(w.note, frame, QStringLiteral("danger"), 8));
                auto* cancel = frame->addButton(QStringLiteral("CANCEL"), false);
                auto* proceed = frame->addButton(QStringLiteral("PROCEED (BYPASS)"), true, QStringLiteral("warning"));
                QPointer<TillDialogFrame> f(frame);
                connect(cancel, &QPushButton::clicked, frame, [f] { AppDialog::of(f)->done(); });
                // The item and quantity are copied because the warning is only borrowed for the
                // length of the signal, while the lambda runs later on a click.
                const Item item = w.item;
                const double qty = w.quantity;
                connect(proceed, &QPushButton::clicked, frame, [this, f, item, qty] {
                    AppDialog::of(f)->done(true);
                    // The dialog is closed first, then the line is added with the reservation
                    // bypassed.
                    state_->_bypassReservationAndAddToCart(item, qty);
                });
                present(frame, false);
            });
    connect(&store_, &InventoryProvider::changed, this, [this] {
        refreshAll();
        relayout(true);
        QTimer::singleShot(0, this, &PosScreen::afterFrame);
    });
    // The till paints the page background itself (clear in the themes that show the picture).
    setAttribute(Qt::WA_StyledBackground, true);
    Look::setKind(this, QStringLiteral("page"));

    keyHook_ = KeyHookRegistry::instance().addHook(
        [self = QPointer<PosScreen>(this)](const KeyPress& e) {
            return self && self->onKey(e.key, e.text, e.isDown, e.isRepeat);
        });
    // Runs after every widget and connection is in place, so the hook can reach the built panels.
    if (auto& hook = setupHook()) hook(*this);
    // The receipt printer's busy flag, once the printer side has connected one.
    if (auto* printer = ReceiptPrinterWatch::of(*checkout_))
        connect(printer, &ReceiptPrinterWatch::changed, this, [this] {
            refreshAll();
            updateOverlay();
        });

    // After the first frame: a cart resumed elsewhere comes in; the catalogue starts unfiltered;
    // the first active payment method becomes the choice.
    QTimer::singleShot(0, this, [this] {
        // Resetting the search takes four steps: the state's filter, the state's text, the search
        // controller and the store's own search.
        held_->_checkResumedCart();
        state_->setCategoryFilterId(std::nullopt);
        state_->setSearchText(QString());
        state_->searchController().clear();
        store_.clearSearch();
        const auto methods = store_.activePaymentMethods();
        // The first method in the store's active list is chosen; with none active, the selection
        // is left as it is.
        if (!methods.isEmpty()) state_->setSelectedPaymentMethod(methods.first().name);
        refreshAll();
    });
}

PosScreen::~PosScreen() {
    // Set first, so any refresh, relayout, toast or key that arrives during teardown returns at
    // once.
    destroying_ = true;
    KeyHookRegistry::instance().removeHook(keyHook_);
    // Dialogs on the window may still point into this screen's state.
    for (const auto& d : dialogs_) delete d.data();
    // The panels read the sale state: they go before it does.
    delete overlay_;
    // The unique_ptr members (state, checkout, held carts) are only released after this body ends,
    // so these deletes run while the state still exists.
    delete work_;
    delete topBar_;
}

void PosScreen::build() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    topBar_ = new TillTopBar(store_, scales_, this);
    layout->addWidget(topBar_);
    work_ = new QWidget(this);
    layout->addWidget(work_, 1);
    // The top bar can change height without the screen changing size (a page shown again,
    // scales turned on): the panels follow the work area, or CHECKOUT ends up below the edge.
    new ResizeWatch(work_, [this] {
        // Clearing the target defeats the guard in relayout() that skips an unchanged target, so
        // the bottom cart is placed again for the new work-area height, without animation.
        bottomTarget_ = -1;
        relayout(false);
    });

    grid_ = new ProductGrid(store_, *state_, work_);
    connect(grid_, &ProductGrid::cardTapped, this, &PosScreen::onCardTapped);
    connect(grid_, &ProductGrid::cardLongPressed, this, [this](const Item& item) {
        const auto card = till_view::ProductCard::of(item, store_.settings().labelPrintingMode, {});
        // A long press does nothing on an out-of-stock or weighed item; otherwise it opens the
        // plain quantity dialog.
        if (card.outOfStock || item.isWeighted) return;
        _showQuantityModal(item);
    });
    connect(grid_, &ProductGrid::scanRequested, this, &PosScreen::_showCameraScanner);

    // Both panels are wired the same way, so whichever one is showing drives the same slots.
    const auto wireCart = [this](CartPanel* cart) {
        connect(cart, &CartPanel::holdRequested, this, &PosScreen::askHoldCart);
        connect(cart, &CartPanel::pendingCartsRequested, this, &PosScreen::_showPendingCartsDialog);
        connect(cart, &CartPanel::removeRequested, this, &PosScreen::voidLine);
        connect(cart, &CartPanel::priceAdjustRequested, this, &PosScreen::adjustLine);
        connect(cart, &CartPanel::lineTapped, this, [this](int index) {
            // The index comes from the panel's snapshot and may no longer match the cart, so it is
            // checked against the live cart.
            if (index < 0 || index >= state_->cart().size()) return;
            const CartLine line = state_->cart().at(index);
            const auto item = store_.findItemById(line.id());
            if (!item) return;
            if (item->isWeighted)
                _showWeightAdjustmentModal(*item, true);
            else
                _showQuantityModal(*item, true, line.qty() - store_.scannedQuantities().value(line.id(), 0));
        });
        auto* panel = cart->checkoutPanel();
        connect(panel, &CheckoutPanel::splitRequested, this, &PosScreen::_showSplitPaymentDialog);
        connect(panel, &CheckoutPanel::memberRequested, this, &PosScreen::_askForMemberPhone);
        connect(panel, &CheckoutPanel::checkoutPressed, this, &PosScreen::pressCheckout);
    };
    sideCart_ = new CartPanel(CartPanel::Mode::side, store_, *state_, *checkout_, work_);
    bottomCart_ = new CartPanel(CartPanel::Mode::bottom, store_, *state_, *checkout_, work_);
    wireCart(sideCart_);
    wireCart(bottomCart_);
    // Only the bottom cart slides: its position runs over 400 ms with an ease in and out.
    slide_ = new QPropertyAnimation(bottomCart_, "pos", this);
    slide_->setDuration(400);
    slide_->setEasingCurve(QEasingCurve::InOutCubic);

    // The pre-order screens open over the till; a screen this build lacks shows no button.
    preOrderButtons_ = new PreOrderButtonColumn(store_, &HomePages::isAvailable, work_);
    connect(preOrderButtons_, &PreOrderButtonColumn::openPage, this, [](const QString& id) {
        // Nothing opens when there is no navigator or no page is created for the id.
        if (PageNavigator* nav = navigatorKey.currentState())
            if (QWidget* page = HomePages::create(id)) nav->push(page);
    });

    // Toasts float on a host of their own, so they never cover the cart's CHECKOUT button.
    toastArea_ = new ToastArea(this);
    // Stays hidden until the first toast; ToastArea hides itself again once its toasts are gone.
    toastArea_->hide();

    overlay_ = new BusyOverlay(this);
    auto* ol = new QVBoxLayout(overlay_);
    auto* card = new QFrame(overlay_);
    card->setObjectName(QStringLiteral("busyCard"));
    Look::setKind(card, QStringLiteral("busy-card"));
    auto* cl = new QVBoxLayout(card);
    cl->setContentsMargins(40, 28, 40, 28);
    cl->setSpacing(12);
    auto* spinner = new QProgressBar(card);
    // A range of 0 to 0 makes the bar show an endless busy animation instead of progress.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(160, 6);
    cl->addWidget(spinner, 0, Qt::AlignCenter);
    overlayTitle_ = new QLabel(card);
    overlayTitle_->setObjectName(QStringLiteral("busyTitle"));
    overlayTitle_->setAlignment(Qt::AlignCenter);
    QFont titleFont = overlayTitle_->font();
    titleFont.setPointSize(14);
    titleFont.setBold(true);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    overlayTitle_->setFont(titleFont);
    Look::setKind(overlayTitle_, QStringLiteral("body"));
    cl->addWidget(overlayTitle_);
    auto* wait = new QLabel(QStringLiteral("Please wait a moment..."), card);
    wait->setAlignment(Qt::AlignCenter);
    Look::setKind(wait, QStringLiteral("muted"));
    cl->addWidget(wait);
    ol->addStretch();
    ol->addWidget(card, 0, Qt::AlignCenter);
    ol->addStretch();
    overlay_->hide();
    // Gives both panels their first content before any state signal arrives.
    refreshAll();
}

void PosScreen::refreshAll() {
    if (destroying_) return;
    sideCart_->refresh();
    bottomCart_->refresh();
}

void PosScreen::updateOverlay() {
    // The overlay shows only while there is a title, that is while a receipt prints or a sale is
    // being saved. It then covers the whole screen and is raised above the panels.
    const auto title = busyOverlayTitle(isReceiptPrinting(*checkout_), state_->isSavingTransaction());
    overlay_->setVisible(title.has_value());
    if (title) {
        overlayTitle_->setText(*title);
        overlay_->setGeometry(rect());
        overlay_->raise();
    }
}

void PosScreen::relayout(bool animate) {
    if (destroying_) return;
    // A toast on screen moves with the cart.
    struct FollowCart {
        PosScreen* screen;
        // The destructor runs on every return below, including the early ones, so the toast host
        // is re-placed after the carts have their final geometry.
        ~FollowCart() {
            if (screen->toastArea_->isVisible()) screen->placeToastArea();
        }
    } followCart{this};
    // The on-screen keyboard leaves the page less room, not a smaller screen: the layout classes
    // (wide, tablet, the bar's cashier row) stay those of the whole screen.
    const int underKeyboard = VirtualKeyboardOverlay::heightOver(this);
    // The keyboard's height is added back. For example, a screen of 800 x 500 with a 300 px
    // keyboard up is still classed as 800 x 800.
    const QSize window = size() + QSize(0, underKeyboard);
    wide_ = till_view::isWideLayout(window.width(), store_.settings().useExtractableCartOnWideScreen);
    grid_->setLayoutFlags(till_view::isTablet(window.width(), window.height()), wide_);
    if (window != topBarSize_) {
        topBarSize_ = window;
        // The top bar is only told about a size that differs from the last one it was given.
        topBar_->setWindowSize(window);
    }
    const QRect area = work_->rect();
    preOrderButtons_->place(wide_, underKeyboard > 0);
    sideCart_->setVisible(wide_);
    sideCart_->setWindowWidth(window.width());
    bottomCart_->setWindowWidth(window.width());
    if (wide_) {
        slide_->stop();
        bottomCart_->hide();
        // The side cart is a fixed 380 px at the right edge; in a 1200 px area the grid gets 820
        // px and the cart starts at x 820. qMax keeps the grid's width from going negative.
        grid_->setGeometry(0, 0, qMax(0, area.width() - 380), area.height());
        sideCart_->setGeometry(area.width() - 380, 0, 380, area.height());
        return;
    }
    grid_->setGeometry(area);
    // The panel is three quarters of the screen's height, not of the work area's; a screen 800 px
    // tall gives a 600 px panel.
    const int h = qRound(height() * 0.75);  // of the room there is
    const bool empty = state_->cart().isEmpty();
    int top = area.height();  // wholly below
    // With an empty cart the panel sits just below the area. Expanded, it shows its full height;
    // collapsed, only its 60 px header. For an area 740 px tall and h 600, that is a top of 140 or
    // 680.
    if (!empty) top = state_->isCartExpanded() ? area.height() - h : area.height() - CartPanel::kHeaderHeight;
    bottomCart_->resize(area.width(), h);
    bottomCart_->show();
    bottomCart_->raise();
    const QPoint target(0, top);
    // Repeated refreshes with the same target neither restart a running slide nor move a panel
    // that is already there.
    if (target.y() == bottomTarget_ && (slide_->state() == QAbstractAnimation::Running || bottomCart_->pos() == target))
        return;
    bottomTarget_ = target.y();
    // The slide only runs while the screen is visible; otherwise the panel jumps straight to its
    // place.
    if (animate && isVisible()) {
        slide_->stop();
        slide_->setStartValue(bottomCart_->pos());
        slide_->setEndValue(target);
        slide_->start();
    } else {
        slide_->stop();
        bottomCart_->move(target);
    }
}

void PosScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The work area takes its size from the layout; lay it out now so the panels follow at once.
    layout()->activate();
    bottomTarget_ = -1;
    relayout(false);
    overlay_->setGeometry(rect());
}

void PosScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (firstShow_) {
        firstShow_ = false;
        // The first show places the bottom cart for the real size at once, with no slide.
        bottomTarget_ = -1;
        relayout(false);
    }
}

void PosScreen::afterFrame() {
    if (destroying_) return;
    // The resumed cart is only checked when the store has resumed items waiting.
    if (store_.resumedCartItems()) held_->_checkResumedCart();
    state_->takeOverActivePreOrder();
}

bool PosScreen::onKey(int key, const QString& keyText, bool isDown, bool isRepeat) {
    if (destroying_) return false;
    ScannerInputBuffer::KeyEvent event;
    // A release becomes Up, a held key Repeat and a fresh press Down.
    event.action = !isDown ? ScannerInputBuffer::KeyAction::Up
                   : isRepeat ? ScannerInputBuffer::KeyAction::Repeat
                              : ScannerInputBuffer::KeyAction::Down;
    event.key = key;
    event.text = keyText;
    event.at = Clock::instance().now();
    ScannerInputBuffer::Context context;
    QWidget* w = window();
    bool dialogOpen = false;
    if (w)
        for (auto* d : w->findChildren<AppDialog*>())
            if (d->isVisible()) dialogOpen = true;
    // A key counts as meant for this screen only while it is visible and no dialog anywhere in its
    // window is showing.
    context.screenIsCurrent = isVisible() && !dialogOpen;
    QWidget* focus = QApplication::focusWidget();
    // Any focused line edit, plain text edit or rich text edit counts as a text field.
    context.textFieldFocused = qobject_cast<QLineEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus) ||
                               qobject_cast<QTextEdit*>(focus);
    // A scan reports twice ("… added to cart", then "Added: …"); each toast replaces the one
    // before, so only the last is built.
    holdToasts_ = true;
    const bool handled = state_->_handleGlobalKeyEvent(event, context);
    holdToasts_ = false;
    if (heldToast_) {
        // Only the last toast held during the key handling is shown; std::exchange also clears the
        // slot for the next key.
        const auto [message, options] = *std::exchange(heldToast_, std::nullopt);
        toast(message, options);
    }
    return handled;
}

AppDialog* PosScreen::present(QWidget* content, bool dismissible, int maxWidth) {
    AppDialogOptions options;
    options.barrierDismissible = dismissible;
    options.maxWidth = maxWidth;
    // No colour of its own: the dialog card follows a theme switch while it is open.
    AppDialog* d = AppDialog::show(this, content, options);
    lastDialog_ = d;
    // Closed dialogs have become null and are pruned, so the list holds only live dialogs for the
    // destructor to delete.
    dialogs_.removeIf([](const QPointer<AppDialog>& p) { return p.isNull(); });
    dialogs_ << d;
    return d;
}

void PosScreen::onCardTapped(const Item& item) {
    const auto& order = store_.activePreOrder();
    // While a pre-order is active, only items on one of its lines can be added, and the dialogs
    // below then open in validation mode.
    if (order) {
        bool inOrder = false;
        for (const auto& line : order->items)
            if (line.itemId == item.id) inOrder = true;
        if (!inOrder) {
            showToast(QStringLiteral("Item not in pre-order. Cannot add."), true);
            return;
        }
    }
    const auto card = till_view::ProductCard::of(item, store_.settings().labelPrintingMode, {});
    if (card.outOfStock) {
        // The out-of-stock toast stays for only 800 ms.
        toast(QStringLiteral("Out of Stock: ") + item.name, {.durationMs = 800, .isError = true});
        return;
    }
    if (item.isWeighted)
        _showWeightAdjustmentModal(item, order.has_value());
    else
        _showQuantityModal(item, order.has_value());
}

void PosScreen::_showWeightAdjustmentModal(const Item& item, bool isValidation) {
    // The weighing and quantity dialogs are 420 px wide and do not close on a tap outside.
    present(new WeighingDialog(*state_, item, isValidation, scales_), false, 420);
}

void PosScreen::_showQuantityModal(const Item& item, bool isValidation, std::optional<double> initialQty) {
    present(new QuantityDialog(*state_, item, isValidation, initialQty), false, 420);
}

void PosScreen::_showPendingCartsDialog() {
    // Picking a pending cart resumes it through the held carts; a tap outside dismisses the list.
    present(new PendingCartsDialog(store_, [this](const PendingCart& cart) { held_->resume(cart); }), true, 480);
}

void PosScreen::_askForMemberPhone() {
    QPointer<PosScreen> self(this);
    present(new MemberDialog(*state_, [self] {
                // The quick-add dialog opens on the next event-loop turn, and only if the screen
                // still exists then.
                if (self) QTimer::singleShot(0, self, &PosScreen::_showQuickAddMemberDialog);
            }),
            false, 480);
}

void PosScreen::_showQuickAddMemberDialog() { present(new QuickAddMemberDialogView(*state_), false, 440); }

void PosScreen::_showSplitPaymentDialog() { present(new SplitPaymentDialog(*checkout_, store_), true, 440); }

void PosScreen::_showCameraScanner() {
    // Only the camera scanner type opens the sheet; with a hardware scanner the cashier just gets
    // a toast.
    if (store_.settings().barcodeScannerType != BarcodeScannerType::camera) {
        toast(QStringLiteral("Hardware scanner ready and active. Focus cleared."),
              {.isError = false, .isSuccess = false});
        return;
    }
    QPointer<PosScreen> self(this);
    CameraScannerSheet::open(this, [self](const QString& code) {
        // The scan runs detached; any failure is reported with the "Scan failed:" prefix.
        if (self) startDetached(self->state_->_processScannedBarcode(code), QStringLiteral("Scan failed:"));
    });
}

void PosScreen::askHoldCart() {
    // Nothing opens when the held carts refuse a hold.
    if (!held_->canHold()) return;
    auto* frame = new TillDialogFrame(QStringLiteral("Hold Cart"));
    auto* name = new TextEditingController(QString(), frame);
    AppTextFieldParams p;
    p.controller = name;
    p.decoration.labelText = QStringLiteral("Cart Name (Optional)");
    p.decoration.hintText = QStringLiteral("e.g. Customer in Green Shirt");
    p.autofocus = true;
    auto* field = new AppTextField(p, frame);
    field->setObjectName(QStringLiteral("holdNameField"));
    frame->body()->addWidget(field);
    auto* cancel = frame->addButton(QStringLiteral("CANCEL"), false);
    auto* hold = frame->addButton(QStringLiteral("HOLD"), true);
    hold->setObjectName(QStringLiteral("holdConfirm"));
    QPointer<TillDialogFrame> f(frame);
    connect(cancel, &QPushButton::clicked, frame, [f] { AppDialog::of(f)->done(); });
    connect(hold, &QPushButton::clicked, frame, [this, f, name] {
        // The typed name is read first, then the dialog closes and the cart is held under that
        // name, which may be empty.
        const QString typed = name->text();
        AppDialog::of(f)->done(true);
        held_->_holdCart(typed);
    });
    present(frame, true, 420);
}

void PosScreen::pressCheckout() {
    const bool printing = isReceiptPrinting(*checkout_);
    // The same printing flag is used for the check and for the checkout, so both see one state of
    // the printer.
    if (!checkout_->canCheckout(printing)) return;
    startDetached(checkout_->checkout(printing), QStringLiteral("Checkout failed:"));
}

void PosScreen::voidLine(int index) {
    const auto dialog = state_->_voidItem(index);
    // The state returns no dialog when the line cannot be voided, and then nothing opens.
    if (!dialog) return;
    auto* frame = new TillDialogFrame(dialog->title);
    frame->body()->addWidget(text(dialog->text, frame));
    auto* keep = frame->addButton(QStringLiteral("KEEP"), false);
    auto* remove = frame->addButton(QStringLiteral("REMOVE"), true, QStringLiteral("danger"));
    remove->setObjectName(QStringLiteral("removeConfirm"));
    QPointer<TillDialogFrame> f(frame);
    // The removal goes by the line's key, not its row, so it hits the right line even if the rows
    // shift while the dialog is open.
    const quint64 key = dialog->lineKey;
    connect(keep, &QPushButton::clicked, frame, [f] { AppDialog::of(f)->done(); });
    connect(remove, &QPushButton::clicked, frame, [this, f, key] {
        AppDialog::of(f)->done(true);
        state_->removeLine(key);
    });
    present(frame, true, 400);
}

void PosScreen::adjustLine(int index) {
    const auto dialog = state_->_applyDiscount(index);
    if (!dialog) return;
    auto* frame = new TillDialogFrame(dialog->title);
    frame->body()->addWidget(text(dialog->originalPriceText, frame, QStringLiteral("muted")));
    auto* price = new TextEditingController(dialog->priceText, frame);
    AppTextFieldParams p;
    p.controller = price;
    p.decoration.labelText = QStringLiteral("New Unit Price");
    p.decoration.prefixText = QStringLiteral("KSh ");
    p.keyboardType = TextInputType::numberWithOptions(false, true);
    p.virtualKeyboardType = KeyboardType::numeric;
    p.number = TypedNumber::money;
    p.autofocus = true;
    auto* field = new AppTextField(p, frame);
    field->setObjectName(QStringLiteral("linePriceField"));
    frame->body()->addWidget(field);
    auto* cancel = frame->addButton(QStringLiteral("CANCEL"), false);
    auto* update = frame->addButton(QStringLiteral("UPDATE PRICE"), true);
    update->setObjectName(QStringLiteral("updateLinePrice"));
    QPointer<TillDialogFrame> f(frame);
    const PriceAdjustmentDialog d = *dialog;
    connect(cancel, &QPushButton::clicked, frame, [f] { AppDialog::of(f)->done(); });
    connect(update, &QPushButton::clicked, frame, [this, f, price, d] {
        // The dialog stays open when the state rejects the typed price.
        if (state_->updateLinePrice(d, price->text())) AppDialog::of(f)->done(true);
    });
    present(frame, true, 400);
}

// ---- CheckoutView ----

QCoro::Task<QString> PosScreen::askForPhone() {
    auto* frame = new TillDialogFrame(QStringLiteral("M-PESA Phone"));
    // The controller has no parent at first and is handed to the frame below, so the frame owns
    // it.
    auto* phone = new TextEditingController(QString());
    AppTextFieldParams p;
    p.controller = phone;
    p.decoration.labelText = QStringLiteral("Enter Phone Number");
    p.decoration.hintText = QStringLiteral("07xxxxxxxx");
    p.keyboardType = TextInputType{TextInputType::phone};
    p.virtualKeyboardType = KeyboardType::numeric;  // a phone number is digits: the keypad, not the letters
    p.autofocus = true;
    frame->body()->addWidget(new AppTextField(p, frame));
    phone->setParent(frame);
    auto* cancel = frame->addButton(QStringLiteral("CANCEL"), false);
    auto* ok = frame->addButton(QStringLiteral("OK"), true);
    QPointer<TillDialogFrame> f(frame);
    connect(cancel, &QPushButton::clicked, frame, [f] { AppDialog::of(f)->done(QString()); });
    connect(ok, &QPushButton::clicked, frame, [f, phone] { AppDialog::of(f)->done(phone->text()); });
    const QVariant answer = co_await AppDialog::exec(this, frame, {.barrierDismissible = true, .maxWidth = 400});
    // Cancel answers an empty string, and any answer that is not a string also becomes empty.
    co_return answer.toString();
}

QCoro::Task<bool> PosScreen::confirm(const QString& title, const QString& message, const QString& confirmLabel) {
    auto* frame = new TillDialogFrame(title);
    auto* body = text(message, frame);
    body->setWordWrap(true);
    frame->body()->addWidget(body);
    auto* cancel = frame->addButton(QStringLiteral("CANCEL"), false);
    auto* yes = frame->addButton(confirmLabel, true);
    QPointer<TillDialogFrame> f(frame);
    connect(cancel, &QPushButton::clicked, frame, [f] { AppDialog::of(f)->done(false); });
    connect(yes, &QPushButton::clicked, frame, [f] { AppDialog::of(f)->done(true); });
    const QVariant answer = co_await AppDialog::exec(this, frame, {.barrierDismissible = true, .maxWidth = 420});
    // Cancel answers false, and an answer that is not a boolean also counts as false.
    co_return answer.toBool();
}

QCoro::Task<int> PosScreen::choose(const QString& title, const QString& message, QStringList buttons) {
    auto* frame = new TillDialogFrame(title);
    auto* body = text(message, frame);
    body->setWordWrap(true);
    frame->body()->addWidget(body);
    QPointer<TillDialogFrame> f(frame);
    for (int i = 0; i < buttons.size(); ++i) {
        // The last button is the primary one, and each button answers with its index.
        auto* button = frame->addButton(buttons.at(i), i == buttons.size() - 1);
        // Every answer stays readable whole: the card grows rather than squeeze a label.
        button->setMinimumWidth(std::max(button->minimumWidth(), button->sizeHint().width()));
        connect(button, &QPushButton::clicked, frame, [f, i] { AppDialog::of(f)->done(i); });
    }
    // The card is at least 460 px wide, or wider when the buttons at their full width need more
    // room.
    const int width = std::max(460, frame->minimumSizeHint().width());
    const QVariant answer = co_await AppDialog::exec(this, frame, {.barrierDismissible = true, .maxWidth = width});
    // An answer that is not valid comes back as -1.
    co_return answer.isValid() ? answer.toInt() : -1;
}

void PosScreen::tell(const QString& title, const QString& message) {
    auto* frame = new TillDialogFrame(title);
    auto* body = text(message, frame);
    body->setWordWrap(true);
    frame->body()->addWidget(body);
    auto* ok = frame->addButton(QStringLiteral("OK"), true);
    QPointer<TillDialogFrame> f(frame);
    connect(ok, &QPushButton::clicked, frame, [f] { AppDialog::of(f)->done(); });
    // The dialog does not wait for an answer: OK only closes it.
    present(frame, true, 420);
}

void PosScreen::showStkInitiating(const QString& title, const QString& hint) {
    auto* frame = new TillDialogFrame(title);
    auto* spinner = new QProgressBar(frame);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedHeight(6);
    frame->body()->addWidget(spinner);
    frame->body()->addWidget(text(hint, frame, QStringLiteral("muted")));
    // Kept so closeStkInitiating() can close this dialog later; a tap outside does not close it.
    stkInitiating_ = present(frame, false, 420);
}

void PosScreen::closeStkInitiating() {
    // Does nothing when no initiating dialog is held.
    if (stkInitiating_) stkInitiating_->done();
}

void PosScreen::showStkWaiting(const QString& totalText) {
    auto* frame = new TillDialogFrame(QStringLiteral("Waiting for Payment Confirmation..."));
    auto* spinner = new QProgressBar(frame);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedHeight(6);
    frame->body()->addWidget(spinner);
    frame->body()->addWidget(text(QStringLiteral("Do not close this window"), frame, QStringLiteral("muted")));
    frame->body()->addWidget(text(totalText, frame, {}, 13, true));
    auto* cancel = frame->addButton(QStringLiteral("CANCEL POLLING"), true, QStringLiteral("danger"));
    cancel->setObjectName(QStringLiteral("cancelPolling"));
    QPointer<TillDialogFrame> f(frame);
    // Polling is cancelled first, and the dialog is closed only if it still exists.
    connect(cancel, &QPushButton::clicked, frame, [this, f] {
        checkout_->cancelStkPolling();
        if (f) AppDialog::of(f)->done();
    });
    // Kept for closeStkWaiting(); it can only be left through its button or the checkout.
    stkWaiting_ = present(frame, false, 420);
}

void PosScreen::closeStkWaiting() {
    if (stkWaiting_) stkWaiting_->done();
}

void PosScreen::showToast(const QString& message, bool isError) { toast(message, {.isError = isError}); }

void PosScreen::toast(const QString& message, ToastOptions options) {
    if (destroying_) return;
    if (holdToasts_) {
        // During key handling each toast replaces the held one, and onKey() shows the last after
        // handling.
        heldToast_ = std::make_pair(message, options);
        return;
    }
    placeToastArea();
    toastArea_->show();
    toastArea_->raise();
    // A visible busy overlay is raised again, so a toast never shows above it.
    if (overlay_->isVisible()) overlay_->raise();
    AppAlert::showToast(toastArea_, message, options);
}

void PosScreen::placeToastArea() {
    // The catalogue's part of the screen that no cart covers: left of the side cart, or above
    // the bottom cart where it stands (or is heading).
    QRect area = grid_->geometry();
    if (!wide_ && !state_->cart().isEmpty()) {
        // While the cart slides, its target is used rather than its current y, so the host fits
        // where the cart ends up. With a target of 680, the bottom becomes 679.
        const int cartTop = bottomTarget_ >= 0 ? bottomTarget_ : bottomCart_->y();
        area.setBottom(std::min(area.bottom(), cartTop - 1));
    }
    // The grid's geometry is in work-area coordinates; the host is a child of the screen, so it is
    // shifted by the work area's position.
    area.translate(work_->pos());
    if (toastArea_->geometry() != area) toastArea_->setGeometry(area);
}

void PosScreen::showPrintPreview(const Sale&, const PrintPreview& preview) {
    const ReceiptPreviewPaper paper = buildReceiptPreviewPaper(preview);
    QWidget* sheet = paper.sheet;
    QPushButton* close = paper.close;
    QPushButton* print = paper.print;
    QPointer<QWidget> p(sheet);
    connect(close, &QPushButton::clicked, sheet, [this, p] {
        AppDialog::of(p)->done(false);
        // Either button closes the sheet, then tells the checkout whether to print.
        checkout_->closePrintPreview(false);
    });
    connect(print, &QPushButton::clicked, sheet, [this, p] {
        AppDialog::of(p)->done(true);
        checkout_->closePrintPreview(true);
    });
    AppDialogOptions options;
    options.barrierDismissible = false;
    options.maxWidth = 380;
    // The sheet takes the receipt paper's colour and only closes through its buttons.
    options.background = receiptPaperColour();
    lastDialog_ = AppDialog::show(this, sheet, options);
    // Added so the destructor deletes the sheet along with the other dialogs.
    dialogs_ << lastDialog_;
}

void PosScreen::showSaleSaved() { AppAlert::_showCustomDialog(this); }
