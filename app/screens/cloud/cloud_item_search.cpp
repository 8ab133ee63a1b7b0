/*
 * Implements the full-window item search. open places a CloudItemSearchPage over the overlay host,
 * and pick awaits its finished signal; the two delegate namespaces differ only in the subtitle
 * line they pass in. Typing feeds the query to an ItemSearchModel built over an ItemPickerSearch.
 * A tap on a row or the back button ends the page through finish, which emits finished once and
 * then closes the page, and closing deletes it. An event filter on the host keeps the page the
 * same size as the host.
 */
#include "screens/cloud/cloud_item_search.h"

#include <QCoro/QCoroSignal>
#include <QEvent>
#include <QHBoxLayout>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include "providers/cloud/stock_request_rules.h"
#include "providers/store/item_picker_search.h"
#include "support/number_text.h"
#include "widgets/app_text_field.h"
#include "widgets/item_search_delegate.h"
#include "widgets/look.h"
#include "widgets/overlay_host.h"
#include "widgets/search_field_limit.h"
#include "widgets/ui_kit.h"

namespace {

// An avatar, the name, and the page's line under it.
class RowPainter : public QStyledItemDelegate {
public:
    RowPainter(CloudItemSearchPage* page, QObject* parent) : QStyledItemDelegate(parent), page_(page) {}
    // Each row has a fixed height of 60; the list is set to uniform sizes, so it can use this for
    // every row.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {200, 60}; }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const Item& item = page_->model()->itemAt(index.row());
        const ColourRoles& roles = Look::roles();
        const QRect r = option.rect;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (option.state & QStyle::State_MouseOver) p->fillRect(r, ColourRole::withAlpha(roles.primaryText, 0.1));
        // A 36-pixel circle, 16 pixels from the left and centred in the row; for a row from y 0 to
        // 59 the centre is 29, so the circle's top is at 11.
        const QRect avatar(r.left() + 16, r.center().y() - 18, 36, 36);
        p->setPen(Qt::NoPen);
        p->setBrush(ColourRole::withAlpha(roles.primaryText, 0.2));
        p->drawEllipse(avatar);
        p->setPen(QPen(roles.primaryText, 2));
        p->setBrush(Qt::NoBrush);
        // Insetting the circle's 36-pixel box by 11 on each side and by 12 at the top and 10 at
        // the bottom leaves a 14 by 14 outlined square inside the circle.
        p->drawRect(avatar.adjusted(11, 12, -11, -10));
        const QRect text(avatar.right() + 14, r.top() + 8, r.width() - avatar.right() - 30, r.height() - 16);
        QFont bold = option.font;
        bold.setBold(true);
        p->setFont(bold);
        p->setPen(roles.text);
        // The name fills the top half of the text area and is cut short with an ellipsis to fit
        // the width; the subtitle from the page fills the bottom half.
        p->drawText(text.adjusted(0, 0, 0, -text.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(bold).elidedText(item.name, Qt::ElideRight, text.width()));
        p->setFont(option.font);
        p->setPen(roles.muted);
        p->drawText(text.adjusted(0, text.height() / 2, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, page_->subtitleOf(item));
        UiKit::paintDivider(p, text.left(), r.right(), r.bottom());
        p->restore();
    }

private:
    CloudItemSearchPage* page_;
};

}  // namespace

CloudItemSearchPage* CloudItemSearchPage::open(QWidget* context, InventoryProvider& store, Subtitle subtitle) {
    // Over the page area, as dialogs are: the on-screen keyboard below it stays in sight.
    QWidget* host = context ? OverlayHost::of(context) : OverlayHost::root();
    // Without a host no page is made, and pick then completes with no item.
    if (!host) return nullptr;
    auto* page = new CloudItemSearchPage(host, store, std::move(subtitle));
    page->show();
    page->raise();
    // Focus goes to the editor, so typing reaches the search right away.
    page->field_->editor()->setFocus();
    return page;
}

QCoro::Task<std::optional<Item>> CloudItemSearchPage::pick(QWidget* context, InventoryProvider& store, Subtitle subtitle) {
    // Held as a QPointer because the page deletes itself when it closes.
    QPointer<CloudItemSearchPage> page = open(context, store, std::move(subtitle));
    if (!page) co_return std::nullopt;
    // finish emits before it closes the page, so the awaited value arrives before the page is
    // deleted.
    auto result = co_await qCoro(page.data(), &CloudItemSearchPage::finished);
    co_return result;
}

CloudItemSearchPage::CloudItemSearchPage(QWidget* host, InventoryProvider& store, Subtitle subtitle)
    : QWidget(host), subtitle_(std::move(subtitle)) {
    // With this set, the close() in finish also deletes the page.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("cloudItemSearch"));
    Look::setKind(this, QStringLiteral("surface"));
    // Covers the whole host; eventFilter keeps this geometry in step when the host is resized.
    setGeometry(host->rect());
    host->installEventFilter(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setAttribute(Qt::WA_StyledBackground);
    Look::setKind(bar, QStringLiteral("app-bar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 8, 8);
    auto* back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("searchBack"));
    back->setText(QStringLiteral("\u2190"));
    back->setToolTip(QStringLiteral("Back"));
    back->setAutoRaise(true);
    Look::setKind(back, QStringLiteral("app-bar-back"));
    connect(back, &QToolButton::clicked, this, &CloudItemSearchPage::dismiss);
    row->addWidget(back);
    AppTextFieldParams params;
    params.decoration.hintText = QStringLiteral("Search items...");
    // Every change to the text is passed straight to the model as the new query.
    params.onChanged = [this](const QString& text) { model_->setQuery(text); };
    field_ = new AppTextField(params, bar);
    limitSearchField(field_);
    row->addWidget(field_, 1);
    column->addWidget(bar);
    // The search source is parented to the page and built with the store and an empty second
    // argument.
    model_ = new ItemSearchModel(new ItemPickerSearch(store, {}, this), this);
    list_ = new QListView(this);
    list_->setModel(model_);
    list_->setItemDelegate(new RowPainter(this, list_));
    list_->setUniformItemSizes(true);
    list_->setMouseTracking(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) { choose(index.row()); });
    column->addWidget(list_, 1);
}

bool CloudItemSearchPage::eventFilter(QObject* watched, QEvent* event) {
    // Only resizes of the host are acted on; the base result is returned, so the event still
    // reaches the host.
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void CloudItemSearchPage::choose(int row) {
    // Rows outside the model's current range are ignored.
    if (row < 0 || row >= model_->rowCount()) return;
    finish(model_->itemAt(row));
}

void CloudItemSearchPage::dismiss() { finish(std::nullopt); }

void CloudItemSearchPage::finish(std::optional<Item> item) {
    // finish is one-shot: a second tap or a back press after a choice emits nothing.
    if (done_) return;
    done_ = true;
    emit finished(item);
    close();
}

namespace TransferDialogs {
QString ItemSearchDelegate::subtitle(const Item& item) {
    // The stock figure is formatted with numberText.
    return QStringLiteral("Code: %1 | Stock: %2").arg(item.code, numberText(item.stockQuantity));
}
QCoro::Task<std::optional<Item>> ItemSearchDelegate::pick(QWidget* context, InventoryProvider& store) {
    // Both delegates share the page's pick and differ only in the subtitle function.
    return CloudItemSearchPage::pick(context, store, &ItemSearchDelegate::subtitle);
}
}  // namespace TransferDialogs

namespace StockRequestDialogs {
QString ItemSearchDelegate::subtitle(const Item& item) {
    // Unlike the transfer line, the balance is formatted with StockRequestRules::_formatQty.
    return QStringLiteral("Code: %1 | Bal: %2").arg(item.code, StockRequestRules::_formatQty(item.stockQuantity));
}
QCoro::Task<std::optional<Item>> ItemSearchDelegate::pick(QWidget* context, InventoryProvider& store) {
    return CloudItemSearchPage::pick(context, store, &ItemSearchDelegate::subtitle);
}
}  // namespace StockRequestDialogs
