/*
 * Builds the small widgets that the production forms and pages share. ProductionPeriodBar shows
 * the store's conversion period on a button, opens a date-range picker when pressed and writes the
 * chosen days back through setConversionFilter. It reads the store only in refresh, so a changed
 * filter appears once refresh runs again. ProductionRowsView draws one line for each entry of a
 * row list it does not own, and writes typed or weighed quantities straight into that list. For
 * picking and removing it only emits signals, so the owner changes the list and then calls
 * rebuild. ProductionFlowPanel centres chips four to a line, with an arrow between the two groups,
 * and ProductionUi holds the helpers for titles, pickers and form headers.
 */
#include "screens/backoffice/production_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "providers/backoffice/item_form_state.h"
#include "providers/store/inventory_provider.h"
#include "support/async.h"
#include "support/clock.h"
#include "support/number_text.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text_field.h"
#include "widgets/back_office_style.h"
#include "widgets/date_range_picker.h"
#include "widgets/literal_text.h"
#include "widgets/scale_reading_chip.h"

// ---- Period bar ----

ProductionPeriodBar::ProductionPeriodBar(InventoryProvider& store, QWidget* parent) : QWidget(parent), store_(store) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    // The range button gets stretch 1, so it takes all the width the clear button leaves.
    range_ = BoStyle::button(QString(), QStringLiteral("outlined"), this, BoIcon::dateRange);
    range_->setObjectName(QStringLiteral("periodButton"));
    connect(range_, &QPushButton::clicked, this, &ProductionPeriodBar::selectDateRange);
    row->addWidget(range_, 1);
    clear_ = new QToolButton(this);
    clear_->setToolTip(QStringLiteral("Clear Filter"));
    clear_->setAutoRaise(true);
    UiKit::setIcon(clear_, [](const ColourRoles& r) { return BoIcons::icon(BoIcon::filterOff, r.danger); });
    // Both ends are cleared together. The bar's own text and clear button change only when refresh
    // is called afterwards.
    connect(clear_, &QToolButton::clicked, this, [this] { store_.setConversionFilter(std::nullopt, std::nullopt); });
    row->addWidget(clear_);
    refresh();
}

// Both ends must be set, or the text reads "Select Period". The year is printed only after the end
// date, so a range that crosses a new year shows its start without a year.
QString ProductionPeriodBar::rangeText(const InventoryProvider& store) {
    const auto& start = store.conversionStartDate();
    const auto& end = store.conversionEndDate();
    if (!start || !end) return QStringLiteral("Select Period");
    return start->format(QStringLiteral("MMM dd")) + QStringLiteral(" - ") + end->format(QStringLiteral("MMM dd, yyyy"));
}

void ProductionPeriodBar::refresh() {
    range_->setText(rangeText(store_));
    // Only the start date decides whether the clear button shows.
    clear_->setVisible(store_.conversionStartDate().has_value());
}

void ProductionPeriodBar::selectDateRange() {
    // The coroutine gets a QPointer and the store rather than using this, because the bar may be
    // destroyed while the picker is open. When no filter is set, the picker opens on the seven
    // days ending today.
    startDetached([](QPointer<ProductionPeriodBar> self, InventoryProvider& store) -> QCoro::Task<> {
        const DateTime now = Clock::instance().now();
        const QDate start = store.conversionStartDate().value_or(now.addDays(-7)).toQDateTime().date();
        const QDate end = store.conversionEndDate().value_or(now).toQDateTime().date();
        // Tomorrow is the latest day that can be picked, and the earliest is fixed in the call
        // below.
        const QDate tomorrow = now.addDays(1).toQDateTime().date();
        const auto picked =
            co_await DateRangePicker::pick(self, QDate(2020, 1, 1), tomorrow, DateRangePicker::Range{start, end});
        // A dismissed picker, or a bar destroyed meanwhile, leaves the filter as it was.
        if (!self || !picked) co_return;
        const QDate a = picked->first;
        const QDate b = picked->second;
        // Only the year, month and day of each picked date are passed on, through DateTime::local.
        store.setConversionFilter(DateTime::local(a.year(), a.month(), a.day()), DateTime::local(b.year(), b.month(), b.day()));
    }(this, store_));
}

// ---- Rows ----

ProductionRowsView::ProductionRowsView(QList<Production::Row>& rows, Options options, QWidget* parent)
    : QWidget(parent), rows_(rows), options_(std::move(options)) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

