#pragma once
#include <QAbstractListModel>
#include <QCache>
#include <QPixmap>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>
#include <memory>
#include <optional>

#include "models/item.h"
#include "models/pre_order.h"
#include "providers/ordering/pre_order_screen_state.h"
#include "providers/ordering/pre_order_submission.h"

class AppDialog;
class AppTextField;
class QComboBox;
class QLabel;
class QListView;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class OrderCartPanel;
class OrderingTopBar;

// The catalogue page of the ordering terminal.
class OrderCatalogueModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : items_.size(); }
    QVariant data(const QModelIndex& index, int role) const override;
    const Item& item(int row) const { return items_.at(row); }
    const QList<Item>& items() const { return items_; }
    // Shows the store's loaded items sold at the till, in their order. A list continuing the shown
    // one (a next page) is appended and changed rows are updated in place: the view lays out and
    // paints only what is new.
    void showTillItemsOf(const QList<Item>& page);

private:
    QList<Item> items_;
};

// Paints one tile of the ordering terminal's catalogue.
class OrderProductDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    OrderProductDelegate(InventoryProvider& store, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return cell_; }
    void setCell(QSize cell, double scale, bool wide) {
        cell_ = cell;
        scale_ = scale;
        wide_ = wide;
    }

private:
    void paintCard(QPainter* p, const QRectF& cell, const Item& item, const OrderProductCard& card,
                   const std::optional<QPixmap>& picture, const QFont& baseFont) const;

    InventoryProvider& store_;
    QSize cell_{160, 220};
    double scale_ = 1.0;
    bool wide_ = true;
    mutable QCache<size_t, QPixmap> cards_{160};  // drawn cards, by what they show
    mutable QCache<size_t, QPixmap> frames_{40};  // rounded cards with their picture
};

// The ordering terminal: builds a customer's pre-order from the catalogue, scans and the
// weighing dialog, attaches a member, takes a deposit and submits. Opened without an order
// as the home page "ordering", or with one from the board to edit it.
class PreOrderScreen : public QWidget, public PreOrderSubmissionView {
    Q_OBJECT
public:
    explicit PreOrderScreen(std::optional<PreOrder> existingOrder = std::nullopt, QWidget* parent = nullptr);
    ~PreOrderScreen() override;

    PreOrderScreenState& state() { return *state_; }
    PreOrderSubmission& submission() { return *submission_; }
    QListView* grid() const { return grid_; }
    OrderCatalogueModel* catalogue() const { return model_; }
    AppTextField* searchField() const { return search_; }
    OrderCartPanel* sideCart() const { return sideCart_; }
    OrderCartPanel* bottomCart() const { return bottomCart_; }
    bool isWide() const { return wide_; }
    OrderingTopBar* topBar() const { return topBar_; }

    // The tile tap: the weighing dialog or the quantity modal, or the out-of-stock toast.
    void tapItem(const Item& item);
    void openWeighing(const Item& item);
    void openQuantity(const Item& item);
    void askForMember();
    void confirmRemoval(int index);

    // PreOrderSubmissionView
    QCoro::Task<QString> askForPhone() override;
    void showStkInitiating(const QString& title, const QString& hint) override;
    void closeStkInitiating() override;
    void showStkWaiting(const QString& totalText) override;
    void closeStkWaiting() override;
    void showToast(const QString& message, bool isError) override;
    void showSuccess(const PreOrder& order) override;
    bool isShown() const override { return alive_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool onKey(int key, const QString& text, bool isDown, bool isRepeat);
    void refreshCatalogue();
    void rebuildChips();
    void relayout();
    void placeBottomCart();

    std::unique_ptr<PreOrderScreenState> state_;
    std::unique_ptr<PreOrderSubmission> submission_;
    OrderingTopBar* topBar_ = nullptr;
    AppTextField* search_ = nullptr;
    QWidget* chipRow_ = nullptr;
    QList<QPushButton*> chips_;
    QListView* grid_ = nullptr;
    QLabel* empty_ = nullptr;
    QWidget* bottomRoom_ = nullptr;
    OrderCatalogueModel* model_ = nullptr;
    OrderProductDelegate* delegate_ = nullptr;
    OrderCartPanel* sideCart_ = nullptr;
    OrderCartPanel* bottomCart_ = nullptr;
    QPointer<AppDialog> initiating_;
    QPointer<AppDialog> waiting_;
    int keyHook_ = -1;
    bool wide_ = true;
    bool alive_ = true;
    bool firstShown_ = false;
    bool pushed_ = false;  // opened over another page rather than inside the home screen
};

// The pre-order's lines with the submit block under them: the side cart of wide layouts and
// the bottom cart of narrow ones.
class OrderCartPanel : public QWidget {
    Q_OBJECT
public:
    OrderCartPanel(PreOrderScreen& screen, bool bottom, QWidget* parent);
    void refresh();
    QLabel* title() const { return title_; }
    QPushButton* submitButton() const { return submit_; }
    QWidget* lines() const { return lines_; }

private:
    void refreshSubmit();

    PreOrderScreen& screen_;
    bool bottom_ = false;
    QLabel* title_ = nullptr;
    QLabel* headerTotal_ = nullptr;
    QPushButton* toggle_ = nullptr;
    QWidget* body_ = nullptr;
    QScrollArea* bodyArea_ = nullptr;
    QWidget* lines_ = nullptr;
    QVBoxLayout* linesLayout_ = nullptr;
    QLabel* member_ = nullptr;
    QPushButton* dropMember_ = nullptr;
    QLabel* total_ = nullptr;
    AppTextField* mpesaPhone_ = nullptr;
    AppTextField* deposit_ = nullptr;
    QComboBox* method_ = nullptr;
    AppTextField* notes_ = nullptr;
    QPushButton* submit_ = nullptr;
};
