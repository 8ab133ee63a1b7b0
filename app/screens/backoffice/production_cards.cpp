#include "screens/backoffice/production_cards.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>
#include <QPainter>
#include <QPixmapCache>
#include <QStyledItemDelegate>

#include "widgets/back_office_style.h"
#include "widgets/ui_kit.h"

namespace {

constexpr int kDetail = 24;
constexpr int kLine = 24;
constexpr int kFootButton = 40;

int expandedHeight(const ProductionCard& c) {
    int h = ProductionCardList::kCollapsed + 10 + int(c.details.size()) * kDetail;
    if (!c.linesTitle.isEmpty()) h += 28 + int(c.lines.size()) * kLine + 8;
    if (!c.notes.isEmpty()) h += 26;
    for (const auto& a : c.actions)
        if (!a.inHeader) {
            h += kFootButton + 8;
            break;
        }
    return h + 8;
}

// A button's text is drawn bold, so it is measured bold.
int textWidth(const QFont& font, const ProductionCard::Action& a) {
    if (a.text.isEmpty()) return 36;
    QFont bold = font;
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(a.text) + 52;
}

// Header actions from the right edge, foot actions at the bottom right.
QRect placeAction(const ProductionCard& c, const QRect& card, const QFont& font, const QString& id, bool expanded) {
    int right = card.right() - 12;
    for (const auto& a : c.actions) {
        if (!a.inHeader) continue;
        const int w = textWidth(font, a);
        const QRect r(right - w, card.top() + (ProductionCardList::kCollapsed - 36) / 2, w, 36);
        if (a.id == id) return r;
        right -= w + 6;
    }
    if (!expanded) return {};
    right = card.right() - 12;
    for (const auto& a : c.actions) {
        if (a.inHeader) continue;
        const int w = textWidth(font, a);
        const QRect r(right - w, card.bottom() - 8 - kFootButton, w, kFootButton - 4);
        if (a.id == id) return r;
        right -= w + 6;
    }
    return {};
}

// Qt fills an antialiased shape of many scanlines on its worker threads and waits for them,
// which takes longer than the fill of a card itself; so a card's frame and its icon's disc are
// drawn once for each size and colour and copied from then on.
void drawShape(QPainter* p, const QRect& at, bool disc, qreal radius, const QPen& pen, const QColor& fill) {
    constexpr int kMargin = 2;  // room for the half of the outline outside the rectangle
    const qreal ratio = p->device() ? p->device()->devicePixelRatio() : 1.0;
    const QString key = QStringLiteral("production-card:%1:%2x%3:%4:%5:%6:%7:%8")
                            .arg(disc)
                            .arg(at.width())
                            .arg(at.height())
                            .arg(radius)
                            .arg(pen.style() == Qt::NoPen ? 0 : pen.color().rgba())
                            .arg(pen.widthF())
                            .arg(fill.rgba())
                            .arg(ratio);
    QPixmap shape;
    if (!QPixmapCache::find(key, &shape)) {
        shape = QPixmap((at.size() + QSize(2 * kMargin, 2 * kMargin)) * ratio);
        shape.setDevicePixelRatio(ratio);
        shape.fill(Qt::transparent);
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(pen);
        painter.setBrush(fill);
        const QRectF r(kMargin, kMargin, at.width(), at.height());
        if (disc)
            painter.drawEllipse(r);
        else
            painter.drawRoundedRect(r, radius, radius);
        painter.end();
        QPixmapCache::insert(key, shape);
    }
    p->drawPixmap(at.topLeft() - QPoint(kMargin, kMargin), shape);
}

class CardDelegate : public QStyledItemDelegate {
public:
    explicit CardDelegate(ProductionCardList* list) : QStyledItemDelegate(list), list_(list) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const auto* model = static_cast<const ProductionCardModel*>(index.model());
        if (!model->isExpanded(index.row())) return {100, ProductionCardList::kCollapsed + 8};
        return {100, expandedHeight(model->card(index.row()))};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto* model = static_cast<const ProductionCardModel*>(index.model());
        const ProductionCard c = model->card(index.row());
        const bool expanded = model->isExpanded(index.row());
        const ColourRoles& roles = Look::roles();
        const QRect card = list_->cardRect(option.rect);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        drawShape(p, card, false, 10, c.outlined ? QPen(roles.*c.iconRole, 1.5) : QPen(roles.divider), roles.card);
        const QRect badge(card.left() + 12, card.top() + (ProductionCardList::kCollapsed - 40) / 2, 40, 40);
        QColor wash = roles.*c.iconRole;
        wash.setAlphaF(0.14);
        drawShape(p, badge, true, 0, Qt::NoPen, wash);
        p->drawPixmap(badge.left() + 8, badge.top() + 8, BoIcons::pixmap(c.icon, roles.*c.iconRole, 24));

