/*
 * Shows the store's stock adjustments in a list view whose rows are painted by a private delegate
 * straight from InventoryProvider::adjustments(). The model keeps only a row count, and the tab
 * resets it on every changed signal from the store. The header buttons push a picked date range
 * into the store, export the shown rows as CSV, or print them. Scrolling near the bottom asks the
 * store for the next page. Destroying the tab drops any range it set.
 */
#include "screens/backoffice/adjustments_tab.h"

#include <QCoro/QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "providers/backoffice/back_office_printing.h"
#include "providers/backoffice/stock_reports.h"
#include "providers/store/inventory_provider.h"
#include "services/report_helper.h"
#include "support/async.h"
#include "support/clock.h"
#include "widgets/back_office_style.h"
#include "widgets/date_range_picker.h"
#include "widgets/message_bar.h"
#include "widgets/ui_kit.h"

namespace {

// Draws each row from the store entry at its index, not from model data. An icon and a colour show
// the direction, the name and "reason | date" sit on the left, and the signed quantity and the
// resulting balance sit in a 150-pixel column on the right.
class AdjustmentDelegate : public QStyledItemDelegate {
public:
    AdjustmentDelegate(InventoryProvider& store, QObject* parent) : QStyledItemDelegate(parent), store_(store) {}
    // Every row is 64 pixels high; the view is told items are uniform, so one hint serves all
    // rows.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {100, 64}; }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto& list = store_.adjustments();
        // The model caches a count, so the store list may be shorter than the view thinks until
        // the next reset.
        if (index.row() >= list.size()) return;
        const StockAdjustment& a = list[index.row()];
        const QRect r = option.rect;
        // A zero quantity counts as outgoing: it gets the danger colour, the remove icon and no
        // "+" sign.
        const bool in = a.quantity > 0;
        const ColourRoles& roles = Look::roles();
        const QColor tone = in ? roles.success : roles.danger;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->drawPixmap(r.left() + 16, r.center().y() - 14, BoIcons::pixmap(in ? BoIcon::addCircle : BoIcon::removeCircle, tone, 28));
        const int left = r.left() + 60;
        const int right = r.right() - 150;
        QFont bold = option.font;
        bold.setBold(true);
        p->setFont(bold);
        p->setPen(roles.text);
        p->drawText(QRect(left, r.top() + 10, right - left, 22), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(bold).elidedText(a.itemName, Qt::ElideRight, right - left));
        p->setFont(option.font);
        p->setPen(roles.muted);
        const QString sub = a.reason + QStringLiteral(" | ") + a.dateTime.format(QStringLiteral("MMM dd, HH:mm"));
        p->drawText(QRect(left, r.top() + 34, right - left, 20), Qt::AlignLeft | Qt::AlignVCenter,
                    option.fontMetrics.elidedText(sub, Qt::ElideRight, right - left));
        p->setFont(bold);
        p->setPen(tone);
        p->drawText(QRect(r.right() - 140, r.top() + 10, 124, 22), Qt::AlignRight | Qt::AlignVCenter,
                    (in ? QStringLiteral("+") : QString()) + store_.formatQty(a.quantity));
        QFont small = option.font;
        small.setPointSizeF(option.font.pointSizeF() * 0.85);
        p->setFont(small);
        p->setPen(roles.muted);
        p->drawText(QRect(r.right() - 140, r.top() + 34, 124, 20), Qt::AlignRight | Qt::AlignVCenter,
                    QStringLiteral("Bal: ") + store_.formatQty(a.balanceBefore + a.quantity));
        UiKit::paintDivider(p, left, r.right() - 16, r.bottom());
        // Restoring undoes the font, pen and antialiasing changes so they do not carry into the
        // next row painted.
        p->restore();
    }

private:
    InventoryProvider& store_;
};

}  // namespace

AdjustmentListModel::AdjustmentListModel(InventoryProvider& store, QObject* parent)
    : QAbstractListModel(parent), store_(store) {
    reload();
}

// A full reset, because only a count is cached: a new range or a new page both redraw every row
// from the store.
void AdjustmentListModel::reload() {
    beginResetModel();
    rows_ = int(store_.adjustments().size());
    endResetModel();
}

// A flat list: any valid parent has no children.
int AdjustmentListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

// Only the item name is exposed, for the display role; the delegate paints without it.
QVariant AdjustmentListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= store_.adjustments().size() || role != Qt::DisplayRole) return {};
    return store_.adjustments()[index.row()].itemName;
}

