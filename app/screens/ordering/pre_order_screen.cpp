/*
 * Runs the pre-order screen. The catalogue is a wrapping grid of till items, painted by a delegate
 * that caches each card as a pixmap. Around it are search, scan and category chips, and dialogs
 * for quantity, weighing, line removal and member choice. PreOrderScreenState holds the order; the
 * screen listens to its signals and to InventoryProvider::changed, then refreshes the catalogue,
 * the chips and the two cart panels. PreOrderSubmission calls back into the screen for the phone
 * prompt and the M-Pesa and success dialogs. Global key presses reach the state through a
 * registered hook, tagged with whether a dialog or a text field has focus.
 */
#include "screens/ordering/pre_order_screen.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/key_hook_registry.h"
#include "providers/devices/printer_test_provider.h"
#include "providers/devices/scale_test_provider.h"
#include "providers/ordering/ordering_weighing_state.h"
#include "providers/store/inventory_provider.h"
#include "screens/ordering/ordering_top_bar.h"
#include "screens/till/quick_expense_dialog.h"
#include "services/cloud/mpesa_service.h"
#include "support/async.h"
#include "support/clock.h"
#include "support/number_text.h"
#include "support/paged_rows.h"
#include "support/typed_number.h"
#include "widgets/app_alert.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text_field.h"
#include "widgets/camera_scanner_sheet.h"
#include "widgets/item_image_cache.h"
#include "widgets/literal_text.h"
#include "widgets/look.h"
#include "widgets/page_navigator.h"
#include "widgets/ui_kit.h"

// ---- Catalogue ----

QVariant OrderCatalogueModel::data(const QModelIndex& index, int role) const {
    // Rows past the end and every role other than display and accessible text give an empty
    // variant. The delegate reads the Item itself through item() rather than through this data.
    if (!index.isValid() || index.row() >= items_.size()) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return items_.at(index.row()).name;
    return {};
}

// Merges a freshly loaded page into the shown rows, keeping only items with isPosItem set. Rows
// with the same id in the same position are updated in place. New trailing items are appended, and
// any other difference resets the model. For example, with rows [A,B,C] and POS items A, changed
// B, C, D, row 1 gets dataChanged and D is inserted as row 3. A page giving only A, C breaks at
// row 1 on the id check and resets.
void OrderCatalogueModel::showTillItemsOf(const QList<Item>& page) {
    // Walked in place: a copy of thousands of loaded items would cost a frame on each next page.
    int row = 0;
    int first = -1, last = -1;
    // An empty model never counts as continuing, so the first page always goes through the reset
    // branch, not through an insert.
    bool continues = !items_.isEmpty();
    QList<const Item*> added;
    for (const Item& item : page) {
        if (!item.isPosItem) continue;
        if (row < items_.size()) {
            if (items_.at(row).id != item.id) {
                continues = false;
                break;
            }
            if (!(items_.at(row) == item)) {
                items_[row] = item;
                if (first < 0) first = row;
                last = row;
            }
        } else {
            // Holds pointers into page, so they are only used before this call returns.
            added << &item;
        }
        ++row;
    }
    // A reset is needed when an id moved, or when the page now has fewer POS items than are shown,
    // which would leave stale trailing rows.
    if (!continues || row < items_.size()) {
        QList<Item> shown;
        for (const Item& item : page)
            if (item.isPosItem) shown << item;
        // An identical list skips the reset, so views keep their selection and scroll position.
        if (shown == items_) return;
        beginResetModel();
        items_ = std::move(shown);
        endResetModel();
        return;
    }
    // One signal covers the whole span from the first changed row to the last, unchanged rows in
    // between included.
    if (first >= 0) emit dataChanged(index(first), index(last));
    if (!added.isEmpty()) {
        // The new rows start at the old end. With 3 rows and 2 added, the inserted range is rows 3
        // to 4.
        beginInsertRows({}, items_.size(), items_.size() + added.size() - 1);
        reserveForAppendedPages(items_);
        for (const Item* item : added) items_.append(*item);
        endInsertRows();
    }
}

OrderProductDelegate::OrderProductDelegate(InventoryProvider& store, QObject* parent)
    : QStyledItemDelegate(parent), store_(store) {}

// The static_cast relies on this delegate only being set on views showing an OrderCatalogueModel.
void OrderProductDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = static_cast<const OrderCatalogueModel*>(index.model());
    const Item& item = model->item(index.row());
    const auto card = OrderProductCard::of(item, store_.categories(), store_);
    const ColourRoles& r = Look::roles();
    const QString path = item.imagePath.value_or(QString());
    // Matches the picture width in paintCard, where the cell is inset 5 units on each side: 10
    // units in total.
    const int pictureWidth = int(option.rect.width() - 10 * scale_);
    const auto picture = path.isEmpty() ? std::nullopt : ItemImageCache::instance().get(path, pictureWidth);

    // A card is drawn once for what it shows and kept: scrolling only copies it.
    const QSize size = option.rect.size();
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    // The stamp hashes everything the drawing depends on: the card's texts and flags, the loaded
    // picture's cacheKey, the size, the scale, the wide flag, the device pixel ratio, the theme
    // colours and the font. A change to any of these finds no cached card and draws a fresh one.
    const size_t stamp = qHashMulti(
        0, item.id.value_or(0), item.name, card.categoryName, card.priceText, card.offerText.value_or(QString()),
        card.stockBadge.value_or(QString()), card.reservedLine.value_or(QString()), card.available, card.onOffer,
        picture ? picture->cacheKey() : 0, size.width(), size.height(), scale_, wide_, dpr, r.dark,
        r.raisedCard.rgba(), r.page.rgba(), r.text.rgba(), r.muted.rgba(), r.primaryText.rgba(), r.danger.rgba(),
        r.divider.rgba(), r.success.rgba(), r.onSuccess.rgba(), r.scrim.rgba(), r.onDanger.rgba(), r.pageSolid.rgba(),
        option.font.key());
    QPixmap* drawn = cards_.object(stamp);
    if (!drawn) {
        // Sized in device pixels and tagged with the ratio, so painting uses logical coordinates.
        // A 200×270 cell at ratio 2 gets a 400×540 pixmap.
        drawn = new QPixmap(size * dpr);
        drawn->setDevicePixelRatio(dpr);
        // On a solid page the card is kept on that colour: an opaque card is copied, not blended.
        drawn->fill(r.page.alpha() == 255 ? r.page : ColourRole::withAlpha(r.page, 0));
        QPainter cardPainter(&*drawn);
        paintCard(&cardPainter, QRectF(QPointF(0, 0), QSizeF(size)), item, card, picture, option.font);
        cardPainter.end();
        cards_.insert(stamp, drawn);
    }
    p->drawPixmap(option.rect.topLeft(), *drawn);
}

