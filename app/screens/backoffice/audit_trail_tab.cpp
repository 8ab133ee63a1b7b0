/*
 * Shows the store's audit log as rounded cards in a list view, painted by a private delegate from
 * InventoryProvider::auditLogs(). The model only caches a count, and the tab resets it each time
 * the store signals changed. The header shows the day range the store last read and offers a range
 * picker and a clear button, both of which set the store's audit filter. Scrolling near the bottom
 * pages in more entries, and resizing adjusts the side margins.
 */
#include "screens/backoffice/audit_trail_tab.h"

#include <QHBoxLayout>
#include <algorithm>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include "providers/backoffice/stock_reports.h"
#include "providers/store/inventory_provider.h"
#include "support/async.h"
#include "support/clock.h"
#include "widgets/back_office_style.h"
#include "widgets/date_range_picker.h"
#include "widgets/message_bar.h"

namespace {

// The card's height; the delegate adds 4 pixels above and below, giving rows 92 pixels high.
constexpr int kCard = 84;

// Paints one card: the action in bold capitals, the details word-wrapped below it, the date at the
// top right, and a badge with the cashier name under the date.
class AuditDelegate : public QStyledItemDelegate {
public:
    AuditDelegate(InventoryProvider& store, QObject* parent) : QStyledItemDelegate(parent), store_(store) {}
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {100, kCard + 8}; }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto& logs = store_.auditLogs();
        // The cached count can run ahead of the store list until the model is reset.
        if (index.row() >= logs.size()) return;
        const AuditLog& log = logs[index.row()];
        const QRect card = option.rect.adjusted(0, 4, 0, -4);
        const ColourRoles& roles = Look::roles();
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(roles.divider);
        p->setBrush(roles.card);
        p->drawRoundedRect(card, 10, 10);
        // A missing or empty cashier name shows as "SYSTEM".
        const QString badgeText = log.cashierName && !log.cashierName->isEmpty() ? *log.cashierName : QStringLiteral("SYSTEM");
        QFont small = option.font;
        small.setPointSizeF(option.font.pointSizeF() * 0.85);
        const int badgeWidth = QFontMetrics(small).horizontalAdvance(badgeText) + 20;
        // The right column is at least 110 pixels so the date fits, and wider for a long badge. A
        // 140-pixel badge makes the column 140, and the text area then loses 168 pixels on the
        // right.
        const int rightWidth = std::max(badgeWidth, 110);
        const QRect text = card.adjusted(16, 10, -(rightWidth + 28), -10);
        QFont bold = option.font;
        bold.setBold(true);
        p->setFont(bold);
        p->setPen(roles.primaryText);
        p->drawText(QRect(text.left(), text.top(), text.width(), 22), Qt::AlignLeft | Qt::AlignVCenter, log.action.toUpper());
        p->setFont(option.font);
        p->setPen(roles.text);
        p->drawText(QRect(text.left(), text.top() + 24, text.width(), text.height() - 24),
                    Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, log.details);
        p->setFont(small);
        p->setPen(roles.muted);
        p->drawText(QRect(card.right() - rightWidth - 16, card.top() + 10, rightWidth, 20), Qt::AlignRight | Qt::AlignVCenter,
                    log.dateTime.format(QStringLiteral("MMM dd, HH:mm")));
        // The badge is right-aligned, 38 pixels below the card top, so it sits under the date.
        const QRect badge(card.right() - badgeWidth - 16, card.top() + 38, badgeWidth, 22);
        p->setPen(Qt::NoPen);
        p->setBrush(roles.selection);
        p->drawRoundedRect(badge, 11, 11);
        p->setPen(roles.onSelection);
        p->drawText(badge, Qt::AlignCenter, badgeText);
        p->restore();
    }

private:
    InventoryProvider& store_;
};

// Gives the calendar day of an optional time, or a null QDate when there is none.
QDate dayOf(const std::optional<DateTime>& d) { return d ? d->toQDateTime().date() : QDate(); }

}  // namespace

AuditLogModel::AuditLogModel(InventoryProvider& store, QObject* parent) : QAbstractListModel(parent), store_(store) {
    reload();
}

void AuditLogModel::reload() {
    beginResetModel();
    rows_ = int(store_.auditLogs().size());
    endResetModel();
}

int AuditLogModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

QVariant AuditLogModel::data(const QModelIndex& index, int role) const {
    // The view gets the details text; the delegate does not use it.
    if (!index.isValid() || index.row() >= store_.auditLogs().size() || role != Qt::DisplayRole) return {};
    return store_.auditLogs()[index.row()].details;
}

