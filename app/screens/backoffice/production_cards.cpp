/*
 * Shows production records as a list of cards that the delegate paints entirely, with no child
 * widgets. The model stores no cards: reset installs a count plus callbacks that give the card and
 * a key for each row. Expanded rows are remembered by key, so they survive resets while their keys
 * reappear. headerOf is the single header layout routine, shared by sizeHint, paint, button
 * placement and hit testing, so drawn and clickable areas agree. A release on an action's
 * rectangle emits actionTriggered, and a release elsewhere in the header toggles expansion.
 */
#include "screens/backoffice/production_cards.h"

#include <QMouseEvent>
#include <QResizeEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include "widgets/back_office_style.h"
#include "widgets/ui_kit.h"

namespace {

// Pixel heights of a detail row and of an item line, and the height reserved for the foot button
// row.
constexpr int kDetail = 24;
constexpr int kLine = 24;
constexpr int kFootButton = 40;

// Height of an expanded card: the collapsed header, 10 for the divider gap, each detail row, the
// titled line box with 28 for its title and 8 after, 26 for notes, one foot row if any action sits
// outside the header, and 8 at the bottom. For example, an 80 header with 3 details and nothing
// else gives 80 + 10 + 72 + 8 = 170.
int expandedHeight(const ProductionCard& c, int collapsed) {
    int h = collapsed + 10 + int(c.details.size()) * kDetail;
    if (!c.linesTitle.isEmpty()) h += 28 + int(c.lines.size()) * kLine + 8;
    if (!c.notes.isEmpty()) h += 26;
    // Foot buttons share one row, so the loop stops at the first one.
    for (const auto& a : c.actions)
        if (!a.inHeader) {
            h += kFootButton + 8;
            break;
        }
    return h + 8;
}

// A button's text is drawn bold, so it is measured bold.
int textWidth(const QFont& font, const ProductionCard::Action& a) {
    // An icon-only action is a fixed 36 wide; a text action gets 52 beyond its bold text for the
    // icon and padding.
    if (a.text.isEmpty()) return 36;
    QFont bold = font;
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(a.text) + 52;
}

}  // namespace

// Picks one of four header layouts according to whether the bold title, less 60 for a badge, and
// the subtitle fit in the room left of the header buttons. It returns the text rectangles, their
// elided texts, the buttons' top and the header height. For example, a card with edges 0 and 499
// has left 64 and right 487. Header buttons taking 200 including gaps leave 487 - 200 - 64 = 223.
// A title 250 wide with a subtitle 100 wide then takes the second layout.
ProductionCardList::Header ProductionCardList::headerOf(const ProductionCard& c, const QRect& card, const QFont& font) {
    Header h;
    int actions = 0;
    for (const auto& a : c.actions)
        if (a.inHeader) actions += textWidth(font, a) + 6;
    const int left = card.left() + 12 + 40 + 12;  // after the status badge
    const int right = card.right() - 12;
    QFont bold = font;
    bold.setBold(true);
    const QFontMetrics bfm(bold);
    const QFontMetrics fm(font);
    const int tag = c.badge.isEmpty() ? 0 : 60;
    const int beside = right - actions - left;  // room left of the header's buttons
    const bool titleBeside = bfm.horizontalAdvance(c.title) <= beside - tag;
    const bool subtitleBeside = fm.horizontalAdvance(c.subtitle) <= beside;
    const int top = card.top();
    // With no header buttons the first layout is used whatever the widths, and overflowing text is
    // elided below.
    if (actions == 0 || (titleBeside && subtitleBeside)) {
        h.title = QRect(left, top + 14, beside - tag, 24);
        h.subtitle = QRect(left, top + 42, beside, 22);
        // The 36-high buttons are centred in the default collapsed height.
        h.actionsTop = top + (kCollapsed - 36) / 2;
    } else if (subtitleBeside) {
        // A title too long for the room beside the buttons takes the whole top line, the buttons
        // going down beside the subtitle: beside them the item's name was cut short.
        h.titleOwnLine = true;
        h.title = QRect(left, top + 8, right - left - tag, 24);
        h.subtitle = QRect(left, top + 45, beside, 22);
        h.actionsTop = top + 38;
    } else if (titleBeside) {
        // The subtitle takes the whole line under the title and the buttons ("Status: PENDING |
        // D…" lost its date beside them).
        h.title = QRect(left, top + 12, beside - tag, 24);
        h.subtitle = QRect(left, top + 48, right - left, 22);
        h.actionsTop = top + 6;
    } else {
        // Neither fits beside the buttons: each text has a whole line, the buttons a row below.
        h.titleOwnLine = true;
        h.title = QRect(left, top + 8, right - left - tag, 24);
        h.subtitle = QRect(left, top + 36, right - left, 22);
        h.actionsTop = top + 64;
        // Only this case sets its own height: the 36 button row starts at 64 below the two text
        // lines, and 8 is added after it.
        h.height = 64 + 36 + 8;
    }
    h.shownTitle = bfm.elidedText(c.title, Qt::ElideRight, h.title.width());
    h.shownSubtitle = fm.elidedText(c.subtitle, Qt::ElideRight, h.subtitle.width());
    return h;
}