// Lays the card out inside a cell inset 5 units from the rect, with the lower 74 units for text
// and the rest for the picture. With scale 1 and a 200×270 rect, the cell is 190×260 and the
// picture area is 190×186.
void OrderProductDelegate::paintCard(QPainter* p, const QRectF& rect, const Item& item, const OrderProductCard& card,
                                     const std::optional<QPixmap>& pix, const QFont& baseFont) const {
    const ColourRoles& r = Look::roles();
    const double u = scale_;
    const QRectF cell = rect.adjusted(5 * u, 5 * u, -5 * u, -5 * u);
    const double bottomHeight = 74 * u;
    const QRectF picture(cell.left(), cell.top(), cell.width(), cell.height() - bottomHeight);
    const bool hasPicture = pix && !pix->isNull();
    // The rounded card with its picture clipped in is shared by every card without a picture.
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    // The frame key leaves out the texts. Every card of one size and availability whose picture
    // has cacheKey 0 (no picture) shares a single cached frame with the placeholder drawn in.
    const size_t frameKey = qHashMulti(0, rect.width(), rect.height(), u, dpr, card.available,
                                       hasPicture ? pix->cacheKey() : 0, r.page.rgba(), r.raisedCard.rgba(),
                                       r.danger.rgba(), r.divider.rgba());
    QPixmap* frame = frames_.object(frameKey);
    if (!frame) {
        // toSize truncates fractional device sizes.
        frame = new QPixmap((rect.size() * dpr).toSize());
        frame->setDevicePixelRatio(dpr);
        frame->fill(Qt::transparent);
        QPainter f(frame);
        f.setRenderHint(QPainter::Antialiasing);
        QPainterPath outline;
        outline.addRoundedRect(cell, 16 * u, 16 * u);
        // Unavailable cards get the danger colour at 12% laid over the raised card colour.
        f.fillPath(outline, card.available ? r.raisedCard
                                           : ColourRole::over(ColourRole::withAlpha(r.danger, 0.12), r.raisedCard));
        f.setPen(QPen(r.divider, 1));
        f.drawPath(outline);
        f.setClipPath(outline);
        // The clip set from the outline trims the picture to the card's rounded corners.
        if (hasPicture)
            f.drawPixmap(picture.toRect(), *pix);
        else
            f.drawPixmap(picture.toRect(),
                         ItemImageCache::placeholder(picture.size().toSize(), r.page.lightness() < 128));
        f.end();
        frames_.insert(frameKey, frame);
    }
    // The frame is copied first and the text, badges and veil are drawn over it. save/restore
    // keeps the pen, brush and font changes below off the caller's painter.
    p->save();
    p->drawPixmap(rect.topLeft(), *frame);
    p->setRenderHint(QPainter::Antialiasing);

    QFont font = baseFont;
    font.setPixelSize(int(11 * u));
    font.setBold(true);
    p->setFont(font);
    // Badge padding is 6 by 3 pixels and is not scaled by the unit. With right set, the badge's
    // right edge sits at at.x(), so the badge grows leftwards from the picture's right side.
    auto badge = [&](const QPointF& at, const QString& text, const QColor& fill, const QColor& ink, bool right) {
        const QRectF box = QFontMetricsF(font).boundingRect(text).adjusted(-6, -3, 6, 3);
        QRectF placed(at, box.size());
        if (right) placed.moveRight(at.x());
        p->setPen(Qt::NoPen);
        p->setBrush(fill);
        p->drawRoundedRect(placed, 6, 6);
        p->setPen(ink);
        p->drawText(placed, Qt::AlignCenter, text);
        return placed;
    };
    // The offer badge goes at the picture's top right and the stock badge at its top left. The
    // reserved line only shows when there is also a stock badge, joined after two spaces.
    if (card.onOffer) badge({picture.right() - 6, picture.top() + 6}, QStringLiteral("OFFER"), r.success, r.onSuccess, true);
    if (card.stockBadge) {
        QString text = *card.stockBadge;
        if (card.reservedLine) text += QStringLiteral("  ") + *card.reservedLine;
        badge({picture.left() + 6, picture.top() + 6}, text, r.text, r.pageSolid, false);
    }
    // The veil and its text cover only the picture area, so the name and price below stay
    // readable.
    if (!card.available) {
        // The veil keeps the card's rounded corners; the words take the ink that shows on it in
        // either theme.
        QPainterPath outline;
        outline.addRoundedRect(cell, 16 * u, 16 * u);
        p->save();
        p->setClipPath(outline);
        p->fillRect(picture, ColourRole::withAlpha(r.scrim, 0.6));
        p->restore();
        p->setPen(ColourRole::textOn(r.scrim));
        p->drawText(picture, Qt::AlignCenter, QStringLiteral("NOT AVAILABLE"));
    }

    // The text area is the bottom 74 units less 6 units above and below: 62 units. These hold a
    // name row of 18, a category row of 16 starting at +18, and a price box of 28 starting at +34.
    const QRectF text = cell.adjusted(10 * u, cell.height() - bottomHeight + 6 * u, -10 * u, -6 * u);
    // The name is bold, 14 units on the wide layout and 13 otherwise, and elided on the right to
    // the text width.
    font.setPixelSize(int((wide_ ? 14 : 13) * u));
    p->setFont(font);
    p->setPen(r.text);
    p->drawText(QRectF(text.left(), text.top(), text.width(), 18 * u), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetricsF(font).elidedText(item.name, Qt::ElideRight, text.width()));
    font.setBold(false);
    font.setPixelSize(int(11 * u));
    p->setFont(font);
    p->setPen(r.muted);
    p->drawText(QRectF(text.left(), text.top() + 18 * u, text.width(), 16 * u), Qt::AlignLeft | Qt::AlignVCenter,
                card.categoryName);
    font.setBold(true);
    font.setPixelSize(int(12 * u));
    p->setFont(font);
    // The price box leaves 24 units on the right for the 20-unit plus sign.
    const QRectF priceBox(text.left(), text.top() + 34 * u, text.width() - 24 * u, 28 * u);
    // With an offer, the original price is struck through at the top in the danger colour and the
    // offer price sits at the bottom. Without one, the price is centred vertically.
    if (card.offerText) {
        QFont struck = font;
        struck.setStrikeOut(true);
        struck.setBold(false);
        struck.setPixelSize(int(10 * u));
        p->setFont(struck);
        p->setPen(r.danger);
        p->drawText(priceBox, Qt::AlignLeft | Qt::AlignTop, card.priceText);
        p->setFont(font);
        p->setPen(r.primaryText);
        p->drawText(priceBox, Qt::AlignLeft | Qt::AlignBottom, *card.offerText);
    } else {
        p->setPen(r.primaryText);
        p->drawText(priceBox, Qt::AlignLeft | Qt::AlignVCenter, card.priceText);
    }
    p->setPen(QPen(r.primaryText, 1.5));
    p->setBrush(Qt::NoBrush);
    // The plus sign is a circle with a 20-unit diameter at the text area's right edge, centred on
    // the price box, with arms of 5 units each way.
    const QRectF plus(text.right() - 20 * u, priceBox.center().y() - 10 * u, 20 * u, 20 * u);
    p->drawEllipse(plus);
    p->drawLine(QPointF(plus.center().x() - 5 * u, plus.center().y()), QPointF(plus.center().x() + 5 * u, plus.center().y()));
    p->drawLine(QPointF(plus.center().x(), plus.center().y() - 5 * u), QPointF(plus.center().x(), plus.center().y() + 5 * u));
    p->restore();
}

// ---- Screen ----