        const QFontMetrics fm(option.font);
        int headerRight = card.right() - 12;
        for (const auto& a : c.actions)
            if (a.inHeader) headerRight -= textWidth(option.font, a) + 6;
        const int left = badge.right() + 12;
        QFont bold = option.font;
        bold.setBold(true);
        const QFontMetrics bfm(bold);
        p->setFont(bold);
        p->setPen(roles.text);
        int titleWidth = headerRight - left - (c.badge.isEmpty() ? 0 : 60);
        const QString title = bfm.elidedText(c.title, Qt::ElideRight, titleWidth);
        p->drawText(QRect(left, card.top() + 14, titleWidth, 24), Qt::AlignLeft | Qt::AlignVCenter, title);
        if (!c.badge.isEmpty()) {
            QFont small = bold;
            small.setPixelSize(10);
            const QRect tag(left + bfm.horizontalAdvance(title) + 8, card.top() + 18, QFontMetrics(small).horizontalAdvance(c.badge) + 12, 16);
            p->setPen(Qt::NoPen);
            p->setBrush(roles.*c.iconRole);
            p->drawRoundedRect(tag, 4, 4);
            p->setFont(small);
            p->setPen(ColourRole::textOn(roles.*c.iconRole));
            p->drawText(tag, Qt::AlignCenter, c.badge);
        }
        p->setFont(option.font);
        p->setPen(roles.muted);
        p->drawText(QRect(left, card.top() + 42, headerRight - left, 22), Qt::AlignLeft | Qt::AlignVCenter,
                    fm.elidedText(c.subtitle, Qt::ElideRight, headerRight - left));

        const auto drawAction = [&](const ProductionCard::Action& a) {
            const QRect r = placeAction(c, card, option.font, a.id, expanded);
            if (r.isEmpty()) return;
            const QColor ink = roles.*a.role;
            if (a.text.isEmpty()) {
                p->drawPixmap(r.left() + 6, r.top() + 6, BoIcons::pixmap(a.icon, ink, 24));
                return;
            }
            p->setBrush(Qt::NoBrush);
            p->setPen(QPen(ink, 1));
            p->drawRoundedRect(r.adjusted(0, 0, -1, -1), 8, 8);
            p->drawPixmap(r.left() + 12, r.top() + (r.height() - 18) / 2, BoIcons::pixmap(a.icon, ink, 18));
            p->setFont(bold);
            p->drawText(r.adjusted(36, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, a.text);
            p->setFont(option.font);
        };
        for (const auto& a : c.actions)
            if (a.inHeader) drawAction(a);

        if (expanded) {
            int y = card.top() + ProductionCardList::kCollapsed;
            UiKit::paintDivider(p, card.left() + 12, card.right() - 12, y);
            y += 8;
            const int inner = card.width() - 32;
            for (const auto& d : c.details) {
                p->setPen(roles.muted);
                p->drawText(QRect(card.left() + 16, y, inner / 2, kDetail), Qt::AlignLeft | Qt::AlignVCenter, d.label);
                p->setFont(bold);
                p->setPen(roles.*d.role);
                p->drawText(QRect(card.left() + 16 + inner / 2, y, inner / 2, kDetail), Qt::AlignRight | Qt::AlignVCenter,
                            bfm.elidedText(d.value, Qt::ElideLeft, inner / 2));
                p->setFont(option.font);
                y += kDetail;
            }
            if (!c.linesTitle.isEmpty()) {
                p->setFont(bold);
                p->setPen(roles.text);
                p->drawText(QRect(card.left() + 16, y + 2, inner, 24), Qt::AlignLeft | Qt::AlignVCenter, c.linesTitle);
                p->setFont(option.font);
                y += 28;
                const QRect box(card.left() + 16, y, inner, int(c.lines.size()) * kLine + 4);
                drawShape(p, box, false, 6, QPen(roles.divider), roles.raisedCard);
                int ly = y + 2;
                for (const auto& [name, figure] : c.lines) {
                    p->drawPixmap(box.left() + 6, ly + 4, BoIcons::pixmap(BoIcon::subArrow, roles.muted, 16));
                    p->setPen(roles.text);
                    p->drawText(QRect(box.left() + 26, ly, box.width() / 2, kLine), Qt::AlignLeft | Qt::AlignVCenter,
                                fm.elidedText(name, Qt::ElideRight, box.width() / 2));
                    p->setFont(bold);
                    p->drawText(QRect(box.left() + box.width() / 2, ly, box.width() / 2 - 10, kLine),
                                Qt::AlignRight | Qt::AlignVCenter, figure);
                    p->setFont(option.font);
                    ly += kLine;
                }
                y += box.height() + 8;
            }
            if (!c.notes.isEmpty()) {
                QFont italic = option.font;
                italic.setItalic(true);
                p->setFont(italic);
                p->setPen(roles.muted);
                p->drawText(QRect(card.left() + 16, y, inner, 24), Qt::AlignLeft | Qt::AlignVCenter,
                            QFontMetrics(italic).elidedText(QStringLiteral("Notes: ") + c.notes, Qt::ElideRight, inner));
                p->setFont(option.font);
            }
            for (const auto& a : c.actions)
                if (!a.inHeader) drawAction(a);
        }
        p->restore();
    }

private:
    ProductionCardList* list_;
};

}  // namespace