AuditTrailTab::AuditTrailTab(InventoryProvider& store, QWidget* parent) : QWidget(parent), store_(store) {
    BoStyle::fillPage(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 0, 16, 8);
    auto* titles = new QVBoxLayout;
    auto* title = new QLabel(QStringLiteral("SYSTEM AUDIT TRAIL"), this);
    Look::setFont(title, 18, true);
    // Filled by refreshHeader.
    range_ = UiKit::label(QString(), QStringLiteral("muted"), this);
    titles->addWidget(title);
    titles->addWidget(range_);
    header->addLayout(titles, 1);
    filter_ = BoStyle::button(QStringLiteral("Filter Range"), QStringLiteral("outlined"), this, BoIcon::dateRange);
    clear_ = new QToolButton(this);
    UiKit::setIcon(clear_, [](const ColourRoles& r) { return BoIcons::icon(BoIcon::filterOff, r.danger); });
    clear_->setToolTip(QStringLiteral("Clear filters"));
    clear_->setAutoRaise(true);
    header->addWidget(filter_);
    header->addWidget(clear_);
    column->addLayout(header);
    connect(filter_, &QPushButton::clicked, this, [this] { startDetached(runPickRange()); });
    connect(clear_, &QToolButton::clicked, this, &AuditTrailTab::clearFilters);

    model_ = new AuditLogModel(store_, this);
    list_ = new QListView(this);
    list_->setModel(model_);
    list_->setItemDelegate(new AuditDelegate(store_, list_));
    list_->setUniformItemSizes(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Transparent so the cards sit on the page background.
    Look::setKind(list_, QStringLiteral("transparent"));
    column->addWidget(list_, 1);
    empty_ = new QWidget(this);
    auto* emptyColumn = new QVBoxLayout(empty_);
    auto* icon = new QLabel(empty_);
    // The pixmap is redrawn on each theme change so the icon's colour follows the theme.
    UiKit::onThemeChange(icon, [icon] { icon->setPixmap(BoIcons::pixmap(BoIcon::history, Look::roles().onDisabled, 64)); });
    icon->setAlignment(Qt::AlignCenter);
    auto* none = new QLabel(QStringLiteral("No audit records found for this period"), empty_);
    none->setAlignment(Qt::AlignCenter);
    Look::setKind(none, QStringLiteral("muted"));
    Look::setFont(none, 15);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(icon);
    emptyColumn->addWidget(none);
    emptyColumn->addStretch(1);
    column->addWidget(empty_, 1);
    loading_ = new QLabel(QStringLiteral("Loading…"), this);
    loading_->setAlignment(Qt::AlignCenter);
    loading_->setContentsMargins(6, 6, 6, 6);
    Look::setKind(loading_, QStringLiteral("muted"));
    // Hidden at first; only loadMore shows and hides it, since onProviderChanged leaves it alone.
    loading_->hide();
    column->addWidget(loading_);
    // Each scroll step within 200 pixels of the bottom calls loadMore.
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        const QScrollBar* bar = list_->verticalScrollBar();
        if (bar->value() >= bar->maximum() - 200) loadMore();
    });
    connect(&store_, &InventoryProvider::changed, this, &AuditTrailTab::onProviderChanged);
    onProviderChanged();
}

// With no start day the header reads "Showing all logs"; a start without an end ends in "- " with
// nothing after it. The clear button shows only when a start day is set.
void AuditTrailTab::refreshHeader() {
    if (!startDate_) {
        range_->setText(QStringLiteral("Showing all logs"));
    } else {
        range_->setText(QStringLiteral("Range: ") + startDate_->toString(QStringLiteral("MMM dd")) + QStringLiteral(" - ") +
                        (endDate_ ? endDate_->toString(QStringLiteral("MMM dd")) : QString()));
    }
    clear_->setVisible(startDate_.has_value());
}

void AuditTrailTab::onProviderChanged() {
    // The model is reset before the visibility is decided, so the list never shows a stale count.
    model_->reload();
    const bool empty = store_.auditLogs().isEmpty();
    list_->setVisible(!empty);
    empty_->setVisible(empty);
    // The header shows the store state's range as the list was read: the default range's end
    // moves on with the days.
    startDate_ = store_.auditStartDate() ? std::optional(dayOf(store_.auditStartDate())) : std::nullopt;
    endDate_ = store_.auditEndDate() ? std::optional(dayOf(store_.auditEndDate())) : std::nullopt;
    refreshHeader();
}

QCoro::Task<> AuditTrailTab::runPickRange() {
    QPointer<AuditTrailTab> self(this);
    const QDate tomorrow = Clock::instance().now().addDays(1).toQDateTime().date();
    std::optional<DateRangePicker::Range> initial;
    // The picker is pre-filled only when both ends are known; otherwise it opens with no range.
    if (startDate_ && endDate_) initial = DateRangePicker::Range{*startDate_, *endDate_};
    const auto picked = co_await DateRangePicker::pick(this, QDate(2020, 1, 1), tomorrow, initial);
    // A null self means the tab closed during the pick; an empty result means the pick was
    // cancelled.
    if (!self || !picked) co_return;
    applyRange(picked->first, picked->second);
}

// The header shows the picked days at once. When the store then signals changed, onProviderChanged
// replaces them with the days of the range the store holds.
void AuditTrailTab::applyRange(QDate first, QDate last) {
    startDate_ = first;
    endDate_ = last;
    refreshHeader();
    const auto [start, end] = StockReports::auditRange(first, last);
    try {
        store_.setAuditFilter(start, end);
    } catch (const std::exception& e) {
        MessageBar::error(this, QString::fromUtf8(e.what()));
    }
    list_->scrollToTop();
}

// Clearing both ends shows "Showing all logs" and removes the store's audit filter.
void AuditTrailTab::clearFilters() {
    startDate_.reset();
    endDate_.reset();
    refreshHeader();
    try {
        store_.setAuditFilter(std::nullopt, std::nullopt);
    } catch (const std::exception& e) {
        MessageBar::error(this, QString::fromUtf8(e.what()));
    }
}

void AuditTrailTab::loadMore() {
    // With fewer than 20 entries loaded, no further page is requested.
    if (isLoadingMore_ || store_.auditLogs().size() < 20) return;
    isLoadingMore_ = true;
    loading_->show();
    try {
        store_.loadMoreAuditLogs();
    } catch (const std::exception& e) {
        MessageBar::error(this, QString::fromUtf8(e.what()));
    }
    isLoadingMore_ = false;
    loading_->hide();
}

// Windows wider than 950 pixels get 20-pixel side margins, narrower ones 12. This replaces the
// zero side margins set in the constructor.
void AuditTrailTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int side = width() > 950 ? 20 : 12;
    if (auto* l = layout()) l->setContentsMargins(side, 12, side, 0);
}
