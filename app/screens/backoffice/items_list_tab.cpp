/*
 * Builds the back-office items page: a search field, a strip of category chips, a painted list of
 * items with an empty-state panel, and two floating buttons that add items and manage categories.
 * Everything follows InventoryProvider. Its changed signal drives onProviderChanged, which
 * refreshes rights, chips and the list model. The model keeps its own name-sorted row order and
 * inserts rows for a further page instead of resetting. Scrolling near the end asks the store for
 * the next page, while dialogs for editing, deleting and categories call the store directly.
 */
#include "screens/backoffice/items_list_tab.h"

#include <QHBoxLayout>
#include <algorithm>
#include <iterator>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "providers/backoffice/back_office_rights.h"
#include "providers/store/inventory_provider.h"
#include "screens/backoffice/item_form.h"
#include "support/async.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text_field.h"
#include "widgets/back_office_style.h"
#include "widgets/item_image_cache.h"
#include "widgets/message_bar.h"
#include "widgets/search_field_limit.h"
#include "support/paged_rows.h"
#include "widgets/ui_kit.h"

namespace {

// Height of every row, footer rows included; kPicture is the thumbnail's side.
constexpr int kRowHeight = 72;
constexpr int kPicture = 50;

// Paints one item row: thumbnail, bold name with a POS or hidden icon, the subtitle line and, for
// managers, a delete bin.
class ItemLineDelegate : public QStyledItemDelegate {
public:
    ItemLineDelegate(InventoryProvider& store, ItemList* list) : QStyledItemDelegate(list), store_(store), list_(list) {}

    // Footer rows too: every row the same height keeps the view's layout cheap.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {100, kRowHeight}; }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto* model = static_cast<const ItemListModel*>(index.model());
        // Footer rows past the items are left blank.
        if (index.row() >= model->itemCount()) return;
        const Item& item = model->itemAt(index.row());
        const QRect r = option.rect;
        const ColourRoles& roles = Look::roles();
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // Hover is shaded only when rows respond to clicks, which needs canManage.
        if (list_->canManage() && (option.state & QStyle::State_MouseOver))
            p->fillRect(r, ColourRole::withAlpha(roles.text, 0.04));
        // Centred vertically: (72−50)/2 = 11 px below the row top.
        p->drawPixmap(r.left() + 16, r.top() + (r.height() - kPicture) / 2,
                      ItemImageCache::instance().thumbnail(item.imagePath, kPicture));

        // Text starts 16 + 50 + 16 = 82 px from the row's left edge.
        const int textLeft = r.left() + 16 + kPicture + 16;
        // Managers get 60 px kept free on the right for the bin.
        const int right = list_->canManage() ? r.right() - 60 : r.right() - 16;
        QFont bold = option.font;
        bold.setBold(true);
        bold.setPointSizeF(option.font.pointSizeF() * 1.05);
        const QFontMetrics fm(bold);
        // 24 px less than the text width leaves room for the 16 px status icon and its 6 px gap.
        const QString name = fm.elidedText(item.name, Qt::ElideRight, right - textLeft - 24);
        p->setFont(bold);
        p->setPen(roles.text);
        const QRect titleRect(textLeft, r.top() + 12, right - textLeft, fm.height());
        p->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, name);
        // The icon follows the name as drawn, elided or not.
        const int iconX = textLeft + fm.horizontalAdvance(name) + 6;
        if (item.isPosItem)
            p->drawPixmap(iconX, titleRect.center().y() - 8, BoIcons::pixmap(BoIcon::store, roles.success, 16));
        else
            p->drawPixmap(iconX, titleRect.center().y() - 8, BoIcons::pixmap(BoIcon::visibilityOff, roles.muted, 16));

