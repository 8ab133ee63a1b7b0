/*
 * Shows the store's breakdown templates as a searchable list of painted cards, and sends each
 * card's edit and delete buttons to an editor or to a confirmation dialog. TemplateListModel
 * copies the matching templates into shown_ and records which ones are expanded, by id.
 * TemplateDelegate sizes and paints each card from that model and asks TemplateList for the button
 * rectangles; TemplateList uses the same rectangles to hit-test clicks.
 * BreakdownTemplateManagementTab puts the list beside a ListEditorSplit editor. It reloads the
 * model when the store or the search text changes, and shows an empty-state label in place of the
 * list when no row is left.
 */
#include "screens/backoffice/breakdown_template_management_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "providers/store/inventory_provider.h"
#include "screens/backoffice/breakdown_template_form.h"
#include "support/async.h"
#include "support/number_text.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text_field.h"
#include "widgets/back_office_style.h"
#include "widgets/list_editor_split.h"
#include "widgets/search_field_limit.h"

namespace {

// kCard is the collapsed card height and kOutputLine is one output line in the expanded part.
// sizeHint, paint, editRect and the click test all depend on both values, so they must stay in
// step.
constexpr int kCard = 72;
constexpr int kOutputLine = 26;

class TemplateDelegate : public QStyledItemDelegate {
public:
    TemplateDelegate(TemplateList* list) : QStyledItemDelegate(list), list_(list) {}
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        // The static_cast relies on TemplateList having installed a TemplateListModel as the
        // view's model.
        const auto* model = static_cast<const TemplateListModel*>(index.model());
        // A collapsed row is the card plus 8 px of margin, 4 above and 4 below, which matches the
        // inset in paint. An expanded row adds 30 px for the heading, 26 px per output and 16 px
        // of padding. With 3 outputs: 72+8+30+78+16 = 204.
        if (!model->isExpanded(index.row())) return {100, kCard + 8};
        return {100, kCard + 8 + 30 + int(model->templateAt(index.row()).outputs.size()) * kOutputLine + 16};
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto* model = static_cast<const TemplateListModel*>(index.model());
        const BreakdownTemplate& t = model->templateAt(index.row());
        const ColourRoles& roles = Look::roles();
        // The card is inset 12 px at the sides and 4 px top and bottom. editRect applies the same
        // inset, so the painted icons and the click areas line up.
        const QRect card = option.rect.adjusted(12, 4, -12, -4);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(roles.divider);
        p->setBrush(roles.card);
        p->drawRoundedRect(card, 10, 10);
        // The 40 px badge is centred in the collapsed card height rather than in the row, so it
        // stays in place when the row expands.
        const QRect badge(card.left() + 12, card.top() + (kCard - 40) / 2, 40, 40);
        p->setPen(Qt::NoPen);
        p->setBrush(roles.selection);
        p->drawEllipse(badge);
        p->drawPixmap(badge.left() + 8, badge.top() + 8, BoIcons::pixmap(BoIcon::callSplit, roles.primaryText, 24));
        const int left = badge.right() + 12;
        // The text stops 90 px short of the card's right edge. The edit and delete icons cover the
        // strip from 84 px to 6 px in from that edge.
        const int right = card.right() - 90;
        QFont bold = option.font;
        bold.setBold(true);
        p->setFont(bold);
        p->setPen(roles.text);
        p->drawText(QRect(left, card.top() + 12, right - left, 22), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(bold).elidedText(t.name, Qt::ElideRight, right - left));
        p->setFont(option.font);
        p->setPen(roles.muted);
        // A template without an input item name shows nothing after "Input:".
        const QString sub = QStringLiteral("Input: %1 → %2 outputs").arg(t.inputItemName.value_or(QString())).arg(t.outputs.size());
        p->drawText(QRect(left, card.top() + 36, right - left, 20), Qt::AlignLeft | Qt::AlignVCenter,
                    option.fontMetrics.elidedText(sub, Qt::ElideRight, right - left));
        // The icon positions come from the view, so painting and mouseReleaseEvent share one
        // source. A 22 px icon drawn 8 px inside a 38 px rect sits centred.
        const QRect edit = list_->editRect(index.row());
        const QRect del = list_->deleteRect(index.row());
        p->drawPixmap(edit.left() + 8, edit.top() + 8, BoIcons::pixmap(BoIcon::edit, roles.info, 22));
        p->drawPixmap(del.left() + 8, del.top() + 8, BoIcons::pixmap(BoIcon::del, roles.danger, 22));
        if (model->isExpanded(index.row())) {
            // The expanded section starts just below the collapsed card height.
            int y = card.top() + kCard;
            p->setFont(bold);
            p->setPen(roles.text);
            p->drawText(QRect(left, y, card.width(), 26), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Expected Outputs:"));
            y += 30;
            // The box runs to 16 px short of the card's right edge. It starts 2 px above the first
            // line and is one kOutputLine per output plus 4 px tall.
            const QRect box(left, y - 2, card.right() - 16 - left, int(t.outputs.size()) * kOutputLine + 4);
            p->setPen(roles.divider);
            p->setBrush(roles.raisedCard);
            p->drawRoundedRect(box, 6, 6);
            p->setFont(option.font);
            for (const auto& o : t.outputs) {
                p->drawPixmap(left + 6, y + 5, BoIcons::pixmap(BoIcon::arrowRight, roles.muted, 16));
                p->setPen(roles.text);
                p->drawText(QRect(left + 26, y, box.width() - 160, kOutputLine), Qt::AlignLeft | Qt::AlignVCenter,
                            o.itemName.value_or(QStringLiteral("Deleted Item")));
                p->setPen(roles.muted);
                // The quantity is right-aligned in the box's last 150 px. The name column gets the
                // box width minus 160, so the two never overlap.
                p->drawText(QRect(box.right() - 150, y, 140, kOutputLine), Qt::AlignRight | Qt::AlignVCenter,
                            QStringLiteral("Default Qty: ") + numberText(o.defaultQty));
                y += kOutputLine;
            }
        }
        p->restore();
    }

private:
    TemplateList* list_;
};

}  // namespace

