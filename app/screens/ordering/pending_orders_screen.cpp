/*
 * Builds the pending pre-orders page: a header with back, logo, store name, refresh and create
 * buttons, a search field, a sideways-scrolling row of status chips, and a stack that switches
 * between an empty message and the card board, with a floating new-order button on narrow widths.
 * Search text, chip taps and card taps go to the shared PendingOrdersState. Its changed signal,
 * the store's changed signal and every resize call refresh, which re-reads the shown orders and
 * redraws the board at a column count and scale derived from the width. Card actions toggle
 * folding, change status, open a PreOrderScreen, confirm a cancel, or return to the first page for
 * checkout.
 */
#include "screens/ordering/pending_orders_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/assets.h"
#include "providers/store/inventory_provider.h"
#include "screens/ordering/pre_order_screen.h"
#include "screens/start/home_screen.h"
#include "screens/start/login_screen.h"
#include "support/async.h"
#include "support/number_text.h"
#include "widgets/app_alert.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text_field.h"
#include "widgets/look.h"
#include "widgets/page_navigator.h"
#include "widgets/ui_kit.h"

PendingOrdersScreen::PendingOrdersScreen(QWidget* parent)
    : QWidget(parent), state_(InventoryProvider::instance()) {
    setObjectName(QStringLiteral("pendingOrdersScreen"));
    // Its own page: the window behind the pages is black.
    setAttribute(Qt::WA_StyledBackground, true);
    Look::setKind(this, QStringLiteral("page"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 12, 16, 12);
    root->setSpacing(10);

    auto* header = new QHBoxLayout;
    if (parent == nullptr) {  // pushed over another page: it can go back
        auto* back = UiKit::button(QStringLiteral("←"), QStringLiteral("icon"), this);
        back->setToolTip(QStringLiteral("Back"));
        connect(back, &QPushButton::clicked, this, [] {
            // Pops through the app-wide navigator, and does nothing when there is none.
            if (PageNavigator* n = navigatorKey.currentState()) n->pop();
        });
        header->addWidget(back);
    }
    // The logo appears only when its asset loads.
    if (const QPixmap logo(Assets::path(QStringLiteral("assets/app_logo.png"))); !logo.isNull()) {
        auto* picture = new QLabel(this);
        picture->setObjectName(QStringLiteral("appLogo"));
        picture->setFixedSize(40, 40);
        picture->setScaledContents(true);
        picture->setPixmap(logo);
        header->addWidget(picture);
    }
    auto* titles = new QVBoxLayout;
    storeName_ = UiKit::label(QString(), QStringLiteral("heading"), this);
    titles->addWidget(storeName_);
    titles->addWidget(UiKit::label(QStringLiteral("PENDING PRE-ORDERS"), QStringLiteral("muted"), this));
    header->addLayout(titles, 1);
    auto* refreshButton = UiKit::button(QStringLiteral("⟳"), QStringLiteral("icon"), this);
    refreshButton->setToolTip(QStringLiteral("Refresh Orders"));
    connect(refreshButton, &QPushButton::clicked, this,
            [this] { startDetached(state_.store().loadPreOrders(), QStringLiteral("Refresh failed:")); });
    header->addWidget(refreshButton);
    create_ = UiKit::button(QStringLiteral("CREATE ORDER"), QStringLiteral("primary"), this);
    connect(create_, &QPushButton::clicked, this, [this] { openOrdering(std::nullopt); });
    header->addWidget(create_);
    root->addLayout(header);

    AppTextFieldParams params;
    params.decoration.hintText = QStringLiteral("Search by Barcode or Customer Phone...");
    search_ = new AppTextField(params, this);
    connect(search_->controller(), &TextEditingController::changed, this,
            [this] { state_.setSearchQuery(search_->controller()->text()); });
    root->addWidget(search_);

    // The six chips scroll sideways on a narrow board rather than widen it.
    chipScroll_ = new QScrollArea(this);
    chipScroll_->setObjectName(QStringLiteral("statusChips"));
    chipScroll_->setFrameShape(QFrame::NoFrame);
    chipScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    chipScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll_->setWidgetResizable(true);
    // The Ignored width lets the chip area be narrower than its chips, which then scroll.
    chipScroll_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    Look::setKind(chipScroll_, QStringLiteral("transparent"));
    auto* chipStrip = new QWidget(chipScroll_);
    Look::setKind(chipStrip, QStringLiteral("transparent"));
    auto* chipRow = new QHBoxLayout(chipStrip);
    chipRow->setContentsMargins(0, 0, 0, 0);
    for (const QString& status : PendingOrdersState::kStatuses) {
        auto* chip = UiKit::chip(status.toUpper(), chipStrip);
        // The status is kept on the chip so refresh can check it against the current filter.
        chip->setProperty("status", status);
        connect(chip, &QPushButton::clicked, this, [this, status] { state_.setStatusFilter(status); });
        chips_ << chip;
        chipRow->addWidget(chip);
    }
    chipRow->addStretch();
    chipScroll_->setWidget(chipStrip);
    root->addWidget(chipScroll_);

    stack_ = new QStackedWidget(this);
    // Page 0 is the empty message and page 1 the board; refresh switches by these indices.
    auto* empty = new QWidget(stack_);
    auto* el = new QVBoxLayout(empty);
    el->addStretch();
    emptyText_ = UiKit::label(QString(), QStringLiteral("muted"), empty);
    emptyText_->setAlignment(Qt::AlignCenter);
    el->addWidget(emptyText_);
    emptyCreate_ = UiKit::button(QStringLiteral("CREATE NEW PRE-ORDER"), QStringLiteral("primary"), empty);
    connect(emptyCreate_, &QPushButton::clicked, this, [this] { openOrdering(std::nullopt); });
    el->addWidget(emptyCreate_, 0, Qt::AlignHCenter);
    el->addStretch();
    stack_->addWidget(empty);

    board_ = new PendingOrdersBoardView(state_, stack_);
    connect(board_->cards(), &PendingOrderCardDelegate::partClicked, this, &PendingOrdersScreen::onCardPart);
    stack_->addWidget(board_);
    root->addWidget(stack_, 1);

    // The floating button is outside the layout and is placed by resizeEvent.
    fab_ = UiKit::button(QStringLiteral("+ NEW ORDER"), QStringLiteral("fab"), this);
    connect(fab_, &QPushButton::clicked, this, [this] { openOrdering(std::nullopt); });

    connect(&state_, &PendingOrdersState::changed, this, &PendingOrdersScreen::refresh);
    connect(&state_.store(), &InventoryProvider::changed, this, &PendingOrdersScreen::refresh);
    connect(&state_, &PendingOrdersState::toast, this, &PendingOrdersScreen::toast);
    // A first refresh runs before the widget has a size; the chip fit check counts a zero width as
    // fitting.
    refresh();
}

void PendingOrdersScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Orders load on the first show only; later shows rely on the signals and the refresh button.
    if (refreshedOnce_) return;
    refreshedOnce_ = true;
    QPointer<PendingOrdersScreen> self(this);
    // Deferred to the event loop so the load starts after the page appears; the guard drops it if
    // the screen was deleted meanwhile.
    QTimer::singleShot(0, this, [self] {
        if (self) startDetached(self->state_.store().loadPreOrders(), QStringLiteral("Refresh failed:"));
    });
}

void PendingOrdersScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fab_->adjustSize();
    // 24 pixels in from the bottom-right corner, raised above the stack it floats over.
    fab_->move(width() - fab_->width() - 24, height() - fab_->height() - 24);
    fab_->raise();
    // Columns, scale and which create button shows all depend on the width, so every resize
    // redraws.
    refresh();
}

void PendingOrdersScreen::toast(const QString& message, bool isError) {
    AppAlert::showToast(this, message, {.isError = isError});
}

QRect PendingOrdersScreen::cardOf(const QString& orderNumber) const { return board_->cardRect(orderNumber); }

QRect PendingOrdersScreen::partOf(const QString& orderNumber, PendingOrderCardDelegate::Part part) const {
    return board_->partRect(orderNumber, part);
}

void PendingOrdersScreen::refresh() {
    const int w = width();
    // Wide screens show the header's create button, narrow ones the floating one.
    const bool wide = PendingOrdersState::isWide(w);
    create_->setVisible(wide);
    fab_->setVisible(!wide);
    storeName_->setText(state_.store().settings().storeName.toUpper());
    const double s = PendingOrdersState::scaleFor(w);
    for (auto* chip : chips_) {
        const QString status = chip->property("status").toString();
        const bool on = status == state_.statusFilter();
        chip->setChecked(on);
    }
    // Room for the chips and, when they do not fit, the bar that scrolls them.
    const QWidget* strip = chipScroll_->widget();
    // A zero width means no layout yet and counts as fitting, so no scroll bar room is reserved.
    const bool fits = strip->sizeHint().width() <= chipScroll_->viewport()->width() || chipScroll_->width() == 0;
    const int bar = fits ? 0 : chipScroll_->horizontalScrollBar()->sizeHint().height();
    // A fixed height holds the chips plus, when they overflow, the horizontal bar.
    chipScroll_->setFixedHeight(strip->sizeHint().height() + bar);

    const QList<PreOrder> shown = state_.shownOrders();
    if (shown.isEmpty()) {
        emptyText_->setText(state_.emptyText());
        emptyCreate_->setVisible(state_.emptyShowsCreateButton());
        // The empty page's text, and whether it offers a create button, come from the state for
        // the current filter and search.
        stack_->setCurrentIndex(0);
    } else {
        stack_->setCurrentIndex(1);
    }

    columns_ = PendingOrdersState::columnsFor(w);
    const bool compact = PendingOrdersState::isCompact(w);
    // Compact widths use margin 8, gaps 6 across and 8 down; others use 16 for all, each times s,
    // so s = 1.5 gives 24.
    board_->show(shown, columns_, int((compact ? 8 : 16) * s), int((compact ? 6 : 16) * s),
                 int((compact ? 8 : 16) * s), s);
}