ProductionCardModel::ProductionCardModel(QObject* parent) : QAbstractListModel(parent) {}

void ProductionCardModel::reset(int count, CardAt cardAt, KeyAt keyAt) {
    beginResetModel();
    count_ = count;
    cardAt_ = std::move(cardAt);
    keyAt_ = std::move(keyAt);
    endResetModel();
}

void ProductionCardModel::grow(int count) {
    if (count <= count_) return;
    beginInsertRows({}, count_, count - 1);
    count_ = count;
    endInsertRows();
}

int ProductionCardModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count_; }

QVariant ProductionCardModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole) return {};
    return cardAt_(index.row()).title;
}

bool ProductionCardModel::isExpanded(int row) const {
    return row >= 0 && row < count_ && !expanded_.isEmpty() && expanded_.contains(keyAt_(row));
}

void ProductionCardModel::toggle(int row) {
    if (row < 0 || row >= count_) return;
    const qint64 key = keyAt_(row);
    if (!expanded_.remove(key)) expanded_.insert(key);
    emit dataChanged(index(row), index(row));
}

ProductionCardList::ProductionCardList(QWidget* parent) : QAbstractItemView(parent) {
    model_ = new ProductionCardModel(this);
    setModel(model_);
    setItemDelegate(new CardDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows that move or go: the offsets after them are stale.
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &ProductionCardList::measureAgain);
    connect(model_, &QAbstractItemModel::rowsMoved, this, &ProductionCardList::measureAgain);
    connect(model_, &QAbstractItemModel::layoutChanged, this, &ProductionCardList::measureAgain);
    Look::setKind(this, QStringLiteral("transparent"));
}

void ProductionCardList::measure() const {
    const int count = model_->rowCount();
    if (int(ends_.size()) > count) ends_.resize(size_t(count));
    if (int(ends_.size()) == count) return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    ends_.reserve(size_t(count));
    int bottom = ends_.empty() ? 0 : ends_.back();
    for (int row = int(ends_.size()); row < count; ++row) {
        bottom += itemDelegate()->sizeHint(option, model_->index(row)).height();
        ends_.push_back(bottom);
    }
}

void ProductionCardList::measureAgain() {
    ends_.clear();
    measure();
    updateGeometries();
    viewport()->update();
}

int ProductionCardList::rowAt(int y) const {
    measure();
    if (y < 0) return -1;
    const auto at = std::upper_bound(ends_.begin(), ends_.end(), y);
    return at == ends_.end() ? -1 : int(at - ends_.begin());
}

void ProductionCardList::reset() {
    ends_.clear();
    QAbstractItemView::reset();
    measure();
    updateGeometries();
    viewport()->update();
}

void ProductionCardList::doItemsLayout() {
    measure();
    QAbstractItemView::doItemsLayout();
}

