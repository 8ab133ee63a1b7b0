/*
 * Shows report rows as painted cards in a list view. CardListModel asks its count function for the
 * number of rows only at construction and on reset, and fetches each CardRow from its row function
 * on demand. CardDelegate paints a CardRow taken from its own function for an index, sizes rows,
 * and turns left-button releases into actionClicked or rowClicked. Painting and hit testing both
 * place buttons with actionRect, so a tap lands where a button is drawn. cardListView wires a
 * model and a delegate into a QListView that lays itself out again when its width changes, and
 * RingAvatar reuses the avatar painting outside a list.
 */
#include "screens/reports/report_list.h"

#include <QAbstractItemView>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

#include "widgets/back_office_icons.h"
#include "widgets/look.h"
#include "widgets/ui_kit.h"

CardListModel::CardListModel(std::function<int()> count, std::function<CardRow(int)> row, QObject* parent)
    : QAbstractListModel(parent), count_(std::move(count)), row_(std::move(row)) {
    // The count is cached in rows_; rowCount never calls count_, so a change in the source shows
    // only after reset().
    rows_ = count_();
}

void CardListModel::reset() {
    // Views drop their indexes between begin and end, so the new count is read while no index is
    // in use.
    beginResetModel();
    rows_ = count_();
    endResetModel();
}

// A flat list: only the invisible root has rows.
int CardListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

QVariant CardListModel::data(const QModelIndex& index, int role) const {
    // Also rejects rows past the cached count, e.g. when the source shrank and reset() has not
    // been called yet.
    if (!index.isValid() || index.row() >= rows_) return {};
    // Only the title is exposed as data; painting does not use it and gets the whole row from the
    // delegate's own function.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return row_(index.row()).title;
    return {};
}

CardDelegate::CardDelegate(std::function<CardRow(const QModelIndex&)> row, QObject* parent)
    : QStyledItemDelegate(parent), row_(std::move(row)) {}

int CardDelegate::rowHeight(bool heading, bool withNote) {
    // A heading is 36 high, a card 72, and a card with a note 90.
    if (heading) return 36;
    return withNote ? kRowHeight + 18 : kRowHeight;
}

QSize CardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // In a list, as wide as its page: the option's width was taken before the scroll bar took
    // its share, and the cards then scrolled sideways by the bar's width.
    const auto* list = qobject_cast<const QListView*>(parent());
    const int width = list ? list->viewport()->width() : option.rect.width();
    // A height the model knows spares making the whole row: a tree measures every row again
    // whenever rows are added.
    const QVariant known = index.data(Qt::SizeHintRole);
    // A model-given size hint supplies only the height; the width always comes from the view.
    if (known.isValid()) return {width, known.toSize().height()};
    const CardRow r = row_(index);
    return {width, rowHeight(r.heading, !r.note.isEmpty())};
}

QRect CardDelegate::actionRect(const QRect& row, int i, int n) {
    // Buttons line up from the right, action n-1 rightmost. With row.right() at 399 and n = 2,
    // action 1 ends at 375 and spans 292 to 375, and action 0 ends 90 further left, at 285,
    // spanning 202 to 285.
    const int w = 84, h = 30, gap = 6;
    // Inside the card (12 from the row's edge) with the card's own inner margin.
    const int right = row.right() - 12 - 12 - (n - 1 - i) * (w + gap);
    return QRect(right - w + 1, row.center().y() - h / 2, w, h);
}

namespace {

// The badge's wash: strong enough to read as a filled pill on a card, light enough for its
// status ink to stand on it.
constexpr double kBadgeWash = 0.14;

QFont badgeFont(QFont f) {
    f.setBold(true);
    f.setPixelSize(11);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    return f;
}

}  // namespace

QRect CardDelegate::badgeRect(const QRect& row, const CardRow& r, const QFont& font) {
    const int h = 22;
    // The pill is the text's width in the bold 11-pixel badge font, plus 20.
    const int w = QFontMetrics(badgeFont(font)).horizontalAdvance(r.badge) + 20;
    const int n = int(r.actions.size());
    // Sits 6 left of the first action, or at the actions' own right inset when there are none.
    const int right = n > 0 ? actionRect(row, 0, n).left() - 6 : row.right() - 12 - 12;
    return QRect(right - w + 1, row.center().y() - h / 2, w, h);
}

