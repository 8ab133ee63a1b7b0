/*
 * Runs the self-ordering kiosk page: a header with the logo, store name, search field and clear
 * button, a row of category chips, a grid of item cards, a cart panel and, on narrow screens, a
 * bottom strip that opens the cart. The buttons do not change widgets themselves; they call into
 * `state_`, and its `changed` signal, the inventory store's `changed` signal and every resize all
 * lead to `refresh`, which rebuilds the chips only when the category count changes and rebuilds
 * the cards and cart lines from scratch. Weighing, M-Pesa payment, the placed-order number and the
 * admin PIN each open in a dialog built when needed. While the page is shown, the window's title
 * bar is hidden under one reason key.
 */
#include "screens/ordering/kiosk_screen.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QPixmap>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/assets.h"
#include "providers/start/pin_attempt_limiter.h"
#include "providers/store/inventory_provider.h"
#include "screens/start/home_screen.h"
#include "screens/start/login_screen.h"
#include "services/cloud/mpesa_service.h"
#include "services/database/database_service.h"
#include "services/network/local_network_service.h"
#include "support/async.h"
#include "widgets/app_alert.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text_field.h"
#include "widgets/item_image_cache.h"
#include "widgets/look.h"
#include "widgets/page_navigator.h"
#include "widgets/ui_kit.h"
#include "widgets/windows_title_bar.h"

namespace {

// The key under which this page asks for the title bar to be hidden. `showEvent`, `hideEvent` and
// the destructor all pass this same key, so their requests pair up.
const QString kReason = QStringLiteral("kiosk_screen");
// A card's size while its item is in the cart, a little larger than otherwise.
constexpr QSize kCardSlot(240, 320);

// A keypad of rows of keys; each press goes to `press`.
QWidget* keypad(const QList<QStringList>& rows, std::function<void(const QString&)> press, QWidget* parent) {
    // Keys are placed by row and column index, so rows may differ in length. A "DEL" key is drawn
    // as a backspace sign, but `press` still receives the text "DEL".
    auto* pad = new QWidget(parent);
    auto* grid = new QGridLayout(pad);
    grid->setSpacing(8);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c) {
            const QString key = rows[r][c];
            auto* b = UiKit::button(key == QLatin1String("DEL") ? QStringLiteral("⌫") : key,
                                    QStringLiteral("neutral-outlined"), pad);
            b->setMinimumSize(72, 56);
            Look::setFont(b, 22, true);
            // Each lambda holds its own copy of `press` and of its key. Using the pad as the
            // connection's context ends the connection when the pad goes.
            QObject::connect(b, &QPushButton::clicked, pad, [press, key] { press(key); });
            grid->addWidget(b, r, c);
        }
    return pad;
}

}  // namespace