        const QString subtitle = ItemList::subtitle(store_, item);
        p->setFont(option.font);
        p->setPen(roles.muted);
        p->drawText(QRect(textLeft, titleRect.bottom() + 6, right - textLeft, option.fontMetrics.height()),
                    Qt::AlignLeft | Qt::AlignVCenter,
                    option.fontMetrics.elidedText(subtitle, Qt::ElideRight, right - textLeft));
        if (list_->canManage()) {
            // The same rectangle ItemList uses to hit-test a release, so the drawn bin and its
            // click area agree.
            const QRect del = list_->deleteButtonRect(index.row()).translated(0, 0);
            p->drawPixmap(del.center().x() - 12, del.center().y() - 12, BoIcons::pixmap(BoIcon::del, roles.danger, 24));
        }
        // The divider starts under the text, not under the thumbnail.
        UiKit::paintDivider(p, textLeft, r.right() - 16, r.bottom());
        p->restore();
    }

private:
    InventoryProvider& store_;
    ItemList* list_;
};

class CategoryLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {100, 44}; }
    // Text keeps 48 px clear on the right, where the bin is drawn for deletable categories.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QRect r = option.rect;
        p->save();
        p->setPen(Look::roles().text);
        p->drawText(r.adjusted(12, 0, -48, 0), Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
        if (index.data(Qt::UserRole + 1).toBool())
            p->drawPixmap(r.right() - 36, r.center().y() - 11, BoIcons::pixmap(BoIcon::del, Look::roles().danger, 22));
        p->restore();
    }
};

// The categories of the store state; category 1 carries no delete button whatever its name.
class CategoryModel : public QAbstractListModel {
public:
    // Any store change resets the whole model, so the list always rereads the store's categories.
    explicit CategoryModel(InventoryProvider& store, QObject* parent) : QAbstractListModel(parent), store_(store) {
        connect(&store_, &InventoryProvider::changed, this, [this] {
            beginResetModel();
            endResetModel();
        });
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(store_.categories().size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        const Category& c = store_.categories()[index.row()];
        if (role == Qt::DisplayRole) return c.name;
        if (role == Qt::UserRole) return QVariant::fromValue(c.id.value_or(0));
        // Nor does any category named "General", whatever its id.
        if (role == Qt::UserRole + 1) return c.id != 1 && c.name != QLatin1String("General");
        return {};
    }

private:
    InventoryProvider& store_;
};

}  // namespace

// ---- ItemListModel ----

ItemListModel::ItemListModel(InventoryProvider& store, QObject* parent) : QAbstractListModel(parent), store_(store) {
    // ids_ is empty at this point, so reload takes the full reset path and builds every row.
    reload();
}

// ids_ and keys_ run parallel to the store's items by index; order_ maps each row to an item index
// sorted by lowercased name. The sort is stable, so equal names keep store order: names b, A, a
// give order_ [1, 2, 0].
void ItemListModel::rebuild() {
    const auto& items = store_.items();
    ids_.clear();
    keys_.clear();
    order_.clear();
    ids_.reserve(items.size());
    keys_.reserve(items.size());
    order_.reserve(items.size());
    for (int i = 0; i < items.size(); ++i) {
        ids_.append(items[i].id.value_or(-1));
        keys_.append(items[i].name.toLower());
        order_.append(i);
    }
    std::stable_sort(order_.begin(), order_.end(), [this](int a, int b) { return keys_[a] < keys_[b]; });
}

void ItemListModel::reload() {
    const auto& items = store_.items();
    // The number of lines read on the previous load.
    const int known = int(ids_.size());
    // Known lines are matched by id; a rename is caught below when no page was added.
    const auto samePrefix = [&] {
        if (items.size() < known) return false;
        for (int i = 0; i < known; ++i)
            if (items[i].id.value_or(-1) != ids_[i]) return false;
        return true;
    };
    // The same serial means the rows read before are untouched and at most a page was added.
    const bool untouched = store_.itemsSerial() == serial_;
    // Stored before any return, so the next call compares with this load.
    serial_ = store_.itemsSerial();
    // Example: 50 rows known and the store now holds 100 with the same first 50 ids, so 50 new
    // rows are inserted and nothing is reset.
    if (known > 0 && items.size() >= known && (untouched || samePrefix())) {
        if (items.size() > known) {
            insertPage(known);
            return;
        }
        // The same lines, perhaps with new stock or prices: repaint and keep the layout,
        // unless a name changed and with it the order.
        bool renamed = false;
        // Skipped when the serial is unchanged. keys_ is lowercase and the compare ignores case,
        // so a change of case alone does not count as a rename.
        for (int i = 0; i < known && !renamed && !untouched; ++i)
            renamed = items[i].name.compare(keys_[i], Qt::CaseInsensitive) != 0;
        if (!renamed) {
            // Repaints every known row in place without moving any.
            emit dataChanged(index(0), index(known - 1));
            return;
        }
    }
    // Anything else, such as fewer items, different ids or a rename, resets the model and sorts
    // from scratch.
    beginResetModel();
    rebuild();
    endResetModel();
}