void CardDelegate::paintAvatar(QPainter* p, const QRect& circle, const QString& letter, const QColor& ring,
                               const QFont& font) {
    UiKit::paintShape(p, circle, true, 0, QPen(ring, 2), Look::roles().raisedCard);
    p->setFont(font);
    p->setPen(ring);
    p->drawText(circle, Qt::AlignCenter, letter);
}

QRect CardDelegate::handleRect(const QRect& row) {
    const int side = Look::kFingerHeight;
    // Inside the card (12 from the row's edge), the grip drawn in its middle.
    return QRect(row.right() - 12 - 4 - side + 1, row.center().y() - side / 2, side, side);
}

void CardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    paintRow(p, option, row_(index));
}

void CardDelegate::paintRow(QPainter* p, const QStyleOptionViewItem& option, const CardRow& r) {
    const ColourRoles& roles = Look::roles();
    // The card is inset 12 at the sides and 3 above and below, leaving a 6-pixel gap between
    // neighbouring cards.
    const QRect rect = option.rect.adjusted(12, 3, -12, -3);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QFont bold = option.font;
    bold.setBold(true);
    // A heading draws only its title and trailing text, with no card, and returns early.
    if (r.heading) {
        p->setFont(bold);
        p->setPen(r.struck ? roles.muted : roles.*r.ring);
        p->drawText(rect.adjusted(8, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, r.title);
        p->setPen(roles.*r.trailingRole);
        p->drawText(rect.adjusted(8, 0, -8, 0), Qt::AlignRight | Qt::AlignVCenter, r.trailing);
        p->restore();
        return;
    }
    UiKit::paintShape(p, rect, false, 10, QPen(roles.divider), roles.card);

    // Text starts 14 inside the card; an avatar takes 40 plus a 14 gap.
    int left = rect.left() + 14;
    if (!r.avatar.isEmpty()) {
        paintAvatar(p, QRect(left, rect.center().y() - 20, 40, 40), r.avatar, roles.*r.ring, bold);
        left += 54;
    }
    const int n = int(r.actions.size());
    int right = rect.right() - 14;
    // right moves left past each item present, in order: actions, badge, drag handle, then the
    // amount column, leaving the rest for the text.
    if (n > 0) right = actionRect(option.rect, 0, n).left() - 12;
    if (!r.badge.isEmpty()) {
        const QFont f = badgeFont(option.font);
        const QRect b = badgeRect(option.rect, r, option.font);
        const QColor tone = roles.*r.badgeRole;
        UiKit::paintShape(p, b, false, b.height() / 2.0, Qt::NoPen, ColourRole::withAlpha(tone, kBadgeWash));
        p->setFont(f);
        p->setPen(tone);
        p->drawText(b, Qt::AlignCenter, r.badge);
        right = b.left() - 12;
    }
    if (r.dragHandle) {
        // The grip in full, not a small glyph: the finger has to find it.
        const QRect handle = handleRect(option.rect);
        constexpr int kGrip = 24;
        // Centres the 24-pixel grip inside the handle's square.
        const int inset = (handle.height() - kGrip) / 2;
        p->drawPixmap(handle.topLeft() + QPoint(inset, inset), BoIcons::pixmap(BoIcon::dragIndicator, roles.muted, kGrip));
        right = std::min(right, handle.left() - 4);
    }
    // The amount column.
    if (!r.trailing.isEmpty()) {
        const int w = 150;
        // Without a caption the amount is centred on the whole card height. With one, the amount
        // takes 22 pixels starting 12 below the top, and the caption goes under it.
        const QRect amount(right - w, rect.top() + (r.trailingCaption.isEmpty() ? 0 : 12), w,
                           r.trailingCaption.isEmpty() ? rect.height() : 22);
        QFont f = bold;
        f.setStrikeOut(r.struck);
        p->setFont(f);
        p->setPen(r.struck ? roles.muted : roles.*r.trailingRole);
        p->drawText(amount, Qt::AlignRight | Qt::AlignVCenter, r.trailing);
        if (!r.trailingCaption.isEmpty()) {
            p->setFont(option.font);
            p->setPen(roles.muted);
            p->drawText(QRect(right - w, amount.bottom() + 2, w, 20), Qt::AlignRight | Qt::AlignVCenter,
                        r.trailingCaption);
        }
        right -= w + 12;
    }
    // The text gets at least 40 pixels even when the right-hand items reach past left.
    const int width = std::max(40, right - left);
    const bool two = !r.subtitle.isEmpty();
    const int lines = 1 + (two ? 1 : 0) + (r.note.isEmpty() ? 0 : 1);
    // Each line is 22 high, so the block starts lines*11 above the centre. Three lines start 33
    // above the centre and end 33 below it.
    int y = rect.center().y() - lines * 11;
    QFont title = bold;
    title.setStrikeOut(r.struck);
    p->setFont(title);
    p->setPen(r.struck ? roles.muted : roles.text);
    p->drawText(QRect(left, y, width, 22), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(title).elidedText(r.title, Qt::ElideRight, width));
    y += 22;
    if (two) {
        p->setFont(option.font);
        p->setPen(roles.muted);
        p->drawText(QRect(left, y, width, 22), Qt::AlignLeft | Qt::AlignVCenter,
                    option.fontMetrics.elidedText(r.subtitle, Qt::ElideRight, width));
        y += 22;
    }
    if (!r.note.isEmpty()) {
        p->setFont(option.font);
        p->setPen(roles.*r.noteRole);
        p->drawText(QRect(left, y, width, 22), Qt::AlignLeft | Qt::AlignVCenter,
                    option.fontMetrics.elidedText(r.note, Qt::ElideRight, width));
    }
    for (int i = 0; i < n; ++i) {
        const QRect b = actionRect(option.rect, i, n);
        // An action without its own role falls back to primaryText.
        const QColor tone = i < r.actionRoles.size() ? roles.*r.actionRoles[i] : roles.primaryText;
        UiKit::paintShape(p, QRectF(b).adjusted(0.5, 0.5, -0.5, -0.5), false, 8, QPen(tone, 1.2), Qt::transparent);
        p->setPen(tone);
        QFont f = bold;
        f.setPixelSize(12);
        p->setFont(f);
        p->drawText(b, Qt::AlignCenter, r.actions[i]);
    }
    p->restore();
}

bool CardDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                               const QModelIndex& index) {
    // Only a release is handled, so presses and moves keep the view's default behaviour.
    if (event->type() != QEvent::MouseButtonRelease) return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    const CardRow r = row_(index);
    for (int i = 0; i < r.actions.size(); ++i) {
        // Hit-tests with the same rectangles that painting used.
        if (actionRect(option.rect, i, int(r.actions.size())).contains(mouse->position().toPoint())) {
            emit actionClicked(index, i);
            return true;
        }
    }
    emit rowClicked(index);
    // Returns false after rowClicked, so the view still handles the release itself.
    return false;
}

