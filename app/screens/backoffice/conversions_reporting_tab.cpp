/*
 * Shows the store's breakdowns and value additions in one card list, filtered by a mode chip, with
 * reversal per card and CSV export. The constructor builds the period bar, export button, three
 * chips, card list and empty label, then ties the store's changed signal to rebuild(). rebuild()
 * refreshes names_, recomputes events_ for mode_ and resets the list, with cardAt as its on-demand
 * card factory. A card's reverse action picks a record by row and starts the runReverse coroutine
 * detached: it asks in a dialog, calls the store, then reports in a message bar. exportCSV shares
 * the current events_ as CSV.
 */
#include "screens/backoffice/conversions_reporting_tab.h"

#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "providers/store/inventory_provider.h"
#include "screens/backoffice/production_cards.h"
#include "screens/backoffice/production_widgets.h"
#include "services/report_helper.h"
#include "support/app_error.h"
#include "support/async.h"
#include "support/number_text.h"
#include "widgets/app_dialog.h"
#include "widgets/back_office_style.h"
#include "widgets/message_bar.h"
#include "widgets/ui_kit.h"

using ConversionsReport::Mode;

// The store is held by reference and must outlive the tab; the closing rebuild() fills the list
// before the tab is first shown.
ConversionsReportingTab::ConversionsReportingTab(InventoryProvider& store, QWidget* parent) : QWidget(parent), store_(store) {
    BoStyle::fillPage(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QFrame(this);
    Look::setKind(panel, QStringLiteral("card"));
    auto* panelColumn = new QVBoxLayout(panel);
    auto* top = new QHBoxLayout;
    period_ = new ProductionPeriodBar(store_, panel);
    top->addWidget(period_, 1);
    export_ = BoStyle::button(QStringLiteral("Export CSV"), QStringLiteral("primary"), panel, BoIcon::download,
                              &ColourRoles::onPrimary);
    export_->setObjectName(QStringLiteral("exportCsv"));
    connect(export_, &QPushButton::clicked, this, &ConversionsReportingTab::exportCSV);
    top->addWidget(export_);
    panelColumn->addLayout(top);
    auto* chipScroll = new QScrollArea(panel);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setWidgetResizable(true);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setFixedHeight(48);
    auto* chipRow = new QWidget(chipScroll);
    auto* chips = new QHBoxLayout(chipRow);
    chips->setContentsMargins(12, 4, 12, 4);
    // modeChip and rebuild() find a chip by the integer value of its Mode, so the order of these
    // pairs has to follow the enum's values.
    for (const auto& [text, mode] : {std::pair{QStringLiteral("All Activities"), Mode::all},
                                     std::pair{QStringLiteral("Manual Runs"), Mode::manual},
                                     std::pair{QStringLiteral("Auto Conversions"), Mode::automatic}}) {
        QPushButton* chip = UiKit::segment(text, chipRow);
        chip->setMinimumHeight(34);
        // A lambda cannot capture a structured binding before C++20, so the mode is copied into a
        // plain local for the click handler.
        const Mode m = mode;
        connect(chip, &QPushButton::clicked, this, [this, m] { setMode(m); });
        chips->addWidget(chip);
        chips_.append(chip);
    }
    chips->addStretch(1);
    chipScroll->setWidget(chipRow);
    panelColumn->addWidget(chipScroll);
    outer->addWidget(panel);

    list_ = new ProductionCardList(this);
    list_->setMaxCardWidth(1000);
    outer->addWidget(list_, 1);
    empty_ = new QLabel(QStringLiteral("No conversion events found matching filters."), this);
    empty_->setAlignment(Qt::AlignCenter);
    Look::setKind(empty_, QStringLiteral("muted"));
    Look::setFont(empty_, 15);
    outer->addWidget(empty_, 1);
    // Rows are checked against events_ because a rebuild may have shortened it since the card was
    // shown; the action name is ignored, since each card offers only "reverse".
    connect(list_, &ProductionCardList::actionTriggered, this, [this](int row, const QString&) {
        if (row < 0 || row >= events_.size()) return;
        const auto& e = events_[row];
        // isBreakdown tells which half of the event holds the record to reverse.
        if (e.isBreakdown)
            confirmUnbuild(e.conversion);
        else
            confirmUnbuildValueAddition(e.valueAddition);
    });
    connect(&store_, &InventoryProvider::changed, this, [this] {
        // Behind another page it is rebuilt when shown: each page loaded in the history would
        // otherwise merge and sort every loaded record again.
        if (isVisible())
            rebuild();
        else
            stale_ = true;
    });
    rebuild();
}

// std::exchange clears stale_ and returns its old value, so any number of changes while hidden
// cost a single rebuild on the next show, and none if nothing changed.
void ConversionsReportingTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (std::exchange(stale_, false)) rebuild();
}