// A further page: its lines are sorted and each run that lands between the same two loaded
// lines is inserted as rows, so the view keeps its layout instead of being reset, which on a
// long catalogue costs a frame.
void ItemListModel::insertPage(int known) {
    const auto& items = store_.items();
    QList<int> added;
    reserveForAppendedPages(ids_);
    reserveForAppendedPages(keys_);
    reserveForAppendedPages(order_);
    // New items are appended to ids_ and keys_ at their store index, so keys_ covers every index
    // the comparisons below use.
    for (int i = known; i < items.size(); ++i) {
        ids_.append(items[i].id.value_or(-1));
        keys_.append(items[i].name.toLower());
        added.append(i);
    }
    const auto byName = [this](int a, int b) { return keys_[a] < keys_[b]; };
    std::stable_sort(added.begin(), added.end(), byName);
    // Where each new line goes in the order as it was, behind equal names.
    QList<int> at;
    at.reserve(added.size());
    // order_ is sorted by the same key, and `added` is sorted too, so each search starts where the
    // previous one ended.
    auto from = order_.cbegin();
    for (int a : added) {
        // upper_bound puts a new line after existing lines with an equal name. Example: order_
        // names apple, cat, dog and added bat, cow, cup give at = [1, 2, 2].
        from = std::upper_bound(from, order_.cend(), a, byName);
        at.append(int(from - order_.cbegin()));
    }
    int inserted = 0;
    // Lines sharing one slot go in as a single run, shifted by the rows already inserted: with at
    // = [1, 2, 2], bat becomes row 1, then cow and cup rows 3–4.
    for (int first = 0; first < added.size();) {
        int last = first;
        while (last + 1 < added.size() && at[last + 1] == at[first]) ++last;
        const int row = at[first] + inserted;
        const int count = last - first + 1;
        beginInsertRows({}, row, row + count - 1);
        // Opens `count` slots with placeholder zeros, which the copy then fills with the run's
        // item indexes.
        order_.insert(row, count, 0);
        std::copy(added.cbegin() + first, added.cbegin() + last + 1, order_.begin() + row);
        endInsertRows();
        inserted += count;
        first = last + 1;
    }
}

const Item& ItemListModel::itemAt(int row) const {
    static const Item none;
    const auto& items = store_.items();
    // Footer rows, negative rows and indexes beyond the store's list all get one static empty
    // Item.
    if (row < 0 || row >= order_.size() || order_[row] >= items.size()) return none;
    return items[order_[row]];
}

int ItemListModel::rowCount(const QModelIndex& parent) const {
    // kFooterRows extra rows always follow the items, even with no items.
    return parent.isValid() ? 0 : int(order_.size()) + kFooterRows;
}

QVariant ItemListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const bool footer = index.row() >= order_.size();
    // FooterRole is answered for every row; footers answer nothing else, and item rows give only
    // their name for display.
    if (role == FooterRole) return footer;
    if (footer) return {};
    if (role == Qt::DisplayRole) return itemAt(index.row()).name;
    return {};
}

// ---- ItemList ----