void ProductionCardList::rowsInserted(const QModelIndex& parent, int start, int end) {
    // Rows put in before the end shift the ones after them.
    if (start < int(ends_.size())) ends_.resize(size_t(start));
    measure();
    updateGeometries();
    if (rowTop(start) < verticalOffset() + viewport()->height()) viewport()->update();
    QAbstractItemView::rowsInserted(parent, start, end);
}

void ProductionCardList::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
    // A card opened or closed: its own height again, the rows after it moved by the difference.
    measure();
    const int last = std::min(bottomRight.row(), int(ends_.size()) - 1);
    if (topLeft.isValid() && topLeft.row() <= last) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        int shift = 0;
        for (int row = topLeft.row(); row < int(ends_.size()); ++row) {
            ends_[size_t(row)] += shift;
            if (row > last) continue;
            const int end = rowTop(row) + itemDelegate()->sizeHint(option, model_->index(row)).height();
            shift += end - ends_[size_t(row)];
            ends_[size_t(row)] = end;
        }
        updateGeometries();
    }
    viewport()->update();
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

void ProductionCardList::updateGeometries() {
    measure();
    const int total = ends_.empty() ? 0 : ends_.back();
    QScrollBar* bar = verticalScrollBar();
    bar->setSingleStep((kCollapsed + 8) / 2);
    bar->setPageStep(viewport()->height());
    bar->setRange(0, std::max(0, total - viewport()->height()));
    QAbstractItemView::updateGeometries();
}

int ProductionCardList::verticalOffset() const { return verticalScrollBar()->value(); }

QRect ProductionCardList::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != model_) return {};
    measure();
    const int row = index.row();
    if (row < 0 || row >= int(ends_.size())) return {};
    return QRect(0, rowTop(row) - verticalOffset(), viewport()->width(), ends_[size_t(row)] - rowTop(row));
}

QModelIndex ProductionCardList::indexAt(const QPoint& point) const {
    const int row = rowAt(point.y() + verticalOffset());
    return row < 0 ? QModelIndex() : model_->index(row);
}

void ProductionCardList::scrollTo(const QModelIndex& index, ScrollHint hint) {
    const QRect r = visualRect(index);
    if (r.isEmpty()) return;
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
            if (r.top() < 0)
                bar->setValue(top);
            else if (r.bottom() >= room)
                bar->setValue(std::min(top, top + r.height() - room));
            break;
    }
}

QModelIndex ProductionCardList::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
    const int count = model_->rowCount();
    if (count == 0) return {};
    const int current = currentIndex().isValid() ? currentIndex().row() : -1;
    const int page = std::max(1, viewport()->height() / (kCollapsed + 8));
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
    return model_->index(std::clamp(row, 0, count - 1));
}

void ProductionCardList::paintEvent(QPaintEvent* event) {
    measure();
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QRect area = event->rect();
    const int offset = verticalOffset();
    int row = rowAt(area.top() + offset);
    if (row < 0) return;
    for (; row < int(ends_.size()) && rowTop(row) - offset <= area.bottom(); ++row) {
        const QModelIndex index = model_->index(row);
        option.rect = visualRect(index);
        itemDelegate()->paint(&painter, option, index);
    }
}

QRect ProductionCardList::cardRect(const QRect& itemRect) const {
    QRect r = itemRect.adjusted(12, 4, -12, -4);
    if (maxWidth_ > 0 && r.width() > maxWidth_) r = QRect(r.center().x() - maxWidth_ / 2, r.top(), maxWidth_, r.height());
    return r;
}

QRect ProductionCardList::actionRect(int row, const QString& id) const {
    const QModelIndex index = model_->index(row);
    if (!index.isValid()) return {};
    return placeAction(model_->card(row), cardRect(visualRect(index)), font(), id, model_->isExpanded(row));
}

void ProductionCardList::mouseReleaseEvent(QMouseEvent* event) {
    QAbstractItemView::mouseReleaseEvent(event);
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    if (!index.isValid()) return;
    const int row = index.row();
    for (const auto& a : model_->card(row).actions) {
        if (actionRect(row, a.id).contains(at)) {
            emit actionTriggered(row, a.id);
            return;
        }
    }
    if (at.y() - visualRect(index).top() <= kCollapsed + 4) model_->toggle(row);
}
