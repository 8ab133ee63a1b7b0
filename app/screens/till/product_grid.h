#pragma once
#include <QAbstractListModel>
#include <QCache>
#include <QHash>
#include <QPixmap>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>

#include "models/category.h"
#include "models/item.h"
#include "providers/shell/colour_roles.h"
#include "providers/till/till_view_rules.h"

class InventoryProvider;
class PosScreenState;
class QLabel;
class QLineEdit;
class QHBoxLayout;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QToolButton;
class AppTextField;

// The visible catalogue page: the store's till items that pass the screen's chip and text.
class ProductGridModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : items_.size(); }
    QVariant data(const QModelIndex& index, int role) const override;
    const Item& item(int row) const { return items_.at(row); }
    const QList<Item>& items() const { return items_; }
    // Appends when the new list continues the old one, so the scroll position stays.
    void setItems(QList<Item> items);
    void appendItems(QList<Item> items);
    // Repaints the cards showing this picture.
    void pictureReady(const QString& path);

private:
    QList<Item> items_;
};

class ProductCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    ProductCardDelegate(InventoryProvider& store, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    void setGeometry(QSize cell, double scale, bool wide) {
        cell_ = cell;
        scale_ = scale;
        wide_ = wide;
    }
    // The names the cards show under the item's name.
    void setCategories(const QList<Category>& categories);

private:
    QString categoryName(qint64 id) const;
    void paintCard(QPainter* p, const QRectF& cell, const Item& item, const till_view::ProductCard& card,
                   const std::optional<QPixmap>& picture, const QString& categoryName, const ColourRoles& roles,
                   const QFont& font) const;

    InventoryProvider& store_;
    QHash<qint64, QString> categoryNames_;
    mutable QCache<size_t, QPixmap> cards_{160};  // drawn cards, by what they show
    mutable QHash<QString, QPixmap> scaled_;  // pictures at card size
    QSize cell_{160, 220};
    double scale_ = 1.0;
    bool wide_ = true;
};

// The catalogue of the sale screen: search field with clear and scan buttons, category chips
// and the grid of product cards, which loads further pages as it scrolls.
class ProductGrid : public QWidget {
    Q_OBJECT
public:
    ProductGrid(InventoryProvider& store, PosScreenState& state, QWidget* parent = nullptr);

    // The layout flags of the sale screen.
    void setLayoutFlags(bool tablet, bool wide);
    int columns() const { return columns_; }

    QListView* view() const { return view_; }
    ProductGridModel* model() const { return model_; }
    AppTextField* searchField() const { return search_; }
    QToolButton* scanButton() const { return scanButton_; }
    QLabel* emptyLabel() const { return empty_; }
    QList<QPushButton*> chips() const { return chips_; }

    // The grid's card tap, by visible row (tests and the view share it).
    void tapRow(int row);
    void longPressRow(int row);

signals:
    void cardTapped(const Item& item);
    void cardLongPressed(const Item& item);
    void scanRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildChips();
    void refreshItems();
    void relayoutGrid();
    void onTextChanged(const QString& text);
    void onSubmitted(const QString& text);
    void onScroll();
    void applyTheme();

    InventoryProvider& store_;
    PosScreenState& state_;
    AppTextField* search_ = nullptr;
    QToolButton* scanButton_ = nullptr;
    QWidget* chipRow_ = nullptr;
    QHBoxLayout* chipLayout_ = nullptr;
    QList<QPushButton*> chips_;
    QList<qint64> chipIds_;
    QStackedWidget* stack_ = nullptr;
    QLabel* spinner_ = nullptr;
    QLabel* empty_ = nullptr;
    QListView* view_ = nullptr;
    ProductGridModel* model_ = nullptr;
    ProductCardDelegate* delegate_ = nullptr;
    QTimer* longPress_ = nullptr;
    QModelIndex pressed_;
    bool longPressFired_ = false;
    std::optional<qint64> shownFilter_;  // the chip and text the grid last filtered by
    QString shownText_;
    // The store rows the grid was last built from: their serial and how many were read, so a
    // page added at the end is filtered and appended alone.
    quint64 builtSerial_ = ~quint64(0);
    qsizetype builtRows_ = 0;
    std::optional<QString> pageQuery_;  // the store's search when its page was last loaded
    bool queryQueued_ = false;          // the typed text is still to reach the store
    bool tablet_ = true;
    bool wide_ = true;
    int columns_ = 6;
};