ItemList::ItemList(InventoryProvider& store, QWidget* parent) : QListView(parent) {
    model_ = new ItemListModel(store, this);
    setModel(model_);
    // The delegate paints everything; thumbnails that the image cache finishes later repaint the
    // viewport.
    setItemDelegate(new ItemLineDelegate(store, this));
    connect(&ItemImageCache::instance(), &ItemImageCache::ready, this, [this] { viewport()->update(); });
    // Uniform sizes match the delegate's fixed row height.
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // No selection or focus: clicks are handled in mouseReleaseEvent instead.
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    verticalScrollBar()->setSingleStep(24);
}

QString ItemList::subtitle(InventoryProvider& store, const Item& item) {
    // Unified stock governance labels the quantity "Branch" instead of "Stock", e.g. "A12 |
    // Branch: 5 | Cost: … | Price: …".
    const QString stockWord =
        store.settings().stockGovernanceMode == QLatin1String("unified") ? QStringLiteral("Branch") : QStringLiteral("Stock");
    return QStringLiteral("%1 | %2: %3 | Cost: %4 | Price: %5")
        .arg(item.code, stockWord, store.formatQty(item.stockQuantity), store.formatMoney(item.costPrice),
             store.formatMoney(item.price));
}

void ItemList::setCanManage(bool canManage) {
    // An unchanged value skips the repaint.
    if (canManage_ == canManage) return;
    canManage_ = canManage;
    viewport()->update();
}

QRect ItemList::deleteButtonRect(int row) const {
    const QRect r = visualRect(model_->index(row));
    // A 40×40 box whose right edge is 12 px in from the row's right edge, centred vertically; the
    // bin is painted at its centre.
    return QRect(r.right() - 52, r.center().y() - 20, 40, 40);
}

void ItemList::mouseReleaseEvent(QMouseEvent* event) {
    // The base handler runs first; only left-button releases on item rows count, and only for
    // managers.
    QListView::mouseReleaseEvent(event);
    if (!canManage_ || event->button() != Qt::LeftButton) return;
    const QModelIndex index = indexAt(event->position().toPoint());
    // Footer rows and empty space do nothing.
    if (!index.isValid() || index.row() >= model_->itemCount()) return;
    // Copied, so each signal carries its own Item rather than a reference into the store's list.
    const Item item = model_->itemAt(index.row());
    if (deleteButtonRect(index.row()).contains(event->position().toPoint()))
        emit deleteRequested(item);
    else
        emit editRequested(item);
}

// ---- CategoryFilterBar ----

CategoryFilterBar::CategoryFilterBar(InventoryProvider& store, QWidget* parent) : QWidget(parent), store_(store) {
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    // One fixed-height strip that scrolls sideways when the chips overflow.
    scroll->setFixedHeight(52);
    auto* strip = new QWidget(scroll);
    row_ = new QHBoxLayout(strip);
    row_->setContentsMargins(12, 4, 12, 4);
    row_->setSpacing(8);
    scroll->setWidget(strip);
    outer->addWidget(scroll);
    refresh();
}

void CategoryFilterBar::refresh() {
    // Rebuilt only when the categories or the choice changed.
    QString key = store_.selectedCategoryId() ? QString::number(*store_.selectedCategoryId()) : QStringLiteral("all");
    for (const auto& c : store_.categories()) key += QLatin1Char('|') + QString::number(c.id.value_or(0)) + c.name;
    if (key == shownKey_) return;
    shownKey_ = key;
    for (auto* chip : chips_) {
        chip->hide();  // gone from view now, deleted once its click has returned
        chip->deleteLater();
    }
    chips_.clear();
    while (auto* item = row_->takeAt(0)) delete item;
    const auto add = [this](const QString& label, bool selected, std::optional<qint64> id) {
        QPushButton* chip = UiKit::chip(label, this);
        chip->setChecked(selected);
        // `selected` and `id` are copied into each chip's handler; the store's change then
        // refreshes the strip with the new choice.
        connect(chip, &QPushButton::clicked, this, [this, chip, selected, id] {
            chip->setChecked(true);  // a chip is never switched off by tapping it
            store_.setSelectedCategory(id);
        });
        row_->addWidget(chip);
        chips_.append(chip);
    };
    // "All" is checked when no category is chosen; its nullopt id clears the filter.
    add(QStringLiteral("All"), !store_.selectedCategoryId().has_value(), std::nullopt);
    for (const auto& c : store_.categories()) add(c.name, store_.selectedCategoryId() == c.id, c.id);
    row_->addStretch(1);
}

