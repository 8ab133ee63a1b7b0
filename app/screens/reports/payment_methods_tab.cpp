/*
 * Backs the payment-methods page: a list model over the store's payment methods and a page that
 * shows them as cards, lets them be dragged into a new order and adds new ones through a dialog.
 * The model keeps only a row count taken at each reload, while data and the card delegate read the
 * store's live list each time. A drag writes the source row under a private MIME type. The drop
 * decodes it and hands the move to the store through moveRows. The store's changed signal then
 * resets the model. Adding runs as a detached task, and its errors land on the page.
 */
#include "screens/reports/payment_methods_tab.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QListView>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "providers/store/inventory_provider.h"
#include "screens/reports/report_dialogs.h"
#include "screens/reports/report_list.h"
#include "support/app_error.h"
#include "support/async.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text_field.h"
#include "widgets/back_office_style.h"
#include "widgets/message_bar.h"
#include "widgets/ui_kit.h"

namespace {
// Only this type is offered and accepted, so drops from outside this list are refused.
const QString kRowMime = QStringLiteral("application/x-kalvoro-payment-row");
}

PaymentMethodModel::PaymentMethodModel(InventoryProvider& store, QObject* parent)
    : QAbstractListModel(parent), store_(store) {
    reload();
}

void PaymentMethodModel::reload() {
    // A full reset, not row inserts or removals: the count and every card are read again from the
    // store.
    beginResetModel();
    rows_ = int(store_.paymentMethods().size());
    endResetModel();
}

int PaymentMethodModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

QVariant PaymentMethodModel::data(const QModelIndex& index, int role) const {
    // Bounds are checked against the store's live list, not rows_, because rows_ can be stale
    // until the next reload.
    if (!index.isValid() || index.row() >= store_.paymentMethods().size() || role != Qt::DisplayRole) return {};
    return store_.paymentMethods()[index.row()].displayName();
}

Qt::ItemFlags PaymentMethodModel::flags(const QModelIndex& index) const {
    const Qt::ItemFlags base = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only the root (the gaps between rows) takes drops, so a row can be placed between others but
    // never dropped onto one.
    return index.isValid() ? base | Qt::ItemIsDragEnabled : base | Qt::ItemIsDropEnabled;
}

QStringList PaymentMethodModel::mimeTypes() const { return {kRowMime}; }

QMimeData* PaymentMethodModel::mimeData(const QModelIndexList& indexes) const {
    if (indexes.isEmpty()) return nullptr;
    auto* data = new QMimeData;
    // Only the first index is encoded; the list is set to single selection, so a drag carries one
    // row.
    data->setData(kRowMime, QByteArray::number(indexes.first().row()));
    return data;
}

bool PaymentMethodModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex& parent) const {
    // A valid parent would mean a drop onto a row, which this flat list refuses.
    return data && data->hasFormat(kRowMime) && !parent.isValid();
}

bool PaymentMethodModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                      const QModelIndex& parent) {
    if (!canDropMimeData(data, action, row, column, parent)) return false;
    bool ok = false;
    const int from = data->data(kRowMime).toInt(&ok);
    // Malformed data that is not a number refuses the drop.
    if (!ok) return false;
    // A row of -1 means a drop below the last row or on empty space, taken as the end. With 4
    // rows, dragging row 0 there asks the store to move 0 to 4.
    moveRows({}, from, 1, {}, row < 0 ? rows_ : row);
    // The store reordered its list; nothing is left for the view to remove.
    return false;
}

bool PaymentMethodModel::moveRows(const QModelIndex&, int sourceRow, int count, const QModelIndex&, int destinationChild) {
    // Only single-row moves from an existing row.
    if (count != 1 || sourceRow < 0 || sourceRow >= rows_) return false;
    // These two destinations leave the row where it is. Row 2 dropped at 2 or at 3 still sits
    // between rows 1 and 3.
    if (destinationChild == sourceRow || destinationChild == sourceRow + 1) return false;
    // No beginMoveRows is emitted; the view shows the new order only once reload runs.
    store_.reorderPaymentMethods(sourceRow, destinationChild);
    return true;
}