TemplateListModel::TemplateListModel(InventoryProvider& store, QObject* parent) : QAbstractListModel(parent), store_(store) {
    // Filters right away, so the rows exist before a view attaches.
    reload();
}

void TemplateListModel::setQuery(const QString& query) {
    query_ = query;
    reload();
}

// Rebuilds shown_ from scratch inside a model reset. The match is a case-insensitive substring
// test on the name or the input item name, and an empty query keeps every template. For example,
// "Beef" lowers to "beef" and matches "Beef Side", or a template whose input item is "beef
// carcass". expanded_ is left alone, so expanded cards stay expanded.
void TemplateListModel::reload() {
    beginResetModel();
    shown_.clear();
    const QString q = query_.toLower();
    for (const auto& t : store_.breakdownTemplates()) {
        if (q.isEmpty() || t.name.toLower().contains(q) || t.inputItemName.value_or(QString()).toLower().contains(q))
            shown_.append(t);
    }
    endResetModel();
}

// The model is a flat list: a valid parent has no children.
int TemplateListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(shown_.size()); }

QVariant TemplateListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole) return {};
    return shown_[index.row()].name;
}

bool TemplateListModel::isExpanded(int row) const {
    // Expansion is looked up by template id rather than by row, so it survives filtering and
    // reloads. An out-of-range row counts as collapsed.
    return row >= 0 && row < shown_.size() && expanded_.contains(shown_[row].id.value_or(-1));
}

void TemplateListModel::toggle(int row) {
    if (row < 0 || row >= shown_.size()) return;
    const qint64 id = shown_[row].id.value_or(-1);
    // QSet::remove reports whether the id was present, so one call both collapses an expanded card
    // and decides whether to expand it.
    if (!expanded_.remove(id)) expanded_.insert(id);
    // layoutChanged makes the view lay out again and ask sizeHint for the new row height.
    emit layoutChanged();
}

TemplateList::TemplateList(InventoryProvider& store, QWidget* parent) : QListView(parent) {
    model_ = new TemplateListModel(store, this);
    setModel(model_);
    setItemDelegate(new TemplateDelegate(this));
    setFrameShape(QFrame::NoFrame);
    // Nothing is selectable; clicks are resolved by position in mouseReleaseEvent.
    setSelectionMode(QAbstractItemView::NoSelection);
    // Scrolls per pixel, because an expanded row can be many times taller than a collapsed one.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    Look::setKind(this, QStringLiteral("transparent"));
}

QRect TemplateList::editRect(int row) const {
    const QRect r = visualRect(model_->index(row)).adjusted(12, 4, -12, -4);
    // Applies paint's card inset, then places a 38 px square 84 px left of the card's right edge.
    // It is centred on the collapsed card: top + 36 - 19.
    return QRect(r.right() - 84, r.top() + kCard / 2 - 19, 38, 38);
}

// The delete button sits 40 px right of edit, leaving a 2 px gap between the two 38 px squares.
QRect TemplateList::deleteRect(int row) const { return editRect(row).translated(40, 0); }

void TemplateList::mouseReleaseEvent(QMouseEvent* event) {
    QListView::mouseReleaseEvent(event);
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    if (!index.isValid()) return;
    // The template is copied rather than referenced, so the emitted value stays valid even if a
    // receiver makes the model reload shown_.
    const BreakdownTemplate t = model_->templateAt(index.row());
    // The buttons are tested before the toggle. A click in the top 76 px of the row (the 4 px
    // margin plus the 72 px card) expands or collapses it; a click on the expanded outputs does
    // nothing.
    if (editRect(index.row()).contains(at))
        emit editRequested(t);
    else if (deleteRect(index.row()).contains(at))
        emit deleteRequested(t);
    else if (at.y() - visualRect(index).top() <= kCard + 4)
        model_->toggle(index.row());
}