// `state_` is built over the shared inventory provider, which is reached later through
// `state_.store()`. `pushed_` is true when the page is made without a parent; `openAdminExit`
// reads it to choose between popping the navigator and going to the home screen.
KioskScreen::KioskScreen(QWidget* parent)
    : QWidget(parent), state_(InventoryProvider::instance()), pushed_(parent == nullptr) {
    setObjectName(QStringLiteral("kioskScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    Look::setKind(this, QStringLiteral("page"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 12, 16, 12);
    root->setSpacing(8);

    auto* header = new QHBoxLayout;
    // The program's logo; a letter on the theme colour where the picture is missing.
    const QPixmap logo(Assets::path(QStringLiteral("assets/app_logo.png")));
    logo_ = UiKit::button(logo.isNull() ? QStringLiteral("K") : QString(),
                          logo.isNull() ? QStringLiteral("primary") : QStringLiteral("transparent"), this);
    logo_->setFixedSize(46, 46);
    if (!logo.isNull()) {
        logo_->setIcon(QIcon(logo));
        logo_->setIconSize(QSize(46, 46));
    }
    // A press must last 700 ms to open the admin exit. Pressing starts a single-shot timer and
    // releasing stops it, so a quick tap never fires. With auto-repeat off, a held button emits no
    // repeated press and release pairs that would restart the timer.
    logo_->setAutoRepeat(false);
    auto* hold = new QTimer(this);
    hold->setSingleShot(true);
    hold->setInterval(700);
    connect(logo_, &QPushButton::pressed, hold, qOverload<>(&QTimer::start));
    connect(logo_, &QPushButton::released, hold, &QTimer::stop);
    connect(hold, &QTimer::timeout, this, &KioskScreen::openAdminExit);
    header->addWidget(logo_);
    titles_ = new QWidget(this);
    auto* tl = new QVBoxLayout(titles_);
    tl->setContentsMargins(0, 0, 0, 0);
    storeName_ = UiKit::label(QString(), QStringLiteral("heading"), titles_);
    tl->addWidget(storeName_);
    tl->addWidget(UiKit::label(QStringLiteral("SELF-ORDERING KIOSK"), QStringLiteral("muted"), titles_));
    header->addWidget(titles_);
    AppTextFieldParams sp;
    sp.decoration.hintText = QStringLiteral("Search items...");
    sp.virtualKeyboardType = KeyboardType::alphanumeric;
    search_ = new AppTextField(sp, this);
    // Every edit in the search field goes to the state as the query. The grid then changes through
    // the state's `changed` signal and `refresh`, not here.
    connect(search_->controller(), &TextEditingController::changed, this,
            [this] { state_.setSearchQuery(search_->controller()->text()); });
    header->addWidget(search_, 1);
    clear_ = UiKit::button(QStringLiteral("CLEAR ORDER"), QStringLiteral("danger-outlined"), this);
    connect(clear_, &QPushButton::clicked, this, [this] { state_.clearCart(); });
    header->addWidget(clear_);
    root->addLayout(header);

    // The chips scroll only sideways: the height is fixed and the vertical bar is always off.
    auto* chipScroll = new QScrollArea(this);
    chipScroll->setFixedHeight(70);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setWidgetResizable(true);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* chipRow = new QWidget(chipScroll);
    chipLayout_ = new QHBoxLayout(chipRow);
    chipScroll->setWidget(chipRow);
    root->addWidget(chipScroll);

    auto* body = new QHBoxLayout;
    gridScroll_ = new QScrollArea(this);
    gridScroll_->setFrameShape(QFrame::NoFrame);
    gridScroll_->setWidgetResizable(true);
    grid_ = new QWidget(gridScroll_);
    gridLayout_ = new QGridLayout(grid_);
    gridLayout_->setHorizontalSpacing(16);
    gridLayout_->setVerticalSpacing(20);
    gridLayout_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    gridScroll_->setWidget(grid_);
    body->addWidget(gridScroll_, 1);

    // On wide screens the cart panel sits beside the grid at a fixed width. On narrow ones,
    // `refreshCart` shows either this panel or the grid, never both.
    cartPanel_ = UiKit::card(this, QStringLiteral("raised-card"));
    cartPanel_->setObjectName(QStringLiteral("kioskCart"));
    auto* cv = new QVBoxLayout(cartPanel_);
    auto* ch = new QHBoxLayout;
    back_ = UiKit::button(QStringLiteral("←"), QStringLiteral("icon"), cartPanel_);
    // Only visible on narrow screens; it hides the cart and brings the grid back by way of the
    // state.
    connect(back_, &QPushButton::clicked, this, [this] { state_.setShowMobileCart(false); });
    ch->addWidget(back_);
    ch->addWidget(UiKit::label(QStringLiteral("YOUR ORDER"), QStringLiteral("heading"), cartPanel_), 1);
    count_ = UiKit::label(QString(), QStringLiteral("badge-primary"), cartPanel_);
    ch->addWidget(count_);
    cv->addLayout(ch);
    emptyCart_ = new QWidget(cartPanel_);
    auto* ev = new QVBoxLayout(emptyCart_);
    ev->addStretch();
    ev->addWidget(UiKit::label(QStringLiteral("Your cart is empty"), QStringLiteral("heading"), emptyCart_), 0,
                  Qt::AlignHCenter);
    ev->addWidget(UiKit::label(QStringLiteral("Start adding items to build your order"), QStringLiteral("muted"),
                               emptyCart_),
                  0, Qt::AlignHCenter);
    backToMenu_ = UiKit::button(QStringLiteral("BACK TO MENU"), QStringLiteral("outlined"), emptyCart_);
    connect(backToMenu_, &QPushButton::clicked, this, [this] { state_.setShowMobileCart(false); });
    ev->addWidget(backToMenu_, 0, Qt::AlignHCenter);
    ev->addStretch();
    cv->addWidget(emptyCart_, 1);
    // This scroll area is hidden while the cart is empty. `refreshCart` reaches it through
    // `lines_`, two parents up.
    auto* linesScroll = new QScrollArea(cartPanel_);
    linesScroll->setFrameShape(QFrame::NoFrame);
    linesScroll->setWidgetResizable(true);
    lines_ = new QWidget(linesScroll);
    linesLayout_ = new QVBoxLayout(lines_);
    linesLayout_->setAlignment(Qt::AlignTop);
    linesScroll->setWidget(lines_);
    cv->addWidget(linesScroll, 1);
    totals_ = new QWidget(cartPanel_);
    auto* tv = new QVBoxLayout(totals_);
    tv->setContentsMargins(0, 0, 0, 0);
    tv->addWidget(UiKit::divider(totals_));
    auto* tr = new QHBoxLayout;
    tr->addWidget(UiKit::label(QStringLiteral("TOTAL AMOUNT"), QStringLiteral("muted"), totals_), 1);
    total_ = UiKit::label(QString(), QStringLiteral("heading"), totals_);
    tr->addWidget(total_);
    tv->addLayout(tr);
    pay_ = UiKit::button(QStringLiteral("PAY WITH M-PESA"), QStringLiteral("success"), totals_);
    pay_->setMinimumHeight(60);
    connect(pay_, &QPushButton::clicked, this, &KioskScreen::openPayment);
    tv->addWidget(pay_);
    cv->addWidget(totals_);
    body->addWidget(cartPanel_);
    root->addLayout(body, 1);

    // The strip is used only on narrow screens. It shows the total, and tapping it opens the cart
    // panel in place of the grid.
    strip_ = UiKit::button(QString(), QStringLiteral("primary"), this);
    strip_->setMinimumHeight(56);
    connect(strip_, &QPushButton::clicked, this, [this] { state_.setShowMobileCart(true); });
    root->addWidget(strip_);

    // Both a kiosk change and a store change (stock, categories, settings) lead to a full
    // `refresh`.
    connect(&state_, &KioskState::changed, this, &KioskScreen::refresh);
    connect(&state_.store(), &InventoryProvider::changed, this, &KioskScreen::refresh);
    connect(&state_, &KioskState::toast, this,
            [this](const QString& m, bool e) { AppAlert::showToast(this, m, {.isError = e}); });
    connect(&state_, &KioskState::weightSheetRequested, this, &KioskScreen::openWeightSheet);
    // At most one spinner dialog is shown: a repeated busy signal finds `spinner_` set and adds
    // nothing. The spinner has no barrier dismissal, so the customer cannot close it while work
    // runs, and `done()` closes it once busy ends.
    connect(&state_, &KioskState::busyChanged, this, [this](bool busy) {
        if (busy && !spinner_) {
            auto* content = new QWidget;
            auto* v = new QVBoxLayout(content);
            v->addWidget(new Spinner(40, content), 0, Qt::AlignHCenter);
            spinner_ = AppDialog::show(this, content, {.barrierDismissible = false, .maxWidth = 160});
        } else if (!busy && spinner_) {
            spinner_->done();
        }
    });
    connect(&state_, &KioskState::orderPlaced, this, &KioskScreen::showPlaced);
    // Reaches the payment sheet only if one exists. After this call its waiting button retries the
    // save instead of cancelling, as the handler in `openPayment` shows.
    connect(&state_, &KioskState::orderNotSaved, this, [this] {
        if (payment_) payment_->markOrderNotSaved();
    });

    // With peer-to-peer on, discovery uses the cloud branch id. When that is unset or empty it
    // falls back to "LOCAL_SHOP".
    InventoryProvider& store = state_.store();
    if (store.settings().isP2PEnabled) {
        const auto& branch = store.settings().cloudBranchId;
        LocalNetworkService::instance().startDiscovery(branch && !branch->isEmpty() ? *branch
                                                                                  : QStringLiteral("LOCAL_SHOP"));
    }
    // Fills the header, chips, grid and cart before any signal arrives.
    refresh();
}

// The call is queued on the application object, which outlives this page, and the lambda captures
// nothing from the page.
KioskScreen::~KioskScreen() {
    // Later: the kiosk may go down with the window whose title bar would answer the change.
    QTimer::singleShot(0, QCoreApplication::instance(), [] { WindowsTitleBar::setHideTitleBar(false, kReason); });
}

// Pairs with `hideEvent`: the title bar is hidden only while the kiosk is on screen.
void KioskScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    WindowsTitleBar::setHideTitleBar(true, kReason);
}

void KioskScreen::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    WindowsTitleBar::setHideTitleBar(false, kReason);
}

