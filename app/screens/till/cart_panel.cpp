/*
 * Builds the till's cart panel: a header, a fulfilment band, the list of cart lines and a checkout
 * block with the payment controls. CartPanel::refresh copies the cart from PosScreenState into
 * CartLineModel, whose CartLineDelegate paints each line and turns releases on its remove, adjust
 * and row areas into signals. CartListView adds a swipe-left gesture and a diagonal labelling-mode
 * watermark. CheckoutPanel reads its figures and its button state from TillCheckout and shows the
 * member, split, cash and M-PESA rows only when the state calls for them. Both panels redraw on
 * Look::changed, and a hidden CartPanel marks itself stale and refreshes when it is shown.
 */
#include "screens/till/cart_panel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "providers/devices/receipt_printing.h"
#include "providers/store/inventory_provider.h"
#include "providers/till/checkout_rules.h"
#include "providers/till/pos_screen_state.h"
#include "providers/till/till_checkout.h"
#include "providers/till/till_view_rules.h"
#include "screens/till/content_scroll_area.h"
#include "screens/till/till_icons.h"
#include "support/clock.h"
#include "support/number_text.h"
#include "widgets/app_alert.h"
#include "widgets/app_text_field.h"
#include "widgets/item_image_cache.h"
#include "widgets/look.h"
#include "widgets/ui_kit.h"

