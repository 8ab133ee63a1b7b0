#pragma once
#include <QAbstractListModel>
#include <QListView>
#include <QPointer>
#include <QWidget>

#include "models/item.h"

class AppTextField;
class InventoryProvider;
class QLabel;
class QPushButton;
class QHBoxLayout;
class QScrollArea;
class QButtonGroup;

// The loaded catalogue pages by name, ignoring case (the order of the store state's
// filteredItems), and two blank footer rows that keep the last line clear of the floating
// buttons. A further page is merged into the order instead of sorting everything again,
// so that paging stays cheap with many thousands of items loaded.
class ItemListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { FooterRole = Qt::UserRole + 1 };
    static constexpr int kFooterRows = 2;
    explicit ItemListModel(InventoryProvider& store, QObject* parent = nullptr);
    void reload();
    int itemCount() const { return int(order_.size()); }
    const Item& itemAt(int row) const;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    void rebuild();
    void insertPage(int known);
    InventoryProvider& store_;
    QList<qint64> ids_;     // the loaded items' ids, in loaded order, as last seen
    QStringList keys_;      // their lower-case names
    QList<int> order_;      // indices into the loaded items, by name
    quint64 serial_ = ~quint64(0);  // the store's rows serial when last read
};

// The list of the items page: picture, name with the till icon, code, stock, cost and price;
// a delete button and a tap to edit for those who may manage items.
class ItemList : public QListView {
    Q_OBJECT
public:
    explicit ItemList(InventoryProvider& store, QWidget* parent = nullptr);
    ItemListModel* itemModel() const { return model_; }
    void setCanManage(bool canManage);
    bool canManage() const { return canManage_; }
    // Where a line's delete button lies, in viewport coordinates.
    QRect deleteButtonRect(int row) const;
    // "<code> | Stock: <qty> | Cost: <cost> | Price: <price>" ("Branch" in unified mode).
    static QString subtitle(InventoryProvider& store, const Item& item);

signals:
    void editRequested(const Item& item);
    void deleteRequested(const Item& item);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ItemListModel* model_;
    bool canManage_ = false;
};

// "All" and one chip per category; the store state holds the choice.
class CategoryFilterBar : public QWidget {
    Q_OBJECT
public:
    explicit CategoryFilterBar(InventoryProvider& store, QWidget* parent = nullptr);
    void refresh();
    QList<QPushButton*> chips() const { return chips_; }

private:
    InventoryProvider& store_;
    QHBoxLayout* row_;
    QList<QPushButton*> chips_;
    QString shownKey_;
};

// Adds and deletes categories; category 1 is never offered for deletion.
class CategoryManagerDialog : public QWidget {
    Q_OBJECT
public:
    explicit CategoryManagerDialog(InventoryProvider& store, QWidget* parent = nullptr);
    AppTextField* nameField() const { return name_; }
    QPushButton* addButton() const { return add_; }
    QListView* list() const { return list_; }
    void addTyped();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    InventoryProvider& store_;
    AppTextField* name_;
    QPushButton* add_;
    QListView* list_;
};

// The back-office page "items": a searchable, category-filtered, paged list of the catalogue.
class ItemsListTab : public QWidget {
    Q_OBJECT
public:
    explicit ItemsListTab(InventoryProvider& store, QWidget* parent = nullptr);
    ~ItemsListTab() override;

    AppTextField* searchField() const { return search_; }
    QLabel* searchErrorLabel() const { return searchError_; }
    ItemList* list() const { return list_; }
    // Shown instead of the list when it has no lines: why, and what to do.
    QWidget* emptyView() const { return empty_; }
    CategoryFilterBar* categoryBar() const { return categories_; }
    QPushButton* addButton() const { return addButton_; }
    QPushButton* categoryButton() const { return categoryButton_; }
    bool isLoadingMore() const { return isLoadingMore_; }

    void openItemForm(const std::optional<Item>& item);
    void openCategoryManager();
    void confirmDelete(const Item& item);
    void loadMore();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void onProviderChanged();
    void onScroll();
    void placeButtons();

    InventoryProvider& store_;
    AppTextField* search_;
    QLabel* searchError_;
    CategoryFilterBar* categories_;
    ItemList* list_;
    QWidget* empty_;
    QLabel* emptyTitle_;
    QLabel* emptyHint_;
    QLabel* loading_;
    QPushButton* addButton_;
    QPushButton* categoryButton_;
    bool isLoadingMore_ = false;
};
