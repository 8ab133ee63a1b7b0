/*
 * Shows the sale screen's product catalogue: ProductGrid builds a search bar, category chips and a
 * stack holding a busy bar, an empty label and a wrapping list view. refreshItems filters the
 * store's item list by the screen state's chip and text and hands the result to ProductGridModel,
 * either as a whole new list or as an appended page, so paging keeps the scroll position.
 * ProductCardDelegate paints each row as a card, caching the finished pixmap under a hash of
 * everything it shows and each scaled picture under its path and size. relayoutGrid must run
 * whenever width, scale or layout flags change, so that the delegate's cell size and the view's
 * grid size agree. Scrolling near the end asks the store for more rows, and the store's changed
 * signal leads back to refreshItems.
 */
#include "screens/till/product_grid.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

#include "providers/store/inventory_provider.h"
#include "providers/till/pos_screen_state.h"
#include "providers/shell/colour_roles.h"
#include "providers/till/till_view_rules.h"
#include "support/async.h"
#include "screens/till/till_icons.h"
#include "widgets/app_text_field.h"
#include "widgets/look.h"
#include "widgets/item_image_cache.h"
#include "widgets/literal_text.h"
#include "support/paged_rows.h"

// ---- Model ----

QVariant ProductGridModel::data(const QModelIndex& index, int role) const {
    // A row past the list gives an empty variant; only the display role carries anything (the
    // name), since the delegate reads the whole Item through item() instead.
    if (!index.isValid() || index.row() >= items_.size()) return {};
    if (role == Qt::DisplayRole) return items_.at(index.row()).name;
    return {};
}

// Keeps rows in place when the new list starts with the same ids in the same order. For example,
// old ids [4, 7] and new [4, 7, 9]: rows 0 and 1 are compared and, if changed, reported in one
// dataChanged, and row 2 is inserted. A shorter or reordered list resets the model, which sends
// the view back to the top.
void ProductGridModel::setItems(QList<Item> items) {
    // Only the first n ids are compared. n is the old size, and the size test before it runs
    // first, so every index read here exists in both lists.
    const auto sameIds = [&](int n) {
        for (int i = 0; i < n; ++i)
            if (items_.at(i).id != items.at(i).id) return false;
        return true;
    };
    if (items.size() >= items_.size() && sameIds(items_.size())) {
        const int old = items_.size();
        int first = -1, last = -1;
        for (int i = 0; i < old; ++i) {
            // Unchanged rows are skipped, but the dataChanged range runs from the first to the
            // last changed row, so it can span unchanged rows between them.
            if (items_.at(i) == items.at(i)) continue;
            items_[i] = items.at(i);
            if (first < 0) first = i;
            last = i;
        }
        if (first >= 0) emit dataChanged(index(first), index(last));
        if (items.size() > old) {
            // Views must hear of rows old to new size minus one before they exist, so the begin
            // call comes before the append.
            beginInsertRows({}, old, items.size() - 1);
            reserveForAppendedPages(items_);
            for (int i = old; i < items.size(); ++i) items_.append(items.at(i));
            endInsertRows();
        }
        return;
    }
    beginResetModel();
    items_ = std::move(items);
    endResetModel();
}

// An empty list returns early, because an insert range whose last row is before its first is
// invalid. Example: 12 rows plus 3 new ones announce rows 12 to 14.
void ProductGridModel::appendItems(QList<Item> items) {
    if (items.isEmpty()) return;
    beginInsertRows({}, items_.size(), items_.size() + items.size() - 1);
    reserveForAppendedPages(items_);
    items_.append(std::move(items));
    endInsertRows();
}

// Every row whose picture path matches is repainted. The delegate's card stamp includes the
// picture's cache key, so a newly decoded picture gives the card a fresh drawing rather than the
// cached one.
void ProductGridModel::pictureReady(const QString& path) {
    for (int i = 0; i < items_.size(); ++i)
        if (items_.at(i).imagePath.value_or(QString()) == path) emit dataChanged(index(i), index(i));
}

// ---- Card ----

ProductCardDelegate::ProductCardDelegate(InventoryProvider& store, QObject* parent)
    : QStyledItemDelegate(parent), store_(store) {}

// Each cell has the size last given by setGeometry, whatever the item, matching the view's uniform
// item sizes and grid size.
QSize ProductCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return cell_; }

