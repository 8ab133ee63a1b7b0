/*
 * Shows sales as a flat list of rows, each one a card that can be opened to show indented detail
 * lines under it, plus a final loading row while more pages can come. SaleCardModel keeps only the
 * count of sales, the more flag and a hash from row to its opened lines, and gets each card's
 * content on demand from the CardAt callback. SaleRowDelegate sizes each row from the model and
 * paints the card and then its lines at fixed offsets. SaleCardList uses the same offsets to find
 * what a left-button release landed on, and turns it into actionClicked or cardClicked.
 */
#include "screens/reports/sale_card_list.h"

#include <QMouseEvent>
#include <QStyledItemDelegate>

namespace {

// Computed once at static initialisation. cardPart, linePart and rowHeight all build on it, so
// painting, sizing and hit testing agree.
const int kCard = CardDelegate::rowHeight(false, true);  // a sale card, with its sync note
// The height of one heading row, used both for the lines of an opened sale and for the loading
// row.
const int kLine = CardDelegate::rowHeight(true, false);

// Only the card at the top of a row, with any opened lines below it left out. The loading row is a
// heading, so its card is kLine high.
QRect cardPart(const QRect& row, bool heading) { return QRect(row.topLeft(), QSize(row.width(), heading ? kLine : kCard)); }

// Line i starts below the card and is indented by kLineIndent. With kLineIndent 24 and i = 2, it
// starts 24 px in, at top + kCard + 2 * kLine.
QRect linePart(const QRect& row, int i) {
    return QRect(row.left() + SaleCardList::kLineIndent, row.top() + kCard + i * kLine, row.width() - SaleCardList::kLineIndent,
                 kLine);
}

class SaleRowDelegate : public QStyledItemDelegate {
public:
    SaleRowDelegate(SaleCardModel* model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}

    // The height comes from the model, so a row grows when it is opened. The dataChanged signals
    // from open and close make the view ask for it again.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {option.rect.width(), model_->rowHeight(index.row())};
    }

    // Paints through one copied option, changing only its rect, so the card and its lines share
    // the row's state and palette.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int row = index.row();
        const CardRow card = model_->card(row);
        QStyleOptionViewItem part = option;
        part.rect = cardPart(option.rect, card.heading);
        CardDelegate::paintRow(p, part, card);
        const QList<CardRow> lines = model_->lines(row);
        for (int i = 0; i < lines.size(); ++i) {
            part.rect = linePart(option.rect, i);
            CardDelegate::paintRow(p, part, lines[i]);
        }
    }

private:
    SaleCardModel* model_;
};

}  // namespace

// cardAt is only called for sale rows; card builds the loading row itself.
SaleCardModel::SaleCardModel(CardAt cardAt, QObject* parent) : QAbstractListModel(parent), cardAt_(std::move(cardAt)) {}

// Clears every opened row, because the row numbers now refer to a different list of sales.
void SaleCardModel::reset(int sales, bool more) {
    beginResetModel();
    sales_ = sales;
    more_ = more;
    lines_.clear();
    endResetModel();
}

// Works out the row count before and after, loading row included, and announces the inserted or
// removed tail. Example: 20 sales with more gives 21 rows. A new page of 40 sales with more gives
// 41 rows, so rows 21 to 40 are inserted, and old row 20 changes from the loading row into a sale.
void SaleCardModel::grow(int sales, bool more) {
    const int before = rowCount();
    // This is the index of the loading row shown before the change, or -1 when there was none.
    const int loading = more_ ? sales_ : -1;
    const int after = sales + (more ? 1 : 0);
    // The begin call has to come before sales_ and more_ change, so the view sees the old count.
    if (after > before) beginInsertRows({}, before, after - 1);
    else if (after < before) beginRemoveRows({}, after, before - 1);
    sales_ = sales;
    more_ = more;
    if (after > before) endInsertRows();
    else if (after < before) endRemoveRows();
    // The loading row is now a sale of the page.
    if (loading >= 0 && loading < after) emit dataChanged(index(loading), index(loading));
}

// Ignores the loading row and rows outside the sales. Opening a row that is already open replaces
// its lines.
void SaleCardModel::open(int row, QList<CardRow> lines) {
    if (row < 0 || row >= sales_) return;
    lines_.insert(row, std::move(lines));
    emit dataChanged(index(row), index(row));
}

// QHash::remove returns how many entries it removed, so the signal is sent only when the row was
// open.
void SaleCardModel::close(int row) {
    if (lines_.remove(row)) emit dataChanged(index(row), index(row));
}

// Any row past the sales is the loading row, drawn as a muted heading.
CardRow SaleCardModel::card(int row) const {
    if (row >= 0 && row < sales_) return cardAt_(row);
    CardRow r;
    r.heading = true;
    r.ring = &ColourRoles::muted;
    r.title = QStringLiteral("Loading more…");
    return r;
}

// A sale row is the card plus one kLine for each opened line; with 3 lines it is kCard + 3 *
// kLine.
int SaleCardModel::rowHeight(int row) const {
    if (row >= sales_) return kLine;
    const auto open = lines_.constFind(row);
    return kCard + (open == lines_.constEnd() ? 0 : int(open->size()) * kLine);
}

// A flat list: a valid parent has no children.
int SaleCardModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : sales_ + (more_ ? 1 : 0); }

// Only the title is given, for display and accessibility; painting goes through the delegate, not
// through data.
QVariant SaleCardModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return card(index.row()).title;
    return {};
}

SaleCardList::SaleCardList(SaleCardModel* model, QWidget* parent) : RowOffsetView(parent), model_(model) {
    setModel(model_);
    // The delegate is parented to the view and keeps a raw pointer to the model.
    setItemDelegate(new SaleRowDelegate(model_, this));
    // A wheel notch moves about as far as under the tree this list replaced: the height over
    // the cards it shows, plus one.
    setRowStep(kCard, kCard * 9 / 10);
}

// An empty visual rect, for a row that is not laid out, is returned unchanged.
QRect SaleCardList::cardRect(int row) const {
    const QRect r = visualRect(model_->index(row));
    return r.isEmpty() ? r : cardPart(r, row >= model_->sales());
}

// Returns an empty rect for a closed row, for an index past its lines, or for a row that is not
// laid out.
QRect SaleCardList::lineRect(int row, int i) const {
    const QRect r = visualRect(model_->index(row));
    if (r.isEmpty() || i < 0 || i >= model_->lines(row).size()) return {};
    return linePart(r, i);
}

void SaleCardList::mouseReleaseEvent(QMouseEvent* event) {
    // The base class handles the release first; the signals are extra.
    RowOffsetView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    // The loading row takes no taps.
    if (!index.isValid() || index.row() >= model_->sales()) return;
    const int row = index.row();
    const QRect card = cardRect(row);
    if (!card.contains(at)) return;  // the lines of an opened sale take no taps
    // Buttons are tested in order, and the first hit sends actionClicked and stops. A tap
    // elsewhere on the card sends cardClicked.
    const int n = int(model_->card(row).actions.size());
    for (int i = 0; i < n; ++i) {
        if (CardDelegate::actionRect(card, i, n).contains(at)) {
            emit actionClicked(row, i);
            return;
        }
    }
    emit cardClicked(row);
}
