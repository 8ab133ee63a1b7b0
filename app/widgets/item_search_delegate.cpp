#include "widgets/item_search_delegate.h"

#include <QCoro/QCoroSignal>
#include <QEvent>
#include <QHBoxLayout>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include "providers/backoffice/item_form_state.h"
#include "providers/shell/theme_provider.h"
#include "support/number_text.h"
#include "widgets/app_text_field.h"
#include "widgets/overlay_host.h"
#include "widgets/search_field_limit.h"

namespace {

class SearchLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {200, 64}; }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto* model = static_cast<const ItemSearchModel*>(index.model());
        const Item& item = model->itemAt(index.row());
        const ThemeData theme = ThemeProvider::instance().themeData();
        const QRect r = option.rect;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (option.state & QStyle::State_MouseOver) p->fillRect(r, theme.primary.lighter(190));
        // badge with a box
        const QRect badge(r.left() + 16, r.center().y() - 20, 40, 40);
        p->setPen(Qt::NoPen);
        p->setBrush(theme.primary.lighter(170));
        p->drawEllipse(badge);
        p->setPen(QPen(theme.primary, 2));
        p->setBrush(Qt::NoBrush);
        p->drawRect(badge.adjusted(12, 13, -12, -11));
        p->drawLine(badge.left() + 12, badge.top() + 18, badge.right() - 12, badge.top() + 18);
        const QString price = QStringLiteral("KSh ") + toFixed(item.price, 2);
        QFont bold = option.font;
        bold.setBold(true);
        const int priceWidth = QFontMetrics(bold).horizontalAdvance(price) + 24;
        const QRect text(badge.right() + 16, r.top() + 10, r.width() - badge.right() - 16 - priceWidth, r.height() - 20);
        p->setPen(theme.onSurface);
        p->setFont(bold);
        p->drawText(text.adjusted(0, 0, 0, -text.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(bold).elidedText(item.name, Qt::ElideRight, text.width()));
        p->drawText(QRect(r.right() - priceWidth, r.top(), priceWidth - 16, r.height()), Qt::AlignRight | Qt::AlignVCenter,
                    price);
        p->setFont(option.font);
        p->setPen(QColor(0x75, 0x75, 0x75));
        p->drawText(text.adjusted(0, text.height() / 2, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                    QStringLiteral("Code: %1 | Bal: %2").arg(item.code, quantityText(item.stockQuantity)));
        p->setPen(QColor(0xE0, 0xE0, 0xE0));
        p->drawLine(text.left(), r.bottom(), r.right(), r.bottom());
        p->restore();
    }
};

}  // namespace

ItemSearchModel::ItemSearchModel(QList<Item> items, QObject* parent)
    : QAbstractListModel(parent), items_(std::move(items)) {
    keys_.reserve(items_.size());
    for (const auto& item : items_) {
        keys_.append(item.name.toLower() + QChar(0x1F) + item.code.toLower() + QChar(0x1F) +
                     item.barcode.value_or(QString()).toLower());
    }
    setQuery({});
}

bool ItemSearchModel::matches(const Item& item, const QString& lowerQuery) {
    if (lowerQuery.isEmpty()) return true;
    return item.name.toLower().contains(lowerQuery) || item.code.toLower().contains(lowerQuery) ||
           (item.barcode && item.barcode->toLower().contains(lowerQuery));
}

void ItemSearchModel::setQuery(const QString& query) {
    const QString q = query.toLower();
    beginResetModel();
    shown_.clear();
    for (int i = 0; i < items_.size(); ++i) {
        // The separator cannot be typed, so a query never spans two fields.
        if (q.isEmpty() || keys_[i].contains(q)) shown_.append(i);
    }
    endResetModel();
}

int ItemSearchModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(shown_.size()); }

QVariant ItemSearchModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole) return {};
    return itemAt(index.row()).name;
}

ItemSearchDelegate* ItemSearchDelegate::open(QWidget* context, QList<Item> items) {
    QWidget* host = context ? context->window() : OverlayHost::root();
    if (!host) return nullptr;
    auto* page = new ItemSearchDelegate(host, std::move(items));
    page->show();
    page->raise();
    page->field_->editor()->setFocus();
    return page;
}

QCoro::Task<std::optional<Item>> ItemSearchDelegate::pick(QWidget* context, QList<Item> items) {
    QPointer<ItemSearchDelegate> page = open(context, std::move(items));
    if (!page) co_return std::nullopt;
    auto result = co_await qCoro(page.data(), &ItemSearchDelegate::finished);
    co_return result;
}

ItemSearchDelegate::ItemSearchDelegate(QWidget* host, QList<Item> items) : QWidget(host) {
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("itemSearchPage"));
    const ThemeData theme = ThemeProvider::instance().themeData();
    setStyleSheet(QStringLiteral("#itemSearchPage { background: %1; }").arg(theme.surface.name()));
    setGeometry(host->rect());
    host->installEventFilter(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("searchBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#searchBar { background: %1; }").arg(theme.appBarBackground.name()));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 8, 8);
    auto* back = new QToolButton(bar);
    back->setText(QStringLiteral("←"));
    back->setToolTip(QStringLiteral("Back"));
    back->setAutoRaise(true);
    back->setStyleSheet(QStringLiteral("QToolButton { font-size: 22px; color: %1; padding: 4px 10px; }")
                            .arg(theme.appBarText().name()));
    connect(back, &QToolButton::clicked, this, &ItemSearchDelegate::dismiss);
    row->addWidget(back);
    AppTextFieldParams params;
    params.decoration.hintText = QStringLiteral("Search items...");
    params.onChanged = [this](const QString& text) { model_->setQuery(text); };
    field_ = new AppTextField(params, bar);
    limitSearchField(field_);
    row->addWidget(field_, 1);
    column->addWidget(bar);

    model_ = new ItemSearchModel(std::move(items), this);
    list_ = new QListView(this);
    list_->setModel(model_);
    list_->setItemDelegate(new SearchLineDelegate(list_));
    list_->setUniformItemSizes(true);
    list_->setMouseTracking(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) { choose(index.row()); });
    column->addWidget(list_, 1);
}

bool ItemSearchDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void ItemSearchDelegate::choose(int row) {
    if (row < 0 || row >= model_->rowCount()) return;
    finish(model_->itemAt(row));
}

void ItemSearchDelegate::dismiss() { finish(std::nullopt); }

void ItemSearchDelegate::finish(std::optional<Item> item) {
    if (done_) return;
    done_ = true;
    emit finished(item);
    close();
}