namespace {

// Draws a pill sized to the text plus 10 px wide and 2 px tall, in the anchor's top-left unless
// the alignment asks for the right or bottom edge. Example: text 30 px wide, anchor right at 150
// and AlignRight give a pill from x = 110.
void drawBadge(QPainter* p, const QRectF& anchor, Qt::Alignment corner, const QString& text, const QColor& bg,
               const QColor& fg, const QFont& font) {
    const QFontMetricsF fm(font);
    const double w = fm.horizontalAdvance(text) + 10, h = fm.height() + 2;
    QPointF at = anchor.topLeft();
    if (corner & Qt::AlignRight) at.setX(anchor.right() - w);
    if (corner & Qt::AlignBottom) at.setY(anchor.bottom() - h);
    const QRectF r(at, QSizeF(w, h));
    p->setPen(Qt::NoPen);
    p->setBrush(bg);
    p->drawRoundedRect(r, 6, 6);
    p->setPen(fg);
    p->setFont(font);
    p->drawText(r, Qt::AlignCenter, text);
}

}  // namespace

// Builds the card's texts from the item and store settings and fetches the picture. It hashes
// every input into a stamp and, on a cache miss, draws the card into a pixmap at the device pixel
// ratio. It then copies that pixmap to the cell. The hover tint is painted on top each time, so
// hovering never enters the cache.
void ProductCardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The cast relies on the view's model being the grid's ProductGridModel, which ProductGrid
    // sets.
    const auto* model = static_cast<const ProductGridModel*>(index.model());
    const Item& item = model->item(index.row());
    const ColourRoles& roles = Look::roles();
    const auto& s = store_.settings();
    const auto card = till_view::ProductCard::of(item, s.labelPrintingMode, MoneyFormat{s.decimalPlaces, s.roundingRule, s.roundingInterval});
    // The wide layout decodes at a fixed 200 px; otherwise at 150 scaled, e.g. scale 1.2 gives
    // 180.
    const int decodeWidth = wide_ ? 200 : static_cast<int>(150 * scale_);
    std::optional<QPixmap> picture;
    if (item.imagePath && !item.imagePath->isEmpty())
        picture = ItemImageCache::instance().get(*item.imagePath, decodeWidth);
    const QString category = categoryName(item.categoryId);

    // A card is drawn once for what it shows and kept: scrolling only copies it.
    const QSize size = option.rect.size();
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    // The stamp, seeded with 0, covers each value paintCard reads plus cell size, scale, layout,
    // pixel ratio, theme colours and font. A change in any of them gives a new key, and the old
    // drawing stays in the cache until it is evicted.
    const size_t stamp = qHashMulti(
        0, item.id.value_or(0), item.name, category, card.priceText, card.offerText.value_or(QString()),
        card.stockBadge.value_or(QString()), card.reservedLine.value_or(QString()), card.codeBadge, card.outOfStock,
        card.onSale, card.stockBadgeWarn, picture ? picture->cacheKey() : 0, size.width(), size.height(), scale_,
        wide_, dpr, roles.dark, roles.dialog.rgba(), roles.primaryText.rgba(), roles.text.rgba(),
        roles.page.rgba(), roles.muted.rgba(), roles.danger.rgba(), option.font.key());
    // The cache owns each inserted pixmap; with a capacity of 160 and the default cost of one, up
    // to 160 drawn cards are kept.
    QPixmap* drawn = cards_.object(stamp);
    if (!drawn) {
        // The pixmap is sized in device pixels: a 160x220 cell at ratio 2 gives 320x440. The ratio
        // set on it makes drawPixmap lay it back out at 160x220.
        drawn = new QPixmap(size * dpr);
        drawn->setDevicePixelRatio(dpr);
        // On a solid page the card is kept on that colour: an opaque card is copied onto the
        // grid, not blended, which is most of a scroll frame.
        const bool solid = roles.page.alpha() == 255;
        // Over a translucent page the card is kept on a fully transparent fill, so it blends onto
        // whatever lies behind.
        drawn->fill(solid ? roles.page : ColourRole::withAlpha(roles.page, 0));
        QPainter cardPainter(drawn);
        paintCard(&cardPainter, QRectF(QPointF(0, 0), QSizeF(size)), item, card, picture, category, roles,
                  option.font);
        cardPainter.end();
        cards_.insert(stamp, drawn);
    }
    p->drawPixmap(option.rect.topLeft(), *drawn);

    // The tint shape repeats paintCard's geometry: the same half-gap inset and corner radius, and
    // a lower 40 % that matches the text area under the 60 % picture.
    if (option.state & QStyle::State_MouseOver) {
        // The hover tint shows on the card's text part, below the picture.
        const double gap = 10 * scale_;
        const QRectF r = QRectF(option.rect).adjusted(gap / 2, gap / 2, -gap / 2, -gap / 2);
        QPainterPath shape;
        shape.addRoundedRect(r, 16 * scale_, 16 * scale_);
        QPainterPath below;
        below.addRect(QRectF(r.left(), r.top() + r.height() * 0.6, r.width(), r.height() * 0.4));
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->fillPath(shape.intersected(below),
                    ColourRole::withAlpha(roles.primaryText, 18 / 255.0));
        p->restore();
    }
}