namespace {

// The number format is left to the store's formatMoney; only the currency prefix is added here.
QString ksh(const InventoryProvider& store, double amount) { return QStringLiteral("KSh ") + store.formatMoney(amount); }

using ColourRole::withAlpha;

// The font is changed on a copy and set back as a whole; letter spacing is touched only when
// nonzero, so a call without it keeps the font's own spacing.
void styleFont(QWidget* w, double pt, int weight = QFont::Normal, double spacing = 0) {
    QFont f = w->font();
    f.setPointSizeF(pt);
    f.setWeight(QFont::Weight(weight));
    if (spacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    w->setFont(f);
}

// The Monospace style hint lets the font matcher pick a fixed-width face even where no family is
// called monospace, so the digits of a total keep their column.
QFont monoFont(double pt, int weight) {
    QFont f(QStringLiteral("monospace"));
    f.setStyleHint(QFont::Monospace);
    f.setPointSizeF(pt);
    f.setWeight(QFont::Weight(weight));
    return f;
}

// The icon is set by the caller: once for a fixed colour, on each theme change for a theme colour.
QToolButton* iconButton(const QString& tip, QWidget* parent, int size = 22) {
    auto* b = new QToolButton(parent);
    b->setIconSize(QSize(size, size));
    b->setToolTip(tip);
    // Auto-raise gives a flat button that shows its frame only on hover.
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}
// An icon in a role's colour, drawn again after a theme switch.
QToolButton* iconButton(TillIcon icon, QColor ColourRoles::*role, const QString& tip, QWidget* parent, int size = 22) {
    auto* b = iconButton(tip, parent, size);
    // The role is a pointer to member, so each theme change reads the colour out of the
    // ColourRoles it is handed rather than one fixed at creation.
    UiKit::setIcon(b, [icon, role, size](const ColourRoles& r) { return TillIcons::icon(icon, r.*role, size); });
    return b;
}
// The pixmap is rebuilt inside the theme-change callback from Look::roles(), so the label follows
// the active theme's colour for that role.
void setPixmap(QLabel* label, TillIcon icon, QColor ColourRoles::*role, int size) {
    UiKit::onThemeChange(label, [label, icon, role, size] { label->setPixmap(TillIcons::pixmap(icon, Look::roles().*role, size)); });
}

}  // namespace

// ---- Lines ----

QVariant CartLineModel::data(const QModelIndex& index, int role) const {
    // Rows past the end answer an empty QVariant; only DisplayRole carries data, since the
    // delegate draws everything else straight from the CartLine.
    if (!index.isValid() || index.row() >= lines_.size()) return {};
    if (role == Qt::DisplayRole) return lines_.at(index.row()).name();
    return {};
}

void CartLineModel::setLines(const QList<CartLine>& lines) {
    // The same lines: the panel repaints the list for what the state changed.
    if (lines.size() == lines_.size() && lines == lines_) return;
    // The usual change is one line added at the top: insert it so the list does not re-lay out.
    if (lines.size() == lines_.size() + 1 && lines_ == lines.mid(1)) {
        // Example: old lines [B, C], new lines [A, B, C]; the size grows by one and the new list
        // without its first line equals the old, so only row 0 is inserted and the other rows keep
        // their places.
        beginInsertRows({}, 0, 0);
        lines_.prepend(lines.first());
        endInsertRows();
        return;
    }
    // Any other change, such as a removal, a quantity edit or a reorder, resets the model so the
    // view asks for every row again.
    beginResetModel();
    lines_ = lines;
    endResetModel();
}

// Store and state are held by reference and must outlive the delegate.
CartLineDelegate::CartLineDelegate(InventoryProvider& store, PosScreenState& state, QObject* parent)
    : QStyledItemDelegate(parent), store_(store), state_(state) {}

// Fulfilment mode is on exactly while the store has an active pre-order; it decides row heights,
// tints, hit areas and tap handling.
bool CartLineDelegate::isFulfilling() const { return store_.activePreOrder().has_value(); }

// The tag button appears only outside fulfilment and only when the settings allow a discount (a
// maximum percentage above zero) or a surcharge.
bool CartLineDelegate::showsPriceAdjust() const {
    return !isFulfilling() && (store_.settings().maxDiscountPercentage > 0 || store_.settings().allowSurcharge);
}

CartLineTexts CartLineDelegate::texts(const CartLine& line) const {
    // Example: qty 2 at price 150 gives a total of 300 with the KSh prefix; the original price is
    // shown only for a discounted or surcharged line, and falls back to the current price when
    // none is stored.
    CartLineTexts t;
    t.title = line.name();
    t.detail = till_view::quantityText(line.qty(), line.isWeighted()) + QLatin1Char(' ') + line.unit() +
               QStringLiteral(" @ ") + store_.formatMoney(line.price());
    if (line.isDiscounted() || line.isSurcharged())
        t.original = QStringLiteral("Original: ") + store_.formatMoney(line.originalPrice().value_or(line.price()));
    t.total = ksh(store_, line.qty() * line.price());
    if (isFulfilling()) {
        // A line missing from scannedQuantities counts as 0 scanned, so it stays unvalidated until
        // its scanned amount reaches the line quantity.
        const double scanned = store_.scannedQuantities().value(line.id(), 0);
        t.isValidated = scanned >= line.qty();
        const auto n = [&](double v) {
            // Weighted lines show three decimals; counted lines are cut to whole numbers by the
            // qint64 cast, so 2 of 3 reads as 2 / 3.
            return line.isWeighted() ? toFixed(v, 3) : QString::number(static_cast<qint64>(v));
        };
        t.validated = QStringLiteral("VALIDATED: ") + n(scanned) + QStringLiteral(" / ") + n(line.qty());
    }
    return t;
}

QPixmap CartLineDelegate::thumbnail(const CartLine& line, bool dark) const {
    // Scaled once per picture: a paint only copies it.
    // A copy: imagePath() answers a temporary, so a reference to it would dangle.
    const std::optional<QString> picture = line.imagePath();
    if (picture && !picture->isEmpty()) {
        const QString& path = *picture;
        // A hit returns the pixmap already scaled for this path, so painting only copies it.
        auto it = thumbnails_.constFind(path);
        if (it != thumbnails_.constEnd()) return *it;
        // The loaded image is scaled to cover 64 by 64 with its aspect kept by expanding, so the
        // 32 px rounded clip in paint always shows a filled square.
        if (const auto pm = ItemImageCache::instance().get(path, 64)) {
            // Past 500 entries the whole map is dropped instead of evicting one entry, which
            // bounds memory at the cost of rescaling the pictures still in view.
            if (thumbnails_.size() > 500) thumbnails_.clear();
            return *thumbnails_.insert(path, pm->scaled(64, 64, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
        }
    }
    // With no picture or a failed load, one placeholder per brightness is built on first use at 32
    // by 32 and kept in the matching member.
    QPixmap& placeholder = dark ? darkPlaceholder_ : lightPlaceholder_;
    if (placeholder.isNull()) placeholder = ItemImageCache::placeholder(QSize(32, 32), dark);
    return placeholder;
}

QSize CartLineDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const auto* model = static_cast<const CartLineModel*>(index.model());
    const CartLine& line = model->line(index.row());
    // Example: compact, discounted and fulfilling gives 54 + 14 + 14 = 82 px; the two additions
    // match the original-price and validation lines that paint draws.
    int h = compact_ ? 54 : 60;
    if (line.isDiscounted() || line.isSurcharged()) h += 14;
    if (isFulfilling()) h += 14;
    return QSize(300, h);
}

QRect CartLineDelegate::removeRect(const QRect& row) const {
    // An empty rect contains no point, so during fulfilment editorEvent can never report a remove.
    if (isFulfilling()) return {};
    // A 28 px square whose right side sits 6 px inside the row, centred vertically.
    return QRect(row.right() - 34, row.center().y() - 14, 28, 28);
}

QRect CartLineDelegate::adjustRect(const QRect& row) const {
    // The same 28 px square placed 32 px left of the remove button, and empty whenever the tag
    // button is hidden.
    if (!showsPriceAdjust()) return {};
    return QRect(row.right() - 66, row.center().y() - 14, 28, 28);
}

void CartLineDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = static_cast<const CartLineModel*>(index.model());
    const CartLine& line = model->line(index.row());
    const ColourRoles& roles = Look::roles();
    const CartLineTexts t = texts(line);
    const bool fulfilling = isFulfilling();
    const auto& lastId = state_.lastAddedItemId();
    const auto& lastAt = state_.lastAddedAt();
    // The line counts as just added when its id, as text, matches the last added id and that
    // happened under 2 s ago (2000 × 1000 microseconds).
    const bool recent = lastId && lastAt && *lastId == QString::number(line.id()) &&
                        (Clock::instance().now().microsSinceEpoch() - lastAt->microsSinceEpoch()) < 2000 * 1000;
    QRect r = option.rect;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // Only the row being swiped, with a leftward offset, gets the reveal: red with a bin at the
    // right, then the row rect shifted by swipeDx_ and refilled with the dialog colour so the line
    // covers the red except the strip it uncovered. Example: dx of -80 shows 80 px of red.
    if (index.row() == swipeRow_ && swipeDx_ < 0) {
        // Red behind the line with a bin at the right; the line follows the finger.
        p->fillRect(r, roles.danger);
        p->drawPixmap(QRect(r.right() - 40, r.center().y() - 12, 24, 24),
                      TillIcons::pixmap(TillIcon::bin, roles.onDanger, 24));
        r.translate(swipeDx_, 0);
        p->fillRect(r, roles.dialog);
    }
    // In fulfilment the wash shows validation, green for done and muted for pending; outside it a
    // primary wash marks the line just added.
    if (t.isValidated && fulfilling)
        p->fillRect(r, withAlpha(roles.success, 0.15));
    else if (fulfilling)
        p->fillRect(r, withAlpha(roles.muted, 0.1));
    else if (recent)
        p->fillRect(r, withAlpha(roles.primaryText, 0.15));
    // Pending lines are drawn at half opacity until the reset further down, so the icons painted
    // after that reset stay fully opaque.
    if (fulfilling && !t.isValidated) p->setOpacity(0.5);
    // Divider.
    UiKit::paintDivider(p, r.left(), r.right(), r.bottom());

    // The inner save and restore confine the rounded clip to the thumbnail, so the text drawn next
    // is not clipped.
    const int margin = compact_ ? 8 : 12;
    const QRect pic(r.left() + margin, r.center().y() - 16, 32, 32);
    QPainterPath clip;
    clip.addRoundedRect(pic, 6, 6);
    p->save();
    p->setClipPath(clip);
    p->drawPixmap(pic, thumbnail(line, roles.dark));
    p->restore();

    int right = r.right() - margin;
    // The adjust square lies left of the remove square, so when both show the second assignment
    // wins. Example: row right 299 gives 261 with remove only and 229 with adjust as well.
    if (!fulfilling) right = removeRect(r).left() - 4;
    if (showsPriceAdjust()) right = adjustRect(r).left() - 4;
    QFont totalFont = option.font;
    totalFont.setBold(true);
    totalFont.setPointSizeF(compact_ ? 10 : 11);
    const QFontMetrics totalFm(totalFont);
    // The total is measured first and right-aligned in a box exactly its width, so the name column
    // gets whatever space is left.
    const int totalW = totalFm.horizontalAdvance(t.total);
    p->setFont(totalFont);
    p->setPen(roles.success);
    p->drawText(QRect(right - totalW, r.top(), totalW, r.height()), Qt::AlignVCenter | Qt::AlignRight, t.total);

    const int textLeft = pic.right() + 10;
    // The text column runs from 10 px after the thumbnail to 8 px short of the total.
    const int textW = right - totalW - 8 - textLeft;
    int y = r.top() + 8;
    QFont name = option.font;
    name.setBold(true);
    name.setPointSizeF(compact_ ? 10 : 11);
    const QFontMetrics nameFm(name);
    QFont badge = option.font;
    badge.setBold(true);
    badge.setPointSizeF(7);
    const QFontMetrics badgeFm(badge);
    // Badge widths are taken off before eliding so the name and its DISC or SURCH pills share the
    // column; the name never shrinks below 20 px.
    int badgesW = 0;
    if (line.isDiscounted()) badgesW += badgeFm.horizontalAdvance(QStringLiteral("DISC")) + 10;
    if (line.isSurcharged()) badgesW += badgeFm.horizontalAdvance(QStringLiteral("SURCH")) + 10;
    const QString title = nameFm.elidedText(t.title, Qt::ElideRight, qMax(20, textW - badgesW));
    p->setFont(name);
    p->setPen(roles.text);
    p->drawText(QRect(textLeft, y, textW, nameFm.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
    // Badges start 6 px after the name as drawn, elided or not, not at the end of the column.
    int bx = textLeft + nameFm.horizontalAdvance(title) + 6;
    // Each pill gets 4 px padding a side, is centred on the name line's height, and moves bx on by
    // its width plus a 4 px gap.
    const auto drawBadge = [&](const QString& text, QColor bg, QColor fg) {
        const int w = badgeFm.horizontalAdvance(text) + 8;
        const QRect br(bx, y + (nameFm.height() - badgeFm.height()) / 2, w, badgeFm.height());
        p->setPen(Qt::NoPen);
        p->setBrush(bg);
        p->drawRoundedRect(br, 3, 3);
        p->setFont(badge);
        p->setPen(fg);
        p->drawText(br, Qt::AlignCenter, text);
        bx += w + 4;
    };
    if (line.isDiscounted()) drawBadge(QStringLiteral("DISC"), roles.warning, roles.onWarning);
    if (line.isSurcharged()) drawBadge(QStringLiteral("SURCH"), roles.info, roles.onInfo);
    // y steps down one line at a time: name, detail, then the validation line and the struck
    // original price when they exist, in the order sizeHint counts them.
    y += nameFm.height() + 2;
    QFont detail = option.font;
    detail.setPointSizeF(compact_ ? 8.5 : 9.5);
    const QFontMetrics detailFm(detail);
    p->setFont(detail);
    p->setPen(roles.muted);
    p->drawText(QRect(textLeft, y, textW, detailFm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                detailFm.elidedText(t.detail, Qt::ElideRight, textW));
    y += detailFm.height();
    // The validation text is set only in fulfilment; a tick marks a validated line and an open
    // circle a pending one.
    if (t.validated) {
        QFont v = detail;
        v.setBold(true);
        v.setPointSizeF(8);
        p->setFont(v);
        p->setPen(t.isValidated ? roles.success : roles.warning);
        p->drawText(QRect(textLeft, y, textW, detailFm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    (t.isValidated ? QStringLiteral("\u2714 ") : QStringLiteral("\u25cb ")) + *t.validated);
        y += detailFm.height();
    }
    if (t.original) {
        QFont o = detail;
        o.setStrikeOut(true);
        p->setFont(o);
        // Struck through in red for a discount and in the info colour for a surcharge.
        p->setPen(line.isDiscounted() ? roles.danger : roles.info);
        p->drawText(QRect(textLeft, y, textW, detailFm.height()), Qt::AlignLeft | Qt::AlignVCenter, *t.original);
    }
    p->setOpacity(1);
    // Each icon is inset 4 px in its 28 px square, giving the 20 px pixmap it was drawn at.
    if (showsPriceAdjust())
        p->drawPixmap(adjustRect(r).adjusted(4, 4, -4, -4), TillIcons::pixmap(TillIcon::tag, roles.accent, 20));
    if (!fulfilling)
        p->drawPixmap(removeRect(r).adjusted(4, 4, -4, -4),
                      TillIcons::pixmap(TillIcon::removeCircle, roles.danger, 20));
    p->restore();
}

bool CartLineDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) {
    // Only releases count, so a press followed by a swipe never removes through the button.
    if (event->type() != QEvent::MouseButtonRelease) return false;
    const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
    // Remove is tested before adjust; outside fulfilment any other release returns false and goes
    // on to the view's own handling.
    if (removeRect(option.rect).contains(pos)) {
        emit removeClicked(index.row());
        return true;
    }
    if (adjustRect(option.rect).contains(pos)) {
        emit adjustClicked(index.row());
        return true;
    }
    // In fulfilment a release anywhere else on the row reports the tapped line.
    if (isFulfilling()) {
        emit lineTapped(index.row());
        return true;
    }
    return false;
}

// The store reference is used to block swipes during fulfilment and to check for labelling mode
// when painting.
CartListView::CartListView(InventoryProvider& store, QWidget* parent) : QListView(parent), store_(store) {}

void CartListView::setSwipe(int row, int dx) {
    // The swipe offset lives in the delegate, not in the model, so the viewport has to be
    // repainted by hand.
    if (auto* d = qobject_cast<CartLineDelegate*>(itemDelegate())) d->setSwipe(row, dx);
    viewport()->update();
}

void CartListView::mousePressEvent(QMouseEvent* event) {
    pressAt_ = event->position().toPoint();
    // Only a left-button press can start a swipe; other buttons, or a press below the last row
    // where indexAt gives row -1, leave pressRow_ at -1.
    pressRow_ = event->button() == Qt::LeftButton ? indexAt(pressAt_).row() : -1;
    swiping_ = false;
    QListView::mousePressEvent(event);
}

void CartListView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint d = event->position().toPoint() - pressAt_;
    if (pressRow_ >= 0 && (event->buttons() & Qt::LeftButton) && !store_.activePreOrder()) {
        // A swipe starts only after more than 12 px of leftward movement that outweighs the
        // vertical movement, so vertical drags still scroll; it is never started during
        // fulfilment.
        if (!swiping_ && d.x() < -12 && std::abs(d.x()) > std::abs(d.y())) swiping_ = true;
        if (swiping_) {
            // The offset is clamped at 0 so the line can move left but never right, and the base
            // class sees no move while swiping.
            setSwipe(pressRow_, std::min(0, d.x()));
            return;
        }
    }
    QListView::mouseMoveEvent(event);
}

void CartListView::mouseReleaseEvent(QMouseEvent* event) {
    if (!swiping_) {
        pressRow_ = -1;
        QListView::mouseReleaseEvent(event);
        return;
    }
    const int row = pressRow_;
    // Far means dragged left by more than 40% of the viewport; on a 300 px viewport that is over
    // 120 px.
    const bool far = pressAt_.x() - event->position().toPoint().x() > viewport()->width() * 0.4;
    swiping_ = false;
    pressRow_ = -1;
    // The line springs back; it leaves only when the removal is confirmed.
    setSwipe(-1, 0);
    // The release only asks for removal; the line is already back in place, and a refused
    // confirmation leaves nothing to undo.
    if (far) emit swipedAway(row);
}

void CartListView::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    // The watermark is painted on top of the list, after the rows, and only in labelling mode.
    if (!store_.settings().labelPrintingMode) return;
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const QString text = QStringLiteral("LABELLING MODE");
    QFont f = font();
    f.setWeight(QFont::Black);
    // A window narrower than 400 px starts the watermark at 30 pt instead of 48.
    const bool compact = window() && window()->width() < 400;
    f.setPointSizeF(compact ? 30 : 48);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    // Turned by 45 degrees the words take (length + height) / √2 across and down: on the side
    // cart of a 1280 px till they ran off both edges at the set size, so they shrink to fit.
    const QRectF room = QRectF(viewport()->rect()).adjusted(12, 12, -12, -12);
    const QFontMetricsF measure(f);
    const double span = (measure.horizontalAdvance(text) + measure.height()) / std::sqrt(2.0);
    const double side = std::min(room.width(), room.height());
    // Example: a span of 400 in a room whose shorter side is 280 scales a 48 pt font to 48 × 280 /
    // 400 = 33.6 pt, never below 6; the side check skips scaling while the viewport has no room.
    if (span > side && side > 0) f.setPointSizeF(std::max(6.0, f.pointSizeF() * side / span));
    p.setFont(f);
    p.setPen(withAlpha(Look::roles().danger, 0.12));
    // Moving to the centre and then rotating by -45 degrees makes the text rise from lower left to
    // upper right around the middle of the list.
    p.translate(room.center());
    p.rotate(-45);
    const QFontMetricsF shown(f);
    // The box is 8 px wider than the text and centred on the rotated origin, so the words sit
    // across the centre.
    const double length = shown.horizontalAdvance(text) + 8;
    p.drawText(QRectF(-length / 2, -shown.height() / 2, length, shown.height()), Qt::AlignCenter, text);
}

// ---- Checkout panel ----

CheckoutPanel::CheckoutPanel(InventoryProvider& store, PosScreenState& state, TillCheckout& checkout, QWidget* parent)
    : QWidget(parent), store_(store), state_(state), checkout_(checkout) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 12);
    layout->setSpacing(6);