AdjustmentsTab::AdjustmentsTab(InventoryProvider& store, QWidget* parent) : QWidget(parent), store_(store) {
    BoStyle::fillPage(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 0, 16, 4);
    filter_ = BoStyle::button(QStringLiteral("Filter Date"), QStringLiteral("outlined"), this, BoIcon::dateRange);
    export_ = BoStyle::button(QStringLiteral("Export CSV"), QStringLiteral("text"), this, BoIcon::share);
    print_ = BoStyle::button(QStringLiteral("Print"), QStringLiteral("text"), this, BoIcon::print);
    header->addWidget(filter_);
    header->addStretch(1);
    header->addWidget(export_);
    header->addWidget(print_);
    column->addLayout(header);
    // The picker runs as a detached coroutine, so the click handler returns at once.
    connect(filter_, &QPushButton::clicked, this, [this] { startDetached(runPickRange()); });
    connect(export_, &QPushButton::clicked, this, &AdjustmentsTab::exportCsv);
    connect(print_, &QPushButton::clicked, this, &AdjustmentsTab::printAdjustments);

    model_ = new AdjustmentListModel(store_, this);
    list_ = new QListView(this);
    list_->setModel(model_);
    list_->setItemDelegate(new AdjustmentDelegate(store_, list_));
    list_->setUniformItemSizes(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    column->addWidget(list_, 1);
    empty_ = new QLabel(QStringLiteral("No adjustments found"), this);
    empty_->setAlignment(Qt::AlignCenter);
    Look::setKind(empty_, QStringLiteral("muted"));
    Look::setFont(empty_, 15);
    column->addWidget(empty_, 1);
    loading_ = new QLabel(QStringLiteral("Loading…"), this);
    loading_->setAlignment(Qt::AlignCenter);
    loading_->setContentsMargins(6, 6, 6, 6);
    Look::setKind(loading_, QStringLiteral("muted"));
    column->addWidget(loading_);
    // Any scroll step within 200 pixels of the bottom calls loadMore; its isLoadingMore_ check
    // keeps the calls from overlapping.
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        const QScrollBar* bar = list_->verticalScrollBar();
        if (bar->value() >= bar->maximum() - 200) loadMore();
    });
    connect(&store_, &InventoryProvider::changed, this, &AdjustmentsTab::onProviderChanged);
    onProviderChanged();
}

AdjustmentsTab::~AdjustmentsTab() {
    // The disconnect comes first so that resetting the range below cannot call onProviderChanged
    // on a tab that is being torn down.
    disconnect(&store_, nullptr, this, nullptr);
    // The chosen range holds only while the page shows; other screens see all dates again.
    if (store_.adjustmentsStartDate() || store_.adjustmentsEndDate()) store_.setAdjustmentsRange(std::nullopt, std::nullopt);
}

// "Loading…" shows while the store loads with no rows yet or while a page is being fetched. "No
// adjustments found" shows only when the list is empty and nothing is loading. For example, an
// empty list during a load shows only "Loading…".
void AdjustmentsTab::onProviderChanged() {
    const bool empty = store_.adjustments().isEmpty();
    const bool waiting = store_.isLoading() && empty;
    model_->reload();
    list_->setVisible(!empty);
    empty_->setVisible(empty && !waiting);
    loading_->setVisible(waiting || isLoadingMore_);
}

QCoro::Task<> AdjustmentsTab::runPickRange() {
    QPointer<AdjustmentsTab> self(this);
    // Today is the last selectable day; range_ pre-fills the picker with the previous choice, if
    // any.
    const QDate today = Clock::instance().now().toQDateTime().date();
    const auto picked = co_await DateRangePicker::pick(this, QDate(2020, 1, 1), today, range_);
    // self is null if the tab was destroyed while the picker was open; an empty result means the
    // pick was cancelled.
    if (!self || !picked) co_return;
    applyRange(picked->first, picked->second);
}

// The pick is remembered and shown on the filter button as "MM/dd - MM/dd".
// StockReports::adjustmentsRange turns the days into the store's start and end, and a store error
// becomes a message bar. The view then scrolls to the top so the new range is read from its first
// row.
void AdjustmentsTab::applyRange(QDate first, QDate last) {
    range_ = {first, last};
    filter_->setText(first.toString(QStringLiteral("MM/dd")) + QStringLiteral(" - ") + last.toString(QStringLiteral("MM/dd")));
    const auto [start, end] = StockReports::adjustmentsRange(first, last);
    try {
        store_.setAdjustmentsRange(start, end);
    } catch (const std::exception& e) {
        MessageBar::error(this, QString::fromUtf8(e.what()));
    }
    list_->scrollToTop();
}

void AdjustmentsTab::loadMore() {
    if (isLoadingMore_) return;
    isLoadingMore_ = true;
    loading_->show();
    try {
        // The store's current range is passed back, so the next page continues the same filter.
        store_.loadMoreAdjustments(store_.adjustmentsStartDate(), store_.adjustmentsEndDate());
    } catch (const std::exception& e) {
        MessageBar::error(this, QString::fromUtf8(e.what()));
    }
    // The flag is cleared after an error too, so a later scroll can try again.
    isLoadingMore_ = false;
    loading_->hide();
}

void AdjustmentsTab::exportCsv() { startDetached(runExport()); }

QCoro::Task<> AdjustmentsTab::runExport() {
    QPointer<AdjustmentsTab> self(this);
    try {
        // The CSV is built from the same rows the list shows.
        co_await ReportHelper::shareCSV(StockReports::adjustmentsCsv(store_.adjustments()), QStringLiteral("stock_adjustments"));
    } catch (const std::exception& e) {
        // The share may finish after the tab is gone; an error is only shown while it still
        // exists.
        if (self) MessageBar::error(this, QString::fromUtf8(e.what()));
    }
}

void AdjustmentsTab::printAdjustments() {
    // Quantities go through the store's formatQty so the printed figures match the screen.
    const auto table = StockReports::adjustmentsTable(store_.adjustments(), [this](double v) { return store_.formatQty(v); });
    BackOfficePrinting::instance().printTableReport(table.rows, table.headers, table.title, table.colWidths);
}
