/*
 * Builds the inter-store transfer page: a header with a new-transfer button, a three-tab bar whose
 * index drives a stacked widget, a painted history list, and two card panels for stock in transit
 * and sister-branch requests. TransferHistoryModel mirrors the provider's transfer array by its
 * row count and first id, and HistoryRowPainter reads entries back from that model to size and
 * draw each row. Each provider change runs onStoreChanged, which resyncs the model, refreshes the
 * date filter and rebuilds either card panel only when its JSON differs. Paging follows the list's
 * scroll bar, and the first fetches are queued until the event loop runs.
 */
#include "screens/cloud/inter_store_transfer_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "providers/cloud/transfer_rules.h"
#include "providers/store/inventory_provider.h"
#include "screens/cloud/cloud_screen_parts.h"
#include "screens/cloud/transfer_dialogs.h"
#include "support/async.h"
#include "support/clock.h"
#include "widgets/back_office_icons.h"
#include "widgets/date_range_picker.h"
#include "widgets/look.h"
#include "widgets/shell_icons.h"
#include "widgets/ui_kit.h"

using namespace TransferRules;

namespace {

// Height of a folded history row; kLineHeight is the extra height added per item line, and for the
// note, when a row is expanded.
constexpr int kRowHeight = 68;
constexpr int kLineHeight = 24;

// Maps a status tone to a colour role; an unknown tone, including an empty one, falls back to
// muted.
QColor toneColour(const QString& tone) {
    const ColourRoles& r = Look::roles();
    if (tone == QLatin1String("success")) return r.success;
    if (tone == QLatin1String("warning")) return r.warning;
    if (tone == QLatin1String("danger")) return r.danger;
    if (tone == QLatin1String("info")) return r.info;
    return r.muted;
}

// Returns the entry's "items" array, or a shared static empty array when the entry is not an
// object or holds no array there, so callers can loop without checks and keep the reference.
const Json& itemsOf(const Json& entry) {
    static const Json none = Json::array();
    return entry.is_object() && entry.contains("items") && entry.at("items").is_array() ? entry.at("items") : none;
}

bool hasNote(const Json& entry) { return !jsonText(entry, "notes").isEmpty(); }

// A history row: direction icon, title and date, the status badge; the lines when expanded.
class HistoryRowPainter : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Height follows the model: 48 for the trailing spinner row, kRowHeight when folded, and when
    // expanded one kLineHeight per item, one more for a note, plus 12 of padding; three items and
    // a note give 68 + 72 + 24 + 12 = 176.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        // The cast relies on this delegate being set only on a view whose model is a
        // TransferHistoryModel.
        const auto* m = static_cast<const TransferHistoryModel*>(index.model());
        if (m->isSpinnerRow(index.row())) return {200, 48};
        if (!m->isExpanded(index.row())) return {200, kRowHeight};
        const Json& e = m->entry(index.row());
        return {200, kRowHeight + int(itemsOf(e).size()) * kLineHeight + (hasNote(e) ? kLineHeight : 0) + 12};
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto* m = static_cast<const TransferHistoryModel*>(index.model());
        const ColourRoles& roles = Look::roles();
        // Insets the card 12 px at the sides and 4 px top and bottom so rows leave a gap; the 8 px
        // lost vertically is why the centring below works from kRowHeight - 8.
        const QRect r = option.rect.adjusted(12, 4, -12, -4);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (m->isSpinnerRow(index.row())) {
            p->setPen(QPen(roles.primaryText, 3));
            // A fixed three-quarter arc centred in the row; drawArc takes sixteenths of a degree,
            // hence 270 * 16.
            const QRect arc(r.center().x() - 10, r.center().y() - 10, 20, 20);
            p->drawArc(arc, 0, 270 * 16);
            p->restore();
            return;
        }
        const Json& e = m->entry(index.row());
        // Direction, and with it the icon and its colour, depends on this terminal's cloud branch
        // id, which may be absent.
        const std::optional<QString> branch = m->store().settings().cloudBranchId;
        const bool out = isOutgoing(e, branch);
        CloudScreenParts::drawShape(p, r, 10, roles.card, roles.divider);
        const QColor ink = out ? roles.warning : roles.success;
        // A 36 px disc centred in the folded part of the card: (68 - 8) / 2 = 30 is the middle of
        // the 60 px card, so the disc's top sits 30 - 18 = 12 px below the card top, also when the
        // row is expanded.
        const QRect icon(r.left() + 14, r.top() + (kRowHeight - 8) / 2 - 18, 36, 36);
        CloudScreenParts::drawShape(p, icon, 18, ColourRole::withAlpha(ink, 0.15));
        p->drawPixmap(icon.adjusted(7, 7, -7, -7),
                      CloudScreenParts::cachedIcon(out ? ShellIcon::localShipping : ShellIcon::inventory2, ink, 22));
        // The badge at the right.
        const QString status = jsonText(e, "status").toUpper();
        QFont small = option.font;
        small.setPixelSize(11);
        small.setBold(true);
        // The badge grows with the upper-cased status: its advance at 11 px bold plus 9 px padding
        // each side, 22 px tall and 14 px in from the card's right edge.
        const int bw = QFontMetrics(small).horizontalAdvance(status) + 18;
        const QRect badge(r.right() - bw - 14, r.top() + (kRowHeight - 8) / 2 - 11, bw, 22);
        const QColor tone = toneColour(statusTone(jsonText(e, "status")));
        CloudScreenParts::drawShape(p, badge, 6, ColourRole::withAlpha(tone, 0.15));
        p->setPen(tone);
        p->setFont(small);
        p->drawText(badge, Qt::AlignCenter, status);
        // Title and date.
        const QRect words(icon.right() + 14, r.top() + 8, badge.left() - icon.right() - 28, kRowHeight - 24);
        QFont bold = option.font;
        bold.setBold(true);
        bold.setPixelSize(14);
        p->setFont(bold);
        p->setPen(roles.text);
        p->drawText(words.adjusted(0, 0, 0, -words.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(bold).elidedText(historyTitle(e, branch), Qt::ElideRight, words.width()));
        QFont plain = option.font;
        plain.setPixelSize(12);
        p->setFont(plain);
        p->setPen(roles.muted);
        p->drawText(words.adjusted(0, words.height() / 2, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, shortDate(e, "created_at"));
        // Expanded rows list each item's name on the left and quantity on the right, starting
        // under a divider 62 px into the card, 24 px per line, with the note last in italics.
        if (m->isExpanded(index.row())) {
            int y = r.top() + kRowHeight - 6;
            UiKit::paintDivider(p, words.left(), r.right() - 14, y);
            for (const auto& line : itemsOf(e)) {
                const QRect lr(words.left(), y, r.right() - 14 - words.left(), kLineHeight);
                p->setPen(roles.text);
                p->drawText(lr, Qt::AlignLeft | Qt::AlignVCenter, lineName(line));
                p->setPen(roles.muted);
                p->drawText(lr, Qt::AlignRight | Qt::AlignVCenter, lineQty(line));
                y += kLineHeight;
            }
            if (hasNote(e)) {
                QFont italic = plain;
                italic.setItalic(true);
                p->setFont(italic);
                p->setPen(roles.muted);
                p->drawText(QRect(words.left(), y, r.right() - 14 - words.left(), kLineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                            QStringLiteral("Note: ") + jsonText(e, "notes"));
            }
        }
        p->restore();
    }
};

// A word-wrapped label with the given font size, weight and style kind.
QLabel* text(const QString& t, const QString& kind, QWidget* parent, int size = 13, bool bold = false) {
    auto* l = new QLabel(t, parent);
    Look::setFont(l, size, bold);
    Look::setKind(l, kind);
    l->setWordWrap(true);
    return l;
}

// Builds a frameless transparent scroll area and hands back its inner column through list, which
// the rebuild methods fill with cards.
QWidget* scrollPanel(QWidget* parent, QVBoxLayout*& list) {
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    Look::setKind(scroll, QStringLiteral("transparent"));
    auto* inner = new QWidget(scroll);
    Look::setKind(inner, QStringLiteral("transparent"));
    list = new QVBoxLayout(inner);
    list->setContentsMargins(16, 12, 16, 16);
    list->setSpacing(12);
    scroll->setWidget(inner);
    return scroll;
}

// Removes items from the front until takeAt returns null; widgets are scheduled with deleteLater,
// and each layout item, stretches included, is deleted at once.
void clear(QVBoxLayout* list) {
    while (QLayoutItem* it = list->takeAt(0)) {
        if (it->widget()) it->widget()->deleteLater();
        delete it;
    }
}

}  // namespace

// ---- History model ----

TransferHistoryModel::TransferHistoryModel(InventoryProvider& store, QObject* parent)
    : QAbstractListModel(parent), store_(store) {
    // Counts the provider's current rows straight away, so a view attached right after sees them.
    sync();
}

// Out-of-range rows, the spinner row among them, and a non-array store value yield a shared empty
// object, so callers read an entry with no fields instead of indexing out of bounds.
const Json& TransferHistoryModel::entry(int row) const {
    static const Json none = Json::object();
    const Json& all = store_.transfers();
    return all.is_array() && row >= 0 && row < int(all.size()) ? all[size_t(row)] : none;
}

// Compares the provider's array with the last seen count and first id. Same first id with more
// rows means pages were appended: 20 known rows and now 40 inserts rows 20 to 39 ahead of the
// spinner. Same count and first id only refreshes the data. Anything else, such as fewer rows, a
// new first entry or the first fill from zero, resets the model and folds every row. The spinner
// row is then inserted or removed at index entries_ to match hasMoreTransfers, and exists only
// while there is at least one entry.
void TransferHistoryModel::sync() {
    const Json& all = store_.transfers();
    const int n = all.is_array() ? int(all.size()) : 0;
    const bool spinner = n > 0 && store_.hasMoreTransfers();
    const QString first = n > 0 ? jsonText(all[0], "id") : QString();
    if (n >= entries_ && first == firstId_ && entries_ > 0) {
        if (n > entries_) {
            beginInsertRows({}, entries_, n - 1);
            entries_ = n;
            endInsertRows();
        } else {
            emit dataChanged(index(0), index(entries_ - 1));  // the same rows, read again
        }
    } else if (n != entries_ || first != firstId_) {
        beginResetModel();
        entries_ = n;
        spinner_ = false;
        firstId_ = first;
        expanded_.clear();
        endResetModel();
    }
    if (spinner != spinner_) {
        if (spinner) {
            beginInsertRows({}, entries_, entries_);
            spinner_ = true;
            endInsertRows();
        } else {
            beginRemoveRows({}, entries_, entries_);
            spinner_ = false;
            endRemoveRows();
        }
    }
}

// A flat list: a valid parent has no children, and the spinner adds one row after the entries.
int TransferHistoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : entries_ + (spinner_ ? 1 : 0);
}