namespace {

// Labels get the "heading" kind, which the dialog titles use.
QLabel* heading(const QString& text, QWidget* parent) { return UiKit::label(text, QStringLiteral("heading"), parent); }

// A dialog body with a title, its rows and a right-aligned row of actions.
struct DialogBody {
    // content must stay declared before rows, since rows is built on it during member
    // initialisation. content has no parent here; each caller hands it to an AppDialog.
    QWidget* content = new QWidget;
    QVBoxLayout* rows = new QVBoxLayout(content);
    QHBoxLayout* actions = nullptr;
    explicit DialogBody(const QString& title) {
        rows->setSpacing(10);
        if (!title.isEmpty()) rows->addWidget(heading(title, content));
    }
    // The first call adds the actions row, with a leading stretch that right-aligns the buttons,
    // below whatever rows exist at that moment. Callers therefore add all rows before the first
    // action.
    QPushButton* action(const QString& text, const QString& kind) {
        if (!actions) {
            actions = new QHBoxLayout;
            actions->addStretch();
            rows->addLayout(actions);
        }
        auto* b = UiKit::button(text, kind, content);
        actions->addWidget(b);
        return b;
    }
};

}  // namespace

// pushed_ is true when the screen is built without a parent, the case where it was pushed as a
// page. showSuccess uses it to decide between popping the page and resetting for another order.
PreOrderScreen::PreOrderScreen(std::optional<PreOrder> existingOrder, QWidget* parent)
    : QWidget(parent), pushed_(parent == nullptr) {
    InventoryProvider& store = InventoryProvider::instance();
    state_ = std::make_unique<PreOrderScreenState>(store, std::move(existingOrder));
    // The submission takes the state and this screen, so the state is created first. The ticket
    // printer forwards to the printer provider.
    submission_ = std::make_unique<PreOrderSubmission>(*state_, *this, MpesaService::instance());
    submission_->setTicketPrinter([](std::optional<QString> cashier, PreOrder order, QString storeName) {
        return PrinterTestProvider::instance().printPreOrderTicket(std::move(cashier), std::move(order),
                                                                   std::move(storeName));
    });
    setObjectName(QStringLiteral("preOrderScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    Look::setKind(this, QStringLiteral("page"));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    topBar_ = new OrderingTopBar(*state_, pushed_, this);
    // Back pops the current navigator, if there is one.
    connect(topBar_, &OrderingTopBar::backRequested, this, [] {
        if (PageNavigator* nav = navigatorKey.currentState()) nav->pop();
    });
    connect(topBar_, &OrderingTopBar::memberRequested, this, &PreOrderScreen::askForMember);
    root->addWidget(topBar_);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    auto* left = new QVBoxLayout;
    left->setContentsMargins(10, 10, 10, 0);

    AppTextFieldParams sp;
    sp.controller = &state_->searchController();
    sp.decoration.hintText = QStringLiteral("Search products...");
    // Each keystroke goes to the state. Enter runs submitSearch as a detached task whose failures
    // are reported under "Search failed:".
    sp.onChanged = [this](const QString& text) { state_->onSearchChanged(text); };
    sp.onSubmitted = [this](const QString& text) {
        startDetached(state_->submitSearch(text), QStringLiteral("Search failed:"));
    };
    search_ = new AppTextField(sp, this);
    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(search_, 1);
    auto* scan = UiKit::button(QStringLiteral("SCAN"), QStringLiteral("outlined"), this);
    // Clearing focus first means onKey sees no text field focused, so keystrokes from a hardware
    // scanner go to the state's buffer instead of into the search field. The camera callback holds
    // a QPointer and does nothing if the screen is gone by the time a code arrives.
    connect(scan, &QPushButton::clicked, this, [this] {
        if (QWidget* f = QApplication::focusWidget()) f->clearFocus();
        if (state_->store().settings().barcodeScannerType == BarcodeScannerType::camera) {
            QPointer<PreOrderScreen> self(this);
            CameraScannerSheet::open(this, [self](const QString& code) {
                if (self) startDetached(self->state_->_processScannedBarcode(code), QStringLiteral("Scan failed:"));
            });
        } else {
            AppAlert::showToast(this, QStringLiteral("Hardware scanner ready. Focus cleared."), {.isSuccess = false});
        }
    });
    searchRow->addWidget(scan);
    left->addLayout(searchRow);

    // A single-row strip of chips, 48 pixels high with no vertical scroll bar, that scrolls
    // sideways when the categories overflow.
    auto* chipScroll = new QScrollArea(this);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setWidgetResizable(true);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setFixedHeight(48);
    chipRow_ = new QWidget(chipScroll);
    auto* cl = new QHBoxLayout(chipRow_);
    cl->setContentsMargins(0, 4, 0, 4);
    chipScroll->setWidget(chipRow_);
    left->addWidget(chipScroll);

    model_ = new OrderCatalogueModel(this);
    delegate_ = new OrderProductDelegate(store, this);
    grid_ = new QListView(this);
    grid_->setObjectName(QStringLiteral("orderCatalogue"));
    // A wrapping list of uniform cells: appended pages are laid out in batches of rows, not item by
    // item as in the icon mode.
    grid_->setViewMode(QListView::ListMode);
    grid_->setFlow(QListView::LeftToRight);
    grid_->setWrapping(true);
    grid_->setResizeMode(QListView::Adjust);
    grid_->setMovement(QListView::Static);
    grid_->setUniformItemSizes(true);
    grid_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    grid_->setFrameShape(QFrame::NoFrame);
    grid_->setModel(model_);
    grid_->setItemDelegate(delegate_);
    Look::setKind(grid_, QStringLiteral("transparent"));
    connect(grid_, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) tapItem(model_->item(index.row()));
    });
    // Every scroll move hands the state the position and the current maximum.
    connect(grid_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        state_->_onCatalogScroll(value, grid_->verticalScrollBar()->maximum());
    });
    // When a picture finishes loading, the viewport repaints. That card's stamp then includes the
    // picture's cacheKey, so it is drawn anew with the picture.
    connect(&ItemImageCache::instance(), &ItemImageCache::ready, grid_->viewport(), qOverload<>(&QWidget::update));
    left->addWidget(grid_, 1);
    // The grid and this label share the stretch; refreshCatalogue shows exactly one of them.
    empty_ = UiKit::label(QStringLiteral("No items match your search"), QStringLiteral("muted"), this);
    empty_->setAlignment(Qt::AlignCenter);
    left->addWidget(empty_, 1);
    // 70 pixels under the grid on the narrow layout, slightly taller than the 60-pixel header of
    // the collapsed bottom cart, so the last row of cards is not hidden behind it.
    bottomRoom_ = new QWidget(this);  // room for the bottom cart's header
    bottomRoom_->setFixedHeight(70);
    left->addWidget(bottomRoom_);
    body->addLayout(left, 1);

    // Fixed at 380 pixels, the same width relayout subtracts from the grid's space on the wide
    // layout.
    sideCart_ = new OrderCartPanel(*this, false, this);
    sideCart_->setFixedWidth(380);
    body->addWidget(sideCart_);
    root->addLayout(body, 1);

    // The bottom cart is not in any layout. placeBottomCart positions it over the page with
    // setGeometry.
    bottomCart_ = new OrderCartPanel(*this, true, this);

    connect(state_.get(), &PreOrderScreenState::toast, this, &PreOrderScreen::showToast);
    connect(state_.get(), &PreOrderScreenState::infoToast, this,
            [this](const QString& m) { AppAlert::showToast(this, m, {.isSuccess = false}); });
    connect(state_.get(), &PreOrderScreenState::weighingRequested, this, &PreOrderScreen::openWeighing);
    // cartChanged and changed are handled the same way: both panels rebuild and the bottom cart
    // moves to match the cart and its expanded state.
    connect(state_.get(), &PreOrderScreenState::cartChanged, this, [this] {
        sideCart_->refresh();
        bottomCart_->refresh();
        placeBottomCart();
    });
    connect(state_.get(), &PreOrderScreenState::changed, this, [this] {
        sideCart_->refresh();
        bottomCart_->refresh();
        placeBottomCart();
    });
    // Any change in the store reloads the catalogue rows and brings the chips in line with the
    // categories.
    connect(&store, &InventoryProvider::changed, this, [this] {
        refreshCatalogue();
        rebuildChips();
    });

    // The hook reports a key as handled only while the screen exists and the state handled it. The
    // destructor removes the hook.
    keyHook_ = KeyHookRegistry::instance().addHook([self = QPointer<PreOrderScreen>(this)](const KeyPress& e) {
        return self && self->onKey(e.key, e.text, e.isDown, e.isRepeat);
    });
    // The catalogue, chips and cell sizes are built once here, before the first resize arrives.
    refreshCatalogue();
    rebuildChips();
    relayout();
}

