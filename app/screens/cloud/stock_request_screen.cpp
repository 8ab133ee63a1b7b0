/*
 * Shows the store's stock requests as a scrolling list of cards, with filter chips above and
 * dialogs for creating, receiving, returning, finalizing and printing. StockRequestSourceModel
 * reads the store's list in place and adds a trailing spinner row while a page loads.
 * StockRequestListModel filters it, and RequestRowPainter draws each card from the row's geometry.
 * StockRequestScreen hit-tests clicks against that same geometry and turns them into actions.
 * Store changes and filter changes both pass through refresh(), which must run sync() before
 * anything reads row counts.
 */
#include "screens/cloud/stock_request_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include "providers/backoffice/back_office_printing.h"
#include "providers/store/inventory_provider.h"
#include "screens/cloud/cloud_screen_parts.h"
#include "screens/cloud/stock_request_dialogs.h"
#include "services/cloud/cloud_service.h"
#include "support/async.h"
#include "support/clock.h"
#include "widgets/app_dialog.h"
#include "widgets/back_office_icons.h"
#include "widgets/date_range_picker.h"
#include "widgets/look.h"
#include "widgets/shell_icons.h"
#include "widgets/ui_kit.h"

using namespace StockRequestRules;

namespace {

// Pixel heights of a card's header, each item line, a return-reason line and the action strip.
// rowHeight, rowGeometry and paint all use them, so a change here changes drawing and click areas
// together.
constexpr int kHeader = 64;
constexpr int kLine = 44;
constexpr int kReason = 18;
constexpr int kActions = 52;

// Maps a tone name from the rules to a colour role; any other name falls back to muted.
QColor toneColour(const QString& tone) {
    const ColourRoles& r = Look::roles();
    if (tone == QLatin1String("success")) return r.success;
    if (tone == QLatin1String("warning")) return r.warning;
    if (tone == QLatin1String("danger")) return r.danger;
    if (tone == QLatin1String("info")) return r.info;
    if (tone == QLatin1String("primary")) return r.primaryText;
    return r.muted;
}

// A reason line shows only when something was returned and a non-empty reason exists. rowHeight
// and paint both ask this, so the reserved height matches what is drawn.
bool showsReason(const StockRequestItem& l) { return l.returnedQty > 0 && l.returnReason && !l.returnReason->isEmpty(); }

// Rectangles of one card, worked out from its row rectangle. paint and targetAt both use them, so
// a click lands on what was drawn; actions and actionLabels are parallel, one entry per button.
struct RowGeometry {
    QRect card;
    QRect print;
    QRect badge;
    std::vector<std::pair<QRect, StockRequestScreen::Target>> actions;
    std::vector<QString> actionLabels;
    int linesTop = 0;
};

// The 8 covers the 4px card inset above and below. Example: expanded, two lines of which one shows
// a reason, plus an action strip gives 64+16 + 44+44+18 + 52 = 238; folded is always 72.
int rowHeight(const StockRequest& r, bool expanded) {
    if (!expanded) return kHeader + 8;
    int h = kHeader + 8 + 8;
    for (const auto& l : r.items) h += kLine + (showsReason(l) ? kReason : 0);
    if (actionsFor(r.status).hasRow()) h += kActions;
    return h;
}

RowGeometry rowGeometry(const QRect& rect, const StockRequest& r, bool expanded) {
    RowGeometry g;
    g.card = rect.adjusted(12, 4, -12, -4);
    // The print button is a 32px square in the header's right end; (64-32)/2 centres it 16px below
    // the card top.
    g.print = QRect(g.card.right() - 44, g.card.top() + (kHeader - 32) / 2, 32, 32);
    // A 100px slot 10px left of print; paint later pulls its left edge in to fit the status text.
    g.badge = QRect(g.print.left() - 110, g.card.top() + (kHeader - 22) / 2, 100, 22);
    g.linesTop = g.card.top() + kHeader;
    if (!expanded) return g;
    const Actions a = actionsFor(r.status);
    if (!a.hasRow()) return g;
    std::vector<std::pair<QString, StockRequestScreen::Target>> buttons;
    if (a.receive) buttons.push_back({*a.receive, StockRequestScreen::Target::receive});
    if (a.returnToSupplier) buttons.push_back({QStringLiteral("RETURN TO SUPPLIER"), StockRequestScreen::Target::returnToSupplier});
    if (a.finalize) buttons.push_back({QStringLiteral("FINALIZE"), StockRequestScreen::Target::finalize});
    // Buttons share the strip evenly in receive, return, finalize order. Example: card width 400
    // leaves 368, and three buttons with two 10px gaps are (368-20)/3 = 116 wide each.
    const int top = g.card.bottom() - kActions + 6;
    const int left = g.card.left() + 16;
    const int width = g.card.width() - 32;
    const int gap = 10;
    const int each = (width - gap * int(buttons.size() - 1)) / int(buttons.size());
    for (size_t i = 0; i < buttons.size(); ++i) {
        g.actions.push_back({QRect(left + int(i) * (each + gap), top, each, 38), buttons[i].second});
        g.actionLabels.push_back(buttons[i].first);
    }
    return g;
}

class RequestRowPainter : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        // Asked for every row at each layout: one mapping, and a folded row costs no more.
        const auto* m = static_cast<const StockRequestListModel*>(index.model());
        // The view hands over proxy indexes, while expanded state and requests belong to the
        // source row.
        const int row = m->mapToSource(index).row();
        const StockRequestSourceModel* src = m->source();
        // The spinner row is a fixed 48px.
        if (src->isSpinnerRow(row)) return {200, 48};
        if (!src->isExpanded(row)) return {200, kHeader + 8};
        return {200, rowHeight(src->request(row), true)};
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto* pm = static_cast<const StockRequestListModel*>(index.model());
        const int row = pm->mapToSource(index).row();
        const StockRequestSourceModel* m = pm->source();
        const ColourRoles& roles = Look::roles();
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (m->isSpinnerRow(row)) {
            p->setPen(QPen(roles.primaryText, 3));
            const QPoint c = option.rect.center();
            // Angles are in sixteenths of a degree, so 270*16 draws three quarters of a circle.
            p->drawArc(QRect(c.x() - 10, c.y() - 10, 20, 20), 0, 270 * 16);
            p->restore();
            return;
        }
        const StockRequest& r = m->request(row);
        const bool expanded = m->isExpanded(row);
        const RowGeometry g = rowGeometry(option.rect, r, expanded);
        CloudScreenParts::drawShape(p, g.card, 10, roles.card, roles.divider);
        QFont bold = option.font;
        bold.setPixelSize(14);
        bold.setBold(true);
        QFont plain = option.font;
        plain.setPixelSize(12);
        QFont small = plain;
        small.setPixelSize(11);
        small.setBold(true);
        // Badge and print.
        const QColor tone = toneColour(statusTone(r.status));
        const QString status = r.status.toUpper();
        QRect badge = g.badge;
        // The badge is the status text's width plus 18px padding, anchored at the slot's right
        // edge and grown leftwards.
        const int bw = QFontMetrics(small).horizontalAdvance(status) + 18;
        badge.setLeft(badge.right() - bw);
        CloudScreenParts::drawShape(p, badge, 6, tone);
        p->setPen(ColourRole::textOn(tone));
        p->setFont(small);
        p->drawText(badge, Qt::AlignCenter, status);
        p->drawPixmap(g.print.adjusted(5, 5, -5, -5), CloudScreenParts::cachedIcon(BoIcon::print, roles.primaryText, 22));
        // Title and date.
        const QRect words(g.card.left() + 16, g.card.top() + 8, badge.left() - g.card.left() - 28, kHeader - 16);
        p->setFont(bold);
        p->setPen(roles.text);
        p->drawText(words.adjusted(0, 0, 0, -words.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(bold).elidedText(index.data().toString(), Qt::ElideRight, words.width()));
        p->setFont(plain);
        p->setPen(roles.muted);
        p->drawText(words.adjusted(0, words.height() / 2, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                    r.dateTime.format(QStringLiteral("MMM dd, yyyy \u2022 HH:mm")));
        if (!expanded) {
            p->restore();
            return;
        }
        int y = g.linesTop;
        const int left = g.card.left() + 16;
        const int right = g.card.right() - 16;
        for (const auto& l : r.items) {
            UiKit::paintDivider(p, left, right, y);
            p->setFont(bold);
            p->setPen(roles.text);
            // Name and quantities leave 110px on the right for the variance badge.
            p->drawText(QRect(left, y + 4, right - left - 110, 20), Qt::AlignLeft | Qt::AlignVCenter, l.itemName);
            p->setFont(plain);
            p->setPen(roles.muted);
            p->drawText(QRect(left, y + 22, right - left - 110, 18), Qt::AlignLeft | Qt::AlignVCenter, lineQuantities(l));
            // The variance badge.
            const QColor v = toneColour(varianceTone(l));
            const QString var = varianceText(l);
            const int vw = QFontMetrics(small).horizontalAdvance(var) + 14;
            const QRect vr(right - vw, y + 11, vw, 22);
            // A 15% tint of the tone fills the badge, and the text takes the full tone.
            CloudScreenParts::drawShape(p, vr, 6, ColourRole::withAlpha(v, 0.15));
            p->setPen(v);
            p->setFont(small);
            p->drawText(vr, Qt::AlignCenter, var);
            y += kLine;
            if (showsReason(l)) {
                QFont italic = plain;
                italic.setItalic(true);
                italic.setPixelSize(11);
                p->setFont(italic);
                p->setPen(roles.warning);
                // Starting 4px above y tucks the reason line under the item line it belongs to.
                p->drawText(QRect(left, y - 4, right - left, kReason), Qt::AlignLeft | Qt::AlignVCenter,
                            QStringLiteral("Reason: ") + *l.returnReason);
                y += kReason;
            }
        }
        for (size_t i = 0; i < g.actions.size(); ++i) {
            const auto& [rect, target] = g.actions[i];
            // Receive is filled with success and return with warning. Finalize is only outlined in
            // primary text, and its label takes that colour instead of a text-on colour.
            const QColor fill = target == StockRequestScreen::Target::receive ? roles.success
                                : target == StockRequestScreen::Target::returnToSupplier ? roles.warning
                                                                                         : roles.primaryText;
            if (target == StockRequestScreen::Target::finalize) {
                p->setPen(QPen(fill, 1.5));
                p->setBrush(Qt::NoBrush);
            } else {
                p->setPen(Qt::NoPen);
                p->setBrush(fill);
            }
            p->drawRoundedRect(rect, 8, 8);
            p->setPen(target == StockRequestScreen::Target::finalize ? fill : ColourRole::textOn(fill));
            p->setFont(small);
            p->drawText(rect, Qt::AlignCenter, g.actionLabels[i]);
        }
        p->restore();
    }
};

// Builds a label with the given font size and style kind.
QLabel* text(const QString& t, const QString& kind, QWidget* parent, int size = 13, bool bold = false) {
    auto* l = new QLabel(t, parent);
    Look::setFont(l, size, bold);
    Look::setKind(l, kind);
    return l;
}

// A list of choices in a dialog; completes with the index chosen, or none.
void chooseFrom(QWidget* context, const QString& heading, const QStringList& entries, std::function<void(int)> chosen) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("choiceSheet"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(16, 16, 16, 12);
    col->addWidget(text(heading, QStringLiteral("heading"), content, 12, true));
    for (int i = 0; i < entries.size(); ++i) {
        // Each button is named by its entry text, and its index i is captured for the callback.
        auto* b = UiKit::button(entries[i], QStringLiteral("row"), content);
        b->setObjectName(entries[i]);
        col->addWidget(b);
        QObject::connect(b, &QPushButton::clicked, b, [b, chosen, i] {
            // The dialog closes before the callback runs, so a callback that opens another dialog
            // does not stack on this one.
            if (auto* d = AppDialog::of(b)) d->done(true);
            chosen(i);
        });
    }
    AppDialog::show(context, content, {.maxWidth = 380});
}

}  // namespace