// An unknown id gives an empty name, so the card's category line stays blank.
QString ProductCardDelegate::categoryName(qint64 id) const { return categoryNames_.value(id); }

// Categories without an id are left out; for a repeated id the later name wins.
void ProductCardDelegate::setCategories(const QList<Category>& categories) {
    categoryNames_.clear();
    for (const auto& c : categories)
        if (c.id) categoryNames_.insert(*c.id, c.name);
}

void ProductCardDelegate::paintCard(QPainter* p, const QRectF& cell, const Item& item, const till_view::ProductCard& card,
                                    const std::optional<QPixmap>& picture, const QString& categoryName,
                                    const ColourRoles& roles, const QFont& font) const {
    // Half a gap on each side of every cell puts a full gap between neighbouring cards.
    const double gap = 10 * scale_;
    const QRectF r = cell.adjusted(gap / 2, gap / 2, -gap / 2, -gap / 2);

    // save and restore bracket the clip path and render hint set below.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(r, 16 * scale_, 16 * scale_);
    p->fillPath(shape, roles.dialog);
    // An out-of-stock card adds a 5 % danger tint over the dialog colour.
    if (card.outOfStock) p->fillPath(shape, ColourRole::withAlpha(roles.danger, 0.05));
    // Badges and notes over the picture stand on a dark veil, whatever the theme.
    const QColor onVeil = ColourRole::textOn(roles.scrim);
    const auto veil = [&](double alpha) { return ColourRole::withAlpha(roles.scrim, alpha); };
    // Clipping to the rounded shape keeps the square picture and veil from spilling past the
    // card's corners.
    p->setClipPath(shape);

    // Picture: three fifths of the card.
    const QRectF pic(r.left(), r.top(), r.width(), r.height() * 0.6);
    const std::optional<QPixmap>& pm = picture;
    if (pm) {
        // Scaled once per picture and card size: a paint only copies it.
        const QSize want = pic.size().toSize();
        // One key per path and pixel size, so the same picture at two card sizes is scaled and
        // kept twice.
        const QString key = *item.imagePath + QLatin1Char('@') + QString::number(want.width()) + QLatin1Char('x') +
                            QString::number(want.height());
        auto it = scaled_.constFind(key);
        if (it == scaled_.constEnd()) {
            // Past 400 entries the whole map is dropped rather than only old entries, and the
            // pictures shown next are scaled again.
            if (scaled_.size() > 400) scaled_.clear();
            // Expanding scale fills the area and overflows on one axis; the source rect below
            // takes the centred part. Example: a 300x200 picture for a 150x132 area scales to
            // 198x132, and the source starts at x = (198 - 150) / 2 = 24.
            it = scaled_.insert(key, pm->scaled(want, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
        }
        const QPixmap& scaled = *it;
        const QRectF src((scaled.width() - pic.width()) / 2, (scaled.height() - pic.height()) / 2, pic.width(),
                         pic.height());
        p->drawPixmap(pic, scaled, src);
    } else {
        // Placeholders are shared by every delegate through this static map and are never cleared;
        // each is made once per size and theme brightness.
        static QHash<quint64, QPixmap> placeholders;
        const QSize sz = pic.size().toSize();
        // Width sits from bit 33, height from bit 1 and the dark flag in bit 0, so each width,
        // height and flag give their own key.
        const quint64 k = (quint64(sz.width()) << 33) | (quint64(sz.height()) << 1) | (roles.dark ? 1 : 0);
        auto it = placeholders.find(k);
        if (it == placeholders.end()) it = placeholders.insert(k, ItemImageCache::placeholder(sz, roles.dark));
        p->drawPixmap(pic.topLeft(), *it);
    }
    if (card.outOfStock) {
        p->fillRect(pic, veil(0.45));
        QFont f = font;
        f.setBold(true);
        f.setPointSizeF(11 * scale_);
        p->setFont(f);
        p->setPen(onVeil);
        p->drawText(pic, Qt::AlignCenter, QStringLiteral("OUT OF STOCK"));
    }
    QFont badge = font;
    badge.setBold(true);
    badge.setPointSizeF(8 * scale_);
    // The badges stand 6 px in from the picture's edges: stock at top left, sale at top right,
    // code at bottom right.
    const QRectF inset = pic.adjusted(6, 6, -6, -6);
    if (card.stockBadge) {
        drawBadge(p, inset, Qt::AlignLeft | Qt::AlignTop, card.stockBadge->trimmed(),
                  card.stockBadgeWarn ? roles.warning : veil(0.6), card.stockBadgeWarn ? roles.onWarning : onVeil, badge);
        // The reserved line is drawn only under a stock badge. It is moved down by the badge
        // font's height plus 4; the pill is that height plus 2, which leaves a 2 px gap between
        // them.
        if (card.reservedLine) {
            QFont small = badge;
            small.setPointSizeF(7 * scale_);
            drawBadge(p, inset.adjusted(0, QFontMetricsF(badge).height() + 4, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                      card.reservedLine->trimmed(), veil(0.6), onVeil, small);
        }
    }
    if (card.onSale) drawBadge(p, inset, Qt::AlignRight | Qt::AlignTop, QStringLiteral("SALE"), roles.success,
                               roles.onSuccess, badge);
    if (!card.codeBadge.isEmpty()) {
        QFont code = badge;
        code.setBold(false);
        code.setPointSizeF(7 * scale_);
        drawBadge(p, inset, Qt::AlignRight | Qt::AlignBottom, card.codeBadge, veil(0.4),
                  ColourRole::withAlpha(onVeil, 0.8), code);
    }

    // Text area.
    const QRectF text = QRectF(r.left(), pic.bottom(), r.width(), r.bottom() - pic.bottom()).adjusted(8, 4, -8, -6);
    QFont name = font;
    name.setBold(true);
    name.setPointSizeF((wide_ ? 11 : 10) * scale_);
    p->setFont(name);
    p->setPen(roles.text);
    const QFontMetricsF nameFm(name);
    p->drawText(QRectF(text.left(), text.top(), text.width(), nameFm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                nameFm.elidedText(item.name, Qt::ElideRight, text.width()));
    double y = text.top() + nameFm.height();
    QFont cat = font;
    cat.setPointSizeF(8.5 * scale_);
    const QFontMetricsF catFm(cat);
    p->setFont(cat);
    p->setPen(roles.muted);
    p->drawText(QRectF(text.left(), y, text.width(), catFm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                catFm.elidedText(categoryName, Qt::ElideRight, text.width()));
    y += catFm.height();

    // The plus box is a square of 18 scaled px in the text area's bottom-right; the price box
    // leaves its width plus 4 px free.
    const double plus = 18 * scale_;
    const QRectF priceBox(text.left(), y, text.width() - plus - 4, text.bottom() - y);
    QFont price = font;
    price.setBold(true);
    // A price is shrunk to fit its card before it is ever cut short: the cashier reads it.
    const auto fitted = [](QFont f, const QString& shown, double width) {
        const double needed = QFontMetricsF(f).horizontalAdvance(shown);
        // The size is cut by width over needed, but never below 70 %. Example: 120 px of text in
        // 100 px gives 0.833 of the size; 200 px in 100 gives 0.7 and the text is still elided.
        if (needed > width && needed > 0) f.setPointSizeF(f.pointSizeF() * std::max(0.7, width / needed));
        return f;
    };
    // With an offer, the regular price is struck out in the danger colour above the offer price.
    if (card.offerText) {
        QFont was = font;
        was.setPointSizeF((wide_ ? 8 : 7.5) * scale_);
        was.setStrikeOut(true);
        const QFontMetricsF wasFm(was);
        price.setPointSizeF((wide_ ? 11.5 : 10) * scale_);
        price = fitted(price, *card.offerText, priceBox.width());
        const QFontMetricsF fm(price);
        // Both prices stand at the foot, beside the plus box, as a lone price does.
        const double top = std::max(priceBox.top(), priceBox.bottom() - wasFm.height() - fm.height());
        p->setFont(was);
        p->setPen(roles.danger);
        p->drawText(QRectF(priceBox.left(), top, priceBox.width(), wasFm.height()), Qt::AlignLeft,
                    wasFm.elidedText(card.priceText, Qt::ElideRight, priceBox.width()));
        p->setFont(price);
        p->setPen(roles.primaryText);
        p->drawText(QRectF(priceBox.left(), top + wasFm.height(), priceBox.width(), fm.height()),
                    Qt::AlignLeft, fm.elidedText(*card.offerText, Qt::ElideRight, priceBox.width()));
    } else {
        price.setPointSizeF((wide_ ? 11 : 10) * scale_);
        price = fitted(price, card.priceText, priceBox.width());
        p->setFont(price);
        p->setPen(roles.primaryText);
        const QFontMetricsF fm(price);
        // A lone price stands at the bottom of its box, level with the plus box.
        p->drawText(priceBox, Qt::AlignLeft | Qt::AlignBottom, fm.elidedText(card.priceText, Qt::ElideRight, priceBox.width()));
    }
    // The plus is a rounded square with a cross inset 4 px from its edges.
    const QRectF plusBox(text.right() - plus, text.bottom() - plus, plus, plus);
    p->setPen(QPen(roles.primaryText, 1.2));
    p->setBrush(Qt::NoBrush);
    p->drawRoundedRect(plusBox, 4, 4);
    p->drawLine(QPointF(plusBox.center().x(), plusBox.top() + 4), QPointF(plusBox.center().x(), plusBox.bottom() - 4));
    p->drawLine(QPointF(plusBox.left() + 4, plusBox.center().y()), QPointF(plusBox.right() - 4, plusBox.center().y()));
    p->restore();
}

// ---- Grid ----

ProductGrid::ProductGrid(InventoryProvider& store, PosScreenState& state, QWidget* parent)
    : QWidget(parent), store_(store), state_(state) {
    // Builds the search bar, the chips and the stack, then wires the store, the screen state, the
    // picture cache and the theme. The closing calls fill the first view.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("posSearchBar"));
    Look::setKind(bar, QStringLiteral("search-bar"));
    auto* barLayout = new QVBoxLayout(bar);
    barLayout->setContentsMargins(10, 8, 10, 6);
    barLayout->setSpacing(6);
    auto* searchRow = new QHBoxLayout();
    searchRow->setSpacing(6);
    AppTextFieldParams params;
    params.controller = &state_.searchController();
    params.decoration.hintText = QStringLiteral("Search products...");
    params.decoration.prefixIcon = TillIcons::icon(TillIcon::search, Look::roles().muted, 18);
    params.onChanged = [this](const QString& t) { onTextChanged(t); };
    params.onSubmitted = [this](const QString& t) { onSubmitted(t); };
    search_ = new AppTextField(params, bar);
    search_->setObjectName(QStringLiteral("posSearchField"));
    searchRow->addWidget(search_, 1);
    scanButton_ = new QToolButton(bar);
    scanButton_->setObjectName(QStringLiteral("posScanButton"));
    scanButton_->setToolTip(QStringLiteral("Scan"));
    scanButton_->setAutoRaise(true);
    scanButton_->setIconSize(QSize(22, 22));
    // Focus is taken off whichever widget holds it before the scan is asked for.
    connect(scanButton_, &QToolButton::clicked, this, [this] {
        if (QWidget* f = QApplication::focusWidget()) f->clearFocus();
        emit scanRequested();
    });
    searchRow->addWidget(scanButton_);
    barLayout->addLayout(searchRow);

    auto* chipScroll = new QScrollArea(bar);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The chip row's plain height; the handler below adds the scroll bar's height while the chips
    // overflow.
    chipScroll->setFixedHeight(36);
    // Many categories bring a scroll bar under the chips: the row grows by its height instead of
    // cutting the chips off.
    connect(chipScroll->horizontalScrollBar(), &QScrollBar::rangeChanged, chipScroll, [chipScroll](int, int max) {
        const int barHeight = chipScroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, chipScroll);
        chipScroll->setFixedHeight(max > 0 ? 36 + barHeight : 36);
    });
    // A resizable scroll area gives the chip row at least the area's width, so the stretch after
    // the chips takes up the rest.
    chipScroll->setWidgetResizable(true);
    chipRow_ = new QWidget(chipScroll);
    chipRow_->setObjectName(QStringLiteral("posChipRow"));
    Look::setKind(chipRow_, QStringLiteral("transparent"));
    chipLayout_ = new QHBoxLayout(chipRow_);
    chipLayout_->setContentsMargins(0, 0, 0, 0);
    chipLayout_->setSpacing(6);
    chipScroll->setWidget(chipRow_);
    barLayout->addWidget(chipScroll);
    layout->addWidget(bar);

    // The stack's pages are indexed by the order of the addWidget calls below: 0 the busy bar, 1
    // the empty label, 2 the grid. refreshItems picks them by those numbers.
    stack_ = new QStackedWidget(this);
    auto* spinnerPage = new QWidget(stack_);
    auto* sl = new QVBoxLayout(spinnerPage);
    auto* bar2 = new QProgressBar(spinnerPage);
    // A range of 0 to 0 makes the progress bar an endless busy indicator.
    bar2->setRange(0, 0);
    bar2->setTextVisible(false);
    bar2->setFixedSize(120, 6);
    sl->addStretch();
    sl->addWidget(bar2, 0, Qt::AlignCenter);
    sl->addStretch();
    empty_ = new QLabel(QStringLiteral("No items match your search"), stack_);
    empty_->setAlignment(Qt::AlignCenter);
    view_ = new QListView(stack_);
    view_->setObjectName(QStringLiteral("posProductGrid"));
    // List mode flowing left to right with wrapping lays the cards out as rows of a grid; uniform
    // sizes and the grid size from relayoutGrid fix every cell.
    view_->setViewMode(QListView::ListMode);
    view_->setFlow(QListView::LeftToRight);
    view_->setWrapping(true);
    view_->setResizeMode(QListView::Adjust);
    view_->setUniformItemSizes(true);
    view_->setMovement(QListView::Static);
    // Taps come through the clicked signal, so nothing is ever selected.
    view_->setSelectionMode(QAbstractItemView::NoSelection);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setMouseTracking(true);
    view_->setAttribute(Qt::WA_StaticContents, false);
    model_ = new ProductGridModel(this);
    delegate_ = new ProductCardDelegate(store_, this);
    view_->setModel(model_);
    view_->setItemDelegate(delegate_);
    view_->verticalScrollBar()->setSingleStep(24);
    // The viewport's presses and releases drive the long press, and its resizes trigger a
    // relayout.
    view_->viewport()->installEventFilter(this);
    stack_->addWidget(spinnerPage);
    stack_->addWidget(empty_);
    stack_->addWidget(view_);
    layout->addWidget(stack_, 1);

    // A press on a card starts this 500 ms timer and a release stops it. When it fires,
    // longPressFired_ makes the click that follows the release do nothing, so a long press never
    // also counts as a tap.
    longPress_ = new QTimer(this);
    longPress_->setSingleShot(true);
    longPress_->setInterval(500);
    connect(longPress_, &QTimer::timeout, this, [this] {
        if (!pressed_.isValid()) return;
        longPressFired_ = true;
        longPressRow(pressed_.row());
    });
    connect(view_, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (longPressFired_) return;
        tapRow(index.row());
    });
    connect(view_->verticalScrollBar(), &QScrollBar::valueChanged, this, &ProductGrid::onScroll);
    connect(&store_, &InventoryProvider::changed, this, [this] {
        // The chip shows the category of the page the store holds: a clear from elsewhere (the
        // drawer) takes the chip back to "All Items" rather than leave it over an unfiltered page.
        if (store_.selectedCategoryId() != state_.categoryFilterId())
            state_.setCategoryFilterId(store_.selectedCategoryId());
        rebuildChips();
        refreshItems();
    });
    // The sale state changes with every line; the grid follows only its chip and text.
    connect(&state_, &PosScreenState::changed, this, [this] {
        if (state_.categoryFilterId() != shownFilter_ || state_.searchText() != shownText_) refreshItems();
    });
    // Records the store's query at the end of each load pass; it stays unset until the first pass
    // ends, and onSubmitted reads it.
    connect(&store_, &InventoryProvider::loadPassEnded, this, [this] { pageQuery_ = store_.searchQuery(); });
    connect(&ItemImageCache::instance(), &ItemImageCache::ready, model_, &ProductGridModel::pictureReady);
    connect(&Look::instance(), &Look::changed, this, &ProductGrid::applyTheme);
    applyTheme();
    rebuildChips();
    refreshItems();
}

// Besides the background, the scan and search icons are recoloured for the new theme; the search
// icon is found by object name and skipped if absent.
void ProductGrid::applyTheme() {
    const ColourRoles& r = Look::roles();
    // On a solid page colour the grid fills its own background, so a scroll moves what is
    // drawn and paints only the cards coming in; over a picture it stays clear.
    const bool solid = r.page.alpha() == 255;
    view_->viewport()->setAutoFillBackground(solid);
    Look::setKind(view_, solid ? QStringLiteral("page") : QStringLiteral("transparent"));
    scanButton_->setIcon(TillIcons::icon(TillIcon::scan, r.accent, 22));
    if (auto* icon = search_->findChild<QLabel*>(QStringLiteral("appTextFieldPrefixIcon")))
        icon->setPixmap(TillIcons::icon(TillIcon::search, r.muted, 18).pixmap(20, 20));
    rebuildChips();
    view_->viewport()->update();
}

// Nothing is relaid out unless a flag actually changes.
void ProductGrid::setLayoutFlags(bool tablet, bool wide) {
    if (tablet_ == tablet && wide_ == wide) return;
    tablet_ = tablet;
    wide_ = wide;
    relayoutGrid();
}

// The chip ids are -1 for "All Items", then each category's id, with 0 for one that has none. Chip
// widgets are rebuilt only when this list differs, but their checked state is reapplied on every
// call.
void ProductGrid::rebuildChips() {
    const auto& categories = store_.categories();
    delegate_->setCategories(categories);
    QList<qint64> ids{-1};
    for (const auto& c : categories) ids << c.id.value_or(0);
    if (ids != chipIds_) {
        // deleteLater keeps a chip alive until control returns to the event loop, which matters if
        // this rebuild runs inside that chip's own click handler.
        for (auto* c : chips_) c->deleteLater();
        chips_.clear();
        while (chipLayout_->count()) delete chipLayout_->takeAt(0);
        chipIds_ = ids;
        for (int i = 0; i < ids.size(); ++i) {
            const qint64 id = ids.at(i);
            // Index i - 1, because ids carries the "All Items" entry in front of the categories.
            auto* chip = new QPushButton(i == 0 ? QStringLiteral("All Items") : literalText(categories.at(i - 1).name), chipRow_);
            chip->setCheckable(true);
            chip->setFixedHeight(30);
            QFont f = chip->font();
            f.setPointSize(10);
            chip->setFont(f);
            Look::setKind(chip, QStringLiteral("category-chip"));
            chip->setCursor(Qt::PointingHandCursor);
            connect(chip, &QPushButton::clicked, this, [this, id] {
                // Id -1 means no filter. The screen state and the store are both told before the
                // grid refilters.
                const std::optional<qint64> chosen = id < 0 ? std::nullopt : std::optional<qint64>(id);
                state_.setCategoryFilterId(chosen);
                store_.setSelectedCategory(chosen);
                refreshItems();
            });
            chips_ << chip;
            chipLayout_->addWidget(chip);
        }
        chipLayout_->addStretch();
    }
    for (int i = 0; i < chips_.size(); ++i) {
        const auto& filter = state_.categoryFilterId();
        chips_.at(i)->setChecked(i == 0 ? !filter.has_value() : (filter && *filter == chipIds_.at(i)));
    }
}

// Rebuilds the visible rows. When the store's serial, chip and text are unchanged and its list has
// only grown, only the new tail is filtered. Example: 50 rows read before and 75 now means rows 50
// to 74 are filtered and appended. Any other change filters every row, and setItems then decides
// between keeping rows and a reset.
void ProductGrid::refreshItems() {
    const auto& filter = state_.categoryFilterId();
    const QString& searchText = state_.searchText();
    const QList<Item>& rows = store_.items();
    // Only a page appended under the same chip and text: the rows before it are as shown.
    const bool appendOnly = store_.itemsSerial() == builtSerial_ && filter == shownFilter_ &&
                            searchText == shownText_ && rows.size() >= builtRows_;
    shownFilter_ = filter;
    shownText_ = searchText;
    for (int i = 0; i < chips_.size(); ++i)
        chips_.at(i)->setChecked(i == 0 ? !filter.has_value() : (filter && *filter == chipIds_.at(i)));
    // The match is a case-insensitive substring of the name, code or barcode; empty text lets
    // every till item through.
    const QString text = searchText.toLower();
    const qsizetype from = appendOnly ? builtRows_ : 0;
    QList<Item> visible;
    visible.reserve(rows.size() - from);
    for (qsizetype i = from; i < rows.size(); ++i) {
        const Item& item = rows.at(i);
        // Items not meant for the till never reach the grid, whatever the filter.
        if (!item.isPosItem) continue;
        if (filter && *filter != item.categoryId) continue;
        if (!text.isEmpty() && !item.name.toLower().contains(text) && !item.code.toLower().contains(text) &&
            !(item.barcode && item.barcode->toLower().contains(text)))
            continue;
        visible << item;
    }
    // The serial and row count are taken after the filtering, for the next call's append test.
    builtSerial_ = store_.itemsSerial();
    builtRows_ = rows.size();
    if (appendOnly)
        model_->appendItems(std::move(visible));
    else
        model_->setItems(std::move(visible));
    const auto noTillRows = [&] {
        return std::none_of(rows.cbegin(), rows.cend(), [](const Item& item) { return item.isPosItem; });
    };
    // The busy bar shows only while loading with nothing shown and no till item in the store at
    // all. While loading, a store whose till items all fail the filter shows the empty label
    // instead.
    if (store_.isLoading() && model_->rowCount() == 0 && noTillRows())
        stack_->setCurrentIndex(0);
    else if (model_->rowCount() == 0)
        stack_->setCurrentIndex(1);
    else
        stack_->setCurrentIndex(2);
}

void ProductGrid::relayoutGrid() {
    // A scale setting of zero or less falls back to 1.0.
    const double scale = store_.settings().posUiScale > 0 ? store_.settings().posUiScale : 1.0;
    columns_ = till_view::gridColumns(store_.settings().posGridCount, scale, wide_, tablet_);
    // Margins of 10 around the grid (half a gap in each cell, the rest here); the collapsed
    // bottom cart needs 80 below the last row.
    const int gap = qRound(10 * scale);
    // At scale 1 the gap is 10: side 5 plus the cell's half gap of 5 makes the 10 px margin. At
    // scale 2 the gap is 20 and side is clamped to 0, so the margin comes from the cells alone.
    const int side = qMax(0, 10 - gap / 2);
    // In the narrow layout the bottom is 80 - 5 = 75, which with the cell's half gap leaves 80
    // below the last row.
    const int bottom = wide_ ? side : 80 - gap / 2;
    stack_->setContentsMargins(side, side, side, bottom);
    // The list lays its rows out in the width left beside a vertical scroll bar whether or not
    // the bar shows: cells sized on the full width would wrap the last card of every row while
    // the cards fit without scrolling.
    const int bar = view_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view_->verticalScrollBar());
    const int width = view_->contentsRect().width() - bar;
    // One pixel spare: a row exactly as wide as the viewport wraps its last card.
    const int cellW = qMax(40, (width - 1) / qMax(1, columns_));
    // The card's height comes from its width less the gap, divided by the aspect ratio; the gap is
    // then added back for the cell.
    const int cellH = qRound((cellW - gap) / till_view::cardAspect(scale, wide_)) + gap;
    // The delegate and the view get the same cell size, and doItemsLayout applies it at once
    // instead of at the next layout pass.
    delegate_->setGeometry(QSize(cellW, cellH), scale, wide_);
    view_->setGridSize(QSize(cellW, cellH));
    view_->doItemsLayout();
}

void ProductGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayoutGrid();
}

bool ProductGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            // A press on empty space gives an invalid index and starts no timer.
            pressed_ = view_->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            longPressFired_ = false;
            if (pressed_.isValid()) longPress_->start();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            longPress_->stop();
        } else if (event->type() == QEvent::Resize) {
            // The relayout runs on the next event-loop pass, once the viewport's new size is in
            // place, not inside the event being delivered.
            QTimer::singleShot(0, this, &ProductGrid::relayoutGrid);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ProductGrid::tapRow(int row) {
    // Rows outside the model are ignored, so a stale row number emits nothing.
    if (row < 0 || row >= model_->rowCount()) return;
    emit cardTapped(model_->item(row));
}

void ProductGrid::longPressRow(int row) {
    if (row < 0 || row >= model_->rowCount()) return;
    emit cardLongPressed(model_->item(row));
}

// The screen state gets each keystroke at once. Empty text clears the store's search straight away
// and cancels a queued one. Otherwise at most one store update is queued, and when it runs it
// sends the latest text.
void ProductGrid::onTextChanged(const QString& text) {
    state_.setSearchText(text);
    if (text.isEmpty()) {
        queryQueued_ = false;
        store_.clearSearchText();
    } else if (!queryQueued_) {
        // The page on hand is filtered at once; the store hears the text once the keys that
        // came together are handled, so a scanner's burst ending in Enter never starts a search.
        queryQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // onSubmitted and an emptied field clear the flag, and the queued call then does
                // nothing.
                if (!std::exchange(queryQueued_, false)) return;
                if (!state_.searchText().isEmpty()) store_.setSearchQuery(state_.searchText());
            },
            Qt::QueuedConnection);
    }
    refreshItems();
}

