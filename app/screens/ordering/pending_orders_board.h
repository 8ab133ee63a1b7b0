#pragma once
#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <optional>

#include "models/pre_order.h"

class PendingOrdersState;

// The board's shown orders laid out in rows of `columns` cards: cell (r, c) holds the order at
// r × columns + c; the last row's cells past the orders hold none.
class PendingOrdersModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void setOrders(QList<PreOrder> orders, int columns);
    const QList<PreOrder>& orders() const { return orders_; }
    int columns() const { return columns_; }
    // The order of a cell, or null for an empty one.
    const PreOrder* orderAt(const QModelIndex& index) const;
    QModelIndex indexOf(const QString& orderNumber) const;

private:
    QList<PreOrder> orders_;
    int columns_ = 3;
};

// Paints an order's ticket card and answers taps on its parts: the head folds the card, the
// buttons act on the order.
class PendingOrderCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Part { none, head, advance, checkout, edit, cancel };

    PendingOrderCardDelegate(PendingOrdersState& state, QObject* parent = nullptr);

    // The gaps between cards; a cell holds its card and half the gap on each side.
    void setSpacing(int horizontal, int vertical);
    // Every padding, radius and button height of a card is its base size times this; the type
    // comes scaled with the view's font.
    void setScale(double scale);
    // The card's height for the view's font.
    int cardHeight(const PreOrder& order, const QFont& font) const;
    // Where a part of the card of a cell sits, empty when the card has no such part.
    QRect partRect(const QRect& cell, const PreOrder& order, Part part, const QFont& font) const;
    QRect cardRect(const QRect& cell, const PreOrder& order, const QFont& font) const;

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

signals:
    void partClicked(const PreOrder& order, PendingOrderCardDelegate::Part part);

private:
    struct Layout;
    Layout layoutOf(const QRect& cell, const PreOrder& order, const QFont& font) const;

    int px(int base) const;

    PendingOrdersState& state_;
    double scale_ = 1.0;
    int hSpacing_ = 16;
    int vSpacing_ = 16;
};

// The grid of cards: no headers, no selection, scrolled by pixels, rows as tall as their
// tallest card.
class PendingOrdersBoardView : public QTableView {
    Q_OBJECT
public:
    PendingOrdersBoardView(PendingOrdersState& state, QWidget* parent = nullptr);

    PendingOrdersModel* board() const { return model_; }
    PendingOrderCardDelegate* cards() const { return delegate_; }
    // Shows the orders in `columns` columns, `margin` around the grid and the gaps between cards,
    // cards and type at `scale` times their base size.
    void show(QList<PreOrder> orders, int columns, int margin, int hSpacing, int vSpacing, double scale = 1.0);
    // In viewport coordinates; empty when the order is not shown.
    QRect cardRect(const QString& orderNumber) const;
    QRect partRect(const QString& orderNumber, PendingOrderCardDelegate::Part part) const;

private:
    PendingOrdersModel* model_;
    PendingOrderCardDelegate* delegate_;
    std::optional<double> baseFontSize_;
};
