#include "screens/backoffice/inventory_breakdown_tab.h"

#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

#include "providers/store/inventory_provider.h"
#include "screens/backoffice/new_conversion_form.h"
#include "screens/backoffice/production_cards.h"
#include "screens/backoffice/production_widgets.h"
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

    split_ = new ListEditorSplit(
        listPane, [this](QWidget* parent) -> QWidget* { return new NewConversionForm(store_, true, parent); },
        QStringLiteral("New Breakdown"), [this] { showNewConversionDialog(); }, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(split_);
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, &InventoryBreakdownTab::onScroll);
    connect(&store_, &InventoryProvider::changed, this, &InventoryBreakdownTab::onProviderChanged);
    onProviderChanged();
}

ProductionCard InventoryBreakdownTab::cardAt(int row) const {
    const Conversion& c = shown_[row];
    ProductionCard card;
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
    const bool grown = !shown_.isEmpty() && now.size() > shown_.size() && now.first().id == shown_.first().id &&
                       now[shown_.size() - 1].id == shown_.last().id;
    shown_ = now;
    if (grown) {
        list_->cards()->grow(count);
    } else {
        list_->cards()->reset(
            count, [this](int row) { return cardAt(row); }, [this](int row) { return shown_[row].id.value_or(-row); });
    }
    period_->refresh();
    const bool none = count == 0;
    empty_->setText(!store_.conversionStartDate() ? QStringLiteral("No breakdowns recorded yet")
                                                  : QStringLiteral("No records for this period"));
    if (none && store_.isLoading()) empty_->setText(QStringLiteral("Loading..."));
    empty_->setVisible(none);
    list_->setVisible(!none);
}

void InventoryBreakdownTab::onScroll() {
    QScrollBar* bar = list_->verticalScrollBar();
    if (bar->value() >= bar->maximum() - 200) loadMore();
}

void InventoryBreakdownTab::loadMore() {
    if (loadingMore_) return;
    loadingMore_ = true;
    loadingLine_->show();
    store_.loadMoreConversions();
    loadingMore_ = false;
    loadingLine_->hide();
}

void InventoryBreakdownTab::showNewConversionDialog() {
    AppDialogOptions options;
    options.barrierDismissible = false;
    options.maxWidth = 500;
    AppDialog::show(this, new NewConversionForm(store_, false), options);
}