// ---- Models ----

StockRequestSourceModel::StockRequestSourceModel(InventoryProvider& store, QObject* parent)
    : QAbstractListModel(parent), store_(store) {
    // Rows are taken before any view attaches, so the first layout already sees the store's list.
    sync();
}

const StockRequest& StockRequestSourceModel::request(int row) const {
    // Read in place: the store may have dropped rows before it tells us.
    static const StockRequest none;
    const QList<StockRequest>& all = store_.stockRequests();
    // Rows past shown_ are not yet announced to the view, and rows past the store's size have
    // gone. Both give an empty request. The returned reference lasts only until the store's list
    // changes.
    return row >= 0 && row < shown_ && row < all.size() ? all[row] : none;
}

void StockRequestSourceModel::sync() {
    const QList<StockRequest>& all = store_.stockRequests();
    const int n = int(all.size());
    // Example: 20 rows shown, and the store now holds 40 with the same first id and the same id at
    // row 19. That counts as an extension, so rows 20..39 are inserted. A new request at the top
    // changes the first id and resets the model.
    const std::optional<qint64> first = n > 0 ? all.front().id : std::nullopt;
    // A further page keeps the rows above it (and the scroll position): only its rows are added.
    const bool extends = shown_ > 0 && n >= shown_ && first == firstId_ && all[shown_ - 1].id == lastId_;
    if (!extends) {
        beginResetModel();
        shown_ = n;
        firstId_ = first;
        lastId_ = n > 0 ? all[n - 1].id : std::nullopt;
        endResetModel();
        return;
    }
    if (n > shown_) {
        // New rows go in at shown_, before the spinner row, which moves down to stay last.
        beginInsertRows({}, shown_, n - 1);
        shown_ = n;
        lastId_ = all[n - 1].id;
        endInsertRows();
    } else {
        // request() reads in place, so announcing a change is enough for the view to repaint
        // current values.
        emit dataChanged(index(0), index(shown_ - 1));  // the same requests, read again
    }
}