    // The scroll area holds the member, split, cash and phone rows; with the horizontal bar off,
    // the block always takes the viewport's width.
    auto* scroll = scroll_ = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The block sits on the panel's own background, not the scroll area's base colour.
    scroll->viewport()->setObjectName(QStringLiteral("checkoutViewport"));
    auto* block = block_ = new QWidget(scroll);
    block->setObjectName(QStringLiteral("checkoutBlock"));
    // The scroll area, its viewport and the block all get the transparent kind, so the panel's
    // background shows through all three.
    for (QWidget* w : {static_cast<QWidget*>(scroll), scroll->viewport(), block}) Look::setKind(w, QStringLiteral("transparent"));
    auto* bl = new QVBoxLayout(block);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(6);

    // The member box shows the selected member's name, points and credit, with a button to drop
    // the member.
    memberBox_ = new QFrame(block);
    memberBox_->setObjectName(QStringLiteral("memberBox"));
    auto* ml = new QHBoxLayout(memberBox_);
    ml->setContentsMargins(8, 6, 4, 6);
    auto* star = new QLabel(memberBox_);
    setPixmap(star, TillIcon::star, &ColourRoles::warning, 20);
    ml->addWidget(star);
    auto* mcol = new QVBoxLayout();
    mcol->setSpacing(0);
    memberName_ = new QLabel(memberBox_);
    styleFont(memberName_, memberName_->font().pointSizeF(), QFont::Bold);
    memberPoints_ = new QLabel(memberBox_);
    memberCredit_ = new QLabel(memberBox_);
    mcol->addWidget(memberName_);
    mcol->addWidget(memberPoints_);
    mcol->addWidget(memberCredit_);
    ml->addLayout(mcol, 1);
    auto* removeMember = iconButton(TillIcon::close, &ColourRoles::danger, QStringLiteral("Remove member"), memberBox_, 18);
    removeMember->setObjectName(QStringLiteral("removeMemberButton"));
    // Clearing the member in the state is all this does; the box is hidden by the next refresh.
    connect(removeMember, &QToolButton::clicked, this, [this] { state_.setSelectedMember(std::nullopt); });
    ml->addWidget(removeMember, 0, Qt::AlignTop);
    bl->addWidget(memberBox_);

