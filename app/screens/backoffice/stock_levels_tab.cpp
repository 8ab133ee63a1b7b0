/*
 * Shows the store's filtered stock items as a painted list in which each goods row can unfold into
 * its stock batches, with search, sort, category filter, paging, adjustment menus and floating
 * print and bulk-purchase buttons. StockItemModel copies the items that have ids from the store on
 * each reload and adds one extra footer row after them. It fetches batches lazily, when the
 * delegate asks for them while painting, and merges those requests into one zero-delay timer.
 * StockRowDelegate sizes and paints each row from the model, and asks StockItemList whether
 * adjusting is allowed and where the menu button lies; the list uses the same rectangle for hit
 * tests. StockLevelsTab reloads all of this whenever the store reports a change, while the store
 * itself does the searching and sorting.
 */
#include "screens/backoffice/stock_levels_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <utility>
#include <QToolButton>
#include <QVBoxLayout>

#include "providers/backoffice/back_office_printing.h"
#include "providers/backoffice/back_office_rights.h"
#include "providers/backoffice/stock_adjustment_form.h"
#include "providers/backoffice/stock_reports.h"
#include "providers/store/inventory_provider.h"
#include "screens/backoffice/bulk_purchase_dialog.h"
#include "screens/backoffice/items_list_tab.h"
#include "screens/backoffice/stock_adjustment_dialog.h"
#include "support/number_text.h"
#include "widgets/app_text_field.h"
#include "widgets/back_office_style.h"
#include "widgets/item_image_cache.h"
#include "widgets/message_bar.h"
#include "widgets/search_field_limit.h"
#include "widgets/ui_kit.h"