// Every line is made again from rows_, and its connections capture the line's index i. Any change
// in the list's size or order must therefore be followed by rebuild, or the signals name the wrong
// entry. The closures still compare i with rows_.size() because a line only queued for deletion
// can still fire.
void ProductionRowsView::rebuild() {
    while (auto* item = layout_->takeAt(0)) {
        // Hidden now: a row may be the sender of the click that rebuilt them, so it goes later.
        if (item->widget()) {
            item->widget()->hide();
            item->widget()->deleteLater();
        }
        delete item;
    }
    for (int i = 0; i < rows_.size(); ++i) {
        const auto& row = rows_[i];
        auto* line = new QWidget(this);
        line->setObjectName(QStringLiteral("productionRow"));
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(0, 2, 0, 2);
        auto* pick = ProductionUi::picker(line);
        // With no item the line shows the options' hint. With showBalance it shows "<name> (Bal:
        // <stock>)", and otherwise just the name. The button gets this text cut to 260 px, and the
        // tooltip keeps the whole text.
        const QString text = !row.item ? options_.hint
                             : options_.showBalance
                                 ? QStringLiteral("%1 (Bal: %2)").arg(row.item->name, numberText(row.item->stockQuantity))
                                 : row.item->name;
        ProductionUi::showPicked(pick, pick->fontMetrics().elidedText(text, Qt::ElideRight, 260), row.item.has_value());
        pick->setToolTip(text);
        connect(pick, &QPushButton::clicked, this, [this, i] { emit pickRequested(i); });
        h->addWidget(pick, 3);
        AppTextFieldParams qp;
        qp.decoration.labelText = QStringLiteral("Qty");
        qp.keyboardType = TextInputType::numberWithOptions(false, true);
        qp.virtualKeyboardType = KeyboardType::numeric;
        qp.number = TypedNumber::quantity;
        // A scale chip appears only for a weighed item, and only when chipsAllowed is empty or
        // returns true. The check runs only during rebuild.
        const bool chip = row.item && row.item->isWeighted && (!options_.chipsAllowed || options_.chipsAllowed());
        if (chip) {
            qp.decoration.suffixIcon =
                new ScaleReadingChip([this, i] { return i < rows_.size() ? rows_[i].qty : QString(); },
                                     [this, i](const QString& reading) {
                                         // The reading replaces the quantity text in the list. The
                                         // rebuild then makes a new field that shows it, and only
                                         // after that is quantityEdited emitted.
                                         if (i >= rows_.size()) return;
                                         rows_[i].qty = reading;
                                         rebuild();
                                         emit quantityEdited();
                                     });
        }
        auto* qty = new AppTextField(qp, line);
        qty->setObjectName(QStringLiteral("rowQty"));
        qty->controller()->setText(row.qty);
        // The field is the connection's context, so the handler goes away with the field. A text
        // equal to the stored one is skipped, so quantityEdited fires only when the stored
        // quantity changes.
        connect(qty->controller(), &TextEditingController::changed, qty, [this, i, qty] {
            if (i >= rows_.size() || rows_[i].qty == qty->text()) return;
            rows_[i].qty = qty->text();
            emit quantityEdited();
        });
        h->addWidget(qty, 2);
        auto* remove = new QToolButton(line);
        remove->setObjectName(QStringLiteral("removeRow"));
        UiKit::setIcon(remove, [](const ColourRoles& r) { return BoIcons::icon(BoIcon::removeCircle, r.danger); });
        remove->setAutoRaise(true);
        // Nothing is removed here; the owner edits the list and calls rebuild.
        connect(remove, &QToolButton::clicked, this, [this, i] { emit removeRequested(i); });
        h->addWidget(remove);
        layout_->addWidget(line);
    }
}

// ---- Flow panel ----