    // The split box has a fixed title row and a splitRows_ container that refresh empties and
    // refills with one label per part.
    splitBox_ = new QFrame(block);
    splitBox_->setObjectName(QStringLiteral("splitBox"));
    auto* sl = new QVBoxLayout(splitBox_);
    sl->setContentsMargins(8, 4, 4, 6);
    auto* sh = new QHBoxLayout();
    auto* splitIcon = new QLabel(splitBox_);
    setPixmap(splitIcon, TillIcon::split, &ColourRoles::info, 18);
    sh->addWidget(splitIcon);
    auto* splitTitle = new QLabel(QStringLiteral("SPLIT PAYMENT"), splitBox_);
    styleFont(splitTitle, splitTitle->font().pointSizeF(), QFont::Bold);
    Look::setKind(splitTitle, QStringLiteral("info"));
    sh->addWidget(splitTitle, 1);
    auto* closeSplit = iconButton(TillIcon::close, &ColourRoles::muted, QStringLiteral("Turn split off"), splitBox_, 16);
    connect(closeSplit, &QToolButton::clicked, this, [this] { checkout_.closeSplit(); });
    sh->addWidget(closeSplit);
    sl->addLayout(sh);
    splitRows_ = new QWidget(splitBox_);
    // The layout is created with splitRows_ as parent, which installs it there; refresh reaches it
    // through layout().
    new QVBoxLayout(splitRows_);
    splitRows_->layout()->setContentsMargins(4, 0, 4, 0);
    splitRows_->layout()->setSpacing(2);
    sl->addWidget(splitRows_);
    bl->addWidget(splitBox_);