namespace {

// kRow is a folded row's height, kBatchLine is the height given to each batch line, and kFooter is
// the height of the blank row at the end.
constexpr int kRow = 64;
constexpr int kBatchLine = 48;
constexpr int kFooter = 80;

// Weighed quantities keep three decimals and counted ones none, so 14.25 gives "14.250" or "14".
QString batchQty(double value, bool weighted) {
    return weighted ? toFixed(value, 3) : toFixed(value, 0);
}

class StockRowDelegate : public QStyledItemDelegate {
public:
    StockRowDelegate(InventoryProvider& store, StockItemList* list) : QStyledItemDelegate(list), store_(store), list_(list) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const auto* model = static_cast<const StockItemModel*>(index.model());
        // The last row is the footer and gets a fixed height.
        if (index.row() >= model->rowCount() - 1) return {100, kFooter};
        if (!model->isExpanded(index.row())) return {100, kRow};
        const auto* b = model->batches(index.row());
        // An unfolded row shows one line while its batches are loading or when there are none.
        // With 3 batches it is 64 + 8 + 3 × 48 = 216 px tall; with none it is 64 + 8 + 48 = 120
        // px.
        const int lines = b && b->loaded && !b->rows.empty() ? int(b->rows.size()) : 1;
        return {100, kRow + 8 + lines * kBatchLine};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto* model = static_cast<const StockItemModel*>(index.model());
        // The footer row is left blank, which leaves room for the floating buttons.
        if (index.row() >= model->rowCount() - 1) return;
        const Item& item = model->itemAt(index.row());
        const QRect r = option.rect;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The 40 px thumbnail is centred in the 64 px band, 12 px from its top.
        p->drawPixmap(r.left() + 16, r.top() + (kRow - 40) / 2, ItemImageCache::instance().thumbnail(item.imagePath, 40));
        const int left = r.left() + 16 + 40 + 14;
        // When the menu dots are shown, 56 px on the right are kept clear for them.
        const int right = r.right() - (list_->canAdjust() && !item.isService ? 56 : 16);
        QFont bold = option.font;
        bold.setBold(true);
        p->setFont(bold);
        const ColourRoles& roles = Look::roles();
        p->setPen(roles.text);
        // The name and subtitle stop 120 px short of the right edge, leaving room for the stock
        // figure or the SERVICE badge.
        p->drawText(QRect(left, r.top() + 10, right - left - 120, 22), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(bold).elidedText(item.name, Qt::ElideRight, right - left - 120));
        p->setFont(option.font);
        p->setPen(roles.muted);
        const QString sub = item.isService
                                ? QStringLiteral("Code: %1 | Unit Price: KSh %2").arg(item.code, toFixed(item.price, 1))
                                : QStringLiteral("Code: %1 | Cost: KSh %2").arg(item.code, toFixed(item.costPrice, 1));
        p->drawText(QRect(left, r.top() + 34, right - left - 120, 20), Qt::AlignLeft | Qt::AlignVCenter, sub);
        const QRect figure(right - 120, r.top(), 112, kRow);
        if (item.isService) {
            const QRect badge(right - 80, r.top() + kRow / 2 - 11, 72, 22);
            p->setPen(Qt::NoPen);
            p->setBrush(ColourRole::withAlpha(roles.info, 0.08));
            p->drawRoundedRect(badge, 11, 11);
            p->setPen(roles.info);
            QFont small = bold;
            small.setPointSizeF(bold.pointSizeF() * 0.8);
            p->setFont(small);
            p->drawText(badge, Qt::AlignCenter, QStringLiteral("SERVICE"));
        } else {
            model->batches(index.row());  // a row reads its batches as it comes into view
            QFont big = bold;
            big.setPointSizeF(bold.pointSizeF() * 1.2);
            p->setFont(big);
            // The stock figure is green or red depending on StockReports::isHealthyStock.
            p->setPen(StockReports::isHealthyStock(item.stockQuantity) ? roles.success : roles.danger);
            const QString level = store_.formatQty(item.stockQuantity);
            p->drawText(figure, Qt::AlignRight | Qt::AlignVCenter, level);
            // The batches' arrow sits just before the level, clear of the photo and the texts.
            const int arrowX = figure.right() - QFontMetrics(big).horizontalAdvance(level) - 20;
            if (list_->canAdjust()) {
                const QRect menu = list_->menuButtonRect(index.row());
                p->setPen(roles.muted);
                p->setBrush(roles.muted);
                // Three 2 px dots, 6 px apart vertically, are drawn at the centre of the same
                // rectangle that mouse releases test against.
                for (int i = -1; i <= 1; ++i) p->drawEllipse(QPointF(menu.center().x(), menu.center().y() + i * 6), 2, 2);
            }
            p->drawPixmap(arrowX, r.top() + (kRow - 14) / 2,
                          BoIcons::pixmap(model->isExpanded(index.row()) ? BoIcon::expandLess : BoIcon::expandMore,
                                          roles.muted, 14));
            if (model->isExpanded(index.row())) paintBatches(p, option, model, index.row(), item);
        }
        UiKit::paintDivider(p, r.left() + 16, r.right() - 16, r.bottom());
        p->restore();
    }

private:
    void paintBatches(QPainter* p, const QStyleOptionViewItem& option, const StockItemModel* model, int row,
                      const Item& item) const {
        const QRect r = option.rect;
        // The model may return no batches when a row is first unfolded, until its zero-delay load
        // has run.
        const auto* b = model->batches(row);
        int y = r.top() + kRow + 4;
        const ColourRoles& roles = Look::roles();
        const int left = r.left() + 72;
        const int right = r.right() - 24;
        p->setFont(option.font);
        if (!b || !b->loaded) {
            p->setPen(roles.muted);
            // This single line matches the one line that sizeHint allows while loading.
            p->drawText(QRect(left, y, right - left, kBatchLine), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Loading…"));
            return;
        }
        if (b->rows.empty()) {
            p->setPen(roles.muted);
            p->drawText(QRect(left, y, right - left, kBatchLine), Qt::AlignLeft | Qt::AlignVCenter,
                        QStringLiteral("No active batches found"));
            return;
        }
        const QString unit = item.unit();
        for (const auto& batch : b->rows) {
            const QRect line(left, y, right - left, kBatchLine - 6);
            p->setPen(Qt::NoPen);
            p->setBrush(roles.raisedCard);
            p->drawRoundedRect(line, 6, 6);
            // A missing or unreadable date leaves "Batch on" with no date after it.
            const auto when = DateTime::parse(QString::fromStdString(batch.value("dateTime", std::string())));
            QFont bold = option.font;
            bold.setBold(true);
            p->setFont(bold);
            p->setPen(roles.text);
            // The date sits in the top half of the line, and the initial quantity and cost in the
            // bottom half. The 150 px taken from the right keeps them clear of the balance badge.
            p->drawText(line.adjusted(10, 2, -150, -line.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
                        QStringLiteral("Batch on ") + (when ? when->format(QStringLiteral("MMM dd, yyyy")) : QString()));
            p->setFont(option.font);
            p->setPen(roles.muted);
            p->drawText(line.adjusted(10, line.height() / 2, -150, -2), Qt::AlignLeft | Qt::AlignVCenter,
                        QStringLiteral("Initial: %1 %2 | Unit Cost: KSh %3")
                            .arg(batchQty(batch.value("initialQuantity", 0.0), item.isWeighted), unit,
                                 toFixed(batch.value("costPrice", 0.0), 1)));
            const QString balance =
                QStringLiteral("BALANCE: %1 %2").arg(batchQty(batch.value("quantity", 0.0), item.isWeighted), unit);
            // As wide as its text: a weighed balance ("BALANCE: 14.250 kg") is longer than a count.
            const int badgeWidth = QFontMetrics(bold).horizontalAdvance(balance) + 20;
            const QRect badge(line.right() - 8 - badgeWidth, line.center().y() - 11, badgeWidth, 22);
            p->setPen(Qt::NoPen);
            p->setBrush(ColourRole::withAlpha(roles.success, 0.08));
            p->drawRoundedRect(badge, 11, 11);
            p->setPen(roles.success);
            p->setFont(bold);
            p->drawText(badge, Qt::AlignCenter, balance);
            p->setFont(option.font);
            y += kBatchLine;
        }
    }

    InventoryProvider& store_;
    StockItemList* list_;
};

}  // namespace

// ---- StockItemModel ----

StockItemModel::StockItemModel(InventoryProvider& store, QObject* parent) : QAbstractListModel(parent), store_(store) {
    // The model is filled as soon as it is created, so the list has rows before the first change
    // signal.
    reload();
}

void StockItemModel::reload() {
    beginResetModel();
    items_.clear();
    for (const auto& item : store_.filteredStockItems())
        if (item.id) items_.append(item);  // an item without an id takes no room
    endResetModel();
}

// There is one more row than there are items; that extra row is the footer. The list is flat, so a
// valid parent has no children.
int StockItemModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(items_.size()) + 1; }

