/*
 * Lists the store's breakdowns for the chosen period as cards, loads further pages as the list
 * nears its end, and offers a new-breakdown form inline or in a dialog through ListEditorSplit.
 * onProviderChanged runs on each store change and either grows the list, when rows were only
 * appended, or resets it. loadMore starts runLoadMore detached and loadingMore_ keeps it to one
 * load at a time; a reset during a load makes the tab check the scroll position again once the
 * load ends.
 */
#include "screens/backoffice/inventory_breakdown_tab.h"

#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "providers/store/inventory_provider.h"
#include "screens/backoffice/new_conversion_form.h"
#include "screens/backoffice/production_cards.h"
#include "screens/backoffice/production_widgets.h"
#include "support/async.h"
#include "support/number_text.h"
#include "widgets/app_dialog.h"
#include "widgets/back_office_style.h"
#include "widgets/list_editor_split.h"

InventoryBreakdownTab::InventoryBreakdownTab(InventoryProvider& store, QWidget* parent) : QWidget(parent), store_(store) {
    BoStyle::fillPage(this);
    auto* listPane = new QWidget;
    listPane->setAttribute(Qt::WA_StyledBackground);
    Look::setKind(listPane, QStringLiteral("page"));
    auto* column = new QVBoxLayout(listPane);
    column->setContentsMargins(0, 4, 0, 0);
    period_ = new ProductionPeriodBar(store_, listPane);
    column->addWidget(period_);
    list_ = new ProductionCardList(listPane);
    column->addWidget(list_, 1);
    loadingLine_ = new QLabel(QStringLiteral("Loading more..."), listPane);
    loadingLine_->setAlignment(Qt::AlignCenter);
    Look::setKind(loadingLine_, QStringLiteral("muted"));
    loadingLine_->hide();
    column->addWidget(loadingLine_);
    empty_ = new QLabel(listPane);
    empty_->setAlignment(Qt::AlignCenter);
    Look::setKind(empty_, QStringLiteral("muted"));
    Look::setFont(empty_, 15);
    column->addWidget(empty_, 1);

    // The split gets the list pane, a factory for the inline form (second argument true) and a
    // button that opens the dialog form instead.
    split_ = new ListEditorSplit(
        listPane, [this](QWidget* parent) -> QWidget* { return new NewConversionForm(store_, true, parent); },
        QStringLiteral("New Breakdown"), [this] { showNewConversionDialog(); }, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(split_);
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, &InventoryBreakdownTab::onScroll);
    connect(&store_, &InventoryProvider::changed, this, &InventoryBreakdownTab::onProviderChanged);
    // Run once by hand so the list, empty text and period bar reflect the store before its first
    // change.
    onProviderChanged();
}

ProductionCard InventoryBreakdownTab::cardAt(int row) const {
    ProductionCard card;
    // A reversal takes its record out of the store's list before the list is told.
    if (row >= store_.conversions().size()) return card;
    const Conversion& c = store_.conversions()[row];
    card.icon = BoIcon::callSplit;
    card.iconRole = &ColourRoles::primaryText;
    card.title = names_.name(c.inputItemId);
    card.subtitle = QStringLiteral("%1 units → %2 items • %3")
                        .arg(ProductionUi::qty(c.inputQuantity))
                        .arg(c.outputs.size())
                        .arg(c.dateTime.format(QStringLiteral("MMM dd, HH:mm")));
    card.details = {{QStringLiteral("Input Item"), card.title},
                    {QStringLiteral("Quantity Converted"), ProductionUi::qty(c.inputQuantity) + QStringLiteral(" units")},
                    {QStringLiteral("Cost Value"), QStringLiteral("KSh ") + toFixed(c.inputCost, 2)}};
    if (c.spoilageQuantity > 0)
        card.details.append({QStringLiteral("Spoilage Loss"), ProductionUi::qty(c.spoilageQuantity) + QStringLiteral(" units"),
                             &ColourRoles::danger});
    card.linesTitle = QStringLiteral("Resulting Outputs:");
    for (const auto& o : c.outputs)
        card.lines.append({o.itemName.value_or(QStringLiteral("Deleted Item")),
                           ProductionUi::qty(o.quantity) + QStringLiteral(" @ ") + toFixed(o.costPrice, 2)});
    card.notes = c.notes.value_or(QString());
    return card;
}

void InventoryBreakdownTab::onProviderChanged() {
    names_.refresh(store_.conversions(), store_.valueAdditions());
    const QList<Conversion>& now = store_.conversions();
    const int count = int(now.size());
    // A further page only adds rows at the end: the list keeps its place.
    const bool grown = shownCount_ > 0 && now.size() > shownCount_ && now.first().id == shownFirst_ &&
                       now[shownCount_ - 1].id == shownLast_;
    // Recorded after the comparison, so the next change is measured against what the list now
    // shows.
    shownCount_ = now.size();
    shownFirst_ = now.isEmpty() ? std::nullopt : now.first().id;
    shownLast_ = now.isEmpty() ? std::nullopt : now.last().id;
    if (grown) {
        list_->cards()->grow(count);
    } else {
        // Notes that the list was reset while a page was being read, so runLoadMore checks the
        // scroll again.
        listedWhileLoading_ = loadingMore_;
        list_->cards()->reset(
            count, [this](int row) { return cardAt(row); },
            [this](int row) {
                const auto& list = store_.conversions();
                // Records without an id key as -row; rows beyond the store's list, possible after
                // a reversal, also get -row.
                return row < list.size() ? list[row].id.value_or(-row) : -row;
            });
    }
    period_->refresh();
    const bool none = count == 0;
    // The text depends on whether the store has a conversion start date; an empty list while the
    // store loads reads "Loading..." instead.
    empty_->setText(!store_.conversionStartDate() ? QStringLiteral("No breakdowns recorded yet")
                                                  : QStringLiteral("No records for this period"));
    if (none && store_.isLoading()) empty_->setText(QStringLiteral("Loading..."));
    empty_->setVisible(none);
    list_->setVisible(!none);
}

void InventoryBreakdownTab::onScroll() {
    // Asked two screens ahead, so the page is there before the list is scrolled to its end.
    QScrollBar* bar = list_->verticalScrollBar();
    // Example: a maximum of 5000 and a page step of 400 load once the value reaches 4200; a page
    // step of 100 is raised to 200, giving 4600.
    if (bar->value() >= bar->maximum() - 2 * std::max(bar->pageStep(), 200)) loadMore();
}

void InventoryBreakdownTab::loadMore() {
    // One load at a time, and none once the store reports no more conversions.
    if (loadingMore_ || !store_.hasMoreConversions()) return;
    loadingMore_ = true;
    loadingLine_->show();
    startDetached(runLoadMore());
}

QCoro::Task<> InventoryBreakdownTab::runLoadMore() {
    QPointer<InventoryBreakdownTab> self(this);
    QCoro::Task<> loading = store_.loadMoreConversions();
    co_await std::move(loading);
    // The tab may have been destroyed during the load; nothing of it is touched then.
    if (!self) co_return;
    loadingMore_ = false;
    loadingLine_->hide();
    // The page was dropped for a list read again meanwhile: asked for again while the list is
    // still at its end.
    if (std::exchange(listedWhileLoading_, false)) onScroll();
}

// The dialog does not close on a click outside it; its form is built with false, unlike the inline
// one.
void InventoryBreakdownTab::showNewConversionDialog() {
    AppDialogOptions options;
    options.barrierDismissible = false;
    options.maxWidth = 500;
    AppDialog::show(this, new NewConversionForm(store_, false), options);
}