PreOrderScreen::~PreOrderScreen() {
    // alive_ is cleared before the hook is removed.
    alive_ = false;
    KeyHookRegistry::instance().removeHook(keyHook_);
}

// Runs once, on the first show only. The zero-delay timer defers applyFirstFrame until control
// returns to the event loop, after the show is handled. The QPointer skips the call if the screen
// is deleted before then.
void PreOrderScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (firstShown_) return;
    firstShown_ = true;
    QPointer<PreOrderScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->state_->applyFirstFrame();
    });
}

// Turns a raw key press into the scanner buffer's event: released keys are Up, held keys Repeat,
// others Down, timed by the shared clock. The screen counts as current only while visible with no
// visible AppDialog anywhere in its window. Any focused line edit, plain text edit or text edit
// marks a text field as focused.
bool PreOrderScreen::onKey(int key, const QString& text, bool isDown, bool isRepeat) {
    ScannerInputBuffer::KeyEvent event;
    event.action = !isDown ? ScannerInputBuffer::KeyAction::Up
                   : isRepeat ? ScannerInputBuffer::KeyAction::Repeat
                              : ScannerInputBuffer::KeyAction::Down;
    event.key = key;
    event.text = text;
    event.at = Clock::instance().now();
    ScannerInputBuffer::Context context;
    bool dialogOpen = false;
    if (QWidget* w = window())
        for (auto* d : w->findChildren<AppDialog*>())
            if (d->isVisible()) dialogOpen = true;
    context.screenIsCurrent = isVisible() && !dialogOpen;
    QWidget* focus = QApplication::focusWidget();
    context.textFieldFocused =
        qobject_cast<QLineEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QTextEdit*>(focus);
    return state_->_handleGlobalKeyEvent(event, context);
}


// The scroll value is saved and restored around the update, because a model reset would otherwise
// move the grid back to the top.
void PreOrderScreen::refreshCatalogue() {
    const int value = grid_->verticalScrollBar()->value();
    model_->showTillItemsOf(state_->store().items());
    grid_->verticalScrollBar()->setValue(value);
    const bool none = model_->rowCount() == 0;
    grid_->setVisible(!none);
    empty_->setVisible(none);
}

// Chips are recreated only when the count changes: one "All Items" chip plus one per category, so
// 4 categories give 5 chips. Otherwise the existing chips get their texts and checked states
// updated in place, which is how renamed categories show without a rebuild. Taking every layout
// item also removes the old trailing stretch.
void PreOrderScreen::rebuildChips() {
    const auto& categories = state_->store().categories();
    auto* layout = static_cast<QHBoxLayout*>(chipRow_->layout());
    const int wanted = int(categories.size()) + 1;
    if (chips_.size() != wanted) {
        qDeleteAll(chips_);
        chips_.clear();
        while (QLayoutItem* item = layout->takeAt(0)) delete item;
        // The till's category chips: their text keeps its weight when checked, so none is cut.
        const auto chipOf = [this](const QString& text) {
            auto* chip = UiKit::chip(text, chipRow_);
            Look::setKind(chip, QStringLiteral("category-chip"));
            chip->setFixedHeight(30);
            chip->setCursor(Qt::PointingHandCursor);
            return chip;
        };
        auto* all = chipOf(QStringLiteral("All Items"));
        connect(all, &QPushButton::clicked, this, [this] { state_->selectCategory(std::nullopt); });
        chips_ << all;
        layout->addWidget(all);
        for (const auto& category : categories) {
            auto* chip = chipOf(category.name);
            const auto id = category.id;
            connect(chip, &QPushButton::clicked, this, [this, id] { state_->selectCategory(id); });
            chips_ << chip;
            layout->addWidget(chip);
        }
        layout->addStretch();
    }
    // "All Items" is checked exactly when no category is selected.
    chips_[0]->setChecked(!state_->selectedCategoryId());
    // Chip i shows category i − 1. The bound on both sizes stops at the shorter list.
    for (int i = 1; i < chips_.size() && i - 1 < categories.size(); ++i) {
        chips_[i]->setText(literalText(categories[i - 1].name));
        chips_[i]->setChecked(state_->selectedCategoryId() && categories[i - 1].id == *state_->selectedCategoryId());
    }
}

// The wide flag decides which cart is shown. A non-positive posUiScale falls back to 1. Cell width
// is the usable width over the column count, with a minimum of 200 for the usable width. For
// example, a wide screen 1280 pixels across with 4 columns at scale 1 has 1280 − 380 − 20 − 16 =
// 864 pixels, so cells are 216 wide and 216 / 0.75 = 288 tall.
void PreOrderScreen::relayout() {
    const auto& settings = state_->store().settings();
    wide_ = PreOrderScreenState::isWideLayout(width(), settings.useExtractableCartOnWideScreen);
    const bool tablet = PreOrderScreenState::isTablet(width(), height());
    sideCart_->setVisible(wide_);
    bottomCart_->setVisible(!wide_);
    const double u = settings.posUiScale > 0 ? settings.posUiScale : 1.0;
    const int columns = PreOrderScreenState::gridColumns(settings.posGridCount, u, wide_, tablet);
    // From the screen's width: the grid's own width is not laid out yet during a resize.
    const int available = std::max(200, width() - (wide_ ? 380 : 0) - 20 - 16);
    const int cellWidth = available / columns;
    // A larger scale raises the ratio and so shortens each cell: at scale 1.2 on the wide layout
    // the ratio is 0.9, and a 216-wide cell is 240 tall.
    const double ratio = (wide_ ? 0.75 : 0.72) * u;
    // The delegate and the grid get the same size so the drawn cards fill the grid cells.
    // doItemsLayout lays the cells out again at once.
    delegate_->setCell(QSize(cellWidth, int(cellWidth / ratio)), u, wide_);
    grid_->setGridSize(QSize(cellWidth, int(cellWidth / ratio)));
    grid_->doItemsLayout();
    bottomRoom_->setVisible(!wide_);
    placeBottomCart();
}