QVariant StockItemModel::data(const QModelIndex& index, int role) const {
    // The footer row and any row out of range carry no data.
    if (!index.isValid() || index.row() >= items_.size()) return {};
    if (role == Qt::DisplayRole) return items_[index.row()].name;
    return {};
}

const StockItemModel::Batches* StockItemModel::batches(int row) const {
    // Services have no batches, and asking for them queues nothing.
    if (row < 0 || row >= items_.size() || items_[row].isService) return nullptr;
    const Item& item = items_[row];
    // Every cached item has an id, because reload drops items without one.
    const qint64 id = *item.id;
    auto it = batches_.find(id);
    // The cache is stale when there is none yet, or when the item's stock or cost price differs
    // from what the cache was loaded with. A sale or purchase changes one of these and so triggers
    // a reload.
    const bool stale = it == batches_.end() || it->stock != item.stockQuantity || it->cost != item.costPrice;
    // pending_ keeps an id from being queued twice while its load is waiting.
    if (stale && !pending_.contains(id)) {
        pending_.insert(id);
        if (!loadQueued_) {
            loadQueued_ = true;
            // Every paint in the same event-loop pass shares a single load. The const_cast lets
            // the const painting path start it.
            QTimer::singleShot(0, const_cast<StockItemModel*>(this), &StockItemModel::loadPendingBatches);
        }
    }
    // A stale cache is still returned, so the old batches stay on screen until the new ones
    // arrive.
    return it == batches_.end() ? nullptr : &*it;
}

void StockItemModel::loadPendingBatches() {
    loadQueued_ = false;
    // pending_ is emptied before loading, so ids queued during the load go to the next timer.
    const QSet<qint64> ids = std::exchange(pending_, {});
    // Only items still in the model are loaded. Ids whose items left with a reload are dropped.
    for (int row = 0; row < items_.size(); ++row) {
        const Item& item = items_[row];
        if (!item.id || !ids.contains(*item.id)) continue;
        Batches& b = batches_[*item.id];
        // The stock and cost recorded here are what the next staleness check compares against.
        b.stock = item.stockQuantity;
        b.cost = item.costPrice;
        try {
            b.rows = store_.getItemBatches(*item.id);
        } catch (const std::exception&) {
            // The previous batches stay, or "No active batches found".
        }
        // The entry is marked loaded even after a failure, so the row stops showing "Loading…" and
        // the id is not queued again until the stock or cost changes.
        b.loaded = true;
        ++batchLoads_;
        emit dataChanged(index(row), index(row));
    }
    // Row heights depend on the loaded batches, so the view must ask for its sizes again.
    emit layoutChanged();  // unfolded rows change height
}

bool StockItemModel::isExpanded(int row) const {
    // Expansion is kept by item id, so a row stays unfolded across reloads and re-sorting.
    return row >= 0 && row < items_.size() && expanded_.contains(items_[row].id.value_or(-1));
}