BreakdownTemplateManagementTab::BreakdownTemplateManagementTab(InventoryProvider& store, QWidget* parent)
    : QWidget(parent), store_(store) {
    BoStyle::fillPage(this);
    auto* listPane = new QWidget;
    listPane->setObjectName(QStringLiteral("templateListPane"));
    listPane->setAttribute(Qt::WA_StyledBackground);
    Look::setKind(listPane, QStringLiteral("page"));
    auto* column = new QVBoxLayout(listPane);
    column->setContentsMargins(0, 12, 0, 0);
    AppTextFieldParams sp;
    sp.decoration.hintText = QStringLiteral("Search breakdown templates...");
    sp.decoration.prefixIcon = BoIcons::icon(BoIcon::search, Look::roles().muted);
    sp.onChanged = [this](const QString& t) {
        list_->templateModel()->setQuery(t);
        onProviderChanged();
    };
    search_ = new AppTextField(sp, listPane);
    limitSearchField(search_);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 0, 12, 4);
    searchRow->addWidget(search_);
    column->addLayout(searchRow);
    list_ = new TemplateList(store_, listPane);
    column->addWidget(list_, 1);
    empty_ = new QLabel(listPane);
    empty_->setAlignment(Qt::AlignCenter);
    Look::setKind(empty_, QStringLiteral("muted"));
    Look::setFont(empty_, 15);
    column->addWidget(empty_, 1);

    // The editor factory builds a new embedded form from editing_ each time the split rebuilds its
    // editor. The form's reset callback clears editing_, which rebuilds it again as an empty form.
    split_ = new ListEditorSplit(
        listPane,
        [this](QWidget* parent) -> QWidget* {
            auto* form = new BreakdownTemplateForm(store_, editing_, true, [this] { setEditing(std::nullopt); }, parent);
            return form;
        },
        QStringLiteral("New Template"), [this] { showTemplateDialog(std::nullopt); }, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(split_);
    connect(list_, &TemplateList::editRequested, this, &BreakdownTemplateManagementTab::edit);
    connect(list_, &TemplateList::deleteRequested, this, &BreakdownTemplateManagementTab::confirmDelete);
    // A store change refreshes the filtered rows first, then the empty-state label, which reads
    // the new row count.
    connect(&store_, &InventoryProvider::changed, this, [this] {
        list_->templateModel()->reload();
        onProviderChanged();
    });
    onProviderChanged();
}

void BreakdownTemplateManagementTab::onProviderChanged() {
    const bool none = list_->templateModel()->rowCount() == 0;
    // The text depends on whether a search is active, so an empty store and a search with no match
    // read differently.
    empty_->setText(search_->text().isEmpty() ? QStringLiteral("No templates found.")
                                              : QStringLiteral("No templates match your search."));
    empty_->setVisible(none);
    list_->setVisible(!none);
}

void BreakdownTemplateManagementTab::setEditing(std::optional<BreakdownTemplate> t) {
    editing_ = std::move(t);
    // editing_ is set before the rebuild because the editor factory reads it.
    split_->rebuildEditor();
}

void BreakdownTemplateManagementTab::edit(const BreakdownTemplate& t) {
    // On a wide split the template goes into the side editor; otherwise it opens in a dialog.
    if (split_->isWide())
        setEditing(t);
    else
        showTemplateDialog(t);
}

void BreakdownTemplateManagementTab::showTemplateDialog(const std::optional<BreakdownTemplate>& t) {
    AppDialogOptions options;
    // Clicking outside the dialog does not close it.
    options.barrierDismissible = false;
    options.maxWidth = 500;
    auto* form = new BreakdownTemplateForm(store_, t, false);
    AppDialog::show(this, form, options);
}

void BreakdownTemplateManagementTab::confirmDelete(const BreakdownTemplate& t) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 16);
    auto* title = new QLabel(QStringLiteral("Delete Template"), content);
    Look::setFont(title, 18, true);
    column->addWidget(title);
    column->addWidget(new QLabel(QStringLiteral("Are you sure you want to delete this template?"), content));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = BoStyle::button(QStringLiteral("Cancel"), QStringLiteral("text"), content);
    auto* remove = BoStyle::button(QStringLiteral("Delete"), QStringLiteral("danger-text"), content);
    buttons->addWidget(cancel);
    buttons->addWidget(remove);
    column->addLayout(buttons);
    AppDialog* dialog = AppDialog::show(this, content, AppDialogOptions{.maxWidth = 420});
    connect(cancel, &QPushButton::clicked, content, [dialog] { dialog->done(); });
    // Only the id is captured, not the whole template.
    const auto id = t.id;
    connect(remove, &QPushButton::clicked, content, [this, dialog, id] {
        // A template without an id is not sent to the store, but the dialog still closes.
        if (id) startDetached(store_.deleteBreakdownTemplate(*id), QStringLiteral("Delete template:"));
        // If the side editor holds the deleted template, it is cleared at once, without waiting
        // for the delete to finish.
        if (editing_ && editing_->id == id) setEditing(std::nullopt);
        dialog->done();
    });
}