// ---- CategoryManagerDialog ----

CategoryManagerDialog::CategoryManagerDialog(InventoryProvider& store, QWidget* parent)
    : QWidget(parent), store_(store) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    auto* title = new QLabel(QStringLiteral("Categories"), this);
    Look::setFont(title, 20, true);
    column->addWidget(title);
    auto* row = new QHBoxLayout;
    AppTextFieldParams params;
    params.virtualKeyboardType = KeyboardType::alphanumeric;
    name_ = new AppTextField(params, this);
    row->addWidget(name_, 1);
    add_ = BoStyle::button(QString(), QStringLiteral("text"), this, BoIcon::add);
    add_->setToolTip(QStringLiteral("Add category"));
    connect(add_, &QPushButton::clicked, this, &CategoryManagerDialog::addTyped);
    row->addWidget(add_);
    column->addLayout(row);
    column->addWidget(UiKit::divider(this));
    list_ = new QListView(this);
    // The model reads the store directly, so added or deleted categories show once the store
    // signals a change.
    list_->setModel(new CategoryModel(store_, list_));
    list_->setItemDelegate(new CategoryLineDelegate(list_));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setMinimumHeight(260);
    // The viewport is filtered so a release over the bin can be caught.
    list_->viewport()->installEventFilter(this);
    column->addWidget(list_, 1);
    auto* close = BoStyle::button(QStringLiteral("Close"), QStringLiteral("text"), this);
    connect(close, &QPushButton::clicked, this, [this] {
        if (auto* d = AppDialog::of(this)) d->done();
    });
    column->addWidget(close, 0, Qt::AlignRight);
}

bool CategoryManagerDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        const QModelIndex index = list_->indexAt(at);
        // Only the bin at the right end deletes; the line itself does nothing.
        if (index.isValid() && index.data(Qt::UserRole + 1).toBool() && at.x() >= list_->visualRect(index).right() - 48)
            startDetached(store_.deleteCategory(index.data(Qt::UserRole).toLongLong()), QStringLiteral("Delete category:"));
    }
    // The event is always passed on, never consumed.
    return QWidget::eventFilter(watched, event);
}

void CategoryManagerDialog::addTyped() {
    const QString text = name_->text();
    // Empty text is ignored.
    if (text.isEmpty()) return;
    startDetached(store_.addCategory(text), QStringLiteral("Add category:"));
    // The field is cleared as soon as the add starts, without waiting for it to finish.
    name_->controller()->clear();
}

// ---- ItemsListTab ----