PaymentMethodsTab::PaymentMethodsTab(InventoryProvider& store, QWidget* parent) : QWidget(parent), store_(store) {
    BoStyle::fillPage(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    model_ = new PaymentMethodModel(store_, this);
    auto* delegate = new CardDelegate([this](const QModelIndex& index) {
        CardRow r;
        // A stale row index, before reload catches up, gets an empty card instead of reading past
        // the list.
        if (index.row() >= store_.paymentMethods().size()) return r;
        const PaymentMethod& m = store_.paymentMethods()[index.row()];
        r.avatar = m.isActive ? QStringLiteral("✓") : QStringLiteral("✕");
        r.ring = m.isActive ? &ColourRoles::success : &ColourRoles::danger;
        r.title = m.displayName();
        r.struck = !m.isActive;
        r.subtitle = m.isSystem ? QStringLiteral("System Method") : QStringLiteral("Custom Method");
        r.dragHandle = true;
        return r;
    });
    list_ = cardListView(model_, delegate, this);
    list_->setObjectName(QStringLiteral("paymentMethodList"));
    // Single selection keeps mimeData's first-row-only encoding complete.
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setDragEnabled(true);
    list_->setAcceptDrops(true);
    list_->setDropIndicatorShown(true);
    // Internal moves route the drop through dropMimeData and moveRows above.
    list_->setDragDropMode(QAbstractItemView::InternalMove);
    list_->setDefaultDropAction(Qt::MoveAction);
    column->addWidget(list_, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    add_ = BoStyle::button(QStringLiteral("ADD METHOD"), QStringLiteral("fab"), this, BoIcon::add, &ColourRoles::onPrimary);
    add_->setObjectName(QStringLiteral("addPaymentMethod"));
    connect(add_, &QPushButton::clicked, this, &PaymentMethodsTab::openAddDialog);
    bottom->addWidget(add_);
    column->addLayout(bottom);
    // Keeps rows_ in step with the store after reorders, additions and other changes.
    connect(&store_, &InventoryProvider::changed, this, [this] { model_->reload(); });
}

// Stops store signals reaching this page and its model once teardown begins.
PaymentMethodsTab::~PaymentMethodsTab() { disconnect(&store_, nullptr, this, nullptr); }

void PaymentMethodsTab::openAddDialog() {
    QVBoxLayout* column = nullptr;
    QWidget* body = ReportDialogs::body(QStringLiteral("Add Payment Method"), &column);
    body->setObjectName(QStringLiteral("addPaymentDialog"));
    auto* name = new TextEditingController(QString(), body);
    AppTextFieldParams p;
    p.controller = name;
    p.decoration.labelText = QStringLiteral("Method Name (e.g. Card, EFT)");
    column->addWidget(new AppTextField(p, body));
    QPushButton* add = ReportDialogs::actions(body, column, QStringLiteral("Add"), QStringLiteral("primary"), QStringLiteral("Cancel"));
    connect(add, &QPushButton::clicked, body, [this, body, name] {
        // An empty name does nothing and leaves the dialog open.
        if (name->text().isEmpty()) return;
        // The name is passed by value and the page through a QPointer, because the dialog closes
        // at once while the add may still be running.
        startDetached([](QPointer<PaymentMethodsTab> self, InventoryProvider* store, QString name) -> QCoro::Task<> {
            try {
                QCoro::Task<> adding = store->addPaymentMethod(name);
                co_await std::move(adding);
            } catch (const std::exception& e) {
                // A failure is shown on the page only if the page still exists.
                if (self) MessageBar::error(self, errorText(e));
            }
        }(this, &store_, name->text()));
        // Closes without waiting for the add; its outcome shows through the store's change or the
        // error bar.
        ReportDialogs::close(body);
    });
    AppDialog::show(this, body, {.maxWidth = 440});
}