// Used on the narrow layout only. The panel is always 70% of the screen's height, and only its top
// moves. At a height of 800 it is 560 tall: an empty cart sits at 800, fully below the screen; a
// collapsed one at 740, showing its 60-pixel header; an expanded one at 240. raise keeps it above
// the grid.
void PreOrderScreen::placeBottomCart() {
    if (wide_) return;
    const int h = int(height() * 0.7);
    int top = height();
    if (!state_->cart().isEmpty()) top = state_->isCartExpanded() ? height() - h : height() - 60;
    bottomCart_->setGeometry(0, top, width(), h);
    bottomCart_->raise();
}

void PreOrderScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

// Availability comes from the same OrderProductCard the delegate paints, so a card shown as not
// available always gives the brief out-of-stock toast. Weighted items open the weighing dialog and
// the rest the quantity dialog.
void PreOrderScreen::tapItem(const Item& item) {
    const auto card = OrderProductCard::of(item, state_->store().categories(), state_->store());
    if (!card.available) {
        AppAlert::showToast(this, QStringLiteral("Out of Stock: ") + item.name, {.durationMs = 800, .isError = true});
        return;
    }
    if (item.isWeighted)
        openWeighing(item);
    else
        openQuantity(item);
}

void PreOrderScreen::openQuantity(const Item& item) {
    InventoryProvider& store = state_->store();
    DialogBody d(item.name.toUpper());
    // The offer price, when there is one, is the unit price shown and used for the estimate.
    const double unitPrice = item.offerPrice.value_or(item.price);
    d.rows->addWidget(UiKit::label(QStringLiteral("KSh ") + store.formatMoney(unitPrice) + QStringLiteral(" per pc"),
                                   QStringLiteral("primary"), d.content));
    AppTextFieldParams qp;
    qp.decoration.labelText = QStringLiteral("Enter Quantity");
    qp.keyboardType = TextInputType::numberWithOptions(false, true);
    qp.number = TypedNumber::quantity;
    qp.textAlign = Qt::AlignCenter;
    auto* qty = new AppTextField(qp, d.content);
    qty->controller()->setText(QStringLiteral("1"));
    d.rows->addWidget(qty);
    AppTextField* price = nullptr;
    // Service items also get an editable unit price, filled with the current one. Other items pass
    // no custom price to the cart.
    if (item.isService) {
        AppTextFieldParams pp;
        pp.decoration.labelText = QStringLiteral("Unit Price");
        pp.decoration.prefixText = QStringLiteral("KSh ");
        pp.number = TypedNumber::money;
        price = new AppTextField(pp, d.content);
        price->controller()->setText(numberText(unitPrice));
        d.rows->addWidget(price);
    }
    auto* estimate = UiKit::label(QString(), QStringLiteral("heading"), d.content);
    d.rows->addWidget(UiKit::label(QStringLiteral("ESTIMATED TOTAL"), QStringLiteral("muted"), d.content));
    d.rows->addWidget(estimate);
    // Text that cannot be read counts as 0 in the estimate. With quantity 2.5 at a unit price of
    // 120, the estimate shows 300.
    auto update = [=, &store] {
        const double q = TypedNumber::read(qty->controller()->text(), TypedNumber::quantity).value_or(0);
        const double p = price ? TypedNumber::read(price->controller()->text(), TypedNumber::money).value_or(0) : unitPrice;
        estimate->setText(QStringLiteral("KSh ") + store.formatMoney(q * p));
    };
    update();
    // d.content is the connection's context, so updates stop once the dialog's content is gone.
    connect(qty->controller(), &TextEditingController::changed, d.content, update);
    if (price) connect(price->controller(), &TextEditingController::changed, d.content, update);
    auto* cancel = d.action(QStringLiteral("CANCEL"), QStringLiteral("text"));
    auto* add = d.action(QStringLiteral("ADD TO ORDER"), QStringLiteral("primary"));
    // Taps outside do not close this dialog; only its buttons do.
    AppDialog* dialog = AppDialog::show(this, d.content, {.barrierDismissible = false, .maxWidth = 400});
    connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->done(); });
    connect(add, &QPushButton::clicked, dialog, [this, dialog, qty, price, item] {
        const double q = TypedNumber::read(qty->controller()->text(), TypedNumber::quantity).value_or(1);
        std::optional<double> custom;
        if (price) custom = TypedNumber::read(price->controller()->text(), TypedNumber::money);
        // A quantity of "0" or anything at or below zero keeps the dialog open with nothing added.
        if (qty->controller()->text().trimmed() == QLatin1String("0") || q <= 0) return;
        state_->_addToCart(item, q, custom);
        dialog->done();
    });
}

void PreOrderScreen::openWeighing(const Item& item) {
    InventoryProvider& store = state_->store();
    // The weighing state is shared by the lambdas below, so it lives as long as the dialog's
    // connections hold it.
    auto weighing = std::make_shared<OrderingWeighingState>(*state_, item, store.settings().isScaleEnabledInPreOrder,
                                                            &ScaleTestProvider::instance());
    DialogBody d(item.name.toUpper());
    d.rows->addWidget(UiKit::label(weighing->unitPriceText(), QStringLiteral("primary"), d.content));
    QLabel* reading = nullptr;
    // With the scale in use, a large reading label replaces the weight field. Without it, the
    // typed weight is fed to the display on each change.
    if (weighing->usesScale()) {
        reading = UiKit::label(QString(), QStringLiteral("notice-neutral"), d.content);
        reading->setAlignment(Qt::AlignCenter);
        Look::setFont(reading, 28, true);
        d.rows->addWidget(reading);
    } else {
        AppTextFieldParams wp;
        wp.controller = &weighing->weightController();
        wp.decoration.labelText = QStringLiteral("Enter Weight (kg)");
        wp.keyboardType = TextInputType::numberWithOptions(false, true);
        wp.number = TypedNumber::quantity;
        wp.textAlign = Qt::AlignCenter;
        wp.autofocus = true;
        wp.onChanged = [weighing](const QString&) { weighing->feedDisplay(); };
        d.rows->addWidget(new AppTextField(wp, d.content));
    }
    if (item.isService) {
        AppTextFieldParams pp;
        pp.controller = &weighing->priceController();
        pp.decoration.labelText = QStringLiteral("Unit Price");
        pp.decoration.prefixText = QStringLiteral("KSh ");
        pp.number = TypedNumber::money;
        d.rows->addWidget(new AppTextField(pp, d.content));
    }
    // ZERO and TARE run on the scale provider as detached tasks. LABEL appears only when the
    // weighing state allows it.
    if (weighing->usesScale()) {
        auto* row = new QHBoxLayout;
        auto* zero = UiKit::button(QStringLiteral("ZERO"), QStringLiteral("outlined"), d.content);
        auto* tare = UiKit::button(QStringLiteral("TARE"), QStringLiteral("outlined"), d.content);
        connect(zero, &QPushButton::clicked, d.content, [] { startDetached(ScaleTestProvider::instance().zero()); });
        connect(tare, &QPushButton::clicked, d.content, [] { startDetached(ScaleTestProvider::instance().tare()); });
        row->addWidget(zero);
        row->addWidget(tare);
        if (weighing->showsLabelButton()) {
            auto* label = UiKit::button(QStringLiteral("LABEL"), QStringLiteral("outlined"), d.content);
            connect(label, &QPushButton::clicked, d.content, [weighing] { weighing->printLabel(); });
            row->addWidget(label);
        }
        d.rows->addLayout(row);
    }
    d.rows->addWidget(UiKit::label(QStringLiteral("ESTIMATED TOTAL"), QStringLiteral("muted"), d.content));
    auto* estimate = UiKit::label(QString(), QStringLiteral("heading"), d.content);
    d.rows->addWidget(estimate);
    auto* cancel = d.action(QStringLiteral("CANCEL"), QStringLiteral("text"));
    auto* confirm = d.action(weighing->confirmText(), QStringLiteral("primary"));
    // Runs on every typed weight, price change and scale update. It shows the reading, styled as
    // success once stable, enables confirm only when the weighing can confirm, and styles it as
    // success for a stable scale reading.
    auto refresh = [=] {
        if (reading) {
            reading->setText(weighing->weightText());
            Look::setKind(reading, weighing->isStable() ? QStringLiteral("notice-success") : QStringLiteral("notice-neutral"));
        }
        estimate->setText(weighing->estimateText());
        confirm->setEnabled(weighing->canConfirm());
        Look::setKind(confirm, weighing->usesScale() && weighing->isStable() ? QStringLiteral("success")
                                                                              : QStringLiteral("primary"));
        weighing->feedDisplay();
    };
    refresh();
    connect(&weighing->weightController(), &TextEditingController::changed, d.content, refresh);
    connect(&weighing->priceController(), &TextEditingController::changed, d.content, refresh);
    connect(&ScaleTestProvider::instance(), &ScaleTestProvider::changed, d.content, refresh);
    AppDialog* dialog = AppDialog::show(this, d.content, {.barrierDismissible = false, .maxWidth = 400});
    // The weighing state is closed on either the dialog finishing or its destruction.
    connect(dialog, &QObject::destroyed, d.content, [weighing] { weighing->close(); });
    connect(dialog, &AppDialog::finished, this, [weighing](const QVariant&) { weighing->close(); });
    connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->done(); });
    connect(confirm, &QPushButton::clicked, dialog, [dialog, weighing] {
        // A failed confirm leaves the dialog open.
        if (weighing->confirm()) dialog->done();
    });
}