ItemsListTab::ItemsListTab(InventoryProvider& store, QWidget* parent) : QWidget(parent), store_(store) {
    BoStyle::fillPage(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(4);
    AppTextFieldParams params;
    params.decoration.hintText = QStringLiteral("Search Items");
    params.decoration.prefixIcon = BoIcons::icon(BoIcon::search, Look::roles().muted);
    // Each keystroke sets the store's query; the filtered list arrives through the store's changed
    // signal.
    params.onChanged = [this](const QString& text) { store_.setSearchQuery(text); };
    search_ = new AppTextField(params, this);
    limitSearchField(search_);
    searchError_ = makeSearchErrorLabel(this);
    auto* searchRow = new QVBoxLayout;
    searchRow->setContentsMargins(12, 0, 12, 0);
    searchRow->setSpacing(2);
    searchRow->addWidget(search_);
    searchRow->addWidget(searchError_);
    column->addLayout(searchRow);
    categories_ = new CategoryFilterBar(store_, this);
    column->addWidget(categories_);
    list_ = new ItemList(store_, this);
    column->addWidget(list_, 1);
    // An empty list says why it is empty and what to do, instead of a blank page.
    empty_ = new QWidget(this);
    empty_->setObjectName(QStringLiteral("itemsEmpty"));
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->setSpacing(6);
    auto* emptyIcon = new QLabel(empty_);
    // The pixmap is remade on every theme change, so its colour follows the theme.
    UiKit::onThemeChange(emptyIcon, [emptyIcon] {
        emptyIcon->setPixmap(BoIcons::pixmap(BoIcon::inventory, Look::roles().onDisabled, 64));
    });
    emptyIcon->setAlignment(Qt::AlignCenter);
    emptyTitle_ = UiKit::label(QString(), QStringLiteral("muted"), empty_);
    emptyTitle_->setObjectName(QStringLiteral("itemsEmptyTitle"));
    emptyTitle_->setAlignment(Qt::AlignCenter);
    Look::setFont(emptyTitle_, 16, true);
    emptyHint_ = UiKit::label(QString(), QStringLiteral("muted"), empty_);
    emptyHint_->setObjectName(QStringLiteral("itemsEmptyHint"));
    emptyHint_->setAlignment(Qt::AlignCenter);
    emptyHint_->setWordWrap(true);
    Look::setFont(emptyHint_, 13);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(emptyIcon);
    emptyColumn->addWidget(emptyTitle_);
    emptyColumn->addWidget(emptyHint_);
    emptyColumn->addStretch(2);
    column->addWidget(empty_, 1);
    // Shown only while loadMore waits on the store.
    loading_ = new QLabel(QStringLiteral("Loading more…"), this);
    loading_->setAlignment(Qt::AlignCenter);
    loading_->setContentsMargins(6, 6, 6, 6);
    Look::setKind(loading_, QStringLiteral("muted"));
    loading_->hide();
    column->addWidget(loading_);

    // The floating buttons are not in the layout; placeButtons positions them over the list.
    categoryButton_ = BoStyle::button(QString(), QStringLiteral("fab-accent"), this, BoIcon::category,
                                      &ColourRoles::onAccent);
    categoryButton_->setToolTip(QStringLiteral("Manage categories"));
    categoryButton_->setFixedSize(56, 56);
    addButton_ = BoStyle::button(QString(), QStringLiteral("fab"), this, BoIcon::add, &ColourRoles::onPrimary);
    addButton_->setToolTip(QStringLiteral("Add item"));
    addButton_->setFixedSize(56, 56);
    connect(categoryButton_, &QPushButton::clicked, this, &ItemsListTab::openCategoryManager);
    connect(addButton_, &QPushButton::clicked, this, [this] { openItemForm(std::nullopt); });
    connect(list_, &ItemList::editRequested, this, [this](const Item& item) { openItemForm(item); });
    connect(list_, &ItemList::deleteRequested, this, &ItemsListTab::confirmDelete);
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, &ItemsListTab::onScroll);
    connect(&store_, &InventoryProvider::changed, this, &ItemsListTab::onProviderChanged);
    // Fills everything once before the first change arrives.
    onProviderChanged();
}

ItemsListTab::~ItemsListTab() {
    // Leaving the page gives every other screen the unfiltered catalogue back.
    disconnect(&store_, nullptr, this, nullptr);
    store_.clearSearch();
}

void ItemsListTab::onProviderChanged() {
    // A query cleared outside this page empties the field as well.
    if (store_.searchQuery().isEmpty() && !search_->text().isEmpty()) search_->controller()->clear();
    showSearchError(searchError_, store_.searchError());
    // Rights are rechecked on every change, so a different cashier's rights apply at once.
    const bool manage = BackOfficeRights::canManage(store_.currentCashier(), QStringLiteral("items"));
    list_->setCanManage(manage);
    addButton_->setVisible(manage);
    categoryButton_->setVisible(manage);
    categories_->refresh();
    // The model keeps its layout when it can and otherwise resets.
    list_->itemModel()->reload();
    const bool none = list_->itemModel()->itemCount() == 0;
    list_->setVisible(!none);
    empty_->setVisible(none);
    // A search explains the empty list first, then a chosen category, then the plain empty
    // catalogue.
    if (none) {
        if (!store_.searchQuery().isEmpty()) {
            emptyTitle_->setText(QStringLiteral("No items match \"%1\"").arg(store_.searchQuery()));
            emptyHint_->setText(QStringLiteral("Check the spelling, or search by code or barcode."));
        } else if (store_.selectedCategoryId()) {
            emptyTitle_->setText(QStringLiteral("No items in this category"));
            emptyHint_->setText(QStringLiteral("Choose All to see every item."));
        } else {
            emptyTitle_->setText(QStringLiteral("No items yet"));
            emptyHint_->setText(manage ? QStringLiteral("Tap + to add the first item.")
                                       : QStringLiteral("A manager or an administrator adds the items."));
        }
    }
    placeButtons();
}

