/*
 * A scrolling view over one column of a flat model that keeps ends_, the bottom edge of each
 * measured row, so a row's top is the entry before it. measure() extends ends_ lazily up to the
 * model's row count, and nearly every entry point calls it first. Removals, moves, layout changes
 * and insertions cut ends_ back from the first row affected. dataChanged patches ends_ in place.
 * updateGeometries then sizes the scroll bar from the last bottom.
 */
#include "widgets/row_offset_view.h"

#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <algorithm>

RowOffsetView::RowOffsetView(QWidget* parent) : QAbstractItemView(parent) {
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void RowOffsetView::setModel(QAbstractItemModel* model) {
    // Connections to the previous model are dropped so its signals stop trimming ends_, whose
    // heights belonged to that model.
    for (const auto& c : watched_) disconnect(c);
    watched_.clear();
    ends_.clear();
    QAbstractItemView::setModel(model);
    if (!model) return;
    // Rows that go or move: the offsets from there on are stale.
    watched_ << connect(model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex& parent, int first, int) {
        // Only top-level removals are handled. For rows removed from 3 on, entries from 3 on are
        // dropped and measured again against the new count.
        if (!parent.isValid()) measureFrom(first);
    });
    // A move or a layout change can reorder any row, so every height is measured again.
    watched_ << connect(model, &QAbstractItemModel::rowsMoved, this, [this] { measureFrom(0); });
    watched_ << connect(model, &QAbstractItemModel::layoutChanged, this, [this] { measureFrom(0); });
}

void RowOffsetView::measure() const {
    const int count = model() ? model()->rowCount(rootIndex()) : 0;
    // A shorter model trims the cache to its row count. An equal count returns at once, so stored
    // heights are never re-checked here.
    if (int(ends_.size()) > count) ends_.resize(size_t(count));
    if (int(ends_.size()) == count) return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // Delegates measure at the viewport's width, so wrapped text takes its height at the current
    // width.
    option.rect.setWidth(viewport()->width());
    ends_.reserve(size_t(count));
    // Measuring resumes from the last stored bottom. With ends_ {40, 100} and a new row 30 high,
    // 130 is pushed.
    int bottom = ends_.empty() ? 0 : ends_.back();
    for (int row = int(ends_.size()); row < count; ++row) {
        bottom += itemDelegate()->sizeHint(option, model()->index(row, 0, rootIndex())).height();
        ends_.push_back(bottom);
    }
}

void RowOffsetView::measureFrom(int first) {
    // Only ever shrinks the cache. A first at or past its size keeps every entry, and a negative
    // first clears it all.
    if (first < int(ends_.size())) ends_.resize(size_t(std::max(0, first)));
    measure();
    updateGeometries();
    viewport()->update();
}

int RowOffsetView::rowAt(int y) const {
    measure();
    if (y < 0) return -1;
    // upper_bound finds the first bottom beyond y, so a y equal to a bottom belongs to the next
    // row. With ends_ {40, 100}, y 39 is row 0, y 40 is row 1, and y 100 gives -1.
    const auto at = std::upper_bound(ends_.begin(), ends_.end(), y);
    return at == ends_.end() ? -1 : int(at - ends_.begin());
}

void RowOffsetView::reset() {
    ends_.clear();
    QAbstractItemView::reset();
    measure();
    updateGeometries();
    viewport()->update();
}

// Heights are in place before the base class lays the items out.
void RowOffsetView::doItemsLayout() {
    measure();
    QAbstractItemView::doItemsLayout();
}

void RowOffsetView::rowsInserted(const QModelIndex& parent, int start, int end) {
    if (parent == rootIndex()) {
        // Rows put in before the end shift the ones after them.
        if (start < int(ends_.size())) ends_.resize(size_t(start));
        measure();
        updateGeometries();
        // Repaints only when the first new row's top is above the viewport's bottom edge, so rows
        // appended out of sight cost no repaint.
        if (rowTop(std::min(start, int(ends_.size()))) < verticalOffset() + viewport()->height()) viewport()->update();
    }
    QAbstractItemView::rowsInserted(parent, start, end);
}

