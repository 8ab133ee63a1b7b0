/*
 * Lays the shown pre-orders out as a grid of painted ticket cards. The model maps a flat order
 * list onto rows of a fixed column count, row by row. The delegate computes one Layout per card
 * from font metrics, scale and spacing, and uses it for painting, sizing and hit-testing alike, so
 * what is drawn and what is tapped agree. The view feeds orders in, sets each row to its tallest
 * card and keeps the scroll position across the reset. Fold and busy state come from the shared
 * PendingOrdersState, and taps leave as partClicked with a copy of the order.
 */
#include "screens/ordering/pending_orders_board.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "providers/ordering/pending_orders_state.h"
#include "widgets/look.h"

// ---- Model ----

int PendingOrdersModel::rowCount(const QModelIndex& parent) const {
    // Ceiling division: 7 orders in 3 columns give (7 + 2) / 3 = 3 rows, the last holding one
    // card.
    if (parent.isValid() || columns_ <= 0) return 0;
    return int((orders_.size() + columns_ - 1) / columns_);
}

int PendingOrdersModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_; }

const PreOrder* PendingOrdersModel::orderAt(const QModelIndex& index) const {
    // Indexes of any other model give null, so callers can pass whatever index they were handed.
    if (!index.isValid() || index.model() != this) return nullptr;
    // Row-major: in 3 columns cell (2, 1) holds order 2 × 3 + 1 = 7; a cell past the list's end
    // holds none.
    const qsizetype at = qsizetype(index.row()) * columns_ + index.column();
    return at < orders_.size() ? &orders_[at] : nullptr;
}

QVariant PendingOrdersModel::data(const QModelIndex& index, int role) const {
    const PreOrder* order = orderAt(index);
    if (!order) return {};
    // The barcode serves as the cell's text and accessible name; the card itself is drawn by the
    // delegate.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return order->orderBarcode;
    return {};
}