void PreOrderScreen::confirmRemoval(int index) {
    // The state decides whether a line can be voided. An empty result shows nothing.
    const auto removal = state_->_voidItem(index);
    if (!removal) return;
    DialogBody d(removal->title);
    d.rows->addWidget(UiKit::label(removal->text, QStringLiteral("body"), d.content));
    auto* keep = d.action(QStringLiteral("KEEP"), QStringLiteral("text"));
    auto* remove = d.action(QStringLiteral("REMOVE"), QStringLiteral("danger"));
    AppDialog* dialog = AppDialog::show(this, d.content, {.maxWidth = 400});
    connect(keep, &QPushButton::clicked, dialog, [dialog] { dialog->done(); });
    // The index comes from the state's removal details, not from the argument.
    const int at = removal->index;
    connect(remove, &QPushButton::clicked, dialog, [this, dialog, at] {
        state_->removeLine(at);
        dialog->done();
    });
}

// OrderingMemberDialog holds the search, suggestions and new-member logic, and this builds its
// widgets. The form is parented to the dialog content so it goes with the dialog. Suggestions show
// as phone and name separated by two spaces.
void PreOrderScreen::askForMember() {
    auto* form = new OrderingMemberDialog(*state_);
    DialogBody d(QStringLiteral("Member Selection"));
    form->setParent(d.content);
    AppTextFieldParams sp;
    sp.decoration.labelText = QStringLiteral("Search Member (Name or Phone)");
    sp.decoration.hintText = QStringLiteral("Type name or phone...");
    auto* search = new AppTextField(sp, d.content);
    d.rows->addWidget(search);
    auto* suggestions = new QListWidget(d.content);
    suggestions->setMaximumHeight(140);
    d.rows->addWidget(suggestions);
    auto* note = UiKit::label(QStringLiteral("NEW MEMBER: Auto-register by adding name below"),
                              QStringLiteral("notice-info"), d.content);
    d.rows->addWidget(note);
    AppTextFieldParams np;
    np.decoration.labelText = QStringLiteral("Full Name");
    np.onChanged = [form](const QString& t) { form->setNameText(t); };
    auto* name = new AppTextField(np, d.content);
    d.rows->addWidget(name);
    auto* channel = new QComboBox(d.content);
    channel->addItem(QStringLiteral("None"));
    for (const auto& c : form->inductionChannels()) channel->addItem(c.name);
    // Index 0 is "None" and clears the induction channel. Any other index passes that entry's
    // text.
    connect(channel, &QComboBox::currentIndexChanged, form, [form, channel](int i) {
        form->setInductionChannel(i <= 0 ? std::nullopt : std::optional<QString>(channel->itemText(i)));
    });
    d.rows->addWidget(channel);
    // The note, name and channel fields show only for a new member. The suggestion list hides when
    // empty.
    auto refresh = [=] {
        note->setVisible(form->isNewMember());
        name->setVisible(form->isNewMember());
        channel->setVisible(form->isNewMember());
        suggestions->clear();
        for (const auto& m : form->suggestions()) suggestions->addItem(m.phone + QStringLiteral("  ") + m.name);
        suggestions->setVisible(suggestions->count() > 0);
    };
    connect(search->controller(), &TextEditingController::changed, form,
            [form, search] { form->setSearchText(search->controller()->text()); });
    connect(form, &OrderingMemberDialog::changed, d.content, refresh);
    // The phone is the text before the first two-space separator. It picks the matching suggestion
    // and fills its name, then puts the phone in the search field.
    connect(suggestions, &QListWidget::itemClicked, form, [form, search, name](QListWidgetItem* item) {
        const QString phone = item->text().section(QStringLiteral("  "), 0, 0);
        for (const auto& m : form->suggestions())
            if (m.phone == phone) {
                form->chooseSuggestion(m);
                name->controller()->setText(m.name);
                break;
            }
        search->controller()->setText(phone);
    });
    connect(form, &OrderingMemberDialog::toast, this, &PreOrderScreen::showToast);
    refresh();
    auto* cancel = d.action(QStringLiteral("CANCEL"), QStringLiteral("text"));
    auto* select = d.action(QStringLiteral("SELECT MEMBER"), QStringLiteral("primary"));
    AppDialog* dialog = AppDialog::show(this, d.content, {.maxWidth = 460});
    connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->done(); });
    QPointer<AppDialog> guard(dialog);
    // select runs as a coroutine holding QPointers, so if the form or dialog is destroyed while it
    // is pending, the dialog is not touched. The dialog closes only when select reports true.
    connect(select, &QPushButton::clicked, form, [form, guard] {
        auto run = [](QPointer<OrderingMemberDialog> form, QPointer<AppDialog> dialog) -> QCoro::Task<> {
            QCoro::Task<bool> selecting = form->select();
            const bool closes = co_await std::move(selecting);
            if (closes && dialog) dialog->done();
        };
        startDetached(run(form, guard), QStringLiteral("Member selection failed:"));
    });
}

// ---- Submission's dialogs ----