void ItemsListTab::onScroll() {
    // The next page comes while two screens are still left, so the reader never waits at
    // the end of what is loaded.
    const QScrollBar* bar = list_->verticalScrollBar();
    // Example: with a 300 px viewport, loading starts 600 px before the end; the margin is never
    // under 200 px.
    if (bar->value() >= bar->maximum() - std::max(200, 2 * list_->viewport()->height())) loadMore();
}

void ItemsListTab::loadMore() {
    // A list shorter than one page means everything is already loaded; the flag stops a second
    // request while one runs.
    if (isLoadingMore_ || store_.items().size() < InventoryProvider::kPageSize) return;
    isLoadingMore_ = true;
    loading_->show();
    try {
        // Synchronous: the label shows and hides around the call, and a failure shows as an error
        // bar.
        store_.loadMoreItems();
    } catch (const std::exception& e) {
        MessageBar::error(this, QString::fromUtf8(e.what()));
    }
    // Cleared whatever the outcome, so the user can go on scrolling.
    isLoadingMore_ = false;
    loading_->hide();
}

void ItemsListTab::openItemForm(const std::optional<Item>& item) {
    AppDialogOptions options;
    // A tap outside does not close the form, so a half-filled item is not lost by accident.
    options.barrierDismissible = false;
    options.maxWidth = 760;
    AppDialog::show(this, new ItemForm(store_, item), options);
}

void ItemsListTab::openCategoryManager() {
    AppDialogOptions options;
    options.maxWidth = 420;
    AppDialog::show(this, new CategoryManagerDialog(store_), options);
}

void ItemsListTab::confirmDelete(const Item& item) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 16);
    auto* title = new QLabel(QStringLiteral("Delete Item?"), content);
    Look::setFont(title, 20, true);
    column->addWidget(title);
    column->addWidget(new QLabel(QStringLiteral("Delete \"%1\"?").arg(item.name), content));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = BoStyle::button(QStringLiteral("Cancel"), QStringLiteral("text"), content);
    auto* remove = BoStyle::button(QStringLiteral("Delete"), QStringLiteral("danger-text"), content);
    buttons->addWidget(cancel);
    buttons->addWidget(remove);
    column->addLayout(buttons);
    AppDialogOptions options;
    options.maxWidth = 400;
    AppDialog* dialog = AppDialog::show(this, content, options);
    QObject::connect(cancel, &QPushButton::clicked, content, [dialog] { dialog->done(); });
    // 0 when the item carries no id.
    const qint64 id = item.id.value_or(0);
    QObject::connect(remove, &QPushButton::clicked, content, [this, dialog, id] {
        // The delete starts detached and the dialog closes at once, without waiting for the store.
        startDetached(store_.deleteItem(id), QStringLiteral("Delete item:"));
        dialog->done();
    });
}

void ItemsListTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Buttons follow every resize, since no layout places them.
    placeButtons();
}

void ItemsListTab::placeButtons() {
    // Example: a 400×600 tab puts the add button at (324, 524) and the category button at (324,
    // 454), 14 px above it.
    const int x = width() - 56 - 20;
    addButton_->move(x, height() - 56 - 20);
    categoryButton_->move(x, height() - 56 * 2 - 20 - 14);
    // Raised so the list, added to the layout later, cannot cover them.
    addButton_->raise();
    categoryButton_->raise();
}