    cashRow_ = new QWidget(block);
    auto* cl = new QHBoxLayout(cashRow_);
    cl->setContentsMargins(0, 0, 0, 0);
    AppTextFieldParams cashParams;
    // The field edits the state's own amount controller, so the typed text lives in PosScreenState
    // rather than in the widget.
    cashParams.controller = &state_.amountReceivedController();
    cashParams.decoration.labelText = QStringLiteral("Amount Received");
    cashParams.decoration.prefixText = QStringLiteral("KSh ");
    cashParams.keyboardType = TextInputType::numberWithOptions(false, true);
    cashParams.number = TypedNumber::money;
    // Each edit goes to the checkout first and is followed by a refresh, so the change due follows
    // the typing.
    cashParams.onChanged = [this](const QString& text) {
        checkout_.amountReceivedEdited(text);
        refresh();
    };
    cash_ = new AppTextField(cashParams, cashRow_);
    cash_->setObjectName(QStringLiteral("amountReceivedField"));
    cl->addWidget(cash_, 3);
    auto* changeCol = new QVBoxLayout();
    changeCol->setSpacing(0);
    auto* changeCaption = new QLabel(QStringLiteral("CHANGE DUE"), cashRow_);
    styleFont(changeCaption, 8, QFont::Bold);
    Look::setKind(changeCaption, QStringLiteral("muted"));
    change_ = new QLabel(cashRow_);
    change_->setObjectName(QStringLiteral("changeDue"));
    styleFont(change_, 13, QFont::Bold);
    Look::setKind(change_, QStringLiteral("info"));
    changeCol->addWidget(changeCaption, 0, Qt::AlignRight);
    changeCol->addWidget(change_, 0, Qt::AlignRight);
    cl->addLayout(changeCol, 2);
    bl->addWidget(cashRow_);

    AppTextFieldParams phoneParams;
    phoneParams.controller = &state_.mpesaPhoneController();
    phoneParams.decoration.labelText = QStringLiteral("M-PESA Phone Number");
    phoneParams.decoration.hintText = QStringLiteral("07xxxxxxxx");
    phoneParams.keyboardType = TextInputType{TextInputType::phone};
    phoneParams.virtualKeyboardType = KeyboardType::numeric;  // a phone number is digits: the keypad
    phone_ = new AppTextField(phoneParams, block);
    phone_->setObjectName(QStringLiteral("mpesaPhoneField"));
    bl->addWidget(phone_);
    // The stretch keeps the rows at the top when the block is taller than its contents.
    bl->addStretch();
    scroll->setWidget(block);
    layout->addWidget(scroll, 1);

    // The order-total and deposit rows appear only while fulfilling a pre-order.
    orderRows_ = new QWidget(this);
    auto* ol = new QGridLayout(orderRows_);
    ol->setContentsMargins(0, 0, 0, 0);
    ol->addWidget(new QLabel(QStringLiteral("ORDER TOTAL"), orderRows_), 0, 0);
    orderTotal_ = new QLabel(orderRows_);
    ol->addWidget(orderTotal_, 0, 1, Qt::AlignRight);
    depositLabel_ = new QLabel(QStringLiteral("DEPOSIT PAID"), orderRows_);
    ol->addWidget(depositLabel_, 1, 0);
    deposit_ = new QLabel(orderRows_);
    styleFont(deposit_, deposit_->font().pointSizeF(), QFont::Bold);
    Look::setKind(deposit_, QStringLiteral("info"));
    ol->addWidget(deposit_, 1, 1, Qt::AlignRight);
    layout->addWidget(orderRows_);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    Look::setKind(divider, QStringLiteral("rule"));
    layout->addWidget(divider);
    auto* totalRow = new QHBoxLayout();
    totalCaption_ = new QLabel(QStringLiteral("TOTAL PAYABLE"), this);
    styleFont(totalCaption_, 10, QFont::Bold);
    total_ = new QLabel(this);
    total_->setFont(monoFont(20, QFont::ExtraBold));
    total_->setObjectName(QStringLiteral("totalPayable"));
    totalRow->addWidget(totalCaption_);
    totalRow->addStretch();
    totalRow->addWidget(total_);
    layout->addLayout(totalRow);