// The wide or narrow choice, the header extras and the grid's column count all depend on the
// width, so every resize rebuilds the page.
void KioskScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    refresh();
}

// `wide_` is set first because `refreshCart` reads it. The clear button needs both the header
// extras and a non-empty cart.
void KioskScreen::refresh() {
    wide_ = kiosk::isWide(width());
    const bool extras = kiosk::showsHeaderExtras(width());
    storeName_->setText(state_.store().settings().storeName.toUpper());
    titles_->setVisible(extras);
    clear_->setVisible(extras && !state_.cart().isEmpty());
    rebuildChips();
    refreshGrid();
    refreshCart();
}

// There is one chip per category plus "ALL ITEMS" at index 0, so chip `i` stands for category `i -
// 1`. For example, 3 categories give 4 chips, and chip 2 selects `categories[1]`. The row is
// rebuilt only when that count differs; otherwise only the checked states change.
void KioskScreen::rebuildChips() {
    const auto& categories = state_.store().categories();
    if (chips_.size() != categories.size() + 1) {
        // `qDeleteAll` removes the chip widgets. The loop then frees the layout items that remain,
        // including the old trailing stretch, so stretches do not pile up.
        qDeleteAll(chips_);
        chips_.clear();
        while (QLayoutItem* item = chipLayout_->takeAt(0)) delete item;
        auto* all = UiKit::chip(QStringLiteral("ALL ITEMS"), chipLayout_->parentWidget());
        connect(all, &QPushButton::clicked, this, [this] { state_.setSelectedCategory(std::nullopt); });
        chips_ << all;
        chipLayout_->addWidget(all);
        for (const auto& c : categories) {
            auto* chip = UiKit::chip(c.name.toUpper(), chipLayout_->parentWidget());
            const auto id = c.id;
            connect(chip, &QPushButton::clicked, this, [this, id] { state_.setSelectedCategory(id); });
            chips_ << chip;
            chipLayout_->addWidget(chip);
        }
        chipLayout_->addStretch();
    }
    // "ALL ITEMS" is checked while no category is selected. Any other chip is checked only when
    // its category's id equals the selected one.
    chips_[0]->setChecked(!state_.selectedCategoryId());
    for (int i = 1; i < chips_.size(); ++i)
        chips_[i]->setChecked(state_.selectedCategoryId() && categories[i - 1].id == *state_.selectedCategoryId());
}

