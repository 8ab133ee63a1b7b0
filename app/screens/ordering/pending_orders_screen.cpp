#include "screens/ordering/pending_orders_screen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/assets.h"
#include "providers/store/inventory_provider.h"
#include "screens/ordering/pre_order_screen.h"
#include "support/async.h"
#include "support/number_text.h"
#include "widgets/app_alert.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text_field.h"
#include "widgets/look.h"
#include "widgets/page_navigator.h"
#include "widgets/ui_kit.h"

namespace {

// The status a kind of label and button takes.
QString statusKind(const QString& status) {
    if (status == QLatin1String("Pending")) return QStringLiteral("info");
    if (status == QLatin1String("Processing")) return QStringLiteral("warning");
    if (status == QLatin1String("Ready for Collection")) return QStringLiteral("success");
    if (status == QLatin1String("Cancelled")) return QStringLiteral("danger");
    if (status == QLatin1String("All")) return QStringLiteral("accent");
    return QStringLiteral("primary");
}

}  // namespace

PendingOrdersScreen::PendingOrdersScreen(QWidget* parent)
    : QWidget(parent), state_(InventoryProvider::instance()) {
    setObjectName(QStringLiteral("pendingOrdersScreen"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 12, 16, 12);
    root->setSpacing(10);

    auto* header = new QHBoxLayout;
    if (parent == nullptr) {  // pushed over another page: it can go back
        auto* back = UiKit::button(QStringLiteral("←"), QStringLiteral("icon"), this);
        back->setToolTip(QStringLiteral("Back"));
        connect(back, &QPushButton::clicked, this, [] {
            if (PageNavigator* n = navigatorKey.currentState()) n->pop();
        });
        header->addWidget(back);
    }
    if (const QPixmap logo(Assets::path(QStringLiteral("assets/app_logo.png"))); !logo.isNull()) {
        auto* picture = new QLabel(this);
        picture->setObjectName(QStringLiteral("appLogo"));
        picture->setFixedSize(40, 40);
        picture->setScaledContents(true);
        picture->setPixmap(logo);
        header->addWidget(picture);
    }
    auto* titles = new QVBoxLayout;
    storeName_ = UiKit::label(QString(), QStringLiteral("heading"), this);
    titles->addWidget(storeName_);
    titles->addWidget(UiKit::label(QStringLiteral("PENDING PRE-ORDERS"), QStringLiteral("muted"), this));
    header->addLayout(titles, 1);
    auto* refreshButton = UiKit::button(QStringLiteral("⟳"), QStringLiteral("icon"), this);
    refreshButton->setToolTip(QStringLiteral("Refresh Orders"));
    connect(refreshButton, &QPushButton::clicked, this,
            [this] { startDetached(state_.store().loadPreOrders(), QStringLiteral("Refresh failed:")); });
    header->addWidget(refreshButton);
    create_ = UiKit::button(QStringLiteral("CREATE ORDER"), QStringLiteral("primary"), this);
    connect(create_, &QPushButton::clicked, this, [this] { openOrdering(std::nullopt); });
    header->addWidget(create_);
    root->addLayout(header);

    AppTextFieldParams params;
    params.decoration.hintText = QStringLiteral("Search by Barcode or Customer Phone...");
    search_ = new AppTextField(params, this);
    connect(search_->controller(), &TextEditingController::changed, this,
            [this] { state_.setSearchQuery(search_->controller()->text()); });
    root->addWidget(search_);

    auto* chipRow = new QHBoxLayout;
    for (const QString& status : PendingOrdersState::kStatuses) {
        auto* chip = UiKit::chip(status.toUpper(), this);
        chip->setProperty("status", status);
        connect(chip, &QPushButton::clicked, this, [this, status] { state_.setStatusFilter(status); });
        chips_ << chip;
        chipRow->addWidget(chip);
    }
    chipRow->addStretch();
    root->addLayout(chipRow);

    stack_ = new QStackedWidget(this);
    auto* empty = new QWidget(stack_);
    auto* el = new QVBoxLayout(empty);
    el->addStretch();
    emptyText_ = UiKit::label(QString(), QStringLiteral("muted"), empty);
    emptyText_->setAlignment(Qt::AlignCenter);
    el->addWidget(emptyText_);
    emptyCreate_ = UiKit::button(QStringLiteral("CREATE NEW PRE-ORDER"), QStringLiteral("primary"), empty);
    connect(emptyCreate_, &QPushButton::clicked, this, [this] { openOrdering(std::nullopt); });
    el->addWidget(emptyCreate_, 0, Qt::AlignHCenter);
    el->addStretch();
    stack_->addWidget(empty);

    scroll_ = new QScrollArea(stack_);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    grid_ = new QWidget(scroll_);
    gridLayout_ = new QGridLayout(grid_);
    gridLayout_->setAlignment(Qt::AlignTop);
    scroll_->setWidget(grid_);
    stack_->addWidget(scroll_);
    root->addWidget(stack_, 1);

    fab_ = UiKit::button(QStringLiteral("+ NEW ORDER"), QStringLiteral("fab"), this);
    connect(fab_, &QPushButton::clicked, this, [this] { openOrdering(std::nullopt); });

    connect(&state_, &PendingOrdersState::changed, this, &PendingOrdersScreen::refresh);
    connect(&state_.store(), &InventoryProvider::changed, this, &PendingOrdersScreen::refresh);
    connect(&state_, &PendingOrdersState::toast, this, &PendingOrdersScreen::toast);
    refresh();
}

void PendingOrdersScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (refreshedOnce_) return;
    refreshedOnce_ = true;
    QPointer<PendingOrdersScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) startDetached(self->state_.store().loadPreOrders(), QStringLiteral("Refresh failed:"));
    });
}

void PendingOrdersScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fab_->adjustSize();
    fab_->move(width() - fab_->width() - 24, height() - fab_->height() - 24);
    fab_->raise();
    refresh();
}

void PendingOrdersScreen::toast(const QString& message, bool isError) {
    AppAlert::showToast(this, message, {.isError = isError});
}

QWidget* PendingOrdersScreen::cardOf(const QString& orderNumber) const {
    const auto it = cards_.find(orderNumber);
    return it == cards_.end() ? nullptr : it->card.data();
}

void PendingOrdersScreen::refresh() {
    const int w = width();
    const bool wide = PendingOrdersState::isWide(w);
    create_->setVisible(wide);
    fab_->setVisible(!wide);
    storeName_->setText(state_.store().settings().storeName.toUpper());
    for (auto* chip : chips_) {
        const QString status = chip->property("status").toString();
        const bool on = status == state_.statusFilter();
        chip->setChecked(on);
    }

    const QList<PreOrder> shown = state_.shownOrders();
    if (shown.isEmpty()) {
        emptyText_->setText(state_.emptyText());
        emptyCreate_->setVisible(state_.emptyShowsCreateButton());
        stack_->setCurrentIndex(0);
    } else {
        stack_->setCurrentIndex(1);
    }

    columns_ = PendingOrdersState::columnsFor(w);
    const double s = PendingOrdersState::scaleFor(w);
    const bool compact = PendingOrdersState::isCompact(w);
    gridLayout_->setHorizontalSpacing(int((compact ? 6 : 16) * s));
    gridLayout_->setVerticalSpacing(int((compact ? 8 : 16) * s));
    const int margin = int((compact ? 8 : 16) * s);
    gridLayout_->setContentsMargins(margin, margin, margin, margin);

    // Take every card out, keep those whose order is unchanged, and lay the shown ones again.
    while (gridLayout_->count() > 0) {
        QLayoutItem* item = gridLayout_->takeAt(0);
        if (item->widget()) item->widget()->hide();
        delete item;
    }
    QSet<QString> keep;
    for (int i = 0; i < shown.size(); ++i) {
        const PreOrder& order = shown[i];
        const bool collapsed = state_.isCollapsed(order.orderBarcode);
        const bool busy = order.id && state_.isBusy(*order.id);
        Built& built = cards_[order.orderBarcode];
        if (!built.card || !(built.order == order) || built.collapsed != collapsed || built.busy != busy) {
            if (built.card) built.card->deleteLater();
            built = {buildCard(order, collapsed), order, collapsed, busy};
        }
        keep.insert(order.orderBarcode);
        gridLayout_->addWidget(built.card, i / columns_, i % columns_, Qt::AlignTop);
        built.card->show();
    }
    for (int c = 0; c < columns_; ++c) gridLayout_->setColumnStretch(c, 1);
    for (int c = columns_; c < 4; ++c) gridLayout_->setColumnStretch(c, 0);
    for (auto it = cards_.begin(); it != cards_.end();) {
        if (keep.contains(it.key())) {
            ++it;
            continue;
        }
        if (it->card) it->card->deleteLater();
        it = cards_.erase(it);
    }
}