void StockItemModel::toggle(int row) {
    if (row < 0 || row >= items_.size() || items_[row].isService) return;
    const qint64 id = *items_[row].id;
    // Removing the id folds the row. If it was not there, the row is unfolded instead.
    if (!expanded_.remove(id)) expanded_.insert(id);
    emit layoutChanged();
}

// ---- StockItemList ----

StockItemList::StockItemList(InventoryProvider& store, QWidget* parent) : QListView(parent) {
    model_ = new StockItemModel(store, this);
    setModel(model_);
    setItemDelegate(new StockRowDelegate(store, this));
    // Thumbnails load in the background, and each one that arrives repaints the visible rows.
    connect(&ItemImageCache::instance(), &ItemImageCache::ready, this, [this] { viewport()->update(); });
    setFrameShape(QFrame::NoFrame);
    // Rows differ in height, so scrolling goes by pixel, not by row.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    verticalScrollBar()->setSingleStep(24);
}

void StockItemList::setCanAdjust(bool canAdjust) {
    if (canAdjust_ == canAdjust) return;
    canAdjust_ = canAdjust;
    viewport()->update();
}

QRect StockItemList::menuButtonRect(int row) const {
    const QRect r = visualRect(model_->index(row));
    // A 40 px square, 8 px from the right edge and centred in the top band: its top is 64 / 2 − 20
    // = 12 px below the row's top.
    return QRect(r.right() - 48, r.top() + kRow / 2 - 20, 40, 40);
}

void StockItemList::mouseReleaseEvent(QMouseEvent* event) {
    QListView::mouseReleaseEvent(event);
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    // Releases on empty space or on the footer do nothing.
    if (!index.isValid() || index.row() >= model_->rowCount() - 1) return;
    const Item& item = model_->itemAt(index.row());
    if (item.isService) return;
    // A hit on the menu button opens the adjustment menu at the cursor, in screen coordinates, and
    // does not fold the row.
    if (canAdjust_ && menuButtonRect(index.row()).contains(at)) {
        emit adjustRequested(item, viewport()->mapToGlobal(at));
        return;
    }
    // Only a release within the top 64 px folds or unfolds the row, so clicks on the batch lines
    // leave it open.
    if (at.y() - visualRect(index).top() <= kRow) model_->toggle(index.row());
}

// ---- StockLevelsTab ----

StockLevelsTab::StockLevelsTab(InventoryProvider& store, QWidget* parent) : QWidget(parent), store_(store) {
    BoStyle::fillPage(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // Shown only when the store's governance mode is "unified".
    banner_ = new QLabel(QStringLiteral("MODE: UNIFIED BRANCH STOCK"), this);
    banner_->setAlignment(Qt::AlignCenter);
    Look::setKind(banner_, QStringLiteral("banner-warning"));
    column->addWidget(banner_);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(12, 8, 12, 0);
    AppTextFieldParams params;
    params.decoration.hintText = QStringLiteral("Search Stock...");
    params.decoration.prefixIcon = BoIcons::icon(BoIcon::search, Look::roles().muted);
    // The store does the filtering; the list changes when the store signals a change.
    params.onChanged = [this](const QString& text) { store_.setSearchQuery(text); };
    search_ = new AppTextField(params, this);
    limitSearchField(search_);
    top->addWidget(search_, 1);
    sort_ = new QToolButton(this);
    UiKit::setIcon(sort_, [](const ColourRoles& r) { return BoIcons::icon(BoIcon::sort, r.text); });
    sort_->setIconSize(QSize(24, 24));
    sort_->setToolTip(QStringLiteral("Sort"));
    sort_->setPopupMode(QToolButton::InstantPopup);
    sort_->setAutoRaise(true);
    auto* menu = new QMenu(sort_);
    menu->addAction(QStringLiteral("Sort by Name"), this, [this] { store_.setStockSortOrder(StockSortOrder::name); });
    menu->addAction(QStringLiteral("Stock Level: Low to High"), this,
                    [this] { store_.setStockSortOrder(StockSortOrder::levelAsc); });
    menu->addAction(QStringLiteral("Stock Level: High to Low"), this,
                    [this] { store_.setStockSortOrder(StockSortOrder::levelDesc); });
    sort_->setMenu(menu);
    top->addWidget(sort_);
    column->addLayout(top);
    searchError_ = makeSearchErrorLabel(this);
    auto* errorRow = new QHBoxLayout;
    errorRow->setContentsMargins(12, 0, 12, 0);
    errorRow->addWidget(searchError_);
    column->addLayout(errorRow);
    categories_ = new CategoryFilterBar(store_, this);
    column->addWidget(categories_);
    list_ = new StockItemList(store_, this);
    column->addWidget(list_, 1);
    loading_ = new QLabel(QStringLiteral("Loading more…"), this);
    loading_->setAlignment(Qt::AlignCenter);
    loading_->setContentsMargins(6, 6, 6, 6);
    Look::setKind(loading_, QStringLiteral("muted"));
    loading_->hide();
    column->addWidget(loading_);

    bulk_ = BoStyle::button(QStringLiteral("Bulk Purchase"), QStringLiteral("fab-success"), this, BoIcon::cart,
                            &ColourRoles::onSuccess);
    print_ = BoStyle::button(QStringLiteral("Print Stock Balances"), QStringLiteral("fab"), this, BoIcon::print,
                             &ColourRoles::onPrimary);
    connect(bulk_, &QPushButton::clicked, this, &StockLevelsTab::showBulkPurchaseDialog);
    connect(print_, &QPushButton::clicked, this, &StockLevelsTab::printBalances);
    connect(list_, &StockItemList::adjustRequested, this, [this](const Item& item, const QPoint& at) {
        QMenu menu(this);
        // A new menu is built for each request. The kind names are the menu labels and are passed
        // on to the dialog.
        for (const QString& kind : {StockAdjustmentForm::purchase, StockAdjustmentForm::ret, StockAdjustmentForm::spoilage,
                                    StockAdjustmentForm::stocktake})
            menu.addAction(kind, this, [this, item, kind] { showAdjustmentDialog(item, kind); });
        menu.exec(at);
    });
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        const QScrollBar* bar = list_->verticalScrollBar();
        // More items load once the view is within 200 px of the bottom.
        if (bar->value() >= bar->maximum() - 200) loadMore();
    });
    connect(&store_, &InventoryProvider::changed, this, &StockLevelsTab::onProviderChanged);
    onProviderChanged();
}