QCoro::Task<QString> PreOrderScreen::askForPhone() {
    // Awaits a modal dialog. OK returns the typed text and CANCEL an empty string; AppDialog::of
    // finds the dialog that holds the pressed button.
    DialogBody d(QStringLiteral("M-Pesa Phone"));
    AppTextFieldParams pp;
    pp.decoration.hintText = QStringLiteral("07xxxxxxxx");
    pp.keyboardType = TextInputType{TextInputType::phone};
    pp.virtualKeyboardType = KeyboardType::numeric;  // a phone number is digits: the keypad, not the letters
    pp.autofocus = true;
    auto* field = new AppTextField(pp, d.content);
    d.rows->addWidget(field);
    auto* cancel = d.action(QStringLiteral("CANCEL"), QStringLiteral("text"));
    auto* ok = d.action(QStringLiteral("OK"), QStringLiteral("primary"));
    connect(cancel, &QPushButton::clicked, d.content, [cancel] { AppDialog::of(cancel)->done(QString()); });
    connect(ok, &QPushButton::clicked, d.content, [ok, field] { AppDialog::of(ok)->done(field->controller()->text()); });
    QCoro::Task<QVariant> asking = AppDialog::exec(this, d.content, {.maxWidth = 400});
    const QVariant answer = co_await std::move(asking);
    co_return answer.toString();
}

// The dialog is kept in initiating_ so closeStkInitiating can close it later. It cannot be
// dismissed by tapping outside.
void PreOrderScreen::showStkInitiating(const QString& title, const QString& hint) {
    DialogBody d{QString()};
    d.rows->addWidget(new Spinner(32, d.content), 0, Qt::AlignHCenter);
    d.rows->addWidget(UiKit::label(title, QStringLiteral("heading"), d.content));
    d.rows->addWidget(UiKit::label(hint, QStringLiteral("muted"), d.content));
    initiating_ = AppDialog::show(this, d.content, {.barrierDismissible = false, .maxWidth = 420});
}

// Does nothing when no initiating dialog is held.
void PreOrderScreen::closeStkInitiating() {
    if (initiating_) initiating_->done();
}

// CANCEL POLLING only asks the submission to stop polling. This dialog is closed through
// closeStkWaiting.
void PreOrderScreen::showStkWaiting(const QString& totalText) {
    DialogBody d{QString()};
    d.rows->addWidget(new Spinner(32, d.content), 0, Qt::AlignHCenter);
    d.rows->addWidget(heading(QStringLiteral("Waiting for Payment Confirmation..."), d.content));
    d.rows->addWidget(UiKit::label(QStringLiteral("Do not close this window"), QStringLiteral("muted"), d.content));
    d.rows->addWidget(UiKit::label(totalText, QStringLiteral("body"), d.content));
    auto* cancel = d.action(QStringLiteral("CANCEL POLLING"), QStringLiteral("danger-text"));
    waiting_ = AppDialog::show(this, d.content, {.barrierDismissible = false, .maxWidth = 420});
    connect(cancel, &QPushButton::clicked, this, [this] { submission_->cancelPolling(); });
}

void PreOrderScreen::closeStkWaiting() {
    if (waiting_) waiting_->done();
}

void PreOrderScreen::showToast(const QString& message, bool isError) {
    AppAlert::showToast(this, message, {.isError = isError});
}

// The ticket rows come from PreOrderSubmission: each is either a divider or a label and value,
// with the value in the danger kind or bold at 15 pixels as the row asks.
void PreOrderScreen::showSuccess(const PreOrder& order) {
    DialogBody d{QString()};
    auto* check = UiKit::label(QStringLiteral("✓"), QStringLiteral("badge-success"), d.content);
    check->setAlignment(Qt::AlignCenter);
    Look::setFont(check, 32, true);
    d.rows->addWidget(check, 0, Qt::AlignHCenter);
    d.rows->addWidget(heading(QStringLiteral("PRE-ORDER SUBMITTED"), d.content), 0, Qt::AlignHCenter);
    for (const auto& row : PreOrderSubmission::ticketRows(order)) {
        if (row.isDivider()) {
            d.rows->addWidget(UiKit::divider(d.content));
            continue;
        }
        auto* line = new QHBoxLayout;
        line->addWidget(UiKit::label(row.label, QStringLiteral("muted"), d.content), 1);
        auto* value = UiKit::label(row.value, row.danger ? QStringLiteral("danger") : QStringLiteral("body"), d.content);
        if (row.bold) Look::setFont(value, 15, true);
        line->addWidget(value);
        d.rows->addLayout(line);
    }
    auto* print = d.action(QStringLiteral("PRINT"), QStringLiteral("outlined"));
    auto* done = d.action(QStringLiteral("DONE"), QStringLiteral("primary"));
    AppDialog* dialog = AppDialog::show(this, d.content, {.barrierDismissible = false, .maxWidth = 380});
    // PRINT reprints the copy of the order captured here, and may be pressed any number of times.
    connect(print, &QPushButton::clicked, this, [this, order] { submission_->reprint(order); });
    // When this screen was pushed and is still the navigator's current page, DONE pops it.
    // Otherwise the same screen is reset for the next order.
    connect(done, &QPushButton::clicked, this, [this, dialog] {
        dialog->done();
        PageNavigator* nav = navigatorKey.currentState();
        if (pushed_ && nav && nav->currentPage() == this) {
            nav->pop();
            return;
        }
        state_->resetForNextOrder();
    });
}

// ---- Cart panels ----