    auto* actions = new QHBoxLayout();
    actions->setSpacing(6);
    methods_ = new QComboBox(this);
    methods_->setObjectName(QStringLiteral("paymentMethodBox"));
    methods_->setMinimumHeight(38);
    // activated fires on a user's choice; filling_ ignores anything raised while fillMethods
    // rebuilds, and the index is checked against methodNames_ before use. When choosePaymentMethod
    // answers true the panel also emits memberRequested.
    connect(methods_, &QComboBox::activated, this, [this](int i) {
        if (filling_ || i < 0 || i >= methodNames_.size()) return;
        if (checkout_.choosePaymentMethod(methodNames_.at(i))) emit memberRequested();
        refresh();
    });
    actions->addWidget(methods_, 2);
    auto* split = split_ = new QPushButton(this);
    split->setObjectName(QStringLiteral("splitButton"));
    split->setToolTip(QStringLiteral("Split Payment"));
    split->setMinimumHeight(38);
    connect(split, &QPushButton::clicked, this, &CheckoutPanel::splitRequested);
    auto* member = member_ = new QPushButton(this);
    member->setObjectName(QStringLiteral("memberButton"));
    member->setToolTip(QStringLiteral("Member"));
    member->setMinimumHeight(38);
    connect(member, &QPushButton::clicked, this, &CheckoutPanel::memberRequested);
    actions->addWidget(split, 1);
    actions->addWidget(member, 1);
    layout->addLayout(actions);

    checkoutButton_ = new QPushButton(QStringLiteral("CHECKOUT"), this);
    checkoutButton_->setObjectName(QStringLiteral("checkoutButton"));
    checkoutButton_->setMinimumHeight(52);
    checkoutButton_->setCursor(Qt::PointingHandCursor);
    styleFont(checkoutButton_, 13, QFont::Bold, 1);
    connect(checkoutButton_, &QPushButton::clicked, this, &CheckoutPanel::checkoutPressed);
    AppToast::keepClear(checkoutButton_);
    layout->addWidget(checkoutButton_);
    // A theme switch runs applyTheme, which ends in a full refresh.
    connect(&Look::instance(), &Look::changed, this, &CheckoutPanel::applyTheme);
    applyTheme();
}

void CheckoutPanel::applyTheme() {
    const QColor iconColour = Look::roles().primaryText;
    // Both icons are redrawn in the new theme's primary text colour before the refresh.
    split_->setIcon(TillIcons::icon(TillIcon::split, iconColour, 20));
    member_->setIcon(TillIcons::icon(TillIcon::person, iconColour, 20));
    refresh();
}

void CheckoutPanel::fillMethods() {
    QStringList names, labels;
    // names are the keys the state stores and compares; labels are only what the combo shows, row
    // for row.
    for (const auto& m : store_.activePaymentMethods()) {
        names << m.name;
        labels << m.displayName();
    }
    filling_ = true;
    // The combo is cleared and refilled only when the set of methods changes, so a routine refresh
    // does not disturb the open list.
    if (names != methodNames_) {
        methodNames_ = names;
        methods_->clear();
        methods_->addItems(labels);
    }
    // A selected method missing from the list gives indexOf -1, which leaves the combo with no
    // current item.
    methods_->setCurrentIndex(int(methodNames_.indexOf(state_.selectedPaymentMethod())));
    filling_ = false;
}

void CheckoutPanel::refresh() {
    fillMethods();
    const auto figures = checkout_.figures();
    const auto& member = state_.selectedMember();
    memberBox_->setVisible(member.has_value());
    if (member) {
        // The member texts and the credit alert come from MemberBox, using the point worth and the
        // money format from the settings.
        const auto box = MemberBox::of(*member, store_.settings().pointWorth,
                                       MoneyFormat{store_.settings().decimalPlaces, store_.settings().roundingRule,
                                                   store_.settings().roundingInterval});
        memberName_->setText(box.name);
        memberPoints_->setText(box.pointsLine);
        memberCredit_->setText(box.creditLine);
        Look::setKind(memberCredit_, box.creditAlert ? QStringLiteral("danger") : QStringLiteral("muted"));
        Look::setKind(memberBox_, QStringLiteral("wash-warning"));
    }
    const bool split = state_.isSplitPayment();
    splitBox_->setVisible(split);
    if (split) {
        auto* rowsLayout = splitRows_->layout();
        // Every old row is taken out and both the label and its layout item are deleted before one
        // label per split part is added.
        while (auto* item = rowsLayout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const auto& part : state_.splitPayments()) {
            auto* row = new QLabel(splitRows_);
            row->setText(QStringLiteral("%1  —  KSh %2").arg(paymentMethodLabel(part.method),
                                                            SplitPaymentDraft::partAmountText(part.amount)));
            rowsLayout->addWidget(row);
            row->show();  // now, not on the next turn: the block's height below counts it
        }
        Look::setKind(splitBox_, QStringLiteral("wash-info"));
    }
    const QString method = state_.selectedPaymentMethod();
    // The cash row shows only for cash and the phone field only for M-PESA STK, and neither while
    // splitting.
    cashRow_->setVisible(!split && method == payment_methods::cash);
    phone_->setVisible(!split && method == payment_methods::mpesaStk);
    change_->setText(ksh(store_, checkout_.changeDue()));

    orderRows_->setVisible(figures.fulfilling);
    orderTotal_->setText(ksh(store_, figures.cartTotal));
    // Caption and amount of the deposit show only for a deposit above zero.
    depositLabel_->setVisible(figures.deposit > 0);
    deposit_->setVisible(figures.deposit > 0);
    deposit_->setText(QStringLiteral("- ") + ksh(store_, figures.deposit));
    totalCaption_->setText(figures.fulfilling ? QStringLiteral("BALANCE DUE") : QStringLiteral("TOTAL PAYABLE"));
    total_->setText(ksh(store_, figures.balanceDue));
    // A balance of zero or less is shown muted, anything owed in the success colour.
    Look::setKind(total_, figures.balanceDue <= 0 ? QStringLiteral("muted") : QStringLiteral("success"));

    // The member box and the cash field take the room they need; the line list gives it up.
    // With none of them shown (a method that asks for nothing, no member) the block takes no room.
    const bool blockUsed = member.has_value() || split || !cashRow_->isHidden() || !phone_->isHidden();
    // Visibility is set only when it differs from what is needed, which spares the layout a pass
    // on each refresh.
    if (scroll_->isHidden() == blockUsed) scroll_->setVisible(blockUsed);
    // The block asks for its full height but never more than 240 px; taller contents scroll.
    // Example: a hint of 310 gives 240, a hint of 180 gives 180.
    const int blockHeight = std::min(block_->sizeHint().height(), 240);
    if (scroll_->minimumHeight() != blockHeight) scroll_->setMinimumHeight(blockHeight);
    // Label, enabled state and settled look of the checkout button all come from the checkout,
    // told whether receipts are being printed.
    const auto button = checkout_.button(isReceiptPrinting(checkout_));
    checkoutButton_->setText(button.label);
    checkoutButton_->setEnabled(button.enabled);
    Look::setKind(checkoutButton_, button.settled ? QStringLiteral("checkout-settled") : QStringLiteral("checkout"));
}