// Painting reads the JSON through entry(); data serves only the title as display text and the
// status as accessible description, and nothing for the spinner row.
QVariant TransferHistoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || isSpinnerRow(index.row())) return {};
    if (role == Qt::DisplayRole) return historyTitle(entry(index.row()), store_.settings().cloudBranchId);
    if (role == Qt::AccessibleDescriptionRole) return jsonText(entry(index.row()), "status");
    return {};
}

// Expansion is kept by row number, not by transfer id, so it survives appends and data refreshes
// but not a reset.
bool TransferHistoryModel::isExpanded(int row) const { return !expanded_.isEmpty() && expanded_.contains(row); }

// A click on the spinner row does nothing; otherwise the row is flipped in the set, and the layout
// signals make the view ask sizeHint again so the row grows or shrinks.
void TransferHistoryModel::toggle(int row) {
    if (isSpinnerRow(row)) return;
    if (!expanded_.remove(row)) expanded_.insert(row);
    emit layoutAboutToBeChanged();
    emit layoutChanged();
}

// ---- Screen ----

InterStoreTransferScreen::InterStoreTransferScreen(InventoryProvider& store, QWidget* parent)
    : QWidget(parent), store_(store) {
    setObjectName(QStringLiteral("interStoreTransferScreen"));
    // An opaque page: the home page area behind is dark.
    setAttribute(Qt::WA_StyledBackground);
    Look::setKind(this, QStringLiteral("page-solid"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* top = new QWidget(this);
    auto* bar = new QHBoxLayout(top);
    bar->setContentsMargins(20, 14, 20, 6);
    bar->addWidget(text(QStringLiteral("INTER-STORE TRANSFERS"), QStringLiteral("body"), top, 20, true), 1);
    newTransfer_ = UiKit::button(QStringLiteral("TRANSFER TO ANOTHER STORE"), QStringLiteral("primary"), top);
    newTransfer_->setObjectName(QStringLiteral("TRANSFER TO ANOTHER STORE"));
    UiKit::setIcon(newTransfer_, [](const ColourRoles& r) { return ShellIcons::icon(ShellIcon::swapHoriz, r.onPrimary, 18); });
    bar->addWidget(newTransfer_);
    column->addWidget(top);
    // Opens the new-transfer dialog with this screen as its context and the shared provider.
    connect(newTransfer_, &QPushButton::clicked, this, [this] { TransferDialogs::showNewTransferDialog(this, store_); });

    // Tab order must match the order the pages are added to stack_ below, because currentChanged
    // passes the tab index straight to setCurrentIndex: 0 history, 1 incoming, 2 requests.
    tabs_ = new QTabBar(this);
    tabs_->addTab(QStringLiteral("HISTORY"));
    tabs_->addTab(QStringLiteral("INCOMING STOCK"));
    tabs_->addTab(QStringLiteral("INTERNAL REQUESTS"));
    auto* tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(0, 0, 12, 0);
    tabRow->addWidget(UiKit::innerTabRow(tabs_, this), 1);
    auto* reload = new QToolButton(this);
    reload->setObjectName(QStringLiteral("reloadTab"));
    reload->setToolTip(QStringLiteral("Reload"));
    reload->setAutoRaise(true);
    UiKit::setIcon(reload, [](const ColourRoles& r) { return BoIcons::icon(BoIcon::refresh, r.primaryText, 20); });
    tabRow->addWidget(reload);
    column->addLayout(tabRow);
    connect(reload, &QToolButton::clicked, this, &InterStoreTransferScreen::reloadCurrentTab);

    stack_ = new QStackedWidget(this);
    column->addWidget(stack_, 1);
    connect(tabs_, &QTabBar::currentChanged, stack_, &QStackedWidget::setCurrentIndex);

    // History.
    auto* history = new QWidget(stack_);
    auto* h = new QVBoxLayout(history);
    h->setContentsMargins(0, 8, 0, 0);
    auto* filters = new QHBoxLayout;
    filters->setContentsMargins(16, 0, 16, 0);
    // The chip's text is set in onStoreChanged from the provider's date range; it is not
    // checkable, so a click only opens the range picker.
    dateChip_ = UiKit::chip({}, history);
    dateChip_->setObjectName(QStringLiteral("dateChip"));
    dateChip_->setCheckable(false);
    UiKit::setIcon(dateChip_, [](const ColourRoles& r) { return BoIcons::icon(BoIcon::dateRange, r.primaryText, 16); });
    resetDates_ = new QToolButton(history);
    resetDates_->setObjectName(QStringLiteral("resetDates"));
    resetDates_->setToolTip(QStringLiteral("All dates"));
    resetDates_->setAutoRaise(true);
    UiKit::setIcon(resetDates_, [](const ColourRoles& r) { return BoIcons::icon(BoIcon::filterOff, r.danger, 20); });
    filters->addWidget(dateChip_);
    filters->addWidget(resetDates_);
    filters->addStretch(1);
    h->addLayout(filters);
    connect(dateChip_, &QPushButton::clicked, this, &InterStoreTransferScreen::pickRange);
    // Passing no range sets both provider dates to none.
    connect(resetDates_, &QToolButton::clicked, this, [this] { applyRange(std::nullopt); });
    model_ = new TransferHistoryModel(store_, this);
    history_ = new QListView(history);
    history_->setObjectName(QStringLiteral("transferHistory"));
    history_->setModel(model_);
    // The delegate is parented to the view, so it is freed with it; all row drawing and sizing
    // happens there.
    history_->setItemDelegate(new HistoryRowPainter(history_));
    history_->setFrameShape(QFrame::NoFrame);
    history_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    history_->setSelectionMode(QAbstractItemView::NoSelection);
    Look::setKind(history_, QStringLiteral("transparent"));
    h->addWidget(history_, 1);
    // Shares the stretch with the list; onStoreChanged keeps exactly one of the two visible, the
    // list while loading even if it is empty.
    historyEmpty_ = text(QStringLiteral("No transfer history found."), QStringLiteral("muted"), history, 15);
    historyEmpty_->setAlignment(Qt::AlignCenter);
    h->addWidget(historyEmpty_, 1);
    // A click anywhere on a row toggles its expansion; selection is off.
    connect(history_, &QListView::clicked, this, [this](const QModelIndex& i) { model_->toggle(i.row()); });
    // Each scroll position change checks whether the end is close enough to load another page.
    connect(history_->verticalScrollBar(), &QScrollBar::valueChanged, this, &InterStoreTransferScreen::checkScroll);
    stack_->addWidget(history);

    incoming_ = scrollPanel(stack_, incomingList_);
    incoming_->setObjectName(QStringLiteral("incomingPanel"));
    stack_->addWidget(incoming_);
    requests_ = scrollPanel(stack_, requestsList_);
    requests_->setObjectName(QStringLiteral("requestsPanel"));
    stack_->addWidget(requests_);

    // Called once now so the page shows whatever the provider already holds before any fetch
    // returns.
    connect(&store_, &InventoryProvider::changed, this, &InterStoreTransferScreen::onStoreChanged);
    onStoreChanged();
    // Asked once, after the first frame; the answers arrive in any order.
    QPointer<InterStoreTransferScreen> self(this);
    // Queued, so it runs from the event loop after construction returns; the QPointer drops the
    // call if the screen is gone by then.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self) return;
            startDetached(self->store_.fetchOtherBranches());
            startDetached(self->store_.fetchTransferHistory(true));
            startDetached(self->store_.fetchTransferUpdates());
        },
        Qt::QueuedConnection);
}