// `inCart` is the item's quantity in the cart, empty when the item is not in it; an item without
// an id is looked up as 0. A card in the cart gets the outlined style and the larger `kCardSlot`
// size, 240×320 against 228×304.
QWidget* KioskScreen::buildCard(const Item& item) {
    const auto flags = kiosk::flagsOf(item);
    const auto inCart = state_.quantityOf(item.id.value_or(0));
    auto* card = UiKit::card(grid_, inCart ? QStringLiteral("outlined-card") : QStringLiteral("raised-card"));
    card->setFixedSize(inCart ? kCardSlot : QSize(228, 304));
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(10, 10, 10, 10);
    auto* picture = new QLabel(card);
    picture->setAlignment(Qt::AlignCenter);
    picture->setPixmap(ItemImageCache::instance().thumbnail(item.imagePath, 130));
    v->addWidget(picture);
    auto* badges = new QHBoxLayout;
    // A sold-out item shows only the "SOLD OUT" badge. Offer, low-stock and weight badges appear
    // only while the item is available.
    if (flags.soldOut) badges->addWidget(UiKit::label(QStringLiteral("SOLD OUT"), QStringLiteral("badge-danger"), card));
    if (!flags.soldOut && flags.onOffer)
        badges->addWidget(UiKit::label(QStringLiteral("OFFER"), QStringLiteral("badge-primary"), card));
    if (!flags.soldOut && flags.lowStock)
        badges->addWidget(UiKit::label(flags.lowStockBadge(), QStringLiteral("badge-warning"), card));
    badges->addStretch();
    if (!flags.soldOut && item.isWeighted)
        badges->addWidget(UiKit::label(QStringLiteral("WEIGHT"), QStringLiteral("badge-neutral"), card));
    v->addLayout(badges);
    // The price has a row of its own at the right: beside a low-stock and a weight badge it cut
    // the first one short.
    auto* price = new QHBoxLayout;
    price->addStretch();
    price->addWidget(UiKit::label(QStringLiteral("KSh ") + kiosk::kioskNumber(flags.unitPrice), QStringLiteral("primary"), card));
    v->addLayout(price);
    auto* name = UiKit::label(item.name.toUpper(), QStringLiteral("body"), card);
    name->setWordWrap(true);
    name->setMaximumHeight(40);
    Look::setFont(name, 14, true);
    v->addWidget(name);
    v->addWidget(UiKit::label(QStringLiteral("UNIT: ") + flags.unitLabel, QStringLiteral("muted"), card));
    v->addStretch();
    // A sold-out card ends with a disabled button and offers neither add nor stepper.
    if (flags.soldOut) {
        auto* off = UiKit::button(QStringLiteral("UNAVAILABLE"), QStringLiteral("neutral-outlined"), card);
        off->setEnabled(false);
        v->addWidget(off);
        return card;
    }
    // An item not yet in the cart gets one add button, which goes to `state_.tap`. Once the item
    // is in the cart, the card shows minus, quantity and plus instead.
    if (!inCart) {
        auto* add = UiKit::button(QStringLiteral("ADD TO ORDER"), QStringLiteral("primary"), card);
        connect(add, &QPushButton::clicked, this, [this, item] { state_.tap(item); });
        v->addWidget(add);
    } else {
        auto* stepper = new QHBoxLayout;
        auto* minus = UiKit::button(QStringLiteral("−"), QStringLiteral("outlined"), card);
        auto* plus = UiKit::button(QStringLiteral("+"), QStringLiteral("primary"), card);
        connect(minus, &QPushButton::clicked, this, [this, item] { state_.minus(item); });
        connect(plus, &QPushButton::clicked, this, [this, item] { state_.plus(item); });
        stepper->addWidget(minus);
        auto* qty = UiKit::label(kiosk::quantityText(*inCart, item.isWeighted), QStringLiteral("heading"), card);
        qty->setAlignment(Qt::AlignCenter);
        stepper->addWidget(qty, 1);
        stepper->addWidget(plus);
        v->addLayout(stepper);
    }
    return card;
}