void StockRequestSourceModel::setLoadingMore(bool loading) {
    // The early return keeps every insert of the spinner row matched by one remove.
    if (loading == spinner_) return;
    if (loading) {
        // The spinner row sits at index shown_, directly after the last request.
        beginInsertRows({}, shown_, shown_);
        spinner_ = true;
        endInsertRows();
    } else {
        beginRemoveRows({}, shown_, shown_);
        spinner_ = false;
        endRemoveRows();
    }
}

int StockRequestSourceModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : shown_ + (spinner_ ? 1 : 0);
}

QVariant StockRequestSourceModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || isSpinnerRow(index.row())) return {};
    // The title is built from the request and the store's branches.
    if (role == Qt::DisplayRole) return title(request(index.row()), store_.branches());
    return {};
}

bool StockRequestSourceModel::isExpanded(int row) const {
    // Expansion is keyed by request id, not row, so it follows a request through resets and page
    // inserts. The empty check skips the request lookup when nothing is expanded.
    return !isSpinnerRow(row) && !expanded_.isEmpty() && expanded_.contains(request(row).id.value_or(0));
}

void StockRequestSourceModel::toggle(int row) {
    if (isSpinnerRow(row)) return;
    const qint64 id = request(row).id.value_or(0);
    // QSet::remove returns whether it removed, so one call folds an expanded row or else expands
    // it.
    if (!expanded_.remove(id)) expanded_.insert(id);
    // A layout change makes the view ask sizeHint again, since the row's height changes with
    // expansion.
    emit layoutAboutToBeChanged();
    emit layoutChanged();
}