// ---- Panel ----

CartPanel::CartPanel(Mode mode, InventoryProvider& store, PosScreenState& state, TillCheckout& checkout,
                     QWidget* parent)
    : QFrame(parent), mode_(mode), store_(store), state_(state) {
    // The panel serves both layouts: Mode::side shows the cart beside the items, Mode::bottom as a
    // bar that opens upwards.
    setObjectName(QStringLiteral("cartPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    header_ = new QWidget(this);
    header_->setObjectName(QStringLiteral("cartHeader"));
    // The bottom bar uses kHeaderHeight; the side header is 52 px.
    header_->setFixedHeight(mode == Mode::bottom ? kHeaderHeight : 52);
    auto* hl = new QHBoxLayout(header_);
    hl->setContentsMargins(mode == Mode::bottom ? 20 : 14, mode == Mode::bottom ? 10 : 4, 12, 4);
    hl->setSpacing(6);
    cartIcon_ = new QLabel(header_);
    hl->addWidget(cartIcon_);
    title_ = new QLabel(header_);
    title_->setObjectName(QStringLiteral("cartTitle"));
    hl->addWidget(title_);
    hl->addStretch();
    // Only the bottom bar has the pending-carts button; its count badge is a child of the button,
    // placed over its upper right at x 16.
    if (mode == Mode::bottom) {
        pending_ = iconButton(QStringLiteral("Pending Carts"), header_);
        pending_->setObjectName(QStringLiteral("pendingCartsButton"));
        connect(pending_, &QToolButton::clicked, this, &CartPanel::pendingCartsRequested);
        pendingBadge_ = new QLabel(pending_);
        pendingBadge_->setAlignment(Qt::AlignCenter);
        pendingBadge_->setFixedSize(16, 16);
        pendingBadge_->move(16, 0);
        styleFont(pendingBadge_, 8, QFont::Bold);
        Look::setKind(pendingBadge_, QStringLiteral("count-warning"));
        hl->addWidget(pending_);
    }
    hold_ = iconButton(QStringLiteral("Hold Cart"), header_);
    hold_->setObjectName(QStringLiteral("holdCartButton"));
    connect(hold_, &QToolButton::clicked, this, &CartPanel::holdRequested);
    hl->addWidget(hold_);
    // Only the bottom bar shows the running total and the chevron, and its whole header is a tap
    // target that the event filter turns into expand and collapse.
    if (mode == Mode::bottom) {
        totalCaption_ = new QLabel(QStringLiteral("TOTAL: "), header_);
        styleFont(totalCaption_, 9);
        Look::setKind(totalCaption_, QStringLiteral("muted"));
        hl->addWidget(totalCaption_);
        headerTotal_ = new QLabel(header_);
        headerTotal_->setObjectName(QStringLiteral("cartHeaderTotal"));
        headerTotal_->setFont(monoFont(16, QFont::Bold));
        hl->addWidget(headerTotal_);
        arrow_ = new QLabel(header_);
        hl->addWidget(arrow_);
        header_->installEventFilter(this);
        header_->setCursor(Qt::PointingHandCursor);
    }
    layout->addWidget(header_);

    body_ = new QWidget(this);
    auto* bl = new QVBoxLayout(body_);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(0);
    // The fulfilment band names the pre-order being filled and its scan progress, and offers a way
    // to end it.
    band_ = new QFrame(body_);
    band_->setObjectName(QStringLiteral("fulfilmentBand"));
    Look::setKind(band_, QStringLiteral("band-fulfilment"));
    auto* fl = new QHBoxLayout(band_);
    fl->setContentsMargins(12, 6, 6, 6);
    auto* bagIcon = new QLabel(band_);
    setPixmap(bagIcon, TillIcon::bag, &ColourRoles::fulfilment, 20);
    fl->addWidget(bagIcon);
    auto* bandCol = new QVBoxLayout();
    bandCol->setSpacing(0);
    bandTitle_ = new QLabel(band_);
    styleFont(bandTitle_, 12, QFont::Bold);
    // A long order number goes to a second line whole: its end is the ticket the customer holds.
    bandTitle_->setWordWrap(true);
    bandProgress_ = new QLabel(band_);
    styleFont(bandProgress_, 10);
    for (QLabel* l : {bandTitle_, bandProgress_}) Look::setKind(l, QStringLiteral("fulfilment"));
    bandCol->addWidget(bandTitle_);
    bandCol->addWidget(bandProgress_);
    fl->addLayout(bandCol, 1);
    auto* endFulfilment = iconButton(TillIcon::close, &ColourRoles::fulfilment, QStringLiteral("End fulfilment"), band_, 18);
    endFulfilment->setObjectName(QStringLiteral("endFulfilmentButton"));
    // Ending fulfilment clears the active pre-order and empties the cart.
    connect(endFulfilment, &QToolButton::clicked, this, [this] {
        store_.clearActivePreOrder();
        state_.setCart({});
    });
    fl->addWidget(endFulfilment);
    bl->addWidget(band_);

    list_ = new CartListView(store_, body_);
    list_->setObjectName(QStringLiteral("cartLineList"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Look::setKind(list_, QStringLiteral("transparent"));
    // Model and delegate are parented to the panel, not the list, and the delegate shares the
    // store and state that decide its row shapes.
    model_ = new CartLineModel(this);
    delegate_ = new CartLineDelegate(store_, state_, this);
    list_->setModel(model_);
    list_->setItemDelegate(delegate_);
    // The remove button and a far swipe lead to the same signal, so removal and any confirmation
    // are handled in one place.
    connect(delegate_, &CartLineDelegate::removeClicked, this, &CartPanel::removeRequested);
    connect(list_, &CartListView::swipedAway, this, &CartPanel::removeRequested);
    connect(delegate_, &CartLineDelegate::adjustClicked, this, &CartPanel::priceAdjustRequested);
    connect(delegate_, &CartLineDelegate::lineTapped, this, &CartPanel::lineTapped);
    // The lines give up their room first: when the checkout panel is short of it, they go.
    list_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    bl->addWidget(list_, 1);

    // The checkout panel sits in its own scroll area with stretch 0, so the line list takes the
    // spare height above it.
    auto* checkoutScroll = new ContentScrollArea(body_);
    checkoutScroll->setObjectName(QStringLiteral("checkoutScroll"));
    checkoutPanel_ = new CheckoutPanel(store_, state_, checkout, checkoutScroll);
    checkoutScroll->setWidget(checkoutPanel_);
    checkoutPanel_->setAutoFillBackground(false);  // on the cart's own colour, as before
    bl->addWidget(checkoutScroll, 0);
    layout->addWidget(body_, 1);

    // The kind follows the mode so the two placements are styled separately.
    Look::setKind(this, mode == Mode::side ? QStringLiteral("cart-side") : QStringLiteral("cart-bottom"));
    styleFont(title_, 14, QFont::Bold, 1);
    Look::setKind(title_, QStringLiteral("body"));
    connect(&Look::instance(), &Look::changed, this, [this] {
        applyTheme();
        refresh();  // the chevron and the line colours
    });
    applyTheme();
    refresh();
}

void CartPanel::applyTheme() {
    const ColourRoles& r = Look::roles();
    cartIcon_->setPixmap(TillIcons::pixmap(TillIcon::cart, r.primaryText, 22));
    hold_->setIcon(TillIcons::icon(TillIcon::pause, r.text, 22));
    // pending_ exists only in the bottom bar, so the side panel skips it.
    if (pending_) pending_->setIcon(TillIcons::icon(TillIcon::basket, r.text, 22));
}

void CartPanel::setWindowWidth(int width) {
    // widthApplied_ makes the first call apply even when the width equals the starting value;
    // later calls with an unchanged width return at once.
    if (width == windowWidth_ && widthApplied_) return;
    widthApplied_ = true;
    windowWidth_ = width;
    // Below 400 px the lines use the compact heights and margins.
    delegate_->setCompact(width < 400);
    if (mode_ == Mode::bottom) {
        // Below 340 px the bottom bar narrows its margins, shrinks its icons from 22 to 18 px and
        // hides the TOTAL caption; pending_ and totalCaption_ exist in this mode.
        const bool narrow = width < 340;
        header_->layout()->setContentsMargins(narrow ? 8 : 20, 10, narrow ? 8 : 12, 4);
        const int iconSize = narrow ? 18 : 22;
        hold_->setIconSize(QSize(iconSize, iconSize));
        pending_->setIconSize(QSize(iconSize, iconSize));
        totalCaption_->setVisible(!narrow);
    }
    refresh();
}

void CartPanel::refresh() {
    // The panel the layout hides (the other layout's cart) catches up when it is shown.
    if (isHidden()) {
        stale_ = true;
        return;
    }
    stale_ = false;
    const auto& cart = state_.cart();
    const int n = cart.size();
    // A narrow bottom bar shows only the count, for example (3) instead of MY CART (3).
    const bool compact = mode_ == Mode::bottom && windowWidth_ < 400;
    title_->setText(compact ? QStringLiteral("(%1)").arg(n) : QStringLiteral("MY CART (%1)").arg(n));
    // In the side panel Hold is enabled only for a cart with lines.
    if (mode_ == Mode::side) hold_->setEnabled(n > 0);
    if (mode_ == Mode::bottom) {
        const int held = int(store_.pendingCarts().size());
        // The badge shows the number of held carts and hides at zero.
        pendingBadge_->setVisible(held > 0);
        pendingBadge_->setText(QString::number(held));
        const QString total = ksh(store_, state_._total());
        // The header total is elided to a third of the window width, at least 60 px; a 360 px
        // window gives 120 px.
        headerTotal_->setText(headerTotal_->fontMetrics().elidedText(total, Qt::ElideRight, qMax(60, windowWidth_ / 3)));
        const QPixmap arrow = TillIcons::pixmap(state_.isCartExpanded() ? TillIcon::chevronDown : TillIcon::chevronUp,
                                                Look::roles().text, 22);
        // The label gets a new pixmap only when its cache key differs from the one shown.
        if (arrow_->pixmap().cacheKey() != arrow.cacheKey()) arrow_->setPixmap(arrow);
        // The lines and the checkout show only while the bottom cart is expanded.
        body_->setVisible(state_.isCartExpanded());
    }
    const auto& order = store_.activePreOrder();
    band_->setVisible(order.has_value());
    if (order) {
        bandTitle_->setText(QStringLiteral("FULFILLING: ") + order->orderBarcode);
        int scanned = 0;
        // Progress counts scanned entries above zero against the number of cart lines, for example
        // Progress: 2 / 5 items.
        for (double q : store_.scannedQuantities())
            if (q > 0) ++scanned;
        bandProgress_->setText(QStringLiteral("Progress: %1 / %2 items").arg(scanned).arg(n));
    }
    model_->setLines(cart);
    // Line heights follow the fulfilment and the compact form; the rest only needs a repaint.
    const int heights = (order.has_value() ? 1 : 0) | (windowWidth_ < 400 ? 2 : 0);
    if (heights != lineHeights_) {
        lineHeights_ = heights;
        list_->doItemsLayout();
    }
    // The repaint picks up what the model does not hold, such as the just-added highlight and the
    // validation tints.
    list_->viewport()->update();
    // The checkout panel refreshes on every cart refresh, including the ones that only follow a
    // width or theme change.
    checkoutPanel_->refresh();
}

void CartPanel::showEvent(QShowEvent* event) {
    // A refresh skipped while hidden is made up here, before the panel is first drawn again.
    if (stale_) refresh();
    QFrame::showEvent(event);
}

bool CartPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == header_ && event->type() == QEvent::MouseButtonRelease) {
        // A release on the header toggles the expansion in the state, and returning true keeps the
        // release from going any further.
        state_.toggleCartExpanded();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}