void KioskScreen::refreshGrid() {
    // Old cards are hidden at once but deleted later. A refresh can start from a click on a button
    // of one of these cards, and that button must outlive its own signal.
    while (QLayoutItem* item = gridLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // The width left for cards is the viewport less 20, but never under 260, and each column takes
    // a grown slot plus 16 of spacing. For a viewport 800 wide: available is 780, and (780 + 16) /
    // 256 gives 3 columns. At the floor of 260 it gives 1, and `max` keeps at least 1.
    const int available = std::max(260, gridScroll_->viewport()->width() - 20);
    const int columns = std::max(1, (available + 16) / (kCardSlot.width() + 16));
    const QList<Item> items = state_.visibleItems();
    // Every card has a slot of the grown size and sits in its middle: a card in the cart grows in
    // place, and the cards around it stay where they are.
    for (int c = 0; c < gridLayout_->columnCount(); ++c) gridLayout_->setColumnMinimumWidth(c, 0);
    for (int r = 0; r < gridLayout_->rowCount(); ++r) gridLayout_->setRowMinimumHeight(r, 0);
    for (int i = 0; i < items.size(); ++i) {
        // Each used column and row gets the grown slot size, and every card is centred in its
        // slot.
        gridLayout_->setColumnMinimumWidth(i % columns, kCardSlot.width());
        gridLayout_->setRowMinimumHeight(i / columns, kCardSlot.height());
        gridLayout_->addWidget(buildCard(items[i]), i / columns, i % columns, Qt::AlignCenter);
    }
}

// The count badge counts cart lines, not units: two of one item and one of another read "2 ITEMS".
void KioskScreen::refreshCart() {
    const auto& cart = state_.cart();
    const bool empty = cart.isEmpty();
    const bool mobile = !wide_;
    back_->setVisible(mobile);
    backToMenu_->setVisible(mobile);
    count_->setVisible(!empty);
    count_->setText(QStringLiteral("%1 ITEMS").arg(cart.size()));
    emptyCart_->setVisible(empty);
    // `lines_` sits in the scroll area's viewport, whose parent is the scroll area itself.
    lines_->parentWidget()->parentWidget()->setVisible(!empty);
    totals_->setVisible(!empty);
    total_->setText(kiosk::kioskMoney(state_.total()));
    // Rows are removed as the cards are in `refreshGrid`: hidden now and deleted later, because a
    // row's remove button can start this refresh.
    while (QLayoutItem* item = linesLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (const auto& entry : cart) {
        auto* row = new QWidget(lines_);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 4, 0, 4);
        auto* texts = new QVBoxLayout;
        texts->addWidget(UiKit::label(entry.name.toUpper(), QStringLiteral("body"), row));
        texts->addWidget(UiKit::label(KioskState::lineText(entry), QStringLiteral("muted"), row));
        h->addLayout(texts, 1);
        h->addWidget(UiKit::label(kiosk::kioskMoney(entry.lineTotal()), QStringLiteral("body"), row));
        auto* remove = UiKit::button(QStringLiteral("✕"), QStringLiteral("danger-text"), row);
        // Removal goes by item id, captured by value, so the handler does not hold on to the cart
        // entry.
        const qint64 id = entry.itemId;
        connect(remove, &QPushButton::clicked, this, [this, id] { state_.removeLine(id); });
        h->addWidget(remove);
        linesLayout_->addWidget(row);
    }
    // Wide: the panel has a fixed 380 width beside the grid, and the strip is hidden. Narrow: the
    // fixed width is undone, the state's `showMobileCart` picks the cart or the grid, and the
    // strip appears only with a non-empty cart while the grid is shown.
    if (wide_) {
        cartPanel_->setFixedWidth(380);
        cartPanel_->setVisible(true);
        gridScroll_->setVisible(true);
        strip_->setVisible(false);
    } else {
        cartPanel_->setMinimumWidth(0);
        cartPanel_->setMaximumWidth(QWIDGETSIZE_MAX);
        cartPanel_->setVisible(state_.showMobileCart());
        gridScroll_->setVisible(!state_.showMobileCart());
        strip_->setVisible(!empty && !state_.showMobileCart());
        strip_->setText(QStringLiteral("TOTAL  ") + kiosk::kioskMoney(state_.total()) + QStringLiteral("     VIEW ORDER"));
    }
}

void KioskScreen::openWeightSheet(const Item& item, std::optional<double> initial) {
    // The sheet is shared by the display update, the keypad and the confirm handler. It lives as
    // long as any of their lambdas still holds it.
    auto sheet = std::make_shared<KioskWeightSheet>(item, initial);
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    auto* head = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->addWidget(UiKit::label(item.name.toUpper(), QStringLiteral("heading"), content));
    titles->addWidget(UiKit::label(QStringLiteral("ENTER WEIGHT (KG)"), QStringLiteral("muted"), content));
    head->addLayout(titles, 1);
    auto* close = UiKit::button(QStringLiteral("✕"), QStringLiteral("icon"), content);
    head->addWidget(close);
    v->addLayout(head);
    auto* figures = new QHBoxLayout;
    auto* weight = UiKit::label(QString(), QStringLiteral("heading"), content);
    auto* subtotal = UiKit::label(QString(), QStringLiteral("heading"), content);
    Look::setFont(weight, 36, true);
    Look::setFont(subtotal, 28, true);
    auto* wl = new QVBoxLayout;
    wl->addWidget(weight);
    wl->addWidget(UiKit::label(QStringLiteral("WEIGHT"), QStringLiteral("muted"), content));
    auto* sl = new QVBoxLayout;
    sl->addWidget(subtotal, 0, Qt::AlignRight);
    sl->addWidget(UiKit::label(QStringLiteral("SUBTOTAL"), QStringLiteral("muted"), content), 0, Qt::AlignRight);
    figures->addLayout(wl, 1);
    figures->addLayout(sl, 1);
    v->addLayout(figures);
    // Captures copies of the sheet pointer and both labels. Every key press calls it again, so
    // weight and subtotal always show the sheet's current input.
    auto update = [=] {
        weight->setText(sheet->weightDisplay());
        subtotal->setText(sheet->subtotalText());
    };
    update();
    v->addWidget(keypad({{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}, {".", "0", "DEL"}},
                        [sheet, update](const QString& key) {
                            sheet->pressKey(key);
                            update();
                        },
                        content));
    auto* confirm = UiKit::button(QStringLiteral("CONFIRM WEIGHT"), QStringLiteral("success"), content);
    confirm->setMinimumHeight(70);
    v->addWidget(confirm);
    AppDialog* dialog = AppDialog::show(this, content, {.maxWidth = 520});
    connect(close, &QPushButton::clicked, dialog, [dialog] { dialog->done(); });
    // When `confirm` refuses, its reason is shown as an error toast and the dialog stays open for
    // correction. Only an accepted weight reaches `setWeight` and closes the sheet.
    connect(confirm, &QPushButton::clicked, dialog, [this, dialog, sheet, item] {
        QString refusal;
        const auto w = sheet->confirm(&refusal);
        if (!w) {
            AppAlert::showToast(this, refusal, {.isError = true});
            return;
        }
        state_.setWeight(item, *w);
        dialog->done();
    });
}

void KioskScreen::openPayment() {
    // An empty cart opens nothing, and while `paymentSheet_` is set a second sheet is not stacked.
    if (state_.cart().isEmpty() || paymentSheet_) return;
    auto* content = new QWidget;
    // The payment state is a child of the sheet's content, so it goes with that widget. `payment_`
    // keeps a handle for `showPlaced` and the not-saved notice.
    auto* payment = new KioskPaymentState(MpesaService::instance(), state_.total(), state_.openPrompt(), content);
    payment_ = payment;
    auto* v = new QVBoxLayout(content);
    auto* head = new QHBoxLayout;
    head->addWidget(UiKit::label(QStringLiteral("M-PESA PAYMENT"), QStringLiteral("heading"), content), 1);
    auto* close = UiKit::button(QStringLiteral("✕"), QStringLiteral("icon"), content);
    head->addWidget(close);
    v->addLayout(head);
    v->addWidget(UiKit::label(payment->amountText(), QStringLiteral("primary"), content));
    auto* status = UiKit::label(QString(), QStringLiteral("muted"), content);
    v->addWidget(status);
    auto* entry = new QWidget(content);
    auto* ev = new QVBoxLayout(entry);
    ev->setContentsMargins(0, 0, 0, 0);
    auto* phone = UiKit::label(QString(), QStringLiteral("heading"), entry);
    phone->setAlignment(Qt::AlignCenter);
    ev->addWidget(phone);
    ev->addWidget(keypad({{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}, {"0", "00", "DEL"}},
                         [payment](const QString& key) { payment->pressKey(key); }, entry));
    auto* proceed = UiKit::button(QStringLiteral("PROCEED TO PAYMENT"), QStringLiteral("success"), entry);
    proceed->setMinimumHeight(60);
    ev->addWidget(proceed);
    v->addWidget(entry);
    auto* waiting = new QWidget(content);
    auto* wv = new QVBoxLayout(waiting);
    wv->addWidget(new Spinner(48, waiting), 0, Qt::AlignHCenter);
    auto* waitingText = UiKit::label(QString(), QStringLiteral("heading"), waiting);
    waitingText->setAlignment(Qt::AlignCenter);
    wv->addWidget(waitingText);
    wv->addWidget(UiKit::label(QStringLiteral("DO NOT REFRESH OR CLOSE THIS SCREEN"), QStringLiteral("warning"), waiting), 0,
                  Qt::AlignHCenter);
    auto* waitingButton = UiKit::button(QString(), QStringLiteral("danger-outlined"), waiting);
    wv->addWidget(waitingButton);
    v->addWidget(waiting);
    // Switches between the phone entry and the waiting panel as processing starts and stops. The
    // phone line shows a muted prompt until a digit is typed.
    auto update = [=] {
        status->setText(payment->statusMessage());
        entry->setVisible(!payment->isProcessing());
        waiting->setVisible(payment->isProcessing());
        waitingText->setText(payment->statusMessage().toUpper());
        waitingButton->setText(payment->waitingButtonText());
        const bool typed = !payment->phone().isEmpty();
        phone->setText(typed ? payment->phone() : QStringLiteral("ENTER PHONE NUMBER"));
        Look::setKind(phone, typed ? QStringLiteral("heading") : QStringLiteral("muted"));
        // The customer checks the number typed from a step back: large, as the weight sheet's.
        Look::setFont(phone, typed ? 36 : 13, typed);
    };
    update();
    connect(payment, &KioskPaymentState::changed, content, update);
    connect(payment, &KioskPaymentState::toast, this,
            [this](const QString& m, bool e) { AppAlert::showToast(this, m, {.isError = e}); });
    // A confirmed payment hands the order to the state for finishing. That work is started
    // detached, with its own failure label.
    connect(payment, &KioskPaymentState::paid, this,
            [this](const Json& data) { startDetached(state_._finalizeOrder(data), QStringLiteral("Hand-over failed:")); });
    connect(proceed, &QPushButton::clicked, payment,
            [payment] { startDetached(payment->_initiatePayment(), QStringLiteral("Payment failed:")); });
    // While processing, this one button either retries the save of a paid but unsaved order or
    // cancels the pending payment.
    connect(waitingButton, &QPushButton::clicked, this, [this, payment] {
        if (payment->orderNotSaved())
            startDetached(state_.retrySave(), QStringLiteral("Retry failed:"));
        else
            payment->cancel();
    });
    // The sheet stays while a paid order is not saved; it closes itself once it is.
    AppDialog* dialog = AppDialog::show(this, content, {.barrierDismissible = false, .maxWidth = 560});
    paymentSheet_ = dialog;
    // The close button does nothing while the payment state says it cannot close. Otherwise the
    // state is closed before the dialog.
    connect(close, &QPushButton::clicked, dialog, [dialog, payment] {
        if (!payment->canClose()) return;
        payment->close();
        dialog->done();
    });
}

void KioskScreen::showPlaced(const QString& orderNumber) {
    // Any payment state and payment sheet are closed first, so the pickup number is not shown
    // behind them.
    if (payment_) payment_->close();
    if (paymentSheet_) paymentSheet_->done();
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    auto* check = UiKit::label(QStringLiteral("✓"), QStringLiteral("badge-success"), content);
    Look::setFont(check, 48, true);
    v->addWidget(check, 0, Qt::AlignHCenter);
    v->addWidget(UiKit::label(QStringLiteral("ORDER PLACED!"), QStringLiteral("heading"), content), 0, Qt::AlignHCenter);
    v->addWidget(UiKit::label(QStringLiteral("YOUR PICKUP NUMBER"), QStringLiteral("muted"), content), 0, Qt::AlignHCenter);
    auto* number = UiKit::label(kiosk::pickupNumber(orderNumber), QStringLiteral("primary"), content);
    Look::setFont(number, 96, true);
    v->addWidget(number, 0, Qt::AlignHCenter);
    v->addWidget(UiKit::label(QStringLiteral("WATCH THE STATUS BOARD FOR YOUR NUMBER"), QStringLiteral("body"), content),
                 0, Qt::AlignHCenter);
    auto* back = UiKit::button(QStringLiteral("BACK TO MENU"), QStringLiteral("primary"), content);
    v->addWidget(back);
    // No barrier dismissal: only the "BACK TO MENU" button closes the pickup number.
    AppDialog* dialog = AppDialog::show(this, content, {.barrierDismissible = false, .maxWidth = 520});
    connect(back, &QPushButton::clicked, dialog, [dialog] { dialog->done(); });
}

void KioskScreen::openAdminExit() {
    auto* content = new QWidget;
    // The PIN pad counts attempts through the shared limiter and checks each PIN through the
    // database login.
    auto* pad = new KioskAdminPin(
        PinAttemptLimiter::instance(), [](const QString& pin) { return DatabaseService::instance().login(pin); },
        content);
    auto* v = new QVBoxLayout(content);
    v->addWidget(UiKit::label(QStringLiteral("ADMIN ACCESS"), QStringLiteral("heading"), content));
    v->addWidget(UiKit::label(QStringLiteral("Enter Admin PIN to exit Kiosk Mode"), QStringLiteral("muted"), content));
    auto* dots = UiKit::label(QString(), QStringLiteral("heading"), content);
    dots->setAlignment(Qt::AlignCenter);
    Look::setFont(dots, 28, true);
    v->addWidget(dots);
    // Shows four places, filled for each digit typed. With 2 digits it reads "● ● ○ ○ ".
    auto update = [=] {
        const int k = int(pad->pin().size());
        dots->setText(QString(QStringLiteral("● ")).repeated(k) + QString(QStringLiteral("○ ")).repeated(4 - k));
    };
    update();
    v->addWidget(keypad({{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}, {"CLR", "0", "DEL"}},
                        [pad](const QString& key) { pad->handleKey(key); }, content));
    connect(pad, &KioskAdminPin::changed, content, update);
    connect(pad, &KioskAdminPin::toast, this,
            [this](const QString& m, bool e) { AppAlert::showToast(this, m, {.isError = e}); });
    AppDialog* dialog = AppDialog::show(this, content, {.maxWidth = 360});
    // After the PIN is accepted, a page pushed on its own is popped when it is on top. Otherwise
    // the nearest ancestor home screen is asked to navigate. If neither applies, only the dialog
    // closes.
    connect(pad, &KioskAdminPin::accepted, this, [this, dialog] {
        dialog->done();
        PageNavigator* nav = navigatorKey.currentState();
        if (pushed_ && nav && nav->currentPage() == this) {
            nav->pop();
            return;
        }
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (auto* home = qobject_cast<HomeScreen*>(w)) {
                home->navigateToPage();
                return;
            }
    });
}