// A submitted code empties the field and the screen's text, cancels any queued search and resets
// the store's search, then hands the code to the scan handling.
void ProductGrid::onSubmitted(const QString& text) {
    const QString code = text.trimmed();
    if (code.isEmpty()) return;
    state_.searchController().clear();
    state_.setSearchText(QString());
    queryQueued_ = false;
    // A scanner types the code and Enter faster than the search waits for typing to pause: the
    // page on hand is then still the unfiltered one. Nothing to reload when the store never
    // heard the code; else it reloads once the pause has passed, not before the scan is dealt with.
    // The chosen chip's category stays with the store either way.
    const bool pageUnsearched = pageQuery_ && pageQuery_->isEmpty() && !store_.isLoading() &&
                                store_.memberSearchQuery().isEmpty() && store_.supplierSearchQuery().isEmpty();
    // A searched or still-loading page clears the store's text. An unsearched page reloads only if
    // the store has meanwhile taken in some text.
    if (!pageUnsearched)
        store_.clearSearchText();
    else if (!store_.searchQuery().isEmpty())
        store_.setSearchQuery(QString());
    refreshItems();
    // The scan is started after the field, state and store search are reset, with "Scan failed:"
    // as its message prefix.
    startDetached(state_._processScannedBarcode(code), QStringLiteral("Scan failed:"));
}

void ProductGrid::onScroll() {
    auto* bar = view_->verticalScrollBar();
    // Within 200 px of the bottom the store is asked for more. A list that fits without scrolling
    // has a maximum of 0 and never asks.
    if (bar->maximum() > 0 && bar->value() >= bar->maximum() - 200) store_.loadMoreItems();
}