// QList::value gives nullptr for an index past the last chip, rather than failing.
QPushButton* ConversionsReportingTab::modeChip(Mode mode) const { return chips_.value(static_cast<int>(mode)); }

void ConversionsReportingTab::setMode(Mode mode) {
    // Picking the mode already shown skips the rebuild and only restores its chip's check.
    if (mode == mode_) {
        modeChip(mode)->setChecked(true);  // the chosen chip stays chosen
        return;
    }
    // mode_ is set before rebuild(), which reads it for both the chip states and the event filter.
    mode_ = mode;
    rebuild();
}

void ConversionsReportingTab::rebuild() {
    // Exactly one chip ends up checked, the one whose index equals mode_, whichever chip was
    // clicked.
    for (int i = 0; i < chips_.size(); ++i) chips_[i]->setChecked(i == static_cast<int>(mode_));
    // names_ is refreshed first because cardAt reads it whenever the list asks for a card, not
    // only during this reset.
    names_.refresh(store_.conversions(), store_.valueAdditions());
    events_ = ConversionsReport::events(store_.conversions(), store_.valueAdditions(), mode_);
    // The list is given the row count, a factory that builds cards on demand through cardAt and a
    // key for each row; no card is built here.
    list_->cards()->reset(
        int(events_.size()), [this](int row) { return cardAt(row); },
        [this](int row) {
            // Example: a conversion with id 7 keys as 7, a value addition with id 7 as -8 and one
            // without an id as -1, so with non-negative conversion ids the two kinds never share a
            // key.
            const auto& e = events_[row];
            // Two kinds share the list: value additions take negative keys.
            return e.isBreakdown ? e.conversion.id.value_or(0) : -e.valueAddition.id.value_or(0) - 1;
        });
    period_->refresh();
    // With no events the empty label replaces the list and export is disabled; exportCSV checks
    // for emptiness again itself.
    const bool none = events_.isEmpty();
    empty_->setVisible(none);
    list_->setVisible(!none);
    export_->setEnabled(!none);
}

// Builds the card for events_[row] as it stood at the last reset; row stays below events_.size(),
// the count the list was given.
ProductionCard ConversionsReportingTab::cardAt(int row) const {
    const auto& e = events_[row];
    ProductionCard card;
    const QString when = e.dateTime().format(QStringLiteral("MMM dd, yyyy HH:mm"));
    if (e.isBreakdown) {
        const Conversion& c = e.conversion;
        // Automatic conversions get the sparkle icon, fulfilment colour, an outline and an AUTO
        // badge; manual ones get the split icon in the info colour.
        const bool automatic = ConversionsReport::isAutomatic(c);
        const QString name = names_.name(c.inputItemId);
        card.icon = automatic ? BoIcon::sparkle : BoIcon::callSplit;
        card.iconRole = automatic ? &ColourRoles::fulfilment : &ColourRoles::info;
        card.outlined = automatic;
        card.title = QStringLiteral("Breakdown: ") + name;
        if (automatic) card.badge = QStringLiteral("AUTO");
        card.subtitle = when + QStringLiteral(" • Input: ") + numberText(c.inputQuantity);
        card.details = {{QStringLiteral("Input Item:"), name},
                        {QStringLiteral("Quantity Converted:"), numberText(c.inputQuantity)},
                        {QStringLiteral("Input Cost:"), QStringLiteral("KSh ") + toFixed(c.inputCost, 2)}};
        // The spoilage line appears only for a positive spoilage quantity, in the danger colour.
        if (c.spoilageQuantity > 0)
            card.details.append({QStringLiteral("Spoilage Loss:"), numberText(c.spoilageQuantity), &ColourRoles::danger});
        card.linesTitle = QStringLiteral("Outputs:");
        // An output without an item name shows as "Deleted Item"; each line reads quantity @ KSh
        // cost price.
        for (const auto& o : c.outputs)
            card.lines.append({o.itemName.value_or(QStringLiteral("Deleted Item")),
                               numberText(o.quantity) + QStringLiteral(" @ KSh ") + toFixed(o.costPrice, 2)});
        card.notes = c.notes.value_or(QString());
        // The action id comes back through actionTriggered, whose handler routes by row alone.
        card.actions = {{QStringLiteral("reverse"), QStringLiteral("Reverse Breakdown"), BoIcon::undo, &ColourRoles::danger}};
    } else {
        const ValueAddition& v = e.valueAddition;
        const QString name = names_.name(v.outputItemId);
        card.icon = BoIcon::merge;
        card.iconRole = &ColourRoles::success;
        card.title = QStringLiteral("Value Addition: ") + name;
        card.subtitle = when + QStringLiteral(" • Status: ") + v.status;
        card.details = {{QStringLiteral("Target Yield:"), name},
                        {QStringLiteral("Expected Qty:"), numberText(v.expectedOutputQuantity)}};
        // The actual quantity is listed only once it has a value.
        if (v.actualOutputQuantity)
            card.details.append({QStringLiteral("Actual Qty:"), numberText(*v.actualOutputQuantity), &ColourRoles::success});
        card.details.append({QStringLiteral("Total Input Cost:"), QStringLiteral("KSh ") + toFixed(v.totalCost, 2)});
        card.linesTitle = QStringLiteral("Inputs Used:");
        for (const auto& in : v.inputs)
            card.lines.append({in.itemName.value_or(QStringLiteral("Deleted Item")),
                               numberText(in.quantity) + QStringLiteral(" @ KSh ") + toFixed(in.costPrice, 2)});
        card.notes = v.notes.value_or(QString());
        card.actions = {
            {QStringLiteral("reverse"), QStringLiteral("Reverse Value Addition"), BoIcon::undo, &ColourRoles::danger}};
    }
    return card;
}