// Runs on each provider change: resync the model first so rowCount is current, then choose list or
// empty text, set the chip label and show the reset button only while a start date is set, then
// rebuild both panels.
void InterStoreTransferScreen::onStoreChanged() {
    model_->sync();
    const bool empty = model_->rowCount() == 0;
    history_->setVisible(!empty || store_.isLoading());
    historyEmpty_->setVisible(empty && !store_.isLoading());
    dateChip_->setText(dateChipLabel(store_.transferStartDate(), store_.transferEndDate()));
    resetDates_->setVisible(store_.transferStartDate().has_value());
    rebuildIncoming();
    rebuildRequests();
}

// Only a scroll asks for more, as the list is moved towards its end.
void InterStoreTransferScreen::checkScroll() {
    QScrollBar* bar = history_->verticalScrollBar();
    // No request while one is already running, when the provider has no more pages, or when the
    // list is empty.
    if (loadingMore_ || !store_.hasMoreTransfers() || model_->rowCount() == 0) return;
    // Loads only within 200 px of the bottom: with a maximum of 1000, a value of 800 loads and 799
    // does not.
    if (bar->value() < bar->maximum() - 200) return;
    loadingMore_ = true;
    // The coroutine holds the provider by pointer and the screen by QPointer, so the flag is
    // cleared only if the screen still exists when the load ends; until then further scrolls ask
    // for nothing.
    auto run = [](QPointer<InterStoreTransferScreen> self, InventoryProvider* store) -> QCoro::Task<> {
        co_await store->loadMoreTransfers();
        if (self) self->loadingMore_ = false;
    };
    startDetached(run(QPointer<InterStoreTransferScreen>(this), &store_));
}