namespace {

// Header actions from the right edge, foot actions at the bottom right.
QRect placeAction(const ProductionCard& c, const QRect& card, const QFont& font, const QString& id, bool expanded) {
    int right = card.right() - 12;
    const int top = ProductionCardList::headerOf(c, card, font).actionsTop;
    for (const auto& a : c.actions) {
        if (!a.inHeader) continue;
        const int w = textWidth(font, a);
        const QRect r(right - w, top, w, 36);
        if (a.id == id) return r;
        right -= w + 6;
    }
    if (!expanded) return {};
    right = card.right() - 12;
    for (const auto& a : c.actions) {
        if (a.inHeader) continue;
        const int w = textWidth(font, a);
        // Foot buttons sit 8 above the card's bottom edge and are 4 shorter than their reserved
        // row.
        const QRect r(right - w, card.bottom() - 8 - kFootButton, w, kFootButton - 4);
        if (a.id == id) return r;
        right -= w + 6;
    }
    return {};
}

// Sizes and paints each card from the model's card for the row. It holds the list only to call
// cardRect, which applies the margins and the maximum width.
class CardDelegate : public QStyledItemDelegate {
public:
    explicit CardDelegate(ProductionCardList* list) : QStyledItemDelegate(list), list_(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto* model = static_cast<const ProductionCardModel*>(index.model());
        const ProductionCard c = model->card(index.row());
        // Header height depends on the card's width, so sizing uses the same cardRect as painting.
        // A collapsed row adds back the 8 that cardRect trims off the top and bottom.
        const int collapsed = ProductionCardList::headerOf(c, list_->cardRect(option.rect), option.font).height;
        if (!model->isExpanded(index.row())) return {100, collapsed + 8};
        return {100, expandedHeight(c, collapsed)};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto* model = static_cast<const ProductionCardModel*>(index.model());
        const ProductionCard c = model->card(index.row());
        const bool expanded = model->isExpanded(index.row());
        const ColourRoles& roles = Look::roles();
        const QRect card = list_->cardRect(option.rect);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // An outlined card's border takes its icon colour; other cards use the divider colour.
        UiKit::paintShape(p, card, false, 10, c.outlined ? QPen(roles.*c.iconRole, 1.5) : QPen(roles.divider), roles.card);
        const ProductionCardList::Header header = ProductionCardList::headerOf(c, card, option.font);
        // The 40 px status badge is centred in the header whatever its height, and is filled with
        // the icon colour at 14% opacity.
        const QRect badge(card.left() + 12, card.top() + (header.height - 40) / 2, 40, 40);
        QColor wash = roles.*c.iconRole;
        wash.setAlphaF(0.14);
        UiKit::paintShape(p, badge, true, 0, Qt::NoPen, wash);
        p->drawPixmap(badge.left() + 8, badge.top() + 8, BoIcons::pixmap(c.icon, roles.*c.iconRole, 24));

        const QFontMetrics fm(option.font);
        const int left = header.title.left();
        QFont bold = option.font;
        bold.setBold(true);
        const QFontMetrics bfm(bold);
        p->setFont(bold);
        p->setPen(roles.text);
        const QString title = header.shownTitle;
        p->drawText(header.title, Qt::AlignLeft | Qt::AlignVCenter, title);
        if (!c.badge.isEmpty()) {
            QFont small = bold;
            small.setPixelSize(10);
            // The tag follows the drawn, possibly elided, title; headerOf kept 60 of the title's
            // room free for it.
            const QRect tag(left + bfm.horizontalAdvance(title) + 8, header.title.top() + 4,
                            QFontMetrics(small).horizontalAdvance(c.badge) + 12, 16);
            p->setPen(Qt::NoPen);
            p->setBrush(roles.*c.iconRole);
            p->drawRoundedRect(tag, 4, 4);
            p->setFont(small);
            p->setPen(ColourRole::textOn(roles.*c.iconRole));
            p->drawText(tag, Qt::AlignCenter, c.badge);
        }
        p->setFont(option.font);
        p->setPen(roles.muted);
        p->drawText(header.subtitle, Qt::AlignLeft | Qt::AlignVCenter, header.shownSubtitle);

        // Each action is drawn where placeAction puts it, so the painted buttons match the areas
        // mouseReleaseEvent tests.
        const auto drawAction = [&](const ProductionCard::Action& a) {
            const QRect r = placeAction(c, card, option.font, a.id, expanded);
            if (r.isEmpty()) return;
            const QColor ink = roles.*a.role;
            // Icon-only actions are drawn without an outline.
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

        // The expanded part is drawn in the same order and with the same heights that
        // expandedHeight adds up.
        if (expanded) {
            int y = card.top() + header.height;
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
                // The box is 4 taller than its lines, leaving 2 above and 2 below.
                const QRect box(card.left() + 16, y, inner, int(c.lines.size()) * kLine + 4);
                UiKit::paintShape(p, box, false, 6, QPen(roles.divider), roles.raisedCard);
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

// Replaces the count and both callbacks in one reset. expanded_ is kept, so a card whose key comes
// back stays expanded.
void ProductionCardModel::reset(int count, CardAt cardAt, KeyAt keyAt) {
    beginResetModel();
    count_ = count;
    cardAt_ = std::move(cardAt);
    keyAt_ = std::move(keyAt);
    endResetModel();
}

// Only appends rows past the current count, using the callbacks already installed; a count no
// larger than the current one is ignored.
void ProductionCardModel::grow(int count) {
    if (count <= count_) return;
    beginInsertRows({}, count_, count - 1);
    count_ = count;
    endInsertRows();
}

// Flat list: a valid parent has no children.
int ProductionCardModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count_; }

QVariant ProductionCardModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole) return {};
    // Only the title is exposed as display data; the delegate reads whole cards through card().
    return cardAt_(index.row()).title;
}

bool ProductionCardModel::isExpanded(int row) const {
    // The isEmpty test avoids calling keyAt_ when nothing is expanded.
    return row >= 0 && row < count_ && !expanded_.isEmpty() && expanded_.contains(keyAt_(row));
}

void ProductionCardModel::toggle(int row) {
    if (row < 0 || row >= count_) return;
    const qint64 key = keyAt_(row);
    // remove returns false when the key was absent, so the same call collapses an expanded row and
    // expands a collapsed one.
    if (!expanded_.remove(key)) expanded_.insert(key);
    emit dataChanged(index(row), index(row));
}

ProductionCardList::ProductionCardList(QWidget* parent) : RowOffsetView(parent) {
    model_ = new ProductionCardModel(this);
    setModel(model_);
    setItemDelegate(new CardDelegate(this));
    setRowStep(kCollapsed + 8, (kCollapsed + 8) / 2);
    Look::setKind(this, QStringLiteral("transparent"));
}

void ProductionCardList::resizeEvent(QResizeEvent* event) {
    RowOffsetView::resizeEvent(event);
    // A width change can change which header layout fits, and with it every row's height, so rows
    // are measured again; changes in height alone skip this.
    if (event->size().width() != event->oldSize().width()) measureAgain();
}

QRect ProductionCardList::cardRect(const QRect& itemRect) const {
    QRect r = itemRect.adjusted(12, 4, -12, -4);
    // When maxWidth_ is set and exceeded, the card keeps that width and is centred within the
    // item.
    if (maxWidth_ > 0 && r.width() > maxWidth_) r = QRect(r.center().x() - maxWidth_ / 2, r.top(), maxWidth_, r.height());
    return r;
}

QRect ProductionCardList::actionRect(int row, const QString& id) const {
    const QModelIndex index = model_->index(row);
    if (!index.isValid()) return {};
    return placeAction(model_->card(row), cardRect(visualRect(index)), font(), id, model_->isExpanded(row));
}

// Hit testing runs after the base handler. The first action, in card order, whose rectangle holds
// the release point wins. Otherwise a release within the header height, plus the 4 that cardRect
// leaves above the card, toggles expansion. Releases lower on an expanded card do nothing.
void ProductionCardList::mouseReleaseEvent(QMouseEvent* event) {
    RowOffsetView::mouseReleaseEvent(event);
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
    const int head = headerOf(model_->card(row), cardRect(visualRect(index)), font()).height;
    if (at.y() - visualRect(index).top() <= head + 4) model_->toggle(row);
}