namespace {

// Lays a list's cards out again once its page is narrower or wider, as when the scroll bar
// comes or goes: a list lays itself out again only when it grows or shrinks along its flow.
class RelayoutOnNewWidth : public QObject {
public:
    explicit RelayoutOnNewWidth(QListView* view) : QObject(view), view_(view) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            const auto* resize = static_cast<QResizeEvent*>(event);
            // Only a width change triggers a relayout. It is queued so it runs after the resize
            // has finished.
            if (resize->size().width() != resize->oldSize().width())
                QMetaObject::invokeMethod(view_, [view = view_] { view->doItemsLayout(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    QListView* view_;
};

}  // namespace

QListView* cardListView(QAbstractItemModel* model, CardDelegate* delegate, QWidget* parent) {
    auto* view = new QListView(parent);
    view->setModel(model);
    view->setItemDelegate(delegate);
    // The view becomes the delegate's parent and deletes it along with itself.
    delegate->setParent(view);
    view->setFrameShape(QFrame::NoFrame);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The filter watches the viewport, whose width is the one sizeHint takes.
    view->viewport()->installEventFilter(new RelayoutOnNewWidth(view));
    view->setMouseTracking(true);
    view->viewport()->setAutoFillBackground(false);
    return view;
}


RingAvatar::RingAvatar(const QString& letter, QColor ColourRoles::*ring, QWidget* parent)
    : QWidget(parent), letter_(letter), ring_(ring) {
    setFixedSize(52, 52);
    // Repaints on a change of look, since the ring colour is looked up through the member pointer
    // at paint time.
    connect(&Look::instance(), &Look::changed, this, qOverload<>(&QWidget::update));
}

void RingAvatar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = font();
    f.setBold(true);
    f.setPixelSize(22);
    // Inset by 2 so the ring's 2-pixel pen is not clipped at the widget's edge.
    CardDelegate::paintAvatar(&p, rect().adjusted(2, 2, -2, -2), letter_, Look::roles().*ring_, f);
}