// Dropping the store's connections first keeps a change signal from reaching this tab while it is
// being destroyed.
StockLevelsTab::~StockLevelsTab() { disconnect(&store_, nullptr, this, nullptr); }

void StockLevelsTab::onProviderChanged() {
    // When the store's query was cleared elsewhere, the field is emptied to match it.
    if (store_.searchQuery().isEmpty() && !search_->text().isEmpty()) search_->controller()->clear();
    showSearchError(searchError_, store_.searchError());
    banner_->setVisible(store_.settings().stockGovernanceMode == QLatin1String("unified"));
    // The cashier's right to record stock controls both the row menus and the bulk-purchase
    // button.
    const bool canAdjust = BackOfficeRights::canRecordStock(store_.currentCashier());
    list_->setCanAdjust(canAdjust);
    bulk_->setVisible(canAdjust);
    categories_->refresh();
    list_->stockModel()->reload();
    // Bulk's visibility may have changed, so the buttons are placed again.
    placeButtons();
}

void StockLevelsTab::loadMore() {
    // Holding fewer than a page of items means everything is already loaded. The flag stops a
    // second request starting before the first has finished.
    if (isLoadingMore_ || store_.items().size() < InventoryProvider::kPageSize) return;
    isLoadingMore_ = true;
    loading_->show();
    try {
        // The load is called without awaiting. Its failure is shown on this tab, and the indicator
        // is hidden either way.
        store_.loadMoreItems();
    } catch (const std::exception& e) {
        MessageBar::error(this, QString::fromUtf8(e.what()));
    }
    isLoadingMore_ = false;
    loading_->hide();
}

void StockLevelsTab::showAdjustmentDialog(const Item& item, const QString& kind) {
    StockAdjustmentDialog::open(store_, item, kind, this);
}

void StockLevelsTab::showBulkPurchaseDialog() { BulkPurchaseDialog::open(store_, this); }

void StockLevelsTab::printBalances() {
    // The report uses every item the store holds, not only those left by the search or filter.
    const auto table = StockReports::stockBalancesTable(
        store_.items(), [this](double v) { return store_.formatQty(v); }, store_.settings().stockGovernanceMode);
    BackOfficePrinting::instance().printTableReport(table.rows, table.headers, table.title, table.colWidths);
}

void StockLevelsTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeButtons();
}

void StockLevelsTab::placeButtons() {
    print_->adjustSize();
    bulk_->adjustSize();
    // The two buttons float 16 px above the bottom edge. Print sits 16 px from the right, with
    // bulk 12 px to its left, and both are raised above the list.
    const int y = height() - print_->height() - 16;
    print_->move(width() - print_->width() - 16, y);
    bulk_->move(print_->x() - bulk_->width() - 12, y);
    print_->raise();
    bulk_->raise();
}