ProductionFlowPanel::ProductionFlowPanel(QWidget* parent) : QFrame(parent) {
    setAttribute(Qt::WA_StyledBackground);
    Look::setKind(this, QStringLiteral("faint-card"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(12, 10, 12, 10);
    layout_->setSpacing(6);
    hide();
}

// Each top-level item is either a line layout holding chip labels or the arrow label. Both kinds
// are deleted at once here, unlike the deferred deletion that rebuild uses.
void ProductionFlowPanel::setChips(const QList<Chip>& top, const QList<Chip>& bottom) {
    while (auto* item = layout_->takeAt(0)) {
        if (auto* l = item->layout()) {
            while (auto* inner = l->takeAt(0)) {
                delete inner->widget();
                delete inner;
            }
        }
        delete item->widget();
        delete item;
    }
    setVisible(!top.isEmpty() || !bottom.isEmpty());
    if (top.isEmpty() && bottom.isEmpty()) return;
    constexpr int kPerLine = 4;
    const auto addLines = [this](const QList<Chip>& chips) {
        // The chips are split into lines of four; six chips give a line of four and a line of two.
        // Stretches on both sides centre each line.
        for (int first = 0; first < chips.size(); first += kPerLine) {
            auto* line = new QHBoxLayout;
            line->addStretch(1);
            for (int i = first; i < std::min<int>(first + kPerLine, chips.size()); ++i) {
                auto* chip = new QLabel(this);
                Look::setKind(chip, chips[i].kind);
                // Names are upper-cased and cut to 150 px before being passed through literalText.
                chip->setText(literalText(chip->fontMetrics().elidedText(chips[i].name.toUpper(), Qt::ElideRight, 150)));
                line->addWidget(chip);
            }
            line->addStretch(1);
            layout_->addLayout(line);
        }
    };
    addLines(top);
    // The arrow is drawn only when there are chips both above and below it.
    if (!top.isEmpty() && !bottom.isEmpty()) {
        auto* arrow = new QLabel(this);
        arrow->setAlignment(Qt::AlignCenter);
        arrow->setPixmap(BoIcons::pixmap(BoIcon::arrowDown, Look::roles().muted, 20));
        layout_->addWidget(arrow);
    }
    addLines(bottom);
}

// ---- Small parts ----

namespace ProductionUi {

QLabel* sectionTitle(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    Look::setFont(l, 0, true);
    return l;
}

QPushButton* picker(QWidget* parent) {
    auto* b = new QPushButton(parent);
    b->setCursor(Qt::PointingHandCursor);
    UiKit::setIcon(b, [](const ColourRoles& r) { return BoIcons::icon(BoIcon::search, r.muted); });
    // Right-to-left direction puts the search icon after the text.
    b->setLayoutDirection(Qt::RightToLeft);
    Look::setKind(b, QStringLiteral("picker-empty"));
    return b;
}

void showPicked(QPushButton* picker, const QString& text, bool chosen) {
    // The style kind and bold weight change together, so an empty picker stays muted and a chosen
    // one is marked.
    Look::setKind(picker, chosen ? QStringLiteral("picker") : QStringLiteral("picker-empty"));
    QFont f = picker->font();
    f.setBold(chosen);
    picker->setFont(f);
    picker->setText(literalText(text));
}

QHBoxLayout* header(QVBoxLayout* outer, BoIcon icon, const QString& title, const QString& badge, bool isEmbedded,
                    QWidget* form) {
    // An embedded form shows the badge above the title row. A dialog form instead gets a close
    // button at the end of that row.
    if (isEmbedded) {
        auto* b = new QLabel(badge, form);
        Look::setKind(b, QStringLiteral("notice-primary"));
        Look::setFont(b, 10, true);
        outer->addWidget(b, 0, Qt::AlignLeft);
    }
    auto* row = new QHBoxLayout;
    auto* iconLabel = new QLabel(form);
    UiKit::onThemeChange(iconLabel, [iconLabel, icon] {
        iconLabel->setPixmap(BoIcons::pixmap(icon, Look::roles().primaryText, 26));
    });
    row->addWidget(iconLabel);
    auto* titleLabel = new QLabel(title, form);
    titleLabel->setObjectName(QStringLiteral("formTitle"));
    Look::setFont(titleLabel, 20, true);
    row->addWidget(titleLabel, 1);
    if (!isEmbedded) {
        auto* close = new QToolButton(form);
        close->setObjectName(QStringLiteral("closeForm"));
        UiKit::setIcon(close, [](const ColourRoles& r) { return BoIcons::icon(BoIcon::close, r.muted); });
        close->setAutoRaise(true);
        // The close button ends the enclosing AppDialog with no result, and does nothing when the
        // form is not inside one.
        QObject::connect(close, &QToolButton::clicked, form, [form] {
            if (auto* d = AppDialog::of(form)) d->done();
        });
        row->addWidget(close);
    }
    outer->addLayout(row);
    outer->addWidget(UiKit::divider(form));
    return row;
}

// Hands the value to quantityText.
QString qty(double value) { return quantityText(value); }

}  // namespace ProductionUi