Qt::ItemFlags PendingOrdersModel::flags(const QModelIndex& index) const {
    // Empty trailing cells are not enabled, so they take no interaction.
    return orderAt(index) ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

void PendingOrdersModel::setOrders(QList<PreOrder> orders, int columns) {
    // A full reset rather than row inserts, since a new column count moves every order to another
    // cell.
    beginResetModel();
    orders_ = std::move(orders);
    // At least one column, so rowCount and indexOf never divide by zero.
    columns_ = std::max(1, columns);
    endResetModel();
}

QModelIndex PendingOrdersModel::indexOf(const QString& orderNumber) const {
    // A linear scan in which the first match wins for a repeated barcode; position i maps back
    // row-major, so i = 7 in 3 columns gives (2, 1).
    for (qsizetype i = 0; i < orders_.size(); ++i)
        if (orders_[i].orderBarcode == orderNumber) return index(int(i / columns_), int(i % columns_));
    return {};
}

// ---- Card ----

namespace {

// Base sizes in unscaled pixels, always passed through px() before use.
constexpr int kPadX = 12, kPadY = 10, kSpacing = 6, kHeadPadX = 6, kHeadPadY = 4, kHeadRowGap = 4;

struct StatusInk {
    QColor fill, on;
};

// The fill and ink of a status's badge and button, as the board's kinds name them.
StatusInk statusInk(const QString& status) {
    const ColourRoles& r = Look::roles();
    if (status == QLatin1String("Pending")) return {r.info, r.onInfo};
    if (status == QLatin1String("Processing")) return {r.warning, r.onWarning};
    if (status == QLatin1String("Ready for Collection")) return {r.success, r.onSuccess};
    if (status == QLatin1String("Cancelled")) return {r.danger, r.onDanger};
    // Any other status, an empty one included, gets the primary colours.
    return {r.primary, r.onPrimary};
}

QFont boldOf(QFont f) {
    f.setBold(true);
    return f;
}

QFont headingOf(QFont f) {
    f.setBold(true);
    // One pixel of extra letter spacing for the order number at the top of the head.
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    return f;
}



}  // namespace

// Rects left empty and y values of -1 mark parts a card lacks; an empty rect contains no point, so
// editorEvent never matches a button that is not there.
struct PendingOrderCardDelegate::Layout {
    QRect card, head;
    int headingH = 0, rowH = 0, badgeH = 0;
    // pickupY stays -1 when the order has no pickup text, and paint skips that row.
    int numberY = 0, barcodeY = 0, subtitleY = 0, pickupY = -1;
    int dividerY = 0;        // under the head
    int linesY = -1;         // the first line; -1 when folded
    int secondDividerY = 0;  // under the lines
    int summaryY = 0;
    QRect advance, checkout, edit, cancel;
};

PendingOrderCardDelegate::PendingOrderCardDelegate(PendingOrdersState& state, QObject* parent)
    : QStyledItemDelegate(parent), state_(state) {}

void PendingOrderCardDelegate::setScale(double scale) { scale_ = scale; }

int PendingOrderCardDelegate::px(int base) const { return qRound(base * scale_); }

void PendingOrderCardDelegate::setSpacing(int horizontal, int vertical) {
    hSpacing_ = horizontal;
    vSpacing_ = vertical;
}

PendingOrderCardDelegate::Layout PendingOrderCardDelegate::layoutOf(const QRect& cell, const PreOrder& order,
                                                                     const QFont& font) const {
    Layout l;
    l.headingH = QFontMetrics(headingOf(font)).height();
    l.rowH = QFontMetrics(font).height();
    l.badgeH = QFontMetrics(boldOf(font)).height() + px(4);
    // The card is inset by half the gap inside its cell, so two neighbours leave a full gap: with
    // hSpacing 16 a 400-wide cell gives a card starting 8 in and 384 wide.
    const int left = cell.left() + hSpacing_ / 2;
    const int width = cell.width() - hSpacing_;
    const int top = cell.top() + vSpacing_ / 2;
    int y = top + px(kPadY);

    // The head: number and time, full number and total, when and who with the status, pickup.
    const int headTop = y;
    y += px(kHeadPadY);
    l.numberY = y;
    y += l.headingH + px(kHeadRowGap);
    l.barcodeY = y;
    y += l.rowH + px(kHeadRowGap);
    l.subtitleY = y;
    // The subtitle row is as tall as the taller of a text line and the status badge, which shares
    // that row.
    y += std::max(l.rowH, l.badgeH);
    // The pickup row exists only when there is pickup text; paint uses the same test through
    // pickupY.
    if (!PendingOrdersState::pickupText(order).isEmpty()) {
        y += px(kHeadRowGap);
        l.pickupY = y;
        y += l.rowH;
    }
    y += px(kHeadPadY);
    // The head is inset by the side padding and runs from the top padding to below the last head
    // row; it is the tap target that folds the card.
    l.head = QRect(left + px(kPadX), headTop, width - 2 * px(kPadX), y - headTop);
    y += px(kSpacing);
    l.dividerY = y;
    y += 1;

    // A folded card ends after the divider, with no lines, summary or buttons.
    if (!state_.isCollapsed(order.orderBarcode)) {
        y += px(kSpacing);
        l.linesY = y;
        // Each item takes two text rows, name and detail, plus a gap: 3 items at rowH 20 and scale
        // 1 add 3 × (40 + 6) = 138.
        y += int(order.items.size()) * (2 * l.rowH + px(kSpacing));
        l.secondDividerY = y;
        y += 1 + px(kSpacing);
        l.summaryY = y;
        // Three summary rows with two gaps between them.
        y += 3 * l.rowH + 2 * px(kSpacing);

        // Buttons are at least 36 base pixels tall, or the bold line plus 14 when the type is
        // larger.
        const int bh = std::max(px(36), QFontMetrics(boldOf(font)).height() + px(14));
        const int inner = left + px(kPadX), innerW = width - 2 * px(kPadX);
        // Statuses without actions end after the summary, and their button rects stay empty.
        if (!PendingOrdersState::hasActions(order.status)) {
            y += px(kPadY);
            l.card = QRect(left, top, width, y - top);
            return l;
        }
        y += px(kSpacing);
        if (PendingOrdersState::advanceLabel(order.status)) {
            // With an advance step the first button row is split in two; checkout takes the
            // remainder so an odd width loses no pixel: innerW 360 at scale 1 gives half 177 and
            // checkout 177 starting after the 6 gap.
            const int half = (innerW - px(kSpacing)) / 2;
            l.advance = QRect(inner, y, half, bh);
            l.checkout = QRect(inner + half + px(kSpacing), y, innerW - half - px(kSpacing), bh);
        } else {
            l.checkout = QRect(inner, y, innerW, bh);
        }
        y += bh + px(kSpacing);
        // Edit takes two thirds of the width less the gap and cancel the rest: innerW 360 gives
        // edit 236 and cancel 118.
        const int editW = (innerW - px(kSpacing)) * 2 / 3;
        l.edit = QRect(inner, y, editW, bh);
        l.cancel = QRect(inner + editW + px(kSpacing), y, innerW - editW - px(kSpacing), bh);
        y += bh;
    }
    y += px(kPadY);
    l.card = QRect(left, top, width, y - top);
    return l;
}

int PendingOrderCardDelegate::cardHeight(const PreOrder& order, const QFont& font) const {
    // The cell width is arbitrary here, since no height in layoutOf depends on the width; only the
    // card's height is read.
    return layoutOf(QRect(0, 0, 400, 0), order, font).card.height();
}

QRect PendingOrderCardDelegate::cardRect(const QRect& cell, const PreOrder& order, const QFont& font) const {
    return layoutOf(cell, order, font).card;
}

QRect PendingOrderCardDelegate::partRect(const QRect& cell, const PreOrder& order, Part part, const QFont& font) const {
    const Layout l = layoutOf(cell, order, font);
    switch (part) {
    case Part::head: return l.head;
    case Part::advance: return l.advance;
    case Part::checkout: return l.checkout;
    case Part::edit: return l.edit;
    case Part::cancel: return l.cancel;
    case Part::none: break;
    }
    return {};
}

QSize PendingOrderCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const PendingOrdersModel*>(index.model());
    const PreOrder* order = model ? model->orderAt(index) : nullptr;
    // Empty cells ask for no room; show sets the row heights itself in any case.
    if (!order) return {0, 0};
    // Card height plus the full vertical gap, half above and half below the card.
    return {option.rect.width(), cardHeight(*order, option.font) + vSpacing_};
}

void PendingOrderCardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const PendingOrdersModel*>(index.model());
    const PreOrder* found = model ? model->orderAt(index) : nullptr;
    if (!found) return;
    const PreOrder& order = *found;
    const ColourRoles& r = Look::roles();
    const QFont font = option.font;
    const QFont bold = boldOf(font);
    const QFont heading = headingOf(font);
    const QFontMetrics fm(font), boldFm(bold);
    const Layout l = layoutOf(option.rect, order, font);

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(QPen(r.divider, 1));
    p->setBrush(r.raisedCard);
    // The half-pixel inset puts the 1-pixel antialiased border on pixel centres inside the card.
    p->drawRoundedRect(QRectF(l.card).adjusted(0.5, 0.5, -0.5, -0.5), 12 * scale_, 12 * scale_);

    const auto text = [&](const QRect& at, const QString& s, const QFont& f, const QColor& ink, int align) {
        p->setFont(f);
        p->setPen(ink);
        // Every text is elided to its rect, so a long value ends in an ellipsis instead of
        // spilling into its neighbour.
        p->drawText(at, align | Qt::AlignVCenter, QFontMetrics(f).elidedText(s, Qt::ElideRight, at.width()));
    };
    // A row of a label at the left and a value at the right; the label gives way to the value.
    const auto pair = [&](int x, int y, int w, int h, const QString& leftText, const QFont& leftFont,
                          const QColor& leftInk, const QString& rightText, const QFont& rightFont,
                          const QColor& rightInk) {
        // The value is measured first and keeps its full width up to the row's; the label gets
        // what is left less 8 base pixels, clamped at zero rather than going negative.
        const int rightW = std::min(w, QFontMetrics(rightFont).horizontalAdvance(rightText) + 1);
        text(QRect(x + w - rightW, y, rightW, h), rightText, rightFont, rightInk, Qt::AlignRight);
        text(QRect(x, y, std::max(0, w - rightW - px(8)), h), leftText, leftFont, leftInk, Qt::AlignLeft);
    };

    // Head.
    const int hx = l.head.left() + px(kHeadPadX), hw = l.head.width() - 2 * px(kHeadPadX);
    pair(hx, l.numberY, hw, l.headingH, PendingOrdersState::shortNumber(order.orderBarcode), heading, r.muted,
         PendingOrdersState::timeText(order), font, r.muted);
    pair(hx, l.barcodeY, hw, l.rowH, order.orderBarcode, font, r.text, PendingOrdersState::amountText(order.totalAmount),
         font, r.primaryText);
    {
        const QString status = order.status.toUpper();
        // The badge fits its bold uppercase text plus 16 base pixels of padding, capped at the
        // head's width.
        const int badgeW = std::min(hw, boldFm.horizontalAdvance(status) + px(16));
        const int rowH = std::max(l.rowH, l.badgeH);
        // The badge is centred vertically in a subtitle row that may be taller than itself.
        const QRect badge(hx + hw - badgeW, l.subtitleY + (rowH - l.badgeH) / 2, badgeW, l.badgeH);
        const StatusInk ink = statusInk(order.status);
        p->setPen(Qt::NoPen);
        p->setBrush(ink.fill);
        p->drawRoundedRect(badge, 6 * scale_, 6 * scale_);
        text(badge, status, bold, ink.on, Qt::AlignHCenter);
        // The subtitle takes the space left of the badge and elides if it runs into it.
        text(QRect(hx, l.subtitleY, std::max(0, hw - badgeW - px(8)), rowH), PendingOrdersState::subtitle(order), font,
             r.muted, Qt::AlignLeft);
    }
    if (l.pickupY >= 0)
        text(QRect(hx, l.pickupY, hw, l.rowH), PendingOrdersState::pickupText(order), font, r.warning, Qt::AlignLeft);
    // The dividers span the card's inner width, wider than the head's text, which is padded
    // further in.
    const int inner = l.card.left() + px(kPadX), innerW = l.card.width() - 2 * px(kPadX);
    p->fillRect(QRect(inner, l.dividerY, innerW, 1), r.divider);

    if (l.linesY >= 0) {
        int y = l.linesY;
        for (const auto& line : order.items) {
            // The line total is price times quantity; its rect spans both rows, so the amount sits
            // centred beside the name and detail.
            const QString amount = PendingOrdersState::amountText(line.price * line.qty);
            const int amountW = std::min(innerW, fm.horizontalAdvance(amount) + 1);
            text(QRect(inner + innerW - amountW, y, amountW, 2 * l.rowH), amount, font, r.text, Qt::AlignRight);
            const int textW = std::max(0, innerW - amountW - px(8));
            text(QRect(inner, y, textW, l.rowH), line.itemName, font, r.text, Qt::AlignLeft);
            text(QRect(inner, y + l.rowH, textW, l.rowH), state_.lineText(line), font, r.muted, Qt::AlignLeft);
            // The same per-line step as layoutOf; if the two differ, the lines overlap the second
            // divider or leave a gap above it.
            y += 2 * l.rowH + px(kSpacing);
        }
        p->fillRect(QRect(inner, l.secondDividerY, innerW, 1), r.divider);
        // The balance row's label and amount come from the state, in danger colours while
        // something is due and success colours otherwise.
        const auto balance = PendingOrdersState::balanceRow(order);
        const struct {
            QString label, value;
            QColor ink;
        } summary[] = {
            {QStringLiteral("Subtotal"), PendingOrdersState::amountText(order.totalAmount), r.text},
            {QStringLiteral("Deposit Paid"), PendingOrdersState::amountText(order.paidAmount), r.success},
            {balance.label, PendingOrdersState::amountText(balance.amount), balance.due ? r.danger : r.success},
        };
        y = l.summaryY;
        for (const auto& s : summary) {
            pair(inner, y, innerW, l.rowH, s.label, font, r.muted, s.value, font, s.ink);
            y += l.rowH + px(kSpacing);
        }

        // Buttons: filled in the status's colour, or outlined.
        const auto filled = [&](const QRect& at, const QString& label, QColor fill, QColor on) {
            p->setPen(Qt::NoPen);
            p->setBrush(fill);
            p->drawRoundedRect(QRectF(at), 8 * scale_, 8 * scale_);
            text(at.adjusted(px(6), 0, -px(6), 0), label, bold, on, Qt::AlignHCenter);
        };
        const auto outlined = [&](const QRect& at, const QString& label, const QColor& ink) {
            p->setPen(QPen(ink, 1));
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(QRectF(at).adjusted(0.5, 0.5, -0.5, -0.5), 8 * scale_, 8 * scale_);
            text(at.adjusted(px(6), 0, -px(6), 0), label, bold, ink, Qt::AlignHCenter);
        };
        // The painter is restored before this early return as well as at the end, so each save has
        // its restore.
        if (!PendingOrdersState::hasActions(order.status)) {
            p->restore();
            return;
        }
        if (const auto label = PendingOrdersState::advanceLabel(order.status)) {
            // While the order's status change runs, the advance button shows an ellipsis in
            // disabled colours; an order without an id is never shown as busy.
            if (order.id && state_.isBusy(*order.id)) {
                filled(l.advance, QStringLiteral("…"), r.disabled, r.onDisabled);
            } else {
                const StatusInk ink = statusInk(order.status);
                filled(l.advance, *label, ink.fill, ink.on);
            }
        }
        outlined(l.checkout, PendingOrdersState::checkoutLabel(order.status), r.primaryText);
        outlined(l.edit, QStringLiteral("EDIT ORDER"), r.text);
        outlined(l.cancel, QStringLiteral("VOID"), r.danger);
    }
    p->restore();
}

