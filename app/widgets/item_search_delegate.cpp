/*
 * Builds a full-page item picker: a back button and a search field over a list fed by
 * ItemSearchModel. The model copies an ItemPickerSearch's items on its reset and appended signals,
 * and asks it for the next page through canFetchMore and fetchMore when the view reaches the end.
 * SearchLineDelegate paints each row from the model's item rather than from its roles. open()
 * places the page over an overlay host, and pick() awaits its finished signal. choose() and
 * dismiss() both end in finish(), which emits finished once and closes the page, which then
 * deletes itself.
 */
#include "widgets/item_search_delegate.h"

#include <QCoro/QCoroSignal>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include "providers/backoffice/item_form_state.h"
#include "providers/shell/theme_provider.h"
#include "support/number_text.h"
#include "widgets/app_text_field.h"
#include "widgets/back_office_icons.h"
#include "widgets/look.h"
#include "widgets/overlay_host.h"
#include "widgets/search_field_limit.h"
#include "widgets/ui_kit.h"

namespace {

class SearchLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Rows are a fixed 64 px high, which matches the uniform item sizes the list view is given.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {200, 64}; }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The static_cast holds because the constructor gives the view an ItemSearchModel and
        // nothing else.
        const auto* model = static_cast<const ItemSearchModel*>(index.model());
        const Item& item = model->itemAt(index.row());
        const ColourRoles& roles = Look::roles();
        const QRect r = option.rect;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (option.state & QStyle::State_MouseOver) p->fillRect(r, ColourRole::withAlpha(roles.primaryText, 0.1));
        // badge with a box
        const QRect badge(r.left() + 16, r.center().y() - 20, 40, 40);
        p->setPen(Qt::NoPen);
        p->setBrush(ColourRole::withAlpha(roles.primaryText, 0.2));
        p->drawEllipse(badge);
        p->setPen(QPen(roles.primaryText, 2));
        p->setBrush(Qt::NoBrush);
        p->drawRect(badge.adjusted(12, 13, -12, -11));
        p->drawLine(badge.left() + 12, badge.top() + 18, badge.right() - 12, badge.top() + 18);
        const QString price = QStringLiteral("KSh ") + toFixed(item.price, 2);
        QFont bold = option.font;
        bold.setBold(true);
        // The price's bold width plus 24 is reserved on the right, and the text column takes what
        // is left after the badge. For a 400 px row, the badge's right edge is at 55; with a price
        // width of 100, the column is 400 - 55 - 16 - 100 = 229 px wide.
        const int priceWidth = QFontMetrics(bold).horizontalAdvance(price) + 24;
        const QRect text(badge.right() + 16, r.top() + 10, r.width() - badge.right() - 16 - priceWidth, r.height() - 20);
        p->setPen(roles.text);
        p->setFont(bold);
        // The name is elided in the upper half of the column; the code and balance go in the lower
        // half.
        p->drawText(text.adjusted(0, 0, 0, -text.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(bold).elidedText(item.name, Qt::ElideRight, text.width()));
        // The price is right-aligned in a box ending 16 px short of the row's right edge.
        p->drawText(QRect(r.right() - priceWidth, r.top(), priceWidth - 16, r.height()), Qt::AlignRight | Qt::AlignVCenter,
                    price);
        p->setFont(option.font);
        p->setPen(roles.muted);
        p->drawText(text.adjusted(0, text.height() / 2, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                    QStringLiteral("Code: %1 | Bal: %2").arg(item.code, quantityText(item.stockQuantity)));
        UiKit::paintDivider(p, text.left(), r.right(), r.bottom());
        p->restore();
    }
};

}  // namespace

// rows_ starts as a copy of what the search already holds, so results loaded before the model
// existed still show.
ItemSearchModel::ItemSearchModel(ItemPickerSearch* search, QObject* parent)
    : QAbstractListModel(parent), search_(search), rows_(search->items()) {
    connect(search_, &ItemPickerSearch::reset, this, [this] {
        beginResetModel();
        rows_ = search_->items();
        endResetModel();
    });
    // The slice from first to first + count - 1 is copied, so rows_ keeps the same indices as
    // search_->items().
    connect(search_, &ItemPickerSearch::appended, this, [this](int first, int count) {
        beginInsertRows({}, first, first + count - 1);
        rows_.append(search_->items().mid(first, count));
        endInsertRows();
    });
}

// The list is flat, so any valid parent has no children.
int ItemSearchModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant ItemSearchModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const Item& item = itemAt(index.row());
    switch (role) {
    case Qt::DisplayRole: return QStringLiteral("%1\n%2").arg(item.name, item.code);
    case Qt::FontRole: {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    case Qt::DecorationRole:
        // The tick shows only when an id is marked and it equals this row's item id.
        if (marked_ && item.id == marked_) return BoIcons::icon(BoIcon::check, Look::roles().success);
        return {};
    default: return {};
    }
}