void PendingOrdersScreen::onCardPart(const PreOrder& order, PendingOrderCardDelegate::Part part) {
    using Part = PendingOrderCardDelegate::Part;
    switch (part) {
    // The state's changed signal then re-runs refresh, which re-measures the folded card's row.
    case Part::head: state_.toggleCollapsed(order.orderBarcode); break;
    case Part::advance: startDetached(state_.advance(order), QStringLiteral("Status change failed:")); break;
    case Part::checkout: {
        state_.checkout(order);
        PageNavigator* nav = navigatorKey.currentState();
        if (!nav) break;
        // Every page above the first is closed before moving to the till.
        nav->popUntilFirst();
        // The till shows the order in its fulfilment mode: on the home screen's own page nothing
        // closed above, so the home screen changes to the till.
        QWidget* first = nav->currentPage();
        HomeScreen* home = qobject_cast<HomeScreen*>(first);
        // The home screen may be the first page itself or nested inside it.
        if (!home && first) home = first->findChild<HomeScreen*>();
        // Switches only when the home screen is not already on the till page.
        if (home && home->currentPageId() != QLatin1String("pos")) home->navigateToPage();
        break;
    }
    case Part::edit: openOrdering(order); break;
    case Part::cancel: confirmCancel(order); break;
    case Part::none: break;
    }
}

void PendingOrdersScreen::openOrdering(std::optional<PreOrder> order) {
    PageNavigator* nav = navigatorKey.currentState();
    // Without a navigator nothing opens; nullopt opens an empty new order.
    if (!nav) return;
    nav->push(new PreOrderScreen(std::move(order)));
}

void PendingOrdersScreen::confirmCancel(const PreOrder& order) {
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->addWidget(UiKit::label(QStringLiteral("CANCEL ORDER?"), QStringLiteral("heading"), content));
    v->addWidget(UiKit::label(
        QStringLiteral("This will permanently remove order %1. Continue?").arg(order.orderBarcode),
        QStringLiteral("body"), content));
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* keep = UiKit::button(QStringLiteral("NO, KEEP IT"), QStringLiteral("text"), content);
    auto* yes = UiKit::button(QStringLiteral("YES, CANCEL"), QStringLiteral("danger"), content);
    row->addWidget(keep);
    row->addWidget(yes);
    v->addLayout(row);
    AppDialog* dialog = AppDialog::show(this, content, {.maxWidth = 420});
    // The connection's context is the dialog, so it goes when the dialog does.
    connect(keep, &QPushButton::clicked, dialog, [dialog] { dialog->done(); });
    // The guard turns null if the dialog closes while the cancel is still running.
    QPointer<AppDialog> guard(dialog);
    connect(yes, &QPushButton::clicked, this, [this, guard, order] {
        auto run = [](QPointer<PendingOrdersScreen> self, QPointer<AppDialog> dialog, PendingOrdersState* state,
                      PreOrder order) -> QCoro::Task<> {
            QCoro::Task<bool> cancelling = state->cancel(order);
            const bool closes = co_await std::move(cancelling);
            // The dialog closes only when the cancel returns true and both the screen and the
            // dialog still exist; on false it stays open.
            if (self && dialog && closes) dialog->done();
        };
        // this becomes a QPointer at the call, so the coroutine can check the screen after its
        // await.
        startDetached(run(this, guard, &state_, order), QStringLiteral("Cancel failed:"));
    });
}