// runReverse takes the record by value, so the coroutine frame keeps its own copy while events_
// may be rebuilt during the dialog.
void ConversionsReportingTab::confirmUnbuild(const Conversion& conversion) {
    startDetached(runReverse(true, conversion, {}));
}

void ConversionsReportingTab::confirmUnbuildValueAddition(const ValueAddition& valueAddition) {
    startDetached(runReverse(false, {}, valueAddition));
}

// Asks for confirmation in a modal AppDialog and, on yes, awaits the matching unbuild call of the
// store, then shows failure or success in a message bar on the tab.
QCoro::Task<> ConversionsReportingTab::runReverse(bool isBreakdown, Conversion conversion, ValueAddition valueAddition) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("reverseDialog"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    auto* title = new QLabel(isBreakdown ? QStringLiteral("Reverse Breakdown?") : QStringLiteral("Reverse Value Addition?"),
                             content);
    Look::setFont(title, 18, true);
    column->addWidget(title);
    auto* text = new QLabel(
        isBreakdown ? QStringLiteral("This will reverse all stock changes made by this conversion. Input item stock will be "
                                     "restored, and output item stock will be reduced. This action cannot be undone.")
                    : QStringLiteral("This will reverse all stock changes made by this process. All input items stock will "
                                     "be restored, and output item stock will be reduced. This action cannot be undone."),
        content);
    text->setWordWrap(true);
    column->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = BoStyle::button(QStringLiteral("Cancel"), QStringLiteral("text"), content);
    auto* reverse = BoStyle::button(QStringLiteral("Reverse"), QStringLiteral("danger"), content);
    reverse->setObjectName(QStringLiteral("confirmReverse"));
    buttons->addWidget(cancel);
    buttons->addWidget(reverse);
    column->addLayout(buttons);
    // Cancel closes the dialog with no result and Reverse with true, so answer.toBool() is false
    // after Cancel.
    connect(cancel, &QPushButton::clicked, content, [content] { AppDialog::of(content)->done(); });
    connect(reverse, &QPushButton::clicked, content, [content] { AppDialog::of(content)->done(true); });
    // The tab may be destroyed while the dialog or the store call is awaited; self then turns
    // null, and each later step checks it before touching the tab.
    QPointer<ConversionsReportingTab> self(this);
    const QVariant answer = co_await AppDialog::exec(this, content, AppDialogOptions{.maxWidth = 460});
    if (!self || !answer.toBool()) co_return;
    // The store is bound to a local while the tab is known alive, so the calls below do not go
    // through this after the dialog's await.
    InventoryProvider& store = store_;
    try {
        if (isBreakdown)
            co_await store.unbuildConversion(conversion);
        else
            co_await store.unbuildValueAddition(valueAddition);
    } catch (const std::exception& e) {
        // On failure the message uses errorText, and the co_return skips the success message.
        if (self) MessageBar::error(self, QStringLiteral("Error: ") + errorText(e));
        co_return;
    }
    if (self)
        MessageBar::success(self, isBreakdown ? QStringLiteral("Conversion reversed successfully")
                                              : QStringLiteral("Value Addition reversed successfully"));
}

// The early return keeps an empty report from being shared; shareCSV runs detached on the CSV
// built from events_ and names_ at the moment of the click.
void ConversionsReportingTab::exportCSV() {
    if (events_.isEmpty()) return;
    startDetached(ReportHelper::shareCSV(ConversionsReport::csv(events_, names_), ConversionsReport::kReportName));
}