void ItemSearchModel::setMarked(std::optional<qint64> id) {
    marked_ = id;
    // The whole range is signalled for the decoration alone, since the row marked before is not
    // remembered.
    if (!rows_.isEmpty()) emit dataChanged(index(0), index(int(rows_.size()) - 1), {Qt::DecorationRole});
}

// Only the root can fetch more, and only while the search says another page exists.
bool ItemSearchModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && search_->canLoadMore();
}

void ItemSearchModel::fetchMore(const QModelIndex& parent) {
    if (!parent.isValid()) search_->loadMore();
}

// Returns null when no overlay host is found; the caller gets nothing to wait on.
ItemSearchDelegate* ItemSearchDelegate::open(QWidget* context, InventoryProvider& store) {
    // Over the page area, as dialogs are: the on-screen keyboard below it stays in sight.
    QWidget* host = context ? OverlayHost::of(context) : OverlayHost::root();
    if (!host) return nullptr;
    auto* page = new ItemSearchDelegate(host, store);
    page->show();
    page->raise();
    // The search field takes focus so typing goes straight to the query.
    page->field_->editor()->setFocus();
    return page;
}

QCoro::Task<std::optional<Item>> ItemSearchDelegate::pick(QWidget* context, InventoryProvider& store) {
    // The page deletes itself on close; the guarded pointer turns null if it is gone before the
    // wait starts.
    QPointer<ItemSearchDelegate> page = open(context, store);
    if (!page) co_return std::nullopt;
    // Resumes on the first finished emission with its item. finish() emits before close(), so the
    // page is still alive when the signal fires.
    auto result = co_await qCoro(page.data(), &ItemSearchDelegate::finished);
    co_return result;
}

// The page covers the host's whole rect and watches the host, so eventFilter can follow its
// resizes.
ItemSearchDelegate::ItemSearchDelegate(QWidget* host, InventoryProvider& store) : QWidget(host) {
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("itemSearchPage"));
    Look::setKind(this, QStringLiteral("surface"));
    setGeometry(host->rect());
    host->installEventFilter(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("searchBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    Look::setKind(bar, QStringLiteral("app-bar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 8, 8);
    auto* back = new QToolButton(bar);
    back->setText(QStringLiteral("←"));
    back->setToolTip(QStringLiteral("Back"));
    back->setAutoRaise(true);
    Look::setKind(back, QStringLiteral("app-bar-back"));
    connect(back, &QToolButton::clicked, this, &ItemSearchDelegate::dismiss);
    row->addWidget(back);
    AppTextFieldParams params;
    params.decoration.hintText = QStringLiteral("Search items...");
    // Each edit goes through the model to the search; its results come back through the search's
    // reset signal.
    params.onChanged = [this](const QString& text) { model_->setQuery(text); };
    field_ = new AppTextField(params, bar);
    limitSearchField(field_);
    row->addWidget(field_, 1);
    column->addWidget(bar);
    error_ = makeSearchErrorLabel(this);
    column->addWidget(error_);

    // The search and the model are both children of the page, so both go with it when it closes.
    model_ = new ItemSearchModel(new ItemPickerSearch(store, {}, this), this);
    // The error label is refreshed on every reset and once now, for the state the search starts
    // in.
    connect(model_->search(), &ItemPickerSearch::reset, this, [this] { showSearchError(error_, model_->search()->error()); });
    showSearchError(error_, model_->search()->error());
    list_ = new QListView(this);
    list_->setModel(model_);
    list_->setItemDelegate(new SearchLineDelegate(list_));
    list_->setUniformItemSizes(true);
    list_->setMouseTracking(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) { choose(index.row()); });
    column->addWidget(list_, 1);
}

bool ItemSearchDelegate::eventFilter(QObject* watched, QEvent* event) {
    // The page keeps covering the host as the host is resized. The event is still passed on.
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void ItemSearchDelegate::choose(int row) {
    // Rows outside the model are ignored, so a stale click yields no item.
    if (row < 0 || row >= model_->rowCount()) return;
    finish(model_->itemAt(row));
}

void ItemSearchDelegate::dismiss() { finish(std::nullopt); }

void ItemSearchDelegate::finish(std::optional<Item> item) {
    // done_ makes finished fire only once, for example when back is tapped after a row has already
    // been chosen.
    if (done_) return;
    done_ = true;
    emit finished(item);
    close();
}