QWidget* PendingOrdersScreen::buildCard(const PreOrder& order, bool collapsed) {
    auto* card = UiKit::card(grid_, QStringLiteral("raised-card"));
    card->setObjectName(QStringLiteral("orderCard"));
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(12, 10, 12, 10);
    v->setSpacing(6);

    auto* head = UiKit::button(QString(), QStringLiteral("row"), card);
    auto* hl = new QGridLayout(head);
    hl->setContentsMargins(6, 4, 6, 4);
    auto* number = UiKit::label(PendingOrdersState::shortNumber(order.orderBarcode), QStringLiteral("heading"), head);
    hl->addWidget(number, 0, 0);
    hl->addWidget(UiKit::label(PendingOrdersState::timeText(order), QStringLiteral("muted"), head), 0, 1, Qt::AlignRight);
    auto* full = UiKit::label(order.orderBarcode, QStringLiteral("body"), head);
    hl->addWidget(full, 1, 0);
    hl->addWidget(UiKit::label(PendingOrdersState::amountText(order.totalAmount), QStringLiteral("primary"), head), 1, 1,
                  Qt::AlignRight);
    hl->addWidget(UiKit::label(PendingOrdersState::subtitle(order), QStringLiteral("muted"), head), 2, 0);
    hl->addWidget(UiKit::label(order.status.toUpper(), QStringLiteral("badge-") + statusKind(order.status), head), 2, 1,
                  Qt::AlignRight);
    if (const QString pickup = PendingOrdersState::pickupText(order); !pickup.isEmpty())
        hl->addWidget(UiKit::label(pickup, QStringLiteral("warning"), head), 3, 0, 1, 2);
    head->setMinimumHeight(hl->sizeHint().height());
    const QString key = order.orderBarcode;
    connect(head, &QPushButton::clicked, this, [this, key] { state_.toggleCollapsed(key); });
    v->addWidget(head);
    v->addWidget(UiKit::divider(card));
    if (collapsed) return card;

    for (const auto& line : order.items) {
        auto* row = new QHBoxLayout;
        auto* texts = new QVBoxLayout;
        texts->addWidget(UiKit::label(line.itemName, QStringLiteral("body"), card));
        texts->addWidget(UiKit::label(state_.lineText(line), QStringLiteral("muted"), card));
        row->addLayout(texts, 1);
        row->addWidget(UiKit::label(PendingOrdersState::amountText(line.price * line.qty), QStringLiteral("body"), card));
        v->addLayout(row);
    }
    v->addWidget(UiKit::divider(card));
    auto summary = [&](const QString& label, const QString& value, const QString& kind) {
        auto* row = new QHBoxLayout;
        row->addWidget(UiKit::label(label, QStringLiteral("muted"), card), 1);
        row->addWidget(UiKit::label(value, kind, card));
        v->addLayout(row);
    };
    summary(QStringLiteral("Subtotal"), PendingOrdersState::amountText(order.totalAmount), QStringLiteral("body"));
    summary(QStringLiteral("Deposit Paid"), PendingOrdersState::amountText(order.paidAmount), QStringLiteral("success"));
    const double balance = order.totalAmount - order.paidAmount;
    summary(QStringLiteral("Balance Due"), PendingOrdersState::amountText(balance),
            balance > 0 ? QStringLiteral("danger") : QStringLiteral("success"));

    auto* first = new QHBoxLayout;
    if (const auto label = PendingOrdersState::advanceLabel(order.status)) {
        auto* advance = UiKit::button(*label, statusKind(order.status), card);
        advance->setObjectName(QStringLiteral("advanceButton"));
        const bool busy = order.id && state_.isBusy(*order.id);
        advance->setEnabled(!busy);
        if (busy) advance->setText(QStringLiteral("…"));
        connect(advance, &QPushButton::clicked, this,
                [this, order] { startDetached(state_.advance(order), QStringLiteral("Status change failed:")); });
        first->addWidget(advance);
    }
    auto* pos = UiKit::button(PendingOrdersState::checkoutLabel(order.status), QStringLiteral("outlined"), card);
    connect(pos, &QPushButton::clicked, this, [this, order] {
        state_.checkout(order);
        if (PageNavigator* nav = navigatorKey.currentState()) nav->popUntilFirst();
    });
    first->addWidget(pos);
    v->addLayout(first);
    auto* second = new QHBoxLayout;
    auto* edit = UiKit::button(QStringLiteral("EDIT ORDER"), QStringLiteral("neutral-outlined"), card);
    connect(edit, &QPushButton::clicked, this, [this, order] { openOrdering(order); });
    second->addWidget(edit, 2);
    auto* voidButton = UiKit::button(QStringLiteral("VOID"), QStringLiteral("danger-outlined"), card);
    connect(voidButton, &QPushButton::clicked, this, [this, order] { confirmCancel(order); });
    second->addWidget(voidButton, 1);
    v->addLayout(second);
    return card;
}