StockRequestListModel::StockRequestListModel(StockRequestSourceModel* source, QObject* parent)
    : QSortFilterProxyModel(parent), source_(source) {
    // Without a sort column set, the proxy keeps the store's order, which requestCount relies on.
    setSourceModel(source);
}

void StockRequestListModel::setFilter(const Filter& filter) {
    filter_ = filter;
    // Runs filterAcceptsRow again over every source row.
    invalidateFilter();
}

bool StockRequestListModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    // The spinner row always passes, so it shows even when the filter hides every row of the page
    // being loaded.
    return source_->isSpinnerRow(sourceRow) || !filter_.isSet() || filter_.matches(source_->request(sourceRow));
}

// A proxy row out of range gives an invalid index, and so -1.
int StockRequestListModel::sourceRow(int row) const { return mapToSource(index(row, 0)).row(); }

bool StockRequestListModel::isSpinnerRow(int row) const {
    const int s = sourceRow(row);
    // An unmapped row counts as a spinner, so callers skip it.
    return s < 0 || source_->isSpinnerRow(s);
}

const StockRequest& StockRequestListModel::request(int row) const { return source_->request(sourceRow(row)); }

bool StockRequestListModel::isExpanded(int row) const {
    const int s = sourceRow(row);
    return s >= 0 && source_->isExpanded(s);
}

void StockRequestListModel::toggle(int row) {
    const int s = sourceRow(row);
    if (s >= 0) source_->toggle(s);
}

int StockRequestListModel::requestCount() const {
    const int n = rowCount();
    // The spinner, when present, is always the last row.
    return n > 0 && isSpinnerRow(n - 1) ? n - 1 : n;
}