OrderCartPanel::OrderCartPanel(PreOrderScreen& screen, bool bottom, QWidget* parent)
    : QWidget(parent), screen_(screen), bottom_(bottom) {
    // The bottom panel shows a header total and an expand toggle; the side panel hides both.
    setObjectName(bottom ? QStringLiteral("bottomCart") : QStringLiteral("sideCart"));
    setAttribute(Qt::WA_StyledBackground, true);
    Look::setKind(this, QStringLiteral("raised-card"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(12, 8, 12, 12);
    auto* header = new QHBoxLayout;
    title_ = UiKit::label(QString(), QStringLiteral("heading"), this);
    header->addWidget(title_, 1);
    headerTotal_ = UiKit::label(QString(), QStringLiteral("primary"), this);
    header->addWidget(headerTotal_);
    toggle_ = UiKit::button(QString(), QStringLiteral("icon"), this);
    connect(toggle_, &QPushButton::clicked, this, [this] { screen_.state().toggleCartExpanded(); });
    header->addWidget(toggle_);
    headerTotal_->setVisible(bottom);
    toggle_->setVisible(bottom);
    v->addLayout(header);

    body_ = new QWidget(this);
    auto* bv = new QVBoxLayout(body_);
    bv->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(body_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    lines_ = new QWidget(scroll);
    linesLayout_ = new QVBoxLayout(lines_);
    linesLayout_->setAlignment(Qt::AlignTop);
    scroll->setWidget(lines_);
    // The lines give way first when the page is short (the on-screen keyboard up): the fields
    // and SUBMIT below keep their height.
    scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    bv->addWidget(scroll, 1);

    auto* memberRow = new QHBoxLayout;
    member_ = UiKit::label(QString(), QStringLiteral("notice-success"), body_);
    memberRow->addWidget(member_, 1);
    dropMember_ = UiKit::button(QStringLiteral("✕"), QStringLiteral("danger-text"), body_);
    connect(dropMember_, &QPushButton::clicked, this, [this] { screen_.state().resetMember(); });
    memberRow->addWidget(dropMember_);
    bv->addLayout(memberRow);
    auto* totalRow = new QHBoxLayout;
    totalRow->addWidget(UiKit::label(QStringLiteral("TOTAL ORDER"), QStringLiteral("muted"), body_), 1);
    total_ = UiKit::label(QString(), QStringLiteral("heading"), body_);
    totalRow->addWidget(total_);
    bv->addLayout(totalRow);

    PreOrderScreenState& state = screen_.state();
    AppTextFieldParams mp;
    mp.controller = &state.mpesaPhoneController();
    mp.decoration.labelText = QStringLiteral("M-PESA Phone");
    mp.decoration.hintText = QStringLiteral("07xxxxxxxx");
    mp.keyboardType = TextInputType{TextInputType::phone};
    mp.virtualKeyboardType = KeyboardType::numeric;
    mpesaPhone_ = new AppTextField(mp, body_);
    bv->addWidget(mpesaPhone_);
    auto* depositRow = new QHBoxLayout;
    AppTextFieldParams dp;
    dp.controller = &state.depositController();
    dp.decoration.labelText = QStringLiteral("Deposit Paid");
    dp.decoration.prefixText = QStringLiteral("KSh ");
    dp.keyboardType = TextInputType::numberWithOptions(false, true);
    dp.number = TypedNumber::money;
    deposit_ = new AppTextField(dp, body_);
    depositRow->addWidget(deposit_, 1);
    method_ = new QComboBox(body_);
    // activated fires only on a user's choice, not on the setCurrentIndex in refreshSubmit. When
    // the state answers true for the chosen method, the member dialog opens.
    connect(method_, &QComboBox::activated, this, [this](int i) {
        if (screen_.state().choosePaymentMethod(method_->itemData(i).toString())) screen_.askForMember();
    });
    depositRow->addWidget(method_, 1);
    bv->addLayout(depositRow);
    AppTextFieldParams np;
    np.controller = &state.notesController();
    np.decoration.labelText = QStringLiteral("Pickup Notes (e.g. 4PM)");
    notes_ = new AppTextField(np, body_);
    bv->addWidget(notes_);
    submit_ = UiKit::button(QStringLiteral("SUBMIT PRE-ORDER"), QStringLiteral("primary"), body_);
    submit_->setMinimumHeight(52);
    // Saving runs as a detached task, with failures reported under "Submit failed:".
    connect(submit_, &QPushButton::clicked, this, [this] {
        startDetached(screen_.submission()._saveOrder(), QStringLiteral("Submit failed:"));
    });
    bv->addWidget(submit_);
    // Shorter than its fields and SUBMIT (the on-screen keyboard up, the numpad the tallest), the
    // body keeps their height and scrolls; the focused field brings itself into view.
    bodyArea_ = new QScrollArea(this);
    bodyArea_->setWidgetResizable(true);
    bodyArea_->setFrameShape(QFrame::NoFrame);
    bodyArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Look::setKind(bodyArea_, QStringLiteral("transparent"));
    bodyArea_->viewport()->setAutoFillBackground(false);
    bodyArea_->setWidget(body_);
    body_->setAutoFillBackground(false);  // the scroll area would paint it a box over the card
    v->addWidget(bodyArea_, 1);
    refresh();
}

// Below 400 pixels the bottom panel's title is just the count; below 340 the header total drops
// "TOTAL: ". The side panel always shows its body, and the bottom one only when expanded.
void OrderCartPanel::refresh() {
    PreOrderScreenState& state = screen_.state();
    InventoryProvider& store = state.store();
    const int n = int(state.cart().size());
    const bool narrow = bottom_ && screen_.width() < 400;
    title_->setText(narrow ? QStringLiteral("(%1)").arg(n) : QStringLiteral("PRE-ORDER CART (%1)").arg(n));
    headerTotal_->setText((bottom_ && screen_.width() < 340 ? QString() : QStringLiteral("TOTAL: ")) +
                          QStringLiteral("KSh ") + store.formatMoney(state._total()));
    toggle_->setText(state.isCartExpanded() ? QStringLiteral("▼") : QStringLiteral("▲"));
    bodyArea_->setVisible(!bottom_ || state.isCartExpanded());

    // Each line row is rebuilt from scratch. Old rows are hidden at once but deleted later, so a
    // row whose button is still dispatching its click is not destroyed under it.
    while (QLayoutItem* item = linesLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // One clock reading serves every row's highlight check in this pass.
    const DateTime now = Clock::instance().now();
    for (int i = 0; i < n; ++i) {
        const OrderCartLine& line = state.cart()[i];
        auto* row = new QFrame(lines_);
        Look::setKind(row, state.isHighlighted(line, now) ? QStringLiteral("notice-success") : QStringLiteral("transparent"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(4, 4, 4, 4);
        auto* picture = new QLabel(row);
        picture->setPixmap(ItemImageCache::instance().thumbnail(line.imagePath, 32));
        h->addWidget(picture);
        auto* texts = new QVBoxLayout;
        auto* name = UiKit::label(line.name, QStringLiteral("body"), row);
        Look::setFont(name, 14, true);
        texts->addWidget(name);
        texts->addWidget(UiKit::label(numberText(line.qty) + QLatin1Char(' ') + line.unit + QStringLiteral(" @ ") +
                                          store.formatMoney(line.price),
                                      QStringLiteral("muted"), row));
        h->addLayout(texts, 1);
        h->addWidget(UiKit::label(QStringLiteral("KSh ") + store.formatMoney(line.lineTotal()), QStringLiteral("success"), row));
        auto* remove = UiKit::button(QStringLiteral("⊖"), QStringLiteral("danger-text"), row);
        // The remove button holds the row's position at the time of this refresh. Each cart change
        // rebuilds the rows, so the positions follow the cart.
        connect(remove, &QPushButton::clicked, &screen_, [this, i] { screen_.confirmRemoval(i); });
        h->addWidget(remove);
        linesLayout_->addWidget(row);
        linesLayout_->addWidget(UiKit::divider(lines_));
    }
    refreshSubmit();
}

// The member line shows name and points to one decimal. The phone field appears only for "MPESA
// STK".
void OrderCartPanel::refreshSubmit() {
    PreOrderScreenState& state = screen_.state();
    InventoryProvider& store = state.store();
    const auto& member = state.selectedMember();
    member_->setVisible(member.has_value());
    dropMember_->setVisible(member.has_value());
    if (member) member_->setText(member->name + QStringLiteral("   Points: ") + toFixed(member->points, 1));
    total_->setText(QStringLiteral("KSh ") + store.formatMoney(state._total()));
    mpesaPhone_->setVisible(state.selectedPaymentMethod() == QLatin1String("MPESA STK"));
    const auto methods = store.activePaymentMethods();
    QStringList names;
    for (const auto& m : methods) names << m.name;
    QStringList shown;
    // The combo is refilled only when its stored method names differ from the active ones, so an
    // unchanged list keeps its items.
    for (int i = 0; i < method_->count(); ++i) shown << method_->itemData(i).toString();
    if (shown != names) {
        method_->clear();
        for (const auto& m : methods) method_->addItem(m.displayName(), m.name);
    }
    // A method not in the list gives index −1, which leaves the combo with no selection.
    method_->setCurrentIndex(method_->findData(state.selectedPaymentMethod()));
    // While saving, SUBMIT is disabled and shows an ellipsis, so a second press cannot start
    // another save.
    submit_->setEnabled(!state.isSaving());
    submit_->setText(state.isSaving() ? QStringLiteral("…") : QStringLiteral("SUBMIT PRE-ORDER"));
}