bool PendingOrderCardDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) {
    // Only a left-button release acts; every other event is passed back to the view.
    if (event->type() != QEvent::MouseButtonRelease) return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    const auto* board = qobject_cast<const PendingOrdersModel*>(model);
    const PreOrder* found = board ? board->orderAt(index) : nullptr;
    if (!found) return false;
    // The position is in viewport coordinates, the same ones as option.rect and so as the Layout's
    // rects.
    const QPoint at = mouse->position().toPoint();
    const Layout l = layoutOf(option.rect, *found, option.font);
    Part part = Part::none;
    if (l.head.contains(at)) part = Part::head;
    else if (l.advance.contains(at)) part = Part::advance;
    else if (l.checkout.contains(at)) part = Part::checkout;
    else if (l.edit.contains(at)) part = Part::edit;
    else if (l.cancel.contains(at)) part = Part::cancel;
    if (part == Part::none) return false;
    // A busy order's advance button is disabled.
    if (part == Part::advance && found->id && state_.isBusy(*found->id)) return true;
    const PreOrder order = *found;  // the handler may replace the model's orders
    emit partClicked(order, part);
    // True marks the event handled, so the view does not treat the tap as its own.
    return true;
}

// ---- View ----

PendingOrdersBoardView::PendingOrdersBoardView(PendingOrdersState& state, QWidget* parent)
    : QTableView(parent), model_(new PendingOrdersModel(this)), delegate_(new PendingOrderCardDelegate(state, this)) {
    setObjectName(QStringLiteral("pendingOrdersBoard"));
    setModel(model_);
    setItemDelegate(delegate_);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // Columns stretch to share the width equally; rows are fixed and sized by show, with a minimum
    // of 1 so a short card is not padded to the default minimum height.
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    setShowGrid(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    // Per-pixel scrolling, since a single row of cards can be taller than the viewport.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setWordWrap(false);
    viewport()->setCursor(Qt::PointingHandCursor);
    Look::setKind(this, QStringLiteral("transparent"));
}

void PendingOrdersBoardView::show(QList<PreOrder> orders, int columns, int margin, int hSpacing, int vSpacing,
                                  double scale) {
    delegate_->setSpacing(hSpacing, vSpacing);
    delegate_->setScale(scale);
    // The base size is taken once, on the first show; later calls scale from it rather than from
    // the already scaled font, so 10 pt at scale 1.2 stays 12 pt however often show is called.
    if (!baseFontSize_) baseFontSize_ = font().pointSizeF();
    // setFont runs only when the size changes; a font with no point size reports a non-positive
    // one and is left unscaled.
    if (QFont f = font(); *baseFontSize_ > 0 && f.pointSizeF() != *baseFontSize_ * scale) {
        f.setPointSizeF(*baseFontSize_ * scale);
        setFont(f);
    }
    // A cell holds half the gap on each side; the margin makes up the rest.
    setViewportMargins(margin - hSpacing / 2, margin - vSpacing / 2, margin - hSpacing / 2, margin - vSpacing / 2);
    // A reset lays the rows out again at their default height: the scroll position is kept by hand.
    const int scrolled = verticalScrollBar()->value();
    model_->setOrders(std::move(orders), columns);
    const QFont f = font();
    QHeaderView* rows = verticalHeader();
    const auto& shown = model_->orders();
    // Each row is as tall as its tallest card plus the vertical gap; the inner loop stops at the
    // list's end for a short last row.
    for (int row = 0, count = model_->rowCount(); row < count; ++row) {
        int tallest = 0;
        for (int c = 0; c < columns && qsizetype(row) * columns + c < shown.size(); ++c)
            tallest = std::max(tallest, delegate_->cardHeight(shown[qsizetype(row) * columns + c], f));
        rows->resizeSection(row, tallest + vSpacing);
    }
    // The scroll range is recomputed from the new row heights before the old position is restored;
    // otherwise it would be measured against the range the reset left.
    updateGeometries();
    // A position past the new maximum is clamped by the scroll bar, so a shorter list ends at its
    // bottom.
    verticalScrollBar()->setValue(scrolled);
    viewport()->update();
}

QRect PendingOrdersBoardView::cardRect(const QString& orderNumber) const {
    const QModelIndex index = model_->indexOf(orderNumber);
    if (!index.isValid()) return {};
    // indexOf returns only cells that hold an order, so orderAt is not null here; the cell's
    // visual rect is then inset to the card by the delegate.
    return delegate_->cardRect(visualRect(index), *model_->orderAt(index), font());
}

QRect PendingOrdersBoardView::partRect(const QString& orderNumber, PendingOrderCardDelegate::Part part) const {
    const QModelIndex index = model_->indexOf(orderNumber);
    if (!index.isValid()) return {};
    return delegate_->partRect(visualRect(index), *model_->orderAt(index), part, font());
}