// ---- Screen ----

StockRequestScreen::StockRequestScreen(InventoryProvider& store, ScaleTestProvider* scales, QWidget* parent)
    : QWidget(parent), store_(store), scales_(scales) {
    setObjectName(QStringLiteral("stockRequestScreen"));
    // An opaque page: the home page area behind is dark.
    setAttribute(Qt::WA_StyledBackground);
    Look::setKind(this, QStringLiteral("page-solid"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* top = new QWidget(this);
    auto* bar = new QHBoxLayout(top);
    bar->setContentsMargins(20, 14, 20, 6);
    bar->addWidget(text(QStringLiteral("STOCK REQUESTS"), QStringLiteral("body"), top, 20, true), 1);
    syncText_ = text({}, QStringLiteral("warning"), top, 10, true);
    syncText_->setObjectName(QStringLiteral("syncText"));
    syncSpinner_ = new Spinner(14, top);
    syncSpinner_->setColour(Look::roles().warning);
    // setColour stores a fixed colour, so a theme change must set it again.
    UiKit::onThemeChange(syncSpinner_, [this] { syncSpinner_->setColour(Look::roles().warning); });
    bar->addWidget(syncText_);
    bar->addWidget(syncSpinner_);
    newRequest_ = UiKit::button(QStringLiteral("NEW REQUEST"), QStringLiteral("primary"), top);
    newRequest_->setObjectName(QStringLiteral("NEW REQUEST"));
    UiKit::setIcon(newRequest_, [](const ColourRoles& r) { return BoIcons::icon(BoIcon::add, r.onPrimary, 18); });
    bar->addWidget(newRequest_);
    column->addWidget(top);
    connect(newRequest_, &QPushButton::clicked, this, [this] { StockRequestDialogs::showCreateRequestDialog(this, store_); });

    auto* filters = new QHBoxLayout;
    filters->setContentsMargins(16, 4, 16, 8);
    filters->setSpacing(8);
    auto chip = [&](const char* name, BoIcon icon) {
        // Chips act as plain buttons that open a picker; the current choice is shown in their
        // text, not a checked state.
        QPushButton* c = UiKit::chip({}, this);
        c->setObjectName(QString::fromLatin1(name));
        c->setCheckable(false);
        UiKit::setIcon(c, [icon](const ColourRoles& r) { return BoIcons::icon(icon, r.primaryText, 16); });
        filters->addWidget(c);
        return c;
    };
    statusChip_ = chip("statusChip", BoIcon::sort);
    supplierChip_ = chip("supplierChip", BoIcon::store);
    dateChip_ = chip("dateChip", BoIcon::dateRange);
    reset_ = new QToolButton(this);
    reset_->setObjectName(QStringLiteral("resetFilters"));
    reset_->setToolTip(QStringLiteral("Clear filters"));
    reset_->setAutoRaise(true);
    UiKit::setIcon(reset_, [](const ColourRoles& r) { return BoIcons::icon(BoIcon::refresh, r.danger, 20); });
    filters->addWidget(reset_);
    filters->addStretch(1);
    column->addLayout(filters);
    connect(statusChip_, &QPushButton::clicked, this, &StockRequestScreen::pickStatus);
    connect(supplierChip_, &QPushButton::clicked, this, &StockRequestScreen::pickSupplier);
    connect(dateChip_, &QPushButton::clicked, this, &StockRequestScreen::pickDate);
    // A default Filter has nothing set, which clears every filter.
    connect(reset_, &QToolButton::clicked, this, [this] { setFilter({}); });

    source_ = new StockRequestSourceModel(store_, this);
    model_ = new StockRequestListModel(source_, this);
    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("stockRequestList"));
    list_->setModel(model_);
    list_->setItemDelegate(new RequestRowPainter(list_));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    Look::setKind(list_, QStringLiteral("transparent"));
    column->addWidget(list_, 1);
    empty_ = text(QStringLiteral("No matching stock requests found."), QStringLiteral("muted"), this, 15);
    empty_->setAlignment(Qt::AlignCenter);
    column->addWidget(empty_, 1);
    // Clicks are read from the viewport because cards are painted, not widgets.
    list_->viewport()->installEventFilter(this);
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // Within 200px of the bottom a further page is requested; _loadMore ignores repeats while
        // one is running.
        if (value >= list_->verticalScrollBar()->maximum() - 200) _loadMore();
    });
    connect(&store_, &InventoryProvider::changed, this, &StockRequestScreen::refresh);
    auto& cloud = CloudService::instance();
    connect(&cloud, &CloudService::syncStateChanged, this, &StockRequestScreen::refreshSync);
    // Runs last because refresh touches the chips, the list, the empty label and the sync text,
    // all built above.
    refresh();
}