// None clears both ends; otherwise each picked day becomes a local DateTime from its year, month
// and day, and the provider takes the pair.
void InterStoreTransferScreen::applyRange(std::optional<std::pair<QDate, QDate>> range) {
    if (!range) {
        store_.setTransferDateRange(std::nullopt, std::nullopt);
        return;
    }
    const QDate a = range->first;
    const QDate b = range->second;
    store_.setTransferDateRange(DateTime::local(a.year(), a.month(), a.day()), DateTime::local(b.year(), b.month(), b.day()));
}

void InterStoreTransferScreen::pickRange() {
    // The picker runs from the start of 2020 to today by Clock; the QPointer is checked after the
    // await because the screen may be destroyed while the picker is open, and an empty result
    // changes nothing.
    auto run = [](QPointer<InterStoreTransferScreen> self) -> QCoro::Task<> {
        const DateTime now = Clock::instance().now();
        const auto picked = co_await DateRangePicker::pick(self, QDate(2020, 1, 1), QDate(now.year(), now.month(), now.day()));
        if (!self || !picked) co_return;
        self->applyRange(picked);
    };
    startDetached(run(QPointer<InterStoreTransferScreen>(this)));
}

void InterStoreTransferScreen::reloadCurrentTab() {
    // The history tab refetches the transfer history; both card tabs use the provider's general
    // reload.
    if (tabs_->currentIndex() == 0)
        startDetached(store_.fetchTransferHistory(true));
    else
        startDetached(store_.loadData());
}