void RowOffsetView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
    // Rows that changed: their own heights again, the rows after them moved by the difference.
    measure();
    // last is capped at the final cached row. Rows not measured yet were already measured fresh by
    // measure() above.
    const int last = std::min(bottomRight.row(), int(ends_.size()) - 1);
    if (topLeft.isValid() && topLeft.parent() == rootIndex() && topLeft.row() <= last) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect.setWidth(viewport()->width());
        int shift = 0;
        // Each row first moves by the shift gathered above it. Rows inside the changed range then
        // take their new bottom and add their growth to the shift. Example: bottoms {40, 100, 130}
        // where row 1 grows from 60 to 80. Row 1 becomes 120 and the shift becomes 20, so row 2
        // becomes 150.
        for (int row = topLeft.row(); row < int(ends_.size()); ++row) {
            ends_[size_t(row)] += shift;
            if (row > last) continue;
            const int end = rowTop(row) + itemDelegate()->sizeHint(option, model()->index(row, 0, rootIndex())).height();
            shift += end - ends_[size_t(row)];
            ends_[size_t(row)] = end;
        }
        // The scroll range depends only on the total height, which moves only when the shift is
        // non-zero.
        if (shift != 0) updateGeometries();
    }
    viewport()->update();
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

void RowOffsetView::updateGeometries() {
    measure();
    const int total = ends_.empty() ? 0 : ends_.back();
    QScrollBar* bar = verticalScrollBar();
    // The arrow and wheel step is at least 1 pixel, whatever setRowStep was given.
    bar->setSingleStep(std::max(1, scrollStep_));
    bar->setPageStep(viewport()->height());
    // With 1000 px of rows and a 400 px viewport the range is 0 to 600. Content shorter than the
    // viewport gives 0 to 0.
    bar->setRange(0, std::max(0, total - viewport()->height()));
    QAbstractItemView::updateGeometries();
}

// The scroll bar's value is the pixel offset of the viewport's top into the list.
int RowOffsetView::verticalOffset() const { return verticalScrollBar()->value(); }

QRect RowOffsetView::visualRect(const QModelIndex& index) const {
    // Only indexes of this model directly under the root index get a rectangle.
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex()) return {};
    measure();
    const int row = index.row();
    if (row < 0 || row >= int(ends_.size())) return {};
    // The rectangle is in viewport coordinates: its list position minus the scroll offset, at full
    // viewport width.
    return QRect(0, rowTop(row) - verticalOffset(), viewport()->width(), ends_[size_t(row)] - rowTop(row));
}

QModelIndex RowOffsetView::indexAt(const QPoint& point) const {
    const int row = rowAt(point.y() + verticalOffset());
    return row < 0 ? QModelIndex() : model()->index(row, 0, rootIndex());
}

void RowOffsetView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    const QRect r = visualRect(index);
    if (r.isEmpty()) return;
    // The row's top is taken back into list coordinates, the units the scroll bar uses.
    const int top = r.top() + verticalOffset();
    const int room = viewport()->height();
    QScrollBar* bar = verticalScrollBar();
    switch (hint) {
        case PositionAtTop:
            bar->setValue(top);
            break;
        case PositionAtBottom:
            bar->setValue(top + r.height() - room);
            break;
        case PositionAtCenter:
            bar->setValue(top + r.height() / 2 - room / 2);
            break;
        case EnsureVisible:
            // EnsureVisible scrolls only when the row sticks out. Above the top, its top is
            // aligned. Below the bottom, its bottom is aligned, but a row taller than the viewport
            // shows its top instead.
            if (r.top() < 0)
                bar->setValue(top);
            else if (r.bottom() >= room)
                bar->setValue(std::min(top, top + r.height() - room));
            break;
    }
}

QModelIndex RowOffsetView::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
    const int count = model() ? model()->rowCount(rootIndex()) : 0;
    if (count == 0) return {};
    // With no current row, current is -1, so MoveDown gives row 0 and MoveUp gives -2, which is
    // clamped to 0.
    const int current = currentIndex().isValid() ? currentIndex().row() : -1;
    // A 440 px viewport over a 88 px row step gives a page of 5 rows, and never less than 1.
    const int page = std::max(1, viewport()->height() / std::max(1, rowStep_));
    int row = current;
    switch (action) {
        case MoveUp:
        case MovePrevious:
            row = current - 1;
            break;
        case MoveDown:
        case MoveNext:
            row = current + 1;
            break;
        case MovePageUp:
            row = current - page;
            break;
        case MovePageDown:
            row = current + page;
            break;
        case MoveHome:
            row = 0;
            break;
        case MoveEnd:
            row = count - 1;
            break;
        default:
            break;
    }
    return model()->index(std::clamp(row, 0, count - 1), 0, rootIndex());
}

void RowOffsetView::paintEvent(QPaintEvent* event) {
    measure();
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QRect area = event->rect();
    const int offset = verticalOffset();
    // -1 here means the exposed area starts below the last row, so there is nothing to paint.
    int row = rowAt(area.top() + offset);
    if (row < 0) return;
    // Painting stops at the first row whose top lies below the exposed area.
    for (; row < int(ends_.size()) && rowTop(row) - offset <= area.bottom(); ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        option.rect = visualRect(index);
        itemDelegate()->paint(&painter, option, index);
    }
}