bool StockRequestScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
        const QModelIndex index = list_->indexAt(pos);
        // A click on a request's card below its header and outside any button counts as a header
        // click and toggles the row. The event is consumed so the view does nothing further with
        // it.
        if (index.isValid() && !model_->isSpinnerRow(index.row())) {
            const Target t = targetAt(list_->visualRect(index), pos, model_->request(index.row()), model_->isExpanded(index.row()));
            activate(index.row(), t == Target::none ? Target::header : t);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

StockRequestScreen::Target StockRequestScreen::targetAt(const QRect& row, const QPoint& pos, const StockRequest& request,
                                                        bool expanded) {
    // Print is tested before the action buttons, then the header band. The item lines of an
    // expanded card give none.
    const RowGeometry g = rowGeometry(row, request, expanded);
    if (g.print.contains(pos)) return Target::print;
    for (const auto& [rect, target] : g.actions)
        if (rect.contains(pos)) return target;
    if (pos.y() < g.card.top() + kHeader) return Target::header;
    return Target::none;
}

void StockRequestScreen::activate(int row, Target target) {
    if (row < 0 || row >= model_->rowCount() || model_->isSpinnerRow(row)) return;
    // A copy, because request() reads the store in place and a store change while a dialog is open
    // could move or drop that row.
    const StockRequest r = model_->request(row);
    switch (target) {
    case Target::header: model_->toggle(row); break;
    case Target::print: _printStockRequest(r); break;
    case Target::receive: _showReceiveStockDialog(r); break;
    case Target::returnToSupplier: _showReturnStockDialog(r); break;
    case Target::finalize: _confirmFinalizeRequest(r); break;
    case Target::none: break;
    }
}

void StockRequestScreen::setFilter(const Filter& filter) {
    filter_ = filter;
    model_->setFilter(filter_);
    // refresh() brings the chip texts and the reset button into line with the new filter.
    refresh();
}

void StockRequestScreen::refresh() {
    // Must come first so the count and visibility below reflect the store's current rows.
    source_->sync();
    // While the store is loading, the list stays visible even when empty, so the empty message
    // does not flash before rows arrive.
    const bool list = model_->requestCount() > 0 || store_.isLoading();
    list_->setVisible(list);
    empty_->setVisible(!list);
    statusChip_->setText(filter_.status ? filter_.status->toUpper() : QStringLiteral("ALL STATUS"));
    QString supplier = QStringLiteral("ALL SUPPLIERS");
    if (filter_.supplierId) {
        // A supplier no longer among the loaded ones is still named by its id.
        supplier = QStringLiteral("SUPPLIER #%1").arg(*filter_.supplierId);
        for (const auto& s : store_.suppliers())
            if (s.id == filter_.supplierId) supplier = s.name.toUpper();
    }
    supplierChip_->setText(supplier);
    dateChip_->setText(dateChipLabel(filter_.dateRange));
    reset_->setVisible(filter_.isSet());
    refreshSync();
}

void StockRequestScreen::refreshSync() {
    auto& cloud = CloudService::instance();
    // A store load counts as syncing as well as a cloud sync.
    const bool syncing = cloud.isSyncing() || store_.isLoading();
    syncText_->setVisible(syncing);
    syncSpinner_->setVisible(syncing);
    syncText_->setText(cloud.syncStatus().toUpper());
}

void StockRequestScreen::_loadMore() {
    // The flag stops a second scroll signal from starting another load while one is running.
    if (isLoadingMore_) return;
    isLoadingMore_ = true;
    source_->setLoadingMore(true);
    store_.loadMoreStockRequests();
    source_->setLoadingMore(false);
    isLoadingMore_ = false;
    // The new page reaches the view through sync(), usually as an insert that keeps the scroll
    // position.
    refresh();
}

void StockRequestScreen::pickStatus() {
    QStringList entries{QStringLiteral("All Status")};
    entries << filterStatuses();
    QPointer<StockRequestScreen> self(this);
    // Entry 0 clears the status; entry i maps to filterStatuses()[i-1]. QPointer lets the callback
    // see whether the screen is gone.
    chooseFrom(this, QStringLiteral("STATUS"), entries, [self](int i) {
        if (!self) return;
        Filter f = self->filter_;
        f.status = i == 0 ? std::nullopt : std::optional<QString>(filterStatuses()[i - 1]);
        self->setFilter(f);
    });
}

void StockRequestScreen::pickSupplier() {
    QStringList entries{QStringLiteral("All Suppliers")};
    // ids is parallel to entries, with nullopt for "All Suppliers". ids.value(i) also gives
    // nullopt for an index out of range.
    QList<std::optional<qint64>> ids{std::nullopt};
    for (const auto& s : store_.suppliers()) {
        entries << s.name;
        ids << s.id;
    }
    QPointer<StockRequestScreen> self(this);
    chooseFrom(this, QStringLiteral("SUPPLIER"), entries, [self, ids](int i) {
        if (!self) return;
        Filter f = self->filter_;
        f.supplierId = ids.value(i);
        self->setFilter(f);
    });
}

void StockRequestScreen::pickDate() {
    auto run = [](QPointer<StockRequestScreen> self) -> QCoro::Task<> {
        const DateTime now = Clock::instance().now();
        // Choices range from 2020-01-01 to today's date, starting from the current range.
        const auto picked = co_await DateRangePicker::pick(self, QDate(2020, 1, 1), QDate(now.year(), now.month(), now.day()),
                                                          self->filter_.dateRange);
        // The screen may be gone after the await, and a cancelled pick leaves the filter as it
        // was.
        if (!self || !picked) co_return;
        Filter f = self->filter_;
        f.dateRange = picked;
        self->setFilter(f);
    };
    startDetached(run(QPointer<StockRequestScreen>(this)));
}

QWidget* StockRequestScreen::_showReceiveStockDialog(const StockRequest& request) {
    const qint64 id = request.id.value_or(0);
    InventoryProvider* store = &store_;
    auto* dialog = new ReceiveStockDialog(
        request, [store, id](const QList<StockRequestItem>& lines) { startDetached(store->receiveStock(id, lines)); }, scales_);
    AppDialog::show(this, dialog, {.maxWidth = 640});
    return dialog;
}

QWidget* StockRequestScreen::_showReturnStockDialog(const StockRequest& request) {
    const qint64 id = request.id.value_or(0);
    InventoryProvider* store = &store_;
    auto* dialog = new ReturnStockDialog(
        request, [store, id](const QList<StockRequestItem>& lines) { startDetached(store->returnStock(id, lines)); }, scales_,
        [store](qint64 itemId) {
            // An item the store cannot find counts as having 0 in stock.
            const auto item = store->findItemById(itemId);
            return item ? item->stockQuantity : 0.0;
        });
    AppDialog::show(this, dialog, {.maxWidth = 640});
    return dialog;
}

QWidget* StockRequestScreen::_confirmFinalizeRequest(const StockRequest& request) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("finalizeDialog"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(24, 22, 24, 16);
    col->setSpacing(10);
    col->addWidget(CloudScreenParts::dialogTitle(QStringLiteral("Finalize Request?"), content));
    auto* words = text(QStringLiteral("This will mark the request as COMPLETED. No more stock can be recorded against this request."),
                       QStringLiteral("body"), content);
    words->setWordWrap(true);
    col->addWidget(words);
    QPushButton* go = CloudScreenParts::dialogActions(col, content, QStringLiteral("FINALIZE NOW"));
    const qint64 id = request.id.value_or(0);
    InventoryProvider* store = &store_;
    // The task is started first and then the dialog closes. The connection belongs to content, so
    // it ends with the dialog.
    connect(go, &QPushButton::clicked, content, [go, store, id] {
        startDetached(store->finalizeStockRequest(id));
        if (auto* d = AppDialog::of(go)) d->done(true);
    });
    AppDialog::show(this, content, {.maxWidth = 440});
    return content;
}

void StockRequestScreen::_printStockRequest(const StockRequest& request) {
    // printTable lays out the request as rows, headers, title and column widths for the
    // back-office table report.
    const PrintTable t = printTable(request);
    BackOfficePrinting::instance().printTableReport(t.rows, t.headers, t.title, t.colWidths);
}