void PendingOrdersScreen::openOrdering(std::optional<PreOrder> order) {
    PageNavigator* nav = navigatorKey.currentState();
    if (!nav) return;
    nav->push(new PreOrderScreen(std::move(order)));
}

void PendingOrdersScreen::confirmCancel(const PreOrder& order) {
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->addWidget(UiKit::label(QStringLiteral("CANCEL ORDER?"), QStringLiteral("heading"), content));
    v->addWidget(UiKit::label(
        QStringLiteral("This will permanently remove order %1. Continue?").arg(order.orderBarcode),
        QStringLiteral("body"), content));
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* keep = UiKit::button(QStringLiteral("NO, KEEP IT"), QStringLiteral("text"), content);
    auto* yes = UiKit::button(QStringLiteral("YES, CANCEL"), QStringLiteral("danger"), content);
    row->addWidget(keep);
    row->addWidget(yes);
    v->addLayout(row);
    AppDialog* dialog = AppDialog::show(this, content, {.maxWidth = 420});
    connect(keep, &QPushButton::clicked, dialog, [dialog] { dialog->done(); });
    QPointer<AppDialog> guard(dialog);
    connect(yes, &QPushButton::clicked, this, [this, guard, order] {
        auto run = [](QPointer<PendingOrdersScreen> self, QPointer<AppDialog> dialog, PendingOrdersState* state,
                      PreOrder order) -> QCoro::Task<> {
            QCoro::Task<bool> cancelling = state->cancel(order);
            const bool closes = co_await std::move(cancelling);
            if (self && dialog && closes) dialog->done();
        };
        startDetached(run(this, guard, &state_, order), QStringLiteral("Cancel failed:"));
    });
}