void InterStoreTransferScreen::rebuildIncoming() {
    const Json& list = store_.inTransitTransfers();
    // The panel is rebuilt only when the serialised list differs from the last one drawn, or when
    // the column is still empty as on the first call; otherwise each provider change would
    // recreate every card.
    const std::string shown = list.dump();
    if (shown == incomingShown_ && incomingList_->count() > 0) return;
    incomingShown_ = shown;
    clear(incomingList_);
    QWidget* host = incomingList_->parentWidget();
    // A missing, non-array or empty list shows a single muted message, with the stretch below it.
    if (!list.is_array() || list.empty()) {
        auto* none = text(QStringLiteral("No incoming transfers found."), QStringLiteral("muted"), host, 15);
        none->setAlignment(Qt::AlignCenter);
        incomingList_->addWidget(none);
        incomingList_->addStretch(1);
        return;
    }
    for (const auto& t : list) {
        QFrame* card = UiKit::card(host, QStringLiteral("wash-success"));
        auto* c = new QVBoxLayout(card);
        c->setContentsMargins(16, 14, 16, 14);
        c->addWidget(text(QStringLiteral("Stock from ") + jsonText(t, "from_branch_name"), QStringLiteral("body"), card, 15, true));
        c->addWidget(text(QStringLiteral("Sent by: ") + jsonText(t, "initiated_by") + QStringLiteral(" \u2022 ") + shortDate(t, "created_at"),
                          QStringLiteral("muted"), card, 12));
        for (const auto& line : itemsOf(t)) {
            auto* row = new QHBoxLayout;
            row->addWidget(text(lineName(line), QStringLiteral("body"), card), 1);
            row->addWidget(text(lineQty(line), QStringLiteral("muted"), card));
            c->addLayout(row);
        }
        auto* go = UiKit::button(QStringLiteral("RECEIVE & RESTOCK INVENTORY"), QStringLiteral("success"), card);
        // The object name carries the transfer id, so each receive button can be found by its
        // transfer.
        go->setObjectName(QStringLiteral("receive-") + jsonText(t, "id"));
        c->addWidget(go);
        // The entry is copied into the handler, so the dialog gets the transfer as it was drawn
        // even after the provider's array changes or the card is cleared.
        const Json transfer = t;
        connect(go, &QPushButton::clicked, this, [this, transfer] { TransferDialogs::showReceiveTransferDialog(this, store_, transfer); });
        incomingList_->addWidget(card);
    }
    incomingList_->addStretch(1);
}

