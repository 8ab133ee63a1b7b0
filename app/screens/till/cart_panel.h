#pragma once
#include <QAbstractListModel>
#include <QFrame>
#include <QHash>
#include <QPixmap>
#include <QListView>
#include <QStyledItemDelegate>
#include <functional>

#include "providers/till/cart_line.h"

class InventoryProvider;
class PosScreenState;
class TillCheckout;
class QComboBox;
class QScrollArea;
class QLabel;
class QPushButton;
class QToolButton;
class AppTextField;

// The cart lines as the list draws them (a snapshot of the till's cart).
class CartLineModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : lines_.size(); }
    QVariant data(const QModelIndex& index, int role) const override;
    void setLines(const QList<CartLine>& lines);
    const CartLine& line(int row) const { return lines_.at(row); }

private:
    QList<CartLine> lines_;
};

// What one cart line shows, worked out from the line and the store state.
struct CartLineTexts {
    QString title;
    QString detail;                  // "2 pcs @ 90"
    std::optional<QString> original;  // "Original: 100", struck through
    QString total;                   // "KSh 180"
    std::optional<QString> validated;  // "VALIDATED: 1 / 2" while fulfilling
    bool isValidated = false;
};

class CartLineDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    CartLineDelegate(InventoryProvider& store, PosScreenState& state, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    CartLineTexts texts(const CartLine& line) const;
    bool showsPriceAdjust() const;
    bool isFulfilling() const;
    QRect removeRect(const QRect& row) const;
    QRect adjustRect(const QRect& row) const;
    void setCompact(bool on) { compact_ = on; }
    // The line being swiped away and how far (negative: to the left); row -1 for none.
    void setSwipe(int row, int dx) {
        swipeRow_ = row;
        swipeDx_ = dx;
    }

signals:
    void removeClicked(int row);
    void adjustClicked(int row);
    void lineTapped(int row);

private:
    QPixmap thumbnail(const CartLine& line, bool dark) const;

    InventoryProvider& store_;
    PosScreenState& state_;
    mutable QHash<QString, QPixmap> thumbnails_;
    mutable QPixmap lightPlaceholder_;
    mutable QPixmap darkPlaceholder_;
    bool compact_ = false;
    int swipeRow_ = -1;
    int swipeDx_ = 0;
};

// The line list, with the "LABELLING MODE" watermark in label printing mode. A line swiped
// to the left past 40 % of the width asks for its removal (not while an order is fulfilled).
class CartListView : public QListView {
    Q_OBJECT
public:
    CartListView(InventoryProvider& store, QWidget* parent);

signals:
    void swipedAway(int row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setSwipe(int row, int dx);

    InventoryProvider& store_;
    QPoint pressAt_;
    int pressRow_ = -1;
    bool swiping_ = false;
};

// The foot of the cart panel: what is owed, the member, the payment choice and CHECKOUT.
class CheckoutPanel : public QWidget {
    Q_OBJECT
public:
    CheckoutPanel(InventoryProvider& store, PosScreenState& state, TillCheckout& checkout, QWidget* parent = nullptr);
    void refresh();

    QPushButton* checkoutButton() const { return checkoutButton_; }
    QComboBox* methodBox() const { return methods_; }
    QLabel* totalLabel() const { return total_; }
    QLabel* changeLabel() const { return change_; }
    AppTextField* cashField() const { return cash_; }
    QWidget* memberBox() const { return memberBox_; }
    QWidget* splitBox() const { return splitBox_; }
    // The member, split, cash and phone block above the total.
    QScrollArea* paymentBlock() const { return scroll_; }

signals:
    void splitRequested();
    void memberRequested();
    void checkoutPressed();

private:
    void fillMethods();
    void applyTheme();

    InventoryProvider& store_;
    PosScreenState& state_;
    TillCheckout& checkout_;
    QScrollArea* scroll_ = nullptr;
    QWidget* block_ = nullptr;
    QWidget* memberBox_ = nullptr;
    QLabel* memberName_ = nullptr;
    QLabel* memberPoints_ = nullptr;
    QLabel* memberCredit_ = nullptr;
    QWidget* splitBox_ = nullptr;
    QWidget* splitRows_ = nullptr;
    QWidget* cashRow_ = nullptr;
    AppTextField* cash_ = nullptr;
    QLabel* change_ = nullptr;
    AppTextField* phone_ = nullptr;
    QWidget* orderRows_ = nullptr;
    QLabel* orderTotal_ = nullptr;
    QLabel* depositLabel_ = nullptr;
    QLabel* deposit_ = nullptr;
    QLabel* totalCaption_ = nullptr;
    QLabel* total_ = nullptr;
    QComboBox* methods_ = nullptr;
    QPushButton* split_ = nullptr;
    QPushButton* member_ = nullptr;
    QPushButton* checkoutButton_ = nullptr;
    QStringList methodNames_;
    bool filling_ = false;
};

// The cart of the sale screen: the side column of the wide layout or the panel that slides
// up from the bottom of the narrow one. It shows the till's cart and passes the cashier's
// actions on.
class CartPanel : public QFrame {
    Q_OBJECT
public:
    enum class Mode { side, bottom };
    CartPanel(Mode mode, InventoryProvider& store, PosScreenState& state, TillCheckout& checkout,
              QWidget* parent = nullptr);

    Mode mode() const { return mode_; }
    void refresh();
    // The window width decides the compact title and the narrow header.
    void setWindowWidth(int width);

    QLabel* titleLabel() const { return title_; }
    QLabel* headerTotal() const { return headerTotal_; }
    QLabel* totalCaption() const { return totalCaption_; }
    QToolButton* holdButton() const { return hold_; }
    QToolButton* pendingButton() const { return pending_; }
    QLabel* pendingBadge() const { return pendingBadge_; }
    QListView* lineList() const { return list_; }
    CartLineDelegate* lineDelegate() const { return delegate_; }
    CheckoutPanel* checkoutPanel() const { return checkoutPanel_; }
    QWidget* body() const { return body_; }
    QWidget* header() const { return header_; }
    static constexpr int kHeaderHeight = 60;

signals:
    void holdRequested();
    void pendingCartsRequested();
    void removeRequested(int index);
    void priceAdjustRequested(int index);
    void lineTapped(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyTheme();

    Mode mode_;
    InventoryProvider& store_;
    PosScreenState& state_;
    QWidget* header_ = nullptr;
    QLabel* cartIcon_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* totalCaption_ = nullptr;
    QLabel* headerTotal_ = nullptr;
    QToolButton* hold_ = nullptr;
    QToolButton* pending_ = nullptr;
    QLabel* pendingBadge_ = nullptr;
    QLabel* arrow_ = nullptr;
    QWidget* body_ = nullptr;
    QFrame* band_ = nullptr;
    QLabel* bandTitle_ = nullptr;
    QLabel* bandProgress_ = nullptr;
    CartListView* list_ = nullptr;
    CartLineModel* model_ = nullptr;
    CartLineDelegate* delegate_ = nullptr;
    CheckoutPanel* checkoutPanel_ = nullptr;
    int windowWidth_ = 1280;
    bool widthApplied_ = false;
    bool stale_ = false;
    int lineHeights_ = -1;  // what the line heights were laid out for
};