void InterStoreTransferScreen::rebuildRequests() {
    // Same scheme as rebuildIncoming, over the provider's stock requests from other branches, with
    // warning-coloured cards and one dispatch button per request.
    const Json& list = store_.incomingStockRequests();
    const std::string shown = list.dump();
    if (shown == requestsShown_ && requestsList_->count() > 0) return;
    requestsShown_ = shown;
    clear(requestsList_);
    QWidget* host = requestsList_->parentWidget();
    if (!list.is_array() || list.empty()) {
        auto* none = text(QStringLiteral("No internal requests to fulfill."), QStringLiteral("muted"), host, 15);
        none->setAlignment(Qt::AlignCenter);
        requestsList_->addWidget(none);
        requestsList_->addStretch(1);
        return;
    }
    for (const auto& r : list) {
        QFrame* card = UiKit::card(host, QStringLiteral("wash-warning"));
        auto* c = new QVBoxLayout(card);
        c->setContentsMargins(16, 14, 16, 14);
        c->addWidget(text(QStringLiteral("Request from ") + jsonText(r, "requester_name"), QStringLiteral("body"), card, 15, true));
        c->addWidget(text(QStringLiteral("Requested on: ") + shortDate(r, "dateTime"), QStringLiteral("muted"), card, 12));
        for (const auto& line : itemsOf(r)) {
            auto* row = new QHBoxLayout;
            row->addWidget(text(lineName(line), QStringLiteral("body"), card), 1);
            row->addWidget(text(lineQty(line), QStringLiteral("muted"), card));
            c->addLayout(row);
        }
        auto* go = UiKit::button(QStringLiteral("DISPATCH STOCK NOW"), QStringLiteral("warning"), card);
        // Request buttons are named by requester_local_id rather than by an id field.
        go->setObjectName(QStringLiteral("dispatch-") + jsonText(r, "requester_local_id"));
        c->addWidget(go);
        const Json request = r;
        connect(go, &QPushButton::clicked, this, [this, request] { TransferDialogs::showFulfillRequestDialog(this, store_, request); });
        requestsList_->addWidget(card);
    }
    requestsList_->addStretch(1);
}
